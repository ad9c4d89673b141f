#pragma once
// A call whose HRESULT the code does not act on still leaves a trace when it failed, and where the
// line of an ignored failure goes when the registry names no trace viewer.
//
//   kv::IgnoreFailed(sink->Notify(), "Notify");   // traces "Notify failed: 0x80004005"
//
// The line is that of IgnoredFailure.h and goes to the viewer the registry names; without one it is
// echoed to standard error while the echo is on.

#include <cstdint>
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/trace/SourcePlace.h"

namespace kv {

// The trace of IgnoreFailed for a failure.
void TraceIgnoredHresult(HRESULT hr, std::string_view call, SourcePlace where) noexcept;

// Traces "CALL failed: 0x8XXXXXXX" as ignored at `where` when the result `hr` is a failure; gives
// its value back, so that it can stand in an expression (as a plain int32_t: the call stands alone
// as a statement without the compiler asking for its result).
// Inline: a success, the rule, costs one test where it stands.
inline std::int32_t IgnoreFailed(HRESULT hr, std::string_view call,
                                 SourcePlace where = SourcePlace::current()) noexcept {
  if (static_cast<std::int32_t>(hr) < 0) [[unlikely]]  // FAILED(hr)
    TraceIgnoredHresult(hr, call, where);
  return hr;
}
// A result of another type (bool, a count, an enumeration, a plain int32_t) is no HRESULT and is
// not taken.
template <class Other>
Other IgnoreFailed(Other, std::string_view, SourcePlace = SourcePlace::current()) = delete;

// Whether an ignored failure is echoed to standard error when the registry names no trace viewer.
// On by default in builds with assertions (debug and test builds), off in optimised ones; kvframe
// --verbose turns it on. A named viewer gets the line either way, and then there is no echo.
void SetIgnoredFailureEcho(bool on) noexcept;
bool IgnoredFailureEcho() noexcept;

}  // namespace kv
