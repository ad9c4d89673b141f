// The manager as the system makes it: registered classes, the object-model context creating
// "KvSdkManager.SDKManager" while it initialises, the device package's SDKConf.xml from its data
// folder, a recording container and DTM (in place of the business object), and release down to a
// library that may be unloaded. Also the server's registration: only the manager is creatable.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/Context.h"
#include "platform/com/ComCreate.h"
#include "platform/sdk/SdkManagerCfg.h"
#include "sdkmanager/tests/SdkManagerRig.h"

namespace {

using kv::ComPtr;
using kv::sdktest::CallLog;
using kv::sdktest::RecordingAsyncStatus;
using kv::sdktest::RecordingContainer;
using kv::sdktest::RecordingDtm;
using kv::sdktest::RecordingModule;
using Calls = std::vector<std::string>;

// Looks up one exported function and returns null when the library can't be loaded or has no such
// name, so a caller has to check the pointer before calling it. The handle is closed before the
// pointer is returned. That pointer stays valid only while something else keeps the library
// loaded, here the link itself.
template <class Fn>
Fn Export(const char* library, const char* name) {
  void* handle = ::dlopen(library, RTLD_NOW);
  if (!handle) return nullptr;
  auto fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  ::dlclose(handle);  // stays loaded: the test links it
  return fn;
}

// A missing library or export becomes E_FAIL, so the caller's assertion on S_OK fails instead of a
// null pointer being called.
HRESULT Register(const char* library) {
  auto registerServer = Export<std::int32_t (*)()>(library, "DllRegisterServer");
  return registerServer ? HRESULT(registerServer()) : E_FAIL;
}

TEST(SdkManagerServerTest, OnlyTheManagerIsCreatable) {
  // The registry is declared before its scope object, so it outlives the scope. The values the
  // server writes while registering are then read back from this same object.
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(Register(KV_SDKMANAGER_LIBRARY), S_OK);
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, "KvSdkManager.SDKManager\\CurVer", ""), "KvSdkManager.SDKManager.1");
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, "CLSID\\{C95B6F86-4648-48FB-8C08-BCA10C6D4E38}\\InprocServer32",
                               "ThreadingModel"),
            "Apartment");
  ComPtr<ISDKManager> manager;
  ASSERT_EQ(kv::CreateInstance("KvSdkManager.SDKManager", &manager), S_OK);
  EXPECT_TRUE(kv::QueryAs<ISDK2StdCode>(manager.Get()));
  EXPECT_TRUE(kv::QueryAs<ISDKManagerCfg>(manager.Get()));
  EXPECT_TRUE(kv::QueryAs<ISDKManagerUI>(manager.Get()));
  manager = nullptr;

  auto getClassObject = Export<std::int32_t (*)(REFCLSID, REFIID, void**)>(KV_SDKMANAGER_LIBRARY, "DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);
  // These classes have ProgIDs that resolve to a CLSID, yet the library hands out no class factory
  // for them. Checking the ProgID first shows that the refusal comes from DllGetClassObject and
  // not from a missing registration.
  for (const char* progId :
       {"KvSdkManager.SDKDDProcessing", "KvSdkManager.BRVObserverManager", "KvSdkManager.SDKAsyncStatus",
        "KvSdkManager.SDKDDInformation", "KvSdkManager.SDKDDObjectID", "KvSdkManager.SDKObjectObserver",
        "KvSdkManager.SDKObserver"}) {
    SCOPED_TRACE(progId);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << "registered";
    void* factory = nullptr;
    EXPECT_EQ(getClassObject(clsid, IClassFactory::kIid, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
  }
}

TEST(SdkManagerEndToEndTest, TheContextsManagerStartsTheFunctionsModule) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(Register(KV_DDMODEL_LIBRARY), S_OK);
  ASSERT_EQ(Register(KV_SDKMANAGER_LIBRARY), S_OK);
  const std::string package = KV_DEVICE_PACKAGE_PATH;
  registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\TestDevice", "DLLPATH",
                    kv::RegValue::Sz(package));
  // The container, the user interface and the DTM write to one log, so the list compared below
  // also proves the order of calls between them.
  auto log = std::make_shared<CallLog>();
  {
    ComPtr<IDDContext> context;
    ASSERT_EQ(kv::CreateInstance("KvDdModel.Context", &context), S_OK);
    ASSERT_EQ(context->Init(package), S_OK);
    ASSERT_EQ(context->InitProcessingModel(), S_OK);
    ComPtr<ISDK2StdCode> manager;
    ASSERT_EQ(context->get_SDKManager(manager.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(manager) << "the context created the registered manager";

    ComPtr<RecordingDtm> dtm(new RecordingDtm(log));
    ASSERT_EQ(kv::QueryAs<ISDKManagerCfg>(manager.Get())->SetDtm(dtm.Get()), S_OK);
    ComPtr<RecordingModule> ui(new RecordingModule("UI", log));
    ComPtr<RecordingAsyncStatus> status(new RecordingAsyncStatus());
    // The request is made from inside the module's own Initialize, so it reaches the manager while
    // StartActiveX is still running. That is why Dtm.StartFunction(20001) follows UI.Initialize in
    // the expected log.
    ui->onInitialize = [&](ISDKManager* sdk) { EXPECT_EQ(sdk->RequestModule("GenericParameter", status.Get()), S_OK); };
    ComPtr<RecordingContainer> container(new RecordingContainer(log));
    // The lambda captures the module by reference and so adds no reference count of its own that
    // could outlive the block.
    container->make = [&](const std::string&) { return ComPtr<ISDKModule>(ui.Get()); };

    ASSERT_EQ(manager->StartActiveX("ORVGui.VQGenericDtmGui", 20000, "invoke", container.Get()), S_OK);
    EXPECT_EQ(
        log->Calls(),
        (Calls{"Container.StartSDKUI(ORVGui.VQGenericDtmGui)", "UI.OnConnectionStatusChange(PROFIBUS,2)",
               "UI.OnLanguageIDChange(en)",
               "UI.Initialize(GenericSpecialist,20000,|DuvoveName=duvove.xml|DuvoveLocName=dianavloc.xml|,manager)",
               "Dtm.StartFunction(20001)"}));
    // Only the final code arrives, with no SetValue before it: the DTM took over the function, so
    // there is no module pointer to deliver.
    EXPECT_EQ(status->calls, Calls{"putStatus(6)"});
    EXPECT_EQ(manager->CloseActiveX(20000, "invoke"), S_OK);
    EXPECT_EQ(log->CallsOf("UI.Disconnect"), Calls{"UI.Disconnect"});
    manager = nullptr;
    ASSERT_EQ(context->Disconnect(), S_OK);
  }
  // Asked only after the block has ended, because one object of the library still alive would turn
  // the answer into S_FALSE.
  auto canUnload = Export<std::int32_t (*)()>(KV_SDKMANAGER_LIBRARY, "DllCanUnloadNow");
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
