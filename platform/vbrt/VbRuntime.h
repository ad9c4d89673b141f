#pragma once
// Small pure helpers in the manner of the Basic run time that several libraries share: the
// pattern match of `Like`, the leading-number reading of `Val`, the tolerant hexadecimal
// reader `HexToLong`, a subset of `Format`, and the locale-aware text forms of numbers.
// None of them raises; failures are reported in the result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Variant;

namespace kv::vbrt {

// The user's number symbols (the injectable regional rule; C locale by default).
struct NumberSymbols {
  std::string decimal = ".";
  std::string thousands = ",";
};

// `text Like pattern` with binary comparison (by code point, case-sensitive):
//   ?  any one character        *  any run of characters, also none
//   #  one digit 0-9            [list] one character of the list, "a-z" a range;
//   [!list] one character not in the list; any other character stands for itself.
// nullopt for a malformed pattern (a "[" without its "]").
std::optional<bool> Like(std::string_view text, std::string_view pattern);

// The leading number of a text: leading blanks and tabs are skipped, "." is the decimal point
// whatever the locale, a sign, an exponent (E or D) and the prefixes "&H" (hexadecimal) and
// "&O" (octal) are read; reading stops at the first character that cannot continue the number;
// a text that starts with no number reads as 0. &H/&O values of up to 4 digits are 16-bit,
// up to 8 (&H) or 11 (&O) digits 32-bit, signed. nullopt when the number overflows.
std::optional<double> Val(std::string_view text);

// Hexadecimal text readers. ReadHex tells why a text is not a value.
enum class HexStatus { Ok, Empty, BadDigit, Overflow };
struct HexReading {
  int32_t value = 0;
  HexStatus status = HexStatus::Ok;
};
// 1 to 8 digits 0-9 A-F a-f with a value of at most 0x7FFFFFFF: Ok. "" gives Empty (value 0);
// any other character BadDigit (-1); all digits but more than 8 or above 0x7FFFFFFF Overflow (-1).
HexReading ReadHex(std::string_view text);
// The tolerant form: the value; 0 for the empty text; -1 for anything else. Never fails.
int32_t HexToLong(std::string_view text);

// A text in the user's form as a number: blanks around it allowed, the locale's decimal
// separator (the other one is refused), a sign and an exponent. nullopt when it is no number
// (names such as "inf" or "nan" included) or overflows a double; *overflow (when given) tells
// the two apart.
std::optional<double> ParseNumber(std::string_view text, const NumberSymbols& symbols = {}, bool* overflow = nullptr);

// The default text of a value in the user's form: the invariant text conversion of Variant
// (15 significant digits for doubles, "True"/"False", "YYYY-MM-DD HH:MM:SS" for dates) with the
// locale's decimal separator. nullopt when the value has no text form (Null, arrays, objects).
std::optional<std::string> DefaultText(const Variant& value, const NumberSymbols& symbols = {});

// A subset of `Format`:
//   numbers: 0 # . , % E+ E- e+ e-, up to three sections "positive;negative;zero", literal
//            characters, "\x" and "quoted text"; halves round away from zero; ',' between digit
//            placeholders groups thousands with the locale's separator, '.' gives its decimal
//            separator; the named formats "General Number", "Fixed", "Standard", "Percent",
//            "Scientific";
//   dates:   d dd m mm yy yyyy h hh n nn s ss ("m" right after an hour code is the minute),
//            literal characters; numbers are taken as OLE dates.
// Texts that read as a number (ParseNumber) are formatted as that number; Booleans as -1/0.
// A value the format does not fit (a text that is no number, Null, an object) or an empty
// format gives DefaultText (empty when there is none). Never fails.
std::string Format(const Variant& value, std::string_view format, const NumberSymbols& symbols = {});

}  // namespace kv::vbrt
