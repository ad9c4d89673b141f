#pragma once
// CTraceScope: one traced call of the engine (a processing-model operation or a built-in). A stack
// entry with the call's name, "In:"/"Out:" lines and the exit line "<name>: Exit(<n>)". Leaving
// without an exit line (an exception) writes "Method left unexpected!". Inactive (writes and
// counts nothing) while the caller's trace-on flag is clear; stack entries and lines are written
// only when the trace level has the engine-call bit. Errors of the tracer are swallowed.

#include <cstdint>

#include "ddmodel/foundation/CStrPP.h"

class CDDPersistent;
class CDDVariable;
class CProcessingModel;
class IBRVTracer;
class IEngineContext;

// The mask a trace shows in place of a secret value (a password).
inline constexpr const char kTraceSecretMask[] = "********";

class CTraceScope {
public:
  // context: where the tracer comes from; name: the operation's, kept as given (it must outlive
  // the scope, as a literal does); count: the caller's count of open traced calls, which the scope
  // raises while it is open (it must outlive the scope); traceLevel and traceInfoLevel: the
  // caller's trace settings.
  CTraceScope(IEngineContext* context, bool traceOn, const char* name, int32_t* count, uint32_t traceLevel,
              uint32_t traceInfoLevel) {
    if (traceOn) Begin(context, name, count, traceLevel, traceInfoLevel);
  }
  // A processing-model operation, with the model's context and trace settings (defined inline in
  // CProcessingModel.h).
  CTraceScope(CProcessingModel& model, const char* name);
  ~CTraceScope() {
    if (m_Active) End();
  }
  CTraceScope(const CTraceScope&) = delete;
  CTraceScope& operator=(const CTraceScope&) = delete;

  // Whether "In:"/"Out:" lines are written (check before building an expensive text).
  bool LinesOn() const { return m_Active && ActiveLinesOn(); }
  // The ToString level of objects in lines (the tracer's level, 0 without tracer).
  int32_t DetailLevel() const;
  // The lines and the exit line cost a test of the active flag while the trace is off.
  void Line(const char* label, const CStrPP& text) {
    if (m_Active) WriteLine(label, text);
  }
  void Line(const char* label, const char* text) {
    if (m_Active) WriteLine(label, CStrPP(text));
  }
  void Line(const char* label, int32_t value) {
    if (m_Active) WriteLine(label, value);
  }
  void Line(const char* label, bool value) { Line(label, static_cast<int32_t>(value ? 1 : 0)); }
  void Line(const char* label, const CDDPersistent* object) {
    if (m_Active) WriteLine(label, object);
  }
  // A value of the variable: the mask instead when the variable is a password.
  void ValueLine(const char* label, const CDDVariable* variable, const CDDPersistent* value) {
    if (m_Active) WriteValueLine(label, variable, value);
  }
  // Writes the exit line of return point `number`.
  void Exit(int32_t number) {
    if (m_Active) WriteExit(number);
  }

private:
  // The parts of an active scope.
  void Begin(IEngineContext* context, const char* name, int32_t* count, uint32_t traceLevel, uint32_t traceInfoLevel);
  void End();
  bool ActiveLinesOn() const;
  void WriteLine(const char* label, const CStrPP& text);
  void WriteLine(const char* label, int32_t value);
  void WriteLine(const char* label, const CDDPersistent* object);
  void WriteValueLine(const char* label, const CDDVariable* variable, const CDDPersistent* value);
  void WriteExit(int32_t number);
  void Call(int which, const CStrPP& text) noexcept;

  bool m_Active = false;
  const char* m_Name = "";
  IBRVTracer* m_Tracer = nullptr;
  int32_t* m_Count = nullptr;
  bool m_ExitWritten = false;
  uint32_t m_TraceLevel = 0;
  uint32_t m_TraceInfoLevel = 0;
};
