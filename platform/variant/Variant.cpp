/*
 * Implements a tagged value, arrays of such values, and the conversions between tags.
 * VariantChangeType is the centre: it settles equal, empty, null, array and object cases first,
 * then goes through text (ToText, FromText) or through Num, a common numeric form that NumToTag
 * fits into the target. The date functions turn day counts into calendar parts and back, and the
 * text conversions rely on them. SafeArray uses the same conversion to keep its elements in one
 * type. Copying a Variant copies its array too, so a change in one does not show in the other.
 */
#include "platform/variant/Variant.h"
#include "platform/text/Trim.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/VariantTags.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// The tags a single value may carry. VT_VARIANT is left out because it is accepted only as the
// element type of an array.
bool IsScalarTag(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
  }
}

// Empty and null are no fixed element type, but an element of a VT_VARIANT array can still hold
// either.
bool IsElementTag(VARTYPE vt) { return vt == VT_VARIANT || (IsScalarTag(vt) && vt != VT_EMPTY && vt != VT_NULL); }

bool IsValidTag(VARTYPE vt) {
  // The comparison rejects further flag bits beside VT_ARRAY. A flagged tag without VT_ARRAY fails
  // in IsScalarTag, where no case matches it.
  if (vt & VT_ARRAY) return (vt & ~VT_ARRAY) == (vt & VT_TYPEMASK) && IsElementTag(vt & VT_TYPEMASK);
  return IsScalarTag(vt);
}

bool IsSignedIntTag(VARTYPE vt) { return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_I8 || vt == VT_INT; }
bool IsUnsignedIntTag(VARTYPE vt) {
  return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UI8 || vt == VT_UINT;
}

[[noreturn]] void WrongTag(const char* what) { throw std::logic_error(std::string("Variant does not hold ") + what); }

// OLE dates run from year 100 to year 9999.
constexpr double kMinDate = -657434.0;
// Exclusive, so that times on the last day, 2958465 plus a fraction, still pass.
constexpr double kMaxDateExclusive = 2958466.0;
// Currency is an integer count of ten-thousandths: 1.25 is held as 12500.
constexpr int64_t kCyScale = 10000;

// ---------------------------------------------------------------- numbers

// A number read from a value: exact integer, real or scaled currency.
struct Num {
  // kind decides which member counts: i for Int and for Cy (still scaled), u for UInt, d for Real.
  // The others stay 0.
  enum Kind { Int, UInt, Real, Cy } kind = Int;
  int64_t i = 0;
  uint64_t u = 0;
  long double d = 0;
};

// Ties go to the even neighbour: 2.5 has floor 2, which is even, and stays 2; 3.5 has floor 3 and
// becomes 4; -2.5 has floor -3 and becomes -2. Infinity and NaN come back unchanged, so callers
// must check for them.
long double RoundHalfEven(long double x) {
  long double r = std::floor(x);
  const long double diff = x - r;
  if (diff > 0.5L || (diff == 0.5L && std::fmod(r, 2.0L) != 0)) r += 1;
  return r;
}

long double RealOf(const Num& n) {
  switch (n.kind) {
    case Num::Int: return static_cast<long double>(n.i);
    case Num::UInt: return static_cast<long double>(n.u);
    case Num::Cy: return static_cast<long double>(n.i) / kCyScale;
    case Num::Real: break;
  }
  return n.d;
}

// Tests the unrounded value, so 0.4 converts to true although it converts to 0 as an integer.
bool IsNonzero(const Num& n) {
  switch (n.kind) {
    case Num::Int:
    case Num::Cy: return n.i != 0;
    case Num::UInt: return n.u != 0;
    case Num::Real: break;
  }
  return n.d != 0;  // NaN counts as nonzero
}

// The number as an exact integer (reals and currency rounded half to even). neg tells the
// sign; mag is the magnitude. False when it does not fit 64 bits either way.
bool IntegerOf(const Num& n, bool& neg, uint64_t& mag) {
  switch (n.kind) {
    case Num::Int:
      neg = n.i < 0;
      // Subtracting in unsigned arithmetic also works for the smallest int64_t, whose magnitude
      // 2^63 has no positive int64_t; negating n.i itself would overflow.
      mag = neg ? 0 - static_cast<uint64_t>(n.i) : static_cast<uint64_t>(n.i);
      return true;
    case Num::UInt:
      neg = false;
      mag = n.u;
      return true;
    case Num::Cy: {
      // Rounds in integers to stay exact. Division truncates towards zero, so the step goes away
      // from zero: -15000 gives q = -1 and a remainder of exactly half, and since q is odd the
      // result is -2. 25000 gives an even q and stays 2.
      int64_t q = n.i / kCyScale;
      const int64_t rem = n.i % kCyScale;
      const int64_t absRem = rem < 0 ? -rem : rem;
      const int64_t step = n.i < 0 ? -1 : 1;
      if (absRem > kCyScale / 2 || (absRem == kCyScale / 2 && (q % 2) != 0)) q += step;
      neg = q < 0;
      mag = neg ? 0 - static_cast<uint64_t>(q) : static_cast<uint64_t>(q);
      return true;
    }
    case Num::Real: break;
  }
  if (std::isnan(n.d)) return false;
  const long double r = RoundHalfEven(n.d);
  // The range joins both 64-bit types, from -2^63 to just below 2^64. It is tested before the cast
  // because converting a real that is out of range is undefined; infinities fail here too.
  if (r < -9223372036854775808.0L || r >= 18446744073709551616.0L) return false;
  neg = r < 0;
  mag = static_cast<uint64_t>(neg ? -r : r);
  return true;
}

// An empty value reads as integer 0 and true as -1. Tags that hold no number also end as 0 without
// an error, so callers must screen the tag first, as VariantChangeType does.
Num NumOf(const Variant& v) {
  Num n;
  switch (v.Type()) {
    case VT_EMPTY: break;
    case VT_I1: n.i = v.I1(); break;
    case VT_I2: n.i = v.I2(); break;
    case VT_I4: n.i = v.I4(); break;
    case VT_INT: n.i = v.Int(); break;
    case VT_I8: n.i = v.I8(); break;
    case VT_BOOL: n.i = v.Bool() ? -1 : 0; break;
    case VT_UI1:
      n.kind = Num::UInt;
      n.u = v.UI1();
      break;
    case VT_UI2:
      n.kind = Num::UInt;
      n.u = v.UI2();
      break;
    case VT_UI4:
      n.kind = Num::UInt;
      n.u = v.UI4();
      break;
    case VT_UINT:
      n.kind = Num::UInt;
      n.u = v.UInt();
      break;
    case VT_UI8:
      n.kind = Num::UInt;
      n.u = v.UI8();
      break;
    case VT_R4:
      n.kind = Num::Real;
      n.d = v.R4();
      break;
    case VT_R8:
      n.kind = Num::Real;
      n.d = v.R8();
      break;
    case VT_DATE:
      n.kind = Num::Real;
      n.d = v.Date();
      break;
    case VT_CY:
      n.kind = Num::Cy;
      n.i = v.Currency();
      break;
    default: break;
  }
  return n;
}

// Takes the sign and magnitude from IntegerOf and leaves out unset on failure, so the result must
// be tested before out is read.
template <class T>
bool FitSigned(bool neg, uint64_t mag, T& out) {
  using U = std::make_unsigned_t<T>;
  const uint64_t maxPos = static_cast<U>(std::numeric_limits<T>::max());
  if (!neg && mag > maxPos) return false;
  // The negative side reaches one further: for int8_t maxPos is 127, and a magnitude of 128 is
  // still accepted as -128.
  if (neg && mag > maxPos + 1) return false;
  // Subtracting 1 before the negation and again after it avoids negating 2^63, which int64_t
  // cannot hold. For 128 this is -(127) - 1 = -128.
  out = neg ? static_cast<T>(-static_cast<int64_t>(mag - 1) - 1) : static_cast<T>(mag);
  return true;
}

// A negative number is refused, not wrapped: -1 for VT_UI1 is an overflow and does not become 255.
template <class T>
bool FitUnsigned(bool neg, uint64_t mag, T& out) {
  if (neg && mag != 0) return false;
  if (mag > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(mag);
  return true;
}

// Writes out only on success. srcTag matters just for a true VT_BOOL going to an unsigned target;
// the rest depends on the number alone.
HRESULT NumToTag(const Num& n, VARTYPE srcTag, VARTYPE vt, Variant& out) {
  if (vt == VT_BOOL) {
    out = Variant(IsNonzero(n));
    return S_OK;
  }
  if (vt == VT_R8 || vt == VT_R4 || vt == VT_DATE) {
    const long double x = RealOf(n);
    if (vt == VT_R4) {
      // Only finite values can overflow here; infinities and NaN pass through to the real types.
      if (std::isfinite(x) && std::fabs(x) > FLT_MAX) return DISP_E_OVERFLOW;
      out = Variant(static_cast<float>(x));
    } else if (vt == VT_R8) {
      if (std::isfinite(x) && std::fabs(x) > DBL_MAX) return DISP_E_OVERFLOW;
      out = Variant(static_cast<double>(x));
    } else {
      // Written as a negated range so that NaN, for which both comparisons are false, is rejected
      // as well.
      if (!(x >= kMinDate && x < kMaxDateExclusive)) return DISP_E_OVERFLOW;
      out = Variant::FromDate(static_cast<double>(x));
    }
    return S_OK;
  }
  if (vt == VT_CY) {
    // The largest whole amount whose product with kCyScale fits int64_t, 922337203685477. Whole
    // numbers are compared with it before multiplying, since signed overflow would be undefined.
    constexpr int64_t kMaxWhole = std::numeric_limits<int64_t>::max() / kCyScale;
    switch (n.kind) {
      case Num::Cy: out = Variant::FromCurrency(n.i); return S_OK;
      case Num::Int:
        if (n.i > kMaxWhole || n.i < -kMaxWhole) return DISP_E_OVERFLOW;
        out = Variant::FromCurrency(n.i * kCyScale);
        return S_OK;
      case Num::UInt:
        if (n.u > static_cast<uint64_t>(kMaxWhole)) return DISP_E_OVERFLOW;
        out = Variant::FromCurrency(static_cast<int64_t>(n.u) * kCyScale);
        return S_OK;
      case Num::Real: {
        if (std::isnan(n.d)) return DISP_E_OVERFLOW;
        // Rounding happens after scaling, so four decimals are kept: 1.23456 becomes 12345.6, then
        // 12346, which means 1.2346.
        const long double r = RoundHalfEven(n.d * kCyScale);
        if (r < -9223372036854775808.0L || r >= 9223372036854775808.0L) return DISP_E_OVERFLOW;
        out = Variant::FromCurrency(static_cast<int64_t>(r));
        return S_OK;
      }
    }
  }
  // Integer targets. True is all bits set: -1 signed, the largest value unsigned.
  if (srcTag == VT_BOOL && IsUnsignedIntTag(vt) && IsNonzero(n)) {
    // Without this branch the -1 that NumOf gives for true would be refused by FitUnsigned.
    switch (vt) {
      case VT_UI1: out = Variant(std::numeric_limits<uint8_t>::max()); break;
      case VT_UI2: out = Variant(std::numeric_limits<uint16_t>::max()); break;
      case VT_UI4: out = Variant(std::numeric_limits<uint32_t>::max()); break;
      case VT_UINT: out = Variant::FromUInt(std::numeric_limits<uint32_t>::max()); break;
      default: out = Variant(std::numeric_limits<uint64_t>::max()); break;
    }
    return S_OK;
  }
  bool neg = false;
  uint64_t mag = 0;
  // From here on the target only sees a rounded sign and magnitude: 2.5 to VT_I4 gives 2, while
  // 300 to VT_UI1 passes this step and then fails in FitUnsigned.
  if (!IntegerOf(n, neg, mag)) return DISP_E_OVERFLOW;
  bool ok = false;
  switch (vt) {
    case VT_I1: {
      int8_t v;
      ok = FitSigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    case VT_I2: {
      int16_t v;
      ok = FitSigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    case VT_I4: {
      int32_t v;
      ok = FitSigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    case VT_INT: {
      int32_t v;
      ok = FitSigned(neg, mag, v);
      // The int32_t constructor would tag the value VT_I4; the factory is needed to get VT_INT.
      // VT_UINT below needs FromUInt for the same reason.
      if (ok) out = Variant::FromInt(v);
      break;
    }
    case VT_I8: {
      int64_t v;
      ok = FitSigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    case VT_UI1: {
      uint8_t v;
      ok = FitUnsigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    case VT_UI2: {
      uint16_t v;
      ok = FitUnsigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    case VT_UI4: {
      uint32_t v;
      ok = FitUnsigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    case VT_UINT: {
      uint32_t v;
      ok = FitUnsigned(neg, mag, v);
      if (ok) out = Variant::FromUInt(v);
      break;
    }
    case VT_UI8: {
      uint64_t v;
      ok = FitUnsigned(neg, mag, v);
      if (ok) out = Variant(v);
      break;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
  return ok ? S_OK : DISP_E_OVERFLOW;
}

// ---------------------------------------------------------------- text

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  // Both must end together, otherwise one is only a prefix of the other.
  return i == a.size() && b[i] == 0;
}

// Reads an invariant number; the whole text (apart from blanks around it) must be one.
HRESULT ParseNumber(const std::string& text, Num& n) {
  std::string t = kv::Trim(text, kv::kBlankOrTab);
  if (!t.empty() && t[0] == '+') {
    // from_chars accepts a leading minus but no plus, so the plus is removed by hand. The check
    // that follows stops "+-5" from being read as -5.
    t.erase(0, 1);
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) return DISP_E_TYPEMISMATCH;
  }
  if (t.empty()) return DISP_E_TYPEMISMATCH;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  {
    int64_t v = 0;
    const auto r = std::from_chars(b, e, v);
    // Success alone is not enough: for "1.5" the integer read succeeds after "1", and only the end
    // pointer shows that text is left over.
    if (r.ec == std::errc() && r.ptr == e) {
      n.kind = Num::Int;
      n.i = v;
      return S_OK;
    }
  }
  {
    // Keeps integers above the int64_t range exact; read as a double, 18446744073709551615 would
    // lose its last digits.
    uint64_t v = 0;
    const auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc() && r.ptr == e) {
      n.kind = Num::UInt;
      n.u = v;
      return S_OK;
    }
  }
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ptr != e) return DISP_E_TYPEMISMATCH;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large overflows; too small (a negative exponent, or "0.000…") reads as zero.
    const auto epos = t.find_first_of("eE");
    // The search for a minus begins at the exponent, so the sign of the number itself does not
    // count: "-1e400" overflows, while "1e-400" reads as zero. Without an exponent, a first
    // nonzero digit behind the point means tiny.
    const bool tiny =
        epos != std::string::npos ? t.find('-', epos) != std::string::npos : t.find_first_of("123456789") > t.find('.');
    if (!tiny) return DISP_E_OVERFLOW;
    n.kind = Num::Real;
    n.d = 0;
    return S_OK;
  }
  if (r.ec != std::errc()) return DISP_E_TYPEMISMATCH;
  n.kind = Num::Real;
  n.d = v;
  return S_OK;
}

// digits counts significant digits, not decimals, and trailing zeros are dropped. With 7 digits
// the float 0.1 prints as "0.1" although its exact value differs slightly; 1e20 prints as "1E+20".
std::string FormatReal(double x, int digits) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string FormatCurrency(int64_t scaled) {
  const bool neg = scaled < 0;
  // Unsigned, so that the smallest int64_t has a magnitude too.
  const uint64_t mag = neg ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string s = std::to_string(mag / kCyScale);
  uint64_t frac = mag % kCyScale;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // The fraction needs its leading zeros back: 10500 leaves 500, padded to "0500" and trimmed to
    // "05", which gives "1.05".
    f.insert(0, 4 - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += '.' + f;
  }
  return neg ? '-' + s : s;
}

// Returns a type mismatch for tags without a text form. The single-precision case uses 7 digits
// and the double case 15, so that binary rounding noise stays out of the text.
HRESULT ToText(const Variant& src, std::string& out) {
  switch (src.Type()) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_BOOL: out = src.Bool() ? "True" : "False"; return S_OK;
    case VT_R4: out = FormatReal(src.R4(), 7); return S_OK;
    case VT_R8: out = FormatReal(src.R8(), 15); return S_OK;
    case VT_CY: out = FormatCurrency(src.Currency()); return S_OK;
    case VT_DATE: return kv::DateToText(src.Date(), out) ? S_OK : DISP_E_OVERFLOW;
    default: break;
  }
  if (IsSignedIntTag(src.Type())) {
    out = std::to_string(NumOf(src).i);
    return S_OK;
  }
  if (IsUnsignedIntTag(src.Type())) {
    out = std::to_string(NumOf(src).u);
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT FromText(const std::string& text, VARTYPE vt, Variant& out) {
  // Must come before the numeric path, because IsNumericTag also accepts VT_DATE. Text for a date
  // must therefore be a calendar date; a plain day number is a mismatch.
  if (vt == VT_DATE) {
    DATE d = 0;
    if (!kv::DateFromText(text, d)) return DISP_E_TYPEMISMATCH;
    out = Variant::FromDate(d);
    return S_OK;
  }
  if (vt == VT_BOOL) {
    // The two words count only for VT_BOOL. Other text falls through to the number path, so "2"
    // becomes true and "yes" is a mismatch.
    const std::string t = kv::Trim(text, kv::kBlankOrTab);
    if (EqualsNoCase(t, "true") || EqualsNoCase(t, "false")) {
      out = Variant(EqualsNoCase(t, "true"));
      return S_OK;
    }
  }
  if (!kv::IsNumericTag(vt)) return DISP_E_TYPEMISMATCH;
  Num n;
  const HRESULT hr = ParseNumber(text, n);
  if (FAILED(hr)) return hr;
  // Passing VT_BSTR as the source keeps the all-bits-set rule for true out of text conversions.
  return NumToTag(n, VT_BSTR, vt, out);
}

// The start value of a new array element. The three cases in the switch are those
// VariantChangeType would refuse from an empty value; for the others it yields 0, false or empty
// text under the wanted tag.
Variant ZeroOf(VARTYPE vt) {
  switch (vt) {
    case VT_VARIANT: return Variant();
    case VT_ERROR: return Variant::FromError(S_OK);
    case VT_UNKNOWN: return Variant(static_cast<IUnknown*>(nullptr));
    default: break;
  }
  Variant v;
  kv::IgnoreFailed(VariantChangeType(v, Variant(), vt), "VariantChangeType");
  return v;
}

// ---------------------------------------------------------------- calendar

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before. The leap day
  // then comes last, and the start of each month follows from the one formula used for doy.
  y -= m <= 2 ? 1 : 0;
  // An era is 400 years, after which the leap pattern repeats. The subtraction for negative years
  // makes the truncating division round down, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // One era has 146097 days; 719468 moves day 0 from the start of era 0 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year and rounding down for negative
// days.
void CivilFromDays(int64_t z, int32_t& year, int32_t& month, int32_t& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March as 0. For doy 304, mp is 1522 / 153 = 9, so the day is 304 - 275 + 1
  // = 30 and the month 12.
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int32_t>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Works out as -25569, the distance from 1970-01-01 back to day 0 of a DATE. Adding it turns a
// DATE day into a calendar day number; subtracting it does the reverse.
const int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

// month must be 1 to 12, since it indexes the table directly. 1900 has 28 days in February, 2000
// has 29.
int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

}  // namespace

// ---------------------------------------------------------------- Variant

Variant::Variant() noexcept : u_(0) {}
// Signed values go in through i_ and unsigned ones through u_, each widened to 64 bits. The
// numeric members share storage, so copying u_ carries whichever was set.
Variant::Variant(int8_t v) : vt_(VT_I1), i_(v) {}
Variant::Variant(int16_t v) : vt_(VT_I2), i_(v) {}
Variant::Variant(int32_t v) : vt_(VT_I4), i_(v) {}
Variant::Variant(int64_t v) : vt_(VT_I8), i_(v) {}
Variant::Variant(uint8_t v) : vt_(VT_UI1), u_(v) {}
Variant::Variant(uint16_t v) : vt_(VT_UI2), u_(v) {}
Variant::Variant(uint32_t v) : vt_(VT_UI4), u_(v) {}
Variant::Variant(uint64_t v) : vt_(VT_UI8), u_(v) {}
// u_ is cleared first because a float fills only part of the storage that copies take over.
Variant::Variant(float v) : vt_(VT_R4), u_(0) { f_ = v; }
Variant::Variant(double v) : vt_(VT_R8), d_(v) {}
Variant::Variant(bool v) : vt_(VT_BOOL), i_(v ? VARIANT_TRUE : VARIANT_FALSE) {}
// A null pointer becomes empty text, since a std::string cannot be built from null.
Variant::Variant(const char* v) : vt_(VT_BSTR), u_(0), s_(v ? v : "") {}
Variant::Variant(std::string v) : vt_(VT_BSTR), u_(0), s_(std::move(v)) {}
Variant::Variant(IUnknown* v) : vt_(VT_UNKNOWN), u_(0), unk_(v) {}
Variant::Variant(kv::ComPtr<IUnknown> v) : vt_(VT_UNKNOWN), u_(0), unk_(std::move(v)) {}
Variant::Variant(SafeArray v)
    : vt_(static_cast<VARTYPE>(VT_ARRAY | v.ElementType())), u_(0), array_(std::make_unique<SafeArray>(std::move(v))) {}

Variant Variant::Null() {
  Variant v;
  v.vt_ = VT_NULL;
  return v;
}
Variant Variant::FromInt(int32_t v) {
  // Stores the number like a VT_I4 and then changes only the tag. The tag is what the accessors
  // check, so I4() throws for this value and Int() reads it.
  Variant r(v);
  r.vt_ = VT_INT;
  return r;
}
Variant Variant::FromUInt(uint32_t v) {
  Variant r(v);
  r.vt_ = VT_UINT;
  return r;
}
Variant Variant::FromCurrency(int64_t scaled) {
  Variant r(scaled);
  r.vt_ = VT_CY;
  return r;
}
Variant Variant::FromDate(DATE v) {
  Variant r(v);
  r.vt_ = VT_DATE;
  return r;
}
Variant Variant::FromError(HRESULT v) {
  Variant r(static_cast<int32_t>(v));
  r.vt_ = VT_ERROR;
  return r;
}

Variant::Variant(const Variant& o) : u_(0) { CopyFrom(o); }

Variant::Variant(Variant&& o) noexcept
    : vt_(o.vt_), u_(o.u_), s_(std::move(o.s_)), unk_(std::move(o.unk_)), array_(std::move(o.array_)) {
  // Resets the source to empty. Otherwise it would keep an array tag without an array, and
  // comparing it would follow a null pointer.
  o.Clear();
}

Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    // The copy is made before anything here changes, so if it throws, this value keeps its old
    // content.
    Variant copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
  // Moving a value onto itself must do nothing, because the Clear at the end would erase it.
  if (this != &o) {
    vt_ = o.vt_;
    u_ = o.u_;
    s_ = std::move(o.s_);
    unk_ = std::move(o.unk_);
    array_ = std::move(o.array_);
    o.Clear();
  }
  return *this;
}

Variant::~Variant() = default;

void Variant::CopyFrom(const Variant& o) {
  vt_ = o.vt_;
  u_ = o.u_;
  s_ = o.s_;
  unk_ = o.unk_;
  // Each Variant owns its array alone, so it is duplicated. An object in unk_ is shared by
  // reference instead.
  array_ = o.array_ ? std::make_unique<SafeArray>(*o.array_) : nullptr;
}

void Variant::Clear() noexcept {
  vt_ = VT_EMPTY;
  u_ = 0;
  s_.clear();
  unk_.Reset();
  array_.reset();
}

// Like the accessors that follow, it demands the exact tag and throws std::logic_error otherwise;
// nothing is converted. Call ChangeType first when the tag may differ.
int8_t Variant::I1() const {
  if (vt_ != VT_I1) WrongTag("VT_I1");
  return static_cast<int8_t>(i_);
}
int16_t Variant::I2() const {
  if (vt_ != VT_I2) WrongTag("VT_I2");
  return static_cast<int16_t>(i_);
}
int32_t Variant::I4() const {
  if (vt_ != VT_I4) WrongTag("VT_I4");
  return static_cast<int32_t>(i_);
}
int64_t Variant::I8() const {
  if (vt_ != VT_I8) WrongTag("VT_I8");
  return i_;
}
uint8_t Variant::UI1() const {
  if (vt_ != VT_UI1) WrongTag("VT_UI1");
  return static_cast<uint8_t>(u_);
}
uint16_t Variant::UI2() const {
  if (vt_ != VT_UI2) WrongTag("VT_UI2");
  return static_cast<uint16_t>(u_);
}
uint32_t Variant::UI4() const {
  if (vt_ != VT_UI4) WrongTag("VT_UI4");
  return static_cast<uint32_t>(u_);
}
uint64_t Variant::UI8() const {
  if (vt_ != VT_UI8) WrongTag("VT_UI8");
  return u_;
}
int32_t Variant::Int() const {
  if (vt_ != VT_INT) WrongTag("VT_INT");
  return static_cast<int32_t>(i_);
}
uint32_t Variant::UInt() const {
  if (vt_ != VT_UINT) WrongTag("VT_UINT");
  return static_cast<uint32_t>(u_);
}
float Variant::R4() const {
  if (vt_ != VT_R4) WrongTag("VT_R4");
  return f_;
}
double Variant::R8() const {
  if (vt_ != VT_R8) WrongTag("VT_R8");
  return d_;
}
int64_t Variant::Currency() const {
  if (vt_ != VT_CY) WrongTag("VT_CY");
  return i_;
}
DATE Variant::Date() const {
  if (vt_ != VT_DATE) WrongTag("VT_DATE");
  return d_;
}
const std::string& Variant::Bstr() const {
  if (vt_ != VT_BSTR) WrongTag("VT_BSTR");
  return s_;
}
bool Variant::Bool() const {
  if (vt_ != VT_BOOL) WrongTag("VT_BOOL");
  return i_ != 0;
}
VARIANT_BOOL Variant::BoolValue() const { return Bool() ? VARIANT_TRUE : VARIANT_FALSE; }
HRESULT Variant::Error() const {
  if (vt_ != VT_ERROR) WrongTag("VT_ERROR");
  return static_cast<HRESULT>(i_);
}
// The pointer is borrowed: it may be null, and it is not to be released by the caller.
IUnknown* Variant::Unknown() const {
  if (vt_ != VT_UNKNOWN) WrongTag("VT_UNKNOWN");
  return unk_.Get();
}
const SafeArray& Variant::Array() const {
  if (!array_) WrongTag("an array");
  return *array_;
}
SafeArray& Variant::Array() {
  if (!array_) WrongTag("an array");
  return *array_;
}

// Source and destination are the same object, which works because VariantChangeType builds its
// result aside before assigning it.
HRESULT Variant::ChangeType(VARTYPE vt) { return VariantChangeType(*this, *this, vt); }

// Tags must match exactly, so a VT_I4 of 5 differs from a VT_I8 of 5. Objects are equal only as
// the same pointer, and a real NaN is unequal even to itself.
bool operator==(const Variant& a, const Variant& b) {
  if (a.vt_ != b.vt_) return false;
  if (a.IsArray()) return *a.array_ == *b.array_;
  switch (a.vt_) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_R4: return a.f_ == b.f_;
    case VT_R8:
    case VT_DATE: return a.d_ == b.d_;
    case VT_BSTR: return a.s_ == b.s_;
    case VT_UNKNOWN: return a.unk_.Get() == b.unk_.Get();
    // Integers, booleans, currency and error codes were all widened to the full 64 bits when
    // stored, so comparing u_ compares the whole value.
    default: return a.u_ == b.u_;
  }
}

// ---------------------------------------------------------------- SafeArray

SafeArray::SafeArray(VARTYPE elementType, uint32_t count, int32_t lowerBound)
    : elementType_(elementType), lowerBound_(lowerBound) {
  if (!IsElementTag(elementType)) throw std::invalid_argument("SafeArray: element type not allowed");
  // Computed in 64 bits so that the sum cannot overflow. A count of 0 gives an upper bound one
  // below the lower bound.
  if (static_cast<int64_t>(lowerBound) + count - 1 > std::numeric_limits<int32_t>::max())
    throw std::invalid_argument("SafeArray: upper bound out of range");
  // Bytes are kept packed in bytes_ and other types as Variants in elements_. Just one of the two
  // is filled, and element access chooses by elementType_.
  if (elementType == VT_UI1)
    bytes_.assign(count, 0);
  else
    elements_.assign(count, ZeroOf(elementType));
}

// Delegates with a count of 0 to check the element type and keep the row lower bound; storage is
// sized only after both dimensions have passed.
SafeArray::SafeArray(VARTYPE elementType, Bound rows, Bound columns) : SafeArray(elementType, 0, rows.lowerBound) {
  const auto checkUpper = [](Bound b) {
    if (static_cast<int64_t>(b.lowerBound) + b.count - 1 > std::numeric_limits<int32_t>::max())
      throw std::invalid_argument("SafeArray: upper bound out of range");
  };
  checkUpper(rows);
  checkUpper(columns);
  // Multiplied in 64 bits, because two valid counts can exceed 32 bits together: 65536 rows of
  // 65536 columns make 2^32 elements and are refused.
  const uint64_t total = static_cast<uint64_t>(rows.count) * columns.count;
  if (total > std::numeric_limits<uint32_t>::max()) throw std::invalid_argument("SafeArray: too many elements");
  twoDimensional_ = true;
  rows_ = rows.count;
  columns_ = columns;
  if (elementType == VT_UI1)
    bytes_.assign(total, 0);
  else
    elements_.assign(total, ZeroOf(elementType));
}

SafeArray SafeArray::FromBytes(std::span<const uint8_t> bytes, int32_t lowerBound) {
  SafeArray array(VT_UI1, 0, lowerBound);
  if (static_cast<int64_t>(lowerBound) + static_cast<int64_t>(bytes.size()) - 1 > std::numeric_limits<int32_t>::max())
    throw std::invalid_argument("SafeArray: upper bound out of range");
  array.bytes_.assign(bytes.begin(), bytes.end());
  return array;
}

// Dimensions count from 0, rows first. A dimension the array lacks gives a default Bound, not an
// error.
SafeArray::Bound SafeArray::DimensionBound(uint32_t dimension) const noexcept {
  if (dimension == 0) return {Count(), lowerBound_};
  if (dimension == 1 && twoDimensional_) return columns_;
  return {};
}

int32_t SafeArray::UpperBound() const noexcept {
  return static_cast<int32_t>(static_cast<int64_t>(lowerBound_) + Count() - 1);
}

bool SafeArray::IndexOk(int32_t index) const noexcept {
  // Widened first, since an index near the int32_t maximum minus a negative lower bound would
  // overflow.
  const int64_t offset = static_cast<int64_t>(index) - lowerBound_;
  return offset >= 0 && offset < static_cast<int64_t>(Count());
}

// Expects a slot already checked by GetElement. A byte comes out as a VT_UI1 value.
HRESULT SafeArray::GetSlot(std::size_t slot, Variant& out) const {
  if (elementType_ == VT_UI1)
    out = Variant(bytes_[slot]);
  else
    out = elements_[slot];
  return S_OK;
}

// Keeps the rule that elements carry the tag elementType_, except in VT_VARIANT arrays, where an
// element takes the value with its own tag.
HRESULT SafeArray::PutSlot(std::size_t slot, const Variant& value) {
  if (elementType_ == VT_UI1) {
    Variant byte;
    const HRESULT hr = VariantChangeType(byte, value, VT_UI1);
    if (SUCCEEDED(hr)) bytes_[slot] = byte.UI1();
    return hr;
  }
  Variant& target = elements_[slot];
  if (elementType_ == VT_VARIANT) {
    target = value;
    return S_OK;
  }
  // Converts straight into the element. A failed conversion leaves the old value in place, because
  // VariantChangeType writes only on success.
  return VariantChangeType(target, value, elementType_);
}

HRESULT SafeArray::GetElement(int32_t index, Variant& out) const {
  // One index is not enough for a table, so a two-dimensional array is refused here even if the
  // number would fit.
  if (twoDimensional_ || !IndexOk(index)) return DISP_E_BADINDEX;
  return GetSlot(static_cast<std::size_t>(static_cast<int64_t>(index) - lowerBound_), out);
}

HRESULT SafeArray::PutElement(int32_t index, const Variant& value) {
  if (twoDimensional_ || !IndexOk(index)) return DISP_E_BADINDEX;
  return PutSlot(static_cast<std::size_t>(static_cast<int64_t>(index) - lowerBound_), value);
}

namespace {
// The slot of (row, column) in a table stored row by row, or -1 outside the bounds.
int64_t TableSlot(int32_t row, int32_t column, int32_t rowLower, uint32_t rows, SafeArray::Bound columns) {
  const int64_t r = static_cast<int64_t>(row) - rowLower;
  const int64_t c = static_cast<int64_t>(column) - columns.lowerBound;
  if (r < 0 || r >= static_cast<int64_t>(rows) || c < 0 || c >= static_cast<int64_t>(columns.count)) return -1;
  // With lower bounds of 1 and 4 columns, row 2 and column 3 give r = 1 and c = 2, hence slot 6.
  return r * columns.count + c;
}
}  // namespace

HRESULT SafeArray::GetElement(int32_t row, int32_t column, Variant& out) const {
  // A one-dimensional array takes the -1 path and reports a bad index, like a position outside the
  // table.
  const int64_t slot = twoDimensional_ ? TableSlot(row, column, lowerBound_, rows_, columns_) : -1;
  if (slot < 0) return DISP_E_BADINDEX;
  return GetSlot(static_cast<std::size_t>(slot), out);
}

HRESULT SafeArray::PutElement(int32_t row, int32_t column, const Variant& value) {
  const int64_t slot = twoDimensional_ ? TableSlot(row, column, lowerBound_, rows_, columns_) : -1;
  if (slot < 0) return DISP_E_BADINDEX;
  return PutSlot(static_cast<std::size_t>(slot), value);
}

const std::vector<Variant>& SafeArray::Elements() const {
  if (elementType_ != VT_UI1) return elements_;
  // Byte arrays have no Variants to return, so view_ is rebuilt at each call. A reference from an
  // earlier call then shows the new content, its iterators are no longer valid, and later writes
  // to the array appear only after another call.
  view_.assign(bytes_.begin(), bytes_.end());
  return view_;
}

// The bounds take part, so equal elements under different lower bounds compare unequal. view_ is
// left out because it is derived from bytes_.
bool operator==(const SafeArray& a, const SafeArray& b) {
  return a.elementType_ == b.elementType_ && a.lowerBound_ == b.lowerBound_ && a.twoDimensional_ == b.twoDimensional_ &&
         a.rows_ == b.rows_ && a.columns_.count == b.columns_.count && a.columns_.lowerBound == b.columns_.lowerBound &&
         a.elements_ == b.elements_ && a.bytes_ == b.bytes_;
}

// ---------------------------------------------------------------- conversion

HRESULT VariantChangeType(Variant& dest, const Variant& src, VARTYPE vt) {
  // dest may be src. On failure dest keeps its value.
  if (!IsValidTag(vt)) return E_INVALIDARG;
  const VARTYPE from = src.Type();
  if (from == vt) {
    if (&dest != &src) dest = src;
    return S_OK;
  }
  // Anything can become empty, even null, objects and arrays, so this comes before the checks that
  // refuse them.
  if (vt == VT_EMPTY) {
    dest.Clear();
    return S_OK;
  }
  if (vt == VT_NULL) {
    if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    dest = Variant::Null();
    return S_OK;
  }
  // Equal tags have returned above, so null, arrays, error codes and objects can be copied but not
  // converted.
  if (from == VT_NULL || (vt & VT_ARRAY) || (from & VT_ARRAY) || vt == VT_ERROR || vt == VT_UNKNOWN ||
      from == VT_ERROR || from == VT_UNKNOWN)
    return DISP_E_TYPEMISMATCH;

  // Collected apart from dest, since clearing or writing dest early would destroy the source when
  // both are one object.
  Variant result;
  HRESULT hr;
  if (vt == VT_BSTR) {
    std::string text;
    hr = ToText(src, text);
    if (SUCCEEDED(hr)) result = Variant(std::move(text));
  } else if (from == VT_BSTR) {
    hr = FromText(src.Bstr(), vt, result);
  } else if (from == VT_EMPTY || kv::IsNumericTag(from)) {
    // Empty takes this path too and arrives as 0.
    hr = NumToTag(NumOf(src), from, vt, result);
  } else {
    hr = DISP_E_TYPEMISMATCH;
  }
  if (SUCCEEDED(hr)) dest = std::move(result);
  return hr;
}

// ---------------------------------------------------------------- dates

namespace kv {

// Includes dates, currency and booleans, as NumOf and NumToTag handle all of these.
bool IsNumericTag(VARTYPE vt) {
  return IsSignedIntTag(vt) || IsUnsignedIntTag(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_CY || vt == VT_DATE ||
         vt == VT_BOOL;
}

bool DateFromParts(const DateTimeParts& p, DATE& out) {
  // The month range is tested before DaysInMonth is called, which would otherwise index outside
  // its table.
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
      p.second < 0 || p.second > 59)
    return false;
  const int64_t days = DaysFromCivil(p.year, p.month, p.day) - kOleEpochDays;
  // The time as a fraction of a day. 1899-12-29 06:00 has days = -1 and time = 0.25, so the result
  // is -1.25, not -0.75.
  const double time = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
  // The time of day counts forward from midnight even before the epoch (negative dates).
  out = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

bool PartsFromDate(DATE date, DateTimeParts& out) {
  if (!std::isfinite(date) || date < kMinDate || date >= kMaxDateExclusive) return false;
  const double whole = std::trunc(date);
  int64_t days = static_cast<int64_t>(whole);
  // The sign is dropped because the fraction counts forward on either side of day 0: -1.25 gives
  // day -1 and 21600 seconds, which is 06:00.
  int64_t secs = std::llround(std::fabs(date - whole) * 86400.0);
  // Rounding to whole seconds can reach a full day, as 0.999999 does with 86399.9. It then becomes
  // midnight of the next day instead of hour 24.
  if (secs >= 86400) {
    secs -= 86400;
    ++days;
  }
  DateTimeParts p;
  CivilFromDays(days + kOleEpochDays, p.year, p.month, p.day);
  // Checked again because that carry can move the last moment of year 9999 into year 10000.
  if (p.year < 100 || p.year > 9999) return false;
  p.hour = static_cast<int32_t>(secs / 3600);
  p.minute = static_cast<int32_t>(secs / 60 % 60);
  p.second = static_cast<int32_t>(secs % 60);
  out = p;
  return true;
}

bool DateToText(DATE date, std::string& out) {
  DateTimeParts p;
  if (!PartsFromDate(date, p)) return false;
  char buf[32];
  // The time is written even at midnight. The limited year keeps the text at 19 characters, well
  // within the buffer, and DateFromText reads this form back.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(p.year), static_cast<int>(p.month),
                static_cast<int>(p.day), static_cast<int>(p.hour), static_cast<int>(p.minute),
                static_cast<int>(p.second));
  out = buf;
  return true;
}

bool DateFromText(const std::string& text, DATE& out) {
  const std::string t = kv::Trim(text, kv::kBlankOrTab);
  std::size_t pos = 0;
  // Reads between minDigits and maxDigits decimal digits.
  auto field = [&](std::size_t minDigits, std::size_t maxDigits, int32_t& value) {
    // The digit limit ends a field even when more digits follow, and it keeps value far from
    // overflow; the surplus digit then fails at the next separator or at the end check.
    const std::size_t start = pos;
    value = 0;
    while (pos < t.size() && pos - start < maxDigits && t[pos] >= '0' && t[pos] <= '9')
      value = value * 10 + (t[pos++] - '0');
    return pos - start >= minDigits;
  };
  auto sep = [&](char c) {
    if (pos < t.size() && t[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  DateTimeParts p;
  if (!field(4, 4, p.year) || !sep('-') || !field(1, 2, p.month) || !sep('-') || !field(1, 2, p.day)) return false;
  // The time is optional but must be complete with seconds, and nothing may follow it. A date
  // alone leaves the time fields at the defaults of DateTimeParts.
  if (pos < t.size()) {
    if (!sep(' ') || !field(1, 2, p.hour) || !sep(':') || !field(1, 2, p.minute) || !sep(':') ||
        !field(1, 2, p.second) || pos != t.size())
      return false;
  }
  // The reader checks only the form; impossible dates such as 2023-02-30 are refused here.
  return DateFromParts(p, out);
}

}  // namespace kv
