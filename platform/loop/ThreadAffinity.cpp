/*
 * Holds the process-wide handler for wrong-thread reports behind one mutex, and falls back to a
 * line on standard error and an abort.
 */
#include "platform/loop/ThreadAffinity.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

namespace kv {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on first use, so it is ready even during static initialization. Callers hold HandlerMutex.
WrongThreadHandler& Handler() {
  static WrongThreadHandler handler;
  return handler;
}

}  // namespace

std::string WrongThreadText(const WrongThreadUse& use) {
  std::ostringstream text;
  text << (use.what ? use.what : "an object") << " belongs to thread " << use.owner << " but was used on thread "
       << use.user;
  return text.str();
}

void ThreadAffinity::ReportWrongThread(const WrongThreadUse& use) {
  WrongThreadHandler handler;
  {
    // Copied under the lock but called outside it, so a handler may itself call
    // SetWrongThreadHandler without locking the mutex twice.
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = Handler();
  }
  if (handler) {
    handler(use);
    return;
  }
  std::fprintf(stderr, "KvDtm: %s\n", WrongThreadText(use).c_str());
  std::fflush(stderr);
  std::abort();
}

WrongThreadHandler SetWrongThreadHandler(WrongThreadHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  WrongThreadHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

}  // namespace kv
