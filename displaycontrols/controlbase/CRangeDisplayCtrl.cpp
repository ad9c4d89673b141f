/*
 * Checks value texts against a variable's type, its type limits and the ranges delivered for it.
 * CategoryOf sorts the type into a category, and that choice decides which limits SetTypeLimits
 * fills, which list SetRanges rebuilds and which test IsValid runs. SetTypeLimits has to run
 * before SetRanges, because a missing bound is filled with a copy of the current limit. The free
 * functions above the class members parse numbers and dates in the user's notation and keep no
 * state apart from one cached locale.
 */
#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/text/CharacterCount.h"
#include "platform/variant/Variant.h"

namespace kv::display {

using namespace kv::guixml;

namespace {

char DecimalPoint() {
  const std::string& s = kv::dtm::GetLocaleSettings().decimalSeparator;
  return s.empty() ? '.' : s[0];
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(const std::string& s, std::size_t pos = 0) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  return pos;
}

bool OnlyBlanksFrom(const char* p) {
  while (*p != '\0' && IsBlank(*p)) ++p;
  return *p == '\0';
}

// The types whose ranges restrict the number of characters instead of a value.
bool IsTextType(int32_t t) {
  return t == TYPE_DD_VISIBLE_STR || t == TYPE_DD_VISIBLE_STR_PACKED || t == TYPE_DD_PASSWORD;
}

// One integer conversion as the run time does it, in 64 bits: the rest of the text may only be
// blanks and tabs, and 0 counts as failed unless the text starts with "0". A value beyond 64 bits
// fails (instead of saturating into the type's limits).
template <class Convert>
bool ConvertInteger(const std::string& text, int base, Convert convert, long long* value) {
  const std::size_t start = SkipBlanks(text);
  const char* begin = text.c_str() + start;
  char* end = nullptr;
  // strtoll sets errno only on an error, so an ERANGE left by an earlier call would make a good
  // text fail.
  errno = 0;
  *value = convert(begin, &end, base);
  if (errno == ERANGE || end == begin) return false;
  if (!OnlyBlanksFrom(end)) return false;
  // "0" and "0x0" pass here in their base, while "-0" is refused because its first character is
  // the sign.
  if (*value == 0 && *begin != '0') return false;
  return true;
}

// Decimal first, then hexadecimal (device texts may be written in hex).
template <class Convert>
bool ConvertIntegerText(const std::string& text, Convert convert, long long* value) {
  // The order decides ambiguous texts: "10" is ten, never sixteen. "1F" stops at the F in decimal,
  // fails there and becomes 31 in hexadecimal.
  return ConvertInteger(text, 10, convert, value) || ConvertInteger(text, 16, convert, value);
}

// Both ends of a range belong to it, and lying in one range is enough. An empty list restricts
// nothing.
template <class T, class V>
bool InRanges(const std::vector<std::pair<T, T>>& ranges, V value) {
  if (ranges.empty()) return true;
  for (const auto& [low, high] : ranges)
    if (low <= value && value <= high) return true;
  return false;
}

// Century years matter within the accepted span: 1900 and 2100 have no 29 February, 2000 has one.
bool IsLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A part of a date: digits only (empty gives 0).
bool DatePart(const std::string& part, long* value) {
  // Nine digits give at most 999999999, which fits even a 32-bit long, so the sum below cannot
  // overflow.
  if (part.size() > 9) return false;
  long v = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Converts one bound in place; false leaves the type limit.
bool ConvertBound(const Variant& element, VARTYPE vt, Variant* out) {
  if (element.IsEmpty()) return false;
  return SUCCEEDED(VariantChangeType(*out, element, vt));
}

}  // namespace

// The range comparisons rely on the numeric order of the type constants. A type that matches no
// test is AlwaysValid, so its texts are accepted unchecked.
ValueCategory CategoryOf(int32_t t) {
  if (t == TYPE_DD_FLOAT || t == TYPE_DD_DOUBLE || (t >= TYPE_DD_INT8_FP && t <= TYPE_DD_UINT32_FP))
    return ValueCategory::Real;
  if (t >= TYPE_DD_INT8 && t <= TYPE_DD_INT32) return ValueCategory::Signed;
  if ((t >= TYPE_DD_UINT8 && t <= TYPE_DD_ULONG) || t == TYPE_DD_INDEX) return ValueCategory::Unsigned;
  if (t == TYPE_DD_DATE) return ValueCategory::Date;
  if (IsTextType(t)) return ValueCategory::Text;
  return ValueCategory::AlwaysValid;
}

void StripDigitGroups(std::string& text) { kv::dtm::StripNumberGrouping(text); }

// A single pass over the characters with four flags. In "-1.5e-3" the first sign uses up
// signAllowed, and the exponent grants it again for the second. This is only a first filter: "1-2"
// gets through here and is refused by ParseRealText, whose conversion stops at the minus.
bool NumberSyntax(const std::string& text) {
  std::string s = text;
  StripDigitGroups(s);
  const char decimal = DecimalPoint();
  bool startOfNumber = true;
  bool signAllowed = true;
  bool exponentSeen = false;
  bool decimalSeen = false;
  for (const char c : s) {
    if (c >= '0' && c <= '9') {
      startOfNumber = false;
    } else if (c == 'e' || c == 'E') {
      // An exponent needs a digit before it, so "e5" is refused.
      if (exponentSeen || startOfNumber) return false;
      exponentSeen = true;
      signAllowed = true;
    } else if (c == '+' || c == '-') {
      if (!signAllowed) return false;
      signAllowed = false;
    } else if (c == decimal) {
      if (decimalSeen) return false;
      decimalSeen = true;
      signAllowed = false;
    } else {
      return false;
    }
  }
  return true;
}

bool IsValidDate(const std::string& text) {
  DateParts date;
  return ParseDate(text, &date);
}

// The separator decides the order of day and month: "3.10.2024" and "10/3/2024" are both 3
// October. The result is written only on success, so a refused text leaves the caller's date as it
// was.
bool ParseDate(const std::string& text, DateParts* date) {
  char separator = 0;
  for (const char candidate : {'.', '/', '-'}) {
    // Exactly two occurrences are required, which guarantees that both find calls below succeed
    // and that there are three parts.
    if (std::count(text.begin(), text.end(), candidate) == 2) {
      separator = candidate;
      break;
    }
  }
  if (separator == 0) return false;
  const std::size_t first = text.find(separator);
  const std::size_t second = text.find(separator, first + 1);
  long a = 0, b = 0, year = 0;
  if (!DatePart(text.substr(0, first), &a) || !DatePart(text.substr(first + 1, second - first - 1), &b) ||
      !DatePart(text.substr(second + 1), &year))
    return false;
  const long day = separator == '.' ? a : b;
  const long month = separator == '.' ? b : a;
  // Years are taken literally, so a two-digit year such as "24" is refused. An empty part counts
  // as 0 and fails here or in the month and day checks.
  if (year < 1900 || year > 2155) return false;
  long lastDay = 0;
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: lastDay = 31; break;
    case 4:
    case 6:
    case 9:
    case 11: lastDay = 30; break;
    case 2: lastDay = IsLeapYear(year) ? 29 : 28; break;
    default: return false;
  }
  if (day < 1 || day > lastDay) return false;
  *date = DateParts{static_cast<int32_t>(day), static_cast<int32_t>(month), static_cast<int32_t>(year)};
  return true;
}

bool ParseRealText(const std::string& text, double* value) {
  if (!NumberSyntax(text)) return false;
  std::string s = text;
  StripDigitGroups(s);
  const char decimal = DecimalPoint();
  for (char& c : s)
    if (c == decimal) c = '.';
  // Created once and kept for the life of the process. With it strtod_l expects a point whatever
  // the process locale says, which is why the user's decimal character is replaced first.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  const char* begin = s.c_str() + SkipBlanks(s);
  char* end = nullptr;
  const double number = strtod_l(begin, &end, cLocale);
  if (end == begin || !OnlyBlanksFrom(end)) return false;
  const bool startsWithZero = begin[0] == '0' || ((begin[0] == '+' || begin[0] == '-') && begin[1] == '0');
  // Catches texts that only become zero in the conversion, such as "1e-400", which underflows.
  // ".0" is refused as well, while "-0.0" passes.
  if (number == 0 && !startsWithZero) return false;
  *value = number;
  return true;
}

void CRangeDisplayCtrl::SetTypeLimits(int32_t t) {
  // Forces the next SetRanges to rebuild even for identical ranges, since open bounds in the lists
  // were filled from the old limits.
  appliedRangesType_ = -1;  // the lists depend on the limits
  struct Signed {
    int32_t type;
    int32_t low, high;
  };
  struct Unsigned {
    int32_t type;
    uint32_t high;
  };
  static constexpr Signed kSigned[] = {{TYPE_DD_INT8, -128, 127},
                                       {TYPE_DD_INT16, -32768, 32767},
                                       {TYPE_DD_INT24, -8388608, 8388607},
                                       {TYPE_DD_INT32, std::numeric_limits<int32_t>::min(), 2147483647}};
  static constexpr Unsigned kUnsigned[] = {{TYPE_DD_UINT8, 255u},         {TYPE_DD_UINT16, 65535u},
                                           {TYPE_DD_INDEX, 65535u},       {TYPE_DD_UINT24, 16777215u},
                                           {TYPE_DD_UINT32, 4294967295u}, {TYPE_DD_ULONG, 4294967295u}};
  if (t == TYPE_DD_FLOAT) {
    // Slightly wider than the largest finite float (about 3.40282346638529e+38), so that value
    // still passes when its text is rounded up in the last digit.
    realMin_ = -3.4028234663853e+38;
    realMax_ = 3.4028234663853e+38;
    return;
  }
  if (CategoryOf(t) == ValueCategory::Real) {
    realMin_ = -std::numeric_limits<double>::max();
    realMax_ = std::numeric_limits<double>::max();
    return;
  }
  for (const Signed& s : kSigned)
    if (s.type == t) {
      signedMin_ = s.low;
      signedMax_ = s.high;
      return;
    }
  for (const Unsigned& u : kUnsigned)
    if (u.type == t) {
      unsignedMin_ = 0;
      unsignedMax_ = u.high;
      return;
    }
}

// The comparison includes the maximum text length because an open upper bound of a text range is
// filled from it.
bool CRangeDisplayCtrl::SetRanges(const Variant& ranges) {
  const int32_t t = variable_.varType;
  if (rangesDelivered_ && appliedRangesType_ == t && appliedRangesTextLength_ == maxTextLength_ &&
      appliedRanges_ == ranges)
    return false;
  rangesDelivered_ = true;
  appliedRanges_ = ranges;
  appliedRangesType_ = t;
  appliedRangesTextLength_ = maxTextLength_;
  // Anything but an array of variants leaves the lists as they are, yet the ranges now count as
  // delivered, which switches off the type limit test in ValidReal.
  if (ranges.Type() != (VT_ARRAY | VT_VARIANT)) return true;
  const ValueCategory category = CategoryOf(t);
  const bool text = category == ValueCategory::Text;
  if (category == ValueCategory::Real)
    realRanges_.clear();
  else if (category == ValueCategory::Signed)
    signedRanges_.clear();
  else if (category == ValueCategory::Unsigned || text)
    unsignedRanges_.clear();
  else
    return true;

  const SafeArray& array = ranges.Array();
  // Elements are read in pairs, and an odd last one is ignored: with five elements k takes 0 and
  // 1. If an element cannot be read, the pairs collected so far stay.
  for (uint32_t k = 0; 2 * k + 1 < array.Count(); ++k) {
    Variant low, high;
    if (FAILED(array.GetElement(array.LowerBound() + static_cast<int32_t>(2 * k), low)) ||
        FAILED(array.GetElement(array.LowerBound() + static_cast<int32_t>(2 * k + 1), high)))
      break;
    // A pair without bounds adds no entry. If no other pair does either, the list stays empty and
    // nothing is restricted.
    if (low.IsEmpty() && high.IsEmpty()) continue;
    Variant converted;
    if (category == ValueCategory::Real) {
      double a = realMin_, b = realMax_;
      if (ConvertBound(low, VT_R8, &converted)) a = converted.R8();
      if (ConvertBound(high, VT_R8, &converted)) b = converted.R8();
      realRanges_.emplace_back(a, b);
    } else if (category == ValueCategory::Signed) {
      // An open bound takes the type limit: for TYPE_DD_INT8, an empty minimum with a maximum of
      // 50 gives (-128, 50).
      int32_t a = signedMin_, b = signedMax_;
      if (ConvertBound(low, VT_I4, &converted)) a = converted.I4();
      if (ConvertBound(high, VT_I4, &converted)) b = converted.I4();
      signedRanges_.emplace_back(a, b);
    } else {
      // For text the pair bounds the number of characters, so the defaults are 0 and the maximum
      // text length.
      uint32_t a = text ? 0 : unsignedMin_, b = text ? maxTextLength_ : unsignedMax_;
      if (ConvertBound(low, VT_UI4, &converted)) a = converted.UI4();
      if (ConvertBound(high, VT_UI4, &converted)) b = converted.UI4();
      unsignedRanges_.emplace_back(a, b);
    }
  }
  return true;
}

// The result depends on the variable's current type, so the limits and lists must have been set
// for that same type. maxLength matters for text types only.
bool CRangeDisplayCtrl::IsValid(const std::string& text, uint32_t maxLength) const {
  switch (CategoryOf(variable_.varType)) {
    case ValueCategory::Real: return ValidReal(text);
    case ValueCategory::Signed: return ValidSigned(text);
    case ValueCategory::Unsigned: return ValidUnsigned(text);
    case ValueCategory::Date: return IsValidDate(text);
    case ValueCategory::Text: return ValidText(text, maxLength);
    case ValueCategory::AlwaysValid: return true;
  }
  return true;
}

bool CRangeDisplayCtrl::InRealRanges(double value) const { return InRanges(realRanges_, value); }
bool CRangeDisplayCtrl::InSignedRanges(int32_t value) const { return InRanges(signedRanges_, value); }
bool CRangeDisplayCtrl::InUnsignedRanges(uint32_t value) const { return InRanges(unsignedRanges_, value); }

bool CRangeDisplayCtrl::ValidReal(const std::string& text) const {
  double value = 0;
  // The infinity texts are matched before parsing because NumberSyntax refuses letters other than
  // the exponent's.
  if (text == CVQDtmBase::ccInfinitePlus || text == CVQDtmBase::ccInfinitePlusShort) {
    value = std::numeric_limits<double>::infinity();
  } else if (text == CVQDtmBase::ccInfiniteMinus || text == CVQDtmBase::ccInfiniteMinusShort) {
    value = -std::numeric_limits<double>::infinity();
  } else if (!ParseRealText(text, &value)) {
    return false;
  }
  // The type limits count only until ranges are delivered; from then on the list alone decides.
  if (!rangesDelivered_ && !(value >= realMin_ && value <= realMax_)) return false;
  return InRealRanges(value);
}

bool CRangeDisplayCtrl::ValidSigned(const std::string& text) const {
  if (text.empty()) return false;
  long long value = 0;
  if (!ConvertIntegerText(text, std::strtoll, &value)) return false;
  // The limits are tested in 64 bits, before the cast narrows the value. For TYPE_DD_INT8 "FF"
  // reads as 255 and is refused; hexadecimal is not taken as a two's complement pattern.
  if (value < signedMin_ || value > signedMax_ || kv::CharacterCount(text) > 175) return false;
  return InSignedRanges(static_cast<int32_t>(value));
}

bool CRangeDisplayCtrl::ValidUnsigned(const std::string& text) const {
  if (text.empty()) return false;
  // A minus sign would wrap into a huge unsigned value; no unsigned text carries one.
  if (text.find('-') != std::string::npos) return false;
  long long value = 0;
  if (!ConvertIntegerText(text, std::strtoll, &value)) return false;
  // The character count covers the text as entered, blanks included; 4294967295 takes ten of the
  // eleven.
  if (value < unsignedMin_ || value > static_cast<long long>(unsignedMax_) || kv::CharacterCount(text) > 11)
    return false;
  return InUnsignedRanges(static_cast<uint32_t>(value));
}

bool CRangeDisplayCtrl::ValidText(const std::string& text, uint32_t maxLength) const {
  const std::size_t length = kv::CharacterCount(text);
  // The caller's limit applies in addition to the delivered length ranges.
  if (length > maxLength) return false;
  if (!InUnsignedRanges(static_cast<uint32_t>(length))) return false;
  if (variable_.varType == TYPE_DD_VISIBLE_STR_PACKED)
    for (const char c : text)
      if (c < 32 || c > 95) return false;
  return true;
}

}  // namespace kv::display
