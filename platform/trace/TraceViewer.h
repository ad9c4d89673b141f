#pragma once
// The trace viewer and the sink through which it talks back to the tracer that feeds it.
//
// A tracer hands the viewer its sink with Connect and then sends the call stack (depth and text),
// free texts (level and text) and error reports; the viewer may change the tracer's settings
// through the sink and end the link with the sink's Disconnect. Texts are UTF-8 and may hold line
// breaks. A viewer that fails a call (a failed HRESULT) is dropped by its tracer.
//
// Two viewers are built in, chosen by name: "file" writes to a trace file in the user's trace
// folder (TraceFolder.h), "stderr" to standard error; both write one line per call.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"

// Implemented by the tracer, for its viewer.
struct ITraceViewerSink : IUnknown {
  KV_INTERFACE_ID("{AF70D5A0-7CC9-11D7-8B93-0002B362028A}");
  virtual HRESULT get_Option(int32_t* value) = 0;
  virtual HRESULT put_Option(int32_t value) = 0;
  // Stack calls reach the viewer only up to this depth.
  virtual HRESULT get_StackDepth(int32_t* value) = 0;
  virtual HRESULT put_StackDepth(int32_t value) = 0;
  // Free texts reach the viewer only up to this level.
  virtual HRESULT get_TraceLevel(int32_t* value) = 0;
  virtual HRESULT put_TraceLevel(int32_t value) = 0;
  // Ends the link: the tracer releases its viewer.
  virtual HRESULT Disconnect() = 0;

protected:
  ~ITraceViewerSink() = default;
};

// Implemented by a trace viewer.
struct ITraceViewer : IUnknown {
  KV_INTERFACE_ID("{AF70D5A1-7CC9-11D7-8B93-0002B362028A}");
  virtual HRESULT AddStack(int32_t depth, const std::string& text) = 0;
  virtual HRESULT ReleaseStack(int32_t depth, const std::string& text) = 0;
  virtual HRESULT TraceStack(int32_t depth, const std::string& text) = 0;
  virtual HRESULT TraceText(int32_t level, const std::string& text) = 0;
  virtual HRESULT ObjectError(const std::string& text) = 0;
  virtual HRESULT EvaluationError(const std::string& text) = 0;
  virtual HRESULT ResponseCodeError(const std::string& text) = 0;
  virtual HRESULT Connect(ITraceViewerSink* sink) = 0;
  virtual HRESULT Disconnect() = 0;

protected:
  ~ITraceViewer() = default;
};

// Where a tracer finds the name of its viewer: the value ClassName under HKEY_LOCAL_MACHINE.
inline constexpr const char kTracerKey[] = "SOFTWARE\\Brantovaler\\EDD\\Tracer";

namespace kv {

// The built-in viewer named `name` ("file" or "stderr", in any case), or null for any other name
// (and for "file" when the trace file cannot be opened). Nothing is ever loaded by name.
ComPtr<ITraceViewer> CreateBuiltinTraceViewer(std::string_view name);

// The viewer name the registry gives under kTracerKey (at most 100 bytes), or empty.
std::string ConfiguredTraceViewerName();

// The name of the trace file of the "file" viewer inside the user's trace folder.
inline constexpr const char kTraceFileName[] = "ddmodel-trace.log";

// A viewer appending to `file` (created readable by its user alone), or null when it cannot be
// opened. The file gets one heading line per viewer.
ComPtr<ITraceViewer> CreateFileTraceViewer(const std::filesystem::path& file);
// A viewer writing to an open stream that stays the caller's (standard error for "stderr").
ComPtr<ITraceViewer> CreateStreamTraceViewer(std::FILE* stream);

// One viewer call as the built-in viewers write it: the member, the number when the member has
// one, a colon and the text with backslash, line breaks, tabs and other control characters
// escaped ("\\", "\n", "\r", "\t", "\x01"), so that every call is exactly one line:
//   AddStack 1: [ReadVariable
//   TraceText -1: Runtime Error #5 in S:\nD\n Stack Information \n
std::string TraceViewerLine(std::string_view member, const int32_t* number, std::string_view text);

}  // namespace kv
