// The real DTM ("KvFdtMainOem.CFDT12BO": main object, business object, context, engine, device
// package, wrapper, job handler) driven by the frame stand-in against the simulated transmitter,
// measured as a frame meets it: on Qt's loop (kvframe's), in fresh processes where a frame's first
// load counts, with the virtual-loop figures beside them.
//
// - Start-up to the engine: from the main object's creation through Environment and InitNew (with
//   the information document the frame asks for on the way) to an engine that holds the device
//   package's 422 items (goal: at most 20 ms).
//   FirstDtmFreshProcess: the first DTM of a fresh process started as kvframe is (the probe
//   kv_first_dtm_probe), so that loading the libraries and every one-time set-up count; a second
//   DTM of the same process beside it (later_ms). StartUpToEngine: in this process, cold (libraries
//   loaded anew) and warm (another DTM keeps them). Baseline: the bare context with its engine.
// - CPU per upload transaction (goal: at most 80 us), the whole road at latency 0: on Qt's loop in
//   this process (UploadCpuPerTransactionQtLoop, against the channel alone on the same loop), in
//   kvframe itself (KvFrameUploadCpuPerTransaction: a project with 1 + N uploads against one with
//   1, the frame's project save included; N = 40 is the steadier figure, as each fresh process pays
//   its page faults anew), and on the virtual loop (against the channel alone there). kvframe also
//   at its default latency of 20 ms: the same instructions, but each transaction starts after a
//   wait in which the process slept, as with a real device.
// - Upload wall time on Qt's loop at 2, 10 and 30 ms latency against the goal's own formula:
//   wall <= 1.2 x transactions x latency (time_over_latency). The transmitter's channel answers on
//   the loop's timers (no sooner than 10 ms); the same reads through the channel alone are reported
//   beside it.
// - kvframe info, the whole run of a fresh kvframe at latency 0 (goal: under 0.2 s; no step idles
//   on a timer).
// - What a wait costs the work after it (WorkAfterSleepBaseline): fixed memory work back to back
//   against the same after a sleep.
// Every benchmark fails (SkipWithError) when its workload did not do what it measures.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/ProcessMeasures.h"
#include "bench/common/Require.h"
#include "ddmodel/context/Context.h"
#include "devicesim/SimChannel.h"
#include "devicesim/tests/RecordingEvents.h"
#include "frame/tests/FrameHarness.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/qtloop/QtLoop.h"

namespace {

using namespace kv;
using namespace kv::frame;

using kv::bench::ChildRun;
using kv::bench::Field;
using kv::bench::ProcessCpuSeconds;

// Runs a program of the build tree on the build tree's registry and waits for its end.
ChildRun RunChild(const std::vector<std::string>& args) { return kv::bench::RunChild(args, KV_BUILD_REGISTRY); }

void BM_FirstDtmFreshProcess(benchmark::State& state) {
  double first = 0, firstCpu = 0, firstProcessCpu = 0, later = 0, laterCpu = 0, faults = 0, heapKb = 0, laterFaults = 0;
  double firstThreadFaults = 0, laterThreadFaults = 0, freshPage = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild({KV_FIRST_DTM_PROBE});
    const double wall = Field(run.output, "first_us");
    if (run.status != 0 || wall < 0 || Field(run.output, "later_us") < 0) {
      state.SkipWithError("the probe did not start its DTMs");
      break;
    }
    state.SetIterationTime(wall * 1e-6);
    first += wall;
    firstCpu += Field(run.output, "first_cpu_us");
    firstProcessCpu += Field(run.output, "first_process_cpu_us");
    later += Field(run.output, "later_us");
    laterCpu += Field(run.output, "later_cpu_us");
    faults += Field(run.output, "first_faults");
    heapKb += Field(run.output, "first_heap_kb");
    laterFaults += Field(run.output, "later_faults");
    firstThreadFaults += Field(run.output, "first_thread_faults");
    laterThreadFaults += Field(run.output, "later_thread_faults");
    freshPage += Field(run.output, "fresh_page_us");
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 1000.0;
  state.counters["first_ms"] = first / n;                        // goal <= 20
  state.counters["first_cpu_ms"] = firstCpu / n;                 // the frame's thread
  state.counters["first_process_cpu_ms"] = firstProcessCpu / n;  // every thread: the total cost
  state.counters["later_ms"] = later / n;
  state.counters["later_cpu_ms"] = laterCpu / n;
  // What the first DTM touches anew: on a virtual machine each page fault can cost 10 us and more.
  state.counters["first_faults"] = faults * 1000.0 / n;
  state.counters["first_heap_kb"] = heapKb * 1000.0 / n;
  state.counters["later_faults"] = laterFaults * 1000.0 / n;
  // The frame thread's own faults, and the machine's price of a fresh page's first touch measured
  // in the same processes: their product estimates what the faults cost the frame's wait.
  state.counters["first_thread_faults"] = firstThreadFaults * 1000.0 / n;
  state.counters["later_thread_faults"] = laterThreadFaults * 1000.0 / n;
  state.counters["fresh_page_us"] = freshPage * 1000.0 / n;
}
BENCHMARK(BM_FirstDtmFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

// Requests the transmitter logged in a kvframe --verbose run ("> " lines).
int CountRequests(const std::string& output) {
  int count = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) count += line.rfind("> ", 0) == 0 ? 1 : 0;
  return count;
}

// A fresh kvframe: project with `uploads` uploads at the channel's latency `latencyMs`.
ChildRun KvFrameUploads(int uploads, int latencyMs) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("kv_bench_realdtm_" + std::to_string(getpid()) + ".kvp")).string();
  std::filesystem::remove(file);
  std::vector<std::string> args{KV_FRAME_PROGRAM, "--latency", std::to_string(latencyMs), "--verbose", "project", file};
  for (int i = 0; i < uploads; ++i) args.emplace_back("upload");
  ChildRun run = RunChild(args);
  std::filesystem::remove(file);
  return run;
}

void BM_KvFrameUploadCpuPerTransaction(benchmark::State& state) {
  const int further = static_cast<int>(state.range(0));
  const int latencyMs = static_cast<int>(state.range(1));
  // A process's start varies by up to ten milliseconds from run to run, as much as ten further
  // uploads cost at latency 0: the figure pools every iteration's pair, and their median is given
  // beside it.
  double cpuDifference = 0;
  long long pooledTransactions = 0;
  std::vector<double> perTransaction;
  int transactions = 0;
  for (auto _ : state) {
    const ChildRun one = KvFrameUploads(1, latencyMs);
    const ChildRun many = KvFrameUploads(1 + further, latencyMs);
    transactions = CountRequests(many.output) - CountRequests(one.output);
    if (one.status != 0 || many.status != 0 || transactions <= 0 || transactions % further != 0) {
      state.SkipWithError("kvframe's uploads failed");
      break;
    }
    cpuDifference += many.cpuSeconds - one.cpuSeconds;
    pooledTransactions += transactions;
    perTransaction.push_back((many.cpuSeconds - one.cpuSeconds) / transactions);
    state.SetIterationTime(many.wallSeconds);
  }
  if (perTransaction.empty()) return;
  std::sort(perTransaction.begin(), perTransaction.end());
  const std::size_t middle = perTransaction.size() / 2;
  const double median = perTransaction.size() % 2 != 0 ? perTransaction[middle]
                                                       : (perTransaction[middle - 1] + perTransaction[middle]) / 2;
  state.counters["transactions_per_upload"] = further > 0 ? transactions / further : 0;
  state.counters["cpu_us_per_transaction"] =
      cpuDifference / static_cast<double>(pooledTransactions) * 1e6;  // goal <= 80
  state.counters["median_us_per_transaction"] = median * 1e6;
}
// At latency 0 at least 3 s of pairs are pooled (about 15 in Release); at 20 ms one pair takes 6 s.
BENCHMARK(BM_KvFrameUploadCpuPerTransaction)
    ->ArgNames({"further_uploads", "latency_ms"})
    ->Args({40, 0})
    ->MinTime(3.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvFrameUploadCpuPerTransaction)
    ->ArgNames({"further_uploads", "latency_ms"})
    ->Args({10, 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a wait costs the work after it: the same fixed work (20,000 reads at pseudo-random places of
// 2 MB) run back to back and each time after a sleep of `sleep_ms`, CPU per round. After time away
// from the core the caches and address translations are refilled for whatever the work walks, so
// it can cost several times as much; the DTM's transactions at a device's latency pay the same in
// proportion to the memory they walk. The baseline for KvFrameUploadCpuPerTransaction at latency 20.
void BM_WorkAfterSleepBaseline(benchmark::State& state) {
  const auto sleepMs = static_cast<unsigned>(state.range(0));
  std::vector<uint64_t> data((std::size_t{2} << 20) / sizeof(uint64_t));  // 2 MB
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = i;
  uint64_t next = 1;
  double cpu = 0;
  for (auto _ : state) {
    if (sleepMs != 0) usleep(sleepMs * 1000);
    const double before = ProcessCpuSeconds();
    uint64_t sum = 0;
    uint64_t expected = 0;
    for (int k = 0; k < 20000; ++k) {
      next = next * 6364136223846793005ULL + 1442695040888963407ULL;
      const std::size_t at = (next >> 20) % data.size();
      sum += data[at];
      expected += at;  // each element holds its own index
    }
    cpu += ProcessCpuSeconds() - before;
    if (sum != expected) {
      state.SkipWithError("the reads did not return what was written");
      break;
    }
  }
  state.counters["cpu_us_per_round"] =
      cpu * 1e6 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_WorkAfterSleepBaseline)
    ->ArgName("sleep_ms")
    ->Arg(0)
    ->Arg(20)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

void BM_KvFrameInfoWall(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild({KV_FRAME_PROGRAM, "--latency", "0", "info"});
    if (run.status != 0 || run.output.find("OnPreparedToRelease") == std::string::npos) {
      state.SkipWithError("kvframe info failed");
      break;
    }
    state.SetIterationTime(run.wallSeconds);
    cpu += run.cpuSeconds;
  }
  state.counters["cpu_ms"] =
      cpu * 1000.0 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_KvFrameInfoWall)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- in this process ------------------------------------------------------------------------------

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
        FAILED(context->Init(KV_DEVICE_PACKAGE_PATH)) || FAILED(context->InitProcessingModel())) {
      state.SkipWithError("the context cannot be initialised");
      break;
    }
    (void)context->Disconnect();
  }
}
BENCHMARK(BM_ContextWithEngineBaseline)->Unit(benchmark::kMillisecond);

// `count` reads through the channel alone, each sent when the one before was answered; the
// loop's milliseconds they took. Fails when a read went unanswered.
template <class Loop>
bool ChannelAlone(Rig<Loop>& rig, uint32_t count, uint32_t& spent) {
  auto channel = devicesim::CreateSimChannel(rig.loop, rig.device, rig.settings.channel);
  auto sink = MakeCom<devicesim::testing::RecordingEvents>();
  VARIANT_BOOL taken = 0;
  kv::bench::Require(
      channel->ConnectRequest(sink.Get(), "C", std::string(fdt::kProtocolProfibusDpV1),
                              devicesim::WriteRequest({devicesim::RequestKind::Connect, -1, -1, 0, 1, {}, {}}), &taken),
      "ConnectRequest");
  bool answered = WaitUntil(
                      rig.loop, [&] { return rig.device->Connected(); }, 5000) == WaitResult::Done;
  const std::string read = devicesim::WriteRequest({devicesim::RequestKind::Read, 0, 26, -1, -1, "KVSIM-1", {}});
  const uint32_t start = rig.loop.GetTickCount();
  for (uint32_t i = 0; i < count && answered; ++i) {
    const std::size_t before = sink->calls.size();
    kv::bench::Require(channel->TransactionRequest(NewGuidText(), read, &taken), "TransactionRequest");
    answered = WaitUntil(
                   rig.loop, [&] { return sink->calls.size() > before; }, 5000) == WaitResult::Done;
  }
  spent = rig.loop.GetTickCount() - start;
  channel->Close();
  rig.device->ClearLog();
  return answered;
}

// An upload of a started DTM; false when it failed or took another number of transactions than
// `expected` (when not 0: every upload after the first, which also connects, reads the same).
// `transactions` gets the number it took.
bool UploadOnce(FrameProject& project, uint32_t expected, uint32_t& transactions) {
  const uint32_t before = project.Channel()->RequestsTaken();
  if (!project.Upload()) return false;
  transactions = project.Channel()->RequestsTaken() - before;
  return transactions > 0 && (expected == 0 || transactions == expected);
}

// Uploads of a started DTM on Qt's loop: wall time per upload against the goal's formula, and the
// same reads through the channel alone.
void BM_UploadWallTimeQtLoop(benchmark::State& state) {
  const auto latency = static_cast<uint32_t>(state.range(0));
  Rig<QtLoop> rig(latency);
  FrameProject& project = rig.Open(rig.settings);
  uint32_t transactions = 0, connecting = 0;
  // The first upload also connects: the measured ones read only.
  if (!project.CreateNew() || !UploadOnce(project, 0, connecting))
    return state.SkipWithError("the DTM does not start and upload");
  uint32_t spent = 0;
  for (auto _ : state) {
    const uint32_t start = rig.loop.GetTickCount();
    if (!UploadOnce(project, transactions, transactions)) {
      state.SkipWithError("the upload failed");
      break;
    }
    spent = rig.loop.GetTickCount() - start;
  }
  (void)project.Teardown();
  state.counters["transactions"] = transactions;
  if (latency > 0 && transactions > 0) {
    state.counters["time_over_latency"] = static_cast<double>(spent) / (transactions * latency);  // goal <= 1.2
    uint32_t alone = 0;
    if (!ChannelAlone(rig, transactions, alone)) state.SkipWithError("the channel alone did not answer");
    state.counters["channel_alone_ms"] = alone;
    state.counters["time_over_channel_alone"] = alone ? static_cast<double>(spent) / alone : 0.0;
  }
}
BENCHMARK(BM_UploadWallTimeQtLoop)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Arg(2)
    ->Arg(10)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// CPU per transaction of repeated uploads at latency 0 (the process's CPU time, every thread).
template <class Loop>
void UploadCpuPerTransaction(benchmark::State& state) {
  Rig<Loop> rig(0);
  FrameProject& project = rig.Open(rig.settings);
  uint32_t transactions = 0, connecting = 0;
  if (!project.CreateNew() || !UploadOnce(project, 0, connecting))
    return state.SkipWithError("the DTM does not start and upload");
  double total = 0;
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) {
    if (!UploadOnce(project, transactions, transactions)) {
      state.SkipWithError("the upload failed");
      break;
    }
    total += transactions;
    rig.device->ClearLog();
  }
  const double spent = ProcessCpuSeconds() - cpu;
  (void)project.Teardown();
  state.counters["transactions"] = transactions;
  state.counters["cpu_us_per_transaction"] = total > 0 ? spent * 1e6 / total : 0.0;  // goal <= 80
}

void BM_UploadCpuPerTransactionQtLoop(benchmark::State& state) { UploadCpuPerTransaction<QtLoop>(state); }
BENCHMARK(BM_UploadCpuPerTransactionQtLoop)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_UploadCpuPerTransactionVirtualLoop(benchmark::State& state) { UploadCpuPerTransaction<VirtualLoop>(state); }
BENCHMARK(BM_UploadCpuPerTransactionVirtualLoop)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Baselines: reads through the channel alone at latency 0, on each loop.
template <class Loop>
void ChannelTransactionBaseline(benchmark::State& state) {
  Rig<Loop> rig(0);
  constexpr uint32_t kReads = 26;
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) {
    uint32_t spent = 0;
    if (!ChannelAlone(rig, kReads, spent)) {
      state.SkipWithError("the channel did not answer");
      break;
    }
  }
  const double reads = static_cast<double>(state.iterations()) * kReads;
  state.counters["cpu_us_per_transaction"] = reads > 0 ? (ProcessCpuSeconds() - cpu) * 1e6 / reads : 0.0;
}

void BM_ChannelTransactionBaselineQtLoop(benchmark::State& state) { ChannelTransactionBaseline<QtLoop>(state); }
BENCHMARK(BM_ChannelTransactionBaselineQtLoop)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_ChannelTransactionBaselineVirtualLoop(benchmark::State& state) {
  ChannelTransactionBaseline<VirtualLoop>(state);
}
BENCHMARK(BM_ChannelTransactionBaselineVirtualLoop)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
