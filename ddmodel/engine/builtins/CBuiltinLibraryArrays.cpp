// Array and function built-ins: single elements of device arrays by array name and element index,
// and the numeric and text functions selected by a function code.

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

constexpr const char kElementTrace[] = "BuiltinMethod GetArrayValue";
constexpr const char kInternalError1[] = "GetArrayValue: Internal Error #1.";
constexpr const char kInternalError2[] = "GetArrayValue: Internal Error #2.";
constexpr const char kWrongIndex[] = "Wrong array item index.";

// ---- the function table ------------------------------------------------------------------------

// A function of one value (x, and an unused second operand) or of two values.
using FunctionBody = CDDCommonVariant (*)(CBuiltinLibrary& library, const CDDCommonVariant& first,
                                          const CDDCommonVariant& second);

struct FunctionEntry {
  int32_t code;
  int32_t operands;        // 1: DoubleValueOf / LongValueOf, 2: DoubleArrayValueOf / LongArrayValueOf
  double (*math)(double);  // a double function of x (the first value as double), or null
  FunctionBody body;       // used when math is null
};

CDDCommonVariant Empty(CBuiltinLibrary&, const CDDCommonVariant&, const CDDCommonVariant&) {
  return CDDCommonVariant();
}

// x truncated toward zero as an Integer; beyond the 32-bit range it saturates, not a number is 0.
CDDCommonVariant TruncateToInt(CBuiltinLibrary&, const CDDCommonVariant& value, const CDDCommonVariant&) {
  const double x = std::trunc(value.getDouble());
  if (std::isnan(x)) return CDDCommonVariant(0);
  if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return CDDCommonVariant(static_cast<int>(std::numeric_limits<int32_t>::min()));
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return CDDCommonVariant(static_cast<int>(std::numeric_limits<int32_t>::max()));
  return CDDCommonVariant(static_cast<int>(x));
}

// 1 normal, 2 infinite, 3 not a number, 4 zero or denormal.
CDDCommonVariant Classify(CBuiltinLibrary&, const CDDCommonVariant& value, const CDDCommonVariant&) {
  switch (std::fpclassify(value.getDouble())) {
    case FP_INFINITE: return CDDCommonVariant(2);
    case FP_NAN: return CDDCommonVariant(3);
    case FP_NORMAL: return CDDCommonVariant(1);
    default: return CDDCommonVariant(4);
  }
}

// The value's text read as a number (C locale; a text that is no number reads as 0).
double TextAsNumber(const CDDCommonVariant& value) {
  double number = 0.0;
  value.getString().Value(number);
  return number;
}

CDDCommonVariant TextToDouble(CBuiltinLibrary&, const CDDCommonVariant& value, const CDDCommonVariant&) {
  return CDDCommonVariant(TextAsNumber(value));
}

CDDCommonVariant TextToFloat(CBuiltinLibrary&, const CDDCommonVariant& value, const CDDCommonVariant&) {
  // Through the value's own narrowing, which keeps numbers beyond the float range defined.
  return CDDCommonVariant(CDDCommonVariant(TextAsNumber(value)).getFloat());
}

// The value's text names a variable: the offline data set takes the online variable's value.
// Only in an online run.
CDDCommonVariant CopyToOffline(CBuiltinLibrary& library, const CDDCommonVariant& value, const CDDCommonVariant&) {
  IEngineContext* context = library.getContext();
  if (library.getAccess() != DD_ACCESS_ONLINE || !context) return CDDCommonVariant();
  const CStrPP name = value.getString();
  IDataSet* online = context->GetDataSet(DD_ACCESS_ONLINE);
  CDataSet* offline = &EngineInternalOf(context, "CopyToOffline").GetEngineDataSet(DD_ACCESS_OFFLINE);
  std::unique_ptr<CDDDefinition> onlineDefinition(online ? online->Definition(name) : nullptr);
  std::unique_ptr<CDDDefinition> offlineDefinition(offline->Definition(name));
  std::unique_ptr<CDDVariable> source(library.AccessVariable(onlineDefinition.get()));
  if (!offlineDefinition) throw ECommonException(DD_E_FAIL, CStrPP("CBuiltinLibrary::ValueOf"), name);

  const int32_t backupsBefore = offline->GetMethodBackupCount();
  std::unique_ptr<CDDObject> target(offline->GetMethodObject(*offlineDefinition));
  CDDVariable* variable = target ? target->CastToVariable() : nullptr;
  if (variable) {
    variable->putValue(*source->getValue());
    DefinitionLockPtr lock(offline->LockDefinition(*offlineDefinition));
    if (lock) offline->StoreObject(lock.get(), variable);
  }
  // The backup made here belongs to no run of the offline data set: no run would drop or restore
  // it, and a later offline run would restore this stale copy. Drop it.
  if (offline->GetMethodBackupCount() > backupsBefore) {
    CDDDefinitionSet copied;
    copied.Add(*offlineDefinition);
    offline->KeepMethodObjects(&copied, nullptr);
  }
  if (!variable) throw ECommonException(DD_E_FAIL, CStrPP("CBuiltinLibrary::ValueOf"), name);
  return CDDCommonVariant();
}

// The first value rounded to n decimals (n the second value); n outside 0..7 leaves it unchanged.
CDDCommonVariant Round(CBuiltinLibrary&, const CDDCommonVariant& first, const CDDCommonVariant& second) {
  static constexpr double kPowers[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  const double x = first.getDouble();
  const int32_t decimals = second.getInt();
  if (decimals < 0 || decimals > 7) return CDDCommonVariant(x);
  const double power = kPowers[decimals];
  return CDDCommonVariant(std::floor(x * power + 0.5) / power);
}

// -1, 0 or 1 as the first value's text sorts before, with or after the second's (unsigned bytes).
CDDCommonVariant CompareTexts(CBuiltinLibrary&, const CDDCommonVariant& first, const CDDCommonVariant& second) {
  const int order = std::strcmp(first.getString().ptr(), second.getString().ptr());
  return CDDCommonVariant(order < 0 ? -1 : (order > 0 ? 1 : 0));
}

// Shows the first value's text as a message; the second value may carry a pointer to the
// zero-terminated identifiers of the variables whose values the text shows.
CDDCommonVariant ShowMessage(CBuiltinLibrary& library, const CDDCommonVariant& first, const CDDCommonVariant& second) {
  const CStrPP text = first.getString();
  std::vector<int32_t> ids;
  if (second.IsPointer()) {
    const enumVariantType tag = second.getVariantType();
    if (tag != i_vtInteger && tag != i_vtLong) {
      library.SetStopFlag();
      return CDDCommonVariant();
    }
    // Both tags point to 32-bit storage. Copied up to the terminating 0, never past the bound.
    ids = CBuiltinLibrary::IdentifierList(static_cast<const int32_t*>(second.getcPointer()));
  }
  const bool hasIds = !ids.empty();
  ids.push_back(0);
  const CStrPP title = library.MessageTitle();
  const CStrPP prompt = library.FormatMessageText(text, hasIds ? ids.data() : nullptr);
  IBRVGUISink* gui = library.getContext() ? library.getContext()->GetGUI() : nullptr;
  if (gui) gui->ShowUserMessage(i_ddmICritical, title, prompt, nullptr, CStrPP(), -1);
  return CDDCommonVariant();
}

const FunctionEntry kFunctions[] = {
    {1000, 1, [](double x) { return std::cos(x); }, nullptr},
    {1001, 1, [](double x) { return std::sin(x); }, nullptr},
    {1002, 1, [](double x) { return std::tan(x); }, nullptr},
    {1003, 1, [](double x) { return std::acos(x); }, nullptr},
    {1004, 1, [](double x) { return std::asin(x); }, nullptr},
    {1005, 1, [](double x) { return std::cosh(x); }, nullptr},
    {1006, 1, [](double x) { return std::sinh(x); }, nullptr},
    {1007, 1, [](double x) { return std::tanh(x); }, nullptr},
    {1008, 1, [](double x) { return std::exp(x); }, nullptr},
    {1009, 1, [](double x) { return std::log(x); }, nullptr},
    {1010, 1, [](double x) { return std::log10(x); }, nullptr},
    {1011, 1, [](double x) { return std::log(x) / std::log(2.0); }, nullptr},
    {1012, 1, [](double x) { return std::fabs(x); }, nullptr},
    {1013, 1, [](double x) { return std::sqrt(x); }, nullptr},
    {1014, 1, [](double x) { return std::cbrt(x); }, nullptr},
    {1015, 1, [](double x) { return std::ceil(x); }, nullptr},
    {1016, 1, nullptr, Empty},
    {1017, 1, nullptr, TruncateToInt},
    {1018, 1, [](double x) { return std::floor(x); }, nullptr},
    {1019, 1, nullptr, Classify},
    {1020, 1, nullptr, TextToDouble},
    {1021, 1, nullptr, TextToFloat},
    {4002, 1, nullptr, CopyToOffline},
    {1016, 2, nullptr, Round},
    {3000, 2, nullptr, CompareTexts},
    {4000, 2, nullptr, ShowMessage},
};

// The one dispatch of every function code: an unknown code gives the empty value; any exception
// sets the stop flag and gives the empty value.
CDDCommonVariant CallFunction(CBuiltinLibrary& library, int32_t code, int32_t operands, const CDDCommonVariant& first,
                              const CDDCommonVariant& second) {
  for (const FunctionEntry& entry : kFunctions) {
    if (entry.code != code || entry.operands != operands) continue;
    try {
      if (entry.math) return CDDCommonVariant(entry.math(first.getDouble()));
      return entry.body(library, first, second);
    } catch (...) {
      TraceCaughtFailure();
      library.SetStopFlag();
      return CDDCommonVariant();
    }
  }
  return CDDCommonVariant();
}

// The number a function built-in answers; its results are never texts or pointers, so this only
// guards against the unexpected.
template <class T, class Get>
T Answer(CBuiltinLibrary& library, const CDDCommonVariant& result, Get get) {
  try {
    return get(result);
  } catch (...) {
    TraceCaughtFailure();
    library.SetStopFlag();
    return T{};
  }
}

}  // namespace

// ---- element access ---------------------------------------------------------------------------------

namespace {

// Steps shared by the element operations: the array named `name`, read for the run. Null, with
// the stop flag set, when it cannot be had: a missing name silently, another failure reported.
std::unique_ptr<CDDArray> AccessNamedArray(CBuiltinLibrary& library, const CStrPP& name) {
  std::unique_ptr<CDDDefinition> definition(library.LookUpDefinition(name));
  if (!definition) {
    library.SetStopFlag();
    return nullptr;
  }
  try {
    return std::unique_ptr<CDDArray>(library.AccessArray(definition.get()));
  } catch (...) {
    library.ReportError(CStrPP(kInternalError1), 2);
    library.SetStopFlag();
    return nullptr;
  }
}

// The named array, read for the run, and its element at index. Answers 0, or the trace exit of the
// failure with the stop flag set: 2 without the array, 3 for an index outside it (reported).
int32_t FindElement(CBuiltinLibrary& library, const CStrPP& name, int32_t index, std::unique_ptr<CDDArray>& array,
                    const CDDCommonVariant*& element) {
  array = AccessNamedArray(library, name);
  if (!array) return 2;
  element = array->getcItem(index);
  if (element) return 0;
  library.ReportError(CStrPP(kWrongIndex), 2);
  library.SetStopFlag();
  return 3;
}

}  // namespace

int32_t CBuiltinLibrary::GetArrayValue(const CStrPP& name, int32_t index, CDDCommonVariant& value) {
  CBuiltinTraceScope trace(*this, kElementTrace);
  std::unique_ptr<CDDArray> array;
  const CDDCommonVariant* element = nullptr;
  if (const int32_t failure = FindElement(*this, name, index, array, element)) {
    trace.Exit(failure);
    return BI_ABORT;
  }
  value = *element;
  trace.Exit(1);
  return BI_SUCCESS;
}

int32_t CBuiltinLibrary::GetScaledArrayValue(const CStrPP& name, int32_t index, CDDCommonVariant& value) {
  CBuiltinTraceScope trace(*this, kElementTrace);
  std::unique_ptr<CDDArray> array;
  const CDDCommonVariant* element = nullptr;
  if (const int32_t failure = FindElement(*this, name, index, array, element)) {
    trace.Exit(failure);
    return BI_ABORT;
  }
  try {
    // The element type: the array's own type variable, else the variable its type names (read for
    // the run). An array without either has nothing to scale with.
    double factor = 1.0;
    std::unique_ptr<CDDVariable> accessed;
    const CDDVariable* type = array->getcTypeVariable();
    if (!type && array->getcType()) {
      accessed.reset(AccessVariable(array->getcType()));
      type = accessed.get();
    }
    if (type && type->getcTypeInfo()) factor = type->getcTypeInfo()->getScalingFactor();
    value = factor != 1.0 ? *element * CDDCommonVariant(factor) : *element;
  } catch (...) {
    ReportError(CStrPP(kInternalError2), 2);
    SetStopFlag();
    trace.Exit(4);
    return BI_ABORT;
  }
  trace.Exit(1);
  return BI_SUCCESS;
}

int32_t CBuiltinLibrary::PutArrayValue(const CStrPP& name, int32_t index, const CDDCommonVariant& value) {
  CBuiltinTraceScope trace(*this, kElementTrace);
  std::unique_ptr<CDDArray> array = AccessNamedArray(*this, name);
  if (!array) {
    trace.Exit(2);
    return BI_ABORT;
  }
  try {
    EngineSetArrayElement(m_Context, m_Access, *array, index, value);
  } catch (...) {
    ReportError(CStrPP(kInternalError2), 2);
    SetStopFlag();
    trace.Exit(3);
    return BI_ABORT;
  }
  trace.Exit(1);
  return BI_SUCCESS;
}

bool CBuiltinLibrary::AssignArrayValue(const CStrPP& name, int32_t index, const CDDCommonVariant& value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AssignArrayValue");
  if (value.IsPointer()) {
    ReportTypeError(value, CStrPP("AssignArrayValue"));
    trace.Exit(2);
    return false;
  }
  std::unique_ptr<CDDArray> array;
  try {
    std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
    array.reset(AccessArray(definition.get()));
  } catch (const ECommonException&) {
    // Reported by the access (level 2: the run stops).
    trace.Exit(3);
    return false;
  }
  try {
    EngineSetArrayElement(m_Context, m_Access, *array, index, value);
  } catch (const ECommonException&) {
    ReportError(CStrPP(kInternalError2), 2);
    trace.Exit(4);
    return false;
  }
  trace.Exit(1);
  return true;
}

bool CBuiltinLibrary::VAvalue(const CStrPP& name, int32_t index, CDDCommonVariant& value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod VAvalue");
  CStrPP notFound("ARRAY not found, ");
  notFound << name;
  std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
  if (!definition) {
    ReportError(notFound, 2);
    trace.Exit(2);
    return false;
  }
  std::unique_ptr<CDDArray> array;
  try {
    array.reset(AccessArray(definition.get()));
  } catch (const ECommonException&) {
    ReportError(notFound, 2);
    trace.Exit(3);
    return false;
  }
  const CDDCommonVariant* element = array->getcItem(index);
  if (!element) {
    ReportError(CStrPP(kWrongIndex), 2);
    trace.Exit(4);
    return false;
  }
  value = *element;
  trace.Exit(1);
  return true;
}

// ---- typed element built-ins ------------------------------------------------------------------------

namespace {

// Converts a read element into the caller's out argument; a failed conversion or a missing out
// argument is reported as "<builtin>: Internal Error." at level 2 and stops the run.
template <class T, class Convert>
int32_t DeliverElement(CBuiltinLibrary& library, int32_t read, const CDDCommonVariant& element, T* out,
                       const char* builtin, Convert convert) {
  if (read != BI_SUCCESS) return read;
  try {
    if (!out) throw ECommonException(DD_E_FAIL, CStrPP(builtin), CStrPP("no out argument"));
    *out = convert(element);
    return BI_SUCCESS;
  } catch (...) {
    CStrPP text(builtin);
    text << ": Internal Error.";
    library.ReportError(text, 2);
    library.SetStopFlag();
    return BI_ABORT;
  }
}

}  // namespace

int32_t CBuiltinLibrary::GetDoubleValue(const CStrPP& name, int32_t index, double* value) {
  CDDCommonVariant element;
  const int32_t read = GetArrayValue(name, index, element);
  return DeliverElement(*this, read, element, value, "GetDoubleValue",
                        [](const CDDCommonVariant& v) { return v.getDouble(); });
}

int32_t CBuiltinLibrary::GetFloatValue(const CStrPP& name, int32_t index, float* value) {
  CDDCommonVariant element;
  const int32_t read = GetScaledArrayValue(name, index, element);
  return DeliverElement(*this, read, element, value, "GetFloatValue",
                        [](const CDDCommonVariant& v) { return v.getFloat(); });
}

int32_t CBuiltinLibrary::GetSignedValue(const CStrPP& name, int32_t index, int32_t* value) {
  CDDCommonVariant element;
  const int32_t read = GetScaledArrayValue(name, index, element);
  return DeliverElement(*this, read, element, value, "GetSignedValue",
                        [](const CDDCommonVariant& v) { return v.getLong(); });
}

int32_t CBuiltinLibrary::GetUnsignedValue(const CStrPP& name, int32_t index, uint32_t* value) {
  CDDCommonVariant element;
  const int32_t read = GetScaledArrayValue(name, index, element);
  return DeliverElement(*this, read, element, value, "GetUnsignedValue",
                        [](const CDDCommonVariant& v) { return v.getUnsignedLong(); });
}

int32_t CBuiltinLibrary::GetStringValue(const CStrPP& name, int32_t index, CStrPP& destination, int32_t* length) {
  CDDCommonVariant element;
  const int32_t read = GetArrayValue(name, index, element);
  // The length argument holds the most characters the caller takes and comes back with the
  // length delivered.
  CStrPP text;
  const int32_t result = DeliverElement(*this, read, element, length ? &text : nullptr, "GetStringValue",
                                        [](const CDDCommonVariant& v) { return v.getString(); });
  if (result != BI_SUCCESS) return result;
  const int32_t maximum = *length < 0 ? 0 : *length;
  destination = text.Len() > maximum ? text.Left(maximum) : text;
  *length = destination.Len();
  return BI_SUCCESS;
}

int32_t CBuiltinLibrary::PutDoubleValue(const CStrPP& name, int32_t index, double value) {
  return PutArrayValue(name, index, CDDCommonVariant(value));
}

int32_t CBuiltinLibrary::PutFloatValue(const CStrPP& name, int32_t index, float value) {
  return PutArrayValue(name, index, CDDCommonVariant(value));
}

int32_t CBuiltinLibrary::PutSignedValue(const CStrPP& name, int32_t index, int32_t value) {
  return PutArrayValue(name, index, CDDCommonVariant(static_cast<long>(value)));
}

int32_t CBuiltinLibrary::PutUnsignedValue(const CStrPP& name, int32_t index, uint32_t value) {
  return PutArrayValue(name, index, CDDCommonVariant(static_cast<unsigned long>(value)));
}

int32_t CBuiltinLibrary::PutStringValue(const CStrPP& name, int32_t index, const CStrPP& value, int32_t maxLength) {
  const int32_t maximum = maxLength < 0 ? 0 : maxLength;
  return PutArrayValue(name, index, CDDCommonVariant(value.Len() > maximum ? value.Left(maximum) : value));
}

// ---- functions ------------------------------------------------------------------------------------------

CDDCommonVariant CBuiltinLibrary::ValueOf(int32_t function, const CDDCommonVariant& value) {
  return CallFunction(*this, function, 1, value, CDDCommonVariant());
}

CDDCommonVariant CBuiltinLibrary::BinaryValueOf(int32_t function, const CDDCommonVariant& first,
                                                const CDDCommonVariant& second) {
  return CallFunction(*this, function, 2, first, second);
}

double CBuiltinLibrary::DoubleValueOf(int32_t function, const CDDCommonVariant& value) {
  return Answer<double>(*this, ValueOf(function, value), [](const CDDCommonVariant& v) { return v.getDouble(); });
}

int32_t CBuiltinLibrary::LongValueOf(int32_t function, const CDDCommonVariant& value) {
  return Answer<int32_t>(*this, ValueOf(function, value), [](const CDDCommonVariant& v) { return v.getLong(); });
}

double CBuiltinLibrary::DoubleArrayValueOf(int32_t function, const CDDCommonVariant& first,
                                           const CDDCommonVariant& second) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Acknowledge");
  const double result = Answer<double>(*this, BinaryValueOf(function, first, second),
                                       [](const CDDCommonVariant& v) { return v.getDouble(); });
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::LongArrayValueOf(int32_t function, const CDDCommonVariant& first,
                                          const CDDCommonVariant& second) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Acknowledge");
  const int32_t result = Answer<int32_t>(*this, BinaryValueOf(function, first, second),
                                         [](const CDDCommonVariant& v) { return v.getLong(); });
  trace.Exit(1);
  return result;
}
