#pragma once
// A failure that the code deliberately lets pass still leaves a trace: one line with the place and
// what failed goes to the trace viewer that the registry names (kTracerKey, "file" or "stderr").
// Without a viewer (none named, or one that failed and was dropped) the line is echoed to standard
// error while the echo is on: by default in builds with assertions, and with kvframe --verbose
// (SetIgnoredFailureEcho in IgnoreFailed.h); otherwise nothing is written. Tracing never throws
// and never changes what the caller does.
//
//   try { Work(); } catch (...) { kv::IgnoreFailure(); }
//   kv::RunIgnoringFailure([&] { Work(); });

#include <string>
#include <string_view>
#include <utility>

#include "platform/trace/SourcePlace.h"

namespace kv {

// Traces the exception being handled (call it inside a catch handler) as ignored at `where`.
void IgnoreFailure(SourcePlace where = SourcePlace::current()) noexcept;

// Traces a failure described by `what` as ignored at `where` (a failed call that raised nothing).
void IgnoreFailure(std::string_view what, SourcePlace where = SourcePlace::current()) noexcept;

// The trace line of an ignored failure: "Ignored failure in FUNCTION (FILE:LINE): WHAT", FILE
// without its folders.
std::string IgnoredFailureLine(std::string_view what, const SourcePlace& where);

// Runs fn; a failure it raises is traced and ignored. True when fn ran through.
template <class Fn>
bool RunIgnoringFailure(Fn&& fn, SourcePlace where = SourcePlace::current()) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (...) {
    IgnoreFailure(where);
    return false;
  }
}

}  // namespace kv
