// The readers of outside text on the SDK and connection side: an answer document filled into an
// SDK client's protocol data (response bytes and error code), and the identity check's pattern
// rule on a device text. Bytes read from an answer, written back as the device writes them, read
// back the same; the number a write's bytes carry, written back, gives the same bytes; every text
// matches "*" and, without pattern characters, itself.
#include <algorithm>
#include <optional>
#include <vector>

#include "devicesim/Transmitter.h"
#include "fdtbusiness/comm/ConnectionStates.h"
#include "fdtbusiness/comm/SdkCommServer.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/sdk/tests/SdkFakes.h"

using namespace kv::fdtbusiness;

extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:allocator_release_to_os_interval_ms=100000";
}

namespace {

std::vector<uint8_t> Bytes(const Variant& value) {
  if (!value.IsArray()) return {};
  return {value.Array().Bytes().begin(), value.Array().Bytes().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t type = size > 0 ? data[0] % 3 : 0;
  auto protocol = kv::MakeCom<kv::sdktest::FakeProtocolData>();
  FillProtocolData(protocol.Get(), type, text);
  const std::vector<uint8_t> response = Bytes(protocol->responseData);
  KV_FUZZ_CHECK(type != 2 || response.empty());
  if (!response.empty()) {
    const std::string hex = STRING_UTIL::ReplaceAll(ByteStream(response).HexString(), " ", "");
    const char* element = type == 0 ? "ReadResponse" : "WriteResponse";
    auto again = kv::MakeCom<kv::sdktest::FakeProtocolData>();
    FillProtocolData(again.Get(), type,
                     kv::devicesim::AnswerDocument(std::string("<") + element +
                                                   " errorCode=\"00\"><fdt:CommunicationData byteArray=\"" + hex +
                                                   "\"/></" + element + ">"));
    KV_FUZZ_CHECK(Bytes(again->responseData) == response);
    KV_FUZZ_CHECK(Bytes(again->errorCode) == std::vector<uint8_t>{0});
  }
  // The value an SDK module's write carries (its first one to four bytes, big-endian), as the
  // owed-value check reads it: written back, the same bytes.
  const std::vector<uint8_t> written(data, data + std::min<size_t>(size, 4));
  const std::optional<uint32_t> number = ByteStream(written).Value(0, written.size());
  KV_FUZZ_CHECK(number.has_value() == !written.empty());
  if (number) {
    ByteStream again;
    again.SetValue(0, written.size(), *number);
    KV_FUZZ_CHECK(again.Bytes() == written);
  }
  // The pattern rule: a device text against itself and against "*".
  const std::string device = text.substr(0, 64);
  KV_FUZZ_CHECK(MatchesPattern(device, "*"));
  if (device.find_first_of("?*#[") == std::string::npos) KV_FUZZ_CHECK(MatchesPattern(device, device));
  (void)MatchesPattern(device, text.size() > 64 ? text.substr(64, 64) : text);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  kv::devicesim::Transmitter device;
  std::vector<std::vector<uint8_t>> seeds;
  const kv::devicesim::Exchange connected =
      device.Handle(kv::devicesim::WriteRequest({kv::devicesim::RequestKind::Connect, -1, -1, 0, 5, {}, {}}));
  seeds.push_back(KvFuzzBytes(connected.answer));
  for (int index = 0; index <= 2; ++index) {
    kv::devicesim::Request read{kv::devicesim::RequestKind::Read, 1, index, -1, -1, device.Reference(), {}};
    seeds.push_back(KvFuzzBytes(device.Handle(kv::devicesim::WriteRequest(read)).answer));
  }
  kv::devicesim::Request write{kv::devicesim::RequestKind::Write, 0, 40, -1, -1, device.Reference(),
                               std::vector<uint8_t>{1, 2, 3}};
  seeds.push_back(KvFuzzBytes(device.Handle(kv::devicesim::WriteRequest(write)).answer));
  seeds.push_back(KvFuzzBytes("<FDT><fdt:CommunicationError communicationError=\"busy\" errorCode=\"B5\"/></FDT>"));
  seeds.push_back(KvFuzzBytes("A1X*Ger\xC3\xA4t[!0-9]#?"));
  return seeds;
}
