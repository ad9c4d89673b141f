// An upload through the frame stand-in (the fake DTM now, the real one later) on the simulated
// transmitter: its virtual time against the time the transactions need at the channel's
// latency (goal: at most 1.2 times), and its CPU time per transaction at latency 0, against the
// baseline of one transaction through the channel alone.
#include <benchmark/benchmark.h>

#include "bench/common/Require.h"
#include "frame/tests/FrameHarness.h"
#include "platform/fdt/FdtTypes.h"

namespace {

using namespace kv;
using namespace kv::frame;

struct Rig : testing::FrameHarness {
  explicit Rig(uint32_t latency) {
    kv::bench::Require(RegisterFakeDtm(), "RegisterFakeDtm");
    ProjectSettings s = FakeSettings();
    s.channel.latency = latency;
    Open(s).CreateNew();
  }
  std::size_t Requests() const {
    std::size_t n = 0;
    for (const std::string& line : device->Log()) n += line.rfind("> ", 0) == 0 ? 1 : 0;
    return n;
  }
};

void BM_UploadVirtualTimeOverLatency(benchmark::State& state) {
  const auto latency = static_cast<uint32_t>(state.range(0));
  Rig rig(latency);
  double ratio = 0;
  for (auto _ : state) {
    rig.device->ClearLog();
    const uint64_t start = rig.loop.Elapsed();
    if (!rig.project->Upload()) state.SkipWithError("the upload failed");
    const double spent = static_cast<double>(rig.loop.Elapsed() - start);
    ratio = spent / (static_cast<double>(rig.Requests()) * latency);
  }
  state.counters["transactions"] = static_cast<double>(rig.Requests());
  state.counters["virtual_over_latency"] = ratio;
}
BENCHMARK(BM_UploadVirtualTimeOverLatency)->Arg(20)->Arg(100);

void BM_UploadCpuPerTransaction(benchmark::State& state) {
  Rig rig(0);
  int64_t transactions = 0;
  for (auto _ : state) {
    rig.device->ClearLog();
    if (!rig.project->Upload()) state.SkipWithError("the upload failed");
    transactions += static_cast<int64_t>(rig.Requests());
  }
  state.SetItemsProcessed(transactions);
}
BENCHMARK(BM_UploadCpuPerTransaction);

class Sink final : public ComObject<Sink, IFdtCommunicationEvents> {
public:
  HRESULT OnAbort(const std::string&) override { return S_OK; }
  HRESULT OnConnectResponse(const std::string&, const std::string&) override { return S_OK; }
  HRESULT OnDisconnectResponse(const std::string&, const std::string&) override { return S_OK; }
  HRESULT OnTransactionResponse(const std::string&, const std::string&) override { return S_OK; }
};

// Baseline: one read through the channel and the transmitter, without DTM or frame.
void BM_ChannelTransactionBaseline(benchmark::State& state) {
  VirtualLoop loop;
  auto device = std::make_shared<devicesim::Transmitter>();
  auto channel = devicesim::CreateSimChannel(loop, device, {0, false});
  auto sink = MakeCom<Sink>();
  VARIANT_BOOL taken = 0;
  kv::bench::Require(
      channel->ConnectRequest(sink.Get(), "C", std::string(fdt::kProtocolProfibusDpV1),
                              devicesim::WriteRequest({devicesim::RequestKind::Connect, -1, -1, 0, 1, {}, {}}), &taken),
      "ConnectRequest");
  loop.RunPending();
  const std::string read = devicesim::WriteRequest({devicesim::RequestKind::Read, 0, 26, -1, -1, "KVSIM-1", {}});
  for (auto _ : state) {
    kv::bench::Require(channel->TransactionRequest(NewGuidText(), read, &taken), "TransactionRequest");
    loop.RunPending();
    if (device->Log().size() > 1000) device->ClearLog();
  }
  state.SetItemsProcessed(state.iterations());
  channel->Close();
}
BENCHMARK(BM_ChannelTransactionBaseline);

}  // namespace

BENCHMARK_MAIN();
