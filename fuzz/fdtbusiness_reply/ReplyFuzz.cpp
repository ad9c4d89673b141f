// The readers of the device's answer documents: the read response (error code and bytes), the
// communication reference of a connect response, a transaction's answer, and the directory
// service fed with the answer in one of its loading states. Bytes and reference read from an
// answer, written back as the device writes them, read back the same.
#include "devicesim/Transmitter.h"
#include "fdtbusiness/comm/DeviceManagement.h"
#include "fdtbusiness/comm/DpV1Documents.h"
#include "fdtbusiness/comm/FdtComm.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::fdtbusiness;

extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:allocator_release_to_os_interval_ms=100000";
}

namespace {
const std::string kHeader = kv::devicesim::AnswerDocument(
    "<ReadResponse><fdt:CommunicationData byteArray=\"000000000000000900010003\"/></ReadResponse>");
const std::string kListObject = kv::devicesim::AnswerDocument(
    "<ReadResponse><fdt:CommunicationData byteArray=\"010400010105000101060001\"/></ReadResponse>");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ReadResponse read = ParseReadResponse(text);
  if (read.data) {
    const std::string hex = STRING_UTIL::ReplaceAll(ByteStream(*read.data).HexString(), " ", "");
    const ReadResponse again = ParseReadResponse(kv::devicesim::AnswerDocument(
        "<ReadResponse><fdt:CommunicationData byteArray=\"" + hex + "\"/></ReadResponse>"));
    KV_FUZZ_CHECK(again.errorCode == 0 && again.data == read.data);
  }
  const std::string reference = clsFDTComm::ParseConnectResponse(text);
  if (!reference.empty()) {
    const std::string answer = kv::devicesim::AnswerDocument("<ConnectResponse communicationReference=\"" +
                                                             kv::xml::Escape(reference) + "\"/>");
    KV_FUZZ_CHECK(clsFDTComm::ParseConnectResponse(answer) == reference);
  }
  // A transaction's answer, by operation (command, read, write): a read's bytes written back read
  // back the same, and the directory's reading of a read agrees with the transaction's.
  const int32_t operation = size > 0 ? (data[0] % 4) : 2;
  const TransactionOutcome outcome = ReadTransactionResponse(text, operation);
  KV_FUZZ_CHECK(outcome.ok == (outcome.communicationResult == 0));
  KV_FUZZ_CHECK(!outcome.ok || outcome.commandResponseCode == 0);
  KV_FUZZ_CHECK(outcome.replyBytes.has_value() == (outcome.ok && operation == 2));
  if (outcome.replyBytes) {
    const std::string hex = STRING_UTIL::ReplaceAll(ByteStream(*outcome.replyBytes).HexString(), " ", "");
    const TransactionOutcome again =
        ReadTransactionResponse(kv::devicesim::AnswerDocument("<ReadResponse><fdt:CommunicationData byteArray=\"" +
                                                              hex + "\"/></ReadResponse>"),
                                2);
    KV_FUZZ_CHECK(again.ok && again.replyBytes == outcome.replyBytes);
  }
  // An answer in the DTM's own form is read without the parser: the same document with a blank in
  // its last end tag, which only the parser reads, gives the same outcome.
  if (const std::size_t end = text.rfind("</FDT>"); end != std::string::npos) {
    std::string twin = text;
    twin.replace(end, 6, "</FDT >");
    const TransactionOutcome parsed = ReadTransactionResponse(twin, operation);
    KV_FUZZ_CHECK(parsed.ok == outcome.ok && parsed.commandResponseCode == outcome.commandResponseCode &&
                  parsed.communicationResult == outcome.communicationResult && parsed.replyBytes == outcome.replyBytes);
  }
  const TransactionOutcome asRead = operation == 2 ? outcome : ReadTransactionResponse(text, 2);
  KV_FUZZ_CHECK(read.data == asRead.replyBytes);
  // The directory service in the state the input's length picks: the answer ends in a result,
  // an event or the next request, and its record is finished.
  const int state = 1 + static_cast<int>(size % 3);
  PBDeviceManagement service;
  service.OnLoadError = [](const std::string&) {};
  (void)service.Start(std::make_shared<CommandsInProgress>(), nullptr, "R", nullptr);
  CCommunicationObject record;
  if (state >= 2) (void)service.reply("x", kHeader, record);
  if (state >= 3) (void)service.reply("x", kListObject, record);
  record.Finished = false;
  (void)service.reply("x", text, record);
  KV_FUZZ_CHECK(record.Finished);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  kv::devicesim::Transmitter device;
  std::vector<std::vector<uint8_t>> seeds;
  const kv::devicesim::Exchange connected =
      device.Handle(kv::devicesim::WriteRequest({kv::devicesim::RequestKind::Connect, -1, -1, 0, 5, {}, {}}));
  seeds.push_back(KvFuzzBytes(connected.answer));
  for (int index = 0; index <= 4; ++index) {
    kv::devicesim::Request read{kv::devicesim::RequestKind::Read, 1, index, -1, -1, device.Reference(), {}};
    seeds.push_back(KvFuzzBytes(device.Handle(kv::devicesim::WriteRequest(read)).answer));
  }
  kv::devicesim::Request missing{kv::devicesim::RequestKind::Read, 9, 9, -1, -1, device.Reference(), {}};
  seeds.push_back(KvFuzzBytes(device.Handle(kv::devicesim::WriteRequest(missing)).answer));
  return seeds;
}
