/*
 * Turns device values into display text and typed text back into numbers, both under one shared
 * set of locale settings. FormatValue picks a path by variable type: dates, numbers, passwords and
 * plain text; numbers formatted as floating point end in FormatFloatValue, which puts in the local
 * decimal separator. In the other direction ParseNumberText removes grouping and restores the
 * point before it converts. InitLocaleSettings fills the settings from the locale, and without it
 * or SetLocaleSettings the helpers fall back to their own defaults for empty separators.
 */
#include "displaycontrols/dtmobjects/ValueFormat.h"

#include <QLocale>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "ddmodel/foundation/CheckedFormat.h"
#include "displaycontrols/base/CVQDtmBase.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/gui/GuiServices.h"
#include "platform/text/Utf16.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::dtm {
namespace {

using namespace kv::guixml;

LocaleSettings& Settings() {
  static LocaleSettings settings;
  return settings;
}

// The first character (one UTF-8 sequence) of a text; "" for an empty one.
std::string FirstChar(const std::string& text) {
  if (text.empty()) return {};
  char32_t cp = 0;
  const std::size_t n = kv::DecodeUtf8At(text, 0, cp);
  // If decoding consumes nothing, one byte is taken, so a non-empty text never yields an empty
  // separator.
  return text.substr(0, n == 0 ? 1 : n);
}

char16_t FirstUnit(const std::string& text, char16_t fallback) {
  const std::u16string units = kv::Utf16FromUtf8(text);
  return units.empty() ? fallback : units.front();
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

void Trim(std::u16string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
}

// Removes grouping only where a separator can stand, counted from the end of the integer part. For
// "1,234,567.89" the recursion handles the head "1,234,567": nine characters, so places 5 and 1
// are tested and both commas go. In "12,34" place 1 holds a digit, so the comma stays and a later
// parse fails. The head is shorter on each recursion, which ends it.
void StripGrouping(std::u16string& s, char16_t decimal, char16_t grouping) {
  Trim(s);
  const std::size_t dec = s.find(decimal);
  std::size_t exp = s.find(u'E');
  if (exp == std::u16string::npos) exp = s.find(u'e');
  std::size_t split = std::u16string::npos;
  // The integer part ends at whichever comes first, the decimal separator or the exponent letter.
  if (dec != std::u16string::npos && (exp == std::u16string::npos || exp > dec))
    split = dec;
  else if (exp != std::u16string::npos)
    split = exp;
  if (split != std::u16string::npos) {
    std::u16string head = s.substr(0, split);
    StripGrouping(head, decimal, grouping);
    s = head + s.substr(split);
  }
  // Separators stand between groups of three digits: every fourth place from the end.
  const auto n = static_cast<std::ptrdiff_t>(s.size());
  // Walking from the end keeps the lower positions valid after an erase. A separator at place 0 is
  // never removed.
  for (std::ptrdiff_t p = n - 4; p >= 1; p -= 4)
    if (s[static_cast<std::size_t>(p)] == grouping) s.erase(static_cast<std::size_t>(p), 1);
}

bool IsFloatType(int32_t t) { return t == TYPE_DD_FLOAT || t == TYPE_DD_DOUBLE; }
// This and the following range tests depend on the numeric order of the type constants; a constant
// inserted inside a range joins that class.
bool IsFixedPointType(int32_t t) { return t >= TYPE_DD_INT8_FP && t <= TYPE_DD_UINT32_FP; }
bool IsSignedType(int32_t t) { return t >= TYPE_DD_INT8 && t <= TYPE_DD_INT32; }
bool IsUnsignedType(int32_t t) { return (t >= TYPE_DD_UINT8 && t <= TYPE_DD_ULONG) || t == TYPE_DD_INDEX; }
bool IsEnumType(int32_t t) { return t >= TYPE_DD_ENUM8 && t <= TYPE_DD_BIT_ENUM32; }

void TrimRight(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.pop_back();
}

// Works on a copy and leaves *text untouched when the conversion fails.
HRESULT ToText(const Variant& value, std::string* text) {
  Variant copy = value;
  const HRESULT hr = copy.ChangeType(VT_BSTR);
  if (FAILED(hr)) return hr;
  *text = copy.Bstr();
  return S_OK;
}

HRESULT ToInt32(const Variant& value, VARTYPE vt, Variant* out) {
  *out = value;
  return out->ChangeType(vt);
}

// The display text of a not-a-number or infinite floating-point value, if it is one.
bool NonFiniteText(const Variant& value, std::string* text) {
  double d = 0;
  if (value.Type() == VT_R8)
    d = value.R8();
  else if (value.Type() == VT_R4)
    d = value.R4();
  else
    return false;
  if (std::isnan(d)) {
    *text = CVQDtmBase::ccNaN;
    return true;
  }
  if (std::isinf(d)) {
    *text = d < 0 ? CVQDtmBase::ccInfiniteMinus : CVQDtmBase::ccInfinitePlus;
    return true;
  }
  return false;
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table is indexed without a check, so month must be 1 to 12; FormatDate tests that before
  // it calls.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Unpacks day, month and years since 1900 from the low three bytes: 0x1F0C7B is day 31, month 12,
// year 123 + 1900 = 2023. A value that cannot be converted counts as 0 and appears as
// "00.00.1900".
std::string FormatDate(const Variant& value) {
  Variant copy = value;
  uint32_t raw = 0;
  if (SUCCEEDED(copy.ChangeType(VT_I8))) raw = static_cast<uint32_t>(copy.I8());
  const int day = static_cast<int>((raw >> 16) & 0xFF);
  const int month = static_cast<int>((raw >> 8) & 0xFF);
  const int yearByte = static_cast<int>(raw & 0xFF);
  if (month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, yearByte + 1900)) {
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = yearByte;
    tm.tm_hour = 1;
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, GetLocaleSettings().dateFormat.c_str(), &tm);
    // strftime returns 0 when the result does not fit or is empty; the fixed layout below then
    // serves, as it does for impossible dates.
    if (n > 0) return std::string(buffer, n);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", day, month, yearByte + 1900);
  return buffer;
}

// Gives one star per code point by skipping UTF-8 continuation bytes, so a two-byte letter does
// not count double.
std::string CountedStars(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return std::string(count, '*');
}

}  // namespace

const LocaleSettings& GetLocaleSettings() { return Settings(); }

void SetLocaleSettings(const LocaleSettings& settings) { Settings() = settings; }

// Only the first letter decides: "dd.MM.yyyy" gives day first, any other start or an empty pattern
// gives month first.
std::string DateFormatForPattern(const std::string& shortDatePattern) {
  if (!shortDatePattern.empty() && (shortDatePattern[0] == 'd' || shortDatePattern[0] == 'D')) return "%d.%m.%Y";
  return "%m/%d/%Y";
}

void InitLocaleSettings() {
  LocaleSettings& s = Settings();
  // Only empty fields are filled below, so values stored through SetLocaleSettings survive; with
  // nothing missing the locale is not asked.
  if (!s.decimalSeparator.empty() && !s.thousandSeparator.empty() && !s.dateFormat.empty()) return;
  const vbrt::NumberSymbols symbols = kv::gui::Locale().Numbers();
  if (s.decimalSeparator.empty()) s.decimalSeparator = symbols.decimal.empty() ? "." : FirstChar(symbols.decimal);
  if (s.thousandSeparator.empty()) s.thousandSeparator = symbols.thousands.empty() ? "," : FirstChar(symbols.thousands);
  if (s.dateFormat.empty())
    s.dateFormat = DateFormatForPattern(QLocale().dateFormat(QLocale::ShortFormat).toStdString());
}

// Expects *text to hold the plain conversion already: if the value is not numeric or no format is
// set, that text stays and only its points are replaced.
void FormatFloatValue(const ValueFormat& fmt, const Variant& value, std::string* text) {
  Variant number = value;
  if (SUCCEEDED(number.ChangeType(VT_R8)) && !fmt.format.empty()) {
    const std::string spec = "%" + fmt.format;
    *text = CheckedFormat(spec.c_str(), number.R8());
    // A bare "f" writes large numbers out in full: 1e20 takes 28 characters, more than 16, and is
    // redone as "1.000000E+20".
    if (fmt.conditionalFormat == 0 && text->size() > 16 && fmt.format == "f") *text = CheckedFormat("%E", number.R8());
  }
  const std::string& separator = GetLocaleSettings().decimalSeparator;
  if (separator.empty() || separator == ".") return;
  const std::string replacement = FirstChar(separator);
  std::string out;
  out.reserve(text->size());
  for (char c : *text) {
    if (c == '.')
      out += replacement;
    else
      out += c;
  }
  *text = std::move(out);
}

// Numeric types first get their plain text, which remains the result if no format is set.
// Non-finite values are caught before any format is applied.
HRESULT FormatValue(const ValueFormat& fmt, const Variant& value, std::string* text) {
  const int32_t t = fmt.varType;
  if (t == TYPE_DD_DATE) {
    *text = FormatDate(value);
    return S_OK;
  }
  if (IsFloatType(t) || IsFixedPointType(t) || IsSignedType(t) || IsUnsignedType(t)) {
    Variant v = value;
    // A signed variant holding an unsigned variable is reinterpreted first, so -1 is shown as
    // 4294967295.
    if (IsUnsignedType(t) && v.Type() == VT_I4) v = Variant(static_cast<uint32_t>(v.I4()));
    text->clear();
    // A failure is tolerated here; the text then stays empty and the steps below decide the
    // result.
    kv::IgnoreFailed(ToText(v, text), "ToText");
    if (NonFiniteText(v, text)) return S_OK;
    if (IsFloatType(t) || IsFixedPointType(t)) {
      FormatFloatValue(fmt, v, text);
      return S_OK;
    }
    std::string upper = fmt.format;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!upper.empty() && upper.back() == ' ') upper.pop_back();
    const char letter = upper.empty() ? '\0' : upper.back();
    // An integer variable whose format ends in E, F or G, such as "8.2f", is formatted as floating
    // point; the letter's case does not matter.
    if (letter >= 'E' && letter <= 'G') {
      FormatFloatValue(fmt, v, text);
      return S_OK;
    }
    Variant integer;
    const HRESULT hr = ToInt32(v, IsSignedType(t) ? VT_I4 : VT_UI4, &integer);
    if (FAILED(hr)) return hr;
    if (fmt.format.empty()) return S_OK;
    const std::string spec = "%" + fmt.format;
    const std::string out = IsSignedType(t) ? CheckedFormat(spec.c_str(), static_cast<int64_t>(integer.I4()))
                                            : CheckedFormatUnsigned(spec.c_str(), integer.UI4());
    // With "04X" the value 255 gives "00FF" and is returned as "0x00FF".
    const bool hex = std::toupper(static_cast<unsigned char>(spec.back())) == 'X' && FormatFitsInteger(spec.c_str());
    *text = hex ? "0x" + out : out;
    return S_OK;
  }
  std::string plain;
  const HRESULT hr = ToText(value, &plain);
  if (FAILED(hr)) {
    text->clear();
    return hr;
  }
  // Trailing blanks of a password count as stars; other texts lose theirs.
  if (t == TYPE_DD_PASSWORD) {
    *text = CountedStars(plain);
  } else {
    TrimRight(plain);
    *text = std::move(plain);
  }
  return S_OK;
}

// Floating and fixed-point types give 13 and types that are neither numeric nor enumerations give
// 14, without looking at the value. Integers and enumerations are converted: nonzero gives 14,
// zero gives 12.
HRESULT GetValueState(int32_t varType, const Variant& value, int32_t* state) {
  if (IsFloatType(varType) || IsFixedPointType(varType)) {
    *state = 13;
    return S_OK;
  }
  const bool integer = IsSignedType(varType) || IsUnsignedType(varType);
  if (!integer && !IsEnumType(varType)) {
    *state = 14;
    return S_OK;
  }
  Variant v;
  const HRESULT hr = ToInt32(value, VT_I4, &v);
  if (FAILED(hr)) {
    // On a failed conversion an enumeration still gets a state, while for an integer *state is
    // left as the caller set it.
    if (!integer) *state = 13;
    return hr;
  }
  *state = v.I4() != 0 ? 14 : 12;
  return S_OK;
}

void StripNumberGrouping(std::string& text) {
  const LocaleSettings& s = GetLocaleSettings();
  // Grouping is counted in UTF-16 units, because a no-break space takes two bytes in UTF-8 and
  // would upset the step of four.
  std::u16string units = kv::Utf16FromUtf8(text);
  StripGrouping(units, FirstUnit(s.decimalSeparator, u'.'), FirstUnit(s.thousandSeparator, u','));
  text = kv::Utf8FromUtf16(units);
}

// Grouping must go first, since a grouping point would otherwise look like the decimal one. With a
// decimal comma and grouping points, "1.234,5" becomes "1234,5" and then "1234.5".
void NormalizeDecimalSeparator(std::string& text) {
  if (text.empty()) return;
  StripNumberGrouping(text);
  std::string separator = FirstChar(GetLocaleSettings().decimalSeparator);
  if (separator.empty()) separator = ".";
  const std::size_t at = text.find(separator);
  if (at != std::string::npos) text = text.substr(0, at) + "." + text.substr(at + separator.size());
}

bool ParseNumberText(const std::string& text, double* number) {
  std::string copy = text;
  NormalizeDecimalSeparator(copy);
  if (copy.empty()) return false;
  const char* first = copy.data();
  const char* last = copy.data() + copy.size();
  // from_chars accepts no leading plus, so it is skipped by hand; "+-5" is refused, as the minus
  // would otherwise be accepted.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-') return false;
  }
  double d = 0;
  const auto result = std::from_chars(first, last, d, std::chars_format::general);
  // The whole text must be consumed, so "12abc" fails, and the words for infinity and
  // not-a-number, which from_chars reads, are refused too. *number is written only on success.
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(d)) return false;
  *number = d;
  return true;
}

// Reads the digits after two leading underscores and ignores what follows them: "__12abc" gives
// 12. A number too large for 32 bits returns false and leaves *number alone.
bool ParseUnderscoreNumber(const std::string& text, int32_t* number) {
  if (text.size() <= 2 || text[0] != '_' || text[1] != '_' || !std::isdigit(static_cast<unsigned char>(text[2])))
    return false;
  std::size_t end = 2;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  int32_t value = 0;
  const auto result = std::from_chars(text.data() + 2, text.data() + end, value);
  if (result.ec != std::errc()) return false;
  *number = value;
  return true;
}

}  // namespace kv::dtm
