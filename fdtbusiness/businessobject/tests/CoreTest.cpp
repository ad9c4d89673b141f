// The business object without and with its model: interfaces, FDT state, reserved variables,
// disabled functions, the model provider, and the message dispatcher.

#include <thread>

#include "fdtbusiness/businessobject/EventDispatcher.h"
#include "fdtbusiness/businessobject/FrameServices.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/shared/HostLocale.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/tests/BusinessFakes.h"
#include "fdtmain/FdtMainInterfaces.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/loop/testsupport/RecordedWrongThreadUses.h"

namespace botest {
namespace {

using kv::fdtbusiness::clsEventDispatcher;

using Core = BusinessRig;

// Exercises the business object mostly through its public members, first with no context and then
// with the real model behind it. Some members work on the object alone, GetReservedVariable
// creates and configures the model on first use, and others fail until a context exists; the tests
// pin down which is which. Answers asks an object for an interface and keeps only whether it got
// one. The later tests cover helpers around the object: host nation, frame services and the
// message dispatcher, whose waits can re-enter the object.
template <class I>
bool Answers(IUnknown* object) {
  return static_cast<bool>(kv::QueryAs<I>(object));
}

TEST_F(Core, AnswersEveryInterfaceFromTheStartWithoutCreatingTheModel) {
  RecordContexts();
  auto bo = NewBusinessObject();
  // The object offers many interfaces, so the cast goes through one of them to pick a definite
  // IUnknown. The pointer holds no reference of its own.
  IUnknown* u = static_cast<IDtm*>(bo.Get());
  EXPECT_TRUE(Answers<IDtm>(u));
  EXPECT_TRUE(Answers<IDtmActiveXInformation>(u));
  EXPECT_TRUE(Answers<IDtmChannel>(u));
  EXPECT_TRUE(Answers<IDtmDiagnosis>(u));
  EXPECT_TRUE(Answers<IDtmDocumentation>(u));
  EXPECT_TRUE(Answers<IDtmImportExport>(u));
  EXPECT_TRUE(Answers<IDtmInformation>(u));
  EXPECT_TRUE(Answers<IDtmOnlineDiagnosis>(u));
  EXPECT_TRUE(Answers<IDtmOnlineParameter>(u));
  EXPECT_TRUE(Answers<IDtmParameter>(u));
  EXPECT_TRUE(Answers<IFdtCommunicationEvents>(u));
  EXPECT_TRUE(Answers<IFdtEvents>(u));
  EXPECT_TRUE(Answers<IDtmSDK>(u));
  EXPECT_TRUE(Answers<IDtmSDKAuditTrailEvents>(u));
  EXPECT_TRUE(Answers<IDtmSDKAuditTrialEvents>(u));
  EXPECT_TRUE(Answers<IContextProvider>(u));
  EXPECT_TRUE(Answers<IFdtModelProvider>(u));
  EXPECT_TRUE(Answers<IGUIContCallBack>(u));
  EXPECT_TRUE(Answers<IActiveXCallBack>(u));
  EXPECT_TRUE(Answers<IInternalFDT12Util>(u));
  EXPECT_TRUE(Answers<kv::fdtbusiness::IFdtBusinessObject>(u));

  // Members not built yet answer False or empty with S_OK.
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(bo->Verify(&b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  std::string text = "x";
  EXPECT_EQ(bo->GetFunctions("", &text), S_OK);
  EXPECT_EQ(text, "");
  // Starts as true, like the other outputs here start with a wrong value, so the check proves that
  // the member wrote its answer.
  bool trial = true;
  auto audit = kv::QueryAs<IDtmSDKAuditTrialEvents>(u);
  EXPECT_EQ(audit->OnStartTransaction(&trial), S_OK);
  EXPECT_FALSE(trial);
  // Ending a business object that never made its model calls nothing on the object model.
  audit = nullptr;
  // The audit pointer held a reference too and was released just before, so this drops the test's
  // last one and the end of the object falls before the two checks below.
  bo = nullptr;
  EXPECT_EQ(contextsMade, 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Core, StartsNewCreatedInEnglishAsObserverWithoutContext) {
  // Set to something other than English, so that the "en" below must come from creating the
  // object.
  kv::SetApartmentLanguage("de");
  auto bo = NewBusinessObject();
  EXPECT_EQ(bo->FDTDTMState(), 1);
  EXPECT_EQ(kv::ApartmentLanguage(), "en");
  // 1033 is the Windows identifier for US English, matching the apartment's "en".
  EXPECT_EQ(bo->Language(), 1033);
  EXPECT_TRUE(bo->IsObserverRole());
  EXPECT_FALSE(bo->HasContext());
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(bo->get_PrivateDialogsEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  kv::ComPtr<IFdtContainer> container;
  EXPECT_EQ(bo->get_ParentContainer(container.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(container);
}

TEST_F(Core, FdtStateWithoutContextChangesOnlyTheMemberAndReachesTheModelWithTheNextChange) {
  auto bo = NewBusinessObject();
  // With no context the state is kept in the member only; configuring the model later publishes
  // this 2. Once the context exists, each change is written through, as the 4 below shows.
  ASSERT_EQ(bo->put_FDTDTMState(2), S_OK);
  int32_t state = 0;
  EXPECT_EQ(bo->get_FDTDTMState(&state), S_OK);
  EXPECT_EQ(state, 2);
  EXPECT_FALSE(bo->HasContext());

  ComPtr<IDDContext> context = bo->ComponentModel();
  ASSERT_TRUE(context);
  // Configuring the model publishes the state it found.
  EXPECT_EQ(LongOf(context.Get(), "__BRV__FDTDTMState"), 2);
  ASSERT_EQ(bo->put_FDTDTMState(4), S_OK);
  EXPECT_EQ(LongOf(context.Get(), "__BRV__FDTDTMState"), 4);
}

TEST_F(Core, ALifeCycleCallFromAnotherThreadThanTheObjectsIsReportedInDebugBuilds) {
  auto bo = NewBusinessObject();
  // Collects wrong-thread reports while it lives, so they can be counted here.
  const kv::RecordedWrongThreadUses reports;
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(bo->PrivateDialogEnabled(VARIANT_FALSE, &result), S_OK);  // its own thread
  EXPECT_TRUE(reports.uses.empty());
  HRESULT hr = E_FAIL;
  std::thread other([&] { hr = bo->PrivateDialogEnabled(VARIANT_FALSE, &result); });
  // Joining first makes it safe to read hr and result, which the other thread wrote through
  // references.
  other.join();
  EXPECT_EQ(hr, S_OK) << "the report changes nothing of the call";
  EXPECT_EQ(result, VARIANT_FALSE) << "a new DTM refuses it";
#ifdef NDEBUG
  // With NDEBUG defined no report is expected, although the call came from the wrong thread.
  EXPECT_TRUE(reports.uses.empty());
#else
  ASSERT_EQ(reports.uses.size(), 1u);
  EXPECT_STREQ(reports.uses[0].what, kv::fdtbusiness::kBusinessObjectThreadName);
  // The reported owner is the thread that created the object, which is this test's thread, not the
  // caller's.
  EXPECT_EQ(reports.uses[0].owner, std::this_thread::get_id());
#endif
}

TEST_F(Core, CommunicationIsAvailableOnlyOnlineGoingOnlineOrWithCommunicationSet) {
  auto bo = NewBusinessObject();
  const std::pair<int32_t, bool> cases[] = {{0, false}, {1, false}, {5, false}, {6, false}, {7, true},
                                            {8, true},  {9, false}, {10, true}, {11, false}};
  for (const auto& [state, available] : cases) {
    // Setting the state needs no context, so the whole table runs on one object without a model.
    // Of the listed states only 7, 8 and 10 allow communication.
    ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    EXPECT_EQ(bo->IsCommunicationAvailable(), available) << state;
  }
}

TEST_F(Core, ReservedVariablesGoThroughTheRealModelAndMissingOnesReadZero) {
  RecordContexts();
  auto bo = NewBusinessObject();
  // The first access creates and configures the model.
  Variant missing = bo->GetReservedVariable("__BRV__NO_SUCH_VARIABLE");
  // A variable the model does not know reads as a 16-bit zero, not as an empty value or an error.
  EXPECT_EQ(missing, Variant(int16_t{0}));
  EXPECT_TRUE(bo->ModelConfigured());
  EXPECT_EQ(contextsMade, 1);
  // Writing an unknown variable is ignored without an exception, so callers get no sign that the
  // value went nowhere.
  EXPECT_NO_THROW(bo->SetReservedVariable("__BRV__NO_SUCH_VARIABLE", Variant(int32_t{5})));

  bo->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{7}));
  Variant read = bo->GetReservedVariable("__BRV__RECONNECTRETRYNO");
  // Converted first, because the integer type in which the model hands the value back is not fixed
  // here, and I4() is meant for a VT_I4.
  ASSERT_EQ(read.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(read.I4(), 7);

  bo->SetDataSetState(3);
  EXPECT_EQ(bo->DataSetState(), 3);
  ASSERT_EQ(bo->put_StorageState(1), S_OK);
  int32_t storage = 0;
  EXPECT_EQ(bo->get_StorageState(&storage), S_OK);
  EXPECT_EQ(storage, 1);

  bo->SetOnlineState(100);
  EXPECT_EQ(bo->GetOnlineState(0), 100);
  EXPECT_EQ(bo->GetOnlineState(1), 100);
}

// Neither member creates the model on demand, unlike GetReservedVariable. The C++ member reports
// the missing context by exception, the interface member by a failing HRESULT.
TEST_F(Core, WritersThatNeedTheContextFailBeforeItExists) {
  auto bo = NewBusinessObject();
  EXPECT_THROW(bo->WriteOfflineVariable("__BRV__ProgressTitle", Variant(std::string("x"))),
               kv::fdtbusiness::AutomationError);
  int32_t storage = 0;
  EXPECT_NE(bo->get_StorageState(&storage), S_OK);
  EXPECT_FALSE(bo->HasContext());
}

TEST_F(Core, DisabledFunctionsArePublishedOnceEachWithTheirSdkIds) {
  auto bo = NewBusinessObject();
  ComPtr<IDDContext> context = bo->ComponentModel();
  // Names function 3 only. Function 12 is disabled below without an entry here, so its parentheses
  // stay empty in the published text.
  TestAccess(bo).SetSdkFunctionIds(std::vector<std::pair<int32_t, std::string>>{{3, "Trend"}});
  bo->DisableFunction(3);
  bo->DisableFunction(12);
  bo->DisableFunction(3);
  EXPECT_TRUE(bo->IsFunctionDisabled(3));
  EXPECT_TRUE(bo->IsFunctionDisabled(12));
  EXPECT_FALSE(bo->IsFunctionDisabled(4));
  // Each entry is a space, the identifier and the name in parentheses, in the order of disabling.
  // Disabling 3, 12 and 3 again gives " 3(Trend) 12()": the repeat neither adds an entry nor moves
  // the first.
  EXPECT_EQ(ValueOf(context.Get(), "__BRV__DISABLEDFUNCTIONIDS"), Variant(std::string(" 3(Trend) 12()")));

  bo->EnableFunction(3);
  bo->EnableFunction(99);  // not disabled: nothing
  EXPECT_EQ(ValueOf(context.Get(), "__BRV__DISABLEDFUNCTIONIDS"), Variant(std::string(" 12()")));

  // Identifier 0 never counts as disabled; without SDK functions the text is empty.
  bo->DisableFunction(0);
  EXPECT_FALSE(bo->IsFunctionDisabled(0));
  // Function 12 is still disabled, yet the text becomes empty: without a list of SDK functions
  // nothing is published. The explicit publish call then renews the variable.
  TestAccess(bo).SetSdkFunctionIds(std::nullopt);
  bo->PublishDisabledFunctions();
  EXPECT_EQ(ValueOf(context.Get(), "__BRV__DISABLEDFUNCTIONIDS"), Variant(std::string()));
}

TEST_F(Core, ModelProviderAndCommunicationEventsFollowTheirReceivers) {
  auto bo = NewBusinessObject();
  auto sink = kv::MakeCom<businesstest::FakeBusinessObject>();
  std::string tag = "x";
  EXPECT_EQ(bo->get_systemTag(&tag), S_OK);
  EXPECT_EQ(tag, "");
  kv::ComPtr<IFdtCommunication> comm;
  EXPECT_EQ(bo->get_ParentComm(comm.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(comm);
  // Without receiver the answers go nowhere; with one, they reach it.
  EXPECT_EQ(bo->OnAbort("REF"), S_OK);
  ASSERT_EQ(bo->putref_CommunicationEventsSink(sink.Get()), S_OK);
  auto relay = kv::MakeCom<businesstest::FakeBusinessObject>();
  sink->sink = relay;  // the fake passes it on; the relay records nothing but must not fail
  EXPECT_EQ(bo->OnTransactionResponse("ID", "<x/>"), S_OK);
  EXPECT_EQ(bo->ReleaseFrameReferences(), S_OK);
  EXPECT_EQ(bo->OnAbort("REF"), S_OK);
}

TEST_F(Core, ObjectsItOwnsDoNotKeepItAlive) {
  auto bo = NewBusinessObject();
  ComPtr<IDDContext> context = bo->ComponentModel();
  ASSERT_TRUE(context);
  // The main object's references are all: the last one ends the business object and its model.
  EXPECT_EQ(bo->RefCount(), 1u);
  context = nullptr;
  bo = nullptr;
}

TEST_F(Core, HostNationComesFromTheSettingsElseTheLocaleTerritory) {
  // The territory after the underscore decides, and an encoding or modifier behind it is ignored:
  // "fr_CH@euro" gives 223 for CH. Names without a territory give 0, and so does "nl_NL", whose
  // territory has no identifier here.
  const std::pair<const char*, int32_t> cases[] = {
      {"de_DE.UTF-8", 94},  {"de_AT", 14}, {"fr_CH@euro", 223}, {"fr_FR", 84}, {"en_GB", 242},
      {"en_US.UTF-8", 244}, {"C", 0},      {"nl_NL", 0},        {"", 0}};
  for (const auto& [name, id] : cases) EXPECT_EQ(kv::fdtbusiness::GeoIdOfLocaleName(name), id) << name;
  // A stored HostGeoId is returned as it is, so this check does not depend on the locale of the
  // machine running the test.
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\Settings", "HostGeoId", kv::RegValue::Dword(84));
  EXPECT_EQ(kv::fdtbusiness::HostGeoId(), 84);
}

TEST_F(Core, FrameServicesAreCalledOnlyWhenTheContainerOffersThem) {
  auto frame = kv::MakeCom<kv::fdtmain::testing::FakeFrameContainer>();
  int called = 0;
  // Takes any interface pointer, so one counter serves all three calls. It ends at 1 because the
  // callback is skipped when the container lacks the interface or is null.
  auto count = [&](auto*) { ++called; };
  EXPECT_TRUE(kv::fdtbusiness::WithFrame<IDtmEvents>(static_cast<IFdtContainer*>(frame.Get()), count));
  EXPECT_FALSE(kv::fdtbusiness::WithFrame<IFdtTopology>(static_cast<IFdtContainer*>(frame.Get()), count));
  EXPECT_FALSE(kv::fdtbusiness::WithFrame<IDtmEvents>(nullptr, count));
  EXPECT_EQ(called, 1);
}

TEST_F(Core, DispatcherProcessesPendingMessagesOncePerCall) {
  clsEventDispatcher dispatcher;
  EXPECT_TRUE(dispatcher.UseMsgLoop);
  EXPECT_EQ(dispatcher.FilterMethod, 1);
  int ran = 0;
  // Posting only queues the work; it runs inside DoDispatch(), which is why the count is 1 after
  // that call.
  loop.Post([&] { ++ran; });
  EXPECT_TRUE(dispatcher.DoDispatch().IsEmpty());
  EXPECT_TRUE(dispatcher.Initialized());
  EXPECT_EQ(ran, 1);
}

TEST_F(Core, AMemberEnteredInsideDispatchCompletesAndLeavesTheStateConsistent) {
  auto bo = NewBusinessObject();
  clsEventDispatcher dispatcher;
  ComPtr<IDDContext> nested;
  // While an outer caller waits in the dispatcher, a message creates the model and changes the
  // FDT state; the outer caller then finds the same configured model.
  loop.Post([&] {
    nested = bo->ComponentModel();
    (void)bo->put_FDTDTMState(10);
    // Dispatching again from inside a message must return and let this message finish; the outer
    // call is still waiting on it.
    dispatcher.DoDispatch();  // a nested wait inside the message
  });
  dispatcher.DoDispatch();
  ASSERT_TRUE(nested);
  ComPtr<IDDContext> outer = bo->ComponentModel();
  // The model made inside the message is the one the outer caller gets. A different pointer would
  // mean that re-entry had led to a second context.
  EXPECT_EQ(outer.Get(), nested.Get());
  EXPECT_TRUE(bo->ModelConfigured());
  EXPECT_EQ(bo->FDTDTMState(), 10);
  // The state was changed after the context existed, so the 10 must have reached the model as well
  // as the member.
  EXPECT_EQ(LongOf(outer.Get(), "__BRV__FDTDTMState"), 10);
}

}  // namespace
}  // namespace botest
