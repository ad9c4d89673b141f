#pragma once
// A failure that the code deliberately lets pass still leaves a trace: one line with the place and
// what failed goes to the trace viewer that the registry names (kTracerKey, "file" or "stderr");
// when none is named the line is echoed to standard error while the echo is on (see
// SetIgnoredFailureEcho). Tracing never throws and never changes what the caller does.
//
//   try { Work(); } catch (...) { kv::IgnoreFailure(); }
//   kv::RunIgnoringFailure([&] { Work(); });
//   kv::IgnoreFailed(sink->Notify(), "Notify");

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/trace/SourcePlace.h"

namespace kv {

// Traces the exception being handled (call it inside a catch handler) as ignored at `where`.
void IgnoreFailure(SourcePlace where = SourcePlace::current()) noexcept;

// Traces a failure described by `what` as ignored at `where` (a failed call that raised nothing).
void IgnoreFailure(std::string_view what, SourcePlace where = SourcePlace::current()) noexcept;

// Traces "CALL failed: 0x8XXXXXXX" as ignored at `where` when the result `hr` (an HRESULT) is a
// failure; gives `hr` back, so that it can stand in an expression.
std::int32_t IgnoreFailed(std::int32_t hr, std::string_view call, SourcePlace where = SourcePlace::current()) noexcept;
// A result of another type (bool, a count, an enumeration) is no HRESULT and is not taken.
template <class Other>
Other IgnoreFailed(Other, std::string_view, SourcePlace = SourcePlace::current()) = delete;

// Whether an ignored failure is echoed to standard error when the registry names no trace viewer.
// On by default in builds with assertions (debug and test builds), off in optimised ones; kvframe
// --verbose turns it on. A named viewer gets the line either way, and then there is no echo.
void SetIgnoredFailureEcho(bool on) noexcept;
bool IgnoredFailureEcho() noexcept;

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
