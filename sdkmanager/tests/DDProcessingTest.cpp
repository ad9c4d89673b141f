// Processing requests on a context over the engine's test package: the queue and the conditions a
// step waits for, the open constructs and their use counts, the menu restart, offline refusal,
// variable writes and method runs with and without a menu, scaling and the audit trail; object ids and
// the refresh after exclusive use, on the same manager.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/automation/tests/FakeItems.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "sdkmanager/BusyLock.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/DDProcessing.h"
#include "sdkmanager/ObserverManager.h"
#include "sdkmanager/SDKManager.h"
#include "sdkmanager/Scaling.h"

namespace {

using kv::ComPtr;
using kv::sdk::CSDKDDProcessing;
using kv::sdktest::CallLog;
using kv::sdktest::RecordingAsyncStatus;
using kv::sdktest::RecordingDtm;
using Calls = std::vector<std::string>;

// The two access types in use: an object id carries one of them to say which data set it means.
constexpr int32_t kOnline = 0;
constexpr int32_t kOffline = 1;
// A boolean answer is a VT_I2 of -1 or 0. The -1 matters, because a write without an open menu
// answers with 1 and must not compare equal.
const Variant kTrue(int16_t{-1});
const Variant kFalse(int16_t{0});

// Runs a real manager on a context over the test package, with a loop whose clock moves only when
// a test advances it. Requests therefore stay queued until the test runs the loop, and timer steps
// come at exact times. Options have to be set before Start, which is when the manager reads them.
class DDProcessingTest : public ::testing::Test {
protected:
  DDProcessingTest() {
    ComPtr<ISDKManager> made;
    EXPECT_EQ(kv::sdk::CreateSDKManager(nullptr, ISDKManager::kIid, made.ReleaseAndGetVoidAddressOf()), S_OK);
    manager = static_cast<kv::sdk::CSDKManager*>(made.Get());
  }
  // Releases the manager while the context, the loop and the registry it works with still exist.
  ~DDProcessingTest() override { manager = nullptr; }

  // Initialises and activates the manager (after the registry holds what the test needs).
  CSDKDDProcessing& Start() {
    // The processing object is handed out as a reference, so it is valid only while the manager
    // lives.
    bool result = false;
    EXPECT_EQ(manager->Initialize(rig.context.Get(), &result), S_OK);
    EXPECT_TRUE(manager->DynActivate());
    return *manager->DDProcessing();
  }
  // Offline is the default because online ids are refused without a connection; tests that want an
  // online item say so.
  ComPtr<ISDKDDObjectID> Id(const char* name, int32_t access = kOffline) {
    auto id = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
    (void)id->put_AccessType(access);
    (void)id->put_ObjectHandle(Handle(name));
    return ComPtr<ISDKDDObjectID>(id.Get());
  }
  int32_t Handle(const char* name) {
    // Stays -1 for a name the package does not define, so a misspelt name shows up as an
    // impossible handle.
    int32_t handle = -1;
    if (auto definition = rig.Definition(name)) (void)definition->get_ID(&handle);
    return handle;
  }
  // A manager option under the device's key (read when the manager initialises and activates).
  void SetDeviceOption(const char* name, uint32_t value) {
    // The key ends in the device's name, which is asked of the context so that the option lands
    // where the manager looks for this device.
    std::string device;
    ComPtr<IDDInformation> information;
    ASSERT_EQ(rig.context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(information->get_DeviceName(&device), S_OK);
    rig.registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kv::sdk::kSdkOptionsKey) + "\\" + device, name,
                          kv::RegValue::Dword(value));
  }
  static ComPtr<RecordingAsyncStatus> Sink() { return kv::MakeCom<RecordingAsyncStatus>(); }
  // Reads through the model, past the processing object, so a test sees what really arrived in the
  // offline data set. A failed read gives an empty value.
  Variant OfflineValue(const char* name) {
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(rig.model->get_Variable(i_enumDDAccessType(kOffline), rig.Definition(name).Get(),
                                      variable.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<ICDDCommonVariant> value;
    Variant out;
    if (variable && SUCCEEDED(variable->get_Value(value.ReleaseAndGetAddressOf())) && value)
      (void)value->get_ValueAsVariant(&out);
    return out;
  }
  // What the sink heard: its value and last status (VT_EMPTY and 0 when nothing).
  static std::pair<Variant, int32_t> Heard(const RecordingAsyncStatus& sink) { return {sink.value, sink.status}; }

  // The members are built from the top down and destroyed in reverse: the context needs a current
  // loop, and the manager goes before both.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  contexttest::ContextRig rig{KV_TEST_PACKAGE_PATH};
  ComPtr<kv::sdk::CSDKManager> manager;
};

TEST(DDProcessingSetupTest, RequestsNeedAContextAndStartMenuAMenu) {
  auto processing = kv::MakeCom<CSDKDDProcessing>();
  auto sink = kv::MakeCom<RecordingAsyncStatus>();
  // Without a context the request fails at once: it is not queued, and the sink hears nothing, so
  // the return value is the only answer.
  EXPECT_EQ(processing->EditDisplay(nullptr, sink.Get()), E_FAIL);
  EXPECT_EQ(processing->ExecuteMenuObject(nullptr, nullptr, Variant(1), sink.Get()), E_FAIL);
  EXPECT_EQ(processing->QueuedRequests(), 0u);
  processing->OnRequest();  // no manager: nothing happens
  EXPECT_TRUE(sink->calls.empty());
}

TEST_F(DDProcessingTest, StartMenuWithoutIdFailsAndRequestsRunInOrder) {
  CSDKDDProcessing& processing = Start();
  EXPECT_EQ(processing.StartMenu(nullptr, nullptr), E_FAIL);
  auto first = Sink(), second = Sink(), third = Sink();
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), first.Get()), S_OK);
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), second.Get()), S_OK);
  ASSERT_EQ(processing.ExitMenu(Id("MAIN_MENU").Get(), third.Get()), S_OK);
  // Three requests wait here because nothing has run the loop yet; the S_OK above means queued,
  // not done.
  EXPECT_EQ(processing.QueuedRequests(), 3u) << "members only queue";
  EXPECT_TRUE(first->calls.empty());
  loop.RunPending();  // each step posts the next
  EXPECT_EQ(processing.QueuedRequests(), 0u);
  // The value comes before the final status, so a client that reacts to code 5 can already read
  // the answer.
  EXPECT_EQ(first->calls, (Calls{"SetValue", "putStatus(5)"}));
  EXPECT_EQ(Heard(*first), std::make_pair(kTrue, 5));
  EXPECT_EQ(Heard(*second), std::make_pair(kTrue, 5));
  EXPECT_EQ(Heard(*third), std::make_pair(kTrue, 5));
  EXPECT_EQ(processing.UseCount(Handle("MAIN_MENU")), 1) << "two starts, one exit";
}

// Every construct: start, enter, execute and leave an item, exit; the use count follows the starts
// and exits, and requests on a construct that is not open, or an item it lacks, answer FALSE.
TEST_F(DDProcessingTest, ConstructsOpenCountAndClose) {
  CSDKDDProcessing& processing = Start();
  using Start1 = HRESULT (CSDKDDProcessing::*)(ISDKDDObjectID*, ISDKAsyncStatus*);
  using Item2 = HRESULT (CSDKDDProcessing::*)(ISDKDDObjectID*, ISDKDDObjectID*, ISDKAsyncStatus*);
  using Exec = HRESULT (CSDKDDProcessing::*)(ISDKDDObjectID*, ISDKDDObjectID*, const Variant&, ISDKAsyncStatus*);
  // One row for each kind of construct, with the member functions that serve it. The same sequence
  // then runs on every row, so a new kind needs only a row whose item belongs to its construct.
  struct Case {
    const char* construct;
    const char* item;
    Start1 start;
    Item2 enter;
    Exec execute;
    Item2 exitItem;
    Start1 exit;
  } cases[] = {
      {"EDIT_RANGE", "RANGE_LOW", &CSDKDDProcessing::EditDisplay, &CSDKDDProcessing::EditDisplayObject,
       &CSDKDDProcessing::ExecuteEditDisplayObject, &CSDKDDProcessing::ExitEditDisplayObject,
       &CSDKDDProcessing::ExitEditDisplay},
      {"MAIN_MENU", "TAG", &CSDKDDProcessing::StartMenu, &CSDKDDProcessing::EnterMenuObject,
       &CSDKDDProcessing::ExecuteMenuObject, &CSDKDDProcessing::ExitMenuObject, &CSDKDDProcessing::ExitMenu},
      {"WRITE_RANGE", "RANGE_HIGH", &CSDKDDProcessing::StartWriteAsOne, &CSDKDDProcessing::EnterWriteAsOneObject,
       &CSDKDDProcessing::ExecuteWriteAsOneObject, &CSDKDDProcessing::ExitWriteAsOneObject,
       &CSDKDDProcessing::ExitWriteAsOne},
      {"RANGE_RECORD", "RANGE_LOW", &CSDKDDProcessing::StartRecord, &CSDKDDProcessing::EnterRecordObject,
       &CSDKDDProcessing::ExecuteRecordObject, &CSDKDDProcessing::ExitRecordObject, &CSDKDDProcessing::ExitRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.construct);
    // COUNTER belongs to none of the constructs for which it is used as a missing item below.
    const ComPtr<ISDKDDObjectID> construct = Id(c.construct), item = Id(c.item), other = Id("COUNTER");
    const int32_t handle = Handle(c.construct);
    // Adds a fresh sink as the last argument and runs the loop until it is idle, so each request
    // is finished before the next is made and the answer belongs to that request alone.
    auto run = [&](auto member, auto... args) {
      auto sink = Sink();
      EXPECT_EQ((processing.*member)(args..., sink.Get()), S_OK);
      loop.RunPending();
      return Heard(*sink);
    };
    // Entering or leaving a construct that was never started is not an error of the call: it
    // returns S_OK, and the sink hears FALSE with status 5.
    EXPECT_EQ(run(c.enter, construct.Get(), item.Get()), std::make_pair(kFalse, 5)) << "not open";
    EXPECT_EQ(run(c.exit, construct.Get()), std::make_pair(kFalse, 5)) << "not open";
    EXPECT_EQ(run(c.start, construct.Get()), std::make_pair(kTrue, 5));
    ICDDObject* object = processing.OpenObject(handle);
    ASSERT_NE(object, nullptr);
    // The second start raises the count to 2, so it takes two exits to close the construct.
    EXPECT_EQ(run(c.start, construct.Get()), std::make_pair(kTrue, 5));
    EXPECT_EQ(processing.UseCount(handle), 2);
    EXPECT_EQ(processing.OpenObject(handle), object) << "a second start keeps the stored object";
    EXPECT_EQ(run(c.enter, construct.Get(), item.Get()), std::make_pair(kTrue, 5));
    // Tells the menu row by its address, so the menu has to stay second in the table.
    if (&c != &cases[1]) {  // a menu restarts instead (own test)
      EXPECT_EQ(run(c.enter, construct.Get(), other.Get()), std::make_pair(kFalse, 5)) << "no such item";
    }
    // Just the final status is compared here: this test is about opening and counting, and the
    // values written have tests of their own.
    EXPECT_EQ(run(c.execute, construct.Get(), item.Get(), Variant(2.5f)).second, 5);
    EXPECT_EQ(run(c.exitItem, construct.Get(), item.Get()).second, 5);
    EXPECT_EQ(run(c.exit, construct.Get()).second, 5);
    EXPECT_EQ(processing.UseCount(handle), 1);
    // The count goes from 2 to 1 to 0. At 0 the stored object is dropped, and one more exit finds
    // nothing open and answers FALSE.
    EXPECT_EQ(run(c.exit, construct.Get()).second, 5);
    EXPECT_EQ(processing.UseCount(handle), 0);
    EXPECT_EQ(processing.OpenObject(handle), nullptr);
    EXPECT_EQ(run(c.exit, construct.Get()), std::make_pair(kFalse, 5));
  }
}

TEST_F(DDProcessingTest, AStepWaitsForLockBusyFlagNestedDispatchAndExclusiveUse) {
  CSDKDDProcessing& processing = Start();
  auto sink = Sink();
  // The request made below is meant to survive each obstacle in turn, and its sink is checked only
  // at the end. Each stage lifts the previous obstacle first, so exactly one reason holds the step
  // back.
  processing.SetLocked(true);
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), sink.Get()), S_OK);
  loop.RunPending();
  EXPECT_EQ(processing.QueuedRequests(), 1u) << "the data set is locked";
  processing.SetLocked(false);
  {
    // The guard takes the manager's busy flag as a running step would. The braces end it before
    // the next stage, which has to fail for its own reason.
    kv::sdk::CSDKBusyGuard other(manager->BusyLock());
    ASSERT_TRUE(other.TryEnter());
    // Time has to pass here: 300 ms lets the timer try the step, so a queue that is still full
    // shows a refusal and not merely an attempt that never came.
    loop.AdvanceTime(300);
    EXPECT_EQ(processing.QueuedRequests(), 1u) << "another step holds the busy flag";
  }
  // A module talking to the device exclusively keeps the steps out.
  auto module = kv::MakeCom<kv::sdktest::FakeCommModule>();
  ASSERT_EQ(manager->SetCommModule(module.Get()), S_OK);
  ComPtr<ISDKCommServer> server;
  ASSERT_EQ(manager->CreateCommunicationObject(server.ReleaseAndGetAddressOf()), S_OK);
  auto exclusive = Sink();
  // Exclusive use starts through the pass-through server, the way a module would ask for it.
  ASSERT_EQ(server->RequestExclusive(exclusive.Get()), S_OK);
  ASSERT_TRUE(manager->ObserverExclusiveActive());
  loop.AdvanceTime(300);
  EXPECT_EQ(processing.QueuedRequests(), 1u) << "exclusive use";
  ASSERT_EQ(server->ReleaseExclusive(), S_OK);
  ASSERT_FALSE(manager->ObserverExclusiveActive());
  // A nested dispatch (a modal wait inside some call) does not run a step; the timer does later.
  bool nestedRan = false;
  // The outer callback runs the loop again from inside, so the inner one is dispatched at a second
  // level. OnRequest is called there directly and must leave the queue alone.
  loop.Post([&] {
    loop.Post([&] {
      processing.OnRequest();
      nestedRan = true;
    });
    (void)loop.ProcessPending();
    EXPECT_EQ(processing.QueuedRequests(), 1u);
  });
  loop.RunPending();
  EXPECT_TRUE(nestedRan);
  EXPECT_EQ(processing.QueuedRequests(), 1u);
  // The loop is no longer nested and no obstacle remains, so the next timer tick carries out the
  // request.
  loop.AdvanceTime(300);
  EXPECT_EQ(processing.QueuedRequests(), 0u);
  EXPECT_EQ(Heard(*sink), std::make_pair(kTrue, 5));
}

TEST_F(DDProcessingTest, TheTimerCarriesOutWhatAPostLeftQueued) {
  CSDKDDProcessing& processing = Start();
  auto sink = Sink();
  processing.SetLocked(true);
  ASSERT_EQ(processing.EditDisplay(Id("EDIT_RANGE").Get(), sink.Get()), S_OK);
  // Uses up the posted step while the lock is set. Unlocking posts no new one, so from here only
  // the timer can move the queue.
  loop.RunPending();
  processing.SetLocked(false);
  // The clock has not moved before, so 299 ms falls just short of the 300 ms period and one more
  // millisecond completes it.
  loop.AdvanceTime(299);
  EXPECT_EQ(processing.QueuedRequests(), 1u);
  loop.AdvanceTime(1);
  EXPECT_EQ(processing.QueuedRequests(), 0u);
  EXPECT_EQ(Heard(*sink), std::make_pair(kTrue, 5));
}

TEST_F(DDProcessingTest, OnlineIdsAreRefusedWhileOffline) {
  CSDKDDProcessing& processing = Start();
  // State 2 stands for no connection here; the online audit test sets 0 to let online ids through.
  ASSERT_EQ(processing.ConnectionState(), 2);
  auto start = Sink(), execute = Sink();
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU", kOnline).Get(), start.Get()), S_OK);
  // The menu's id is offline and only the item's is online, which shows that either of the two is
  // enough for a refusal.
  ASSERT_EQ(processing.ExecuteMenuObject(Id("MAIN_MENU").Get(), Id("TAG", kOnline).Get(), Variant("X"), execute.Get()),
            S_OK);
  loop.RunPending();
  EXPECT_EQ(Heard(*start), std::make_pair(kFalse, 5));
  EXPECT_EQ(start->calls, (Calls{"SetValue", "putStatus(5)"}));
  EXPECT_EQ(Heard(*execute), std::make_pair(kFalse, 5));
  // A refused start must not count as a use, or the menu would need an exit it never earned.
  EXPECT_EQ(processing.UseCount(Handle("MAIN_MENU")), 0) << "the engine was not asked";
  EXPECT_NE(OfflineValue("TAG"), Variant("X"));
}

TEST_F(DDProcessingTest, AMenuWhoseItemCannotBeEnteredIsRestarted) {
  CSDKDDProcessing& processing = Start();
  const int32_t handle = Handle("MAIN_MENU");
  // Started twice so that the count is 2, which tells a count that is kept from one that is set
  // back to 1 by the restart.
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), nullptr), S_OK);
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), nullptr), S_OK);
  loop.RunPending();
  // The reference keeps the old menu alive. Without it the new one could be built at the same
  // address, and the comparison below would fail although a restart took place.
  ComPtr<ICDDObject> before(processing.OpenObject(handle));
  ASSERT_TRUE(before);
  auto sink = Sink();
  // COUNTER is not an item of this menu, so entering it fails the first time and leads to the
  // restart.
  ASSERT_EQ(processing.EnterMenuObject(Id("MAIN_MENU").Get(), Id("COUNTER").Get(), sink.Get()), S_OK);
  loop.RunPending();
  EXPECT_EQ(Heard(*sink), std::make_pair(kTrue, 5)) << "TRUE after a restart";
  EXPECT_NE(processing.OpenObject(handle), before.Get()) << "the new menu replaced the stored one";
  EXPECT_EQ(processing.UseCount(handle), 2) << "the use count stays";
}

TEST_F(DDProcessingTest, MenuWritesAnswerTrueAndWritesWithoutMenuAnswerOne) {
  CSDKDDProcessing& processing = Start();
  auto started = Sink(), inMenu = Sink(), bare = Sink();
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), started.Get()), S_OK);
  // Queued without a sink: a null status is allowed when the caller does not need the answer.
  ASSERT_EQ(processing.EnterMenuObject(Id("MAIN_MENU").Get(), Id("TAG").Get(), nullptr), S_OK);
  ASSERT_EQ(processing.ExecuteMenuObject(Id("MAIN_MENU").Get(), Id("TAG").Get(), Variant("MENU"), inMenu.Get()), S_OK);
  loop.RunPending();
  // The two kinds of success differ only in the number, -1 from a menu and 1 without one, so a
  // client can tell them apart.
  EXPECT_EQ(Heard(*inMenu), std::make_pair(kTrue, 5)) << "VT_I2 -1 from a started menu";

  // No menu open under the first id: the variable is written straight into its data set.
  ASSERT_EQ(processing.ExecuteMenuObject(Id("EDIT_RANGE").Get(), Id("TAG").Get(), Variant("BARE"), bare.Get()), S_OK);
  loop.RunPending();
  EXPECT_EQ(Heard(*bare), std::make_pair(Variant(int16_t{1}), 5)) << "VT_I2 1 without a menu";
  EXPECT_EQ(OfflineValue("TAG"), Variant("BARE"));

  // A value that does not convert to the variable's type is refused before anything is written.
  auto refused = Sink();
  // A null first id means no menu at all, which takes the same direct path as the id of a
  // construct that is not open.
  ASSERT_EQ(processing.ExecuteMenuObject(nullptr, Id("COUNTER").Get(), Variant("not a number"), refused.Get()), S_OK);
  loop.RunPending();
  EXPECT_EQ(Heard(*refused), std::make_pair(kFalse, 5));
}

TEST_F(DDProcessingTest, MethodRunsWithoutMenuReportTrueOrStatusMinusOne) {
  CSDKDDProcessing& processing = Start();
  auto ok = Sink(), aborted = Sink();
  ASSERT_EQ(processing.ExecuteMenuObject(nullptr, Id("APPEND_A").Get(), Variant(), ok.Get()), S_OK);
  // The aborted method ends with status -1, unlike a refused write, which ends with 5; both carry
  // FALSE as their value.
  ASSERT_EQ(processing.ExecuteMenuObject(nullptr, Id("ABORT_METHOD").Get(), Variant(), aborted.Get()), S_OK);
  loop.RunPending();
  EXPECT_EQ(Heard(*ok), std::make_pair(kTrue, 5));
  EXPECT_EQ(Heard(*aborted), std::make_pair(kFalse, -1));
}

TEST_F(DDProcessingTest, TheAuditTrailHearsMenuWritesThroughTheDtm) {
  // Set before Start, because turning on the option afterwards would not reach a manager that has
  // already read it.
  SetDeviceOption("AuditTrailEnabled", 1);
  CSDKDDProcessing& processing = Start();
  ASSERT_TRUE(processing.AuditTrail());
  auto log = std::make_shared<CallLog>();
  auto dtm = kv::MakeCom<RecordingDtm>(log);
  ASSERT_EQ(manager->SetDtm(dtm.Get()), S_OK);
  auto sink = Sink();
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), nullptr), S_OK);
  ASSERT_EQ(processing.EnterMenuObject(Id("MAIN_MENU").Get(), Id("TAG").Get(), nullptr), S_OK);
  ASSERT_EQ(processing.ExecuteMenuObject(Id("MAIN_MENU").Get(), Id("TAG").Get(), Variant("AUDIT"), sink.Get()), S_OK);
  // An offline method run from the menu is not audited.
  ASSERT_EQ(processing.ExecuteMenuObject(Id("MAIN_MENU").Get(), Id("APPEND_A").Get(), Variant(), nullptr), S_OK);
  loop.RunPending();
  EXPECT_EQ(Heard(*sink), std::make_pair(kTrue, 5));
  // The write is framed by one transaction with one variable event. The start, the entry and the
  // offline method leave no trace in the log.
  EXPECT_EQ(log->Calls(), (Calls{"Dtm.OnStartTransaction", "Dtm.OnAuditTrailVarEvent(TAG)", "Dtm.OnEndTransaction"}));
}

// Online method runs from a menu are audited: started, then finished after a successful run. A
// method that cannot run (no device reached) reports FALSE, and its transaction ends unfinished.
TEST_F(DDProcessingTest, TheAuditTrailHearsOnlineMethodRunsFromAMenu) {
  SetDeviceOption("AuditTrailEnabled", 1);
  auto main = kv::MakeCom<contexttest::FakeCommunication>();
  // Installed before Start so that the context already has its communication when the manager is
  // initialised.
  rig.Install(main.Get(), i_brvMCommunicate);
  CSDKDDProcessing& processing = Start();
  // Lifts the refusal of online ids in the processing object. Whether a device is really reached
  // is decided separately by the fake, which lets the second pass fail later, inside the method
  // run.
  processing.SetConnectionState(0);
  auto log = std::make_shared<CallLog>();
  auto dtm = kv::MakeCom<RecordingDtm>(log);
  ASSERT_EQ(manager->SetDtm(dtm.Get()), S_OK);
  auto started = Sink();
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU", kOnline).Get(), started.Get()), S_OK);
  loop.RunPending();
  ASSERT_EQ(Heard(*started), std::make_pair(kTrue, 5));
  // The text joins the menu's label, a backslash and the method's label. The label keeps its
  // language parts, "Main|de|Haupt", since no translation is picked.
  const std::string start = "Dtm.OnAuditTrailMthEvent(APPEND_A,Method: Main|de|Haupt\\Method APPEND_A started)";
  const std::string finish = "Dtm.OnAuditTrailMthEvent(APPEND_A,Method: Main|de|Haupt\\Method APPEND_A finished)";
  // The reachable pass comes first. The second one turns off only the fake's flag, so it meets a
  // device that was there and is gone.
  for (bool reached : {true, false}) {
    SCOPED_TRACE(reached);
    if (reached) rig.SetOnline();
    main->online = reached;
    // Cleared so that each pass compares only its own calls.
    log->Clear();
    auto ran = Sink();
    ASSERT_EQ(processing.EnterMenuObject(Id("MAIN_MENU", kOnline).Get(), Id("APPEND_A", kOnline).Get(), nullptr), S_OK);
    ASSERT_EQ(processing.ExecuteMenuObject(Id("MAIN_MENU", kOnline).Get(), Id("APPEND_A", kOnline).Get(), Variant(),
                                           ran.Get()),
              S_OK);
    // Leaves the item again, so both passes begin with the menu open and the method not entered.
    ASSERT_EQ(processing.ExitMenuObject(Id("MAIN_MENU", kOnline).Get(), Id("APPEND_A", kOnline).Get(), nullptr), S_OK);
    loop.RunPending();
    // A method that cannot run still ends with status 5, not the -1 of an aborted one; only the
    // value differs.
    EXPECT_EQ(Heard(*ran), std::make_pair(reached ? kTrue : kFalse, 5));
    // The texts name the menu's and the method's labels as the package gives them.
    EXPECT_EQ(log->Calls(), reached ? (Calls{"Dtm.OnStartTransaction", start, finish, "Dtm.OnEndTransaction"})
                                    : (Calls{"Dtm.OnStartTransaction", start, "Dtm.OnEndTransaction"}));
  }
}

TEST(ScalingTest, WritesDivideByTheFactorAndRefuseWhatDoesNotFit) {
  const double inf = std::numeric_limits<double>::infinity();
  // The refused rows each go past the limit of their type: 30000 / 0.5 is 60000, above 32767;
  // 2000000000 / 0.25 is 8000000000, above 2147483647; 3.0e38 / 1.0e-3 is 3.0e41, above the float
  // range. The rounding row gives 7 / 2 = 3.5, stored as 4.
  struct Case {
    const char* name;
    Variant shown;
    double factor;
    bool accepted;
    Variant stored;
  } cases[] = {
      {"int by 2", Variant(int32_t{6}), 2.0, true, Variant(int32_t{3})},
      {"short rounds", Variant(int16_t{7}), 2.0, true, Variant(int16_t{4})},
      {"unsigned by 0.5", Variant(uint32_t{3}), 0.5, true, Variant(uint32_t{6})},
      {"double by 4", Variant(1.0), 4.0, true, Variant(0.25)},
      {"factor 0 writes as is", Variant(int32_t{6}), 0.0, true, Variant(int32_t{6})},
      {"infinite factor writes as is", Variant(int32_t{6}), inf, true, Variant(int32_t{6})},
      {"NaN factor writes as is", Variant(int32_t{6}), std::nan(""), true, Variant(int32_t{6})},
      {"text untouched", Variant("6"), 2.0, true, Variant("6")},
      {"short overflow", Variant(int16_t{30000}), 0.5, false, Variant()},
      {"int overflow", Variant(int32_t{2000000000}), 0.25, false, Variant()},
      {"float overflow", Variant(3.0e38f), 1.0e-3, false, Variant()},
      {"double to infinity", Variant(1.0e308), 1.0e-10, false, Variant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The -99 is a marker no row produces, so a refusal that wrote something anyway would be
    // noticed.
    Variant stored(int32_t{-99});
    EXPECT_EQ(kv::sdk::ScaleForWrite(c.shown, c.factor, &stored), c.accepted);
    EXPECT_EQ(stored, c.accepted ? c.stored : Variant(int32_t{-99})) << "refused: untouched";
  }
}

TEST(ScalingTest, OnlyNumericVariableTypesScaleOnWrite) {
  using kv::automationtest::FakeVariable;
  using kv::automationtest::TypeShape;
  struct Case {
    i_enumDDVariableType kind;
    Variant stored;
  } cases[] = {
      {i_ddvTFloat, Variant(3.0f)},
      {i_ddvTInt, Variant(3.0f)},
      {i_ddvTUnsigned, Variant(3.0f)},
      {i_ddvTEnumerator, Variant(6.0f)},  // enumerations are never scaled
  };
  for (const Case& c : cases) {
    // Every variable gets the factor 2, so 6 is stored as 3 where scaling applies and stays 6 for
    // the enumeration. The kind of variable decides this, not the type of the value, which is a
    // float in each row.
    auto variable = kv::MakeCom<FakeVariable>(TypeShape(c.kind, 2.0), Variant(0.0f));
    Variant stored;
    EXPECT_TRUE(kv::sdk::ValueToStore(variable.Get(), Variant(6.0f), &stored));
    EXPECT_EQ(stored, c.stored) << c.kind;
  }
  // 100 divided by 1.0e-9 is 1.0e11, far outside VT_I4, so the refusal of the scaling has to come
  // through ValueToStore as well.
  auto overflow = kv::MakeCom<FakeVariable>(TypeShape(i_ddvTInt, 1.0e-9), Variant(int32_t{0}));
  Variant stored;
  EXPECT_FALSE(kv::sdk::ValueToStore(overflow.Get(), Variant(int32_t{100}), &stored));
}

}  // namespace

namespace {

TEST_F(DDProcessingTest, GetObjectIdNamesAnItemOfEitherDataSet) {
  (void)Start();
  ComPtr<ISDKDDObjectID> id;
  EXPECT_EQ(manager->GetObjectID(1, "TAG", nullptr), E_POINTER);
  // 5 is neither of the two access types. It comes back as given, which shows that the flag is
  // carried along without a check, and the handle is the same for all three.
  for (int32_t flag : {0, 1, 5}) {
    ASSERT_EQ(manager->GetObjectID(flag, "TAG", id.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(id);
    int32_t access = -1, handle = -1;
    (void)id->get_AccessType(&access);
    (void)id->get_ObjectHandle(&handle);
    EXPECT_EQ(access, flag) << "the flag as given";
    EXPECT_EQ(handle, Handle("TAG"));
  }
  // An unknown name is no error: the call gives S_OK and no object, so callers have to test the
  // pointer too. The id left from the loop is released by ReleaseAndGetAddressOf and cannot hide a
  // missing answer.
  ASSERT_EQ(manager->GetObjectID(1, "NO_SUCH_ITEM", id.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(id);
}

}  // namespace

namespace {

// Accepts notifications and ignores them: the test needs an attached client for the variable to
// count as observed, not what the client is told.
struct NullClient final : kv::ComObject<NullClient, ISDKObserverCallback> {
  HRESULT ObserverNotify(int32_t, const Variant&) override { return S_OK; }
};

// After a release of exclusive use the observed online variables are marked unavailable so that
// they are read again, unless SDKExclusiveCommDisableRefresh is 1.
TEST_F(DDProcessingTest, AReleaseRefreshesObservedOnlineVariablesUnlessTurnedOff) {
  // The first pass uses the fixture's manager and the second makes its own, because the option is
  // read only at the start.
  for (const bool refreshOff : {false, true}) {
    SCOPED_TRACE(refreshOff);
    if (refreshOff) {
      manager = nullptr;  // a new manager reads the setting
      ComPtr<ISDKManager> made;
      ASSERT_EQ(kv::sdk::CreateSDKManager(nullptr, ISDKManager::kIid, made.ReleaseAndGetVoidAddressOf()), S_OK);
      manager = static_cast<kv::sdk::CSDKManager*>(made.Get());
      SetDeviceOption("SDKExclusiveCommDisableRefresh", 1);
    }
    (void)Start();
    ASSERT_EQ(manager->ExclusiveRefreshDisabled(), refreshOff);
    ComPtr<ISDKObjectObserver> object;
    ASSERT_EQ(manager->GetObjectObserver(Id("PRESSURE", kOnline).Get(), object.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(object);
    ComPtr<ISDKObserver> observer;
    int32_t handle = 0;
    auto client = kv::MakeCom<NullClient>();
    // Three steps make the variable observed: the observer is fetched from its object, a client is
    // attached, and its handle is enabled.
    ASSERT_EQ(object->GetObserver(1, observer.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(observer->Attach(1, client.Get(), &handle), S_OK);
    ASSERT_EQ(observer->Enable(handle), S_OK);
    ASSERT_EQ(manager->ObserverManager()->NotifyConnectionStatusChange(true), S_OK);
    auto online = rig.Status(i_enumDDAccessType(kOnline));
    ComPtr<ICDDDefinition> definition = rig.Definition("PRESSURE", i_enumDDAccessType(kOnline));
    // Marked available by hand first, so that finding it unavailable later can only come from the
    // release.
    ASSERT_EQ(online->SetVariableAvailable(definition.Get(), true), S_OK);

    auto module = kv::MakeCom<kv::sdktest::FakeCommModule>();
    ASSERT_EQ(manager->SetCommModule(module.Get()), S_OK);
    ComPtr<ISDKCommServer> server;
    ASSERT_EQ(manager->CreateCommunicationObject(server.ReleaseAndGetAddressOf()), S_OK);
    // The temporary sink lives until the end of this statement; the server keeps its own reference
    // to it after that.
    ASSERT_EQ(server->RequestExclusive(Sink().Get()), S_OK);
    ASSERT_TRUE(manager->ObserverExclusiveActive());
    ASSERT_EQ(server->ReleaseExclusive(), S_OK);
    // Starts as the opposite of what is expected, so a call that returns S_OK without filling it
    // in would fail the test.
    bool available = !refreshOff;
    ASSERT_EQ(online->GetVariableAvailable(definition.Get(), &available), S_OK);
    EXPECT_EQ(available, refreshOff);
    (void)observer->Detach(handle);
  }
}

}  // namespace

namespace {

// The audit trail's values: the old one from the online data set (not the data set written), the
// new one as the module gave it; a refused write reports nothing.
TEST_F(DDProcessingTest, TheAuditTrailCarriesTheOnlineOldValueAndTheNewValue) {
  SetDeviceOption("AuditTrailEnabled", 1);
  CSDKDDProcessing& processing = Start();
  auto log = std::make_shared<CallLog>();
  auto dtm = kv::MakeCom<RecordingDtm>(log);
  ASSERT_EQ(manager->SetDtm(dtm.Get()), S_OK);
  ComPtr<ICDDVariable> online;
  ASSERT_EQ(rig.model->get_Variable(i_enumDDAccessType(kOnline), rig.Definition("TAG").Get(),
                                    online.ReleaseAndGetAddressOf()),
            S_OK);
  // This changes only the variable object; the WriteVariableValue below puts the value into the
  // online data set.
  ASSERT_EQ(online->put_ValueAsVariant(Variant("ONLINE")), S_OK);
  ComPtr<ICDDCommonVariant> onlineValue;
  ASSERT_EQ(online->get_Value(onlineValue.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses response{};
  ASSERT_EQ(rig.model->WriteVariableValue(i_enumDDAccessType(kOnline), rig.Definition("TAG").Get(), onlineValue.Get(),
                                          &response),
            S_OK);
  // Gives the offline data set a different text from the online one, so the old value in the
  // report tells which of the two it was read from. Written without a menu, it is not audited
  // itself.
  ASSERT_EQ(processing.ExecuteMenuObject(nullptr, Id("TAG").Get(), Variant("OFFLINE"), nullptr), S_OK);
  ASSERT_EQ(processing.StartMenu(Id("MAIN_MENU").Get(), nullptr), S_OK);
  ASSERT_EQ(processing.EnterMenuObject(Id("MAIN_MENU").Get(), Id("TAG").Get(), nullptr), S_OK);
  auto sink = Sink();
  ASSERT_EQ(processing.ExecuteMenuObject(Id("MAIN_MENU").Get(), Id("TAG").Get(), Variant("AUDIT"), sink.Get()), S_OK);
  ASSERT_EQ(processing.EnterMenuObject(Id("MAIN_MENU").Get(), Id("PRESSURE").Get(), nullptr), S_OK);
  auto refused = Sink();
  // The conversion fails before anything is written, so this request must leave no entry even
  // though it runs from an open menu.
  ASSERT_EQ(
      processing.ExecuteMenuObject(Id("MAIN_MENU").Get(), Id("PRESSURE").Get(), Variant("not a number"), refused.Get()),
      S_OK);
  loop.RunPending();
  ASSERT_EQ(Heard(*sink), std::make_pair(kTrue, 5));
  ASSERT_EQ(Heard(*refused), std::make_pair(kFalse, 5));
  // Of the three writes only the one from the menu that succeeded is reported: the first had no
  // menu and the last was refused.
  ASSERT_EQ(dtm->auditValues.size(), 1u) << ::testing::PrintToString(log->Calls());
  EXPECT_EQ(dtm->auditValues[0].first, Variant("ONLINE"));
  EXPECT_EQ(dtm->auditValues[0].second, Variant("AUDIT"));
  // The old value came from the online data set, yet the write itself went to the offline one.
  EXPECT_EQ(OfflineValue("TAG"), Variant("AUDIT"));
}

}  // namespace
