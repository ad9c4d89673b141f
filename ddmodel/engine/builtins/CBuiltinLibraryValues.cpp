// Value built-ins: reading and assigning device variables by name and the variable a method runs
// for, conversions between texts and numbers, the tick count and the unit table.

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CLocale.h"
#include "ddmodel/foundation/CheckedFormat.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/BuiltinResponses.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/TickClock.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

constexpr const char kVariableNotFound[] = "Variable not found, ";
constexpr const char kValueTooLong[] = "Value length more then VARIABLE size.";
constexpr const char kWrongSize[] = "Wrong VARIABLE(size).";
constexpr const char kStringError[] = "Error in string operations.";

void ReportEvaluationError(IEngineContext* context, const char* text) {
  IBRVErrorReporter* reporter = context ? context->GetErrorReporter() : nullptr;
  if (reporter) reporter->EvaluationError(CStrPP(text));
}

// Ownership of a result of AccessVariable.
using VariablePtr = std::unique_ptr<CDDVariable>;

// Assignment by name: the variable is read for the run, then takes the value (marked to be
// written when writable and not Local). Failures are reported; the answer is then false.
bool AssignValue(CBuiltinLibrary& library, const char* builtin, const CStrPP& name, const CDDCommonVariant& value) {
  try {
    std::unique_ptr<CDDDefinition> definition(library.LookUpDefinition(name));
    VariablePtr variable(library.AccessVariable(definition.get()));
    EngineSetVariableValue(library.getContext(), library.getAccess(), *variable, value);
    return true;
  } catch (...) {
    library.ReportBuiltinFailure(builtin);
    return false;
  }
}

// The value of a variable by name as a long; 0 when it cannot be reached (reported as not found
// when reportMissing) or converted (a type error).
int32_t ReadLong(CBuiltinLibrary& library, const char* builtin, const CStrPP& name, bool reportMissing) {
  CDDCommonVariant value;
  try {
    std::unique_ptr<CDDDefinition> definition(library.LookUpDefinition(name));
    value = library.AccessVariableValue(definition.get());
  } catch (const ECommonException&) {
    if (reportMissing) {
      CStrPP text(kVariableNotFound);
      text << name;
      library.ReportError(text, 2);
    }
    return 0;
  }
  try {
    return value.getLong();
  } catch (const ECommonException&) {
    library.ReportTypeError(value, CStrPP(builtin));
  }
  return 0;
}

// The value of the variable the method runs for, or null when the method does not run for one
// of its actions.
const CDDCommonVariant* RunValue(CBuiltinLibrary& library) {
  if (!library.CheckMethodContext()) return nullptr;
  return library.getObjectCopy()->CastToVariable()->getcValue();
}

// What handing over the value of the variable the method runs for came to.
enum class RunRead { kDone, kNoRun, kFailed };

// Hands the value of the variable the method runs for to `take`, which converts it: kNoRun when the
// method does not run for one of its actions; kFailed when the value does not convert (a type
// error) or anything else failed, both reported.
template <class Take>
RunRead ReadRunValue(CBuiltinLibrary& library, const char* builtin, Take take) {
  try {
    const CDDCommonVariant* value = RunValue(library);
    if (!value) return RunRead::kNoRun;
    try {
      take(*value);
      return RunRead::kDone;
    } catch (const ECommonException&) {
      library.ReportTypeError(*value, CStrPP(builtin));
    }
  } catch (...) {
    library.ReportBuiltinFailure(builtin);
  }
  return RunRead::kFailed;
}

// The value of the variable the method runs for as a long; 0 when it cannot be had.
int32_t RunLong(CBuiltinLibrary& library, const char* builtin) {
  int32_t result = 0;
  ReadRunValue(library, builtin, [&](const CDDCommonVariant& value) { result = value.getLong(); });
  return result;
}

// The answer of the Get built-ins: 0 when the value was handed over, else -1.
int32_t GetAnswer(RunRead read) { return read == RunRead::kDone ? 0 : BI_ERROR; }

// The variable the method runs for takes the value; objectCopy becomes the data set's new copy.
// False when the method does not run for one of its actions.
bool SetRunValue(CBuiltinLibrary& library, const char* builtin, const CDDCommonVariant& value,
                 std::unique_ptr<CDDObject>& objectCopy) {
  try {
    if (!library.CheckMethodContext()) return false;
    if (CDDObject* stored = library.SetObjectValue(value)) objectCopy.reset(stored);
    return true;
  } catch (...) {
    library.ReportBuiltinFailure(builtin);
    return false;
  }
}

}  // namespace

// ---- assignments by name ------------------------------------------------------------------------------

bool CBuiltinLibrary::AssignDouble(const CStrPP& name, double value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AssignDouble");
  const bool done = AssignValue(*this, "AssignDouble", name, CDDCommonVariant(value));
  trace.Exit(done ? 1 : 2);
  return done;
}

bool CBuiltinLibrary::AssignFloat(const CStrPP& name, float value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AssignFloat");
  const bool done = AssignValue(*this, "AssignFloat", name, CDDCommonVariant(value));
  trace.Exit(done ? 1 : 2);
  return done;
}

bool CBuiltinLibrary::AssignInt(const CStrPP& name, int32_t value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AssignInt");
  const bool done = AssignValue(*this, "AssignInt", name, CDDCommonVariant(static_cast<long>(value)));
  trace.Exit(done ? 1 : 2);
  return done;
}

bool CBuiltinLibrary::AssignLong(const CStrPP& name, int32_t value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AssignLong");
  const bool done = AssignValue(*this, "AssignLong", name, CDDCommonVariant(static_cast<long>(value)));
  trace.Exit(done ? 1 : 2);
  return done;
}

bool CBuiltinLibrary::AssignStr(const CStrPP& name, const CStrPP& value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AssignStr");
  try {
    std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
    VariablePtr variable(AccessVariable(definition.get()));
    // A type without a size (negative) takes texts of any length.
    const CDDType* type = variable->getcTypeInfo();
    if (type && type->getSize() >= 0 && type->getSize() < value.Len()) {
      ReportEvaluationError(m_Context, kValueTooLong);
      trace.Exit(2);
      return false;
    }
    EngineSetVariableValue(m_Context, m_Access, *variable, CDDCommonVariant(value));
  } catch (...) {
    ReportBuiltinFailure("AssignStr");
    trace.Exit(3);
    return false;
  }
  trace.Exit(1);
  return true;
}

bool CBuiltinLibrary::AssignVar(const CStrPP& destination, const CStrPP& source) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AssignVar");
  try {
    std::unique_ptr<CDDDefinition> destinationDefinition(LookUpDefinition(destination));
    VariablePtr target(AccessVariable(destinationDefinition.get()));
    std::unique_ptr<CDDDefinition> sourceDefinition(LookUpDefinition(source));
    const CDDCommonVariant from(AccessVariableValue(sourceDefinition.get()));
    EngineSetVariableValue(m_Context, m_Access, *target, from);
  } catch (...) {
    ReportBuiltinFailure("AssignVar");
    trace.Exit(2);
    return false;
  }
  trace.Exit(1);
  return true;
}

// ---- values by name -----------------------------------------------------------------------------------

double CBuiltinLibrary::FloatValue(const CStrPP& name) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod FloatValue");
  try {
    std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
    const double value = AccessVariableValue(definition.get()).getDouble();
    trace.Exit(1);
    return value;
  } catch (const ECommonException&) {
    // A failed access has been reported; a value without a number reads as 0.
    kv::IgnoreFailure();
  } catch (...) {
    ReportBuiltinFailure("FloatValue");
  }
  trace.Exit(2);
  return 0.0;
}

double CBuiltinLibrary::DvarValue(const CStrPP& name) {
  {
    CBuiltinTraceScope trace(*this, "BuiltinMethod DvarValue");
    trace.Exit(1);
  }
  return FloatValue(name);
}

int32_t CBuiltinLibrary::IntValue(const CStrPP& name) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod IntValue");
  int32_t value = 0;
  try {
    value = ReadLong(*this, "IntValue", name, true);
  } catch (...) {
    ReportBuiltinFailure("IntValue");
  }
  trace.Exit(1);
  return value;
}

int32_t CBuiltinLibrary::LongValue(const CStrPP& name) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod LongValue");
  int32_t value = 0;
  try {
    value = ReadLong(*this, "LongValue", name, false);
  } catch (...) {
    ReportBuiltinFailure("LongValue");
  }
  trace.Exit(1);
  return value;
}

void CBuiltinLibrary::StringValue(const CStrPP& name, char* buffer, int32_t maxLength) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod StringValue");
  try {
    CDDCommonVariant value;
    try {
      std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
      value = AccessVariableValue(definition.get());
    } catch (const ECommonException&) {
      CStrPP report(kVariableNotFound);
      report << name;
      ReportError(report, 2);
      trace.Exit(2);
      return;
    }
    CStrPP text;
    try {
      text = value.getString();
    } catch (const ECommonException&) {
      ReportTypeError(value, CStrPP("StringValue"));
      trace.Exit(3);
      return;
    } catch (...) {
      ReportEvaluationError(m_Context, kStringError);
      trace.Exit(4);
      return;
    }
    // The caller's buffer holds maxLength characters and the terminating zero.
    if (!buffer || text.Len() > maxLength) {
      ReportError(CStrPP(kWrongSize), 2);
      trace.Exit(5);
      return;
    }
    CopyToCallerBuffer(text, buffer, maxLength);
  } catch (...) {
    ReportBuiltinFailure("StringValue");
    trace.Exit(6);
    return;
  }
  trace.Exit(1);
}

int32_t CBuiltinLibrary::VARID(const CStrPP& name) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod VARID");
  try {
    std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
    if (!definition) {
      trace.Exit(2);
      return -1;
    }
    // Read and backed up for the run like every variable reached by name.
    VariablePtr variable(AccessVariable(definition.get()));
    trace.Exit(1);
    return definition->getID();
  } catch (...) {
    ReportBuiltinFailure("VARID");
  }
  trace.Exit(3);
  return -1;
}

// ---- the variable the method runs for -----------------------------------------------------------------

double CBuiltinLibrary::Fgetval() {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Fgetval");
  double result = 0.0;
  try {
    if (const CDDCommonVariant* value = RunValue(*this)) result = value->getDouble();
  } catch (const ECommonException&) {
    result = 0.0;
  } catch (...) {
    ReportBuiltinFailure("Fgetval");
  }
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::Igetval() {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Igetval");
  const int32_t result = RunLong(*this, "igetval");
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::Lgetval() {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Lgetval");
  const int32_t result = RunLong(*this, "lgetval");
  trace.Exit(1);
  return result;
}

double CBuiltinLibrary::Fsetval(double value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Fsetval");
  if (!SetRunValue(*this, "Fsetval", CDDCommonVariant(value), m_ObjectCopy)) {
    trace.Exit(2);
    return -value;
  }
  trace.Exit(1);
  return value;
}

int32_t CBuiltinLibrary::Isetval(int32_t value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Isetval");
  if (!SetRunValue(*this, "Isetval", CDDCommonVariant(static_cast<long>(value)), m_ObjectCopy)) {
    trace.Exit(2);
    return 0;
  }
  trace.Exit(1);
  return value;
}

int32_t CBuiltinLibrary::Lsetval(int32_t value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Lsetval");
  if (!SetRunValue(*this, "Lsetval", CDDCommonVariant(static_cast<long>(value)), m_ObjectCopy)) {
    trace.Exit(2);
    // Negated in 32-bit arithmetic: the smallest value stays itself instead of overflowing.
    return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
  }
  trace.Exit(1);
  return value;
}

// The five Get built-ins answer 0 with the value in *out, or -1 (no out argument, a method that
// does not run for a variable's action, or a value of another type).
int32_t CBuiltinLibrary::GetDouble(double* value) {
  if (!value) return BI_ERROR;
  *value = 0.0;
  return GetAnswer(ReadRunValue(*this, "GetDouble", [&](const CDDCommonVariant& run) { *value = run.getDouble(); }));
}

int32_t CBuiltinLibrary::GetFloat(float* value) {
  if (!value) return BI_ERROR;
  return GetAnswer(ReadRunValue(*this, "GetFloat", [&](const CDDCommonVariant& run) { *value = run.getFloat(); }));
}

int32_t CBuiltinLibrary::GetSigned(int32_t* value) {
  if (!value) return BI_ERROR;
  *value = -1;
  return GetAnswer(ReadRunValue(*this, "GetSigned", [&](const CDDCommonVariant& run) { *value = run.getLong(); }));
}

int32_t CBuiltinLibrary::GetString(char* buffer, int32_t maxLength) {
  if (!buffer || maxLength < 0) return BI_ERROR;
  return GetAnswer(ReadRunValue(*this, "GetString", [&](const CDDCommonVariant& run) {
    CopyToCallerBuffer(run.getString(), buffer, maxLength);
  }));
}

int32_t CBuiltinLibrary::GetUnsigned(uint32_t* value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod GetUnsigned");
  if (!value) {
    trace.Exit(2);
    return BI_ERROR;
  }
  const RunRead read =
      ReadRunValue(*this, "GetUnsigned", [&](const CDDCommonVariant& run) { *value = run.getUnsignedLong(); });
  trace.Exit(read == RunRead::kDone ? 1 : (read == RunRead::kNoRun ? 3 : 4));
  return GetAnswer(read);
}

// ---- conversions and the rest ---------------------------------------------------------------------

double CBuiltinLibrary::Atof(const CStrPP& text) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Atof");
  // The C library's atof in the "C" locale.
  const double value = strtod_l(text.ptr(), nullptr, CLocale());
  trace.Exit(1);
  return value;
}

int32_t CBuiltinLibrary::Atoi(const CStrPP& text) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Atoi");
  // The C library's atoi; a number beyond 32 bits saturates instead of being undefined.
  const long long value = strtoll_l(text.ptr(), nullptr, 10, CLocale());
  const int32_t result = static_cast<int32_t>(
      std::clamp<long long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  trace.Exit(1);
  return result;
}

CStrPP CBuiltinLibrary::Ftoa(float value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Ftoa");
  CStrPP text(CheckedFormat("%f", value));
  trace.Exit(1);
  return text;
}

CStrPP CBuiltinLibrary::Itoa(int32_t value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Itoa");
  CStrPP text(CheckedFormat("%d", value));
  trace.Exit(1);
  return text;
}

uint32_t CBuiltinLibrary::TickCount() { return DDGetTickCount(); }

void CBuiltinLibrary::AddUnitConversion(int32_t code, double factor, double offset, const CStrPP& unit,
                                        const CStrPP& secondText) {
  try {
    if (m_Context)
      EngineInternalOf(m_Context, "AddUnitConversion")
          .GetEngineProcessingModel()
          .AddUnitConversion(code, factor, offset, unit, secondText);
  } catch (...) {
    ReportBuiltinFailure("AddUnitConversion");
  }
}
