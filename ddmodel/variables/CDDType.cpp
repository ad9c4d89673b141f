/*
 * Keeps a kind number in step with the parts that belong to it, and copies, compares, prints and
 * streams those parts by branching on that number. putKind is the hub: it drops the old parts and
 * makes empty ones for the new kind, so it has to run before size, ranges, sets or dedicated
 * values are filled in. The ranges sit in two parallel vectors governed by m_MaxRangeNo, which the
 * put and set methods check through one helper. CopyFrom serves both the copy constructor and
 * assignment. Write and Read walk the same fields in the same order, and TestObject drives the
 * whole cycle.
 */
#include "ddmodel/variables/CDDType.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDStringOption.h"
#include "ddmodel/variables/VariableRules.h"
#include "platform/trace/Discard.h"

namespace {

// Two optional parts are equal when both are absent or both are present and equal; a comparison
// that throws (tagged values of unrelated tags) counts as "not equal".
template <class T>
bool PartsEqual(const T* a, const T* b) {
  if (a == nullptr || b == nullptr) return a == b;
  try {
    // Just ECommonException is turned into "not equal"; an exception of another type passes
    // through to the caller of operator==.
    return *a == *b;
  } catch (const ECommonException&) {
    return false;
  }
}

bool TypeValuesEqual(const CDDCommonVariant& a, const CDDCommonVariant& b) { return PartsEqual(&a, &b); }

// Enumerators compare by texts and value, so a set that two copies of a type share is equal to
// itself without a walk.
bool SameSet(const CDDEnumeratorSet* a, const CDDEnumeratorSet* b) { return a == b || PartsEqual(a, b); }

// Works on any holder with a bool test and ->, so unique_ptr, SharedOwned and DefaultOwned parts
// share it. An absent part gives empty text instead of a null dereference.
template <class Holder>
CStrPP PartText(const Holder& part, int32_t level) {
  return part ? part->ToString(level) : CStrPP();
}

const char* ArithmeticTypeName(int32_t kind) {
  switch (kind) {
    case ddvTFloat: return "FLOAT";
    case ddvTDouble: return "DOUBLE";
    case ddvTInt: return "INTEGER";
    case ddvTUnsigned: return "UNSIGNED_INTEGER";
    default: return "";
  }
}

// BitString has no name here because ToXML gives it an element of its own before it reaches the
// string branch.
const char* StringTypeName(int32_t kind) {
  switch (kind) {
    case ddvTASCII: return "ASCII";
    case ddvTPackedASCII: return "PACKED_ASCII";
    case ddvTPassword: return "PASSWORD";
    case ddvTEUC: return "EUC";
    case ddvTOCtet: return "OCTET";
    case ddvTVisible: return "VISIBLE";
    default: return "";
  }
}

const char* DateTimeTypeName(int32_t kind) {
  switch (kind) {
    case ddvTDate: return "DATE";
    case ddvTTime: return "TIME";
    case ddvTDateAndTime: return "DATE_AND_TIME";
    case ddvTDuration: return "DURATION";
    case ddvTTimeValue: return "TIME_VALUE";
    default: return "";
  }
}

// A plain attribute: blank, name, " = ", the value between double quotes.
template <class V>
void WritePlainAttribute(std::ostream& stream, const char* name, const V& value) {
  stream << ' ' << name << " = \"" << value << '"';
}

// Goes through XMLEscape because formats and bounds are free text that may hold quotes or markup
// characters; numbers and fixed names use WritePlainAttribute.
void WriteTextAttribute(std::ostream& stream, const char* name, const CStrPP& text) {
  stream << ' ' << name << " = \"" << XMLEscape(text) << '"';
}

[[noreturn]] void ThrowInvalidArgument(const char* source, const char* text) {
  throw ECommonException(DD_E_INVALIDARG, source, text);
}

// Consumes the class marker in front of the value, then the value itself. A wrong marker throws
// before the value is touched, and the text argument tells which field was being read.
void ReadFramedVariant(std::istream& stream, CDDCommonVariant& value, const char* text) {
  if (ReadInt32(stream) != CDDCommonVariant::ClassType)
    throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "CDDType::Deserialize", text);
  value.Deserialize(stream);
}

}  // namespace

// ---- construction, copying, comparison --------------------------------------------------------

CDDType::CDDType() : m_StringOptionSet(DefaultOwned<CDDStringOptionSet>::kDefault) {}

// The delegated constructor has to finish first: putKind leaves Size and the ranges alone for some
// kinds, so these need their starting values beforehand.
CDDType::CDDType(enumDDVariableType kind) : CDDType() { putKind(kind); }

CDDType::CDDType(const CDDType& other) : CDDPersistent(other) { CopyFrom(other); }

// Defined here because the header merely forward-declares the part classes, and unique_ptr needs
// the complete type to delete what it holds.
CDDType::~CDDType() = default;

CDDType& CDDType::operator=(const CDDType& other) {
  // Without this test, assigning an object to itself would lose its ranges: CopyFrom calls
  // ClearRanges on the target before it reads the ranges of the source.
  if (this != &other) {
    CDDPersistent::operator=(other);
    CopyFrom(other);
  }
  return *this;
}

// Takes the plain fields as they are, then decides from the source's kind which parts come along.
// A part that doesn't belong to that kind is dropped from the target, even if the source still
// holds one.
void CDDType::CopyFrom(const CDDType& other) {
  m_Kind = other.m_Kind;
  m_DisplayFormat = other.m_DisplayFormat;
  m_EditFormat = other.m_EditFormat;
  m_ScalingFactor = other.m_ScalingFactor;
  m_Size = other.m_Size;
  m_DefaultValue = other.m_DefaultValue;
  m_InitialValue = other.m_InitialValue;
  m_CheckForExactKind = other.m_CheckForExactKind;
  m_MaxEnumIndex = other.m_MaxEnumIndex;
  AssignOwnedCopy(m_StringOptionSet, other.m_StringOptionSet);

  const int32_t kind = other.m_Kind;
  ClearRanges();
  // putMaxRangeNo makes the empty slots first, so the loop can assign by index. With a source
  // MaxRangeNo of 1 it makes two slots and copies bounds 0 and 1.
  if (IsArithmeticKind(kind) && other.m_MaxRangeNo >= 0) {
    putMaxRangeNo(other.m_MaxRangeNo);
    for (int32_t i = 0; i <= m_MaxRangeNo; ++i) {
      AssignOwnedCopy(m_MinValues[i], other.m_MinValues[i]);
      AssignOwnedCopy(m_MaxValues[i], other.m_MaxValues[i]);
    }
  }
  // True for kinds 0 to 3 and 7 to 10. For other kinds the null source leaves the target without a
  // set.
  const bool hasDedicated = IsArithmeticKind(kind) || IsDedicatedStringKind(kind);
  AssignOwnedCopy(m_DedicatedValues, hasDedicated ? other.m_DedicatedValues.get() : nullptr);
  // The holder itself is passed, not its raw pointer, which lets the copy share the set instead of
  // duplicating it. The bit enumerators below work the same way.
  if (kind == ddvTEnumerator) {
    AssignOwnedCopy(m_EnumeratorSet, other.m_EnumeratorSet);
  } else {
    m_EnumeratorSet.reset();
  }
  if (kind == ddvTBitEnumerator) {
    AssignOwnedCopy(m_BitEnumeratorSet, other.m_BitEnumeratorSet);
  } else {
    m_BitEnumeratorSet.reset();
  }
  AssignOwnedCopy(m_ArrayObject, kind == ddvTIndex ? other.m_ArrayObject.get() : nullptr);
  AssignOwnedCopy(m_Reference, kind == ddvTObjectRef ? other.m_Reference.get() : nullptr);
}

// Compares what all kinds have in common first, then the fields of the one kind both sides share.
// A part absent on both sides counts as equal; absent on one side, as different.
bool CDDType::operator==(const CDDType& other) const {
  // A kind number below Undefined (-1) is never equal, not even to itself. Undefined is accepted
  // and ends in the default case below.
  if (m_Kind != other.m_Kind || m_Kind < ddvTUndefined) return false;
  if (!TypeValuesEqual(m_DefaultValue, other.m_DefaultValue) || !TypeValuesEqual(m_InitialValue, other.m_InitialValue))
    return false;
  if (!PartsEqual(m_StringOptionSet.get(), other.m_StringOptionSet.get())) return false;

  switch (m_Kind) {
    case ddvTInt:
    case ddvTUnsigned:
      // Size counts for the two integer kinds; Float and Double enter below and ignore it.
      if (m_Size != other.m_Size) return false;
      [[fallthrough]];
    case ddvTFloat:
    case ddvTDouble:
      if (m_MaxRangeNo != other.m_MaxRangeNo) return false;
      // The equal MaxRangeNo checked above means both objects have vectors of the same length, so
      // indexing the other object stays in bounds. Ranges are compared by position: the same
      // ranges in another order are different.
      for (int32_t i = 0; i <= m_MaxRangeNo; ++i) {
        if (!PartsEqual(m_MinValues[i].get(), other.m_MinValues[i].get())) return false;
        if (!PartsEqual(m_MaxValues[i].get(), other.m_MaxValues[i].get())) return false;
      }
      // The scaling factors must match exactly; there is no tolerance.
      return m_ScalingFactor == other.m_ScalingFactor && TextsEqual(m_DisplayFormat, other.m_DisplayFormat) &&
             TextsEqual(m_EditFormat, other.m_EditFormat) &&
             PartsEqual(m_DedicatedValues.get(), other.m_DedicatedValues.get());
    case ddvTEnumerator: return m_Size == other.m_Size && SameSet(m_EnumeratorSet.get(), other.m_EnumeratorSet.get());
    case ddvTBitEnumerator:
      return m_Size == other.m_Size && PartsEqual(m_BitEnumeratorSet.get(), other.m_BitEnumeratorSet.get());
    case ddvTIndex: return m_Size == other.m_Size && PartsEqual(m_ArrayObject.get(), other.m_ArrayObject.get());
    case ddvTASCII:
    case ddvTPackedASCII:
    case ddvTPassword:
    case ddvTBitString:
      return m_Size == other.m_Size && PartsEqual(m_DedicatedValues.get(), other.m_DedicatedValues.get());
    case ddvTObjectRef: return PartsEqual(m_Reference.get(), other.m_Reference.get());
    // For the remaining kinds, such as Date or Undefined, the values and string options compared
    // above settle the result.
    default: return true;
  }
}

// ---- kind ----------------------------------------------------------------------------------------

void CDDType::putKind(enumDDVariableType kind) {
  // Acts as a reset, so it must come before the parts are filled: calling it again, even with the
  // same kind, discards formats, sets and dedicated values. The default and initial values,
  // CheckForExactKind and MaxEnumIndex are left as they were.
  m_Kind = kind;
  m_DisplayFormat = CStrPP();
  m_EditFormat = CStrPP();
  m_ScalingFactor = 1.0;

  // All optional parts go before the switch, so each case has to create just what its own kind
  // needs.
  m_EnumeratorSet.reset();
  m_BitEnumeratorSet.reset();
  m_StringOptionSet.SetDefault();
  m_ArrayObject.reset();
  m_Reference.reset();
  m_DedicatedValues.reset();

  switch (kind) {
    case ddvTInt:
    // The integer kinds start with a size of one byte, then share the range and dedicated-value
    // setup of Float and Double.
    case ddvTUnsigned: m_Size = 1; [[fallthrough]];
    case ddvTFloat:
    case ddvTDouble:
      putMaxRangeNo(-1);
      m_DedicatedValues.SetDefault();
      break;
    case ddvTEnumerator:
      m_EnumeratorSet = std::make_unique<CDDEnumeratorSet>();
      m_Size = 1;
      break;
    case ddvTBitEnumerator:
      m_BitEnumeratorSet = std::make_unique<CDDBitEnumeratorSet>();
      m_Size = 1;
      break;
    case ddvTIndex:
      m_ArrayObject = std::make_unique<CDDItemArray>();
      m_Size = -1;
      break;
    case ddvTASCII:
    case ddvTPackedASCII:
    case ddvTPassword:
    case ddvTBitString:
      m_DedicatedValues.SetDefault();
      // A negative size means "no limit" to CutToSize, so default and initial texts stay whole
      // until putSize gives a length.
      m_Size = -1;
      break;
    case ddvTDate:
    case ddvTTime:
    case ddvTDateAndTime:
    case ddvTDuration: m_Size = -1; break;
    case ddvTObjectRef: m_Reference = std::make_unique<CDDReference>(); break;
    default: break;
  }
}

// ---- ranges --------------------------------------------------------------------------------------

void CDDType::ClearRanges() {
  m_MinValues.clear();
  m_MaxValues.clear();
  m_MaxRangeNo = -1;
}

// The argument is the highest index, not a count: 0 makes one range, 2 makes three, -1 makes none.
// The slots start as null, meaning no bound. The check precedes ClearRanges so that a rejected
// call keeps the existing ranges.
void CDDType::putMaxRangeNo(int32_t n) {
  if (n < -1) ThrowInvalidArgument("CDDType.putMaxRangeNo", "Index is out of range!");
  ClearRanges();
  const auto count = static_cast<size_t>(n + 1);
  m_MinValues.resize(count);
  m_MaxValues.resize(count);
  // Set last: should a resize throw, m_MaxRangeNo is still -1 from ClearRanges and no index passes
  // as valid.
  m_MaxRangeNo = n;
}

// The source names the calling method, so the exception points to it and not to this helper. With
// MaxRangeNo 0, index 0 passes and index 1 throws.
void CDDType::RequireRangeIndex(int32_t i, const char* source) const {
  if (!RangeIndexValid(i)) ThrowInvalidArgument(source, "Index is out of range!");
}

// The type keeps ownership of the bound. The pointer ends with the next putMaxRangeNo, which
// deletes every range, so callers must not hold on to it across that call.
CDDCommonVariant* CDDType::getMinValues(int32_t i) { return RangeIndexValid(i) ? m_MinValues[i].get() : nullptr; }

const CDDCommonVariant* CDDType::getcMinValues(int32_t i) const {
  return RangeIndexValid(i) ? m_MinValues[i].get() : nullptr;
}

CDDCommonVariant* CDDType::getMaxValues(int32_t i) { return RangeIndexValid(i) ? m_MaxValues[i].get() : nullptr; }

const CDDCommonVariant* CDDType::getcMaxValues(int32_t i) const {
  return RangeIndexValid(i) ? m_MaxValues[i].get() : nullptr;
}

void CDDType::putMinValues(int32_t i, const CDDCommonVariant& value) {
  RequireRangeIndex(i, "CDDType.putMinValues");
  AssignOwnedCopy(m_MinValues[i], &value);
}

void CDDType::setMinValues(int32_t i, CDDCommonVariant* value) {
  // Ownership is taken before the index is checked, so the value is deleted when RequireRangeIndex
  // throws and the caller never has to clean up.
  std::unique_ptr<CDDCommonVariant> taken(value);
  // Setting the bound that is already stored changes nothing. The local owner has to let go of it,
  // or it would delete an object the vector still owns. The index test comes first because it
  // guards the vector access.
  if (RangeIndexValid(i) && m_MinValues[i].get() == value) {
    kv::Discard(taken.release());  // the very value already held
    return;
  }
  RequireRangeIndex(i, "CDDType.setMinValues");
  m_MinValues[i] = std::move(taken);
}

void CDDType::putMaxValues(int32_t i, const CDDCommonVariant& value) {
  RequireRangeIndex(i, "CDDType.putMaxValues");
  AssignOwnedCopy(m_MaxValues[i], &value);
}

// Same steps as setMinValues: take ownership, let go if the bound is already held, then check the
// index and replace.
void CDDType::setMaxValues(int32_t i, CDDCommonVariant* value) {
  std::unique_ptr<CDDCommonVariant> taken(value);
  if (RangeIndexValid(i) && m_MaxValues[i].get() == value) {
    kv::Discard(taken.release());
    return;
  }
  RequireRangeIndex(i, "CDDType.setMaxValues");
  m_MaxValues[i] = std::move(taken);
}

void CDDType::putMinMaxValue(int32_t i, const CDDCommonVariant& min, const CDDCommonVariant& max) {
  // Checked here as well so that the exception names this method; the checks inside the two calls
  // below then pass.
  RequireRangeIndex(i, "CDDType.putMinMaxValue");
  putMinValues(i, min);
  putMaxValues(i, max);
}

void CDDType::setMinMaxValue(int32_t i, CDDCommonVariant* min, CDDCommonVariant* max) {
  // A bad index is handled before either bound is stored, so there is no half-changed range. Both
  // values are adopted so that the throw deletes them, and a pointer passed for both is adopted
  // once to prevent a second delete.
  if (!RangeIndexValid(i)) {
    std::unique_ptr<CDDCommonVariant> takenMin(min);
    std::unique_ptr<CDDCommonVariant> takenMax(max == min ? nullptr : max);
    ThrowInvalidArgument("CDDType.setMinMaxValue", "Index is out of range!");
  }
  setMinValues(i, min);
  setMaxValues(i, max);
}

// ---- default and initial values ------------------------------------------------------------------

CDDCommonVariant CDDType::CutToSize(const CDDCommonVariant& value) const {
  // Left as they are: values that aren't strings, values for which IsPointer is true, and any
  // value while Size is negative. A Size of 0 is a real limit and cuts the text to nothing.
  if (value.getVariantType() != i_vtString || value.IsPointer() || m_Size < 0) return value;
  const CStrPP text = value.getString();
  if (text.Len() <= m_Size) return value;
  // With Size 8, "default text" (12 characters) becomes "default " with its trailing blank. A text
  // of exactly 8 characters has already been returned whole above.
  return CDDCommonVariant(text.Left(m_Size));
}

// The cut uses the Size at the time of this call; a later putSize does not shorten a value already
// stored. Set the size first.
void CDDType::putDefaultValue(const CDDCommonVariant& value) { m_DefaultValue = CutToSize(value); }

void CDDType::putInitialValue(const CDDCommonVariant& value) { m_InitialValue = CutToSize(value); }

// ---- parts ---------------------------------------------------------------------------------------

void CDDType::SizeForSetAccessor() {
  // Reached from the put and set methods of the sets; the getters leave Size alone. A Date type
  // thus goes from -1 to 1 when its string options are replaced, while an ASCII type of size 8
  // keeps 8.
  if (!IsStringKind(m_Kind)) m_Size = 1;
}

// The array is stored whatever the kind is, but copying, comparing, printing and writing consider
// it for the Index kind alone.
void CDDType::putArrayObject(const CDDItemArray& array) { AssignOwnedCopy(m_ArrayObject, &array); }

void CDDType::setArrayObject(CDDItemArray* array) {
  // Resetting the holder with the pointer it already owns would delete the array and keep a
  // dangling pointer.
  if (array != m_ArrayObject.get()) m_ArrayObject.reset(array);
}

// The non-const get() of the holder is what gives this type a set of its own. Code that just reads
// should call getcEnumeratorSet, which does not break the sharing.
CDDEnumeratorSet* CDDType::getEnumeratorSet() { return m_EnumeratorSet.get(); }

CDDBitEnumeratorSet* CDDType::getBitEnumeratorSet() { return m_BitEnumeratorSet.get(); }

// Call this when filling is finished. A pointer obtained earlier from a write accessor must not be
// used for changes afterwards, since the set may by then belong to several types.
void CDDType::shareEnumeratorSets() {
  m_EnumeratorSet.Share();
  m_BitEnumeratorSet.Share();
}

void CDDType::putEnumeratorSet(const CDDEnumeratorSet& set) {
  AssignOwnedCopy(m_EnumeratorSet, &set);
  SizeForSetAccessor();
}

void CDDType::setEnumeratorSet(CDDEnumeratorSet* set) {
  // as_const picks the const get(), so comparing pointers doesn't make a private copy of a shared
  // set. A set already held returns here, and Size then stays as it is too.
  if (set == std::as_const(m_EnumeratorSet).get()) return;
  m_EnumeratorSet.reset(set);
  SizeForSetAccessor();
}

void CDDType::setBitEnumeratorSet(CDDBitEnumeratorSet* set) {
  // Same reasoning as in setEnumeratorSet: compare through the const get(), and leave early before
  // reset could delete the set in use.
  if (set == std::as_const(m_BitEnumeratorSet).get()) return;
  m_BitEnumeratorSet.reset(set);
  SizeForSetAccessor();
}

void CDDType::putStringOptionSet(const CDDStringOptionSet& set) {
  AssignOwnedCopy(m_StringOptionSet, &set);
  SizeForSetAccessor();
}

void CDDType::setStringOptionSet(CDDStringOptionSet* set) {
  TakeOwned(m_StringOptionSet, set);
  SizeForSetAccessor();
}

namespace {
// Tells whether a kind may have dedicated values, not whether it has any. putKind creates a set
// for the arithmetic kinds and for ASCII, PackedASCII, Password and BitString; a kind such as Date
// passes this test with no set until one is put.
bool KindHasDedicatedValues(int32_t kind) {
  return kind != ddvTUndefined && kind != ddvTEnumerator && kind != ddvTBitEnumerator;
}
}  // namespace

CDDStringOptionSet* CDDType::getStringOptionSet() { return m_StringOptionSet.get(); }
const CDDStringOptionSet* CDDType::getcStringOptionSet() const { return m_StringOptionSet.get(); }

CDDDedicatedValueSet* CDDType::getDedicatedValues() {
  return KindHasDedicatedValues(m_Kind) ? m_DedicatedValues.get() : nullptr;
}

const CDDDedicatedValueSet* CDDType::getcDedicatedValues() const {
  return KindHasDedicatedValues(m_Kind) ? m_DedicatedValues.get() : nullptr;
}

void CDDType::putDedicatedValues(const CDDDedicatedValueSet& set) {
  if (KindHasDedicatedValues(m_Kind)) AssignOwnedCopy(m_DedicatedValues, &set);
}

void CDDType::setDedicatedValues(CDDDedicatedValueSet* set) {
  // Must come before ownership is taken, or the local owner could delete the set the type still
  // holds.
  if (m_DedicatedValues.Holds() && set == std::as_const(m_DedicatedValues).get()) return;
  std::unique_ptr<CDDDedicatedValueSet> taken(set);
  // For the three kinds without dedicated values the set stays in the local owner, which deletes
  // it on return.
  if (KindHasDedicatedValues(m_Kind)) m_DedicatedValues = std::move(taken);
}

// ---- text forms ----------------------------------------------------------------------------------

CStrPP CDDType::ToString(int32_t level) const {
  // The level is a depth that shrinks on the way down: at level 2 an enumerator set or a range
  // bound is printed at level 1. Dedicated values are the exception and get the same level.
  if (level <= 0) return CStrPP();
  CStrPP text("TYPE{Kind:");
  text << static_cast<int32_t>(m_Kind);
  if (level >= 2) {
    switch (m_Kind) {
      case ddvTInt:
      case ddvTUnsigned: text << ", Size:" << m_Size << "}, " << PartText(m_DedicatedValues, level); [[fallthrough]];
      case ddvTFloat:
      case ddvTDouble:
        if (m_MaxRangeNo >= 0) {
          // The number printed is the highest index, so a type with one range shows 0 here.
          text << ", Ranges{Count:" << m_MaxRangeNo;
          for (int32_t i = 0; i <= m_MaxRangeNo; ++i) {
            text << ", {" << i << ". ";
            if (m_MinValues[i])
              text << "Min: " << m_MinValues[i]->ToString(level - 1);
            else
              text << "Min: no";
            if (m_MaxValues[i])
              text << ", Max: " << m_MaxValues[i]->ToString(level - 1);
            else
              text << ", Max: no";
            text << "}";
          }
        }
        text << "}, ScalingFactor:" << m_ScalingFactor << ", DisplayFormat:" << m_DisplayFormat
             << ", EditFormat:" << m_EditFormat << "}, " << PartText(m_DedicatedValues, level);
        break;
      case ddvTEnumerator:
        text << ", Size:" << m_Size << ", EnumeratorSet:" << PartText(m_EnumeratorSet, level - 1);
        break;
      case ddvTBitEnumerator:
        text << ", Size:" << m_Size << ", BitEnumeratorSet:" << PartText(m_BitEnumeratorSet, level - 1);
        break;
      case ddvTIndex: text << ", Size:" << m_Size << ", Array:" << PartText(m_ArrayObject, level - 1); break;
      case ddvTASCII:
      case ddvTPackedASCII:
      case ddvTPassword:
      case ddvTBitString: text << ", Size:" << m_Size << "}, " << PartText(m_DedicatedValues, level); break;
      case ddvTObjectRef: text << ", Reference:" << PartText(m_Reference, level - 1); break;
      default: break;
    }
    text << ", DefaultValue:" << m_DefaultValue.ToString(level - 1)
         << ", InitialValue:" << m_InitialValue.ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDType::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDType.FromString"); }

void CDDType::ToXML(std::ostream& stream) const {
  stream << "<TYPE><DEFAULT_VALUE>";
  m_DefaultValue.ValueToXML(stream);
  stream << "</DEFAULT_VALUE><INITIAL_VALUE>";
  m_InitialValue.ValueToXML(stream);
  stream << "</INITIAL_VALUE>";

  // The branches are tested in order and at most one runs. An Undefined kind writes no element of
  // its own, just the values and string options.
  const int32_t kind = m_Kind;
  if (IsArithmeticKind(kind)) {
    stream << "<TYPE_ARITHMETIC";
    WritePlainAttribute(stream, "ARITHMETIC_TYPE", ArithmeticTypeName(kind));
    // A size of 0 or -1 is left out of the element, so the attribute appears just when a length
    // has been set.
    if (m_Size > 0) WritePlainAttribute(stream, "BYTE_LENGTH", m_Size);
    WritePlainAttribute(stream, "SCALING_FACTOR", m_ScalingFactor);
    WriteTextAttribute(stream, "DISPLAY_FORMAT", m_DisplayFormat);
    WriteTextAttribute(stream, "EDIT_FORMAT", m_EditFormat);
    stream << ">";
    if (m_MaxRangeNo >= 0) {
      stream << "<MIN_MAX_VALUES>";
      for (int32_t i = 0; i <= m_MaxRangeNo; ++i) {
        stream << "<MIN_MAX_VALUE";
        // An absent bound leaves its attribute out, which keeps "no limit" apart from a limit with
        // empty text. A range with neither bound still writes its element, so positions are kept.
        if (m_MinValues[i]) WriteTextAttribute(stream, "MIN_VALUE", m_MinValues[i]->ToString(2));
        if (m_MaxValues[i]) WriteTextAttribute(stream, "MAX_VALUE", m_MaxValues[i]->ToString(2));
        stream << "/>";
      }
      stream << "</MIN_MAX_VALUES>";
    }
    stream << "</TYPE_ARITHMETIC>";
    if (m_DedicatedValues) m_DedicatedValues->ToXML(stream);
  } else if (kind == ddvTEnumerator || kind == ddvTBitEnumerator) {
    stream << "<TYPE_ENUMERATED";
    WritePlainAttribute(stream, "ENUMERATED_TYPE", kind == ddvTEnumerator ? "ENUMERATED" : "BIT_ENUMERATED");
    WritePlainAttribute(stream, "BYTE_LENGTH", m_Size);
    stream << ">";
    if (kind == ddvTEnumerator && m_EnumeratorSet) m_EnumeratorSet->ToXML(stream);
    if (kind == ddvTBitEnumerator && m_BitEnumeratorSet) m_BitEnumeratorSet->ToXML(stream);
    stream << "</TYPE_ENUMERATED>";
  } else if (kind == ddvTIndex) {
    stream << "<TYPE_INDEX";
    WritePlainAttribute(stream, "BYTE_LENGTH", m_Size);
    // The index refers to its array by the name of the array's definition; without an array or a
    // definition the element has no idref.
    if (m_ArrayObject && m_ArrayObject->getcDefinition())
      ConvertAttribute(stream, "idref", m_ArrayObject->getcDefinition()->getName());
    stream << "/>";
  } else if (kind == ddvTBitString) {
    // This branch must stay ahead of the string branch: BitString (10) lies within the string
    // kinds 7 to 13 and would otherwise be written as a string with an empty type name.
    stream << "<TYPE_BITSTRING";
    WritePlainAttribute(stream, "BIT_LENGTH", m_Size);
    stream << "/>";
    if (m_DedicatedValues) m_DedicatedValues->ToXML(stream);
  } else if (IsStringKind(kind)) {
    stream << "<TYPE_STRING";
    WritePlainAttribute(stream, "STRING_TYPE", StringTypeName(kind));
    if (m_Size > 0) WritePlainAttribute(stream, "BYTE_LENGTH", m_Size);
    stream << "/>";
    if (m_DedicatedValues) m_DedicatedValues->ToXML(stream);
  } else if (kind >= ddvTDate && kind <= ddvTTimeValue) {
    // Covers kinds 14 to 18, the same ones DateTimeTypeName has names for.
    stream << "<TYPE_DATE_TIME";
    WritePlainAttribute(stream, "DATE_TIME_TYPE", DateTimeTypeName(kind));
    stream << "/>";
    if (m_DedicatedValues) m_DedicatedValues->ToXML(stream);
  } else if (kind == ddvTObjectRef) {
    stream << "<OBJECT_REF>";
    if (m_Reference) m_Reference->ToXML(stream);
    stream << "</OBJECT_REF>";
  }

  stream << "<STRING_OPTIONS>";
  if (m_StringOptionSet) m_StringOptionSet->ToXML(stream);
  stream << "</STRING_OPTIONS></TYPE>";
}

// ---- binary form ---------------------------------------------------------------------------------

void CDDType::Write(std::ostream& stream) const {
  // The kind goes first because Read needs it to know which fields follow. Nothing in the stream
  // names the fields, so each condition and its position here must match Read; a change on one
  // side alone shifts everything after it.
  const int32_t kind = m_Kind;
  WriteInt32(stream, kind);
  WriteUInt8(stream, m_CheckForExactKind ? 1 : 0);
  if (kind == ddvTInt || kind == ddvTUnsigned) {
    WriteInt32(stream, m_Size);
    // The integer kinds write their dedicated values here and again after the formats. Read
    // consumes both, so neither can be dropped on its own.
    WriteOptionalObject(stream, m_DedicatedValues);
  }
  if (IsArithmeticKind(kind)) {
    WriteInt32(stream, m_MaxRangeNo);
    for (int32_t i = 0; i <= m_MaxRangeNo; ++i) {
      WriteOptionalObject(stream, m_MinValues[i]);
      WriteOptionalObject(stream, m_MaxValues[i]);
    }
    WriteDouble(stream, m_ScalingFactor);
    m_DisplayFormat.Serialize(stream);
    m_EditFormat.Serialize(stream);
    WriteOptionalObject(stream, m_DedicatedValues);
  }
  // Kinds 4 to 13: both enumerators, Index and the string kinds. The integer kinds have written
  // their size above.
  if (kind >= ddvTEnumerator && kind <= ddvTVisible) WriteInt32(stream, m_Size);
  if (kind == ddvTEnumerator || kind == ddvTBitEnumerator) WriteInt32(stream, m_MaxEnumIndex);
  if (kind == ddvTEnumerator) WriteOptionalObject(stream, m_EnumeratorSet);
  if (kind == ddvTBitEnumerator) WriteOptionalObject(stream, m_BitEnumeratorSet);
  if (kind == ddvTIndex) WriteOptionalObject(stream, m_ArrayObject);
  if (IsStringKind(kind)) WriteOptionalObject(stream, m_DedicatedValues);
  if (kind == ddvTObjectRef) WriteOptionalObject(stream, m_Reference);
  WriteOptionalObject(stream, m_StringOptionSet);
  m_DefaultValue.Serialize(stream);
  m_InitialValue.Serialize(stream);
}

void CDDType::Read(std::istream& stream) {
  const int32_t kind = ReadInt32(stream);
  // Run before anything else is stored, since it would wipe formats, sets and dedicated values
  // read earlier. It also clears parts left from the object's former kind.
  putKind(static_cast<enumDDVariableType>(kind));
  m_CheckForExactKind = ReadUInt8(stream) != 0;
  if (kind == ddvTInt || kind == ddvTUnsigned) {
    m_Size = ReadInt32(stream);
    ReadOptionalObject(stream, m_DedicatedValues);
  }
  if (IsArithmeticKind(kind)) {
    // Checked before any slot is made, so a damaged count fails here and not in a huge allocation.
    // A value of 2 means three ranges and at least 24 bytes; -1 means none and 0 bytes. Widening
    // to 64 bits before adding 1 keeps the largest int32 from overflowing.
    const int32_t maxRangeNo = ReadInt32(stream);
    if (maxRangeNo < -1) ThrowSerializeError("impossible count");
    // Every range takes at least two 4-byte markers.
    RequireBytes(stream, (static_cast<int64_t>(maxRangeNo) + 1) * 8, "ranges");
    // The slots have to exist before the loop, which reads each bound straight into its place.
    putMaxRangeNo(maxRangeNo);
    for (int32_t i = 0; i <= maxRangeNo; ++i) {
      ReadOptionalObject(stream, m_MinValues[i]);
      ReadOptionalObject(stream, m_MaxValues[i]);
    }
    m_ScalingFactor = ReadDouble(stream);
    m_DisplayFormat.Deserialize(stream);
    m_EditFormat.Deserialize(stream);
    ReadOptionalObject(stream, m_DedicatedValues);
  }
  if (kind >= ddvTEnumerator && kind <= ddvTVisible) m_Size = ReadInt32(stream);
  if (kind == ddvTEnumerator || kind == ddvTBitEnumerator) m_MaxEnumIndex = ReadInt32(stream);
  if (kind == ddvTEnumerator) ReadOptionalObject(stream, m_EnumeratorSet);
  if (kind == ddvTBitEnumerator) ReadOptionalObject(stream, m_BitEnumeratorSet);
  if (kind == ddvTIndex) ReadOptionalObject(stream, m_ArrayObject);
  if (IsStringKind(kind)) ReadOptionalObject(stream, m_DedicatedValues);
  if (kind == ddvTObjectRef) ReadOptionalObject(stream, m_Reference);
  ReadOptionalObject(stream, m_StringOptionSet);
  // Both values are read straight into the members, not through putDefaultValue and
  // putInitialValue, so they come back as written and are not cut to Size.
  ReadFramedVariant(stream, m_DefaultValue, "CDDType::mDefaultValue");
  ReadFramedVariant(stream, m_InitialValue, "CDDType::mInitialValue");
}

// ---- self-check ----------------------------------------------------------------------------------

bool CDDType::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDType ...");
  std::unique_ptr<CDDType> type1;
  std::unique_ptr<CDDType> type2;
  SelfCheckStep(out, "[Type1 = new CDDType()]", [&] { type1 = std::make_unique<CDDType>(); });
  // Runs through kinds 0 to 14 on the same Type1, so each putKind also has to clear what the
  // previous kind left behind.
  for (int32_t kind = ddvTFloat; kind <= ddvTDate; ++kind) {
    std::ostringstream step;
    step << "[Type1->putKind(" << kind << ")]";
    SelfCheckStep(out, step.str().c_str(), [&] { type1->putKind(static_cast<enumDDVariableType>(kind)); });
    SelfCheckStep(out, "[fill the parts of the kind]", [&] {
      if (IsArithmeticKind(kind)) {
        // Needed before the bounds are set: putKind leaves MaxRangeNo at -1, and index 0 would be
        // rejected.
        type1->putMaxRangeNo(0);
        type1->putMinMaxValue(0, CDDCommonVariant(0.0), CDDCommonVariant(100.0));
        type1->putScalingFactor(2.0);
        type1->putDisplayFormat("6.2f");
        type1->putEditFormat("6.2f");
        CDDDedicatedValue special(CDDCommonVariant(-1.0));
        special.putDescription("Not used");
        type1->getDedicatedValues()->Add(special);
        type1->putDefaultValue(CDDCommonVariant(1.0));
      } else if (kind == ddvTEnumerator) {
        CDDEnumerator entry(1);
        entry.putDescription("On");
        type1->getEnumeratorSet()->Add(entry);
        type1->putDefaultValue(CDDCommonVariant(1));
      } else if (kind == ddvTBitEnumerator) {
        CDDBitEnumerator entry(4);
        entry.putDescription("Alarm");
        type1->getBitEnumeratorSet()->Add(entry);
      } else if (IsStringKind(kind)) {
        // The size goes first so that the 12-character default text below is cut to 8 characters,
        // which brings CutToSize into the check.
        type1->putSize(8);
        type1->putDefaultValue(CDDCommonVariant("default text"));
      }
      CDDStringOption option(CDDCommonVariant("opt"));
      option.putDescription("Option");
      type1->getStringOptionSet()->Add(option);
    });
    SelfCheckStep(out, "[Type2 = new CDDType(Type1)]", [&] { type2 = std::make_unique<CDDType>(*type1); });
    SelfCheckRequireEqual(*type2 == *type1);
    // Assigns over an object that already has its parts filled, a path the copy constructor above
    // does not take.
    SelfCheckStep(out, "[*Type2 = *Type1]", [&] { *type2 = *type1; });
    SelfCheckRequireEqual(*type2 == *type1);
    out << type1->ToString(3) << "\n";
    // A new Undefined type for each kind, so whatever it holds after the serialization check has
    // come from the stream and not from an earlier pass.
    CDDType fresh;
    SelfCheckSerialization(out, *type1, fresh);
    SelfCheckStep(out, "[delete Type2]", [&] { type2.reset(); });
  }
  SelfCheckStep(out, "[delete Type1]", [&] { type1.reset(); });
  return true;
}
