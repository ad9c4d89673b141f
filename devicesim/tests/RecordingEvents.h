#pragma once
// Test support: an IFdtCommunicationEvents that records every answer a channel delivers, with
// the loop's tick at delivery.

#include <functional>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/loop/MessageLoop.h"

namespace kv::devicesim::testing {

class RecordingEvents final : public ComObject<RecordingEvents, IFdtCommunicationEvents> {
public:
  struct Call {
    std::string member;  // "abort", "connect", "disconnect", "transaction"
    std::string invokeId;
    std::string document;  // the reference for "abort"
    uint32_t tick = 0;
  };

  explicit RecordingEvents(MessageLoop* loop = nullptr) : loop_(loop) {}

  HRESULT OnAbort(const std::string& reference) override { return Record("abort", "", reference); }
  HRESULT OnConnectResponse(const std::string& id, const std::string& doc) override {
    return Record("connect", id, doc);
  }
  HRESULT OnDisconnectResponse(const std::string& id, const std::string& doc) override {
    return Record("disconnect", id, doc);
  }
  HRESULT OnTransactionResponse(const std::string& id, const std::string& doc) override {
    return Record("transaction", id, doc);
  }

  std::vector<Call> calls;
  // Runs after each recorded call (a test's reaction, such as the next request).
  std::function<void(const Call&)> onCall;

private:
  HRESULT Record(const char* member, const std::string& id, const std::string& doc) {
    calls.push_back({member, id, doc, loop_ ? loop_->GetTickCount() : 0});
    if (onCall) onCall(calls.back());
    return S_OK;
  }
  MessageLoop* loop_;
};

}  // namespace kv::devicesim::testing
