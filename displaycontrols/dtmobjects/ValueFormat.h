#pragma once
// Values as the texts a person sees, and edited number texts back into numbers: the process-wide
// number and date settings of the user's locale, the display text of a value by its variable
// type and format, the state number of value lamps, and the numbered-identifier parser.
//
// Numbers are always produced and read in the C form ("." decimal point); the user's decimal
// separator replaces it in what is shown, and is turned back into it in what is read.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;

namespace kv::dtm {

// Process-wide settings, filled once from the user locale by the first DTM object.
struct LocaleSettings {
  std::string decimalSeparator;   // one character; "." when the locale gives none
  std::string thousandSeparator;  // one character; "," when the locale gives none
  std::string dateFormat;         // "%d.%m.%Y" (day first) or "%m/%d/%Y"
};
const LocaleSettings& GetLocaleSettings();
// Replaces the settings (tests; an empty field is filled again by the next InitLocaleSettings).
void SetLocaleSettings(const LocaleSettings& settings);
// Fills each empty setting from the user locale (kv::gui::Locale() and the short date pattern).
void InitLocaleSettings();
// The date format for a short-date pattern: day first when it begins with "d" or "D".
std::string DateFormatForPattern(const std::string& shortDatePattern);

// What the display rules read of a parameter item.
struct ValueFormat {
  int32_t varType = 0;
  std::string format;  // printf-style, without its "%"
  int32_t conditionalFormat = 0;
};

// The display text of a value: S_OK, or the failure of a needed conversion (*text then holds
// what could be made). Formats go through the checked formatter: one that does not fit the value
// gives its plain text.
HRESULT FormatValue(const ValueFormat& fmt, const Variant& value, std::string* text);
// The value as a floating-point number with the item's format; *text unchanged when the value is
// no number or there is no format (the decimal separator is put in either way).
void FormatFloatValue(const ValueFormat& fmt, const Variant& value, std::string* text);
// 12 zero, 14 nonzero (or no truth value), 13 not to be judged; S_OK or a conversion's failure
// (the state then unchanged).
HRESULT GetValueState(int32_t varType, const Variant& value, int32_t* state);

// Trims and removes digit-group separators from the integer part.
void StripNumberGrouping(std::string& text);
// Strips grouping and puts "." in place of the user's decimal separator.
void NormalizeDecimalSeparator(std::string& text);
// True with the number when the whole text (trimmed, grouping removed) is a finite number in the
// user's form; "" and texts with anything else never read as a number.
bool ParseNumberText(const std::string& text, double* number);

// "__" followed by a decimal digit: true with the number of that run of digits.
bool ParseUnderscoreNumber(const std::string& text, int32_t* number);

}  // namespace kv::dtm
