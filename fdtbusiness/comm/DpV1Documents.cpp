/*
 * Builds FDT request documents for PROFIBUS DP/V1 and reads the answers to them. For an engine
 * transaction, PreExecuteCommand gets slot and index from AddressOf and writes a read or write
 * request; when the answer is there, PostExecuteCommand reads it with ReadTransactionResponse,
 * passes a read's bytes to the callback and stores the result codes in the transaction.
 * ParseReadResponse puts the same reader to work for callers that need only the bytes or an error
 * code. No state is kept between calls, so the caller must bring transaction and answer together.
 */
#include "fdtbusiness/comm/DpV1Documents.h"

#include <string_view>

#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"

namespace kv::fdtbusiness {
namespace {

// The declaration and FDT element the read request starts with, and the answers in the same form.
constexpr std::string_view kDocumentHead =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n";
// The read request around its three values: every transaction builds one, so it is written in
// pieces rather than through the template filler.
constexpr std::string_view kReadStart = "<ReadRequest slot=\"";
constexpr std::string_view kReadTail = "\"/>\r\n</FDT>";

}  // namespace

using STRING_UTIL::AppendNumber;

std::string BuildReadRequest(int32_t slot, int32_t index, const std::string& communicationReference) {
  // Escaping comes first because the reserve below needs the final length.
  const std::string reference = xmlTools::EscapeXmlText(communicationReference);
  std::string out;
  // The 64 spare bytes cover the two separators of 9 and 26 characters and two decimal numbers of
  // at most 11 each, 57 in all, so the string does not have to grow while it is filled.
  out.reserve(kDocumentHead.size() + kReadStart.size() + kReadTail.size() + reference.size() + 64);
  out.append(kDocumentHead);
  out.append(kReadStart);
  AppendNumber(out, slot);
  out.append("\" index=\"");
  AppendNumber(out, index);
  out.append("\" communicationReference=\"");
  out.append(reference);
  out.append(kReadTail);
  return out;
}

}  // namespace kv::fdtbusiness

#include "fdtbusiness/shared/ByteStream.h"

namespace kv::fdtbusiness {

// A malformed answer leaves errorCode at 0, just as a success does. Callers must therefore test
// data, not errorCode, to learn whether the read succeeded.
ReadResponse ParseReadResponse(std::string_view document) {
  TransactionOutcome outcome = ReadTransactionResponse(document, 2);  // a read
  ReadResponse response;
  if (outcome.ok)
    response.data = std::move(outcome.replyBytes);
  else
    response.errorCode = outcome.commandResponseCode;
  return response;
}

}  // namespace kv::fdtbusiness

#include <algorithm>
#include <cctype>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/comm/DeviceManagement.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {
namespace {

constexpr const char* kWriteTemplate =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n"
    "<WriteRequest slot=\"$SLOT\" index=\"$INDEX\" communicationReference=\"$REF\">\r\n"
    "$DATA\r\n"
    "</WriteRequest>\r\n"
    "</FDT>\r\n";

// For " 1F\r\n" the first kept position is 1 and the last is 2, so 2 - 1 + 1 = 2 characters
// remain. The second search cannot miss, as the first has already found a character to keep.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// These numbers must agree with the model's enumerations, because the results of get_Operation and
// get_AddressKind are cast to int32_t and compared with them.
enum Operation : int32_t { kCommand = 0, kDataExchange = 1, kRead = 2, kWrite = 3 };
enum AddressKind : int32_t { kSlotAddress = 0, kBlockAddress = 1, kNumberAddress = 2 };

// elementWithoutBytes matters only when bytes is empty: false leaves the data line blank, true
// writes the element with byteArray="".
std::string WriteRequest(int32_t slot, int32_t index, const std::string& communicationReference,
                         const std::string& bytes, bool elementWithoutBytes) {
  const std::string data = bytes.empty() && !elementWithoutBytes
                               ? std::string()
                               : "<fdt:CommunicationData byteArray=\"" + xmlTools::EscapeXmlText(bytes) + "\"/>";
  return STRING_UTIL::FillTemplate(kWriteTemplate, {{"$SLOT", std::to_string(slot)},
                                                    {"$INDEX", std::to_string(index)},
                                                    {"$REF", xmlTools::EscapeXmlText(communicationReference)},
                                                    {"$DATA", data}});
}

}  // namespace

std::string BuildWriteRequest(int32_t slot, int32_t index, const std::string& communicationReference,
                              const std::string& frameText) {
  // The engine's frame may hold blanks between its bytes: "01 A0 FF" goes out as "01A0FF".
  return WriteRequest(slot, index, communicationReference, STRING_UTIL::ReplaceAll(frameText, " ", ""), false);
}

std::string BuildSdkWriteRequest(int32_t slot, int32_t index, const std::string& communicationReference,
                                 const std::string& hexBytes) {
  return WriteRequest(slot, index, communicationReference, hexBytes, true);
}

// The whole text must match after lowering and nothing is trimmed: "Busy" gives -6, " busy" gives
// -1.
int32_t ErrorCodeFromCommunicationError(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::pair<std::string_view, int32_t> kTable[] = {
      {"abort", -2},
      {"busy", -6},
      {"invalidcommunicationreference", -4},
      {"noconnection", -3},
      {"noparallelservices", -4},
      {"nopendingrequest", -1},
      {"unknownerror", -1},
      {"timeout", -2},
      {"dtmspecific", -1},
      {"notsupportedfeature", -1},
  };
  for (const auto& [name, result] : kTable)
    if (lower == name) return result;
  return -1;
}

int32_t HexCodeOrZero(std::string_view text) {
  const std::string trimmed = Trimmed(text);
  return trimmed.empty() ? 0 : FDT12Utils::HexToLong(trimmed);
}

namespace {

// A successful read or write answer written exactly as the DTM writes its requests (declaration
// and FDT element, the answer on one line, "</FDT>"), with nothing in the bytes but hexadecimal
// digits and blanks: read by comparing text, as every device answer of a read passes here. What
// the document parser makes of such a document is the same; any other document goes to it.
std::optional<TransactionOutcome> ReadCanonicalAnswer(std::string_view document, int32_t operation) {
  // Moves the view past the given start, or leaves it whole on a mismatch. The view is this
  // function's own copy, so the caller still has the complete document for the parser.
  const auto take = [&document](std::string_view start) {
    if (document.substr(0, start.size()) != start) return false;
    document.remove_prefix(start.size());
    return true;
  };
  if (!take(kDocumentHead)) return std::nullopt;
  TransactionOutcome outcome;
  if (operation == kWrite) {
    // An attribute in the element, such as errorCode, or text after "</FDT>" breaks this match and
    // sends the answer to the document parser.
    if (!take("<WriteResponse/>\r\n</FDT>") || !document.empty()) return std::nullopt;
    outcome.ok = true;
    return outcome;
  }
  constexpr std::string_view kReadAnswerTail = "\"/></ReadResponse>\r\n</FDT>";
  // The size is tested before the subtraction, which would otherwise wrap around for a rest
  // shorter than the tail and make substr throw.
  if (operation != kRead || !take("<ReadResponse><fdt:CommunicationData byteArray=\"") ||
      document.size() < kReadAnswerTail.size() ||
      document.substr(document.size() - kReadAnswerTail.size()) != kReadAnswerTail)
    return std::nullopt;
  const std::string_view bytes = document.substr(0, document.size() - kReadAnswerTail.size());
  // A quote or angle bracket between head and tail would mean further markup, which comparing text
  // cannot interpret.
  if (!std::all_of(bytes.begin(), bytes.end(),
                   [](char c) { return c == ' ' || std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  outcome.replyBytes = ParseHexBytes(bytes);
  if (!outcome.replyBytes) return std::nullopt;  // the parser's path says why
  outcome.ok = true;
  return outcome;
}

}  // namespace

// After the quick text match has failed, the tests run in a fixed order: communication error,
// response element, its error code, then the read's data. The communication error must come first,
// since such an answer may lack the response element and would end as malformed, losing its code.
TransactionOutcome ReadTransactionResponse(std::string_view document, int32_t operation) {
  if (std::optional<TransactionOutcome> canonical = ReadCanonicalAnswer(document, operation)) return *canonical;
  TransactionOutcome outcome;
  const auto malformed = [&] {
    outcome.commandResponseCode = 0;
    outcome.communicationResult = -1;
    return outcome;
  };
  clsXml xml;
  if (!xml.TryLoad(document)) return malformed();
  // A channel may write the communication error with or without the data-type prefix.
  std::string errorText = xml.GetInformation("FDT/fdt:CommunicationError/communicationError");
  if (errorText.empty()) errorText = xml.GetInformation("FDT/CommunicationError/communicationError");
  int32_t code = HexCodeOrZero(errorText);
  if (code != 0) {
    outcome.commandResponseCode = code;
    outcome.communicationResult = ErrorCodeFromCommunicationError(errorText);
    return outcome;
  }
  if (operation == kWrite || operation == kRead) {
    const char* response = operation == kWrite ? "FDT/WriteResponse" : "FDT/ReadResponse";
    const xml::Element* element = xml.GetFirstElement(response);
    if (!element) return malformed();  // no answer to this request at all
    errorText = clsXml::GetInformationByElement(element, "errorCode");
    code = HexCodeOrZero(errorText);
    if (code != 0) {
      outcome.commandResponseCode = code;
      outcome.communicationResult = -4;
      return outcome;
    }
  }
  if (operation == kRead) {
    // A read without data, or with data that are not bytes, brings no value.
    const xml::Element* data = xml.GetFirstElement("FDT/ReadResponse/fdt:CommunicationData");
    if (!data) return malformed();
    outcome.replyBytes = ParseHexBytes(clsXml::GetInformationByElement(data, "byteArray"));
    if (!outcome.replyBytes) return malformed();
  }
  // For a read or write errorText now holds the response's errorCode, for other operations still
  // the communication error text. Both were found above to read as 0, so a success carries the
  // code 0.
  outcome.commandResponseCode = HexCodeOrZero(errorText.empty() ? "0" : errorText);
  outcome.ok = true;
  return outcome;
}

std::optional<CommandAddress> AddressOf(ICDDCommand* command, PBDeviceManagement* directory, bool& unreadable) {
  unreadable = false;
  const auto refused = [&] {
    unreadable = true;
    return std::nullopt;
  };
  if (!command) return std::nullopt;
  i_enumDDCommandClassType kind{};
  if (FAILED(command->get_AddressKind(&kind))) return refused();
  CommandAddress at;
  switch (static_cast<int32_t>(kind)) {
    // MapBlock fills slot and index through its reference arguments. Without a directory, or for a
    // block it does not map, the result is empty while unreadable stays false, and
    // PreExecuteCommand then reports kUnmapped.
    case kBlockAddress: {
      bool mapped = false;
      try {
        mapped = directory && directory->MapBlock(command, at.slot, at.index);
      } catch (...) {
        kv::IgnoreFailure();  // a getter of the block address failed
        return refused();
      }
      if (!mapped) return std::nullopt;
      break;
    }
    // A number address has no slot: the slot stays 0 and the command number becomes the index.
    case kNumberAddress:
      if (FAILED(command->get_Number(&at.index))) return refused();
      break;
    // Handles slot addressing and other kinds not named above. A null slot or index part leaves
    // the 0 from CommandAddress, whereas a getter that fails refuses the command.
    default: {
      ComPtr<ICDDSlot> slotPart;
      if (FAILED(command->get_Slot(slotPart.ReleaseAndGetAddressOf())) ||
          (slotPart && FAILED(slotPart->get_Number(&at.slot))))
        return refused();
      ComPtr<ICDDIndex> indexPart;
      if (FAILED(command->get_Index(indexPart.ReleaseAndGetAddressOf())) ||
          (indexPart && FAILED(indexPart->get_Number(&at.index))))
        return refused();
      break;
    }
  }
  return at;
}

std::string PreExecuteCommand(ICDDTransactionDef* transaction, PBDeviceManagement* directory,
                              IDDCommunicationCallBack* callBack, const std::string& communicationReference,
                              RequestRefusal& refusal) {
  // Every getter the request is built from must answer: with a default in place of a failed one, a
  // write would go out as a read, or to another slot or index.
  const auto unreadable = [&] {
    refusal = RequestRefusal::kUnreadable;
    return std::string();
  };
  // kUnmapped stands for the plain empty returns that follow. It may become kNone only after
  // address and operation have both been read, or an early return would look like a request to
  // send.
  refusal = RequestRefusal::kUnmapped;
  if (!transaction) return {};
  ComPtr<ICDDCommand> command;
  if (FAILED(transaction->get_Command(command.ReleaseAndGetAddressOf()))) return unreadable();
  if (!command) return {};
  bool failedGetter = false;
  const std::optional<CommandAddress> at = AddressOf(command.Get(), directory, failedGetter);
  if (failedGetter) return unreadable();
  if (!at) return {};
  const int32_t slot = at->slot, index = at->index;
  i_enumDDCommandOperationType operation{};
  if (FAILED(command->get_Operation(&operation))) return unreadable();
  refusal = RequestRefusal::kNone;
  // Operations other than write go out as a read request, kCommand and kDataExchange included.
  if (static_cast<int32_t>(operation) != kWrite) return BuildReadRequest(slot, index, communicationReference);
  std::string frame;
  bool given = false;
  // given starts as false, so a callback that succeeds without setting it also counts as a
  // refusal.
  if (!callBack || FAILED(callBack->GetRequestFrame(transaction, &frame, &given)) || !given) {
    refusal = RequestRefusal::kFrameRefused;
    return {};
  }
  return BuildWriteRequest(slot, index, communicationReference, frame);
}

bool PostExecuteCommand(ICDDTransactionDef* transaction, IDDCommunicationCallBack* callBack,
                        std::string_view response) {
  if (!transaction) return false;
  ComPtr<ICDDCommand> command;
  i_enumDDCommandOperationType operation{};
  TransactionOutcome outcome;
  // A transaction without a command is no failure here: operation stays 0, and the answer is then
  // examined for a communication error only.
  if (FAILED(transaction->get_Command(command.ReleaseAndGetAddressOf())) ||
      (command && FAILED(command->get_Operation(&operation)))) {
    // Without its operation the answer cannot be read: a communication error, nothing taken.
    outcome.communicationResult = i_BI_COMM_ERR;
  } else {
    outcome = ReadTransactionResponse(response, static_cast<int32_t>(operation));
  }
  // Only a read fills replyBytes, so other operations skip this step. It must run before the codes
  // are stored, because a frame the engine does not take turns the success into a failure.
  if (outcome.ok && outcome.replyBytes) {
    bool taken = false;
    const std::string frame = ByteStream(*outcome.replyBytes).HexString();
    if (!callBack || FAILED(callBack->SetReplyFrame(transaction, frame, &taken)) || !taken) {
      outcome.ok = false;
      outcome.commandResponseCode = 0;
      outcome.communicationResult = -1;
    }
  }
  // The codes are stored for failures as well as successes. A failed put is ignored and does not
  // change the returned result.
  kv::IgnoreFailed(transaction->put_CommandResponseCode(outcome.commandResponseCode), "put_CommandResponseCode");
  kv::IgnoreFailed(
      transaction->put_CommunicationResult(static_cast<i_enumDDBuiltinResponses>(outcome.communicationResult)),
      "put_CommunicationResult");
  return outcome.ok;
}

}  // namespace kv::fdtbusiness

namespace kv::fdtbusiness {
namespace {

constexpr const char* kConnectTemplate =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n"
    "<ConnectRequest api=\"$API\" busAddress=\"$BUSADDR\"/>\r\n"
    "</FDT>\r\n";

constexpr const char* kDisconnectTemplate =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n"
    "<DisconnectRequest api=\"$API\" busAddress=\"$BUSADDR\" communicationReference=\"$REF\"/>\r\n"
    "</FDT>\r\n";

}  // namespace

std::string BuildConnectRequest(int32_t busAddress) {
  // The pairs name their placeholders, so their order here need not follow that of the template.
  return STRING_UTIL::FillTemplate(kConnectTemplate, {{"$BUSADDR", std::to_string(busAddress)}, {"$API", "0"}});
}

std::string BuildDisconnectRequest(int32_t busAddress, const std::string& communicationReference) {
  return STRING_UTIL::FillTemplate(kDisconnectTemplate, {{"$REF", xmlTools::EscapeXmlText(communicationReference)},
                                                         {"$API", "0"},
                                                         {"$BUSADDR", std::to_string(busAddress)}});
}

}  // namespace kv::fdtbusiness
