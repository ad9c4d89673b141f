// The module apartment: modules created on one extra thread and called through proxies, a module
// calling back into the manager, a creation that never answers, and a thread stuck at teardown.

#include <dlfcn.h>

#include <future>
#include <string>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/loop/CrossThread.h"
#include "platform/qtloop/QtLoop.h"
#include "platform/sdk/SdkObserver.h"
#include "sdkmanager/Apartment.h"
#include "sdkmanager/tests/SdkManagerRig.h"

namespace {

using kv::ComPtr;
using kv::sdk::CPRXAxApartment;
using kv::sdktest::RecordingModule;
using sdkmanagertest::ManagerRig;
using Calls = std::vector<std::string>;

using sdkmanagertest::Conf;
// The letter serves as module id, as the end of the ProgID and, between bars, as the
// initialization text. That is why the log of module A reads "A.Initialize(A,-1,|A|,manager)".
std::string ApartmentModule(const std::string& letter) {
  return "<SDKModule id=\"" + letter + "\"><ProgID value=\"KvSdkTest.Module" + letter +
         "\"/><ThreadModel value=\"1\"/><Initialization value=\"|" + letter + "|\"/></SDKModule>";
}

// DllCanUnloadNow of the manager's library.
HRESULT ManagerCanUnload() {
  // RTLD_NOLOAD yields a handle only if the library is already loaded, so asking cannot load it.
  // The handle still counts as a use and has to be closed.
  void* library = ::dlopen(KV_SDKMANAGER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return E_FAIL;
  auto canUnload = reinterpret_cast<std::int32_t (*)()>(::dlsym(library, "DllCanUnloadNow"));
  const HRESULT hr = canUnload ? HRESULT(canUnload()) : E_FAIL;
  ::dlclose(library);
  return hr;
}

// Gives each test a Qt loop that is current on the test's thread and has an endpoint, through
// which calls from the apartment's thread can come back. A test that blocks without serving this
// loop would hold up such calls.
class ApartmentTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
      static int argc = 1;
      static char name[] = "sdkmanager_tests";
      static char* argv[] = {name, nullptr};
      static QCoreApplication application(argc, argv);
    }
  }
  // Waits (serving this thread's loop) until done, at most ms.
  bool Eventually(const std::function<bool()>& done, uint32_t ms = 10000) {
    // Releases of proxied modules finish on another thread, so tests poll for their effect instead
    // of checking at once.
    return kv::WaitUntil(loop, done, ms) == kv::WaitResult::Done;
  }
  // Sets the value directly on the apartment and also in the registry, so that an initialization
  // that reads the registry finds the same number.
  void SetMarshalTimeout(ManagerRig& rig, uint32_t ms) {
    rig.registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\EDD", "MarshalTimeout", kv::RegValue::Dword(ms));
    rig.manager->Apartment().SetTimeouts(CPRXAxApartment::kReadyTimeout, ms, CPRXAxApartment::kJoinTimeout);
  }

  // The order matters: the two scoped members refer to the loop and are destroyed before it.
  kv::QtLoop loop;
  kv::ScopedCurrentLoop current{loop};
  kv::ScopedEndpoint endpoint{loop};
};

TEST_F(ApartmentTest, TwoModulesLiveOnOneThreadStartedOnce) {
  ManagerRig rig(Conf(ApartmentModule("A") + ApartmentModule("B")));
  ASSERT_TRUE(rig.Initialize());
  EXPECT_FALSE(rig.manager->Apartment().IsRunning()) << "started on the first apartment module";
  for (const char* id : {"A", "B"}) ASSERT_EQ(rig.manager->RequestModule(id, nullptr), S_OK);
  const auto creations = kv::sdktest::TestModuleCreations();
  ASSERT_EQ(creations.size(), 2u);
  // Equal thread ids show one shared apartment; the next check shows it is not the test's own
  // thread.
  EXPECT_EQ(creations[0].second, creations[1].second);
  EXPECT_NE(creations[0].second, std::this_thread::get_id());
  EXPECT_EQ(rig.manager->Apartment().StartApartment(), 1) << "already running";
  // Each module hears the connection state and the language before Initialize, and A is complete
  // before B begins.
  EXPECT_EQ(rig.Log(), (Calls{"A.OnConnectionStatusChange(PROFIBUS,2)", "A.OnLanguageIDChange(en)",
                              "A.Initialize(A,-1,|A|,manager)", "B.OnConnectionStatusChange(PROFIBUS,2)",
                              "B.OnLanguageIDChange(en)", "B.Initialize(B,-1,|B|,manager)"}));
  int32_t state = 0;
  EXPECT_EQ(rig.manager->DestroyModule("A", &state), S_OK);
  EXPECT_EQ(state, 4);
  EXPECT_EQ(rig.Log().back(), "A.Disconnect");
  rig.manager = nullptr;  // joins the thread after the modules' releases
  EXPECT_EQ(kv::sdktest::LiveTestModuleObjects(), 0);
}

TEST_F(ApartmentTest, CreateModuleArguments) {
  ManagerRig rig;
  CPRXAxApartment& apartment = rig.manager->Apartment();
  ComPtr<ISDKModule> module;
  // CreateModule does not start the thread by itself; StartApartment has to come first.
  EXPECT_EQ(apartment.CreateModule("KvSdkTest.ModuleA", &module), E_ACCESSDENIED) << "no thread yet";
  ASSERT_EQ(apartment.StartApartment(), 0);
  EXPECT_EQ(apartment.CreateModule("", &module), E_INVALIDARG);
  EXPECT_EQ(apartment.CreateModule("Kv.NotRegistered", &module), E_FAIL);
  EXPECT_EQ(apartment.CreateModule("KvSdkTest.NotAModule", &module), E_NOINTERFACE);
  EXPECT_EQ(apartment.CreateModule("KvSdkTest.ModuleA", &module), S_OK) << "usable after failures";
  ASSERT_TRUE(module);
  EXPECT_EQ(apartment.CreateModule("KvSdkTest.ModuleB", &module), E_INVALIDARG) << "the slot must be empty";
  int32_t answer = 0;
  EXPECT_EQ(module->QueryDisconnect(&answer), S_OK);
  EXPECT_EQ(answer, 4);
  // The proxy offers the print interface, yet this call is refused instead of being carried to the
  // other thread.
  EXPECT_EQ(kv::QueryAs<ISDKPrintModule>(module.Get())->SetPrintableModules(Variant()), E_NOTIMPL)
      << "objects do not cross";
  // Dropping the proxy releases the module on the apartment's thread, so the count reaches zero a
  // little later.
  module = nullptr;
  EXPECT_TRUE(Eventually([] { return kv::sdktest::LiveTestModuleObjects() == 0; }));
}

TEST_F(ApartmentTest, TheStartServesTheLoopAndAStartNestedInItWaitsForTheSameThread) {
  ManagerRig rig;
  CPRXAxApartment& apartment = rig.manager->Apartment();
  HRESULT nested = E_UNEXPECTED, created = E_UNEXPECTED;
  ComPtr<ISDKModule> module;
  // Queued before the start, so it can run only if the wait inside StartApartment serves the loop.
  // Otherwise both results would still be E_UNEXPECTED when they are checked.
  loop.Post([&] {
    nested = apartment.StartApartment();
    created = apartment.CreateModule("KvSdkTest.ModuleA", &module);
  });
  ASSERT_EQ(apartment.StartApartment(), 0);
  EXPECT_EQ(nested, 1) << "the posted call ran inside the wait and found the start under way";
  EXPECT_EQ(created, S_OK) << "the nested start returned only once the thread was ready";
  EXPECT_TRUE(apartment.IsRunning());
  module = nullptr;
  EXPECT_TRUE(Eventually([] { return kv::sdktest::LiveTestModuleObjects() == 0; }));
}

TEST_F(ApartmentTest, OnAThreadWithoutALoopTheStartOnlyWaits) {
  ManagerRig rig;
  CPRXAxApartment& apartment = rig.manager->Apartment();
  HRESULT started = E_UNEXPECTED;
  std::thread starter([&] {
    EXPECT_EQ(kv::MessageLoop::Current(), nullptr);
    started = apartment.StartApartment();
  });
  // The test's thread blocks here and serves nothing, so the start has to complete without help
  // from any loop.
  starter.join();
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(apartment.IsRunning());
}

TEST_F(ApartmentTest, AModuleCallsTheManagerOnItsThread) {
  // The GUI entry ties the id GenericParameter to function 20001, so requesting it ends in the
  // DTM's StartFunction and creates no module.
  ManagerRig rig(Conf(ApartmentModule("A") + R"(<GUI id="GenericParameter" functionID="20001"/>)"));
  auto log = std::make_shared<kv::sdktest::CallLog>();
  ComPtr<kv::sdktest::RecordingDtm> dtm(new kv::sdktest::RecordingDtm(log));
  std::string path;
  Calls statusCalls;
  std::thread::id dtmThread;
  kv::sdktest::SetModuleScript(
      "A", {nullptr, [&](RecordingModule& m) {
              // Runs on the apartment's thread while the test's thread waits in RequestModule. The
              // locals captured by reference therefore outlive the call, and their values can be
              // read right after it.
              m.onInitialize = [&](ISDKManager* manager) {
                ASSERT_NE(manager, nullptr);
                EXPECT_EQ(manager->GetInstanceRelatedPath(&path), S_OK);
                ComPtr<kv::sdktest::RecordingAsyncStatus> status(new kv::sdktest::RecordingAsyncStatus());
                EXPECT_EQ(manager->RequestModule("GenericParameter", status.Get()), S_OK);
                statusCalls = status->calls;
                ComPtr<ISDKObjectObserver> observer;
                EXPECT_EQ(manager->GetObjectObserver(nullptr, observer.ReleaseAndGetAddressOf()), E_NOTIMPL);
              };
            }});
  ASSERT_TRUE(rig.Initialize());
  EXPECT_EQ(rig.manager->SetDtm(dtm.Get()), S_OK);
  ASSERT_EQ(rig.manager->RequestModule("A", nullptr), S_OK);
  EXPECT_EQ(path, "/instance");
  EXPECT_EQ(log->CallsOf("Dtm.StartFunction"), Calls{"Dtm.StartFunction(20001)"});
  EXPECT_EQ(statusCalls, (Calls{"SetValue", "putStatus(6)"}));
}

TEST_F(ApartmentTest, ACreationThatNeverAnswersFailsAndItsModuleIsReleasedLater) {
  ManagerRig rig(Conf(ApartmentModule("A")));
  SetMarshalTimeout(rig, 200);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The first function of a script runs at creation. Blocking it on the future holds the creation
  // well past the 200 ms set above.
  kv::sdktest::SetModuleScript("A", {[released] {
                                       released.wait();
                                       return S_OK;
                                     },
                                     nullptr});
  ASSERT_TRUE(rig.Initialize());
  ComPtr<kv::sdktest::RecordingAsyncStatus> status(new kv::sdktest::RecordingAsyncStatus());
  // The request itself succeeds; the failure reaches the caller through the status object, as an
  // empty object value and code 6.
  EXPECT_EQ(rig.manager->RequestModule("A", status.Get()), S_OK);
  EXPECT_EQ(status->calls, (Calls{"SetValue", "putStatus(6)"}));
  EXPECT_EQ(status->value.Unknown(), nullptr);
  EXPECT_FALSE(rig.manager->Modules()[0].created);
  release.set_value();
  // The object count is also zero before the module exists, so the wait asks for a recorded
  // creation as well.
  EXPECT_TRUE(Eventually(
      [] { return kv::sdktest::LiveTestModuleObjects() == 0 && !kv::sdktest::TestModuleCreations().empty(); }));
  EXPECT_TRUE(rig.Log().empty()) << "the late module was never started";
}

TEST_F(ApartmentTest, AThreadStuckAtTeardownKeepsTheLibraryUntilItEnds) {
  ManagerRig rig(Conf(ApartmentModule("A")));
  SetMarshalTimeout(rig, 200);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  kv::sdktest::SetModuleScript("A", {nullptr, [released](RecordingModule& m) {
                                       // Blocks the apartment's thread inside a call, so that it
                                       // cannot end when the manager is torn down.
                                       m.queryDisconnect = [released](int) {
                                         released.wait();
                                         return 4;
                                       };
                                     }});
  ASSERT_TRUE(rig.Initialize());
  ASSERT_EQ(rig.manager->RequestModule("A", nullptr), S_OK);
  // The question does not come back in time: the manager goes on; the apartment's thread stays in it.
  EXPECT_TRUE(rig.manager->QueryDisconnect());
  // The short join limit of 100 ms lets the teardown give up on the stuck thread soon.
  rig.manager->Apartment().SetTimeouts(CPRXAxApartment::kReadyTimeout, 200, 100);
  rig.manager = nullptr;
  EXPECT_EQ(ManagerCanUnload(), S_FALSE) << "the stuck thread keeps the library";
  // Frees the thread. Only then can the library be unloaded, the module object be released and the
  // ended thread be collected.
  release.set_value();
  EXPECT_TRUE(Eventually([] { return ManagerCanUnload() == S_OK; }));
  EXPECT_TRUE(Eventually([] { return kv::sdktest::LiveTestModuleObjects() == 0; }));
  EXPECT_TRUE(Eventually([] { return CPRXAxApartment::ReapEndedThreads() == 0; }));
}

}  // namespace

namespace {

TEST_F(ApartmentTest, WithoutALoopEndpointOnTheManagersThreadAModuleGetsNoManager) {
  ManagerRig rig(Conf(ApartmentModule("A")));
  ASSERT_TRUE(rig.Initialize());
  // Closed after initialization but before the request: the module is still created and
  // initialized, only with null in place of the manager, since its calls would have no way back.
  endpoint.Endpoint()->Close();
  ASSERT_EQ(rig.manager->RequestModule("A", nullptr), S_OK);
  EXPECT_EQ(rig.Log(), (Calls{"A.OnConnectionStatusChange(PROFIBUS,2)", "A.OnLanguageIDChange(en)",
                              "A.Initialize(A,-1,|A|,null)"}));
}

}  // namespace
