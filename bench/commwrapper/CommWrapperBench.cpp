// One read of a device variable through the whole communication road (budget 80 us CPU per read
// transaction): the processing-model facade, the engine, the communication bridge, the
// communication wrapper (request document, command record, synchronous wait or asynchronous end),
// the FDT communication queue, SimChannel at zero latency and the simulated transmitter, all on
// the virtual-clock loop (waiting costs no real time).
//
// Baselines in the same run: the same read with the bridge reflecting (no frames, no wrapper),
// the step that marks the variable unavailable, which every measured read starts with, and the
// online-state read that every transaction starts with.

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/common/Require.h"
#include "ddmodel/context/Context.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "devicesim/SimChannel.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/comm/ConnectionStates.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/tests/BusinessFakes.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"

namespace {

using kv::ComPtr;
using namespace kv::fdtbusiness;

std::string PackagePath() {
  char resolved[PATH_MAX];
  return ::realpath(KV_DEVICE_PACKAGE_PATH, resolved) ? std::string(resolved) : std::string();
}

// The real device package in a context whose main communication object is the wrapper, connected
// to the simulated transmitter.
struct Road {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  std::shared_ptr<kv::devicesim::Transmitter> transmitter = std::make_shared<kv::devicesim::Transmitter>();
  ComPtr<kv::devicesim::SimChannel> channel;
  ComPtr<IDDContext> context;
  ComPtr<IDDProcessingModel> model;
  ComPtr<IDDStatus> status;
  ComPtr<ICDDDefinition> diagnosis;
  // Forwards the channel's answers to the queue, as the business object does.
  ComPtr<businesstest::FakeBusinessObject> business = kv::MakeCom<businesstest::FakeBusinessObject>();
  ComPtr<CDDCommWrapper> wrapper;
  bool ready = false;

  explicit Road(i_enumCommunicationMode mode) {
    const std::string package = PackagePath();
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\TestDevice", "DLLPATH",
                      kv::RegValue::Sz(package));
    kv::devicesim::ChannelOptions options;
    options.latency = 0;
    channel = kv::devicesim::CreateSimChannel(loop, transmitter, options);
    if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) ||
        FAILED(context->Init(package)) || FAILED(context->InitProcessingModel()))
      return;
    kv::bench::Require(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), "get_ProcessingModel");
    kv::bench::Require(context->get_Status(kOnline, status.ReleaseAndGetAddressOf()), "get_Status");
    kv::bench::Require(status->get_DefinitionById(32, diagnosis.ReleaseAndGetAddressOf()),  // phys_diagnosis
                       "get_DefinitionById");
    // The FDT state in which the engine talks to the device (the business object keeps it).
    IEngineContext* hub = nullptr;
    kv::bench::Require(kv::QueryAs<IDDContextPointer>(context.Get())->GetContextPtr(&hub), "GetContextPtr");
    contexttest::SetFdtState(hub, 7);
    wrapper = kv::MakeCom<CDDCommWrapper>(&loop);
    wrapper->SetBusinessObject(static_cast<IFdtCommunicationEvents*>(business.Get()));
    wrapper->AttachContext(context.Get());
    kv::bench::Require(context->SetMainCommunicationObject(wrapper.Get()), "SetMainCommunicationObject");
    ComPtr<IDDCommunication> communication;
    kv::bench::Require(context->get_Communication(communication.ReleaseAndGetAddressOf()), "get_Communication");
    kv::bench::Require(communication->put_CommunicationMode(i_brvMCommunicate), "put_CommunicationMode");
    kv::bench::Require(wrapper->putref_FDTCommunication(channel.Get()), "putref_FDTCommunication");
    bool started = false;
    kv::bench::Require(wrapper->EstablishConnection(&started), "EstablishConnection");
    loop.AdvanceTime(30000);
    ready = diagnosis && wrapper->DTMOnlineState(0) == DTMOnlineStateConnected;
    kv::bench::Require(communication->put_CommunicationMode(mode), "put_CommunicationMode");
  }
  ~Road() {
    if (context) kv::IgnoreFailed(context->SetMainCommunicationObject(nullptr), "SetMainCommunicationObject");
    if (wrapper) {
      kv::IgnoreFailed(wrapper->putref_FDTCommunication(nullptr), "putref_FDTCommunication");
      wrapper->ReleaseReferences();
    }
    channel->Close();
    if (context) kv::IgnoreFailed(context->Disconnect(), "Disconnect");
  }
  void MarkUnavailable() {
    kv::bench::Require(status->SetVariableAvailable(diagnosis.Get(), false), "SetVariableAvailable");
  }
};

void SynchronousRead(benchmark::State& state, i_enumCommunicationMode mode) {
  Road road(mode);
  if (!road.ready) {
    state.SkipWithError("the wrapper does not connect");
    return;
  }
  for (auto _ : state) {
    road.MarkUnavailable();
    ComPtr<ICDDVariable> variable;
    kv::bench::Require(road.model->ReadVariable(kOnline, road.diagnosis.Get(), variable.ReleaseAndGetAddressOf()),
                       "ReadVariable");
    benchmark::DoNotOptimize(variable.Get());
  }
}
BENCHMARK_CAPTURE(SynchronousRead, through_wrapper, i_brvMCommunicate)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SynchronousRead, reflect_only_baseline, i_brvMReflectOnly)->Unit(benchmark::kMicrosecond);

void AsynchronousRead(benchmark::State& state) {
  Road road(i_brvMCommunicate);
  if (!road.ready) {
    state.SkipWithError("the wrapper does not connect");
    return;
  }
  for (auto _ : state) {
    road.MarkUnavailable();
    i_enumDDBuiltinResponses response{};
    kv::bench::Require(road.model->AsyncReadVariable(kOnline, road.diagnosis.Get(), &response), "AsyncReadVariable");
    while (road.wrapper->CommandsInProgressCount() != 0) road.loop.AdvanceTime(10);
  }
}
BENCHMARK(AsynchronousRead)->Unit(benchmark::kMicrosecond);

// The online-state read every transaction starts with (the on-demand connect's test).
void OnlineStateRead(benchmark::State& state) {
  Road road(i_brvMCommunicate);
  if (!road.ready) {
    state.SkipWithError("the wrapper does not connect");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(road.wrapper->DTMOnlineState(0));
}
BENCHMARK(OnlineStateRead)->Unit(benchmark::kMicrosecond);

void MarkUnavailable(benchmark::State& state) {
  Road road(i_brvMCommunicate);
  if (!road.ready) {
    state.SkipWithError("the wrapper does not connect");
    return;
  }
  for (auto _ : state) road.MarkUnavailable();
}
BENCHMARK(MarkUnavailable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
