// The context object: its life before and after Init, the package it accepts, the SDK manager,
// the thread map of MarshalMode and the module entry points.

#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "platform/com/ErrorInfo.h"

using contexttest::ContextRig;
using contexttest::FakeSDKManager;
using contexttest::FakeThreadProxy;
using contexttest::ScopedClass;
using kv::ComPtr;

// Answers for the whole module: S_FALSE while objects of it are alive, S_OK when it may be
// unloaded.
extern "C" [[nodiscard]] std::int32_t DllCanUnloadNow();

namespace {
constexpr const char kSdkClsid[] = "{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}";
}

// The context's own members return E_FAIL here, whereas GetContextPtr succeeds with a null hub, so
// its callers have to test the pointer and not just the result.
TEST(ContextTest, BeforeInitEveryMemberFails) {
  ContextRig rig(KV_TEST_PACKAGE_PATH, false);
  IDDContext& c = *rig.context.Get();
  ComPtr<IDDProcessingModel> model;
  EXPECT_EQ(c.get_ProcessingModel(model.ReleaseAndGetAddressOf()), E_FAIL);
  EXPECT_EQ(c.InitProcessingModel(), E_FAIL);
  EXPECT_EQ(c.SetMainCommunicationObject(nullptr), E_FAIL);
  std::string language;
  EXPECT_EQ(c.get_LanguageIdentifier(&language), E_FAIL);
  auto pointer = kv::QueryAs<IDDContextPointer>(rig.context.Get());
  // The non-null start value shows that GetContextPtr writes the null itself; it is never
  // dereferenced.
  IEngineContext* hub = reinterpret_cast<IEngineContext*>(1);
  EXPECT_EQ(pointer->GetContextPtr(&hub), S_OK);
  EXPECT_EQ(hub, nullptr);
  EXPECT_EQ(pointer->GetContextPtr(nullptr), E_POINTER);
}

TEST(ContextTest, OnlyARegisteredPackageIsLoaded) {
  ContextRig rig(KV_TEST_PACKAGE_PATH, false);
  kv::ClearErrorInfo();
  EXPECT_EQ(rig.context->Init("/no/such/package.so"), E_ACCESSDENIED);
  EXPECT_TRUE(kv::GetErrorInfo());
  EXPECT_EQ(rig.context->Init(KV_ENGINE_TEST_LIBRARY), E_ACCESSDENIED);  // a library, but not registered
  EXPECT_EQ(rig.Hub(), nullptr);
  // Refused calls do not use up the single Init: after two E_ACCESSDENIED results the registered
  // path still loads, and the call after that fails.
  EXPECT_EQ(rig.context->Init(rig.Package()), S_OK);
  EXPECT_EQ(rig.context->Init(rig.Package()), E_FAIL);  // once only
}

TEST(ContextTest, APackageWithoutItsExportsFailsWithTheEnginesText) {
  ContextRig rig(KV_PLATFORM_LIBRARY, false);  // registered, but no GetInformation
  kv::ClearErrorInfo();
  // The rig registered this same path, so the registration check passes and the failure comes
  // later: E_FAIL with an error record, not E_ACCESSDENIED.
  EXPECT_EQ(rig.context->Init(KV_PLATFORM_LIBRARY), E_FAIL);
  auto record = kv::GetErrorInfo();
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->description.empty());
}

TEST(ContextTest, GettersAndTheLanguage) {
  ContextRig rig(KV_TEST_PACKAGE_PATH);
  IDDContext& c = *rig.context.Get();
  ComPtr<IDDGUI> first, second;
  ASSERT_EQ(c.get_DDDTMGUI(first.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(c.get_DDDTMGUI(second.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  ComPtr<IDDTracer> tracer;
  ASSERT_EQ(c.get_Tracer(tracer.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(tracer);
  ComPtr<ISDK2StdCode> manager;
  EXPECT_EQ(c.get_SDKManager(manager.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(manager);  // not registered: no error
  std::string language;
  EXPECT_EQ(c.get_LanguageIdentifier(&language), S_OK);
  EXPECT_EQ(language, "en");
  EXPECT_EQ(c.put_LanguageIdentifier("de"), S_OK);
  EXPECT_EQ(c.get_LanguageIdentifier(&language), S_OK);
  EXPECT_EQ(language, "de");
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline), offline = rig.Status(i_ddmaTOffline);
  EXPECT_NE(online.Get(), offline.Get());
  auto unknown = kv::QueryAs<IUnknown>(rig.context.Get());
  // COM identity: a query for IUnknown has to give one fixed pointer per object, because clients
  // compare it to tell objects apart.
  EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(rig.context.Get()));
  EXPECT_TRUE(kv::QueryAs<IDDContextMarshal>(rig.context.Get()));
  // The GUI is an object of its own, reached through get_DDDTMGUI and not by querying the context.
  EXPECT_FALSE(kv::QueryAs<IDDGUI>(rig.context.Get()));
  bool agreed = false;
  EXPECT_EQ(c.QueryDisconnect(&agreed), S_OK);
  EXPECT_TRUE(agreed);
  EXPECT_EQ(c.Disconnect(), S_OK);
}

TEST(ContextTest, TheSdkManagerIsInitialisedAfterTheEngine) {
  ComPtr<FakeSDKManager> sdk(new FakeSDKManager());
  sdk->keepContext = true;  // as the real one does: the context still goes when its client lets go
  // Left uninitialised so that the SDK manager's class can be registered before Init runs.
  ContextRig rig(KV_TEST_PACKAGE_PATH, false);
  ScopedClass registration(kSdkManagerProgId, kSdkClsid, sdk->GetUnknown());
  ASSERT_EQ(rig.context->Init(rig.Package()), S_OK);
  EXPECT_EQ(sdk->initializeCount, 0);
  ASSERT_EQ(rig.context->InitProcessingModel(), S_OK);
  EXPECT_EQ(sdk->initializeCount, 1);
  ComPtr<ISDK2StdCode> manager;
  EXPECT_EQ(rig.context->get_SDKManager(manager.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(manager.Get(), static_cast<ISDK2StdCode*>(sdk.Get()));
  // Drops the context that the fake kept, before the rig and its registry are destroyed.
  sdk->context = nullptr;
}

// Modes 1 and 3 give a thread without a proxy the context itself, modes 2 and 3 give an advised
// thread its proxy, and a missing value acts as 1. Mode 3 therefore combines the other two.
TEST(ContextTest, MarshalModeDecidesWhichContextAThreadGets) {
  const int32_t me = CurrentThreadId();
  // Serves just as a key for the thread map; the test starts no second thread and makes its calls
  // from this one.
  const int32_t other = me + 1;
  struct Case {
    const char* what;
    int32_t mode;       // 0: no value
    bool ownIsContext;  // Request for this thread, before any Advise
    bool otherIsProxy;  // Request for the other thread, after its Advise
  };
  for (const Case& c : {Case{"missing", 0, true, false}, Case{"1", 1, true, false}, Case{"2", 2, false, true},
                        Case{"3", 3, true, true}}) {
    ContextRig rig(KV_TEST_PACKAGE_PATH, false);
    if (c.mode) rig.registry.SetValue(HKEY_LOCAL_MACHINE, kEddKey, "MarshalMode", kv::RegValue::Dword(c.mode));
    // The rig made its own context before MarshalMode was written, so the mode is tested on a
    // second one created afterwards.
    ComPtr<IDDContext> context;
    ASSERT_EQ(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf()), S_OK);
    ASSERT_EQ(context->Init(rig.Package()), S_OK);
    auto marshal = kv::QueryAs<IDDContextMarshal>(context.Get());
    ComPtr<IDDContext> got;
    ASSERT_EQ(marshal->Request(me, got.ReleaseAndGetAddressOf()), S_OK) << c.what;
    EXPECT_EQ(got.Get() == context.Get(), c.ownIsContext) << c.what;
    // In mode 2 a thread without a proxy gets S_OK and null, so success alone does not mean that
    // there is a context.
    if (c.mode == 2) {
      EXPECT_FALSE(got) << c.what;
    }

    ComPtr<FakeThreadProxy> proxy(new FakeThreadProxy()), second(new FakeThreadProxy());
    int32_t firstId = 0, secondId = 0;
    ASSERT_EQ(marshal->Advise(other, proxy.Get(), &firstId), S_OK);
    // A second Advise for the same thread gets an id of its own, but in modes 2 and 3 Request goes
    // on returning the first proxy.
    ASSERT_EQ(marshal->Advise(other, second.Get(), &secondId), S_OK);
    EXPECT_GT(firstId, 0);
    EXPECT_NE(firstId, secondId);                    // both are advised at the broadcaster
    for (int request = 0; request < 2; ++request) {  // a second Request gets the proxy again
      ASSERT_EQ(marshal->Request(other, got.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(got.Get() == static_cast<IDDContext*>(proxy.Get()), c.otherIsProxy) << c.what;
    }
    ComPtr<IDDGUI> gui;
    ASSERT_EQ(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(gui->NotifyConnectionStatusChange(true), S_OK);
    // Delivery does not depend on the mode: the proxy's sink is called once even in mode 1, where
    // Request does not hand out the proxy.
    EXPECT_EQ(proxy->sink->calls, (std::vector<std::string>{"NotifyConnectionStatusChange(1)"}));
    EXPECT_EQ(marshal->Unadvise(other, firstId), S_OK);
    EXPECT_EQ(marshal->Unadvise(other, secondId), E_FAIL);  // the thread has no proxy any more
    EXPECT_EQ(marshal->Unadvise(other + 1, 1), E_FAIL);
    EXPECT_EQ(marshal->Request(me, nullptr), E_FAIL);
    EXPECT_EQ(marshal->Advise(me, nullptr, &firstId), E_FAIL);
    gui = nullptr;
    // In modes 2 and 3 this still refers to the proxy, so it has to be cleared before the count of
    // 1 is checked.
    got = nullptr;
    context = nullptr;
    EXPECT_EQ(proxy->RefCount(), 1u) << c.what;  // the context released its thread map
  }
}

TEST(ContextTest, ReleasingTheContextReleasesEverythingAndTheModuleMayUnload) {
  {
    ContextRig rig(KV_TEST_PACKAGE_PATH);
    // Declared after the rig, so it is released before the rig's registry goes when the block
    // ends. Until then it keeps the module in use although the model and the context have been let
    // go.
    ComPtr<ICDDVariable> variable;
    ASSERT_EQ(
        rig.model->get_Variable(i_ddmaTOffline, rig.Definition("PRESSURE").Get(), variable.ReleaseAndGetAddressOf()),
        S_OK);
    rig.model = nullptr;
    rig.context = nullptr;                  // no Disconnect: the broadcaster lets go of the context too
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // a wrapper still lives
  }
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}
