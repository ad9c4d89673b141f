#pragma once
// Work that may wait, on a stack of its own. A nested wait (WaitUntil) holds every wait below it
// on the thread's stack until it ends itself, so waits started by independent devices queue up
// behind each other: one slow answer delays all of them, and enough of them never end in time.
// Work run with RunOnFiber waits without nesting: its WaitUntil hands the thread back to the loop
// and the work goes on, on its own stack, once the loop has run something that ended the wait
// (or its time is up). Inside a loop the work runs itself (a modal dialog's), its waits nest as
// any other's: the loop's frames never leave the thread's order of loops. Fibers run one at a time
// on the loop's thread and never on another.

#include <cstdint>
#include <functional>

namespace kv {

class MessageLoop;
class WaitChanges;
enum class WaitResult;
enum class WaitPasses;

// Runs body on a fiber of the calling thread's loop `loop` until body ends or first waits, and
// answers whether it ended. A waiting body goes on from the loop later; mayResume (when given) is
// asked on the loop's thread before each resumption and holds the body back while it answers
// false, e.g. while the body's owner is inside a nested wait of its own further up the thread's
// stack. Called on a fiber, or when no stack can be mapped for it, body runs at once, nested, and
// the answer is true. An exception leaving body is traced and dropped. mayResumeChanges (when given)
// is noted whenever mayResume's answer may have turned to true; a fiber whose mayResume has none is
// looked at after every call of the loop, whatever its wait names (WaitChanges).
bool RunOnFiber(MessageLoop& loop, std::function<void()> body, std::function<bool()> mayResume = {},
                const WaitChanges* mayResumeChanges = nullptr);

// Whether the calling code runs on a fiber.
bool OnFiber();
// The fiber the calling code runs on, as an identity to compare (null on the thread's own stack).
const void* CurrentFiber();

// Whether a WaitUntil on `loop` here hands the thread back instead of nesting: on a fiber of `loop`,
// inside no loop that the fiber started (a modal dialog's, a nested wait's or dispatch's, whose
// frames would otherwise stay on the fiber's stack while the thread's loops go on and end in
// another order), and while no exception is handled or thrown (whose per-thread records must stay
// in order).
bool WaitSuspends(const MessageLoop& loop);

// Number of fibers of `loop` waiting now.
int WaitingFibers(const MessageLoop& loop);

// A wait for a device that nests on the thread's stack holds everything above it: a frame that
// waits nested on the device's owner (a modal box, a release wait) keeps it from going on until
// the frame's own time-out. Code that waits for a device says so before it waits; a wait that
// would nest (WaitSuspends false) is reported to the thread's handler, by default (builds with
// assertions) one line on standard error naming `where`. Tests install a recording handler
// (platform/loop/testsupport/RecordedNestedDeviceWaits.h) and expect none.
using NestedDeviceWaitHandler = std::function<void(const char* where)>;
// Installs the handler of the calling thread (empty: the default); answers the one installed before.
NestedDeviceWaitHandler SetNestedDeviceWaitHandler(NestedDeviceWaitHandler handler);
// Answers whether a device wait on `loop` here suspends; one that would nest is reported first.
bool CheckDeviceWait(const MessageLoop& loop, const char* where);

namespace fiber_internal {

// WaitUntil where WaitSuspends: the same checks and answers, the pauses spent off the thread's stack.
WaitResult SuspendingWait(MessageLoop& loop, const std::function<bool()>& done, uint32_t timeout_ms,
                          const std::function<bool()>& aborted, WaitPasses passes, const WaitChanges* changes);

// For the loops: goes on with the waiting fibers of `loop` whose wait has ended. Called after each
// callback the loop has run; does nothing on a fiber.
void ResumeReady(MessageLoop& loop);
// For the loops' destructors: ends the wait of every fiber of `loop` as timed out and lets each
// run to its end (a wait it starts then times out at once).
void Drain(MessageLoop& loop);

}  // namespace fiber_internal

}  // namespace kv
