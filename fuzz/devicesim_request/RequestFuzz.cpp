// The transmitter's reader of DP/V1 request documents: a request it reads, written as the DTM
// writes it, reads back equal; it reads every input exactly as the XML parser alone does (a
// document its canonical-form shortcut takes, the XML parser takes too and reads equal); and
// every input, as a request to a connected device, gets an answer document (the
// malformed-request answer when it cannot be read).
#include "devicesim/RequestReading.h"
#include "devicesim/Transmitter.h"
#include "fuzz/common/FuzzSupport.h"

using namespace kv::devicesim;

// Every parse allocates the XML parser's large read buffer; under AddressSanitizer, filling and
// returning such blocks to the system dominates the run time.
extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:allocator_release_to_os_interval_ms=100000";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto request = ParseRequest(text, why);
  std::string xmlWhy;
  const auto xml = detail::ParseRequestXml(text, xmlWhy);
  if (const auto canonical = detail::ParseCanonicalRequest(text)) {
    KV_FUZZ_CHECK(xml);
    KV_FUZZ_CHECK(*xml == *canonical);
  }
  KV_FUZZ_CHECK(request == xml);
  KV_FUZZ_CHECK(request || why == xmlWhy);
  if (request) {
    const auto again = ParseRequest(WriteRequest(*request), why);
    KV_FUZZ_CHECK(again);
    KV_FUZZ_CHECK(*again == *request);
  }
  static Transmitter device;
  if (!device.Connected()) device.Handle(WriteRequest({RequestKind::Connect, -1, -1, 0, 1, {}, {}}));
  const Exchange ex = device.Handle(text);
  KV_FUZZ_CHECK(ex.answer.rfind("<?xml version=\"1.0\"?>\r\n<FDT xmlns=", 0) == 0);
  KV_FUZZ_CHECK(request.has_value() == (ex.kind != RequestKind::Any));
  device.ClearLog();
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const Request requests[] = {
      {RequestKind::Connect, -1, -1, 0, 12, {}, {}},
      {RequestKind::Read, 0, 26, -1, -1, "KVSIM-1", {}},
      {RequestKind::Read, 1, 0, -1, -1, "KVSIM-1", {}},
      {RequestKind::Write, 0, 20, -1, -1, "KVSIM-1", std::vector<uint8_t>{0x2A}},
      {RequestKind::Write, 1, 21, -1, -1, "r\"<$SLOT>", std::vector<uint8_t>{}},
      {RequestKind::Disconnect, -1, -1, 0, 12, "KVSIM-1", {}},
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const Request& r : requests) {
    seeds.push_back(KvFuzzBytes(WriteRequest(r)));
    seeds.push_back(KvFuzzBytes(WriteRequest(r) + "\r\n"));  // the DTM's connect, write and disconnect
  }
  const Request full{RequestKind::Write, 0, 20, -1, -1, "KVSIM-1", std::vector<uint8_t>(kMaxDataBytes, 0xA5)};
  seeds.push_back(KvFuzzBytes(WriteRequest(full)));
  return seeds;
}
