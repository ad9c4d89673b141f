// CDDCommonVariant: the tagged value of the object model (current, default and limit values of
// variables, elements of value lists, named values, operands of the engine's arithmetic).
//
// A value is a tag plus 8 bytes of storage laid out by tag. Copies are deep: a String value owns
// its text. A by-pointer value holds only the address of typed storage that the caller owns and
// keeps alive; the value never reads, writes or frees it, and almost every operation refuses it.
//
// Widths: Integer, Long, UnsignedLong, UnsignedInteger and DateTime are 32 bits; Currency is held
// as a double. UnsignedInteger is stored like UnsignedLong but every operation except the
// character-buffer conversion treats it as a signed 32-bit number.
//
// Errors: EVariantException with 0xFFFF0000 (by-pointer value, unexpected tag) or 0xFFFF0002
// (conversion not possible); the value is left as it was. The operators' result tags come from
// fixed tables in which the left operand's tag decides (Integer + Long is Long, Long + Integer is
// Integer); see the operator declarations at the end of this file.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

enum enumVariantType : int32_t {
  i_vtNull = 1,              // no value, all storage bytes zero
  i_vtBoolean = 2,           // byte 0: 0 or 1
  i_vtInteger = 3,           // bytes 0-3: signed 32 bits
  i_vtLong = 4,              // bytes 0-3: signed 32 bits
  i_vtFloat = 5,             // bytes 0-3: IEEE single
  i_vtDouble = 6,            // 8 bytes: IEEE double
  i_vtCurrency = 7,          // 8 bytes: IEEE double
  i_vtDateTime = 8,          // bytes 0-3: signed seconds since 1970-01-01 00:00:00 UTC
  i_vtString = 9,            // address of an owned NUL-terminated text
  i_vtByte = 10,             // byte 0: signed 8-bit character
  i_vtUnsignedLong = 11,     // bytes 0-3: unsigned 32 bits
  i_vtUnsignedInteger = 12,  // bytes 0-3: 32 bits, used as signed
  i_vtMax = 12
};

// Argument of the DateTime constructor: seconds since 1970-01-01 00:00:00 UTC. A type of its own
// so that it cannot be mistaken for the Long constructor's 32-bit integer.
struct CDDDateTime {
  int32_t seconds = 0;
};

// Arguments of the by-pointer constructors for Long and UnsignedLong storage (32 bits each; a
// plain int32_t/uint32_t pointer makes an Integer / UnsignedInteger by-pointer value).
struct CDDLongPointer {
  const int32_t* address = nullptr;
};
struct CDDUnsignedLongPointer {
  const uint32_t* address = nullptr;
};

class CDDCommonVariant : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDVariantSign;

  // ---- constructors (the pointer flag stays clear unless said) ----
  CDDCommonVariant();                 // Null
  CDDCommonVariant(int v);            // Integer
  CDDCommonVariant(unsigned int v);   // UnsignedInteger
  CDDCommonVariant(long v);           // Long (the low 32 bits)
  CDDCommonVariant(unsigned long v);  // UnsignedLong (the low 32 bits)
  CDDCommonVariant(bool v);           // Boolean
  CDDCommonVariant(char v);           // Byte
  CDDCommonVariant(const char* v);    // String; an owned copy (null gives an empty text)
  CDDCommonVariant(const CStrPP& v);  // String; an owned copy of the text
  CDDCommonVariant(float v);          // Float
  CDDCommonVariant(double v);         // Double
  CDDCommonVariant(long double v);    // Currency, rounded to double precision
  CDDCommonVariant(CDDDateTime v);    // DateTime

  // By-pointer values: the tag of the pointed-to type, the caller's address, pointer flag set.
  CDDCommonVariant(const int* p);              // Integer
  CDDCommonVariant(const unsigned int* p);     // UnsignedInteger
  CDDCommonVariant(CDDLongPointer p);          // Long
  CDDCommonVariant(CDDUnsignedLongPointer p);  // UnsignedLong
  CDDCommonVariant(const bool* p);             // Boolean
  CDDCommonVariant(const float* p);            // Float
  CDDCommonVariant(const double* p);           // Double
  CDDCommonVariant(const long double* p);      // Currency
  // Any other pointer would silently become a Boolean; refuse it at compile time.
  template <class T>
  CDDCommonVariant(const T*) = delete;

  // A String gets its own copy of the text; every other tag copies the 8 storage bytes, so a
  // copied by-pointer value refers to the same caller storage.
  CDDCommonVariant(const CDDCommonVariant& other);
  CDDCommonVariant(CDDCommonVariant&& other) noexcept;
  CDDCommonVariant& operator=(const CDDCommonVariant& other);
  CDDCommonVariant& operator=(CDDCommonVariant&& other) noexcept;
  ~CDDCommonVariant() override;

  // ---- accessors ----
  enumVariantType getVariantType() const { return m_Type; }
  bool IsPointer() const { return m_IsPointer; }
  // True when both hold the same tag and the same stored value (a String the same text), so that
  // every conversion reads them alike. False for a by-pointer value, a floating NaN (equal to
  // nothing) and whenever the stored bytes differ, even where a conversion would make them equal:
  // a quick answer before a comparison that converts.
  bool HoldsSameAs(const CDDCommonVariant& other) const;
  // The caller's address of a by-pointer value; null otherwise (and after reading one back).
  void* getPointer() const;
  const void* getcPointer() const;

  // ---- conversions (none changes the value; each refuses a by-pointer value) ----
  bool getBool() const;
  char getByte() const;
  int32_t getInt() const;
  int32_t getLong() const;
  uint32_t getUnsignedLong() const;
  float getFloat() const;
  double getDouble() const;
  long double getCurrency() const;
  int32_t getDateTime() const;  // seconds since 1970 UTC

  // Text of the value: Null "Null", Boolean "1"/"0", numbers in decimal (UnsignedInteger signed),
  // floating numbers in the string class's default float format, DateTime "dd-mm-yyyy".
  CStrPP getString() const;
  // A new[]-allocated NUL-terminated text that the caller releases with delete[]: Boolean
  // "true"/"false", UnsignedInteger unsigned, Float "%f", Double and Currency "%lf"; Null fails.
  const char* getcCharString() const;
  char* getCharString() const;

  // ---- text, XML and binary forms ----
  // Level < 0: empty. Otherwise Null "NULL", Boolean "true"/"false", by-pointer "pointer", the
  // rest as getString (UnsignedLong unsigned, UnsignedInteger signed).
  CStrPP ToString(int32_t level) const override;
  void FromString(const CStrPP& text) override;     // throws E_NOTIMPL
  void ToXML(std::ostream& stream) const override;  // writes nothing; see ValueToXML
  // "<VALUE>" + one inner element ("<STRING/>", "<NUMBER>…</NUMBER>" or "<STRING>…</STRING>",
  // DateTime as yyyy-mm-dd, texts escaped) + "</VALUE>"; a by-pointer value has no inner element.
  virtual void ValueToXML(std::ostream& stream) const;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check on an output stream: prints samples, round-trips some through the binary form
  // and exercises the compound assignments. Throws on a difference; returns true otherwise.
  static bool TestObject(std::ostream& out);

  // ---- unary operators (refuse a by-pointer value) ----
  CDDCommonVariant operator-() const;  // negation; UnsignedInteger gives Integer
  CDDCommonVariant operator++();       // steps in place; returns the number after the step
  CDDCommonVariant operator++(int);    // steps in place; returns the number before the step
  CDDCommonVariant operator--();
  CDDCommonVariant operator--(int);
  CDDCommonVariant operator!() const;  // a Boolean
  CDDCommonVariant operator~() const;

protected:
  // Body of the binary form: int32 tag, uint8 pointer flag, then (flag clear) for a String
  // int32 length and the bytes without NUL, for every other tag the 8 storage bytes.
  void Write(std::ostream& stream) const override;
  // Reverses Write. Refuses a tag outside 1-12, a pointer flag other than 0/1 or on a tag that
  // has no by-pointer form, and a length beyond what the stream holds (ESerializeException
  // 0x80005000 "Deserialize"). A by-pointer value read back has no address.
  void Read(std::istream& stream) override;

private:
  void Initialize();
  void Release();
  void CopyFrom(const CDDCommonVariant& other);
  void SetText(const char* text, size_t length);
  const char* Text() const;
  int32_t Bits32() const;  // bytes 0-3 as stored
  void SetBits32(int32_t v);
  double StoredDouble() const;
  float StoredFloat() const;
  void RefusePointer(const char* source) const;

  enumVariantType m_Type = i_vtNull;
  alignas(8) unsigned char m_Value[8] = {};
  bool m_IsPointer = false;
};

// Text output: numbers in the stream's own format, Boolean 1/0, Byte as the raw character,
// DateTime "dd-mm-yyyy", a by-pointer value as its address, Null nothing.
std::ostream& operator<<(std::ostream& stream, const CDDCommonVariant& value);

// ---- binary operators ----------------------------------------------------------------------
// Result tag of + - * (rows: left tag; a dash fails with "Unexepected variant type."):
//   Null, DateTime: never (except Long op DateTime -> Long); String: only String + String.
//   Boolean left: only with Boolean right -> Integer. Boolean right: any integer or floating left.
//   Floating involved: left tag if Double/Currency, else right tag if Double/Currency, else Float.
//   Integers: UnsignedLong if either is, else Long if the right is, else Integer.
// / as + except: Boolean right only with Boolean left; Null / number gives the zero of the right
// operand's tag; a right operand equal to 0 fails first with ECommonException "Division by ZERO
// !!!". % and & | ^ only on integers (% also Boolean % Boolean); << >> take the left's tag.
// Integer arithmetic wraps in 32 bits; INT_MIN / -1 gives INT_MIN, remainder 0.
CDDCommonVariant operator+(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator-(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator*(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator/(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator%(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator<<(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator>>(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator&(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator|(const CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator^(const CDDCommonVariant& a, const CDDCommonVariant& b);

// Equality: two by-pointer values are equal when tag and address match; Null equals only Null;
// a String left equals only an equal String (a String right of another left fails); numbers
// compare exactly as reals when a floating tag is involved, else as 32-bit patterns.
bool operator==(const CDDCommonVariant& a, const CDDCommonVariant& b);
bool operator!=(const CDDCommonVariant& a, const CDDCommonVariant& b);
// Ordering: a Null left is never in relation; a Null right fails; Strings compare as unsigned
// bytes; unsigned 32-bit comparison when either is UnsignedLong, signed otherwise.
bool operator<(const CDDCommonVariant& a, const CDDCommonVariant& b);
bool operator<=(const CDDCommonVariant& a, const CDDCommonVariant& b);
bool operator>(const CDDCommonVariant& a, const CDDCommonVariant& b);
bool operator>=(const CDDCommonVariant& a, const CDDCommonVariant& b);
// Logical: an operand counts as false when it equals the Integer 0 (Null and String count true).
bool operator&&(const CDDCommonVariant& a, const CDDCommonVariant& b);
bool operator||(const CDDCommonVariant& a, const CDDCommonVariant& b);

// Compound assignments: the binary operator, then assignment; a copy of the new left operand is
// returned. When the operator fails the left operand keeps its value.
CDDCommonVariant operator+=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator-=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator*=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator/=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator%=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator<<=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator>>=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator&=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator|=(CDDCommonVariant& a, const CDDCommonVariant& b);
CDDCommonVariant operator^=(CDDCommonVariant& a, const CDDCommonVariant& b);
