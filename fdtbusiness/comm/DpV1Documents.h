#pragma once
// The FDT PROFIBUS DP/V1 read request document (byte-exact template; the reference escaped).

#include <cstdint>
#include <string>

namespace kv::fdtbusiness {

// "<ReadRequest slot=... index=... communicationReference=.../>" in the FDT frame; CR LF after
// the first three lines, none after "</FDT>".
std::string BuildReadRequest(int32_t slot, int32_t index, const std::string& communicationReference);

}  // namespace kv::fdtbusiness

#include <optional>
#include <string_view>
#include <vector>

namespace kv::fdtbusiness {

// A read response as the directory service reads it: the failure code of the answer (the error
// code of "FDT/ReadResponse" or of a communication error; 0 when there is none) and the bytes of
// its fdt:CommunicationData (nullopt when the answer is no successful read with data). The same
// reading as ReadTransactionResponse for a read, so both paths refuse the same answers.
struct ReadResponse {
  int32_t errorCode = 0;
  std::optional<std::vector<uint8_t>> data;
};
ReadResponse ParseReadResponse(std::string_view document);

}  // namespace kv::fdtbusiness

struct ICDDCommand;
struct ICDDTransactionDef;
struct IDDCommunicationCallBack;

namespace kv::fdtbusiness {

class PBDeviceManagement;

// The write request: CR LF after every line, "</FDT>" included; the communication-data element
// for a frame with bytes (blanks removed), an empty fourth line for an empty frame.
std::string BuildWriteRequest(int32_t slot, int32_t index, const std::string& communicationReference,
                              const std::string& frameText);

// The write request of an SDK client: the communication-data element also for no bytes.
std::string BuildSdkWriteRequest(int32_t slot, int32_t index, const std::string& communicationReference,
                                 const std::string& hexBytes);

// The CommunicationResult of an FDT communication-error text (compared in lower case); a text
// outside the table gives -1.
int32_t ErrorCodeFromCommunicationError(std::string_view text);
// The trimmed text under the tolerant hexadecimal rule (FDT12Utils::HexToLong); empty gives 0.
int32_t HexCodeOrZero(std::string_view text);

// What a device's answer document says: the one reader of answers for every path (the engine's
// transactions and the directory service). operation: the command's (3 write, 2 read, others).
// A communication error, prefixed "fdt:" or not, fails with its code and result; a read or write
// answer without its response element, or a read without data or whose byteArray is not pairs of
// hexadecimal digits, is malformed and fails with -1; a non-zero error code of the response fails
// with -4. Nothing of a failed answer becomes a value.
struct TransactionOutcome {
  bool ok = false;
  int32_t commandResponseCode = 0;
  int32_t communicationResult = 0;
  std::optional<std::vector<uint8_t>> replyBytes;  // a successful read's bytes
};
TransactionOutcome ReadTransactionResponse(std::string_view document, int32_t operation);

// Why a transaction's request is not sent.
enum class RequestRefusal {
  kNone,          // the request is to be sent
  kUnmapped,      // no command, or a block-addressed command outside the directory
  kFrameRefused,  // a write whose request frame the engine refused
  kUnreadable,    // a getter of the transaction or its command failed: the request cannot be built
};

// The slot and absolute index a command addresses (a block address mapped through the directory,
// which may be null); nothing when it has none, with `unreadable` set when a getter failed.
struct CommandAddress {
  int32_t slot = 0;
  int32_t index = 0;
};
std::optional<CommandAddress> AddressOf(ICDDCommand* command, PBDeviceManagement* directory, bool& unreadable);

// The request document of a transaction (empty when none is to be sent, refusal telling why).
// directory may be null (block addressing then unmapped).
std::string PreExecuteCommand(ICDDTransactionDef* transaction, PBDeviceManagement* directory,
                              IDDCommunicationCallBack* callBack, const std::string& communicationReference,
                              RequestRefusal& refusal);
// Reads the answer into the transaction (CommandResponseCode, CommunicationResult, a read's reply
// frame through the callback); true on success. An answer ReadTransactionResponse refuses, or
// bytes the engine refuses, fail (-1 for the latter); so does an answer to a transaction whose
// operation cannot be read (-4).
bool PostExecuteCommand(ICDDTransactionDef* transaction, IDDCommunicationCallBack* callBack, std::string_view response);

}  // namespace kv::fdtbusiness

namespace kv::fdtbusiness {

// The connect and disconnect request documents: CR LF after every line, the last included; api 0;
// the reference escaped.
std::string BuildConnectRequest(int32_t busAddress);
std::string BuildDisconnectRequest(int32_t busAddress, const std::string& communicationReference);

}  // namespace kv::fdtbusiness
