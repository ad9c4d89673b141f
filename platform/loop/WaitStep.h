#pragma once
// The end of a wait, looked at the same way by every wait: the nested one (WaitUntil), the one on a
// fiber (SuspendingWait) and the scheduler that decides which fiber goes on. Inline: the scheduler
// asks it for every waiting fiber after each of the loop's calls.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/loop/MessageLoop.h"

namespace kv::wait_internal {

// How a wait that started at tick `start` ends now: Done when done() holds, else Aborted when
// aborted() holds, else TimedOut once timeout_ms have passed on the loop's tick count; nullopt while
// it goes on. An empty condition never holds.
inline std::optional<WaitResult> EndOfWait(const MessageLoop& loop, const std::function<bool()>& done,
                                           const std::function<bool()>& aborted, uint32_t start, uint32_t timeout_ms) {
  if (done && done()) return WaitResult::Done;
  if (aborted && aborted()) return WaitResult::Aborted;
  if (TickDiff(start, loop.GetTickCount()) >= timeout_ms) return WaitResult::TimedOut;
  return std::nullopt;
}

}  // namespace kv::wait_internal
