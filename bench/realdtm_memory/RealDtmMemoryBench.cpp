// Resident memory per real DTM: N DTMs started by the frame stand-in (created, configured, given
// a channel, uploaded) beside one that was started first (libraries loaded, allocator warm); the
// growth of the process's resident set divided by N (goal: at most 10 MB). Baseline in the same
// run: the same for N bare contexts with their engine on the device package. Each figure runs in
// its own process start so that the earlier one does not lend it freed pages: run this program
// with a --benchmark_filter per figure for the cleanest numbers.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/ProcessMeasures.h"
#include "ddmodel/context/Context.h"
#include "frame/tests/FrameHarness.h"

namespace {

using namespace kv;
using namespace kv::frame;

using kv::bench::ResidentBytes;

constexpr double kMegabyte = 1024.0 * 1024.0;

struct Rig : testing::FrameHarness {
  Rig() {
    std::string error;
    if (!UseBuildRegistry(KV_BUILD_REGISTRY, error)) throw std::runtime_error(error);
  }
  std::unique_ptr<FrameProject> Started(int number) {
    ProjectSettings s;
    s.timeoutMs = 60000;
    s.channel.latency = 0;
    s.tag = "KV_DTM_" + std::to_string(number);
    auto project = std::make_unique<FrameProject>(loop, device, s);
    if (!project->CreateNew() || !project->Upload()) return nullptr;
    return project;
  }
};

// Starts one instance (libraries loaded, allocator warm), then `count` more; the growth of the
// resident set per further instance. Every instance is then released.
template <class Instance>
double ResidentPerInstance(benchmark::State& state, int count, const std::function<Instance(int)>& start,
                           const std::function<void(Instance&)>& release) {
  std::vector<Instance> instances;
  instances.push_back(start(0));
  if (!instances.back()) {
    state.SkipWithError("an instance does not start");
    return 0;
  }
  const double before = ResidentBytes();
  for (int i = 1; i <= count && instances.back(); ++i) instances.push_back(start(i));
  const double perInstance = (ResidentBytes() - before) / count;
  if (!instances.back()) state.SkipWithError("an instance does not start");
  for (Instance& instance : instances)
    if (instance) release(instance);
  return perInstance;
}

void BM_ResidentPerDtm(benchmark::State& state) {
  Rig rig;
  double perDtm = 0;
  for (auto _ : state)
    perDtm = ResidentPerInstance<std::unique_ptr<FrameProject>>(
        state, static_cast<int>(state.range(0)), [&](int number) { return rig.Started(number); },
        [](std::unique_ptr<FrameProject>& project) { (void)project->Teardown(); });
  state.counters["MB_per_dtm"] = perDtm / kMegabyte;  // goal <= 10
}
BENCHMARK(BM_ResidentPerDtm)->ArgName("dtms")->Arg(3)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);

ComPtr<IDDContext> NewContext(int) {
  ComPtr<IDDContext> context;
  if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) ||
      FAILED(context->Init(KV_DEVICE_PACKAGE_PATH)) || FAILED(context->InitProcessingModel()))
    return nullptr;
  return context;
}

void BM_ResidentPerContextBaseline(benchmark::State& state) {
  Rig rig;
  double perContext = 0;
  for (auto _ : state)
    perContext =
        ResidentPerInstance<ComPtr<IDDContext>>(state, static_cast<int>(state.range(0)), NewContext,
                                                [](ComPtr<IDDContext>& context) { (void)context->Disconnect(); });
  state.counters["MB_per_context"] = perContext / kMegabyte;
}
BENCHMARK(BM_ResidentPerContextBaseline)
    ->ArgName("contexts")
    ->Arg(3)
    ->Arg(12)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
