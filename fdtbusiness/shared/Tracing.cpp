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
    TraceToTracer(tracer.Get(), prefix, text, level);
  } catch (...) {
    kv::IgnoreFailure();
  }
}

void TraceToTracer(IDDTracer* tracer, const std::string& prefix, const std::string& text, int32_t level) noexcept {
  try {
    if (!tracer) return;
    i_enumHandlerResult result{};
    kv::IgnoreFailed(tracer->TraceText(level, prefix + text, &result), "TraceText");
  } catch (...) {
    kv::IgnoreFailure();
  }
}

}  // namespace kv::fdtbusiness
