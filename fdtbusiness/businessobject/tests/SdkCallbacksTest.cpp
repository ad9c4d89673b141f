// The services the SDK manager asks of the DTM through IDtmSDK and its audit-trail faces, against
// the frame stand-in's recording container.

#include "fdtbusiness/businessobject/FunctionList.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/shared/StdResources.h"
#include "frame/EventLog.h"
#include "frame/FrameContainer.h"
#include "platform/com/ApartmentLanguage.h"

namespace botest {
namespace {

// Rig for the SDK-facing calls: Bo() builds a business object attached to the recording frame,
// Sdk() gets the interface under test from it, and the tests read the outcome from the log. The
// log is declared before the frame because members are initialised in declaration order and the
// frame is constructed with it.
struct SdkCallbacks : BusinessRig {
  kv::frame::EventLog log{loop};
  ComPtr<kv::frame::FrameContainer> frame = kv::MakeCom<kv::frame::FrameContainer>(loop, log);

  // Asks for the component model first, so the object is configured before its members are set.
  // With withFrame false no container is set, which lets a test check what the same calls do
  // without a frame.
  ComPtr<clsFDT12BusinessObject> Bo(bool withFrame = true) {
    auto bo = NewBusinessObject();
    EXPECT_TRUE(bo->ComponentModel());
    TestAccess(bo).SetSystemTag("TAG 1");
    if (withFrame) TestAccess(bo).SetContainerMember(frame.Get());
    EXPECT_EQ(bo->put_FDTDTMState(5), S_OK);
    TestAccess(bo).SetUserRoleMember(1);
    return bo;
  }
  // The cast to IDtm names the interface from which the query for IDtmSDK starts.
  static ComPtr<IDtmSDK> Sdk(clsFDT12BusinessObject* bo) { return kv::QueryAs<IDtmSDK>(static_cast<IDtm*>(bo)); }
};

TEST_F(SdkCallbacks, RefreshAndReconnectQueueTheirJobsWhateverTheFunctionListSays) {
  auto bo = Bo();
  // An active modal function makes StartFunction(7) fail in the next test; the two internal
  // functions here must start in spite of it.
  TestAccess(bo).SetActiveModalFunction(20001);
  bool started = false;
  ASSERT_EQ(Sdk(bo.Get())->StartFunction(10010, &started), S_OK);
  EXPECT_TRUE(started);
  // The loop is not advanced after the call, so the job is looked up while it is still queued.
  EXPECT_TRUE(bo->JobHandler()->JobExists("INTERNAL_REFRESH_INVOKED_BY_SDK"));
  ASSERT_EQ(Sdk(bo.Get())->StartFunction(10009, &started), S_OK);
  EXPECT_TRUE(started);
  EXPECT_TRUE(bo->JobHandler()->JobExists("INTERNAL_RECONNECT_INVOKED_BY_SDK"));
}

TEST_F(SdkCallbacks, OtherFunctionsOpenThroughTheFrameUnlessBlockedOrHidden) {
  auto bo = Bo();
  bool started = false;
  ASSERT_EQ(Sdk(bo.Get())->StartFunction(20001, &started), S_OK);
  EXPECT_TRUE(started);
  const auto open = log.Find("OpenActiveXControlRequest");
  ASSERT_TRUE(open);
  // Stops the test before the index below could read past the arguments.
  ASSERT_EQ(log.Entries()[*open].arguments.size(), 2u);
  EXPECT_EQ(log.Entries()[*open].arguments[1], kv::fdtbusiness::FunctionCallDocument(20001));

  struct Case {
    const char* language;
    const char* message;
  };
  // From here a modal function is active, so the request for function 7 is refused with a message.
  TestAccess(bo).SetActiveModalFunction(20000);
  for (const Case c : {Case{"en", "The function is not available."}, Case{"de", "Die Funktion ist nicht verfügbar."}}) {
    // The language changes between two calls on the same object, so the text must be chosen when
    // the message is raised, not when the object is created.
    kv::SetApartmentLanguage(c.language);
    // Searching from this position skips the message of the previous pass; otherwise the German
    // pass would find the English entry.
    const std::size_t before = log.Size();
    ASSERT_EQ(Sdk(bo.Get())->StartFunction(7, &started), S_OK);
    EXPECT_FALSE(started);
    const auto message = log.Find("OnErrorMessage", before);
    ASSERT_TRUE(message) << c.language;
    EXPECT_NE(log.Entries()[*message].text.find(c.message), std::string::npos) << log.Entries()[*message].text;
  }
  kv::SetApartmentLanguage("en");
  // Clears the modal block, so that the refusal below can only come from the function being
  // hidden.
  TestAccess(bo).SetActiveModalFunction(0);
  const std::size_t before = log.Size();
  ASSERT_EQ(Sdk(bo.Get())->StartFunction(21200, &started), S_OK);  // hidden in this frame
  EXPECT_FALSE(started);
  EXPECT_TRUE(log.Find("OnErrorMessage", before));

  auto alone = Bo(false);
  ASSERT_EQ(Sdk(alone.Get())->StartFunction(7, &started), S_OK);
  EXPECT_FALSE(started);
}

TEST_F(SdkCallbacks, FrameServicesCarryTheSystemTag) {
  auto bo = Bo();
  auto sdk = Sdk(bo.Get());
  std::string text;
  ASSERT_EQ(sdk->GetProjectRelatedPath(&text), S_OK);
  EXPECT_FALSE(text.empty());
  ASSERT_EQ(sdk->GetInstanceRelatedPath(&text), S_OK);
  EXPECT_NE(text.find("TAG 1"), std::string::npos);
  ASSERT_EQ(sdk->OnProgress("Reading", 40, true), S_OK);
  ASSERT_EQ(sdk->OnErrorMessage("Broken"), S_OK);
  EXPECT_EQ(log.Count("OnProgress"), 1u);
  EXPECT_EQ(log.Count("OnErrorMessage"), 1u);
  // The answer has to be queued before the dialog is requested, since UserDialog returns it within
  // the call.
  frame->DialogAnswers().push_back("<answer/>");
  ASSERT_EQ(sdk->UserDialog("<question/>", &text), S_OK);
  EXPECT_EQ(text, "<answer/>");
  ASSERT_EQ(sdk->DtmDescription(&text), S_OK);
  EXPECT_EQ(text, kDevice);
  ASSERT_EQ(sdk->GetSystemTag(&text), S_OK);
  EXPECT_EQ(text, "TAG 1");
  bool result = true;
  ASSERT_EQ(sdk->CheckConnection(&result), S_OK);
  EXPECT_TRUE(result);  // the configured model has its communication wrapper
  // This object was never asked for its component model, unlike those from Bo(), so it has no
  // connection to report.
  auto bare = NewBusinessObject();
  ASSERT_EQ(Sdk(bare.Get())->CheckConnection(&result), S_OK);
  EXPECT_FALSE(result);

  auto alone = Bo(false);
  // A non-empty start value shows that the call itself clears the text when there is no frame.
  text = "x";
  ASSERT_EQ(Sdk(alone.Get())->UserDialog("<question/>", &text), S_OK);
  EXPECT_EQ(text, "");
  ASSERT_EQ(Sdk(alone.Get())->GetProjectRelatedPath(&text), S_OK);
  EXPECT_EQ(text, "");
  ASSERT_EQ(Sdk(alone.Get())->OnErrorMessage("x"), S_OK);
}

TEST_F(SdkCallbacks, TheAuditTrailReachesTheFrameOnlyWhenSwitchedOn) {
  struct Case {
    uint32_t enabled;
    bool reported;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SetDeviceValue("AuditTrailEnabled", kv::RegValue::Dword(c.enabled));
    auto bo = Bo();
    auto trail = kv::QueryAs<IDtmSDKAuditTrailEvents>(static_cast<IDtm*>(bo.Get()));
    ASSERT_TRUE(trail);
    const std::size_t before = log.Size();
    // Starts as the opposite of the expected value, so the check passes only if the call writes
    // its result.
    bool result = !c.reported;
    ASSERT_EQ(trail->OnStartTransaction(&result), S_OK);
    EXPECT_EQ(result, c.reported);
    ASSERT_EQ(trail->OnAuditTrailMthEvent("method", "Zero point adjusted"), S_OK);
    ASSERT_EQ(trail->OnAuditTrailVarEvent("__BRV__DTMOnlineState", Variant(int32_t{1}), Variant(int32_t{0})), S_OK);
    // An unknown variable name is accepted with S_OK but adds no event: the two counted below are
    // the method event and the known variable.
    ASSERT_EQ(trail->OnAuditTrailVarEvent("no such name", Variant(), Variant()), S_OK);
    ASSERT_EQ(trail->OnEndTransaction(&result), S_OK);
    EXPECT_EQ(result, c.reported);
    const std::string text = log.Text(before);
    EXPECT_EQ(text.find("StartTransaction") != std::string::npos, c.reported) << text;
    // Count covers the whole log, not just this pass. It works because the disabled case runs
    // first and adds nothing: 0, then 2.
    EXPECT_EQ(log.Count("AuditTrailEvent"), c.reported ? 2u : 0u) << text;
    if (c.reported) {
      EXPECT_NE(text.find("Zero point adjusted"), std::string::npos) << text;
    }
  }
}

TEST_F(SdkCallbacks, TheOlderAuditFaceAcceptsAndDoesNothing) {
  // The trail is switched on, so the false results below come from this interface and not from the
  // setting.
  SetDeviceValue("AuditTrailEnabled", kv::RegValue::Dword(1));
  auto bo = Bo();
  auto trial = kv::QueryAs<IDtmSDKAuditTrialEvents>(static_cast<IDtm*>(bo.Get()));
  ASSERT_TRUE(trial);
  bool result = true;
  ASSERT_EQ(trial->OnStartTransaction(&result), S_OK);
  EXPECT_FALSE(result);
  ASSERT_EQ(trial->OnAuditTrialEvent(nullptr, "x"), S_OK);
  ASSERT_EQ(trial->OnEndTransaction(&result), S_OK);
  EXPECT_FALSE(result);
  // The log must be empty for the whole test, so building the object may not report anything to
  // the frame either.
  EXPECT_EQ(log.Size(), 0u);
}

// The whole chain: the context the business object configured holds the real SDK manager, which
// knows the business object as its DTM; a module request for a function of the package's
// SDKConf.xml reaches the frame as a request to open that function.
TEST_F(SdkCallbacks, TheSdkManagerOfTheConfiguredContextOpensAFunctionThroughTheFrame) {
  auto bo = Bo();
  ComPtr<IDDContext> context = bo->ComponentModel();
  ASSERT_TRUE(context);
  ComPtr<ISDK2StdCode> code;
  ASSERT_EQ(context->get_SDKManager(code.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(code);
  ComPtr<ISDKManager> manager = kv::QueryAs<ISDKManager>(code.Get());
  ASSERT_TRUE(manager);
  ASSERT_EQ(manager->RequestModule("GenericParameter", nullptr), S_OK);
  const auto open = log.Find("OpenActiveXControlRequest");
  ASSERT_TRUE(open);
  ASSERT_EQ(log.Entries()[*open].arguments.size(), 2u);
  // The module name must lead to the same document as a direct StartFunction(20001).
  EXPECT_EQ(log.Entries()[*open].arguments[1], kv::fdtbusiness::FunctionCallDocument(20001));
}

}  // namespace
}  // namespace botest
