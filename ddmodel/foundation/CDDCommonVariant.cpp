/*
 * Implements a tagged value that holds nothing, a number, a character, a date, a text, or the
 * address of a variable owned by someone else. Its state is a type tag, a pointer flag and eight
 * raw bytes, which the small storage helpers read and write for the rest of the code. Constructors
 * start from the zeroed Null state and then set tag and bytes; conversions first refuse pointers
 * and then switch on the tag. Only a text owns heap memory, so copying, moving, assigning and
 * reading go through the same release and copy rules. Bytes a tag doesn't use stay zero, because
 * equality compares all eight.
 */
#include "ddmodel/foundation/CDDCommonVariant.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CheckedFormat.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/VariantErrorTexts.h"
#include "ddmodel/foundation/XmlText.h"

namespace {

// Being noreturn, this and the two wrappers below let a conversion end its switch in a throwing
// default without a return after it.
[[noreturn]] void ThrowVariant(uint32_t number, const char* source, const char* description) {
  throw EVariantException(number, CStrPP(source), CStrPP(description));
}

[[noreturn]] void ThrowUnexpectedType(const char* source) {
  ThrowVariant(DD_E_VARIANT_POINTER, source, kUnexpectedType);
}

[[noreturn]] void ThrowConversion(const char* source, const char* description) {
  ThrowVariant(DD_E_VARIANT_CONVERSION, source, description);
}

// These are the tags that the pointer constructors below can set. Read accepts a pointer flag only
// with one of them, so a new pointer constructor needs its tag here too, or its written form is
// refused on reading.
bool IsPointerTag(int32_t tag) {
  switch (tag) {
    case i_vtBoolean:
    case i_vtInteger:
    case i_vtLong:
    case i_vtFloat:
    case i_vtDouble:
    case i_vtCurrency:
    case i_vtUnsignedLong:
    case i_vtUnsignedInteger: return true;
    default: return false;
  }
}

// The low 32 bits of a floating number truncated toward zero (wrapping modulo 2^32, as a 64-bit
// truncation would); NaN and infinities give 0.
uint32_t TruncateToBits32(double v) {
  // fmod has no useful result for these, and casting NaN or an infinity to an integer is
  // undefined.
  if (!std::isfinite(v)) {
    return 0;
  }
  // The remainder is taken while the number is still a double, since a direct cast of an
  // out-of-range value is undefined. For -1.5, trunc gives -1, fmod keeps -1, and adding
  // 4294967296 gives 4294967295, the bit pattern of -1.
  double m = std::fmod(std::trunc(v), 4294967296.0);
  if (m < 0) {
    m += 4294967296.0;
  }
  return static_cast<uint32_t>(m);
}

// UTC calendar date of the seconds; false when the C library cannot break them down.
bool BreakDown(int32_t seconds, std::tm& out) {
  // Negative seconds stand for moments before 1970. The result goes into the caller's structure,
  // so no static buffer of the C library is shared between threads.
  const std::time_t t = static_cast<std::time_t>(seconds);
  return gmtime_r(&t, &out) != nullptr;
}

std::string DayMonthYear(int32_t seconds) {
  std::tm tm{};
  if (!BreakDown(seconds, tm)) {
    return std::string();
  }
  // tm_mon counts from 0 and tm_year from 1900, hence the corrections: 0 seconds gives
  // "01-01-1970". When the date can't be broken down the text is empty rather than an error.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buffer;
}

// Same date as DayMonthYear with the year first, the form used in XML: 0 seconds gives
// "1970-01-01".
std::string YearMonthDay(int32_t seconds) {
  std::tm tm{};
  if (!BreakDown(seconds, tm)) {
    return std::string();
  }
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buffer;
}

// Narrowing that never leaves the target's range: a finite number beyond it becomes an infinity.
float NarrowToFloat(double v) {
  // Casting a finite double outside the float range is undefined, so 1e39 is turned into an
  // infinity here. NaN and infinities skip this branch and survive the cast unchanged.
  if (std::isfinite(v) && std::fabs(v) > FLT_MAX) {
    return v > 0 ? HUGE_VALF : -HUGE_VALF;
  }
  return static_cast<float>(v);
}

// Matters where long double has a wider range than double; elsewhere the branch is never taken.
double NarrowToDouble(long double v) {
  if (std::isfinite(v) && std::fabs(v) > DBL_MAX) {
    return v > 0 ? HUGE_VAL : -HUGE_VAL;
  }
  return static_cast<double>(v);
}

// The extra byte carries the terminating zero along. The buffer belongs to the caller, who frees
// it with delete[].
char* NewCharBuffer(const std::string& text) {
  char* buffer = new char[text.size() + 1];
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

}  // namespace

// ---- storage helpers ----------------------------------------------------------------------------

void CDDCommonVariant::Initialize() {
  // Doesn't free a text, so it is only for a new object or one whose text was freed or handed
  // over. Clearing all eight bytes matters: shorter values overwrite just the first few, and
  // HoldsSameAs compares the rest as well.
  m_Type = i_vtNull;
  std::memset(m_Value, 0, sizeof m_Value);
  m_IsPointer = false;
}

void CDDCommonVariant::Release() {
  // A String without the pointer flag always has a buffer made by SetText, so the empty literal
  // that Text returns for a null address never reaches delete[]. Resetting to Null afterwards
  // keeps a second Release from freeing the buffer again.
  if (m_Type == i_vtString && !m_IsPointer) {
    delete[] const_cast<char*>(Text());
  }
  Initialize();
}

// Lends the stored text without copying it; the result is valid until this value is released or
// assigned.
const char* CDDCommonVariant::Text() const {
  const char* text = nullptr;
  std::memcpy(&text, m_Value, sizeof text);
  return text != nullptr ? text : "";
}

void CDDCommonVariant::SetText(const char* text, size_t length) {
  // The old content isn't freed here, so the caller must have released it. Allocating before any
  // member changes means that a failed allocation leaves the value as it was, with no String tag
  // over a missing buffer.
  char* copy = new char[length + 1];
  if (length > 0) {
    std::memcpy(copy, text, length);
  }
  copy[length] = '\0';
  m_Type = i_vtString;
  std::memcpy(m_Value, &copy, sizeof copy);
}

// Copying bytes avoids the alignment and aliasing trouble of casting the raw array. The result has
// meaning only for tags stored in four bytes; the callers that fetch it for other tags ignore it.
int32_t CDDCommonVariant::Bits32() const {
  int32_t v = 0;
  std::memcpy(&v, m_Value, sizeof v);
  return v;
}

// Writes the first four bytes only and relies on the other four being zero already.
void CDDCommonVariant::SetBits32(int32_t v) { std::memcpy(m_Value, &v, sizeof v); }

double CDDCommonVariant::StoredDouble() const {
  double v = 0;
  std::memcpy(&v, m_Value, sizeof v);
  return v;
}

float CDDCommonVariant::StoredFloat() const {
  float v = 0;
  std::memcpy(&v, m_Value, sizeof v);
  return v;
}

// With the pointer flag set, m_Value holds an address, and a conversion would take its bytes for a
// number. The conversions therefore call this before they look at the tag.
void CDDCommonVariant::RefusePointer(const char* source) const {
  if (m_IsPointer) {
    ThrowVariant(DD_E_VARIANT_POINTER, source, kPointerRefused);
  }
}

void CDDCommonVariant::CopyFrom(const CDDCommonVariant& other) {
  // A text is duplicated so that each value frees its own buffer. A pointer value copies just the
  // address, and both copies then refer to the same variable. As with SetText, the target must
  // hold no text of its own.
  if (other.m_Type == i_vtString && !other.m_IsPointer) {
    const char* text = other.Text();
    SetText(text, std::strlen(text));
  } else {
    m_Type = other.m_Type;
    std::memcpy(m_Value, other.m_Value, sizeof m_Value);
  }
  m_IsPointer = other.m_IsPointer;
}

bool CDDCommonVariant::HoldsSameAs(const CDDCommonVariant& other) const {
  // Types aren't converted for the comparison: Integer 12 and Long 12 differ. Pointer values never
  // count as the same, even with equal addresses.
  if (m_Type != other.m_Type || m_IsPointer || other.m_IsPointer) return false;
  switch (m_Type) {
    case i_vtString: return std::strcmp(Text(), other.Text()) == 0;
    case i_vtFloat:
      // A NaN differs from everything, itself included, but its bytes would compare equal below.
      if (std::isnan(StoredFloat())) return false;
      break;
    case i_vtDouble:
    case i_vtCurrency:
    case i_vtDateTime:
      if (std::isnan(StoredDouble())) return false;
      break;
    default: break;
  }
  // Compares bytes, not numbers, so 0.0 and -0.0 count as different. It works for one-byte and
  // four-byte values only because their unused bytes are zero.
  return std::memcmp(m_Value, other.m_Value, sizeof m_Value) == 0;
}

// ---- constructors -------------------------------------------------------------------------------

CDDCommonVariant::CDDCommonVariant() { Initialize(); }

CDDCommonVariant::CDDCommonVariant(int v) {
  Initialize();
  m_Type = i_vtInteger;
  SetBits32(v);
}

CDDCommonVariant::CDDCommonVariant(unsigned int v) {
  Initialize();
  m_Type = i_vtUnsignedInteger;
  SetBits32(static_cast<int32_t>(v));
}

CDDCommonVariant::CDDCommonVariant(long v) {
  Initialize();
  m_Type = i_vtLong;
  // Where long has 64 bits, only the low 32 are kept: 4294967301 is stored as 5.
  SetBits32(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

CDDCommonVariant::CDDCommonVariant(unsigned long v) {
  Initialize();
  m_Type = i_vtUnsignedLong;
  SetBits32(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

CDDCommonVariant::CDDCommonVariant(bool v) {
  Initialize();
  m_Type = i_vtBoolean;
  // Stored as exactly 0 or 1, so that two true values have the same bytes.
  m_Value[0] = v ? 1 : 0;
}

CDDCommonVariant::CDDCommonVariant(char v) {
  Initialize();
  m_Type = i_vtByte;
  m_Value[0] = static_cast<unsigned char>(v);
}

CDDCommonVariant::CDDCommonVariant(const char* v) {
  Initialize();
  // A null text becomes an owned empty one, which keeps the rule that a String always has a
  // buffer.
  if (v == nullptr) {
    v = "";
  }
  SetText(v, std::strlen(v));
}

CDDCommonVariant::CDDCommonVariant(const CStrPP& v) {
  Initialize();
  const char* text = v.ptr();
  SetText(text, std::strlen(text));
}

CDDCommonVariant::CDDCommonVariant(float v) {
  Initialize();
  m_Type = i_vtFloat;
  std::memcpy(m_Value, &v, sizeof v);
}

CDDCommonVariant::CDDCommonVariant(double v) {
  Initialize();
  m_Type = i_vtDouble;
  std::memcpy(m_Value, &v, sizeof v);
}

CDDCommonVariant::CDDCommonVariant(long double v) {
  Initialize();
  m_Type = i_vtCurrency;
  // The eight bytes of storage hold a double, so precision beyond that of double is lost at this
  // point.
  const double d = NarrowToDouble(v);
  std::memcpy(m_Value, &d, sizeof d);
}

CDDCommonVariant::CDDCommonVariant(CDDDateTime v) {
  Initialize();
  m_Type = i_vtDateTime;
  SetBits32(v.seconds);
}

namespace {
// Keeps the address only: the variable stays with its owner and must live as long as anyone uses
// the pointer.
template <class T>
void StoreAddress(unsigned char (&storage)[8], const T* p) {
  const void* address = p;
  std::memcpy(storage, &address, sizeof address);
}
}  // namespace

// The tag names the type of the variable pointed to, and the flag says that the bytes are its
// address and not its value.
#define KV_POINTER_CONSTRUCTOR(ArgType, expr, tag) \
  CDDCommonVariant::CDDCommonVariant(ArgType p) {  \
    Initialize();                                  \
    m_Type = tag;                                  \
    m_IsPointer = true;                            \
    StoreAddress(m_Value, expr);                   \
  }

KV_POINTER_CONSTRUCTOR(const int*, p, i_vtInteger)
KV_POINTER_CONSTRUCTOR(const unsigned int*, p, i_vtUnsignedInteger)
KV_POINTER_CONSTRUCTOR(CDDLongPointer, p.address, i_vtLong)
KV_POINTER_CONSTRUCTOR(CDDUnsignedLongPointer, p.address, i_vtUnsignedLong)
KV_POINTER_CONSTRUCTOR(const bool*, p, i_vtBoolean)
KV_POINTER_CONSTRUCTOR(const float*, p, i_vtFloat)
KV_POINTER_CONSTRUCTOR(const double*, p, i_vtDouble)
KV_POINTER_CONSTRUCTOR(const long double*, p, i_vtCurrency)

#undef KV_POINTER_CONSTRUCTOR

CDDCommonVariant::CDDCommonVariant(const CDDCommonVariant& other) : CDDPersistent(other) {
  // Gives CopyFrom the clean state it needs, since the members of a new object are not yet set.
  Initialize();
  CopyFrom(other);
}

// Takes over the bytes without allocating, so nothing here needs to fail. The source is left as
// Null, and its destructor frees nothing.
CDDCommonVariant::CDDCommonVariant(CDDCommonVariant&& other) noexcept : CDDPersistent(other) {
  m_Type = other.m_Type;
  std::memcpy(m_Value, other.m_Value, sizeof m_Value);
  m_IsPointer = other.m_IsPointer;
  other.Initialize();  // the text, if any, now belongs to this value
}

CDDCommonVariant& CDDCommonVariant::operator=(const CDDCommonVariant& other) {
  // Without this test Release would free the text that CopyFrom is about to copy. If allocating
  // the copy fails, the old content is already gone and the value stays Null.
  if (this != &other) {
    CDDPersistent::operator=(other);
    Release();
    CopyFrom(other);
  }
  return *this;
}

CDDCommonVariant& CDDCommonVariant::operator=(CDDCommonVariant&& other) noexcept {
  if (this != &other) {
    CDDPersistent::operator=(other);
    // The old text must be freed before the bytes that hold its address are overwritten.
    Release();
    m_Type = other.m_Type;
    std::memcpy(m_Value, other.m_Value, sizeof m_Value);
    m_IsPointer = other.m_IsPointer;
    other.Initialize();
  }
  return *this;
}

CDDCommonVariant::~CDDCommonVariant() { Release(); }

// ---- accessors ----------------------------------------------------------------------------------

void* CDDCommonVariant::getPointer() const { return const_cast<void*>(getcPointer()); }

const void* CDDCommonVariant::getcPointer() const {
  // Null means either that this is an ordinary value or that it is a pointer value read from a
  // stream, which carries no address.
  if (!m_IsPointer) {
    return nullptr;
  }
  const void* address = nullptr;
  std::memcpy(&address, m_Value, sizeof address);
  return address;
}

// ---- conversions --------------------------------------------------------------------------------

bool CDDCommonVariant::getBool() const {
  RefusePointer("CDDCommonVariant::getBool(void)");
  // Text and date have no truth value here and throw, even when the text is empty. A NaN gives
  // true, as it is unequal to zero.
  switch (m_Type) {
    case i_vtNull: return false;
    case i_vtBoolean:
    case i_vtByte: return m_Value[0] != 0;
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedInteger:
    case i_vtUnsignedLong: return Bits32() != 0;
    case i_vtFloat: return StoredFloat() != 0.0f;
    case i_vtDouble:
    case i_vtCurrency: return StoredDouble() != 0.0;
    default: ThrowUnexpectedType("bool CDDCommonVariant::getBool(void) const");
  }
}

char CDDCommonVariant::getByte() const {
  RefusePointer("CDDCommonVariant::getByte(void)");
  switch (m_Type) {
    case i_vtNull: return 0;
    case i_vtBoolean:
    case i_vtByte: return static_cast<char>(m_Value[0]);
    // Only the first character is taken; an empty text gives the terminating zero.
    case i_vtString: return Text()[0];
    default: ThrowUnexpectedType("char CDDCommonVariant::getByte(void) const ");
  }
}

namespace {
// The 32-bit conversion shared by getInt, getLong and getUnsignedLong; false for a tag that has none.
bool Bits32Of(enumVariantType type, int32_t bits, unsigned char byte0, double real, uint32_t& out) {
  switch (type) {
    case i_vtNull: out = 0; return true;
    case i_vtBoolean: out = byte0 != 0 ? 1 : 0; return true;
    // Sign-extended through int8_t, so that the byte 0xFF becomes -1 whether or not plain char is
    // signed on the platform.
    case i_vtByte: out = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte0))); return true;
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedInteger:
    case i_vtUnsignedLong: out = static_cast<uint32_t>(bits); return true;
    case i_vtFloat:
    case i_vtDouble:
    case i_vtCurrency: out = TruncateToBits32(real); return true;
    default: return false;
  }
}
}  // namespace

int32_t CDDCommonVariant::getInt() const {
  RefusePointer("CDDCommonVariant::getInt(void)");
  uint32_t out = 0;
  // A Float fills only four bytes, and reading it as a double would give an unrelated number. For
  // tags that are not floating the value fetched here is ignored by Bits32Of.
  const double real = (m_Type == i_vtFloat) ? StoredFloat() : StoredDouble();
  if (!Bits32Of(m_Type, Bits32(), m_Value[0], real, out)) {
    ThrowUnexpectedType("int CDDCommonVariant::getInt(void) const");
  }
  // The bits are kept and reinterpreted as signed: a Double of 3000000000 comes out as
  // -1294967296.
  return static_cast<int32_t>(out);
}

// Gives the same number as getInt for the same content; only the source named in the error
// differs.
int32_t CDDCommonVariant::getLong() const {
  RefusePointer("CDDCommonVariant::getLong(void)");
  uint32_t out = 0;
  const double real = (m_Type == i_vtFloat) ? StoredFloat() : StoredDouble();
  if (!Bits32Of(m_Type, Bits32(), m_Value[0], real, out)) {
    ThrowUnexpectedType("long CDDCommonVariant::getLong(void) const");
  }
  return static_cast<int32_t>(out);
}

// Uses the same 32 bits as getInt but reads them unsigned, so Integer -1 gives 4294967295. A tag
// without a number raises the conversion error here, not the unexpected-type error of getInt.
uint32_t CDDCommonVariant::getUnsignedLong() const {
  RefusePointer("CDDCommonVariant::getUnsignedLong(void)");
  uint32_t out = 0;
  const double real = (m_Type == i_vtFloat) ? StoredFloat() : StoredDouble();
  if (!Bits32Of(m_Type, Bits32(), m_Value[0], real, out)) {
    ThrowConversion("Variant::getLong()", "Cannot convert type into Long");
  }
  return out;
}

namespace {
// The real number shared by getFloat, getDouble and getCurrency; false for a tag that has none.
bool RealOf(enumVariantType type, int32_t bits, unsigned char byte0, float f, double d, double& out) {
  // UnsignedInteger is read as signed here and UnsignedLong as unsigned: with all 32 bits set the
  // first gives -1 and the second 4294967295.
  switch (type) {
    case i_vtNull: out = 0.0; return true;
    case i_vtBoolean: out = byte0 != 0 ? 1.0 : 0.0; return true;
    case i_vtByte: out = static_cast<int8_t>(byte0); return true;
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedInteger: out = bits; return true;
    case i_vtUnsignedLong: out = static_cast<uint32_t>(bits); return true;
    case i_vtFloat: out = f; return true;
    case i_vtDouble:
    case i_vtCurrency: out = d; return true;
    default: return false;
  }
}
}  // namespace

float CDDCommonVariant::getFloat() const {
  RefusePointer("CDDCommonVariant::getFloat(void)");
  double out = 0;
  if (!RealOf(m_Type, Bits32(), m_Value[0], StoredFloat(), StoredDouble(), out)) {
    ThrowConversion("Variant::operator int()", "Cannot convert type into int");
  }
  // Integers pass through double on the way, so those beyond 24 significant bits are rounded:
  // 16777217 becomes 16777216. A Float value comes back exactly.
  return NarrowToFloat(out);
}

double CDDCommonVariant::getDouble() const {
  RefusePointer("CDDCommonVariant::getDouble(void)");
  double out = 0;
  if (!RealOf(m_Type, Bits32(), m_Value[0], StoredFloat(), StoredDouble(), out)) {
    ThrowConversion("Variant::operator double()", "Cannot convert type into double");
  }
  return out;
}

long double CDDCommonVariant::getCurrency() const {
  RefusePointer("CDDCommonVariant::getCurrency(void)");
  double out = 0;
  if (!RealOf(m_Type, Bits32(), m_Value[0], StoredFloat(), StoredDouble(), out)) {
    ThrowConversion("Variant::operator long double()", "Cannot convert type into long double");
  }
  // Widening a double adds no digits: a Currency value returns what was stored, not the original
  // long double.
  return out;
}

int32_t CDDCommonVariant::getDateTime() const {
  RefusePointer("CDDCommonVariant::getDateTime(void)");
  // Besides a date, only the two Long tags are taken as seconds. A plain Integer throws, as does
  // Null.
  switch (m_Type) {
    case i_vtLong:
    case i_vtUnsignedLong:
    case i_vtDateTime: return Bits32();
    default: ThrowConversion("Variant::operator getDateTime()", "Cannot convert type into date-time format");
  }
}

// ---- texts --------------------------------------------------------------------------------------

namespace {
// The one character of a Byte value (a NUL byte gives the empty text).
std::string ByteText(unsigned char c) { return c == 0 ? std::string() : std::string(1, static_cast<char>(c)); }
}  // namespace

CStrPP CDDCommonVariant::getString() const {
  RefusePointer("CDDCommonVariant::getString(void)");
  // Unlike getCharString, this form has a text for Null and writes a Boolean as "1" or "0". A date
  // keeps only its day: 86399 seconds still gives "01-01-1970".
  switch (m_Type) {
    case i_vtNull: return CStrPP("Null");
    case i_vtBoolean: return CStrPP(m_Value[0] != 0 ? "1" : "0");
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedInteger: return CStrPP(static_cast<int>(Bits32()));
    case i_vtUnsignedLong: return CStrPP(static_cast<unsigned int>(Bits32()));
    case i_vtFloat: return CStrPP(static_cast<double>(StoredFloat()));
    case i_vtDouble:
    case i_vtCurrency: return CStrPP(StoredDouble());
    case i_vtDateTime: return CStrPP(DayMonthYear(Bits32()).c_str());
    case i_vtString: return CStrPP(Text());
    case i_vtByte: return CStrPP(ByteText(m_Value[0]).c_str());
    default: ThrowConversion("Variant::operator string()", "Cannot convert type into string");
  }
}

// In spite of the const result this is a new buffer made by getCharString, and the caller has to
// free it with delete[].
const char* CDDCommonVariant::getcCharString() const {
  RefusePointer("CDDCommonVariant::getcCharString(void)");
  return getCharString();
}

// Builds the text first and copies it to the heap last, so a tag that throws leaves no buffer
// behind. The caller frees the result with delete[], and later changes to this value don't affect
// it.
char* CDDCommonVariant::getCharString() const {
  RefusePointer("CDDCommonVariant::getCharString(void)");
  std::string text;
  switch (m_Type) {
    case i_vtBoolean: text = m_Value[0] != 0 ? "true" : "false"; break;
    case i_vtInteger:
    case i_vtLong: text = CheckedFormat("%d", static_cast<int64_t>(Bits32())); break;
    case i_vtUnsignedInteger:
    case i_vtUnsignedLong: text = CheckedFormatUnsigned("%u", static_cast<uint32_t>(Bits32())); break;
    case i_vtFloat: text = CheckedFormat("%f", static_cast<double>(StoredFloat())); break;
    case i_vtDouble:
    case i_vtCurrency: text = CheckedFormat("%lf", StoredDouble()); break;
    case i_vtDateTime: text = DayMonthYear(Bits32()); break;
    case i_vtString: text = Text(); break;
    case i_vtByte: text = ByteText(m_Value[0]); break;
    default:  // Null and unknown tags have no character form
      ThrowConversion("Variant::operator string()", "Cannot convert type into string");
  }
  return NewCharBuffer(text);
}

CStrPP CDDCommonVariant::ToString(int32_t level) const {
  if (level < 0) {
    return CStrPP();
  }
  // Has to come before the switch, as getString refuses pointers. Together with the separate Null
  // and Boolean cases this makes the display form differ from getString: "NULL" and "true" here,
  // "Null" and "1" there.
  if (m_IsPointer) {
    return CStrPP("pointer");
  }
  switch (m_Type) {
    case i_vtNull: return CStrPP("NULL");
    case i_vtBoolean: return CStrPP(m_Value[0] != 0 ? "true" : "false");
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedInteger:
    case i_vtUnsignedLong:
    case i_vtFloat:
    case i_vtDouble:
    case i_vtCurrency:
    case i_vtDateTime:
    case i_vtString:
    case i_vtByte: return getString();
    default: ThrowUnexpectedType("");
  }
}

void CDDCommonVariant::FromString(const CStrPP&) { ThrowMethodNotImplemented("CDDCommonVariant.FromString"); }

// Writes nothing at all; the content goes out through ValueToXML, which callers must use instead.
void CDDCommonVariant::ToXML(std::ostream&) const {}

void CDDCommonVariant::ValueToXML(std::ostream& stream) const {
  if (m_IsPointer) {
    stream << "<VALUE></VALUE>";
    return;
  }
  // The content is built aside so that an unknown tag throws before anything reaches the caller's
  // stream, which would otherwise keep an open VALUE element. Integer 12 ends up as
  // <VALUE><NUMBER>12</NUMBER></VALUE>.
  std::ostringstream inner;
  inner.copyfmt(stream);  // numbers in the stream's own floating form
  switch (m_Type) {
    case i_vtNull: inner << "<STRING/>"; break;
    case i_vtBoolean: inner << "<NUMBER>" << (m_Value[0] != 0 ? 1 : 0) << "</NUMBER>"; break;
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedInteger: inner << "<NUMBER>" << Bits32() << "</NUMBER>"; break;
    case i_vtUnsignedLong: inner << "<NUMBER>" << static_cast<uint32_t>(Bits32()) << "</NUMBER>"; break;
    case i_vtFloat: inner << "<NUMBER>" << StoredFloat() << "</NUMBER>"; break;
    case i_vtDouble:
    case i_vtCurrency: inner << "<NUMBER>" << StoredDouble() << "</NUMBER>"; break;
    // The year comes first here, unlike in getString and getCharString.
    case i_vtDateTime: inner << "<STRING>" << YearMonthDay(Bits32()) << "</STRING>"; break;
    case i_vtString: inner << "<STRING>" << XMLEscape(Text()) << "</STRING>"; break;
    case i_vtByte: inner << "<NUMBER>" << XMLEscape(ByteText(m_Value[0])) << "</NUMBER>"; break;
    default: ThrowUnexpectedType("");
  }
  stream << "<VALUE>" << inner.str() << "</VALUE>";
}

std::ostream& operator<<(std::ostream& stream, const CDDCommonVariant& value) {
  // Pointers are written as addresses and must be handled first, because the getters used below
  // throw for them.
  if (value.IsPointer()) {
    return stream << value.getcPointer();
  }
  switch (value.getVariantType()) {
    case i_vtBoolean: return stream << (value.getBool() ? 1 : 0);
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedInteger: return stream << value.getInt();
    case i_vtUnsignedLong: return stream << value.getUnsignedLong();
    case i_vtFloat: return stream << value.getFloat();
    case i_vtDouble:
    case i_vtCurrency: return stream << value.getDouble();
    case i_vtDateTime:
    case i_vtString: return stream << value.getString().ptr();
    case i_vtByte: return stream << value.getByte();
    default:  // Null writes nothing
      return stream;
  }
}

// ---- binary form --------------------------------------------------------------------------------

void CDDCommonVariant::Write(std::ostream& stream) const {
  // The layout is tag, pointer flag, then the content, and Read takes the parts in the same order.
  // A change here has to be made there too.
  WriteInt32(stream, m_Type);
  WriteUInt8(stream, m_IsPointer ? 1 : 0);
  if (m_IsPointer) {
    return;  // the address is not stored
  }
  if (m_Type == i_vtString) {
    const char* text = Text();
    const size_t length = std::strlen(text);
    // The length leaves out the terminating zero, which isn't written either: "Text" is stored as
    // 4 followed by four bytes.
    WriteInt32(stream, static_cast<int32_t>(length));
    WriteBytes(stream, text, length);
  } else {
    // All eight bytes go out whatever the tag, in the machine's own byte order, so a reader must
    // use the same order.
    WriteBytes(stream, m_Value, sizeof m_Value);
  }
}

void CDDCommonVariant::Read(std::istream& stream) {
  // Everything is read and checked before the value changes, so a refused stream leaves it whole.
  const int32_t tag = ReadInt32(stream);
  // The range is checked on the plain integer, before it is cast to the tag type that the switches
  // rely on.
  if (tag < i_vtNull || tag > i_vtMax) {
    ThrowSerializeError("CDDCommonVariant: unknown value type");
  }
  const uint8_t flag = ReadUInt8(stream);
  if (flag > 1) {
    ThrowSerializeError("CDDCommonVariant: invalid pointer flag");
  }
  if (flag == 1) {
    if (!IsPointerTag(tag)) {
      ThrowSerializeError("CDDCommonVariant: value type without a pointer form");
    }
    Release();
    m_Type = static_cast<enumVariantType>(tag);
    m_IsPointer = true;  // no address: getPointer gives null
    return;
  }
  if (tag == i_vtString) {
    const int32_t length = ReadInt32(stream);
    // The text is held in a local string until it has been read in full; only then is the old
    // content released.
    const std::string text = ReadByteBlock(stream, length, "CDDCommonVariant text");
    Release();
    // The text ends at its first NUL, as it does in memory.
    SetText(text.c_str(), std::strlen(text.c_str()));
    return;
  }
  unsigned char raw[8];
  ReadBytes(stream, raw, sizeof raw);
  Release();
  m_Type = static_cast<enumVariantType>(tag);
  // Keep only the bytes the tag uses, so that unused storage stays zero.
  switch (m_Type) {
    // The eight bytes were still taken from the stream, which leaves it at the start of whatever
    // follows.
    case i_vtNull: break;
    // Any non-zero byte becomes 1, as in the constructor; otherwise two true values could fail the
    // byte comparison in HoldsSameAs.
    case i_vtBoolean: m_Value[0] = raw[0] != 0 ? 1 : 0; break;
    case i_vtByte: m_Value[0] = raw[0]; break;
    case i_vtDouble:
    case i_vtCurrency: std::memcpy(m_Value, raw, 8); break;
    default:  // the 4-byte tags
      // Four-byte values sit at the start of m_Value, so the first four bytes are the right ones
      // whatever the byte order. The last four stay zero from Release.
      std::memcpy(m_Value, raw, 4);
      break;
  }
}

// ---- self-check ---------------------------------------------------------------------------------

namespace {
// Runs one titled check and reports it. An exception is noted in the output and passed on, so the
// first failing step ends the whole test.
template <class F>
void Step(std::ostream& out, const char* title, F&& f) {
  out << "[" << title << "] ... ";
  try {
    f();
  } catch (...) {
    out << "Error." << std::endl;
    throw;
  }
  out << "Ok." << std::endl;
}
}  // namespace

// Returns true when everything passed. Failures leave as exceptions, so false is never returned.
bool CDDCommonVariant::TestObject(std::ostream& out) {
  out << std::endl << "==============================================================" << std::endl;
  out << "Testing CDDCommonVariant ..." << std::endl;

  // One sample for each tag that the value constructors can set; pointer values are left out.
  CDDCommonVariant samples[] = {CDDCommonVariant(),
                                CDDCommonVariant(true),
                                CDDCommonVariant(12),
                                CDDCommonVariant(34L),
                                CDDCommonVariant(1.5f),
                                CDDCommonVariant(2.25),
                                CDDCommonVariant(static_cast<long double>(3.5)),
                                CDDCommonVariant(CDDDateTime{0}),
                                CDDCommonVariant("Text"),
                                CDDCommonVariant('c'),
                                CDDCommonVariant(7UL),
                                CDDCommonVariant(8U)};
  for (const CDDCommonVariant& v : samples) {
    out << "Type " << v.getVariantType() << ": " << v.ToString(1).ptr() << std::endl;
  }

  out << "--------------------------------------------------------------" << std::endl;
  out << " SERIALIZATION " << std::endl;
  out << "--------------------------------------------------------------" << std::endl;
  const CDDCommonVariant roundTrip[] = {CDDCommonVariant(12), CDDCommonVariant(2.25), CDDCommonVariant("Text")};
  for (const CDDCommonVariant& v : roundTrip) {
    CDDOMemoryStream os(4096, 4096);
    v.Serialize(os);
    CDDIMemoryStream is(os.str(), static_cast<size_t>(os.pcount()));
    // Serialize puts a signature in front of the object. It has to be taken off the stream here,
    // as Deserialize expects to start behind it.
    out << "Object signature :" << ReadClassSignature(is) << std::endl;
    CDDCommonVariant copy;
    copy.Deserialize(is);
    out << "Test equal objects ... ";
    if (!(copy == v)) {
      throw ECommonException(DD_E_FAIL, CStrPP("WARNING."), CStrPP(""));
    }
    out << "Ok." << std::endl;
    out << "Test XML:";
    copy.ValueToXML(out);
    out << std::endl;
  }
  out << "--------------------------------------------------------------" << std::endl;

  CDDCommonVariant i(10);
  CDDCommonVariant d(2.5);
  // The steps build on each other, so their order matters. Ordinary arithmetic gives 15, 30, 10
  // and 9 for i, and 7.5, 15, 5 and 4 for d. The results are printed and not compared; a step
  // fails only by throwing.
  Step(out, "Int += 5", [&] { out << (i += CDDCommonVariant(5)) << " "; });
  Step(out, "Int *= 2", [&] { out << (i *= CDDCommonVariant(2)) << " "; });
  Step(out, "Int /= 3", [&] { out << (i /= CDDCommonVariant(3)) << " "; });
  Step(out, "Int -= 1", [&] { out << (i -= CDDCommonVariant(1)) << " "; });
  Step(out, "Double += 5", [&] { out << (d += CDDCommonVariant(5)) << " "; });
  Step(out, "Double *= 2", [&] { out << (d *= CDDCommonVariant(2)) << " "; });
  Step(out, "Double /= 3", [&] { out << (d /= CDDCommonVariant(3)) << " "; });
  Step(out, "Double -= 1", [&] { out << (d -= CDDCommonVariant(1)) << " "; });
  return true;
}
