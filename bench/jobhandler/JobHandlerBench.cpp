// A full upload job on Qt's loop with the real engine, wrapper and simulated transmitter, which
// answers each request after a set latency: the job's wall time against the time its
// transactions need at that latency (goal: at most 1.2 times), and the same on the virtual-clock
// loop, where only the handler's own waits count.
#include <benchmark/benchmark.h>

#include "fdtbusiness/jobs/tests/JobRig.h"
#include "platform/qtloop/QtLoop.h"

namespace {

template <class Loop>
void UploadOverLatency(benchmark::State& state) {
  const auto latency = static_cast<uint32_t>(state.range(0));
  double ratio = 0;
  double transactions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    jobstest::BasicJobRig<Loop> rig({{"ContinueUploadAfterError", 1}}, latency);
    rig.Bind();
    const uint32_t before = rig.channel->RequestsTaken();
    const uint32_t start = rig.loop.GetTickCount();
    state.ResumeTiming();
    rig.handler->StartJob("U1", 0);
    rig.RunJobs();
    state.PauseTiming();
    const uint32_t spent = rig.loop.GetTickCount() - start;
    transactions = rig.channel->RequestsTaken() - before;
    if (rig.handler->JobCount() != 0 || transactions == 0) state.SkipWithError("the upload did not end");
    ratio = spent / (transactions * latency);
    state.ResumeTiming();
  }
  state.counters["transactions"] = transactions;
  state.counters["time_over_latency"] = ratio;  // goal: <= 1.2
}

void BM_UploadJobQtLoop(benchmark::State& state) { UploadOverLatency<kv::QtLoop>(state); }
BENCHMARK(BM_UploadJobQtLoop)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UploadJobVirtualLoop(benchmark::State& state) { UploadOverLatency<kv::VirtualLoop>(state); }
BENCHMARK(BM_UploadJobVirtualLoop)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
