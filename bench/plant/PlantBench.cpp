// A plant's worth of transmitters in one frame: N real DTMs ("KvFdtMainOem.CFDT12BO") on Qt's
// loop, each opened from its own saved data and talking to its own simulated transmitter (its own
// channel and bus address), then each reading five of its device's dynamic values
// ("trans1_sensor_value", "trans1_trimmed_value", "trans1_primary_value", "trans1_aux_value",
// "func1_out_value") cyclically, as an online view does: the value marked to be read, the engine's
// asynchronous read, the answer on the loop. The simulated transmitters keep no log of their
// requests and answers, as real ones keep none in the frame's process.
//
// - OpenProject/dtms:N, in a fresh process (this program with --kv-plant-open): wall and CPU time
//   from the first Create to the last DTM's channel (create, load, Environment, Config,
//   SetCommunication for all N; goal for 200: at most 2 s of CPU), and the resident set before
//   the first DTM, after it and after all N (goal: at most 2 MB per further DTM).
// - Observe/dtms:N: the N DTMs reading their five values once a second (each DTM on its own 1 s
//   timer, the timers spread over the second) at a device latency of 20 ms, in three windows of
//   3 s of wall time from the second after the first timer: the process's CPU in percent of one
//   core, the median of the windows (goal for 200: at most 15 %), beside the same DTMs online and
//   idle for 3 s (the baseline), and beside three more windows with the loop's core kept from
//   halting between its wakes by a thread of the idle class on the same core, whose own CPU is left
//   out: the DTMs' work without what a core that halted pays for memory fetched again.
// - ReadCpuPerTransaction/latency_ms:L/dtms:N: the DTMs reading back to back (each starts its
//   next cycle when the last one is answered): CPU per device transaction at latency 0 and at
//   20 ms side by side (goal: 20 ms at most twice latency 0). At 20 ms the process sleeps between
//   answers; the difference is what each transaction pays for starting after a wait. Beside it, in
//   the same process: the CPU of a wake of the loop after 20 ms with nothing to do, and of a plain
//   20 ms sleep of the thread, the floors that every transaction at that latency pays once, and the
//   wakes of the loop's thread per transaction (at least one for a lone DTM: its answer). Beside
//   those, the same wakes each walking one chain of 50 and of 250 dependent cache lines per DTM on
//   pages of its own: what the machine charges for memory fetched again after the wait, with no
//   DTM's work in it (`scripts/profile.sh touched` counts the lines a transaction touches).
// - FirstDtmFreshProcess: the first DTM of 20 fresh processes started as kvframe is
//   (kv_first_dtm_probe), the median wall time (goal: at most 20 ms), beside the median of a
//   second DTM in the same processes.
// - InstructionsPerTransaction: the read cycles of two DTMs at latency 0 counted by callgrind
//   (this program with --kv-plant-reads under valgrind, collecting inside the reads only): the
//   difference between 2 and 6 cycles divided by the difference in transactions (goal: at most
//   150,000); beside it, counted the same way, the heap and pool allocations, the copies and
//   assignments of a variable and the copies of a definition per transaction. Skipped when
//   valgrind is not installed.
// After the benchmarks each goal is printed beside its figure with "holds" or "misses".
// Every benchmark fails (SkipWithError) when its workload did not do what it measures.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/common/ProcessMeasures.h"
#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/tests/FrameHarness.h"
#include "platform/loop/Fiber.h"
#include "platform/qtloop/QtLoop.h"

namespace {

using namespace kv;
using namespace kv::frame;
using kv::bench::ChildRun;
using kv::bench::CpuSeconds;
using kv::bench::Field;
using kv::bench::Median;
using kv::bench::ProcessCpuSeconds;
using kv::bench::ResidentBytes;
using kv::bench::RunChild;
using kv::bench::ThreadWakes;

constexpr const char* kObserved[] = {"trans1_sensor_value", "trans1_trimmed_value", "trans1_primary_value",
                                     "trans1_aux_value", "func1_out_value"};
constexpr double kMegabyte = 1024.0 * 1024.0;

// ---- the goals, printed after the benchmarks ------------------------------------------------------

struct Goal {
  std::string text;    // what must hold
  std::string figure;  // the measured figure with its baseline
  bool holds = false;
};
std::map<std::string, Goal>& Goals() {
  static std::map<std::string, Goal> goals;
  return goals;
}
void Judge(const std::string& key, std::string text, std::string figure, bool holds) {
  Goals()[key] = {std::move(text), std::move(figure), holds};
}
std::string Number(double value, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// ---- the saved data -------------------------------------------------------------------------------

// A DTM's bus address in the plant: each transmitter has its own channel, so the addresses repeat
// only across channels.
int32_t BusAddressOf(int number) { return 3 + number % 123; }

std::string TagOf(int number) { return "KV_PLANT_" + std::to_string(number); }

// Replaces the value of the first attribute that follows `start` (which ends with its opening quote).
void ReplaceAttribute(std::string& document, const std::string& start, const std::string& value) {
  const std::size_t at = document.find(start);
  if (at == std::string::npos) return;
  const std::size_t from = at + start.size();
  document.replace(from, document.find('"', from) - from, value);
}

// The plant's saved DTMs, one file per DTM in a folder of its own: a DTM created new, given its
// bus address and tag by SetParameters and saved as a property bag, once per DTM. Made as far as
// asked for, kept for the program's run.
class SavedPlant {
public:
  static SavedPlant& Instance() {
    static SavedPlant plant;
    return plant;
  }
  ~SavedPlant() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Folder() const { return folder_; }
  static std::string FileOf(const std::string& folder, int number) {
    return folder + "/dtm_" + std::to_string(number) + ".kvp";
  }
  // Makes sure the first `count` files exist; false with `error` otherwise.
  bool Ensure(int count, std::string& error) {
    if (count <= made_) return true;
    frame::testing::BasicFrameHarness<QtLoop> rig;
    if (!rig.UseBuildRegistry(KV_BUILD_REGISTRY, error)) return false;
    ProjectSettings settings;
    settings.timeoutMs = 60000;
    settings.tag = "KV_PLANT_TEMPLATE";
    FrameProject& project = rig.Open(settings);
    StepResult r = project.CreateNew();
    if (r) r = project.GetParameters();
    const std::string parameters = r.document;
    for (int i = made_; r && i < count; ++i) {
      std::string document = parameters;
      ReplaceAttribute(document, "<MasterSlaveBus busAddress=\"", std::to_string(BusAddressOf(i)));
      ReplaceAttribute(document, "<DtmDevice fdt:tag=\"", TagOf(i));
      ProjectFile file;
      r = project.SetParameters(document);
      if (r) r = project.Save(PersistKind::Bag, file);
      file.tag = TagOf(i);
      if (r && !file.Save(FileOf(folder_, i), error)) return false;
      if (r) made_ = i + 1;
    }
    (void)project.Teardown();
    if (!r) error = "the saved DTMs cannot be made: " + r.message;
    return static_cast<bool>(r);
  }

  // Files made into a folder the caller keeps (for scripts/profile.sh): they outlive this process.
  static bool SaveInto(const std::string& folder, int count, std::string& error) {
    SavedPlant plant(folder);
    const bool saved = plant.Ensure(count, error);
    plant.folder_.clear();
    return saved;
  }

private:
  SavedPlant()
      : SavedPlant((std::filesystem::temp_directory_path() / ("kv_bench_plant_" + std::to_string(getpid()))).string()) {
  }
  explicit SavedPlant(std::string folder) : folder_(std::move(folder)) { std::filesystem::create_directories(folder_); }
  std::string folder_;
  int made_ = 0;
};

// ---- the plant on Qt's loop -----------------------------------------------------------------------

// One DTM of the plant with its own transmitter, and its five observed values.
struct Station {
  std::unique_ptr<FrameProject> project;
  ComPtr<IDDStatus> online;
  ComPtr<IDDProcessingModel> model;
  std::vector<ComPtr<ICDDDefinition>> observed;
  bool reading = false;
  uint32_t cycles = 0;

  // Binds the observed values; false when the DTM has no model or lacks one of them.
  bool Bind() {
    const ComPtr<IDDContext> context = realdtm::testing::ContextOf(*project);
    if (!context || FAILED(context->get_Status(i_ddmaTOnline, online.ReleaseAndGetAddressOf())) || !online ||
        FAILED(context->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model)
      return false;
    for (const char* name : kObserved) {
      ComPtr<ICDDDefinition> definition;
      if (FAILED(online->get_Definition(name, definition.ReleaseAndGetAddressOf())) || !definition) return false;
      observed.push_back(definition);
    }
    return true;
  }
  // Starts a read of each observed value; false when the engine refused one.
  bool StartCycle() {
    for (const ComPtr<ICDDDefinition>& definition : observed) {
      i_enumDDBuiltinResponses response = i_BI_ERROR;
      if (FAILED(online->SetVariableAvailable(definition.Get(), false)) ||
          FAILED(model->AsyncReadVariable(i_ddmaTOnline, definition.Get(), &response)) || response != i_BI_SUCCESS)
        return false;
    }
    reading = true;
    return true;
  }
  // Whether every value of the cycle was read (a cycle that ended counts once).
  bool CycleDone() {
    if (!reading) return true;
    for (const ComPtr<ICDDDefinition>& definition : observed) {
      bool available = false;
      if (FAILED(online->GetVariableAvailable(definition.Get(), &available)) || !available) return false;
    }
    reading = false;
    ++cycles;
    return true;
  }
  uint32_t Transactions() const { return project->Channel() ? project->Channel()->RequestsTaken() : 0; }
};

struct Plant : frame::testing::BasicFrameHarness<QtLoop> {
  std::vector<Station> stations;
  std::string error;

  // Opens DTM `number` from the saved plant at the device latency `latencyMs`; false with `error`.
  bool OpenOne(const std::string& folder, int number, uint32_t latencyMs) {
    ProjectFile file;
    if (!ProjectFile::Load(SavedPlant::FileOf(folder, number), file, error)) return false;
    ProjectSettings settings;
    settings.timeoutMs = 60000;
    settings.channel.latency = latencyMs;
    Station station;
    // The DTMs' cost as a frame with real devices meets it: the simulated transmitter's own log of
    // every request and answer would be in the process's CPU and memory, a real device's is not.
    auto transmitter = std::make_shared<devicesim::Transmitter>();
    transmitter->KeepLog(false);
    station.project = std::make_unique<FrameProject>(loop, std::move(transmitter), settings);
    const StepResult r = station.project->Open(file);
    stations.push_back(std::move(station));
    if (!r) error = "DTM " + std::to_string(number) + " does not open: " + r.message;
    return static_cast<bool>(r);
  }
  // Opens the first `count` DTMs of the saved plant; false with `error`.
  bool Open(const std::string& folder, int count, uint32_t latencyMs) {
    if (!UseBuildRegistry(KV_BUILD_REGISTRY, error)) return false;
    for (int i = 0; i < count; ++i)
      if (!OpenOne(folder, i, latencyMs)) return false;
    return true;
  }
  // Binds every DTM's values and reads them once, which connects each DTM to its transmitter. A
  // cycle that has not ended after the time-out is left to end later.
  bool GoOnline() {
    for (Station& s : stations)
      if (!s.Bind() || !s.StartCycle()) {
        error = "a DTM does not read its values";
        return false;
      }
    (void)Wait(20000);
    // A DTM's first read of a value also reads its unit, synchronously: one DTM after the other,
    // so that with many DTMs the values read first may have lapsed before the last DTM is through.
    // Those DTMs read once more, their units known by now.
    for (Station& s : stations)
      if (!s.CycleDone()) {
        s.reading = false;
        if (!s.StartCycle()) {
          error = "a DTM does not read its values again";
          return false;
        }
      }
    (void)Wait(20000);
    for (Station& s : stations)
      if (!s.project->Device().Connected()) {
        error = "a DTM did not connect to its transmitter";
        return false;
      }
    return true;
  }
  // Runs the loop until every station's cycle ended; false at the time-out.
  bool Wait(uint32_t timeoutMs) {
    return WaitUntil(
               loop,
               [&] {
                 for (Station& s : stations)
                   if (!s.CycleDone()) return false;
                 return true;
               },
               timeoutMs) == WaitResult::Done;
  }
  uint64_t Transactions() const {
    uint64_t sum = 0;
    for (const Station& s : stations) sum += s.Transactions();
    return sum;
  }
  ~Plant() {
    for (Station& s : stations) (void)s.project->Teardown();
  }
};

// Runs the loop until the last cycle's post-read actions have ended too (their reads go on after
// the cycle's values are in), so that a baseline measured next does not include them.
void SettlePostReads(MessageLoop& loop) {
  (void)WaitUntil(
      loop, [&] { return WaitingFibers(loop) == 0; }, 20000, {}, WaitPasses::OnWork);
}

// Runs Qt's loop for `ms` of wall time as a frame's own loop runs it: the thread wakes only for
// the loop's work (a wait in 10 ms passes would add a hundred wakes a second of its own).
void RunLoopFor(QtLoop& loop, uint32_t ms) { (void)WaitUntil(loop, {}, ms, {}, WaitPasses::OnWork); }

// Keeps the calling thread's core from halting while it lives: the calling thread is held on the
// core it runs on, beside a thread of the idle class that spins there and so runs only while nothing
// else on the core wants to. A virtual machine's core that halts between the loop's wakes finds its
// caches cold again when it wakes; this one does not halt. What the spinner uses is its own CPU,
// which SpinnerCpuSeconds tells apart.
class CoreKeptAwake {
public:
  CoreKeptAwake() {
    const int cpu = sched_getcpu();
    if (cpu < 0 || pthread_getaffinity_np(pthread_self(), sizeof(saved_), &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof(one), &one) != 0) return;
    pinned_ = true;
    try {
      spinner_ = std::thread([this, one] {
        const sched_param lowest{};
        const bool placed = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0 &&
                            pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest) == 0;
        started_.store(placed ? 1 : -1);
        if (!placed) return;
        while (!stop_.load(std::memory_order_relaxed)) {}
      });
    } catch (const std::system_error&) {
      return;  // no thread: the destructor gives the calling thread its cores back
    }
    while (started_.load() == 0) std::this_thread::yield();
    kept_ = started_.load() > 0 && pthread_getcpuclockid(spinner_.native_handle(), &spinnerClock_) == 0;
  }
  ~CoreKeptAwake() {
    stop_.store(true);
    if (spinner_.joinable()) spinner_.join();
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof(saved_), &saved_);
  }
  CoreKeptAwake(const CoreKeptAwake&) = delete;
  CoreKeptAwake& operator=(const CoreKeptAwake&) = delete;

  bool Kept() const { return kept_; }
  // The CPU the spinner has used so far, in seconds.
  double SpinnerCpuSeconds() const { return CpuSeconds(spinnerClock_); }

private:
  cpu_set_t saved_{};
  bool pinned_ = false;
  bool kept_ = false;
  std::atomic<int> started_{0};  // 1 when the spinner runs in the idle class on the core, -1 when it could not
  std::atomic<bool> stop_{false};
  clockid_t spinnerClock_{};
  std::thread spinner_;
};

// ---- OpenProject: in a fresh process --------------------------------------------------------------

// The child's part: opens `count` DTMs from `folder` and prints its figures. Exit status 0 when all
// opened.
int OpenInThisProcess(const std::string& folder, int count) {
  Plant plant;
  if (!plant.UseBuildRegistry(KV_BUILD_REGISTRY, plant.error)) return 1;
  const double rss0 = ResidentBytes();
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds();
  double rss1 = 0;
  for (int i = 0; i < count; ++i) {
    if (!plant.OpenOne(folder, i, 20)) return 1;
    if (i == 0) rss1 = ResidentBytes();
  }
  const double spentCpu = ProcessCpuSeconds() - cpu;
  const double spentWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::printf("open_wall_s=%.4f open_cpu_s=%.4f rss0_mb=%.2f rss1_mb=%.2f rssn_mb=%.2f\n", spentWall, spentCpu,
              rss0 / kMegabyte, rss1 / kMegabyte, ResidentBytes() / kMegabyte);
  std::fflush(stdout);
  return 0;
}

std::string& SelfPath() {
  static std::string path;
  return path;
}

void BM_OpenProject(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string error;
  if (!SavedPlant::Instance().Ensure(count, error)) return state.SkipWithError(error.c_str());
  double wall = 0, cpu = 0, rss0 = 0, rss1 = 0, rssN = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild(
        {SelfPath(), "--kv-plant-open", SavedPlant::Instance().Folder(), std::to_string(count)}, KV_BUILD_REGISTRY);
    if (run.status != 0 || Field(run.output, "open_cpu_s") < 0) {
      state.SkipWithError("the plant does not open in a fresh process");
      return;
    }
    state.SetIterationTime(Field(run.output, "open_wall_s"));
    wall = Field(run.output, "open_wall_s");
    cpu = Field(run.output, "open_cpu_s");
    rss0 = Field(run.output, "rss0_mb");
    rss1 = Field(run.output, "rss1_mb");
    rssN = Field(run.output, "rssn_mb");
  }
  const double perFurther = count > 1 ? (rssN - rss1) / (count - 1) : 0;
  state.counters["open_wall_s"] = wall;
  state.counters["open_cpu_s"] = cpu;  // goal for 200: <= 2
  state.counters["rss_0_dtms_MB"] = rss0;
  state.counters["rss_1_dtm_MB"] = rss1;
  state.counters["rss_all_MB"] = rssN;
  state.counters["MB_per_further_dtm"] = perFurther;  // goal <= 2
  const std::string n = std::to_string(count);
  Judge("open_cpu_" + n, "opening " + n + " DTMs <= 2 s CPU",
        Number(cpu, 2) + " s CPU, " + Number(wall, 2) +
            " s wall (the first DTM with the libraries: " + Number(rss1 - rss0) + " MB)",
        cpu <= 2.0);
  Judge("open_rss_" + n, "resident per further DTM (" + n + " DTMs) <= 2 MB",
        Number(perFurther, 2) + " MB (0 DTMs " + Number(rss0) + " MB, 1 DTM " + Number(rss1) + " MB, " + n + " DTMs " +
            Number(rssN) + " MB)",
        perFurther <= 2.0);
}
BENCHMARK(BM_OpenProject)
    ->ArgName("dtms")
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Observe: 1 Hz at 20 ms -----------------------------------------------------------------------

constexpr uint32_t kObserveMs = 3000;
constexpr int kObserveWindows = 3;

void BM_Observe(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string error;
  if (!SavedPlant::Instance().Ensure(count, error)) return state.SkipWithError(error.c_str());
  Plant plant;
  if (!plant.Open(SavedPlant::Instance().Folder(), count, 20) || !plant.GoOnline())
    return state.SkipWithError(plant.error.c_str());
  double core = 0, idleCore = 0, cyclesPerS = 0, transactionsPerS = 0, wakesPerS = 0;
  std::vector<double> windows;       // the share of each measured window
  std::vector<double> awakeWindows;  // the same with the loop's core kept from halting
  uint32_t overruns = 0, refusals = 0;
  for (auto _ : state) {
    // Baseline: the same DTMs online and idle.
    { QtLoop probe; }
    SettlePostReads(plant.loop);
    double cpu = ProcessCpuSeconds();
    auto wall = std::chrono::steady_clock::now();
    RunLoopFor(plant.loop, kObserveMs);
    { QtLoop probe; }
    idleCore = (ProcessCpuSeconds() - cpu) /
               std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() * 100.0;
    // Each DTM on its own 1 s timer, the timers' starts spread over the second; measured from the
    // second after, when every DTM observes.
    std::vector<TimerId> timers;
    for (std::size_t i = 0; i < plant.stations.size(); ++i) {
      Station* s = &plant.stations[i];
      const auto offset = static_cast<uint32_t>(i * 1000 / plant.stations.size());
      plant.loop.StartSingleShot(offset, [&plant, &timers, &overruns, &refusals, s] {
        auto tick = [&overruns, &refusals, s] {
          if (!s->CycleDone())
            ++overruns;
          else if (!s->StartCycle())
            ++refusals;
        };
        tick();
        timers.push_back(plant.loop.StartTimer(1000, tick));
      });
    }
    RunLoopFor(plant.loop, 1000);
    const auto cyclesNow = [&plant] {
      uint32_t cycles = 0;
      for (Station& s : plant.stations) cycles += s.cycles;
      return cycles;
    };
    // Three windows one after the other: the median is the figure, so that one window in which
    // the machine's host takes the core for itself does not make it alone.
    const uint32_t cyclesBefore = cyclesNow();
    const uint64_t transactionsBefore = plant.Transactions();
    const double wakesBefore = ThreadWakes();
    const auto measuredFrom = std::chrono::steady_clock::now();
    windows.clear();
    for (int w = 0; w < kObserveWindows; ++w) {
      cpu = ProcessCpuSeconds();
      wall = std::chrono::steady_clock::now();
      RunLoopFor(plant.loop, kObserveMs);
      windows.push_back((ProcessCpuSeconds() - cpu) /
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() * 100.0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - measuredFrom).count();
    core = Median(windows);
    wakesPerS = (ThreadWakes() - wakesBefore) / seconds;
    const uint32_t cycles = cyclesNow();
    cyclesPerS = (cycles - cyclesBefore) / seconds;
    transactionsPerS = static_cast<double>(plant.Transactions() - transactionsBefore) / seconds;
    // The same again with the loop's core kept from halting between its wakes, the spinner's own
    // CPU left out: what the DTMs' work costs where nothing has gone cold since the last wake.
    awakeWindows.clear();
    if (CoreKeptAwake awake; awake.Kept()) {
      RunLoopFor(plant.loop, 1000);
      for (int w = 0; w < kObserveWindows; ++w) {
        cpu = ProcessCpuSeconds() - awake.SpinnerCpuSeconds();
        wall = std::chrono::steady_clock::now();
        RunLoopFor(plant.loop, kObserveMs);
        awakeWindows.push_back((ProcessCpuSeconds() - awake.SpinnerCpuSeconds() - cpu) /
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() * 100.0);
      }
    }
    for (TimerId t : timers) plant.loop.StopTimer(t);
    (void)plant.Wait(20000);  // the last cycles end; one that does not counts as an overrun
    if (cycles == cyclesBefore) {
      Judge("observe_" + std::to_string(count),
            std::to_string(count) + " DTMs observed at 1 Hz x 5 values <= 15 % of a core",
            "no read cycle ended in " + std::to_string(kObserveMs) + " ms (" + Number(core) + " % of a core, " +
                std::to_string(overruns) + " ticks found the last cycle still reading)",
            false);
      state.SkipWithError("the DTMs did not read their values");
      return;
    }
  }
  state.counters["core_percent"] = core;  // goal for 200: <= 15
  state.counters["idle_core_percent"] = idleCore;
  if (!awakeWindows.empty()) state.counters["awake_core_percent"] = Median(awakeWindows);
  state.counters["cycles_per_s"] = cyclesPerS;
  state.counters["transactions_per_s"] = transactionsPerS;
  state.counters["wakes_per_s"] = wakesPerS;  // the loop thread's waits
  state.counters["overruns"] = overruns;      // a DTM's tick found its last cycle still reading
  state.counters["refusals"] = refusals;      // the engine refused a read the tick started
  const std::string n = std::to_string(count);
  const auto [lowest, highest] = std::minmax_element(windows.begin(), windows.end());
  Judge("observe_" + n, n + " DTMs observed at 1 Hz x 5 values <= 15 % of a core",
        Number(core) + " % (median of " + std::to_string(windows.size()) + " windows of " +
            std::to_string(kObserveMs / 1000) + " s: " + Number(*lowest) + "-" + Number(*highest) + " %; idle online " +
            Number(idleCore) + " %; " + Number(transactionsPerS) + " transactions/s, " + Number(wakesPerS, 0) +
            " wakes of the loop's thread/s, " + std::to_string(overruns) +
            " ticks that found the last cycle still reading, " + std::to_string(refusals) + " refused; " +
            (awakeWindows.empty() ? std::string("the core could not be kept from halting")
                                  : "with the core kept from halting " + Number(Median(awakeWindows)) + " %") +
            ")",
        core <= 15.0);
}
BENCHMARK(BM_Observe)->ArgName("dtms")->Arg(10)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- CPU per transaction at latency 0 and 20 ms ---------------------------------------------------

constexpr uint32_t kBackToBackMs = 2000;

// Reads back to back for `ms` of wall time: each station starts its next cycle when its last one
// ended. False when a read was refused or did not end.
bool ReadBackToBack(Plant& plant, uint32_t ms) {
  bool refused = false;
  const uint32_t start = plant.loop.GetTickCount();
  for (Station& s : plant.stations) refused |= !s.StartCycle();
  const bool ended = WaitUntil(
                         plant.loop,
                         [&] {
                           const bool more = plant.loop.GetTickCount() - start < ms;
                           bool all = true;
                           for (Station& s : plant.stations) {
                             if (!s.CycleDone())
                               all = false;
                             else if (more && !refused)
                               refused |= !s.StartCycle(), all = false;
                           }
                           return refused || (!more && all);
                         },
                         ms + 60000, {}, WaitPasses::OnWork) == WaitResult::Done;
  return ended && !refused;
}

// The process's CPU per wake of the loop after `ms` of sleep, each wake running `work` (nothing: the
// floor that every transaction at a device latency pays once, whatever it works on).
double CpuPerWakeUs(MessageLoop& loop, uint32_t ms, const std::function<void()>& work = {}) {
  constexpr int kWakes = 50;
  SettlePostReads(loop);
  int woken = 0;
  std::function<void()> wake = [&] {
    if (work) work();
    if (++woken < kWakes) loop.StartSingleShot(ms, wake);
  };
  const double cpu = ProcessCpuSeconds();
  loop.StartSingleShot(ms, wake);
  if (WaitUntil(
          loop, [&] { return woken == kWakes; }, ms * kWakes + 10000, {}, WaitPasses::OnWork) != WaitResult::Done)
    return 0.0;
  return (ProcessCpuSeconds() - cpu) / kWakes * 1e6;
}

// One chain of dependent cache lines per DTM, each on pages of its own scattered over an area of
// its own, about as densely as a DTM's transaction finds its data (8 lines a page). Walked after a
// wait, they show what this machine charges for memory fetched again, apart from any DTM's work.
class ColdLines {
public:
  ColdLines(int chains, int lines) : lines_(lines) {
    constexpr std::size_t kPage = 4096, kLine = 64, kLinesPerPage = 8, kSpread = 16;
    const std::size_t pages = (static_cast<std::size_t>(lines) + kLinesPerPage - 1) / kLinesPerPage;
    std::mt19937 random(1);
    for (int c = 0; c < chains; ++c) {
      const std::size_t areaPages = pages * kSpread;
      areas_.push_back(std::make_unique<char[]>(areaPages * kPage));
      char* area = areas_.back().get();
      std::vector<std::size_t> order(areaPages);
      for (std::size_t i = 0; i < areaPages; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      std::vector<char*> chain;
      for (int l = 0; l < lines; ++l)
        chain.push_back(area + order[l % pages] * kPage + (l / pages) * kLine * (kPage / kLine / kLinesPerPage));
      std::shuffle(chain.begin(), chain.end(), random);
      for (int l = 0; l < lines; ++l) std::memcpy(chain[l], &chain[(l + 1) % lines], sizeof(char*));
      heads_.push_back(chain.front());
    }
  }
  // Walks every chain once, each load waiting for the one before, as a transaction's pointers do.
  void WalkAll() {
    for (char* p : heads_) {
      for (int l = 0; l < lines_; ++l) std::memcpy(&p, p, sizeof(char*));
      benchmark::DoNotOptimize(p);
    }
  }

private:
  int lines_;
  std::vector<std::unique_ptr<char[]>> areas_;
  std::vector<char*> heads_;
};

// The same for a plain sleep of the thread, with no loop: what the machine itself charges a wake.
double CpuPerBareSleepUs(uint32_t ms) {
  constexpr int kWakes = 50;
  const double cpu = ProcessCpuSeconds();
  for (int i = 0; i < kWakes; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return (ProcessCpuSeconds() - cpu) / kWakes * 1e6;
}

std::map<std::string, double>& PerTransaction() {
  static std::map<std::string, double> figures;
  return figures;
}

// The chains of cold lines walked per DTM beside the transactions at 20 ms.
constexpr int kColdLines[] = {50, 250};

// "50 cold lines per DTM 13.0 us per DTM (0.31 us walked back to back), 250 cold lines ..." for the
// judge's line.
std::string ColdLinesFigures(const std::string& dtms) {
  std::string text;
  for (int lines : kColdLines) {
    if (!text.empty()) text += ", ";
    text += std::to_string(lines) + " cold lines per DTM " +
            Number(PerTransaction()["cold " + std::to_string(lines) + "/" + dtms]) + " us per DTM (" +
            Number(PerTransaction()["warm " + std::to_string(lines) + "/" + dtms], 2) + " us walked back to back)";
  }
  return text;
}

void BM_ReadCpuPerTransaction(benchmark::State& state) {
  const auto latency = static_cast<uint32_t>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  std::string error;
  if (!SavedPlant::Instance().Ensure(count, error)) return state.SkipWithError(error.c_str());
  Plant plant;
  if (!plant.Open(SavedPlant::Instance().Folder(), count, latency) || !plant.GoOnline())
    return state.SkipWithError(plant.error.c_str());
  double perTransaction = 0, wakesPerTransaction = 0;
  uint64_t transactions = 0;
  for (auto _ : state) {
    const uint64_t before = plant.Transactions();
    const double cpu = ProcessCpuSeconds();
    const double wakes = ThreadWakes();
    if (!ReadBackToBack(plant, kBackToBackMs)) {
      state.SkipWithError("the back-to-back reads failed");
      return;
    }
    transactions = plant.Transactions() - before;
    const double n = static_cast<double>(transactions);
    perTransaction = transactions ? (ProcessCpuSeconds() - cpu) / n * 1e6 : 0.0;
    wakesPerTransaction = transactions ? (ThreadWakes() - wakes) / n : 0.0;
  }
  state.counters["cpu_us_per_transaction"] = perTransaction;
  state.counters["wakes_per_transaction"] = wakesPerTransaction;  // of the loop's thread
  state.counters["transactions"] = static_cast<double>(transactions);
  const std::string n = std::to_string(count);
  PerTransaction()[std::to_string(latency) + "/" + n] = perTransaction;
  PerTransaction()["wakes " + std::to_string(latency) + "/" + n] = wakesPerTransaction;
  if (latency > 0) {
    const double floor = CpuPerWakeUs(plant.loop, latency);
    const double sleep = CpuPerBareSleepUs(latency);
    state.counters["bare_wake_cpu_us"] = floor;
    state.counters["bare_sleep_cpu_us"] = sleep;
    PerTransaction()["wake/" + n] = floor;
    PerTransaction()["sleep/" + n] = sleep;
    // The same wakes, each walking one chain of cold lines per DTM: the share of a wake and the
    // walk, per DTM, beside the transactions that share a wake as the DTMs' do.
    for (int lines : kColdLines) {
      ColdLines cold(count, lines);
      const double us = CpuPerWakeUs(plant.loop, latency, [&] { cold.WalkAll(); }) / count;
      state.counters["cold_" + std::to_string(lines) + "_lines_us"] = us;
      PerTransaction()["cold " + std::to_string(lines) + "/" + n] = us;
      // The same chains walked with no wait between the walks, minus the loop's passes without one:
      // what the walk costs where the lines stayed in the caches since the last walk.
      const double warm = (CpuPerWakeUs(plant.loop, 0, [&] { cold.WalkAll(); }) - CpuPerWakeUs(plant.loop, 0)) / count;
      state.counters["warm_" + std::to_string(lines) + "_lines_us"] = warm;
      PerTransaction()["warm " + std::to_string(lines) + "/" + n] = warm;
    }
  }
  const auto zero = PerTransaction().find("0/" + n);
  const auto twenty = PerTransaction().find("20/" + n);
  if (zero != PerTransaction().end() && twenty != PerTransaction().end() && zero->second > 0)
    Judge("latency_" + n, "CPU per transaction at 20 ms <= 2 x at latency 0 (" + n + " DTMs)",
          Number(twenty->second) + " us at 20 ms, " + Number(zero->second) + " us at 0: " +
              Number(twenty->second / zero->second, 2) + " x; " + Number(PerTransaction()["wakes 20/" + n], 2) +
              " wakes of the loop's thread per transaction at 20 ms (alone, a wake of the loop after 20 ms costs " +
              Number(PerTransaction()["wake/" + n]) + " us, of a plain sleep " +
              Number(PerTransaction()["sleep/" + n]) + " us; a wake walking " + ColdLinesFigures(n) + ")",
          twenty->second <= 2 * zero->second);
}
BENCHMARK(BM_ReadCpuPerTransaction)
    ->ArgNames({"latency_ms", "dtms"})
    ->Args({0, 1})
    ->Args({20, 1})
    ->Args({0, 10})
    ->Args({20, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- the first DTM of a fresh process ------------------------------------------------------------

void BM_FirstDtmFreshProcess(benchmark::State& state) {
  std::vector<double> first, later;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      const ChildRun run = RunChild({KV_FIRST_DTM_PROBE}, KV_BUILD_REGISTRY);
      const double us = Field(run.output, "first_us");
      if (run.status != 0 || us < 0 || Field(run.output, "later_us") < 0) {
        state.SkipWithError("the probe did not start its DTMs");
        return;
      }
      first.push_back(us / 1000.0);
      later.push_back(Field(run.output, "later_us") / 1000.0);
    }
    state.SetIterationTime(Median(first) / 1000.0);
  }
  state.counters["first_ms_median"] = Median(first);  // goal <= 20
  state.counters["later_ms_median"] = Median(later);
  Judge("first_dtm", "first DTM in a fresh process <= 20 ms wall (median of 20)",
        Number(Median(first)) + " ms (a second DTM in the same processes " + Number(Median(later)) + " ms)",
        Median(first) <= 20.0);
}
BENCHMARK(BM_FirstDtmFreshProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- instructions per transaction (callgrind) -----------------------------------------------------

// The child's measured part: `cycles` read cycles of every station, back to back. Callgrind
// collects inside this function only.
__attribute__((noinline)) bool MeasuredPlantReads(Plant& plant, int cycles) {
  for (int i = 0; i < cycles; ++i) {
    for (Station& s : plant.stations)
      if (!s.StartCycle()) return false;
    if (!plant.Wait(60000)) return false;
  }
  return true;
}

// The child's part: two DTMs at latency 0, online, then `cycles` read cycles; prints the
// transactions of the cycles.
int ReadsInThisProcess(const std::string& folder, int cycles) {
  Plant plant;
  if (!plant.Open(folder, 2, 0) || !plant.GoOnline()) return 1;
  const uint64_t before = plant.Transactions();
  if (!MeasuredPlantReads(plant, cycles)) return 1;
  std::printf("transactions=%llu\n", static_cast<unsigned long long>(plant.Transactions() - before));
  std::fflush(stdout);
  return 0;
}

// What a transaction's work consists of besides its instructions, counted by callgrind as calls
// of the functions that do it: a regression shows where it comes from. The functions are out of
// line in the optimised build (a copy is made through the object's virtual copy), so their calls
// are what the program does.
struct CountedCall {
  const char* key;       // the benchmark's counter, per transaction
  const char* text;      // how the goals' summary names it
  const char* function;  // the function's name as callgrind writes it; ending in "(": every overload
};
constexpr CountedCall kCountedCalls[] = {
    {"heap_allocations", "heap allocations", "malloc"},
    {"pool_allocations", "pool allocations", "SmallBlockPool::Allocate("},
    {"variable_copies", "copies of a variable", "CDDVariable::CDDVariable(CDDVariable const&)"},
    {"variable_assignments", "variables assigned", "CDDVariable::CopyFrom(CDDVariable const&)"},
    {"definition_copies", "copies of a definition", "CDDDefinition::CDDDefinition(CDDDefinition const&)"},
};
constexpr std::size_t kCounted = std::size(kCountedCalls);

struct CountedRun {
  double instructions = -1;
  double transactions = 0;
  double calls[kCounted] = {};
};

bool CallsOf(const std::string& name, std::string_view function) {
  return function.back() == '(' ? name.rfind(function, 0) == 0 : name == function;
}

// Reads a callgrind profile: its total and how often the counted functions were called. A called
// function's name is written in full the first time ("cfn=(7) name") and by its number after that.
void ReadProfile(const std::string& path, CountedRun& counted) {
  std::ifstream profile(path);
  std::map<std::string, std::string> names;  // "(7)" -> name
  int callee = -1;                           // index into kCountedCalls of the last cfn=, or -1
  for (std::string line; std::getline(profile, line);) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
      counted.instructions = std::atof(line.c_str() + 7 + (line[0] == 's' ? 1 : 0));
    } else if (line.rfind("fn=", 0) == 0 || line.rfind("cfn=", 0) == 0) {
      const std::string rest = line.substr(line.find('=') + 1);
      const std::size_t close = rest.find(')');
      std::string name = rest;
      if (!rest.empty() && rest[0] == '(' && close != std::string::npos) {
        const std::string id = rest.substr(0, close + 1);
        name = close + 1 < rest.size() ? rest.substr(close + 2) : names[id];
        if (close + 1 < rest.size()) names[id] = name;
      }
      // A recursion's deeper levels are named apart ("name'2").
      if (const std::size_t level = name.rfind('\'');
          level != std::string::npos && name.find_first_not_of("0123456789", level + 1) == std::string::npos)
        name.resize(level);
      callee = -1;
      if (line[0] == 'c')
        for (std::size_t i = 0; i < kCounted; ++i)
          if (CallsOf(name, kCountedCalls[i].function)) callee = static_cast<int>(i);
    } else if (line.rfind("calls=", 0) == 0) {
      if (callee >= 0) counted.calls[callee] += std::atof(line.c_str() + 6);
      callee = -1;
    }
  }
}

// The instructions and counted calls of a child run with `cycles` read cycles, and its
// transactions; false when the run failed.
bool CountedReads(int cycles, CountedRun& counted) {
  const std::string out = SavedPlant::Instance().Folder() + "/reads_" + std::to_string(cycles) + ".cg";
  const ChildRun run = RunChild(
      {"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=*MeasuredPlantReads*",
       SelfPath(), "--kv-plant-reads", SavedPlant::Instance().Folder(), std::to_string(cycles)},
      KV_BUILD_REGISTRY);
  counted.transactions = Field(run.output, "transactions");
  ReadProfile(out, counted);
  return run.status == 0 && counted.transactions > 0 && counted.instructions > 0;
}

void BM_InstructionsPerTransaction(benchmark::State& state) {
  if (access("/usr/bin/valgrind", X_OK) != 0) return state.SkipWithError("valgrind is not installed");
  std::string error;
  if (!SavedPlant::Instance().Ensure(2, error)) return state.SkipWithError(error.c_str());
  CountedRun few, many;
  for (auto _ : state) {
    if (!CountedReads(2, few) || !CountedReads(6, many) || many.transactions <= few.transactions) {
      state.SkipWithError("the counted reads failed");
      return;
    }
  }
  const double transactions = many.transactions - few.transactions;
  const double perTransaction = (many.instructions - few.instructions) / transactions;
  state.counters["instructions_per_transaction"] = perTransaction;  // goal <= 150,000
  state.counters["two_cycles_per_transaction"] = few.instructions / few.transactions;
  std::string calls;
  for (std::size_t i = 0; i < kCounted; ++i) {
    const double per = (many.calls[i] - few.calls[i]) / transactions;
    state.counters[std::string(kCountedCalls[i].key) + "_per_transaction"] = per;
    calls += (i == 0 ? "; per transaction " : ", ") + Number(per) + " " + kCountedCalls[i].text;
  }
  Judge("instructions", "instructions per transaction <= 150,000",
        Number(perTransaction, 0) + " (difference of 6 and 2 read cycles of 2 DTMs; 2 cycles alone " +
            Number(few.instructions / few.transactions, 0) + " per transaction" + calls + ")",
        perTransaction <= 150000);
}
BENCHMARK(BM_InstructionsPerTransaction)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- memory touched per transaction (valgrind's lackey) -------------------------------------------

// Written once before and once after the traced cycle: the trace's filter (kv_touched_memory) counts
// what lies between the two accesses. (A store, since valgrind drops a load whose value is unused.)
volatile char g_touchMarker[64];
volatile char g_warmMarker[64];  // likewise, around the other DTM's cycle before it

// The child's part for scripts/profile.sh touched: two DTMs at latency 0, online and warmed by two
// cycles; writes the process's mappings to `maps`, then marks one read cycle of the second DTM as a
// warm-up and one of the first as the measured cycle. Tells the filter, on standard error (where the
// trace goes), the markers' addresses and the cycle's transactions, each on a line of its own:
// valgrind may have written part of a trace line before.
int TouchInThisProcess(const std::string& folder, const std::string& maps) {
  Plant plant;
  if (!plant.Open(folder, 2, 0) || !plant.GoOnline() || !MeasuredPlantReads(plant, 2)) return 1;
  {
    std::ifstream in("/proc/self/maps");
    std::ofstream out(maps);
    if (!(out << in.rdbuf())) return 1;
  }
  // The other DTM's cycle first, as a warm-up: what the measured cycle touches beside it is the
  // measured DTM's own.
  std::fprintf(stderr, "\nwarm=%p\n", static_cast<void*>(const_cast<char*>(g_warmMarker)));
  g_warmMarker[0] = 1;
  if (!plant.stations.back().StartCycle() || !plant.Wait(60000)) return 1;
  g_warmMarker[0] = 1;
  std::fprintf(stderr, "\nmarker=%p\n", static_cast<void*>(const_cast<char*>(g_touchMarker)));
  Station& station = plant.stations.front();
  const uint64_t before = station.Transactions();
  g_touchMarker[0] = 1;
  if (!station.StartCycle() || !plant.Wait(60000)) return 1;
  g_touchMarker[0] = 1;
  std::fprintf(stderr, "\ntransactions=%llu\n", static_cast<unsigned long long>(station.Transactions() - before));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SelfPath() = std::filesystem::canonical("/proc/self/exe").string();
  QCoreApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--kv-plant-open") return OpenInThisProcess(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "--kv-plant-reads") return ReadsInThisProcess(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "--kv-plant-touch") return TouchInThisProcess(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--kv-plant-save") {
    std::string error;
    if (SavedPlant::SaveInto(argv[2], std::atoi(argv[3]), error)) return 0;
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!Goals().empty()) {
    std::printf("\nGoals of the plant case:\n");
    for (const auto& [key, goal] : Goals())
      std::printf("  %-62s %-7s %s\n", goal.text.c_str(), goal.holds ? "holds" : "misses", goal.figure.c_str());
  }
  return 0;
}
