#include "platform/trace/IgnoredFailure.h"
#include "platform/trace/Discard.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <mutex>

#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/TraceViewer.h"

namespace kv {
namespace {

#ifdef NDEBUG
constexpr bool kEchoByDefault = false;
#else
constexpr bool kEchoByDefault = true;
#endif

std::atomic<bool>& Echo() {
  static std::atomic<bool> echo{kEchoByDefault};
  return echo;
}

// The viewer of ignored failures, made again when the registry names another one.
struct IgnoredFailureViewer {
  std::mutex mutex;
  std::string name;  // the name `viewer` was made for
  ComPtr<ITraceViewer> viewer;
};

IgnoredFailureViewer& SharedViewer() {
  static IgnoredFailureViewer* shared = new IgnoredFailureViewer();  // lives to the very end of the process
  return *shared;
}

std::string CurrentExceptionText() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "no exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

// The line goes to the named viewer; without one (none named, none of that name, or one that
// failed a call and was dropped) it is echoed to standard error while the echo is on.
void Trace(std::string_view what, const SourcePlace& where) {
  const std::string name = ConfiguredTraceViewerName();
  const std::string line = IgnoredFailureLine(what, where);
  IgnoredFailureViewer& shared = SharedViewer();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (name != shared.name) {
    shared.viewer = name.empty() ? nullptr : CreateBuiltinTraceViewer(name);
    shared.name = name;
  }
  if (shared.viewer && SUCCEEDED(shared.viewer->TraceText(0, line))) return;
  shared.viewer = nullptr;  // a viewer that fails a call is dropped, until the registry names another
  if (Echo().load()) (void)std::fprintf(stderr, "%s\n", line.c_str());
}

// A trace that could not be made (no memory) is lost; a fixed line on standard error, which needs
// no memory, says so.
void LostTrace() noexcept { kv::Discard(std::fputs("Ignored failure: its trace was lost\n", stderr)); }

}  // namespace

std::string IgnoredFailureLine(std::string_view what, const SourcePlace& where) {
  std::string_view file = where.file_name();
  if (const std::size_t slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::string line = "Ignored failure in ";
  line += where.function_name();
  line += " (";
  line += file;
  line += ':';
  line += std::to_string(where.line());
  line += "): ";
  line += what;
  return line;
}

void IgnoreFailure(SourcePlace where) noexcept {
  try {
    Trace(CurrentExceptionText(), where);
  } catch (...) {
    // The trace itself failed (no memory): it is lost, and the caller goes on as it meant to.
    LostTrace();
  }
}

void IgnoreFailure(std::string_view what, SourcePlace where) noexcept {
  try {
    Trace(what, where);
  } catch (...) {
    LostTrace();
  }
}

void TraceIgnoredHresult(HRESULT hr, std::string_view call, SourcePlace where) noexcept {
  char code[16];
  kv::Discard(std::snprintf(code, sizeof code, "0x%08" PRIX32, static_cast<std::uint32_t>(std::int32_t{hr})));
  try {
    std::string what(call);
    what += " failed: ";
    what += code;
    Trace(what, where);
  } catch (...) {
    LostTrace();
  }
}

void SetIgnoredFailureEcho(bool on) noexcept { Echo().store(on); }

bool IgnoredFailureEcho() noexcept { return Echo().load(); }

}  // namespace kv
