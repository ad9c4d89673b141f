// The observer manager and the processing requests on the device package (offline set):
// - ObserverTick: one update slice with 500 observed attributes (100 package variables, five
//   observer kinds each: value, unit, status, ranges, label) on a loop whose clock is real time,
//   against the slice budget of 32 ms.
// - ObserverCycle: a full update cycle over the same entries, tick after tick (counter ticks), in the
//   steady state and with every entry to be recalculated.
// - MenuWrite/Manager: a module's write of a variable through the processing object (queue, step,
//   scaling, data-set marking, engine write); baseline MenuWrite/Bare: the engine's write alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/Context.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/sdk/SdkComm.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/DDProcessing.h"
#include "sdkmanager/ObserverManager.h"
#include "sdkmanager/SDKManager.h"

namespace {

using kv::ComPtr;

// A loop whose tick count is the real clock: slices are measured as they are in the frame. Posts
// and timers are dropped (the benchmarks call the steps themselves).
class RealClockLoop final : public kv::MessageLoop {
public:
  void Post(std::function<void()>) override {}
  kv::TimerId StartTimer(uint32_t, std::function<void()>) override { return ++m_Timers; }
  bool StopTimer(kv::TimerId) override { return true; }
  bool ProcessPending() override { return false; }
  int32_t DispatchDepth() const override { return 0; }
  uint32_t GetTickCount() const override {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
  kv::TimerId m_Timers = 0;
};

struct NullClient final : kv::ComObject<NullClient, ISDKObserverCallback> {
  HRESULT ObserverNotify(int32_t, const Variant&) override {
    ++deliveries;
    return S_OK;
  }
  int64_t deliveries = 0;
};

// A context on the device package with its engine initialised, on the real-clock loop.
struct PackageContext {
  PackageContext() {
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\Transmitter", "DLLPATH",
                      kv::RegValue::Sz(KV_DEVICE_PACKAGE_PATH));
    ok = SUCCEEDED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) &&
         SUCCEEDED(context->Init(KV_DEVICE_PACKAGE_PATH)) && SUCCEEDED(context->InitProcessingModel()) &&
         SUCCEEDED(context->get_Status(static_cast<i_enumDDAccessType>(1), offline.ReleaseAndGetAddressOf())) &&
         SUCCEEDED(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  }
  ~PackageContext() {
    model = nullptr;
    offline = nullptr;
    if (context) (void)context->Disconnect();
  }
  // The ids of the first `count` variables of the package.
  std::vector<int32_t> Variables(size_t count) {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id < 100000 && ids.size() < count; ++id) {
      ComPtr<ICDDDefinition> definition;
      i_enumDDObjectKind kind{};
      if (SUCCEEDED(offline->get_DefinitionById(id, definition.ReleaseAndGetAddressOf())) && definition &&
          SUCCEEDED(definition->get_Kind(&kind)) && kind == i_ddoKVariableDef)
        ids.push_back(id);
    }
    return ids;
  }

  RealClockLoop loop;
  kv::ScopedCurrentLoop current{loop};
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  ComPtr<IDDContext> context;
  ComPtr<IDDStatus> offline;
  ComPtr<IDDProcessingModel> model;
  bool ok = false;
};

// 100 variables observed offline with five kinds each, every observer enabled, one cycle run.
struct ObservedPackage : PackageContext {
  ObservedPackage() {
    if (!ok) return;
    manager = kv::sdk::CBRVObserverManager::Create();
    ok = manager->SetContext(context.Get(), nullptr) == 0;
    for (int32_t id : Variables(100)) {
      auto objectId = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
      (void)objectId->put_ObjectHandle(id);
      (void)objectId->put_AccessType(1);
      ComPtr<ISDKObjectObserver> object;
      if (FAILED(manager->GetObjectObserver(objectId.Get(), object.ReleaseAndGetAddressOf())) || !object) continue;
      for (int32_t kind : {1, 3, 4, 7, 11}) {
        ComPtr<ISDKObserver> observer;
        int32_t handle = 0;
        if (FAILED(object->GetObserver(kind, observer.ReleaseAndGetAddressOf())) ||
            FAILED(observer->Attach(kind, client.Get(), &handle)) || FAILED(observer->Enable(handle)))
          continue;
        ++attributes;
        observers.push_back(observer);
      }
      objects.push_back(object);
    }
    for (int i = 0; i < 2; ++i) (void)FullCycle();  // settled: the marker at the ring's back
  }
  ~ObservedPackage() {
    observers.clear();
    objects.clear();
    if (manager) manager->Shutdown();
  }
  // Ticks until a tick ends an update cycle (the marker then moves to the ring's back); the number
  // of ticks.
  int FullCycle() {
    const auto& items = manager->Queue().Ring().Items();
    int ticks = 0;
    do {
      manager->OnTimer();
      ++ticks;
    } while (!items.empty() && items.back().access != kv::sdk::CObserverRing::kMarker && ticks < 1000);
    return ticks;
  }

  ComPtr<kv::sdk::CBRVObserverManager> manager;
  ComPtr<NullClient> client = kv::MakeCom<NullClient>();
  std::vector<ComPtr<ISDKObjectObserver>> objects;
  std::vector<ComPtr<ISDKObserver>> observers;
  int attributes = 0;
};

void ObserverTick(benchmark::State& state) {
  ObservedPackage package;
  if (!package.ok || package.attributes != 500) {
    state.SkipWithError("500 attributes could not be observed");
    return;
  }
  for (auto _ : state) package.manager->OnTimer();
  state.counters["attributes"] = package.attributes;
  state.counters["budget_ms"] = 32;
}
BENCHMARK(ObserverTick)->Unit(benchmark::kMillisecond);

// allChanged: every entry is recalculated and delivered again (as after a language change), the
// worst case for the budget; otherwise the steady state, in which nothing changed.
void ObserverCycle(benchmark::State& state, bool allChanged) {
  ObservedPackage package;
  if (!package.ok || package.attributes != 500) {
    state.SkipWithError("500 attributes could not be observed");
    return;
  }
  int ticks = 0;
  for (auto _ : state) {
    if (allChanged)
      for (auto& [id, entry] : package.manager->Queue().Entries()) entry.updatePending[1] = 1;
    ticks = package.FullCycle();
  }
  state.counters["ticks"] = ticks;
}
BENCHMARK_CAPTURE(ObserverCycle, Steady, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ObserverCycle, AllChanged, true)->Unit(benchmark::kMillisecond);

// The variable written and the value.
constexpr char kWritten[] = "trans1_cal_point_hi";

void MenuWrite(benchmark::State& state, bool throughManager) {
  PackageContext package;
  ComPtr<ISDKManager> made;
  if (!package.ok || FAILED(kv::sdk::CreateSDKManager(nullptr, ISDKManager::kIid, made.ReleaseAndGetVoidAddressOf()))) {
    state.SkipWithError("no context");
    return;
  }
  auto* manager = static_cast<kv::sdk::CSDKManager*>(made.Get());
  bool initialised = false;
  (void)manager->Initialize(package.context.Get(), &initialised);
  ComPtr<ICDDDefinition> definition;
  (void)package.offline->get_Definition(kWritten, definition.ReleaseAndGetAddressOf());
  if (!initialised || !manager->DynActivate() || !definition) {
    state.SkipWithError("no manager or no variable");
    return;
  }
  int32_t handle = -1;
  (void)definition->get_ID(&handle);
  auto id = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
  (void)id->put_ObjectHandle(handle);
  (void)id->put_AccessType(1);
  kv::sdk::CSDKDDProcessing& processing = *manager->DDProcessing();
  float value = 1.0f;
  for (auto _ : state) {
    value += 1.0f;
    if (throughManager) {
      (void)processing.ExecuteMenuObject(nullptr, id.Get(), Variant(value), nullptr);
      processing.OnRequest();
    } else {
      ComPtr<ICDDObject> object;
      ComPtr<ICDDVariable> variable;
      ComPtr<ICDDCommonVariant> plain;
      (void)package.offline->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf());
      if (object) (void)object->get_CastToVariable(variable.ReleaseAndGetAddressOf());
      if (variable) (void)variable->put_ValueAsVariant(Variant(value));
      if (variable) (void)variable->get_ValuePlain(plain.ReleaseAndGetAddressOf());
      i_enumDDBuiltinResponses response{};
      (void)package.model->WriteVariableValue(static_cast<i_enumDDAccessType>(1), definition.Get(), plain.Get(),
                                              &response);
    }
  }
  if (processing.QueuedRequests() != 0) state.SkipWithError("requests were left queued");
  made = nullptr;
}
BENCHMARK_CAPTURE(MenuWrite, Bare, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MenuWrite, Manager, true)->Unit(benchmark::kMicrosecond);

}  // namespace
