/*
 * Sends prefixed trace lines to the tracer of an object-model context and keeps failures away from
 * the caller. TraceToContext fetches the tracer and hands over to TraceToTracer, which asks Shows
 * before it builds and sends the line. TracesText gives a caller the same answer beforehand.
 */
#include "fdtbusiness/shared/Tracing.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

void TraceToContext(IDDContext* context, const std::string& prefix, const std::string& text, int32_t level) noexcept {
  try {
    if (!context) return;
    ComPtr<IDDTracer> tracer;
    if (FAILED(context->get_Tracer(tracer.ReleaseAndGetAddressOf()))) return;
    // The tracer may still be null after a successful call; TraceToTracer returns on that.
    TraceToTracer(tracer.Get(), prefix, text, level);
  } catch (...) {
    kv::IgnoreFailure();
  }
}

namespace {

// True unless the tracer tells that it drops a line of that level.
bool Shows(IDDTracer* tracer, int32_t level) {
  // The switch interface is optional: a tracer without it, or one whose query fails, counts as
  // showing the line.
  bool shown = true;
  if (const ComPtr<IDDTraceSwitch> gate = QueryAs<IDDTraceSwitch>(tracer))
    if (FAILED(gate->get_ShowsText(level, &shown))) shown = true;
  return shown;
}

}  // namespace

bool TracesText(IDDContext* context, int32_t level) noexcept {
  try {
    if (!context) return false;
    ComPtr<IDDTracer> tracer;
    if (FAILED(context->get_Tracer(tracer.ReleaseAndGetAddressOf())) || !tracer) return false;
    return Shows(tracer.Get(), level);
  } catch (...) {
    kv::IgnoreFailure();
    // In doubt the line counts as shown, as in Shows.
    return true;
  }
}

void TraceToTracer(IDDTracer* tracer, const std::string& prefix, const std::string& text, int32_t level) noexcept {
  try {
    // The prefixed line is built only for a tracer that shows it.
    if (!tracer || !Shows(tracer, level)) return;
    i_enumHandlerResult result{};
    kv::IgnoreFailed(tracer->TraceText(level, prefix + text, &result), "TraceText");
  } catch (...) {
    kv::IgnoreFailure();
  }
}

}  // namespace kv::fdtbusiness
