#pragma once
// Trace lines of the library's classes go to the object-model context's tracer (level 0 unless
// given), each prefixed with the class's name; nothing happens without a context or a tracer.

#include <cstdint>
#include <string>

struct IDDContext;
struct IDDTracer;

namespace kv::fdtbusiness {

void TraceToContext(IDDContext* context, const std::string& prefix, const std::string& text,
                    int32_t level = 0) noexcept;
// The same through a tracer (nothing without one).
void TraceToTracer(IDDTracer* tracer, const std::string& prefix, const std::string& text, int32_t level = 0) noexcept;
// Whether a line of that level would reach a viewer through the context's tracer (false without
// one; true when the tracer cannot tell): a caller builds a line of every transaction only then.
bool TracesText(IDDContext* context, int32_t level = 0) noexcept;

}  // namespace kv::fdtbusiness
