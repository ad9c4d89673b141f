/*
 * Holds the behaviour of a variable: a variant value, an owned or shared type object and a bit
 * array of handling flags. The type's kind steers nearly everything, from the fallback default and
 * the legality test to the display text. A value starts as Null and is filled from the default the
 * first time getValue() or getcValue() asks for it, which is why const methods can change m_Value
 * and m_DefaultValue. The text, XML and binary writers use m_Value as it is stored, without
 * filling it first. The binary readers must take the parts in the order in which the writers put
 * them.
 */
#include "ddmodel/variables/CDDVariable.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <utility>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CheckedFormat.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/VariableRules.h"
#include "platform/trace/Discard.h"

namespace {

// A display format from the description, with the "%" that introduces the conversion put in front
// when the description left it out.
std::string ConversionFormat(const CStrPP& format) {
  // A format "6.2f" becomes "%6.2f", while "%d" stays as it is. The result is not yet known to
  // suit an argument, so callers test it with one of the FormatFits functions before they use it.
  std::string text = format.str();
  if (text.empty() || text[0] != '%') text.insert(text.begin(), '%');
  return text;
}

// Saturating conversions of a scaled number to the 32-bit integers of the display.
int32_t TruncateToInt32(double d) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  // The limits are compared as doubles, which hold them exactly, so the cast sees only numbers
  // strictly inside the range. For example, 3e9 gives 2147483647 and -3.9 gives -3.
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

// Negative numbers and NaN become 0, and numbers from 4294967295 upwards stay at that limit,
// because casting a double outside the target range is undefined.
uint32_t TruncateToUInt32(double d) {
  if (std::isnan(d) || d <= 0.0) return 0;
  if (d >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(d);
}

// The raw octets that a date or time value carries in its Double.
struct RawOctets {
  int8_t b[8];
  // memcpy copies the bit pattern without converting the number, and without the aliasing trouble
  // of a pointer cast.
  explicit RawOctets(double d) { std::memcpy(b, &d, sizeof b); }
  // Takes octets 0 to 3 in the byte order of the host; UInt16() does the same with octets 0 and 1.
  // Both overlap with b, so a kind must use each octet in one role only.
  int32_t Int32() const {
    int32_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }
  uint16_t UInt16() const {
    uint16_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }
};

// Day 0 is inside the table and gives an empty name, as does a number outside 0 to 7. The names go
// into the display text exactly as spelled here.
const char* DayOfWeekName(int32_t day) {
  static const char* const kNames[] = {"", "mon", "thue", "wed", "thur", "fra", "sat", "sun"};
  return day >= 0 && day <= 7 ? kNames[day] : "";
}

// Each kind lays its fields out differently in the same eight octets. For a Date, octets 15, 3 and
// 124 give "15-03-2024". The result is cut to the buffer if it were ever longer, since snprintf
// ends the text within its size.
CStrPP DateTimeText(int32_t kind, double raw) {
  const RawOctets o(raw);
  char text[128];
  switch (kind) {
    case ddvTDate: std::snprintf(text, sizeof text, "%02d-%02d-%04d", o.b[0], o.b[1], o.b[2] + 1900); break;
    case ddvTTime: std::snprintf(text, sizeof text, "%02d,%04d", o.b[4], o.Int32()); break;
    case ddvTDateAndTime:
    case ddvTTimeValue:  // its first seven octets: a time stamp as devices send it
      // Octet 4 packs two fields: the low five bits are the day, the high three the weekday. 0xAF
      // gives day 15 and weekday 5, "fra". The octets are signed, so the masks also cut off the
      // sign extension that a high bit brings with it. The number after the comma is octets 0 and
      // 1, without padding.
      std::snprintf(text, sizeof text, "%02d-%02d-%04d %s %02d:%02d,%d", o.b[4] & 0x1F, o.b[5] & 0x3F,
                    (o.b[6] & 0x7F) + 1900, DayOfWeekName((o.b[4] >> 5) & 0x07), o.b[3] & 0x1F, o.b[2] & 0x3F,
                    static_cast<int>(o.UInt16()));
      break;
    case ddvTDuration: std::snprintf(text, sizeof text, "%02d:%04d", o.b[4], o.Int32()); break;
    default: text[0] = '\0'; break;
  }
  return CStrPP(text);
}

// Bits a bit-enumeration display can show: the keys of the bit enumerators are 32-bit masks.
constexpr int32_t kMaxDisplayBits = 32;

// A null list writes nothing at all, whereas an empty one still writes its opening and closing
// tags. Only the definition names are escaped, so listName and itemName must already be valid
// element names.
void WriteActionList(std::ostream& stream, const char* listName, const char* itemName, const CDDDefinitionList* list) {
  if (list == nullptr) return;
  stream << '<' << listName << '>';
  for (const CDDDefinition& definition : *list)
    stream << '<' << itemName << " id = \"" << XMLEscape(definition.getName()) << "\"/>";
  stream << "</" << listName << '>';
}

// The name brings its own separator and colon: ", Available:" with true appends ", Available:1".
void AppendFlag(CStrPP& text, const char* name, bool flag) { text << name << (flag ? 1 : 0); }

}  // namespace

// ---- construction, copying, comparison --------------------------------------------------------

CDDVariable::CDDVariable() : CDDObjectVariable(i_ddoKVariableDef) {
  m_TypeInfo = std::make_unique<CDDType>();
  // A new variable can be both read and written. The array gets its two bits before they are set,
  // just as putHandling() grows it before setting a bit.
  m_Handling.SetArraySize(2);
  m_Handling.SetAt(ddvhTWrite, true);
  m_Handling.SetAt(ddvhTRead, true);
}

CDDVariable::CDDVariable(const CDDDefinition& definition) : CDDObjectVariable(definition) {
  m_TypeInfo = std::make_unique<CDDType>();
  m_Handling.SetArraySize(2);
  m_Handling.SetAt(ddvhTWrite, true);
  m_Handling.SetAt(ddvhTRead, true);
}

CDDVariable::CDDVariable(const CDDVariable& other)
    : CDDObjectVariable(other), m_Handling(other.m_Handling), m_Value(other.m_Value) {
  // m_DefaultValue is not copied. It is only a fallback that DefaultValue() builds again from the
  // type when it is needed.
  AssignOwnedCopy(m_TypeInfo, other.m_TypeInfo);
}

CDDVariable::~CDDVariable() = default;

CDDVariable& CDDVariable::operator=(const CDDVariable& other) {
  if (this != &other) {
    CDDObjectVariable::operator=(other);
    m_Value = other.m_Value;
    AssignOwnedCopy(m_TypeInfo, other.m_TypeInfo);
    m_Handling = other.m_Handling;
    // Cleared as a new Null variant would clear it; one that is such a variant already stays.
    if (m_DefaultValue.getVariantType() != i_vtNull || m_DefaultValue.IsPointer()) m_DefaultValue = CDDCommonVariant();
  }
  return *this;
}

void CDDVariable::CopyFrom(const CDDVariable& other) {
  if (this == &other) return;
  *this = other;
  // This is the step that plain assignment does not take. The test above keeps it from running
  // with the variable as its own source.
  AssignObjectState(other);
}

// Stricter than operator==: the types must be the very same object, so two variables with equal
// but separate types give false. The base class is asked last, after the members held here.
bool CDDVariable::HoldsCopyOf(const CDDVariable& other, StateLeftOut leftOut) const {
  return m_Value.HoldsSameAs(other.m_Value) && m_TypeInfo.get() == other.m_TypeInfo.get() &&
         m_Handling.SameBytes(other.m_Handling) && CDDObjectVariable::HoldsCopyOf(other, leftOut);
}

// Compares the stored values without filling them, and the types by content. The fallback in
// m_DefaultValue plays no part.
bool CDDVariable::operator==(const CDDVariable& other) const {
  if (!CDDObjectVariable::operator==(other)) return false;
  if (!VariantsEqual(m_Value, other.m_Value)) return false;
  const CDDType* a = m_TypeInfo.get();
  const CDDType* b = other.m_TypeInfo.get();
  if (a == nullptr || b == nullptr) {
    // At least one pointer is null here, so they are equal only when both are; two variables
    // without a type go on to the handling comparison.
    if (a != b) return false;
  } else if (!(*a == *b)) {
    return false;
  }
  return m_Handling == other.m_Handling;
}

// An object without a definition, or with one of another kind, is unequal. The cast is still
// tested, because the kind comes from the definition and does not prove the class of the object.
bool CDDVariable::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKVariableDef) return false;
  const auto* variable = dynamic_cast<const CDDVariable*>(&other);
  return variable != nullptr && *this == *variable;
}

CDDVariable* CDDVariable::CastToVariable() { return IsOfKind(i_ddoKVariableDef) ? this : nullptr; }

bool CDDVariable::IsPassword() const { return m_TypeInfo && m_TypeInfo->getKind() == ddvTPassword; }

// ---- type and handling ---------------------------------------------------------------------------

// Not inline: a type is copied for a writer by this library's code, never by a device package's
// copy of it (a package may be unloaded while copies that share the type live on).
CDDType* CDDVariable::getTypeInfo() { return m_TypeInfo.get(); }

// Copies the type, so the caller keeps its own object. setTypeInfo() takes over the object passed
// to it instead, and the caller must not delete that one.
void CDDVariable::putTypeInfo(const CDDType& type) { AssignOwnedCopy(m_TypeInfo, &type); }

void CDDVariable::setTypeInfo(CDDType* type) { TakeOwned(m_TypeInfo, type); }

void CDDVariable::shareTypeInfo() {
  // The enumerator sets are shared before the type that contains them, the same order as in
  // typeInfoToShare() and shareNewTypeInfo().
  if (CDDType* type = m_TypeInfo.get()) type->shareEnumeratorSets();
  m_TypeInfo.Share();
}

// The shared type is made and released by this library's code only (see getTypeInfo).
std::shared_ptr<CDDType> CDDVariable::typeInfoToShare() {
  if (CDDType* type = m_TypeInfo.get()) type->shareEnumeratorSets();
  return m_TypeInfo.ShareOut();
}

// Counterpart of typeInfoToShare(): handing the pointer from one variable to another lets both use
// a single type object.
void CDDVariable::adoptTypeInfo(std::shared_ptr<CDDType> type) { m_TypeInfo.Adopt(std::move(type)); }

void CDDVariable::shareNewTypeInfo(enumDDVariableType kind) {
  // Made once, by this library's code only: a device package that gives its variables these types
  // may be unloaded while they live on.
  static const auto types = [] {
    // Slots are shifted by one, so that ddvTUndefined gets the place in front of kind 0; hence the
    // size of ddvTMax + 2. The table is a function-local static, which C++ initializes once, on
    // the first call, even with several threads.
    std::array<std::shared_ptr<CDDType>, ddvTMax + 2> made;
    for (int32_t k = ddvTUndefined; k <= ddvTMax; ++k) {
      made[static_cast<size_t>(k + 1)] = std::make_shared<CDDType>(static_cast<enumDDVariableType>(k));
      made[static_cast<size_t>(k + 1)]->shareEnumeratorSets();
    }
    return made;
  }();
  // A kind outside the table has no slot, and indexing with it would leave the array. It gets a
  // new type object on each call, shared afterwards like the others.
  if (kind < ddvTUndefined || kind > ddvTMax) {
    setTypeInfo(new CDDType(kind));
    shareTypeInfo();
    return;
  }
  m_TypeInfo.Adopt(types[static_cast<size_t>(kind + 1)]);
}

bool CDDVariable::getHandling(enumDDVariableHandlingType h) const { return m_Handling.TestAt(h); }

void CDDVariable::putHandling(enumDDVariableHandlingType h, bool b) {
  // Room is made before the bit is set: h = 5 asks for 6 bits. A negative h must not lead to
  // growth, so it goes straight to SetAt().
  if (h >= 0) m_Handling.GrowTo(static_cast<int32_t>(h) + 1);
  m_Handling.SetAt(h, b);
}

// A variable without a type counts as Undefined, which lets the switches over the kind handle it
// without a null test of their own.
int32_t CDDVariable::Kind() const { return m_TypeInfo ? static_cast<int32_t>(m_TypeInfo->getKind()) : ddvTUndefined; }

// ---- default value and filling -------------------------------------------------------------------

const CDDCommonVariant* CDDVariable::DefaultValue() const {
  // The type's default value wins over its initial value, and only when both are Null is a
  // fallback chosen by kind. The returned pointer leads either into the type or to m_DefaultValue,
  // so it must not be kept across a change of the type.
  if (m_TypeInfo) {
    if (m_TypeInfo->getcDefaultValue()->getVariantType() != i_vtNull) return m_TypeInfo->getcDefaultValue();
    if (m_TypeInfo->getcInitialValue()->getVariantType() != i_vtNull) return m_TypeInfo->getcInitialValue();
  }
  switch (Kind()) {
    case ddvTFloat: m_DefaultValue = CDDCommonVariant(1.0f); break;
    case ddvTDouble: m_DefaultValue = CDDCommonVariant(1.0); break;
    case ddvTInt: m_DefaultValue = CDDCommonVariant(1); break;
    case ddvTUnsigned: m_DefaultValue = CDDCommonVariant(1u); break;
    case ddvTEnumerator: {
      // The entry with the lowest value; an enumeration without entries has no default (Null).
      const CDDEnumeratorSet* set = m_TypeInfo->getcEnumeratorSet();
      // The flag lets the first entry set the minimum whatever its value is. Entries 5, 2 and 9
      // give 2, and entries that are all above 0 do not lose to the initial 0.
      bool found = false;
      int32_t lowest = 0;
      if (set != nullptr) {
        for (const auto& entry : *set) {
          if (!found || entry.second.getValue() < lowest) lowest = entry.second.getValue();
          found = true;
        }
      }
      m_DefaultValue = found ? CDDCommonVariant(static_cast<long>(lowest)) : CDDCommonVariant();
      break;
    }
    case ddvTBitEnumerator: m_DefaultValue = CDDCommonVariant(0); break;
    case ddvTIndex: {
      const CDDItemArray* array = m_TypeInfo->getcArrayObject();
      const CDDElementSet* elements = array != nullptr ? array->getcElementSet() : nullptr;
      int32_t first = 0;
      // Takes the first element in the order of the set; without an array, or with an empty one,
      // the index falls back to 0.
      if (elements != nullptr && elements->getCount() > 0) first = elements->begin()->second.getValue();
      m_DefaultValue = CDDCommonVariant(static_cast<int>(first));
      break;
    }
    case ddvTASCII:
    case ddvTPackedASCII:
    case ddvTPassword:
    case ddvTBitString:
    case ddvTEUC:
    case ddvTOCtet:
    case ddvTVisible: m_DefaultValue = CDDCommonVariant(""); break;
    case ddvTDate:
    case ddvTTime:
    case ddvTDateAndTime:
    case ddvTDuration:
    // The number 0.0 has only zero octets, so a Date without a default displays as "00-00-1900".
    case ddvTTimeValue: m_DefaultValue = CDDCommonVariant(0.0); break;
    default: break;  // ObjectRef, Undefined: the fallback stays as it is
  }
  return &m_DefaultValue;
}

// The pointer may lead into the type or to the fallback. A change written to a fallback chosen by
// kind is lost when DefaultValue() builds it again.
CDDCommonVariant* CDDVariable::getDefaultValue() { return const_cast<CDDCommonVariant*>(DefaultValue()); }

const CDDCommonVariant* CDDVariable::getcDefaultValue() const { return DefaultValue(); }

void CDDVariable::FillValue() const {
  // Only a Null value is filled, so a value that was set is kept. Putting Null makes the variable
  // take its default again on the next getValue().
  if (m_Value.getVariantType() != i_vtNull) return;
  const int32_t kind = Kind();
  if (kind == ddvTObjectRef || kind < ddvTFloat || kind > ddvTObjectRef) return;  // stays Null
  const CDDCommonVariant& d = *DefaultValue();
  switch (kind) {
    // The default is converted to the variant type that belongs to the kind, since a description
    // may give it in another one: a double default of a Float variable is stored as a float.
    case ddvTFloat: m_Value = CDDCommonVariant(d.getFloat()); break;
    case ddvTDouble: m_Value = CDDCommonVariant(d.getDouble()); break;
    case ddvTInt: m_Value = CDDCommonVariant(static_cast<int>(d.getInt())); break;
    case ddvTUnsigned: m_Value = CDDCommonVariant(static_cast<unsigned long>(d.getUnsignedLong())); break;
    default:
      // The other kinds, such as enumerators, indexes and dates, keep the default in whatever
      // variant type it has.
      if (CDDType::IsStringKind(kind))
        m_Value = CDDCommonVariant(d.getString());
      else
        m_Value = d;
      break;
  }
}

// The caller gets the stored value itself, not a copy. Writing through the pointer does not stamp
// the last set time; putValue() does.
CDDCommonVariant* CDDVariable::getValue() {
  FillValue();
  return &m_Value;
}

const CDDCommonVariant* CDDVariable::getcValue() const {
  FillValue();
  return &m_Value;
}

void CDDVariable::putValue(const CDDCommonVariant& value) {
  // The value is stored without a legality test, so callers that need one ask IsLegalValue()
  // first.
  m_Value = value;
  StampLastSetTime();
}

bool CDDVariable::IsDefaultValue() const {
  // Null counts as the default because FillValue() would put the default there. The test itself
  // does not fill the value.
  if (m_Value.getVariantType() == i_vtNull) return true;
  return VariantsEqual(m_Value, *DefaultValue());
}

// ---- legality ------------------------------------------------------------------------------------

bool CDDVariable::IsLegalValue(const CDDCommonVariant* value, enumDDVariableType /*kind*/) {
  try {
    // A null argument stands for the variable's own value, which getValue() fills if it is Null.
    // The type of this variable decides, not the kind argument. A conversion that throws while
    // filling also ends in false.
    if (value == nullptr) value = getValue();
    return IsLegalValueAccordingType(value, std::as_const(m_TypeInfo).get());
  } catch (...) {
    return false;
  }
}

// Works in two stages. The value must first convert to what the kind needs; the conversions are
// called only for the exception they may throw, which becomes false. The four arithmetic kinds
// then go on to the ranges, while the other kinds return from the switch.
bool CDDVariable::IsLegalValueAccordingType(const CDDCommonVariant* value, const CDDType* type) {
  if (value == nullptr || type == nullptr) return false;
  try {
    const int32_t kind = type->getKind();
    switch (kind) {
      case ddvTFloat: kv::Discard(value->getFloat()); break;
      case ddvTDouble: kv::Discard(value->getDouble()); break;
      case ddvTInt: kv::Discard(value->getInt()); break;
      case ddvTUnsigned: kv::Discard(value->getUnsignedLong()); break;
      case ddvTEnumerator: {
        const uint32_t v = value->getUnsignedLong();
        const CDDEnumeratorSet* set = type->getcEnumeratorSet();
        if (set == nullptr) return false;
        // Both sides are compared as 32-bit patterns, so an entry of -1 matches 4294967295. An
        // enumeration without entries accepts no value.
        for (const auto& entry : *set)
          if (static_cast<uint32_t>(entry.second.getValue()) == v) return true;
        return false;
      }
      case ddvTBitEnumerator:
      case ddvTIndex: kv::Discard(value->getUnsignedLong()); return true;
      case ddvTDuration:
      case ddvTTimeValue: kv::Discard(value->getDouble()); return true;
      default:
        if (CDDType::IsStringKind(kind)) (void)value->getString();
        return true;  // the date kinds, ObjectRef and Undefined take any value
    }

    // Arithmetic kinds: the value must fall into one of the ranges, if there are any.
    const int32_t last = type->getMaxRangeNo();
    if (last < 0) return true;
    // The ranges are alternatives, and one that holds is enough. With 0 to 10 and 20 to 30, the
    // value 25 fails the first and passes the second, while 15 fails both. The limits belong to
    // the range, because only a strict "less than" rules a value out.
    for (int32_t r = 0; r <= last; ++r) {
      const CDDCommonVariant* min = type->getcMinValues(r);
      const CDDCommonVariant* max = type->getcMaxValues(r);
      if (min == nullptr && max == nullptr) return true;
      const bool lowHolds = min == nullptr || min->getVariantType() == i_vtNull || !(*value < *min);
      const bool highHolds = max == nullptr || !(*max < *value);
      if (lowHolds && highHolds) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

// ---- display -------------------------------------------------------------------------------------

int32_t CDDVariable::IsIEEE(const CDDCommonVariant& value) const {
  // The result is 0 for an ordinary value, 1 for minus infinity, 2 for plus infinity and 3 for not
  // a number; getDisplayString() relies on these numbers.
  if (!CDDType::IsArithmeticKind(Kind())) return 0;
  switch (value.getVariantType()) {
    case i_vtFloat:
    case i_vtDouble:
    case i_vtCurrency: {
      const double d = value.getDouble();
      if (std::isnan(d)) return 3;
      if (std::isinf(d)) return d < 0 ? 1 : 2;
      return 0;
    }
    case i_vtString: {
      // Texts of special values as the C run time writes them: "1.#INF", "-1.#INF", "1.#QNAN".
      const CStrPP text = value.getString();
      // The search starts after the first character, or at the terminator when the text is empty.
      // "1.#INF" gives 2, "-1.#INF" gives 1, "1.#QNAN" gives 3, and "12.5" gives 0 because it has
      // no '#'.
      const char* rest = text.Len() > 0 ? text.ptr() + 1 : text.ptr();
      if (std::strchr(rest, '#') == nullptr) return 0;
      if (std::strstr(rest, "#INF") == nullptr) return 3;
      return text[0] == '-' ? 1 : 2;
    }
    default: return 0;
  }
}

// Display text by kind:
//  Float, Double, Int, Unsigned  special values as "IEEE#: ..."; else the display format (with "%"
//                                put in front) applied to the value times the scaling factor, the
//                                integer kinds truncated toward zero; no format or one that does
//                                not fit the number: the value's text
//  Enumerator, Index             the description of the entry / element keyed by the value, else
//                                the value's text
//  BitEnumerator                 one '0'/'1' per bit of Size bytes (at most 32), highest bit first;
//                                '1' where the bit is set and has a bit enumerator
//  ASCII, PackedASCII, Password  the text, through the display format when it has one that fits
//  Date, Time, DateAndTime, Duration  the raw octets as date and time texts
//  all other kinds               the empty text
CStrPP CDDVariable::getDisplayString() {
  const CDDCommonVariant& value = *getValue();
  const int32_t kind = Kind();
  // May be null, but then Kind() is Undefined and control falls through to the empty text. The
  // branches that use the pointer are reached only for kinds that came from an existing type, and
  // a new branch must keep to that.
  const CDDType* type = std::as_const(m_TypeInfo).get();

  if (CDDType::IsArithmeticKind(kind)) {
    switch (IsIEEE(value)) {
      case 3: return CStrPP("IEEE#: NOT A NUMBER");
      case 1: return CStrPP("IEEE#: -INFINITE");
      case 2: return CStrPP("IEEE#: +INFINITE");
      default: break;
    }
    const CStrPP displayFormat = type->getDisplayFormat();
    // Without a format the text is that of the raw value; the scaling factor is not applied.
    if (displayFormat.Len() == 0) return value.getString();
    const std::string format = ConversionFormat(displayFormat);
    const double scaling = type->getScalingFactor();
    if (kind == ddvTFloat || kind == ddvTDouble) {
      const double number = value.getDouble() * scaling;
      // The format comes from the description, and a conversion that does not match the argument
      // would make printf-style formatting read it wrongly. With "6.2f", a value of 12.5 and a
      // factor of 1, the text is " 12.50", padded to six characters.
      if (!FormatFitsFloat(format.c_str())) return value.getString();
      return CStrPP(CheckedFormat(format.c_str(), number));
    }
    if (!FormatFitsInteger(format.c_str())) return value.getString();
    if (kind == ddvTInt) {
      // The scaling is done in double and the result is cut afterwards: 7 times 0.5 is 3.5 and
      // shows as 3, and -7 shows as -3.
      const int32_t number = TruncateToInt32(static_cast<double>(value.getLong()) * scaling);
      return CStrPP(CheckedFormat(format.c_str(), static_cast<int64_t>(number)));
    }
    const uint32_t number = TruncateToUInt32(static_cast<double>(value.getUnsignedLong()) * scaling);
    return CStrPP(CheckedFormatUnsigned(format.c_str(), number));
  }

  switch (kind) {
    case ddvTEnumerator: {
      const CDDEnumeratorSet* set = type->getcEnumeratorSet();
      const CDDEnumerator* entry = set != nullptr ? set->getcItem(value.getLong()) : nullptr;
      return entry != nullptr ? entry->getDescription() : value.getString();
    }
    case ddvTBitEnumerator: {
      const CDDBitEnumeratorSet* set = type->getcBitEnumeratorSet();
      const int32_t size = type->getSize();
      // The upper limit is tested before the multiplication, so a large size cannot overflow. Size
      // 1 gives 8 bits, size 3 gives 24, size 4 and above give 32, and zero or less gives an empty
      // text.
      const int32_t bits = size <= 0 ? 0 : (size >= kMaxDisplayBits / 8 ? kMaxDisplayBits : size * 8);
      const uint32_t v = value.getUnsignedLong();
      CStrPP text;
      for (int32_t bit = bits - 1; bit >= 0; --bit) {
        // The shift is done on an unsigned number because bit 31 would not fit a signed one.
        const uint32_t mask = uint32_t(1) << bit;
        // With Size 1, value 5 and enumerators for masks 1 and 2, the text is "00000001": bit 0 is
        // set and known, bit 1 is not set, and bit 2 is set but has no enumerator.
        const bool shown = set != nullptr && set->IsInSet(static_cast<int32_t>(mask)) && (v & mask) != 0;
        text << (shown ? '1' : '0');
      }
      return text;
    }
    case ddvTIndex: {
      const CDDItemArray* array = type->getcArrayObject();
      const CDDElement* element = array != nullptr ? array->getcItem(value.getLong()) : nullptr;
      return element != nullptr ? element->getDescription() : value.getString();
    }
    case ddvTASCII:
    case ddvTPackedASCII:
    case ddvTPassword: {
      const CStrPP text = value.getString();
      const CStrPP displayFormat = type->getDisplayFormat();
      if (displayFormat.Len() == 0) return text;
      const std::string format = ConversionFormat(displayFormat);
      if (!FormatFitsText(format.c_str())) return text;
      return CStrPP(CheckedFormat(format.c_str(), text.ptr()));
    }
    case ddvTDate:
    case ddvTTime:
    case ddvTDateAndTime:
    case ddvTDuration:
    case ddvTTimeValue: return DateTimeText(kind, value.getDouble());
    default: return CStrPP();
  }
}

// A variable that cannot be read counts as available; the state in the base class matters only
// when the read flag is set. getAvailable() follows the same rule.
bool CDDVariable::PeekAvailable() const { return getHandling(ddvhTRead) ? CDDObjectVariable::PeekAvailable() : true; }

CDDCommonVariant CDDVariable::getFilledValue() const {
  if (m_Value.getVariantType() != i_vtNull) return m_Value;
  // Gives the value as getValue() would show it, yet leaves the variable Null by putting the saved
  // state back. Although the method is const, m_Value changes for a moment, so no other thread may
  // use the variable meanwhile.
  const CDDCommonVariant saved(m_Value);
  FillValue();
  CDDCommonVariant filled(m_Value);
  m_Value = saved;
  return filled;
}

bool CDDVariable::getAvailable() const { return getHandling(ddvhTRead) ? CDDObjectVariable::getAvailable() : true; }

// ---- text forms ----------------------------------------------------------------------------------

CStrPP CDDVariable::ToString(int32_t level) const {
  // The level limits both detail and depth. Nested objects other than the definition get a smaller
  // level, so a chain of unit variables ends even if it leads back to this one. A Null value is
  // printed as Null, not as the default.
  if (level <= 0) return CStrPP();
  CStrPP text("VARIABLE{");
  if (getcDefinition() != nullptr) text << getcDefinition()->ToString(level);
  text << ", VALUE:" << m_Value.ToString(level - 1);
  if (level >= 2) {
    text << ", Help:" << getHelp() << ", Label:" << getLabel() << ", ConstantUnit:" << getConstantUnit()
         << ", VariableUnit:" << getVariableUnit();
    if (getcUnitVariable() != nullptr) text << ", UnitVariable:" << getcUnitVariable()->ToString(level - 1);
    AppendFlag(text, ", Available:", getAvailable());
    AppendFlag(text, ", ToBeWritten:", getToBeWritten());
    AppendFlag(text, ", ToBeEdited:", getToBeEdited());
    AppendFlag(text, ", Validity:", getValidity());
    if (m_TypeInfo) text << ", TypeInfo:" << m_TypeInfo->ToString(level - 1);
  }
  if (level >= 3) {
    AppendFlag(text, ", IsChecked:", getIsChecked());
    text << ", ErrorText:" << getErrorText() << ", ErrorCode:" << getErrorCode() << ", LastSetTime:" << getLastSetTime()
         << ", ReadTimeout:" << getReadTimeOut() << ", WriteTimeout:" << getWriteTimeOut()
         << ", Handling:" << m_Handling.GetStringMask();
    if (getcRelations() != nullptr) text << ", Relations:" << getcRelations()->ToString(level - 2);
    // The lists appear in this fixed order and share one prefix, so the text does not say which
    // list is which; null lists are skipped.
    const CDDDefinitionList* lists[] = {getcPreEditActions(),  getcPostEditActions(), getcPreReadActions(),
                                        getcPostReadActions(), getcPreWriteActions(), getcPostWriteActions()};
    for (const CDDDefinitionList* list : lists)
      if (list != nullptr) text << ", ##ACTIONS#Actions:" << list->ToString(level - 2);
    if (getcLastResponseCode() != nullptr) text << ", LastResponseCode:" << getcLastResponseCode()->ToString(level - 2);
  }
  text << "}";
  return text;
}

// The text from ToString() cannot be read back: this call throws whatever it is given.
void CDDVariable::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDVariable.FromString"); }

void CDDVariable::ToXML(std::ostream& stream) const {
  stream << "<VARIABLE LABEL = \"" << XMLEscape(getLabel()) << '"';
  stream << " Available = \"" << (getAvailable() ? 1 : 0) << '"';
  stream << " ToBeWritten = \"" << (getToBeWritten() ? 1 : 0) << '"';
  stream << " ToBeEdited = \"" << (getToBeEdited() ? 1 : 0) << '"';
  stream << " AvailabilityTime = \"" << getAvailability() << '"';
  if (getVariableUnit().Len() > 0) ConvertAttribute(stream, "UNIT", getVariableUnit());
  if (getcUnitVariable() != nullptr) ConvertAttribute(stream, "UNIT_VARIABLE", getcUnitVariable()->getName());
  stream << " READ_TIMEOUT = \"" << getReadTimeOut() << '"';
  stream << " WRITE_TIMEOUT = \"" << getWriteTimeOut() << '"';
  // This attribute also closes the start tag. New attributes must go before it and new child
  // elements after it, or the XML is no longer well formed.
  stream << " VALIDITY = \"" << (getValidity() ? 1 : 0) << "\">";
  if (getcClass() != nullptr) getcClass()->ToXML(stream);
  stream << "<HANDLING READ = \"" << (getHandling(ddvhTRead) ? 1 : 0) << "\" WRITE = \""
         << (getHandling(ddvhTWrite) ? 1 : 0) << "\"/>";
  if (m_TypeInfo) m_TypeInfo->ToXML(stream);
  m_Value.ValueToXML(stream);
  WriteActionList(stream, "PRE_EDIT_ACTIONS", "PRE_EDIT_ACTION", getcPreEditActions());
  WriteActionList(stream, "POST_EDIT_ACTIONS", "POST_EDIT_ACTION", getcPostEditActions());
  WriteActionList(stream, "PRE_READ_ACTIONS", "PRE_READ_ACTION", getcPreReadActions());
  WriteActionList(stream, "POST_READ_ACTIONS", "POST_READ_ACTION", getcPostReadActions());
  WriteActionList(stream, "PRE_WRITE_ACTIONS", "PRE_WRITE_ACTION", getcPreWriteActions());
  WriteActionList(stream, "POST_WRITE_ACTIONS", "POST_WRITE_ACTION", getcPostWriteActions());
  if (getcResponseCodes() != nullptr) getcResponseCodes()->ToXML(stream);
  if (getcLastResponseCode() != nullptr) getcLastResponseCode()->ToXML(stream);
  stream << "</VARIABLE>";
}

// ---- binary forms --------------------------------------------------------------------------------

void CDDVariable::WriteObjectVariable(std::ostream& stream) const {
  // ReadObjectVariable() expects exactly this order: value, optional type, handling. The fallback
  // default is not written, as it can be built again from the type.
  m_Value.Serialize(stream);
  WriteOptionalObject(stream, m_TypeInfo);
  m_Handling.Serialize(stream);
}

void CDDVariable::ReadObjectVariable(std::istream& stream) {
  // The class number in front of the value is consumed here, and Deserialize() goes on with what
  // follows it. A different number means that the stream is out of step, so reading stops with an
  // exception.
  if (ReadInt32(stream) != CDDCommonVariant::ClassType)
    throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "CDDVariable::Deserialize", "CDDCommonVariant");
  m_Value.Deserialize(stream);
  ReadOptionalObject(stream, m_TypeInfo);
  // If this check throws, the value and the type have already been replaced by what was read, and
  // only the handling is still the former one.
  if (ReadInt32(stream) != CDDBitArray::ClassType)
    throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "CDDVariable::Deserialize", "CDDVariable::m_Handling");
  m_Handling.Deserialize(stream);
}

// The short form carries the value alone. Reading it leaves the type and the handling as they are,
// so the receiving variable must already have a suitable type.
void CDDVariable::WriteObjectVariableData(std::ostream& stream) const { m_Value.Serialize(stream); }

void CDDVariable::ReadObjectVariableData(std::istream& stream) {
  if (ReadInt32(stream) != CDDCommonVariant::ClassType)
    throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "CDDVariable::ReadObjectVariableData", "CDDCommonVariant");
  m_Value.Deserialize(stream);
}

// ---- self-check ----------------------------------------------------------------------------------

bool CDDVariable::TestObject(std::ostream& out) { return TestObjectImpl(out, nullptr); }

bool CDDVariable::TestObject(std::ostream& out, const CStrPP& folder) { return TestObjectImpl(out, &folder); }

// Takes one variable through setting, copying, assignment, comparison, text output and
// serialization. A null folder leaves out the XML file. The comparison results go to
// SelfCheckRequireEqual(); the method itself ends with true.
bool CDDVariable::TestObjectImpl(std::ostream& out, const CStrPP* folder) {
  SelfCheckTitle(out, "Testing CDDVariable ...");
  std::unique_ptr<CDDVariable> var1;
  std::unique_ptr<CDDVariable> var2;
  std::unique_ptr<CDDVariable> var3;
  SelfCheckStep(out, "[Var1 = new CDDVariable(CDDDefinition(4711, \"pressure\", Variable))]",
                [&] { var1 = std::make_unique<CDDVariable>(CDDDefinition(4711, "pressure", i_ddoKVariableDef)); });
  SelfCheckStep(out, "[Var1->putTypeInfo(CDDType(Float))]", [&] {
    CDDType type(ddvTFloat);
    type.putMaxRangeNo(0);
    type.putMinMaxValue(0, CDDCommonVariant(0.0f), CDDCommonVariant(100.0f));
    // The format is given without "%", so the display line below also exercises
    // ConversionFormat().
    type.putDisplayFormat("6.2f");
    var1->putTypeInfo(type);
  });
  SelfCheckStep(out, "[Var1->putLabel(\"Pressure\")]", [&] { var1->putLabel("Pressure"); });
  SelfCheckStep(out, "[Var1->putConstantUnit(\"bar\")]", [&] { var1->putConstantUnit("bar"); });
  SelfCheckStep(out, "[Var1->putValue(12.5)]", [&] { var1->putValue(CDDCommonVariant(12.5f)); });
  // Differs from what the constructor sets, so the comparisons after copying and assigning would
  // notice handling flags that were not carried over.
  SelfCheckStep(out, "[Var1->putHandling(Write, false)]", [&] { var1->putHandling(ddvhTWrite, false); });
  SelfCheckStep(out, "[Var2 = new CDDVariable(Var1)]", [&] { var2 = std::make_unique<CDDVariable>(*var1); });
  SelfCheckRequireEqual(*var2 == *var1);
  SelfCheckStep(out, "[Var3 = new CDDVariable()]", [&] { var3 = std::make_unique<CDDVariable>(); });
  SelfCheckStep(out, "[*Var3 = *Var1]", [&] { *var3 = *var1; });
  SelfCheckRequireEqual(*var3 == *var1);
  out << var1->ToString(3) << "\n";
  out << "Display: " << var1->getDisplayString() << "\n";

  CDDVariable fresh;
  SelfCheckSerialization(out, *var1, fresh);
  // Writes the variable that went through the serialization check, not var1, so the XML shows the
  // state after that round trip.
  if (folder != nullptr) WriteTestXMLDocument(fresh, SelfCheckFilePath(*folder, "variable_test_xml.xml"));

  SelfCheckStep(out, "[delete Var3]", [&] { var3.reset(); });
  SelfCheckStep(out, "[delete Var2]", [&] { var2.reset(); });
  SelfCheckStep(out, "[delete Var1]", [&] { var1.reset(); });
  return true;
}

// The constructor of this object does its work during static initialization. Nothing here refers
// to it by name, but removing it would take away the registration of the class.
static const CDDObjectClassRegistrar<CDDVariable> s_registerVariable;
