#pragma once
// The simulated PROFIBUS PA pressure transmitter: it reads the DP/V1 request documents of FDT
// communication (connect, read, write, disconnect), answers them from its memory and keeps its
// connection. It has no loop and no timing; SimChannel and the simulator service deliver its
// answers. Every request, answer and fault goes into its log, unless the log is turned off.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicesim/Faults.h"
#include "devicesim/Image.h"
#include "devicesim/Memory.h"

namespace kv::devicesim {

// One request document as read. Numbers are -1 when the request kind has no such attribute.
struct Request {
  RequestKind kind = RequestKind::Any;
  int32_t slot = -1;
  int32_t index = -1;
  int32_t api = -1;
  int32_t busAddress = -1;
  std::optional<std::string> communicationReference;
  std::optional<std::vector<uint8_t>> data;  // a write's fdt:CommunicationData bytes
  friend bool operator==(const Request&, const Request&) = default;
};

// Reads a request: an FDT document whose first element is one of ConnectRequest (api,
// busAddress), ReadRequest (slot, index, communicationReference), WriteRequest (the same, with at
// most one fdt:CommunicationData child whose byteArray holds pairs of hex digits, at most 240
// bytes) or DisconnectRequest (api, busAddress, communicationReference); numbers decimal, 0 to
// 254. Element names are matched with their prefixes as written. On failure returns nullopt and
// sets why.
std::optional<Request> ParseRequest(std::string_view document, std::string& why);
// A request as the DTM writes it (lines joined by CR LF); ParseRequest reads it back equal.
std::string WriteRequest(const Request& request);

// The answer documents: the declaration, the FDT start line, one body line, "</FDT>", lines
// joined by CR LF.
std::string AnswerDocument(std::string_view body);

// What the channel is to do with one request.
struct Exchange {
  RequestKind kind = RequestKind::Any;  // Any: the request could not be read
  std::string answer;                   // the answer document
  bool refused = false;                 // the channel does not take the request
  bool fails = false;                   // the request call fails
  bool answered = true;                 // false: the answer never comes
  bool duplicate = false;
  uint32_t extraDelay = 0;
  bool otherInvokeId = false;
  std::optional<std::string> abortReference;  // OnAbort with this reference instead of the answer
  bool endsConnection = false;                // after this answer (or abort) the connection is closed
};

class Transmitter {
public:
  static constexpr std::size_t kLogLimit = 20000;  // oldest lines go first

  explicit Transmitter(Image image = DefaultImage(), DirectoryVariant variant = DirectoryVariant::Normal);

  // Reads and answers one request document.
  Exchange Handle(std::string_view request);
  // The channel ended the connection (IFdtCommunication::Abort): closed without an answer.
  void Abort(std::string_view reference);

  Memory& GetMemory() { return memory_; }
  const Memory& GetMemory() const { return memory_; }
  FaultPlan& Faults() { return faults_; }
  // The reference of the open connection; empty when none is open.
  const std::string& Reference() const { return reference_; }
  bool Connected() const { return !reference_.empty(); }

  const std::deque<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // With the log off nothing is noted and the log is emptied; the answers stay the same. A plant
  // measured as a frame meets it turns it off: a real transmitter keeps no log in the frame's process.
  void KeepLog(bool keep);
  void Note(std::string line);

private:
  std::string Answer(const Request& request, const std::vector<Fault>& faults, Exchange& exchange);
  void Close();

  Memory memory_;
  FaultPlan faults_;
  std::string reference_;
  std::string previousReference_;
  uint32_t connections_ = 0;
  bool keepLog_ = true;
  std::deque<std::string> log_;
};

}  // namespace kv::devicesim
