#pragma once
// clsEventDispatcher: processes the thread's pending messages once inside a caller that waits
// (the communication wrapper while a synchronous transaction is under way). The message loop of
// the platform stands in for the outside message-loop component: initialising it answers whether
// a current loop exists; without one, a dispatch does nothing.

#include "platform/variant/Variant.h"

namespace kv {
class MessageLoop;
}

namespace kv::fdtbusiness {

class clsEventDispatcher {
public:
  // loop null: the thread's current loop when first dispatching.
  explicit clsEventDispatcher(MessageLoop* loop = nullptr) : loop_(loop) {}

  bool UseMsgLoop = true;
  int32_t WatchedWindow = 0;
  int32_t FilterMethod = 1;

  void DoInitialize();
  // One pass over the pending messages; always an empty value. Re-entry from a message that
  // itself waits is allowed: each nesting level dispatches its own pass.
  Variant DoDispatch();

  bool Initialized() const { return initialized_; }

private:
  MessageLoop* loop_;
  bool initialized_ = false;
};

}  // namespace kv::fdtbusiness
