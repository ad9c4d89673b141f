#pragma once
// Objects that live on one thread say so: a ThreadAffinity member remembers the thread that made
// the object, and KV_CHECK_THREAD(affinity, "what") in a member reports a use from any other
// thread. The check runs in debug builds only; in release builds it is nothing. A report goes to
// the installed handler (tests install one that records); without one it is written to standard
// error, naming the object and both threads, and the process aborts.

#include <functional>
#include <string>
#include <thread>

namespace kv {

struct WrongThreadUse {
  const char* what;       // the object or member used
  std::thread::id owner;  // the thread it belongs to
  std::thread::id user;   // the thread that used it
};

class ThreadAffinity {
public:
  ThreadAffinity() : owner_(std::this_thread::get_id()) {}
  std::thread::id Owner() const { return owner_; }
  bool IsHere() const { return std::this_thread::get_id() == owner_; }
  // Reports a use from another thread than the owner's; answers whether the use is the owner's.
  bool Check(const char* what) const {
    if (IsHere()) return true;
    ReportWrongThread(WrongThreadUse{what, owner_, std::this_thread::get_id()});
    return false;
  }

private:
  static void ReportWrongThread(const WrongThreadUse& use);
  std::thread::id owner_;
};

using WrongThreadHandler = std::function<void(const WrongThreadUse&)>;
// Installs the handler of wrong-thread uses for the process (empty: the default, which aborts);
// answers the one installed before.
WrongThreadHandler SetWrongThreadHandler(WrongThreadHandler handler);
// The text of a report: "<what> belongs to thread <owner> but was used on thread <user>".
std::string WrongThreadText(const WrongThreadUse& use);

}  // namespace kv

#ifdef NDEBUG
#define KV_CHECK_THREAD(affinity, what) \
  do {                                  \
  } while (false)
#else
#define KV_CHECK_THREAD(affinity, what) \
  do {                                  \
    (affinity).Check(what);             \
  } while (false)
#endif
