// The SDK manager's start-up (budget 20 ms):
// - ManagerStartUp: a manager made and initialised on a recording context whose data folder is the
//   device package's (SDKConf.xml read, tables built), then released.
// - ContextStartUp/WithManager: a context made, Init and InitProcessingModel on the device package,
//   released, with the manager registered (the context creates and initialises it).
// Baseline in the same run: ContextStartUp/WithoutManager, the same context without the manager.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

#include "bench/common/Require.h"
#include "ddmodel/context/Context.h"
#include "platform/registry/Registry.h"
#include "sdkmanager/SDKManager.h"
#include "sdkmanager/tests/SdkManagerRig.h"

namespace {

using kv::ComPtr;

// The package's data folder: its library's path without the extension.
std::string PackageDataPath() {
  std::string path = KV_DEVICE_PACKAGE_PATH;
  return path.substr(0, path.rfind('.'));
}

struct Registered {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  explicit Registered(bool withManager) {
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\Transmitter", "DLLPATH",
                      kv::RegValue::Sz(KV_DEVICE_PACKAGE_PATH));
    if (!withManager) return;
    void* library = ::dlopen(KV_SDKMANAGER_LIBRARY, RTLD_NOW);
    auto registerServer =
        library ? reinterpret_cast<std::int32_t (*)()>(::dlsym(library, "DllRegisterServer")) : nullptr;
    if (registerServer) kv::bench::Require(registerServer(), "DllRegisterServer");
    if (library) ::dlclose(library);
  }
};

void ManagerStartUp(benchmark::State& state) {
  Registered registered(false);
  ComPtr<sdkmanagertest::RecordingContext> context(new sdkmanagertest::RecordingContext());
  context->information->dataPath = PackageDataPath();
  for (auto _ : state) {
    ComPtr<ISDKManager> made;
    if (FAILED(kv::sdk::CreateSDKManager(nullptr, ISDKManager::kIid, made.ReleaseAndGetVoidAddressOf()))) break;
    auto* manager = static_cast<kv::sdk::CSDKManager*>(made.Get());
    bool result = false;
    if (FAILED(manager->Initialize(context.Get(), &result)) || !result) state.SkipWithError("no start-up");
    if (manager->GuiFunctions().size() != 2) state.SkipWithError("SDKConf.xml was not read");
    benchmark::DoNotOptimize(manager);
  }
}
BENCHMARK(ManagerStartUp)->Unit(benchmark::kMillisecond);

void ContextStartUp(benchmark::State& state, bool withManager) {
  Registered registered(withManager);
  for (auto _ : state) {
    ComPtr<IDDContext> context;
    if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) ||
        FAILED(context->Init(KV_DEVICE_PACKAGE_PATH)) || FAILED(context->InitProcessingModel())) {
      state.SkipWithError("the context cannot be initialised");
      break;
    }
    ComPtr<ISDK2StdCode> manager;
    (void)context->get_SDKManager(manager.ReleaseAndGetAddressOf());
    if (withManager != static_cast<bool>(manager)) state.SkipWithError("unexpected manager");
    manager = nullptr;
    (void)context->Disconnect();
    benchmark::DoNotOptimize(context.Get());
  }
}
BENCHMARK_CAPTURE(ContextStartUp, WithoutManager, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContextStartUp, WithManager, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
