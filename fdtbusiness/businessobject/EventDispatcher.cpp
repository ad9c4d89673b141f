/*
 * Gives a waiting caller one pass over pending messages: the first dispatch fixes the loop to use,
 * and if none was found then, later dispatches look up the current loop afresh.
 */
#include "fdtbusiness/businessobject/EventDispatcher.h"

#include "platform/loop/MessageLoop.h"

namespace kv::fdtbusiness {

void clsEventDispatcher::DoInitialize() {
  if (!initialized_ && UseMsgLoop) {
    if (!loop_) loop_ = MessageLoop::Current();
    UseMsgLoop = loop_ != nullptr;
  }
  initialized_ = true;
}

Variant clsEventDispatcher::DoDispatch() {
  if (!initialized_) DoInitialize();
  MessageLoop* loop = UseMsgLoop ? loop_ : MessageLoop::Current();
  if (loop) (void)loop->ProcessPending();
  return Variant();
}

}  // namespace kv::fdtbusiness
