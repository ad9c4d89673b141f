#pragma once
// The one checked printf-style formatter, for every format that can come from data (display
// and edit formats, message texts, number-to-text conversions given a format).
//
// A format fits a value when it holds exactly one conversion (besides "%%") whose type suits
// the value: flags "-+ #0", a width and a precision (each at most kMaxFormatWidth, never '*'),
// and a length modifier (hh h l ll q j z t L I I32 I64, as the conversion allows) are accepted;
// '%n', positional arguments and unknown conversions are refused. A format that does not fit
// (or a null format) gives the value's plain text instead:
//   integers  their decimal text,
//   floats    "%g" (six significant digits),
//   texts     the text as it is (a null text is empty).
// Output is never cut, and numbers are always written in the C locale ("." decimal point).
//
// Integer conversions follow the system's 32-bit int and long: without a 64-bit modifier
// (ll q j I64 z t) a value that fits 32 bits is formatted as a 32-bit number, so "%X" of -1
// gives "FFFFFFFF"; a wider value is formatted whole. An unsigned value given to 'd' or 'i'
// is written unsigned. 'c' writes the low byte of the value.

#include <cstdint>
#include <string>

constexpr int kMaxFormatWidth = 1024;

// Signed integers: d i o u x X c.
std::string CheckedFormat(const char* format, int64_t value);
// Unsigned integers: d i o u x X c.
std::string CheckedFormatUnsigned(const char* format, uint64_t value);
// Floating point: e E f F g G a A (length modifier none, l or L).
std::string CheckedFormat(const char* format, long double value);
std::string CheckedFormat(const char* format, double value);
// Texts: s (length modifier none or h).
std::string CheckedFormat(const char* format, const char* text);

// Overloads so that every arithmetic type finds its family without a cast.
inline std::string CheckedFormat(const char* format, int value) {
  return CheckedFormat(format, static_cast<int64_t>(value));
}
inline std::string CheckedFormat(const char* format, long long value) {
  return CheckedFormat(format, static_cast<int64_t>(value));
}
inline std::string CheckedFormat(const char* format, unsigned int value) {
  return CheckedFormatUnsigned(format, value);
}
inline std::string CheckedFormat(const char* format, unsigned long value) {
  return CheckedFormatUnsigned(format, value);
}
inline std::string CheckedFormat(const char* format, unsigned long long value) {
  return CheckedFormatUnsigned(format, value);
}
inline std::string CheckedFormat(const char* format, float value) {
  return CheckedFormat(format, static_cast<double>(value));
}
inline std::string CheckedFormat(const char* format, const std::string& text) {
  return CheckedFormat(format, text.c_str());
}

// The checks on their own.
bool FormatFitsInteger(const char* format);
bool FormatFitsFloat(const char* format);
bool FormatFitsText(const char* format);
