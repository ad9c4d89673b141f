#pragma once
// The wait of a thread for work of another thread, serving its own loop meanwhile (the user-
// interface thread never blocks without dispatching). Invoke (CrossThread.h) waits this way too.

#include <chrono>
#include <functional>

namespace kv {

// Repeats "serve the calling thread's current loop once (when it has one), check done, pause"
// until done() answers true or the deadline (steady clock) has passed, and answers whether done.
// A pause ends when the thread is woken (ThisThreadWake, a call posted to its endpoint, a call of
// Invoke finished) or after at most 10 ms, so that the loop's own events are served meanwhile. On
// a thread without a loop it only waits. done runs on the calling thread, at least once.
bool WaitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

// Wakes the waits of the calling thread (WaitUntil above, Invoke); the result may be called from
// any thread and at any time, also after the waits have ended.
std::function<void()> ThisThreadWake();

}  // namespace kv
