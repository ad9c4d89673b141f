#pragma once
// Work that may wait for a device, handed in by calls that must not wait themselves (a page's
// click, a timer's slice): each piece runs on a fiber of the thread's loop, so that its waits
// never nest under its caller, and the pieces run one at a time in the order they were handed in
// (a piece handed in while another waits runs after it, on that piece's fiber). A piece handed in
// by the running piece itself runs at once, nested in it. Without a loop, or where no fiber can
// be had, a piece runs at once.

#include <functional>
#include <memory>

namespace kv {

class FiberQueue {
public:
  FiberQueue();
  ~FiberQueue();
  FiberQueue(const FiberQueue&) = delete;
  FiberQueue& operator=(const FiberQueue&) = delete;

  // Runs `work` now or after the pieces handed in before it; answers whether it has ended. An
  // exception leaving a piece is traced and dropped. A piece still queued when the queue ends is
  // dropped; one that waits goes on (it must hold what it uses).
  bool Run(std::function<void()> work);
  // Run, but an exception leaving a piece that ends before the call returns reaches the caller.
  bool RunOrThrow(std::function<void()> work);
  // Whether no piece runs or waits to run.
  bool Idle() const;
  // Whether a piece handed in here now would wait for the pieces before it (one runs, and not on
  // the calling fiber).
  bool WouldQueue() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

// For a call that answers only once its device work has ended (synchronous by its contract): runs
// `work` on a fiber of the loop and waits, the loop serving its calls meanwhile, until it has
// ended; the work's device waits never nest on the thread's stack, so a frame that waits nested
// on the DTM from one of those calls is not held by them. An exception leaving the work reaches
// the caller. On a fiber, or without a loop, the work runs at once.
void RunOnFiberAndWait(std::function<void()> work);

}  // namespace kv
