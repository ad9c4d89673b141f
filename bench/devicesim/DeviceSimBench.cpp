// The simulated transmitter's cost per request: parse and answer one read, against the baseline
// of parsing the request document alone, and one read through the channel on the virtual loop.
#include <benchmark/benchmark.h>

#include "bench/common/Require.h"
#include "devicesim/SimChannel.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::devicesim;

namespace {

// Built once during static initialisation, so no benchmark's timing includes writing the request;
// all three use this same document.
const std::string kRead = WriteRequest({RequestKind::Read, 0, 26, -1, -1, "KVSIM-1", {}});

// The function-local static outlives a single benchmark call. The library may call a benchmark
// function several times while it settles the iteration count; later calls find the device
// connected and skip the connect request.
Transmitter& Connected() {
  static Transmitter device;
  if (!device.Connected()) device.Handle(WriteRequest({RequestKind::Connect, -1, -1, 0, 12, {}, {}}));
  return device;
}

// Baseline: the XML parse every request needs.
void BM_ParseReadDocument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kv::xml::Document::Parse(kRead));
}
BENCHMARK(BM_ParseReadDocument);

void BM_ParseAndAnswerRead(benchmark::State& state) {
  Transmitter& device = Connected();
  for (auto _ : state) {
    benchmark::DoNotOptimize(device.Handle(kRead));
    // Keeps a long run from growing the log without bound. The clearing is timed too, but its cost
    // is spread over many reads.
    if (device.Log().size() > 1000) device.ClearLog();
  }
}
BENCHMARK(BM_ParseAndAnswerRead);

class Sink final : public kv::ComObject<Sink, IFdtCommunicationEvents> {
public:
  HRESULT OnAbort(const std::string&) override { return S_OK; }
  HRESULT OnConnectResponse(const std::string&, const std::string&) override { return S_OK; }
  HRESULT OnDisconnectResponse(const std::string&, const std::string&) override { return S_OK; }
  // Counts transaction responses only, so the connect response stays out of the total.
  HRESULT OnTransactionResponse(const std::string&, const std::string&) override {
    ++answers;
    return S_OK;
  }
  int64_t answers = 0;
};

// Uses a device of its own, so neither link state nor log is shared with the direct benchmark. The
// loop is declared first and therefore destroyed last, after the channel that refers to it.
void BM_ReadThroughChannel(benchmark::State& state) {
  kv::VirtualLoop loop;
  auto device = std::make_shared<Transmitter>();
  auto channel = CreateSimChannel(loop, device, {0, false});
  auto sink = kv::MakeCom<Sink>();
  VARIANT_BOOL taken = 0;
  kv::bench::Require(channel->ConnectRequest(sink.Get(), "C", std::string(kv::fdt::kProtocolProfibusDpV1),
                                             WriteRequest({RequestKind::Connect, -1, -1, 0, 12, {}, {}}), &taken),
                     "ConnectRequest");
  // Lets the pending connect work run before the first read is sent.
  loop.RunPending();
  for (auto _ : state) {
    kv::bench::Require(channel->TransactionRequest("A", kRead, &taken), "TransactionRequest");
    loop.RunPending();
    if (device->Log().size() > 1000) device->ClearLog();
  }
  // A plain total, not a rate: with one response per read, 500 iterations give 500.
  state.counters["answers"] = static_cast<double>(sink->answers);
  channel->Close();
}
BENCHMARK(BM_ReadThroughChannel);

}  // namespace

BENCHMARK_MAIN();
