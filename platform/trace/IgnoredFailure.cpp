#include "platform/trace/IgnoredFailure.h"

#include <exception>
#include <mutex>

#include "platform/trace/TraceViewer.h"

namespace kv {
namespace {

// The viewer of ignored failures, made again when the registry names another one.
struct IgnoredFailureViewer {
  std::mutex mutex;
  std::string name;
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

void Trace(std::string_view what, const SourcePlace& where) {
  const std::string name = ConfiguredTraceViewerName();
  IgnoredFailureViewer& shared = SharedViewer();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (name.empty()) {
    shared.name.clear();
    shared.viewer = nullptr;
    return;
  }
  if (!shared.viewer || name != shared.name) {
    shared.viewer = CreateBuiltinTraceViewer(name);
    shared.name = name;
  }
  if (shared.viewer) (void)shared.viewer->TraceText(0, IgnoredFailureLine(what, where));
}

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
  }
}

void IgnoreFailure(std::string_view what, SourcePlace where) noexcept {
  try {
    Trace(what, where);
  } catch (...) {
    // As above: a trace that cannot be written is lost.
  }
}

}  // namespace kv
