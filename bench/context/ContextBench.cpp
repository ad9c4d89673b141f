// The context server as a client drives it.
//
// - Creation: a context made, Init with the package's file and InitProcessingModel, released
//   again; with the engine's test package and with the real device package (budget 20 ms).
//   Baseline in the same run: the bare engine (hub, data sets, processing model, fake parts)
//   bound to the same package.
// - Read: one ReadVariable of PRESSURE online through the processing-model facade, the bridge and
//   the frame codec against a main communication object that answers at once (budget 80 us CPU).
//   Each read first marks the variable unavailable (so that it goes to the device); that step
//   alone is measured too. Baselines in the same run: the same read with the bridge reflecting
//   (no frames, no main object), and the engine's ReadVariable called directly.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/common/Require.h"
#include "ddmodel/context/Context.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

namespace {

using kv::ComPtr;

// An in-memory registry in which both packages are registered.
struct Registered {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  Registered() {
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\TestDevice", "DLLPATH",
                      kv::RegValue::Sz(KV_TEST_PACKAGE_PATH));
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\Transmitter", "DLLPATH",
                      kv::RegValue::Sz(KV_DEVICE_PACKAGE_PATH));
  }
};

ComPtr<IDDContext> NewContext(const char* package) {
  ComPtr<IDDContext> context;
  if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) ||
      FAILED(context->Init(package)) || FAILED(context->InitProcessingModel()))
    return nullptr;
  return context;
}

void ContextCreation(benchmark::State& state, const char* package) {
  Registered registered;
  for (auto _ : state) {
    ComPtr<IDDContext> context = NewContext(package);
    if (!context) state.SkipWithError("the context cannot be initialised");
    benchmark::DoNotOptimize(context.Get());
  }
}

void EngineCreation(benchmark::State& state, const char* package) {
  Registered registered;
  for (auto _ : state) {
    FakeCommunicationBridge bridge;
    FakeErrorReporter reporter;
    FakeGUISink gui;
    FakeTracer tracer;
    std::unique_ptr<IDataSet> offline(CreateOfflineDataSet()), online(CreateOnlineDataSet());
    auto model = std::make_unique<CProcessingModel>();
    auto hub = std::make_unique<CEngineContext>();
    hub->SetCommunication(&bridge);
    hub->SetErrorReporter(&reporter);
    hub->SetDataSet(DD_ACCESS_OFFLINE, offline.get());
    hub->SetDataSet(DD_ACCESS_ONLINE, online.get());
    hub->SetProcessingModel(model.get());
    hub->SetTracer(&tracer);
    hub->SetGUI(&gui);
    hub->SetDeviceLibrary(CStrPP(package));
    benchmark::DoNotOptimize(hub->InitProcessingModel());
    hub->Disconnect();
    model.reset();
    hub.reset();
  }
}

BENCHMARK_CAPTURE(ContextCreation, test_package, KV_TEST_PACKAGE_PATH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContextCreation, device_package, KV_DEVICE_PACKAGE_PATH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineCreation, test_package, KV_TEST_PACKAGE_PATH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineCreation, device_package, KV_DEVICE_PACKAGE_PATH)->Unit(benchmark::kMillisecond);

// A context on the test package, online, with a main object answering READ_PRESSURE at once.
struct ReadRig {
  Registered registered;
  ComPtr<IDDContext> context = NewContext(KV_TEST_PACKAGE_PATH);
  ComPtr<contexttest::FakeCommunication> main{new contexttest::FakeCommunication()};
  ComPtr<IDDProcessingModel> model;
  ComPtr<IDDStatus> status;
  ComPtr<ICDDDefinition> pressure;
  IEngineContext* hub = nullptr;

  explicit ReadRig(i_enumCommunicationMode mode) {
    main->frames = {{1, "3F 80 00 00 04"}};
    main->recordCalls = false;
    kv::bench::Require(context->SetMainCommunicationObject(main.Get()), "SetMainCommunicationObject");
    ComPtr<IDDCommunication> communication;
    kv::bench::Require(context->get_Communication(communication.ReleaseAndGetAddressOf()), "get_Communication");
    kv::bench::Require(communication->put_CommunicationMode(mode), "put_CommunicationMode");
    kv::bench::Require(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), "get_ProcessingModel");
    kv::bench::Require(context->get_Status(i_ddmaTOnline, status.ReleaseAndGetAddressOf()), "get_Status");
    kv::bench::Require(status->get_Definition("PRESSURE", pressure.ReleaseAndGetAddressOf()), "get_Definition");
    kv::bench::Require(kv::QueryAs<IDDContextPointer>(context.Get())->GetContextPtr(&hub), "GetContextPtr");
    contexttest::SetFdtState(hub, 7);
  }
  ~ReadRig() { kv::IgnoreFailed(context->Disconnect(), "Disconnect"); }
};

void ReadThroughContext(benchmark::State& state, i_enumCommunicationMode mode) {
  ReadRig rig(mode);
  for (auto _ : state) {
    kv::bench::Require(rig.status->SetVariableAvailable(rig.pressure.Get(), false), "SetVariableAvailable");
    ComPtr<ICDDVariable> variable;
    kv::bench::Require(rig.model->ReadVariable(i_ddmaTOnline, rig.pressure.Get(), variable.ReleaseAndGetAddressOf()),
                       "ReadVariable");
    benchmark::DoNotOptimize(variable.Get());
  }
}
BENCHMARK_CAPTURE(ReadThroughContext, communicate, i_brvMCommunicate)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadThroughContext, reflect_only, i_brvMReflectOnly)->Unit(benchmark::kMicrosecond);

void MarkUnavailable(benchmark::State& state) {
  ReadRig rig(i_brvMCommunicate);
  for (auto _ : state)
    kv::bench::Require(rig.status->SetVariableAvailable(rig.pressure.Get(), false), "SetVariableAvailable");
}
BENCHMARK(MarkUnavailable)->Unit(benchmark::kMicrosecond);

void EngineReadDirectly(benchmark::State& state) {
  ReadRig rig(i_brvMCommunicate);
  IDataSet* online = rig.hub->GetDataSet(DD_ACCESS_ONLINE);
  std::unique_ptr<CDDDefinition> definition(online->Definition(CStrPP("PRESSURE")));
  for (auto _ : state) {
    online->SetVariableAvailable(false, definition.get());
    std::unique_ptr<CDDVariable> variable(
        rig.hub->GetProcessingModel()->ReadVariable(DD_ACCESS_ONLINE, definition.get()));
    benchmark::DoNotOptimize(variable.get());
  }
}
BENCHMARK(EngineReadDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
