#pragma once
// Variant: the tagged value that travels through interfaces (the VARIANT stand-in), with
// SafeArray (one- or two-dimensional, each dimension with a lower bound), OLE dates and the change-type conversion.
//
// Conversions (VariantChangeType) follow OLE's rules:
// - Same tag: a copy. Any value to VT_EMPTY: Empty. Empty to VT_NULL: Null.
// - Empty to a number, VT_CY, VT_DATE or VT_BOOL gives 0 / False, to VT_BSTR "".
//   Null to anything but VT_NULL and VT_EMPTY is DISP_E_TYPEMISMATCH.
// - Numbers (integers, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL) convert to each other; a value
//   outside the target's range is DISP_E_OVERFLOW; reals round half to even into integers and
//   into VT_CY's four decimals. VT_BOOL is -1 (True) or 0 as a number; a number is True when
//   nonzero. True into an unsigned integer gives its largest value.
// - Text is read and written in the invariant form (C locale, "." decimal point, whole text
//   must be a number, blanks around it allowed); reals are written with 15 (VT_R4: 7)
//   significant digits, "1E+20" for large ones. VT_BOOL is written "True"/"False" and read
//   from "True"/"False" in any case or from a number. VT_DATE is written and read as
//   "YYYY-MM-DD HH:MM:SS"; "YYYY-MM-DD" alone is read as midnight.
// - VT_ERROR, VT_UNKNOWN and arrays convert only to their own tag (and VT_EMPTY);
//   anything else is DISP_E_TYPEMISMATCH.

#include "platform/com/ComBase.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

using VARTYPE = uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;  // element type of arrays that hold any value
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

using DATE = double;  // OLE date: days since 1899-12-30 00:00, time as the day's fraction

class SafeArray;

class Variant {
public:
  Variant() noexcept;      // VT_EMPTY
  Variant(int8_t v);       // VT_I1
  Variant(int16_t v);      // VT_I2
  Variant(int32_t v);      // VT_I4
  Variant(int64_t v);      // VT_I8
  Variant(uint8_t v);      // VT_UI1
  Variant(uint16_t v);     // VT_UI2
  Variant(uint32_t v);     // VT_UI4
  Variant(uint64_t v);     // VT_UI8
  Variant(float v);        // VT_R4
  Variant(double v);       // VT_R8
  Variant(bool v);         // VT_BOOL
  Variant(const char* v);  // VT_BSTR
  Variant(std::string v);  // VT_BSTR
  Variant(IUnknown* v);    // VT_UNKNOWN, adds a reference
  Variant(kv::ComPtr<IUnknown> v);
  Variant(SafeArray v);  // VT_ARRAY | element type

  static Variant Null();
  static Variant FromInt(int32_t v);            // VT_INT
  static Variant FromUInt(uint32_t v);          // VT_UINT
  static Variant FromCurrency(int64_t scaled);  // VT_CY: value * 10000
  static Variant FromDate(DATE v);              // VT_DATE
  static Variant FromError(HRESULT v);          // VT_ERROR

  Variant(const Variant& o);
  Variant(Variant&& o) noexcept;
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept;
  ~Variant();

  VARTYPE Type() const noexcept { return vt_; }
  bool IsEmpty() const noexcept { return vt_ == VT_EMPTY; }
  bool IsNull() const noexcept { return vt_ == VT_NULL; }
  bool IsArray() const noexcept { return (vt_ & VT_ARRAY) != 0; }
  void Clear() noexcept;  // back to VT_EMPTY

  // Typed reads: each throws std::logic_error when the tag differs.
  int8_t I1() const;
  int16_t I2() const;
  int32_t I4() const;
  int64_t I8() const;
  uint8_t UI1() const;
  uint16_t UI2() const;
  uint32_t UI4() const;
  uint64_t UI8() const;
  int32_t Int() const;
  uint32_t UInt() const;
  float R4() const;
  double R8() const;
  int64_t Currency() const;  // scaled by 10000
  DATE Date() const;
  const std::string& Bstr() const;
  bool Bool() const;
  VARIANT_BOOL BoolValue() const;  // VARIANT_TRUE / VARIANT_FALSE
  HRESULT Error() const;
  IUnknown* Unknown() const;  // no reference added
  const SafeArray& Array() const;
  SafeArray& Array();

  // Converts in place (see VariantChangeType); unchanged on failure.
  HRESULT ChangeType(VARTYPE vt);

  // Same tag and same value (arrays element by element, interfaces by pointer).
  friend bool operator==(const Variant& a, const Variant& b);

private:
  void CopyFrom(const Variant& o);

  VARTYPE vt_ = VT_EMPTY;
  union {
    int64_t i_;
    uint64_t u_;
    double d_;
    float f_;
  };
  std::string s_;
  kv::ComPtr<IUnknown> unk_;
  std::unique_ptr<SafeArray> array_;
};

// One-dimensional array of values of one element type (VT_VARIANT: any value), indexed
// from a lower bound.
// An array of VT_UI1 keeps its bytes packed (one byte per element), so that a large byte buffer
// costs its size.
class SafeArray {
public:
  // count elements of elementType, each the empty value of that type (0, "", False, Empty).
  // std::invalid_argument for an element type an array cannot hold.
  SafeArray(VARTYPE elementType, uint32_t count, int32_t lowerBound = 0);
  // A two-dimensional array (a table) of rows x columns elements, addressed (row, column);
  // Count() and LowerBound() then describe the rows.
  struct Bound {
    uint32_t count = 0;
    int32_t lowerBound = 0;
  };
  SafeArray(VARTYPE elementType, Bound rows, Bound columns);
  // A VT_UI1 array holding a copy of the bytes.
  static SafeArray FromBytes(std::span<const uint8_t> bytes, int32_t lowerBound = 0);

  uint32_t Dimensions() const noexcept { return twoDimensional_ ? 2 : 1; }
  // The bound of dimension 0 (rows) or 1 (columns); {0, 0} for a dimension the array lacks.
  Bound DimensionBound(uint32_t dimension) const noexcept;

  VARTYPE ElementType() const noexcept { return elementType_; }
  int32_t LowerBound() const noexcept { return lowerBound_; }
  int32_t UpperBound() const noexcept;  // LowerBound() + Count() - 1
  uint32_t Count() const noexcept {
    if (twoDimensional_) return rows_;
    return static_cast<uint32_t>(elementType_ == VT_UI1 ? bytes_.size() : elements_.size());
  }

  // DISP_E_BADINDEX outside the bounds.
  HRESULT GetElement(int32_t index, Variant& out) const;
  // Stores value converted to the element type: DISP_E_BADINDEX outside the bounds,
  // the conversion's error when it does not convert.
  HRESULT PutElement(int32_t index, const Variant& value);
  // The same for a table; DISP_E_BADINDEX also when the array has one dimension (and the
  // one-index forms give it for a table).
  HRESULT GetElement(int32_t row, int32_t column, Variant& out) const;
  HRESULT PutElement(int32_t row, int32_t column, const Variant& value);

  // The elements as values (a table row by row). For a VT_UI1 array a view made on each call
  // (use Bytes()).
  const std::vector<Variant>& Elements() const;
  // The bytes of a VT_UI1 array (empty for any other element type).
  std::span<const uint8_t> Bytes() const noexcept { return bytes_; }

  friend bool operator==(const SafeArray& a, const SafeArray& b);

private:
  bool IndexOk(int32_t index) const noexcept;
  HRESULT GetSlot(std::size_t slot, Variant& out) const;
  HRESULT PutSlot(std::size_t slot, const Variant& value);

  VARTYPE elementType_;
  int32_t lowerBound_;
  bool twoDimensional_ = false;
  uint32_t rows_ = 0;
  Bound columns_;
  std::vector<Variant> elements_;  // every element type but VT_UI1
  std::vector<uint8_t> bytes_;     // VT_UI1
  mutable std::vector<Variant> view_;
};

// Converts src to tag vt into dest (dest may be src). On failure dest is unchanged and the
// result is DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW or E_INVALIDARG (unknown tag).
HRESULT VariantChangeType(Variant& dest, const Variant& src, VARTYPE vt);

namespace kv {

// Broken-down local date and time of an OLE date, to the second.
struct DateTimeParts {
  int32_t year = 1899;  // 100 ... 9999
  int32_t month = 12;   // 1 ... 12
  int32_t day = 30;     // 1 ... days of the month
  int32_t hour = 0;     // 0 ... 23
  int32_t minute = 0;   // 0 ... 59
  int32_t second = 0;   // 0 ... 59
  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// False for fields out of their ranges.
bool DateFromParts(const DateTimeParts& parts, DATE& out);
// Rounds to the nearest second; false for a date outside years 100 ... 9999 or not finite.
bool PartsFromDate(DATE date, DateTimeParts& out);

// The invariant text form "YYYY-MM-DD HH:MM:SS"; false for an invalid date.
bool DateToText(DATE date, std::string& out);
// Reads "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" (blanks around allowed); false otherwise.
bool DateFromText(const std::string& text, DATE& out);

}  // namespace kv
