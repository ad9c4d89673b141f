// The real DTM ("KvFdtMainOem.CFDT12BO": main object, business object, context, engine, device
// package, wrapper, job handler) driven by the frame stand-in against the simulated transmitter.
//
// - Start-up: from the main object's creation through Environment and InitNew to an engine that
//   holds the device package's 420 items (goal: at most 20 ms). Cold: the libraries are loaded
//   anew each time; warm: another DTM keeps them loaded. Baseline in the same run: the bare
//   context with its engine on the same package.
// - Upload on Qt's loop: its wall time against the time its transactions need at the link's
//   latency (goal: at most 1.2 times). The transmitter's channel answers on the loop's timers,
//   which fire no sooner than 10 ms; the baseline in the same run is therefore the same number of
//   transactions through the channel alone, one after the other, on the same loop.
// - Upload on the virtual loop at latency 0: CPU time per transaction (goal: at most 80 us),
//   against one transaction through the channel alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ddmodel/context/Context.h"
#include "devicesim/SimChannel.h"
#include "devicesim/tests/RecordingEvents.h"
#include "frame/tests/FrameHarness.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/qtloop/QtLoop.h"

namespace {

using namespace kv;
using namespace kv::frame;

template <class Loop>
struct Rig : testing::BasicFrameHarness<Loop> {
  explicit Rig(uint32_t latency = 0) {
    std::string error;
    if (!this->UseBuildRegistry(KV_BUILD_REGISTRY, error)) throw std::runtime_error(error);
    settings.timeoutMs = 60000;
    settings.channel.latency = latency;
  }
  ProjectSettings settings;
};

// One DTM as far as its engine: created, given its environment, initialised as new.
bool StartDtm(FrameProject& project) {
  return project.Create(project.Settings().dtm) && project.Environment() && project.InitNew();
}

void BM_StartUpToEngine(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  Rig<VirtualLoop> rig;
  std::unique_ptr<FrameProject> holder;
  if (warm) {
    holder = std::make_unique<FrameProject>(rig.loop, rig.device, rig.settings);
    if (!StartDtm(*holder)) state.SkipWithError("the DTM holding the libraries does not start");
  }
  for (auto _ : state) {
    state.PauseTiming();
    ProjectSettings settings = rig.settings;
    settings.tag = "KV_DTM_2";
    auto project = std::make_unique<FrameProject>(rig.loop, rig.device, settings);
    state.ResumeTiming();
    if (!StartDtm(*project)) {
      state.SkipWithError("the DTM does not start");
      break;
    }
    state.PauseTiming();
    (void)project->Teardown();
    project.reset();
    state.ResumeTiming();
  }
  if (holder) (void)holder->Teardown();
}
BENCHMARK(BM_StartUpToEngine)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Baseline: the context and its engine on the same package, without DTM or frame.
void BM_ContextWithEngineBaseline(benchmark::State& state) {
  Rig<VirtualLoop> rig;
  for (auto _ : state) {
    ComPtr<IDDContext> context;
    if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) ||
        FAILED(context->Init(KV_DEVICE_PACKAGE_PATH)) || FAILED(context->InitProcessingModel()))
      state.SkipWithError("the context cannot be initialised");
    (void)context->Disconnect();
  }
}
BENCHMARK(BM_ContextWithEngineBaseline)->Unit(benchmark::kMillisecond);

// `count` reads through the channel alone, each sent when the one before was answered; the
// loop's milliseconds they took.
template <class Loop>
uint32_t ChannelAlone(Rig<Loop>& rig, uint32_t count) {
  auto channel = devicesim::CreateSimChannel(rig.loop, rig.device, rig.settings.channel);
  auto sink = MakeCom<devicesim::testing::RecordingEvents>();
  VARIANT_BOOL taken = 0;
  channel->ConnectRequest(sink.Get(), "C", std::string(fdt::kProtocolProfibusDpV1),
                          devicesim::WriteRequest({devicesim::RequestKind::Connect, -1, -1, 0, 1, {}, {}}), &taken);
  (void)WaitUntil(rig.loop, [&] { return rig.device->Connected(); }, 5000);
  const std::string read = devicesim::WriteRequest({devicesim::RequestKind::Read, 0, 26, -1, -1, "KVSIM-1", {}});
  const uint32_t start = rig.loop.GetTickCount();
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t before = sink->calls.size();
    channel->TransactionRequest(NewGuidText(), read, &taken);
    (void)WaitUntil(rig.loop, [&] { return sink->calls.size() > before; }, 5000);
  }
  const uint32_t spent = rig.loop.GetTickCount() - start;
  channel->Close();
  rig.device->ClearLog();
  return spent;
}

// Uploads of a started DTM: wall time per upload, transactions, and the ratios to the nominal
// latency and to the channel alone.
void BM_UploadWallTimeQtLoop(benchmark::State& state) {
  const auto latency = static_cast<uint32_t>(state.range(0));
  Rig<QtLoop> rig(latency);
  FrameProject& project = rig.Open(rig.settings);
  if (!project.CreateNew()) return state.SkipWithError("the DTM does not start");
  uint32_t transactions = 0;
  uint32_t spent = 0;
  for (auto _ : state) {
    const uint32_t before = project.Channel()->RequestsTaken();
    const uint32_t start = rig.loop.GetTickCount();
    if (!project.Upload()) {
      state.SkipWithError("the upload failed");
      break;
    }
    spent = rig.loop.GetTickCount() - start;
    transactions = project.Channel()->RequestsTaken() - before;
  }
  (void)project.Teardown();
  state.counters["transactions"] = transactions;
  if (latency > 0 && transactions > 0) {
    state.counters["time_over_latency"] = static_cast<double>(spent) / (transactions * latency);  // goal <= 1.2
    const uint32_t alone = ChannelAlone(rig, transactions);
    state.counters["channel_alone_ms"] = alone;
    state.counters["time_over_channel_alone"] = alone ? static_cast<double>(spent) / alone : 0.0;
  }
}
BENCHMARK(BM_UploadWallTimeQtLoop)->ArgName("latency_ms")->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

void BM_UploadCpuPerTransaction(benchmark::State& state) {
  Rig<VirtualLoop> rig(0);
  FrameProject& project = rig.Open(rig.settings);
  if (!project.CreateNew()) return state.SkipWithError("the DTM does not start");
  double transactions = 0;
  for (auto _ : state) {
    const uint32_t before = project.Channel()->RequestsTaken();
    if (!project.Upload()) {
      state.SkipWithError("the upload failed");
      break;
    }
    transactions += project.Channel()->RequestsTaken() - before;
    rig.device->ClearLog();
  }
  (void)project.Teardown();
  // CPU seconds per transaction (goal: at most 80 us).
  state.counters["cpu_per_transaction"] = benchmark::Counter(transactions, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_UploadCpuPerTransaction)->Unit(benchmark::kMillisecond);

// Baseline: one read through the channel alone at latency 0.
void BM_ChannelTransactionBaseline(benchmark::State& state) {
  Rig<VirtualLoop> rig(0);
  for (auto _ : state) (void)ChannelAlone(rig, 1);
}
BENCHMARK(BM_ChannelTransactionBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
