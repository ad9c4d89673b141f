// The frame's members of the business object, driven against the frame stand-in's recording
// container and the real job handler: a table of (FDT state, role, member) -> answer, new state,
// frame calls, queued jobs; then the cases a table does not show.

#include <functional>

#include "fdtbusiness/businessobject/tests/FrameMembersRig.h"
#include "fdtbusiness/comm/CommWrapper.h"

namespace {

using namespace botest;
using namespace kv::fdtbusiness;

// The id is inserted as it stands, so tests can also send ids with blanks around them, ids that
// are no number, or an empty one.
std::string FunctionCall(const std::string& id) {
  return "<FDT xmlns:func=\"x-schema:DTMFunctionCallSchema.xml\"><FDTFunctionCall func:functionId=\"" + id +
         "\"/></FDT>";
}

using Member = std::function<bool(FrameMembersRig&)>;

// The flag comes by reference because both arguments belong to one call expression: by value, it
// could be copied before the member call that fills it has run.
bool Answer(HRESULT hr, const VARIANT_BOOL& b) {  // b read after the call
  EXPECT_EQ(hr, S_OK);
  return b != VARIANT_FALSE;
}

const Member kEnvironment = [](FrameMembersRig& r) { return r.Environment(); };
const Member kInitNew = [](FrameMembersRig& r) { return r.InitNew(); };
const Member kConfig = [](FrameMembersRig& r) { return r.Config(3); };
const Member kSetCommunication = [](FrameMembersRig& r) { return r.SetCommunication(); };
// Passes False and still expects True in a configured DTM: the answer tells whether the setting
// was accepted, not what it is.
const Member kPrivateDialog = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->PrivateDialogEnabled(VARIANT_FALSE, &b), b);
};
const Member kPrepareToRelease = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->PrepareToRelease(&b), b);
};
const Member kPrepareToReleaseCommunication = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->PrepareToReleaseCommunication(&b), b);
};
const Member kPrepareToDelete = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->PrepareToDelete(&b), b);
};
const Member kReleaseCommunication = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->ReleaseCommunication(&b), b);
};
// The invoke identifier given here is the name under which the job is queued, so it has to match
// the one in the row's jobs column.
const Member kUpload = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->UploadRequest("U1", "", &b), b);
};
const Member kDownload = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->DownloadRequest("D1", "", &b), b);
};
const Member kCancelUnknown = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->CancelAction("nobody", &b), b);
};
// The lambda keeps the pointer and not a copy of the text, so the id must outlive the table; the
// rows pass string literals.
Member Invoke(const char* id) {
  return [id](FrameMembersRig& r) {
    VARIANT_BOOL b;
    return Answer(r.bo->InvokeFunctionRequest("F1", FunctionCall(id), &b), b);
  };
}
// This member has no Boolean result. A refusal shows as an empty document with S_OK, so the row's
// answer is whether any text came back.
const Member kGetParameters = [](FrameMembersRig& r) {
  std::string document;
  EXPECT_EQ(r.bo->GetParameters("", &document), S_OK);
  return !document.empty();
};
// The document has no content, so even an engineer in the configured state gets False. That row is
// about the lock being taken and given back around a refusal.
const Member kSetParameters = [](FrameMembersRig& r) {
  VARIANT_BOOL b;
  return Answer(r.bo->SetParameters("", "<FDT/>", &b), b);
};

// One row is one call: Reach brings a new business object to the state with that role, the member
// runs once, and the remaining columns are what must be seen afterwards. A refused member leaves
// newState equal to state.
struct Row {
  const char* name;
  int32_t state;
  int role;
  Member member;
  bool answer;
  int32_t newState;
  std::vector<std::string> frameCalls;  // members the DTM called on the frame, in order
  std::vector<std::string> jobs;        // invoke identifiers queued
};

struct FrameMembersTable : FrameMembersRig, ::testing::WithParamInterface<Row> {};

TEST_P(FrameMembersTable, AnswersChangesTheStateCallsTheFrameAndQueues) {
  const Row& row = GetParam();
  Reach(row.state, row.role);
  // Both marks are taken after Reach, because driving the DTM to its state already calls the
  // frame; only what the member itself causes is compared.
  const std::size_t from = log.Size();
  const std::size_t jobsBefore = Jobs();
  EXPECT_EQ(row.member(*this), row.answer);
  EXPECT_EQ(bo->FDTDTMState(), row.newState);
  std::vector<std::string> calls;
  // Schema path lookups are left out wherever they occur, so that rows need not list them. The
  // other calls must match in number and order.
  for (std::size_t i = from; i < log.Size(); ++i)
    if (log.Entries()[i].member != "GetXmlSchemaPath") calls.push_back(log.Entries()[i].member);
  EXPECT_EQ(calls, row.frameCalls) << log.Text(from);
  // The number together with the names below rules out an additional job. The subtraction is
  // unsigned, so a member that removed jobs would give a huge number and fail as well.
  EXPECT_EQ(Jobs() - jobsBefore, row.jobs.size());
  for (const auto& id : row.jobs) EXPECT_TRUE(bo->JobHandler()->JobExists(id)) << id;
}

constexpr int32_t kRunning = fdtRunning, kConfigured = fdtConfigured, kCommSet = fdtCommunicationSet,
                  kOnline = fdtOnline, kDestroyed = fdtDestroyed;
constexpr int kObserver = 0, kEngineer = 3;
const std::vector<std::string> kNone;

// The loop is not pumped, so the jobs stay queued and the state does not move on: DownloadCommSet
// queues CONNECT and D1 but remains in CommunicationSet, while UploadOnline needs no CONNECT. Only
// DeleteConfigured and ReleaseChannel change the state. An observer may upload; his download and
// SetParameters are refused with an error message, whereas a refusal caused by the state is
// silent. The blanks in " 10010 " show that the function id is accepted with spaces around it.
INSTANTIATE_TEST_SUITE_P(
    Members, FrameMembersTable,
    ::testing::Values(
        Row{"EnvironmentTwice", kRunning, kEngineer, kEnvironment, false, kRunning, kNone, kNone},
        Row{"InitNewWhenConfigured", kConfigured, kEngineer, kInitNew, false, kConfigured, kNone, kNone},
        Row{"ConfigTwice", kConfigured, kEngineer, kConfig, false, kConfigured, kNone, kNone},
        Row{"PrivateDialogConfigured", kConfigured, kEngineer, kPrivateDialog, true, kConfigured, kNone, kNone},
        Row{"PrivateDialogRunning", kRunning, kEngineer, kPrivateDialog, false, kRunning, kNone, kNone},
        Row{"ReleaseRunning", kRunning, kEngineer, kPrepareToRelease, false, kRunning, kNone, kNone},
        Row{"ReleaseConfigured",
            kConfigured,
            kObserver,
            kPrepareToRelease,
            true,
            kConfigured,
            kNone,
            {"PrepareToRelease"}},
        Row{"ReleaseDestroyed",
            kDestroyed,
            kEngineer,
            kPrepareToRelease,
            true,
            kDestroyed,
            kNone,
            {"PrepareToRelease"}},
        Row{"ReleaseCommConfigured", kConfigured, kEngineer, kPrepareToReleaseCommunication, false, kConfigured, kNone,
            kNone},
        Row{"ReleaseCommSet",
            kCommSet,
            kEngineer,
            kPrepareToReleaseCommunication,
            true,
            kCommSet,
            kNone,
            {"PREPARETORELEASECOMMUNICATION"}},
        Row{"DeleteConfigured", kConfigured, kEngineer, kPrepareToDelete, true, kDestroyed, kNone, kNone},
        Row{"DeleteCommSet", kCommSet, kEngineer, kPrepareToDelete, false, kCommSet, kNone, kNone},
        Row{"SecondChannel", kCommSet, kEngineer, kSetCommunication, false, kCommSet, kNone, kNone},
        Row{"ReleaseChannelConfigured", kConfigured, kEngineer, kReleaseCommunication, false, kConfigured, kNone,
            kNone},
        Row{"ReleaseChannel",
            kCommSet,
            kEngineer,
            kReleaseCommunication,
            true,
            kConfigured,
            {"OnFunctionChanged"},
            kNone},
        Row{"UploadConfigured", kConfigured, kEngineer, kUpload, false, kConfigured, kNone, kNone},
        Row{"UploadObserverCommSet", kCommSet, kObserver, kUpload, true, kCommSet, kNone, {"CONNECT", "U1"}},
        Row{"UploadOnline", kOnline, kEngineer, kUpload, true, kOnline, kNone, {"U1"}},
        Row{"DownloadObserver", kCommSet, kObserver, kDownload, false, kCommSet, {"OnErrorMessage"}, kNone},
        Row{"DownloadCommSet", kCommSet, kEngineer, kDownload, true, kCommSet, kNone, {"CONNECT", "D1"}},
        Row{"DownloadRunning", kRunning, kEngineer, kDownload, false, kRunning, kNone, kNone},
        Row{"CancelUnknown", kCommSet, kEngineer, kCancelUnknown, false, kCommSet, kNone, kNone},
        Row{"RefreshConfigured", kConfigured, kEngineer, Invoke(" 10010 "), true, kConfigured, kNone, {"F1"}},
        Row{"ReconnectRunning", kRunning, kEngineer, Invoke("10009"), false, kRunning, kNone, kNone},
        Row{"ReconnectOnline", kOnline, kEngineer, Invoke("10009"), true, kOnline, kNone, {"F1"}},
        Row{"InvokeParameterize", kOnline, kEngineer, Invoke("2"), false, kOnline, kNone, kNone},
        Row{"GetParametersRunning", kRunning, kEngineer, kGetParameters, false, kRunning, kNone, kNone},
        Row{"GetParametersConfigured", kConfigured, kObserver, kGetParameters, true, kConfigured, kNone, kNone},
        Row{"SetParametersObserver",
            kConfigured,
            kObserver,
            kSetParameters,
            false,
            kConfigured,
            {"OnErrorMessage"},
            kNone},
        Row{"SetParametersRefused",
            kConfigured,
            kEngineer,
            kSetParameters,
            false,
            kConfigured,
            {"LockDataSet", "OnErrorMessage", "SaveRequest", "UnlockDataSet"},
            kNone}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- life cycle

TEST_F(FrameMembersRig, EnvironmentWithoutDeviceSupportReportsItAndKeepsTheNewState) {
  // The names are collected before anything is deleted, so the enumeration does not run over a key
  // that is changing.
  std::vector<std::string> devices;
  ASSERT_EQ(registry.SubKeys(HKEY_LOCAL_MACHINE, kDtmKey, devices), ERROR_SUCCESS);
  for (const auto& name : devices)
    ASSERT_EQ(registry.DeleteKey(HKEY_LOCAL_MACHINE, std::string(kDtmKey) + "\\" + name), ERROR_SUCCESS);
  // Environment() itself expects S_OK, so the lack of devices shows only in the False answer and
  // in the message. The state has advanced all the same.
  EXPECT_FALSE(Environment());
  EXPECT_EQ(bo->FDTDTMState(), fdtNewEnabled);
  const auto message = log.Find("OnErrorMessage");
  ASSERT_TRUE(message) << log.Text();
  EXPECT_EQ(log.Entries()[*message].arguments.back(),
            "There is currently no device support installed for the Kelvarion runtime environment!");
}

TEST_F(FrameMembersRig, ConfigReadsTheUserInformationAndPublishesItOnce) {
  Reach(fdtRunning);
  VARIANT_BOOL b = VARIANT_FALSE;
  // "maintenance" is read as role 2, the number that is later published as the user level.
  ASSERT_EQ(bo->Config("<FDT><FDTUserInformation userLevel=\"maintenance\" projectName=\"Plant\" userName=\"Ann\" "
                       "administrator=\"true\" loginLocation=\"Hall\"/></FDT>",
                       &b),
            S_OK);
  EXPECT_TRUE(Flag(b));
  EXPECT_EQ(bo->UserRole(), 2);
  EXPECT_EQ(bo->UserInfo().userName, "Ann");
  EXPECT_TRUE(bo->UserInfo().administrator);
  // Config only stores the information and marks it as pending. PublishUserInformation writes it
  // to the context and clears the mark, which is why the context variable is not checked until
  // after that call.
  EXPECT_TRUE(bo->UserInformationPending());
  EXPECT_TRUE(log.Find("OnFunctionChanged"));
  bo->PublishUserInformation();
  EXPECT_FALSE(bo->UserInformationPending());
  EXPECT_EQ(LongOf(Context(), "__BRV__FDTUserLevel"), 2);
}

TEST_F(FrameMembersRig, ConfigRefusalsLeaveTheDtmRunning) {
  struct Case {
    const char* document;
    HRESULT hr;  // S_OK: answered False
    int role;
  };
  // The second document lacks the user information element and is answered with False. The third
  // lacks projectName, and there the call itself fails; the check accepts any failure code, not
  // just the one in the table.
  const Case cases[] = {
      {"<FDT><FDTUserInformation userLevel=\"Operator\" projectName=\"P\" userName=\"U\"/></FDT>", S_OK, 0},
      {"<FDT><Other/></FDT>", S_OK, 0},
      {"<FDT><FDTUserInformation userLevel=\"operator\" userName=\"U\"/></FDT>", E_INVALIDARG, 0},
  };
  Reach(fdtRunning);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    VARIANT_BOOL b = VARIANT_TRUE;
    const HRESULT hr = bo->Config(c.document, &b);
    if (c.hr == S_OK) {
      EXPECT_EQ(hr, S_OK);
      // "Operator" with a capital is no role: observer, but the information is taken.
      if (std::string(c.document).find("Operator") != std::string::npos) {
        EXPECT_TRUE(Flag(b));
        EXPECT_EQ(bo->UserRole(), c.role);
        // The accepted case has moved the DTM on from Running, the state in which the remaining
        // cases need to start, so it is put back by hand.
        ASSERT_EQ(bo->put_FDTDTMState(fdtRunning), S_OK);
        continue;
      }
    } else {
      EXPECT_TRUE(FAILED(hr));
    }
    // Reached by the refused cases only. b was set to True before the call, so a False here must
    // have been written by Config, even when it returned a failure.
    EXPECT_FALSE(Flag(b));
    EXPECT_EQ(bo->FDTDTMState(), fdtRunning);
    EXPECT_FALSE(bo->UserInformationPending());
  }
}

TEST_F(FrameMembersRig, AChannelIsHandedToTheWrapperAndTakenBack) {
  Reach(fdtCommunicationSet);
  EXPECT_TRUE(bo->ChannelSet());
  ComPtr<IFdtCommunication> parent;
  ASSERT_EQ(bo->get_ParentComm(parent.ReleaseAndGetAddressOf()), S_OK);
  // Both sides are compared as the same interface type, because pointers to different interfaces
  // of one object may differ.
  EXPECT_EQ(parent.Get(), static_cast<IFdtCommunication*>(channel.Get()));
  // The wrapper, given the channel, reports the device not connected yet.
  EXPECT_EQ(LongOf(Context(), "__BRV__DTMOnlineState"), 1);
  VARIANT_BOOL b = VARIANT_FALSE;
  ASSERT_EQ(bo->ReleaseCommunication(&b), S_OK);
  EXPECT_TRUE(Flag(b));
  EXPECT_FALSE(bo->ChannelSet());
  // ReleaseAndGetAddressOf drops the channel held from the first query, so the null below really
  // comes from this call. Having no channel is no error.
  ASSERT_EQ(bo->get_ParentComm(parent.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(parent);
}

TEST_F(FrameMembersRig, HostFrameListsHideSdkFunctions) {
  struct Case {
    const char* list;  // the setting that names this test program, or none
    bool hidden21000;
    bool hidden21200;
  };
  // Without a list, 21000 is available and 21200 is hidden. Being named in HostFrameList1 hides
  // both, and being named in HostFrameList2 shows both. 20000 is affected by neither.
  const Case cases[] = {{nullptr, false, true}, {"HostFrameList1", true, true}, {"HostFrameList2", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : "none");
    const std::string settings = "SOFTWARE\\Brantovaler\\PB\\Settings";
    (void)registry.DeleteKey(HKEY_LOCAL_MACHINE, settings);
    if (c.list)
      registry.SetValue(HKEY_LOCAL_MACHINE, settings, c.list, kv::RegValue::MultiSz({"NOPE", "BUSINESSOBJECT"}));
    // Each case asks a new object, so that nothing read under the previous settings can answer.
    // The program stands second in the list, which shows that more than the first entry is
    // compared.
    auto fresh = kv::MakeCom<clsFDT12BusinessObject>();
    EXPECT_EQ(fresh->IsFunctionHiddenInHost(21000), c.hidden21000);
    EXPECT_EQ(fresh->IsFunctionHiddenInHost(21200), c.hidden21200);
    EXPECT_FALSE(fresh->IsFunctionHiddenInHost(20000));
  }
}

// ---- controls

TEST_F(FrameMembersRig, ControlProgIdsByFunction) {
  // Puts the DTM back before the state in which controls are available. The call then still
  // succeeds, and the "x" in progId has to be overwritten with an empty string.
  EXPECT_EQ(bo->put_FDTDTMState(fdtNewCreated), S_OK);
  std::string progId = "x";
  EXPECT_EQ(bo->GetActiveXProgId(FunctionCall("3"), &progId), S_OK);
  EXPECT_EQ(progId, "");  // not usable yet
  Reach(fdtConfigured);
  // Functions 3 and 5 share one control, and so do 7 and 10005. An id without a control, like an
  // empty id, gives an empty name and S_OK.
  const std::pair<const char*, const char*> cases[] = {
      {"3", "KvFdtContainer.ctrlCompare"},
      {"5", "KvFdtContainer.ctrlCompare"},
      {"10000", "KvFdtContainer.ctrlAbout"},
      {"7", "KvFdtContainer.ctrlGUIContainer"},
      {"10005", "KvFdtContainer.ctrlGUIContainer"},
      {"15", ""},
      {"", ""},
  };
  for (const auto& [id, expected] : cases) {
    EXPECT_EQ(bo->GetActiveXProgId(FunctionCall(id), &progId), S_OK) << id;
    EXPECT_EQ(progId, expected) << id;
  }
  EXPECT_EQ(bo->GetActiveXProgId("<FDT><FDTFunctionCall/></FDT>", &progId), S_OK);
  EXPECT_EQ(progId, "");
  // An id that is not a number is the one case here in which the call itself fails; a missing id
  // attribute counts like an empty id.
  EXPECT_EQ(bo->GetActiveXProgId(FunctionCall("abc"), &progId), DISP_E_TYPEMISMATCH);

  std::string guid = "x";
  // Unregistered (the build tree's registry names the container's real classes).
  (void)registry.DeleteKey(HKEY_CLASSES_ROOT, "KvFdtContainer.ctrlAbout");
  // A control that is not registered is no failure either: S_OK and an empty GUID.
  EXPECT_EQ(bo->GetActiveXGuid(FunctionCall("10000"), &guid), S_OK);
  EXPECT_EQ(guid, "");
  // The class id is the default value of the CLSID key below the control's name. It is registered
  // with braces and handed out without them.
  registry.SetValue(HKEY_CLASSES_ROOT, "KvFdtContainer.ctrlAbout\\CLSID", "",
                    kv::RegValue::Sz("{6A1F0C2E-0B7D-4E55-9A11-3C2B5D7E8F90}"));
  EXPECT_EQ(bo->GetActiveXGuid(FunctionCall("10000"), &guid), S_OK);
  EXPECT_EQ(guid, "6A1F0C2E-0B7D-4E55-9A11-3C2B5D7E8F90");
}

TEST_F(FrameMembersRig, ASingleInstanceFunctionOpensOnce) {
  // With multiple instances switched off, a function's control can be opened a second time only
  // after it was released.
  SetDeviceValue("EnableMultipleInstances", kv::RegValue::Dword(0));
  Reach(fdtConfigured);
  int32_t id = 7;
  VARIANT_BOOL b = VARIANT_FALSE;
  ASSERT_EQ(bo->ActiveXControlInit(&id, &b), S_OK);
  EXPECT_TRUE(Flag(b));
  // The refusal comes in the flag, while the call still returns S_OK. Releasing the same id makes
  // the function available again.
  ASSERT_EQ(bo->ActiveXControlInit(&id, &b), S_OK);
  EXPECT_FALSE(Flag(b));
  ASSERT_EQ(bo->ActiveXControlRelease(&id, &b), S_OK);
  EXPECT_TRUE(Flag(b));
  ASSERT_EQ(bo->ActiveXControlInit(&id, &b), S_OK);
  EXPECT_TRUE(Flag(b));
}

// ---- the data-set lock

std::vector<std::string> LockCalls(const kv::frame::EventLog& log, std::size_t from) {
  // Keeps the lock and save calls in their order and drops everything else, so these tests do not
  // depend on other calls to the frame. from limits the result to what happened after that mark.
  std::vector<std::string> calls;
  for (std::size_t i = from; i < log.Size(); ++i) {
    const std::string& m = log.Entries()[i].member;
    if (m == "LockDataSet" || m == "UnlockDataSet" || m == "SaveRequest") calls.push_back(m);
  }
  return calls;
}

TEST_F(FrameMembersRig, TwoControlsHoldOneLockAndTheLastGivesItBack) {
  Reach(fdtConfigured);
  const std::size_t from = log.Size();
  // The first control takes the lock and the second joins it, so the frame is asked once for both.
  // Closing A changes nothing as long as B is open.
  ASSERT_EQ(bo->OnActiveXControlInit("A"), S_OK);
  ASSERT_EQ(bo->OnActiveXControlInit("B"), S_OK);
  EXPECT_EQ(LockCalls(log, from), (std::vector<std::string>{"LockDataSet"}));
  EXPECT_TRUE(container->DataSetLocked());
  ASSERT_EQ(bo->OnActiveXControlTerminate("A"), S_OK);
  EXPECT_TRUE(container->DataSetLocked());
  ASSERT_EQ(bo->OnActiveXControlTerminate("B"), S_OK);
  // The save is requested before the unlock, while the data set still belongs to this DTM.
  EXPECT_EQ(LockCalls(log, from), (std::vector<std::string>{"LockDataSet", "SaveRequest", "UnlockDataSet"}));
  EXPECT_FALSE(container->DataSetLocked());
}

TEST_F(FrameMembersRig, AnUploadWithAControlOpenNeitherLocksNorUnlocks) {
  Reach(fdtCommunicationSet);
  // The control takes the lock before the mark below is set, so the list shows only what the
  // online action adds, which must be nothing.
  ASSERT_EQ(bo->OnActiveXControlInit("C"), S_OK);
  const std::size_t from = log.Size();
  bool started = false;
  ASSERT_EQ(bo->StartOnlineAction("U", 0, &started), S_OK);
  EXPECT_TRUE(started);
  EXPECT_TRUE(bo->OnlineActionRunning());
  EXPECT_EQ(LongOf(Context(), "__BRV__ONLINEACTIONSTATE", 0), 0);
  // The published online action state is 0 while the upload runs and 1 once it has ended with
  // success.
  ASSERT_EQ(bo->EndOnlineAction("U", 0, true), S_OK);
  EXPECT_EQ(LongOf(Context(), "__BRV__ONLINEACTIONSTATE", 0), 1);
  EXPECT_EQ(bo->DataSetState(), 3);
  EXPECT_TRUE(LockCalls(log, from).empty());
  ASSERT_EQ(bo->OnActiveXControlTerminate("C"), S_OK);
  // The control was the last holder, so it is the closing of the control, not the end of the
  // upload, that saves and unlocks.
  EXPECT_EQ(LockCalls(log, from), (std::vector<std::string>{"SaveRequest", "UnlockDataSet"}));
  // A connect is no online action.
  ASSERT_EQ(bo->StartOnlineAction("CONNECT", 3, &started), S_OK);
  EXPECT_FALSE(started);
}

TEST_F(FrameMembersRig, ARefusedLockMarksTheDataSetLockedByAnother) {
  Reach(fdtCommunicationSet);
  // From here on the frame refuses the lock because somebody else holds it. started is set to true
  // beforehand, so the refusal has to be written by the call.
  container->Settings().lockHeldBy = "Bob";
  const std::size_t from = log.Size();
  bool started = true;
  ASSERT_EQ(bo->StartOnlineAction("U", 0, &started), S_OK);
  EXPECT_FALSE(started);
  EXPECT_TRUE(bo->DataSetLockedByOther());
  // A refused action is not recorded. If it were, it would count as a holder of a lock that was
  // never granted.
  EXPECT_TRUE(bo->OnlineActions().empty());
  const auto message = log.Find("OnErrorMessage", from);
  ASSERT_TRUE(message);
  EXPECT_EQ(log.Entries()[*message].arguments.back(), "Database is locked by the user \r\nPlease wait.");
  EXPECT_EQ(LongOf(Context(), "__BRV__DATASETLOCKSTATE"), 1);
}

TEST_F(FrameMembersRig, AnotherUsersLockAndUnlock) {
  Reach(fdtCommunicationSet);
  ASSERT_EQ(bo->OnLockDataSet(kTag, "Ann"), S_OK);
  // The first user stays: the second notice neither replaces Ann nor brings another message, hence
  // the count of one.
  ASSERT_EQ(bo->OnLockDataSet(kTag, "Bob"), S_OK);
  EXPECT_EQ(bo->DataSetLockUser(), "Ann");
  EXPECT_EQ(log.Count("OnErrorMessage"), 1u);
  EXPECT_EQ(LongOf(Context(), "__BRV__DATASETLOCKSTATE"), 1);
  VARIANT_BOOL b = VARIANT_TRUE;
  const std::size_t from = log.Size();
  // The request would be accepted in this state for this role, as the table shows; here the mark
  // alone refuses it, and no LockDataSet call is made to find out.
  ASSERT_EQ(bo->DownloadRequest("D", "", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  ASSERT_TRUE(log.Find("OnErrorMessage", from));
  EXPECT_EQ(log.Entries()[*log.Find("OnErrorMessage", from)].arguments.back(), "The DataSet is locked");
  ASSERT_EQ(bo->SetParameters("", "<FDT/>", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  EXPECT_FALSE(log.Find("LockDataSet", from));  // the frame is not asked

  // With a control open the mark goes only when the frame grants the lock.
  container->Settings().lockHeldBy = "Ann";
  ASSERT_EQ(bo->OnActiveXControlInit("C"), S_OK);
  // The frame still names Ann as the holder, so the open control cannot get the lock and the mark
  // stays. After the name is cleared, the same notice succeeds in removing it. The answer is False
  // both times, so only the mark tells the two apart.
  ASSERT_EQ(bo->OnUnlockDataSet(kTag, "Ann", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  EXPECT_TRUE(bo->DataSetLockedByOther());
  container->Settings().lockHeldBy.clear();
  ASSERT_EQ(bo->OnUnlockDataSet(kTag, "Ann", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  EXPECT_FALSE(bo->DataSetLockedByOther());
  EXPECT_EQ(LongOf(Context(), "__BRV__DATASETLOCKSTATE"), 0);
  // The control was opened without the lock and got it through the second unlock notice, so
  // closing it has to give the lock back.
  ASSERT_EQ(bo->OnActiveXControlTerminate("C"), S_OK);
  EXPECT_FALSE(container->DataSetLocked());
}

TEST_F(FrameMembersRig, UnlockWithOnlyOnlineActionsReleasesTheMarkWhenGranted) {
  Reach(fdtCommunicationSet);
  bool started = false;
  // The action gets the lock before the other user's notice arrives, so at the unlock notice a
  // holder exists although no control is open.
  ASSERT_EQ(bo->StartOnlineAction("U", 0, &started), S_OK);
  ASSERT_TRUE(started);
  ASSERT_EQ(bo->OnLockDataSet(kTag, "Ann"), S_OK);
  VARIANT_BOOL b = VARIANT_TRUE;
  ASSERT_EQ(bo->OnUnlockDataSet(kTag, "Ann", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  EXPECT_FALSE(bo->DataSetLockedByOther());
  // Ended with false this time; an action without success still has to give up the lock, or the
  // data set would stay blocked.
  ASSERT_EQ(bo->EndOnlineAction("U", 0, false), S_OK);
  EXPECT_FALSE(container->DataSetLocked());
}

TEST_F(FrameMembersRig, AFailedSetParametersStillGivesTheLockBack) {
  Reach(fdtConfigured);
  VARIANT_BOOL b = VARIANT_TRUE;
  // The failure shows in the flag and the message, not in the return code. The lock taken for the
  // attempt is given back exactly once.
  ASSERT_EQ(bo->SetParameters("", "<FDT><Broken/></FDT>", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  const auto message = log.Find("OnErrorMessage");
  ASSERT_TRUE(message);
  EXPECT_EQ(log.Entries()[*message].arguments.back(), "Function \"SetParameters\" was Failed.");
  EXPECT_EQ(log.Count("UnlockDataSet"), 1u);
  EXPECT_FALSE(container->DataSetLocked());
}

// ---- parameters

TEST_F(FrameMembersRig, ParametersGoOutAndComeBack) {
  Reach(fdtConfigured);
  std::string document;
  ASSERT_EQ(bo->GetParameters("", &document), S_OK);
  ASSERT_FALSE(document.empty());
  // The language list is filled in before the document leaves; a remaining placeholder would mean
  // the template went out unfinished.
  EXPECT_EQ(document.find("$(SUPPORTED_LANGUAGES)"), std::string::npos);
  VARIANT_BOOL b = VARIANT_FALSE;
  // A round trip: what GetParameters writes must be accepted by SetParameters unchanged.
  ASSERT_EQ(bo->SetParameters("", document, &b), S_OK);
  EXPECT_TRUE(Flag(b)) << log.Text();
  EXPECT_FALSE(container->DataSetLocked());

  // A changed-parameters notice reloads the document; refused for an observer, nothing marked.
  ASSERT_EQ(bo->OnParameterChanged(kTag, ""), S_OK);
  ASSERT_EQ(bo->OnParameterChanged(kTag, document), S_OK);
  // One unlock belongs to SetParameters above, so the two notices add only one between them.
  EXPECT_EQ(log.Count("UnlockDataSet"), 2u);
}

TEST_F(FrameMembersRig, OnlyTheCommunicateModeHandsTheChannelToTheWrapper) {
  for (const uint32_t mode : {3u, 2u}) {
    SCOPED_TRACE(mode);
    // The setting is written first and the business object made anew, replacing the one from
    // SetUp, so that it starts under the mode being tested.
    SetDeviceValue("CommunicationMode", kv::RegValue::Dword(mode));
    bo = kv::MakeCom<clsFDT12BusinessObject>();
    Reach(fdtCommunicationSet);
    ComPtr<IFdtCommunication> handed;
    ASSERT_EQ(bo->CommWrapper()->get_FDTCommunication(handed.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(handed != nullptr, mode == 3);
    // In both modes the business object has the channel; the mode only decides whether the wrapper
    // gets it too.
    EXPECT_TRUE(bo->ChannelSet());
  }
}

TEST_F(FrameMembersRig, RequestsWaitWhileAModalFunctionOrAControlIsOpen) {
  Reach(fdtCommunicationSet);
  // While this function is active both requests are answered False. They are not kept for later:
  // the job count stays at zero.
  TestAccess(bo).SetActiveModalFunction(12);
  VARIANT_BOOL b = VARIANT_TRUE;
  ASSERT_EQ(bo->UploadRequest("U", "", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  ASSERT_EQ(bo->DownloadRequest("D", "", &b), S_OK);
  EXPECT_FALSE(Flag(b));
  EXPECT_EQ(Jobs(), 0u);
  TestAccess(bo).SetActiveModalFunction(0);
  // The modal function is cleared first, so the open control alone must be the reason for the
  // refusal. Without it, a configured DTM would agree to be deleted, as the table shows.
  ASSERT_EQ(bo->put_FDTDTMState(fdtConfigured), S_OK);
  ASSERT_EQ(bo->OnActiveXControlInit("C"), S_OK);
  ASSERT_EQ(bo->PrepareToDelete(&b), S_OK);
  EXPECT_FALSE(Flag(b));
  EXPECT_EQ(bo->FDTDTMState(), fdtConfigured);
}

TEST_F(FrameMembersRig, ARepeatedRequestQueuesNoSecondJob) {
  Reach(fdtCommunicationSet);
  VARIANT_BOOL b = VARIANT_FALSE;
  ASSERT_EQ(bo->UploadRequest("U", "", &b), S_OK);
  // The same invoke identifier again is answered True, as its job is already waiting, but adds
  // nothing to the queue. One CONNECT serves both U and V.
  ASSERT_EQ(bo->UploadRequest("U", "", &b), S_OK);
  EXPECT_TRUE(Flag(b));
  ASSERT_EQ(bo->UploadRequest("V", "", &b), S_OK);
  EXPECT_EQ(Jobs(), 3u);  // CONNECT, U, V
  // A known job is cancelled, and the pages update again.
  ComPtr<IDDGUI> gui;
  ASSERT_EQ(Context()->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
  // The pages are locked by hand, so the unlocked state read afterwards can only come from
  // CancelAction.
  ASSERT_EQ(gui->put_LockUpdate(true), S_OK);
  ASSERT_EQ(bo->CancelAction("V", &b), S_OK);
  EXPECT_TRUE(Flag(b));
  bool locked = true;
  ASSERT_EQ(gui->get_LockUpdate(&locked), S_OK);
  EXPECT_FALSE(locked);
}

TEST_F(FrameMembersRig, PrivateDialogsArePublished) {
  Reach(fdtConfigured);
  VARIANT_BOOL b = VARIANT_FALSE;
  ASSERT_EQ(bo->PrivateDialogEnabled(VARIANT_FALSE, &b), S_OK);
  EXPECT_TRUE(Flag(b));
  // The flag is published as 0 or 1 and not as the -1 of VARIANT_TRUE.
  EXPECT_EQ(LongOf(Context(), "__BRV__PRIVATEDIALOGENABLED"), 0);
  ASSERT_EQ(bo->PrivateDialogEnabled(VARIANT_TRUE, &b), S_OK);
  EXPECT_EQ(LongOf(Context(), "__BRV__PRIVATEDIALOGENABLED"), 1);
}

}  // namespace
