#pragma once
// Faults the simulated transmitter and its channel inject, chosen by request kind, address and
// occurrence. Content faults change the answer document (the device's side); delivery faults
// change how and whether the channel hands the answer over.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::devicesim {

enum class RequestKind { Any, Connect, Read, Write, Disconnect };
const char* RequestKindName(RequestKind kind);

enum class FaultAction {
  // Content: the device answers so.
  ErrorCode,                     // the answer carries errorCode="<text>" and no data
  CommunicationError,            // <fdt:CommunicationError communicationError="<text>"/>
  UnprefixedCommunicationError,  // <CommunicationError communicationError="<text>"/>
  EmptyAnswer,                   // the answer document is empty
  MalformedAnswer,               // the answer is not well-formed XML
  StrayCharacter,                // a read answer's byteArray holds a "?" among its hex digits
  OtherBusAddress,               // a connect answer names bus address `number`
  Reference,                     // a connect answer opens the connection under reference `text`
  // Delivery: the channel does so.
  NoAnswer,         // the request is taken and never answered
  DuplicateAnswer,  // the answer arrives twice
  LateAnswer,       // the answer arrives `number` ms later than the latency says
  OtherInvokeId,    // the answer carries another invoke id
  Refuse,           // the channel does not take the request (result false)
  FailHresult,      // the request call fails (E_FAIL with an error record)
  AbortCurrent,     // instead of the answer, OnAbort with the connection's reference
  AbortEmpty,       // ... with an empty reference
  AbortStale,       // ... with the reference of an earlier connection
};

struct Fault {
  RequestKind kind = RequestKind::Any;
  std::optional<int32_t> slot = {};  // reads and writes only; unset: any
  std::optional<int32_t> index = {};
  int32_t occurrence = 0;  // the n-th request that matches (from 1); 0: every one
  FaultAction action = FaultAction::ErrorCode;
  std::string text = {};
  int32_t number = 0;
};

// The faults in force; each counts the requests that match it.
class FaultPlan {
public:
  void Add(Fault fault) { entries_.push_back({std::move(fault), 0}); }
  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  // The faults that apply to this request, in the order they were added (a request whose
  // address is unknown, as a malformed one, matches only faults without an address).
  std::vector<Fault> Match(RequestKind kind, std::optional<int32_t> slot, std::optional<int32_t> index);

private:
  struct Entry {
    Fault fault;
    int32_t seen;
  };
  std::vector<Entry> entries_;
};

}  // namespace kv::devicesim
