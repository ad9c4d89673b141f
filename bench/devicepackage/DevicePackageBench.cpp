// The device package in the real engine (hub, data sets, processing model, fake device).
//
// - Load: hub plus package library bound by path and the catalog built (InitProcessingModel),
//   against the engine's small test package in the same run; budget 20 ms.
// - Memory: resident memory one loaded model adds, after the catalog and after every item was
//   calculated in both data sets; budget 10 MB per DTM.
// - Items: calculating every item of the package in both data sets (the vocabularies dominate),
//   per item, against the 80 us budget of one device transaction, since the first read of an item
//   calculates it first. Baseline in the same run: the same walk over items already calculated.
// - Transfer lists: the Upload list read and the Download list written (with its mode and alarm
//   preset actions) against the fake device, package loaded by path, CPU per device transaction
//   against the same 80 us budget. Baseline in the same run: a plain read of one variable whose
//   command carries no action.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "devicepackage/runtime/ItemRecords.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/TransferLists.h"

namespace {

using Engine = packagetest::PackageEngine<>;

double ResidentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Heap bytes in use, in megabytes (what a model holds, also when freed pages stay resident).
double HeapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Asks the engine for every item of the catalog in the data set of `access`.
void CalculateEveryItem(Engine& engine, int32_t access) {
  for (const devicepackage::CatalogEntry& entry : devicepackage::Catalog()) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(entry.id, access);
    IProcessingModel& model = *engine.model;
    std::unique_ptr<CDDObject> object;
    switch (entry.kind) {
      case i_ddoKVariableDef: object.reset(model.GetVariable(access, definition.get())); break;
      case i_ddoKCommandDef: object.reset(model.GetCommand(access, definition.get())); break;
      case i_ddoKMenuDef: object.reset(model.GetMenu(access, definition.get())); break;
      case i_ddoKMethodDef: object.reset(model.GetMethod(access, definition.get())); break;
      case i_ddoKBlockDef: object.reset(model.GetBlock(access, definition.get())); break;
      case i_ddoKUnitDef: object.reset(model.GetUnit(access, definition.get())); break;
      case i_ddoKRefreshDef: object.reset(model.GetRefresh(access, definition.get())); break;
      default: break;
    }
    benchmark::DoNotOptimize(object.get());
  }
}

void BM_ResidentMemoryPerModel(benchmark::State& state) {
  double afterCatalog = 0;
  double afterItems = 0;
  double heapCatalog = 0;
  double heapItems = 0;
  for (auto _ : state) {
    const double before = ResidentMegabytes();
    const double heapBefore = HeapMegabytes();
    auto engine = std::make_unique<Engine>();
    engine->StartFromLibrary(KV_DEVICE_PACKAGE_PATH);
    afterCatalog = ResidentMegabytes() - before;
    heapCatalog = HeapMegabytes() - heapBefore;
    CalculateEveryItem(*engine, DD_ACCESS_OFFLINE);
    CalculateEveryItem(*engine, DD_ACCESS_ONLINE);
    afterItems = ResidentMegabytes() - before;
    heapItems = HeapMegabytes() - heapBefore;
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["rss_catalog_MB"] = afterCatalog;
  state.counters["rss_all_items_MB"] = afterItems;
  state.counters["heap_catalog_MB"] = heapCatalog;
  state.counters["heap_all_items_MB"] = heapItems;
  state.counters["budget_MB"] = 10;
}
// Registered first, so that its process has freed no model's pages before it measures.
BENCHMARK(BM_ResidentMemoryPerModel)->Unit(benchmark::kMillisecond)->Iterations(1);

void LoadAndBuild(benchmark::State& state, const char* path) {
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>();
    if (!engine->StartFromLibrary(path)) state.SkipWithError("the catalog was not built");
    benchmark::DoNotOptimize(engine.get());
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["budget_ms"] = 20;
}

void BM_LoadAndBuild_DevicePackage(benchmark::State& state) { LoadAndBuild(state, KV_DEVICE_PACKAGE_PATH); }
void BM_LoadAndBuild_EngineTestPackage_Baseline(benchmark::State& state) { LoadAndBuild(state, KV_TEST_PACKAGE_PATH); }
BENCHMARK(BM_LoadAndBuild_EngineTestPackage_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndBuild_DevicePackage)->Unit(benchmark::kMillisecond);

constexpr int64_t kItemsPerWalk = 2 * devicepackage::kLastItemId;

void BM_CalculateEveryItem(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    engine->StartInProcess();
    state.ResumeTiming();
    CalculateEveryItem(*engine, DD_ACCESS_OFFLINE);
    CalculateEveryItem(*engine, DD_ACCESS_ONLINE);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["per_item_us"] =
      benchmark::Counter(static_cast<double>(kItemsPerWalk) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["budget_us"] = 80;
}
BENCHMARK(BM_CalculateEveryItem)->Unit(benchmark::kMillisecond);

void BM_WalkCalculatedItems_Baseline(benchmark::State& state) {
  Engine engine;
  engine.StartInProcess();
  CalculateEveryItem(engine, DD_ACCESS_OFFLINE);
  CalculateEveryItem(engine, DD_ACCESS_ONLINE);
  for (auto _ : state) {
    CalculateEveryItem(engine, DD_ACCESS_OFFLINE);
    CalculateEveryItem(engine, DD_ACCESS_ONLINE);
  }
  state.counters["per_item_us"] =
      benchmark::Counter(static_cast<double>(kItemsPerWalk) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkCalculatedItems_Baseline)->Unit(benchmark::kMillisecond);

// An engine with the package loaded by path, online against the scripted device, every list
// entry read once (so that every item the lists touch is calculated).
std::unique_ptr<Engine> OnlineEngine() {
  auto engine = std::make_unique<Engine>();
  engine->StartFromLibrary(KV_DEVICE_PACKAGE_PATH);
  engine->SetFDTState(7);
  engine->bridge.deviceValues = packagetest::DeviceState();
  packagetest::Upload(*engine);
  packagetest::Download(*engine);
  return engine;
}

// Runs `transfer` once per iteration; the counter gives the CPU time per device transaction.
template <class Transfer>
void PerTransaction(benchmark::State& state, Transfer transfer) {
  std::unique_ptr<Engine> engine = OnlineEngine();
  engine->bridge.calls.clear();
  transfer(*engine);
  const double transactions = static_cast<double>(engine->bridge.calls.size());
  for (auto _ : state) {
    engine->bridge.calls.clear();
    transfer(*engine);
  }
  state.counters["transactions"] = transactions;
  state.counters["per_transaction_us"] = benchmark::Counter(
      transactions * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["budget_us"] = 80;
}

void BM_UploadList(benchmark::State& state) {
  PerTransaction(state, [](Engine& engine) { packagetest::Upload(engine); });
}
void BM_DownloadList(benchmark::State& state) {
  PerTransaction(state, [](Engine& engine) { packagetest::Download(engine); });
}
void BM_ReadOneVariable_Baseline(benchmark::State& state) {
  PerTransaction(state, [](Engine& engine) {
    std::unique_ptr<CDDDefinition> tag = engine.Definition(16, DD_ACCESS_ONLINE);
    engine.model->AsyncReadVariable(DD_ACCESS_ONLINE, tag.get());
  });
}
BENCHMARK(BM_ReadOneVariable_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
