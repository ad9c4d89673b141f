// Speed and memory of the processing engine, measured on the engine's own test fakes (a scripted
// bridge in front of a simulated device, recording fakes of the other parts) and a synthetic package
// of bare Float variables made in process.
//
// Every benchmark reports, besides Google Benchmark's times:
//   cpu_us     CPU time per operation in microseconds (process CPU clock),
//   x_ref      that time divided by the reference workload's (a fixed amount of plain C++ work
//              measured in the same run), so that runs on different machines compare,
//   allocs     heap allocations per operation.
// The memory benchmarks report heap bytes and resident bytes per engine instance instead.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/foundation/CDDMemoryStream.h"

// ---- heap accounting: every allocation of the process passes here ----------------------------------

namespace {

// Plain counters: the benchmarks run on one thread, and a locked add per allocation would cost more
// than some of the operations measured.
int64_t g_Allocations = 0;
int64_t g_LiveBytes = 0;

// The block's size is kept in front of it, so that the live byte count stays exact.
constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAllocate(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  ++g_Allocations;
  g_LiveBytes += static_cast<int64_t>(size);
  return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* pointer) noexcept {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  g_LiveBytes -= static_cast<int64_t>(*static_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return CountedAllocate(size); }
void* operator new[](size_t size) { return CountedAllocate(size); }
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer, size_t) noexcept { CountedFree(pointer); }

namespace {

using namespace bridgetest;

double ProcessCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// ---- the reference workload ----------------------------------------------------------------------------

// A fixed amount of ordinary work (map inserts, string building, lookups): its CPU time in this run.
double ReferenceNanoseconds() {
  static const double reference = [] {
    double best = 1e300;
    for (int round = 0; round < 20; ++round) {
      const double start = ProcessCpuNanoseconds();
      std::map<std::string, int> table;
      for (int i = 0; i < 200; ++i) table["item" + std::to_string(i * 7919 % 1000)] = i;
      int sum = 0;
      for (int i = 0; i < 200; ++i) sum += table.count("item" + std::to_string(i));
      benchmark::DoNotOptimize(sum);
      best = std::min(best, ProcessCpuNanoseconds() - start);
    }
    return best;
  }();
  return reference;
}

// Measures the loop of a benchmark: CPU time and allocations per operation, ratio to the reference.
class Meter {
public:
  Meter() : m_Start(ProcessCpuNanoseconds()), m_Allocations(g_Allocations) { ReferenceNanoseconds(); }
  void Report(benchmark::State& state) {
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    const double perOp = (ProcessCpuNanoseconds() - m_Start) / n;
    state.counters["cpu_us"] = perOp / 1000.0;
    state.counters["x_ref"] = perOp / ReferenceNanoseconds();
    state.counters["allocs"] = static_cast<double>(g_Allocations - m_Allocations) / n;
  }

private:
  double m_Start;
  int64_t m_Allocations;
};

// ---- the synthetic package -----------------------------------------------------------------------------

constexpr int32_t kReadOne = 100000;    // reads variable 1 alone
constexpr int32_t kReadFour = 100001;   // reads variables 2 .. 5
constexpr int32_t kReadEight = 100002;  // reads variables 6 .. 13
constexpr int32_t kWriteOne = 100003;   // writes variable 1

std::string VariableName(int32_t id) { return "VAR_" + std::to_string(id); }

CDDVariable FloatVariable(int32_t id) {
  CDDVariable variable(Def(id, VariableName(id).c_str()));
  variable.setTypeInfo(new CDDType(ddvTFloat));
  variable.putValue(CDDCommonVariant(0.0f));
  return variable;
}

// `count` bare Float variables (ids 1 ..) and the read and write commands above.
std::unique_ptr<BridgeTestEngine> MakeEngine(int32_t count) {
  auto engine = std::make_unique<BridgeTestEngine>();
  for (int32_t id = 1; id <= count; ++id) engine->Add(FloatVariable(id));
  auto readCommand = [&](int32_t commandId, int32_t first, int32_t last) {
    std::vector<CDDDataItem> reply;
    std::vector<CDDDefinition> carried;
    for (int32_t id = first; id <= last; ++id) {
      const CDDDefinition definition = Def(id, VariableName(id).c_str());
      reply.push_back(Ref(definition));
      carried.push_back(definition);
    }
    const std::string name = "READ_" + std::to_string(commandId);
    engine->Add(Command(commandId, name.c_str(), i_ddcoTRead, {{0, {}, reply}}));
    engine->Carries(Def(commandId, name.c_str(), i_ddoKCommandDef), 0, true, carried);
  };
  readCommand(kReadOne, 1, 1);
  readCommand(kReadFour, 2, 5);
  readCommand(kReadEight, 6, 13);
  const CDDDefinition one = Def(1, VariableName(1).c_str());
  engine->Add(Command(kWriteOne, "WRITE_ONE", i_ddcoTWrite, {{0, {Ref(one)}, {}}}));
  engine->Carries(Def(kWriteOne, "WRITE_ONE", i_ddoKCommandDef), 0, false, {one});
  return engine;
}

constexpr int32_t kItems = 420;

// A started engine whose device answers every read.
std::unique_ptr<BridgeTestEngine> StartedEngine() {
  std::unique_ptr<BridgeTestEngine> engine = MakeEngine(kItems);
  if (!engine->Start()) std::abort();
  engine->items.clear();   // the package's copies, only needed to register them
  engine->SetFDTState(7);  // the device is reached over the bus
  for (int32_t id = 1; id <= 13; ++id) engine->bridge.deviceValues[id] = CDDCommonVariant(1.5f * id);
  return engine;
}

// What the fakes record grows with every call: dropped between operations.
void ForgetRecords(BridgeTestEngine& engine) {
  engine.bridge.calls.clear();
  engine.model->calls.clear();
  engine.gui.shown.clear();
  engine.gui.signals.clear();
  engine.log.Clear();
}

// ---- reads and writes ----------------------------------------------------------------------------------

// An online read of a variable whose read command's reply carries 1, 4 or 8 variables: the value is
// made unavailable first, so that every read goes to the device.
void BM_OnlineRead(benchmark::State& state) {
  std::unique_ptr<BridgeTestEngine> engine = StartedEngine();
  const int32_t replies = static_cast<int32_t>(state.range(0));
  CDDDefinition variable = Def(replies == 1 ? 1 : replies == 4 ? 2 : 6, "");
  variable = *std::unique_ptr<CDDDefinition>(engine->online.DefinitionById(variable.getID()));
  const CDDCommonVariant expected = engine->bridge.deviceValues[variable.getID()];
  Meter meter;
  for (auto _ : state) {
    engine->online.SetVariableAvailable(false, &variable);
    std::unique_ptr<CDDVariable> read(engine->model->ReadVariable(DD_ACCESS_ONLINE, &variable));
    if (!read || engine->bridge.BusCalls() != 1 || !(*read->getValuePlain() == expected)) {
      state.SkipWithError("the read did not take the device's value");
      break;
    }
    ForgetRecords(*engine);
  }
  meter.Report(state);
}
BENCHMARK(BM_OnlineRead)->Arg(1)->Arg(4)->Arg(8);

void BM_OnlineWrite(benchmark::State& state) {
  std::unique_ptr<BridgeTestEngine> engine = StartedEngine();
  CDDDefinition variable = *std::unique_ptr<CDDDefinition>(engine->online.DefinitionById(1));
  float value = 0;
  Meter meter;
  for (auto _ : state) {
    value += 1.0f;
    engine->model->WriteVariableValue(DD_ACCESS_ONLINE, &variable, CDDCommonVariant(value));
    if (engine->bridge.BusCalls() != 1 || !(engine->bridge.deviceValues[1] == CDDCommonVariant(value))) {
      state.SkipWithError("the write did not reach the device");
      break;
    }
    ForgetRecords(*engine);
  }
  meter.Report(state);
}
BENCHMARK(BM_OnlineWrite);

// The baseline of the reads: an offline read never reaches the device.
void BM_OfflineRead(benchmark::State& state) {
  std::unique_ptr<BridgeTestEngine> engine = StartedEngine();
  CDDDefinition variable = *std::unique_ptr<CDDDefinition>(engine->offline.DefinitionById(1));
  Meter meter;
  for (auto _ : state) {
    std::unique_ptr<CDDVariable> read(engine->model->ReadVariable(DD_ACCESS_OFFLINE, &variable));
    if (!read || engine->bridge.BusCalls() != 0) {
      state.SkipWithError("the offline read failed or reached the device");
      break;
    }
    ForgetRecords(*engine);
  }
  meter.Report(state);
}
BENCHMARK(BM_OfflineRead);

// ---- start-up and the data-set stream ------------------------------------------------------------------

// Binding the package and building the catalog of 420 items (the engine's construction excluded).
void BM_StartUp(benchmark::State& state) {
  double cpu = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<BridgeTestEngine> engine = MakeEngine(static_cast<int32_t>(state.range(0)));
    state.ResumeTiming();
    const double start = ProcessCpuNanoseconds();
    const int64_t allocationsBefore = g_Allocations;
    if (!engine->Start()) state.SkipWithError("catalog not built");
    cpu += ProcessCpuNanoseconds() - start;
    allocations += g_Allocations - allocationsBefore;
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["cpu_us"] = cpu / n / 1000.0;
  state.counters["x_ref"] = cpu / n / ReferenceNanoseconds();
  state.counters["allocs"] = static_cast<double>(allocations) / n;
}
BENCHMARK(BM_StartUp)->Arg(kItems)->Unit(benchmark::kMillisecond);

void BM_DataSetStreamSave(benchmark::State& state) {
  std::unique_ptr<BridgeTestEngine> engine = StartedEngine();
  Meter meter;
  for (auto _ : state) {
    CDDOMemoryStream out(64 * 1024, 64 * 1024);
    engine->offline.WriteStream(out);
    // The version, a record per item and the closing record.
    if (out.pcount() < static_cast<std::streamsize>(kItems * sizeof(int32_t))) {
      state.SkipWithError("the stream lacks the items");
      break;
    }
  }
  meter.Report(state);
}
BENCHMARK(BM_DataSetStreamSave);

void BM_DataSetStreamLoad(benchmark::State& state) {
  std::unique_ptr<BridgeTestEngine> engine = StartedEngine();
  CDDVariable* first = engine->offline.FindStoredObjectById(1)->CastToVariable();
  first->putValue(CDDCommonVariant(42.0f));
  CDDOMemoryStream out(64 * 1024, 64 * 1024);
  engine->offline.WriteStream(out);
  const std::string bytes(out.str(), static_cast<size_t>(out.pcount()));
  Meter meter;
  for (auto _ : state) {
    state.PauseTiming();
    engine->offline.FindStoredObjectById(1)->CastToVariable()->putValue(CDDCommonVariant(0.0f));
    state.ResumeTiming();
    CDDIMemoryStream in(bytes.data(), bytes.size());
    engine->offline.ReadStream(in);
    if (!(*engine->offline.FindStoredObjectById(1)->CastToVariable()->getValuePlain() == CDDCommonVariant(42.0f))) {
      state.SkipWithError("the stream's value was not applied");
      break;
    }
  }
  meter.Report(state);
}
BENCHMARK(BM_DataSetStreamLoad);

// ---- memory per engine instance ----------------------------------------------------------------------

// N started engines of 420 items alive at once: heap and resident bytes per engine.
void BM_EngineMemory(benchmark::State& state) {
  const int64_t count = state.range(0);
  double heap = 0, resident = 0;
  for (auto _ : state) {
    const int64_t heapBefore = g_LiveBytes;
    const int64_t residentBefore = ResidentBytes();
    std::vector<std::unique_ptr<BridgeTestEngine>> engines;
    for (int64_t i = 0; i < count; ++i) engines.push_back(StartedEngine());
    heap = static_cast<double>(g_LiveBytes - heapBefore) / static_cast<double>(count);
    resident = static_cast<double>(ResidentBytes() - residentBefore) / static_cast<double>(count);
    if (static_cast<int64_t>(engines.size()) != count || heap <= 0) state.SkipWithError("the engines did not start");
    // Each engine scopes the process's registry: the last made goes first.
    while (!engines.empty()) engines.pop_back();
  }
  state.counters["heap_kb"] = heap / 1024.0;
  state.counters["rss_kb"] = resident / 1024.0;
}
BENCHMARK(BM_EngineMemory)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
