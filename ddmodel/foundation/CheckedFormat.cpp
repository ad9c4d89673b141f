/*
 * Formats one value by taking a printf-style format apart and putting it together again, so that
 * the conversion handed to vsnprintf matches the argument actually passed. Parse splits the
 * format, FamilyOf tells which kind of value its conversion takes, and a mismatch ends in a
 * plain-text fallback. Otherwise Rebuild writes a new format with the length modifier of the real
 * argument, and Print runs it in the C locale. The locale object of CLocale is the one thing kept
 * between calls.
 */
#include "ddmodel/foundation/CheckedFormat.h"

#include "ddmodel/foundation/CLocale.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

enum class Family { None, Integer, Float, Text };

// One parsed format: the text before and after the conversion (with "%%" kept as written)
// and the conversion's parts.
struct ParsedFormat {
  // Stays false on every early return of Parse, so a half-read format is refused whatever its
  // other fields hold.
  bool ok = false;
  std::string before;
  std::string after;
  std::string flags;
  std::string width;
  std::string precision;  // without the '.'; empty with hasPrecision means ".".
  bool hasPrecision = false;
  std::string modifier;
  char conversion = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits bounded by kMaxFormatWidth; false when the value is too large.
bool ReadNumber(const char*& p, std::string& out) {
  while (IsDigit(*p)) {
    out += *p++;
    // Stopping at the sixth digit keeps std::stoi below within the range of int: 99999 is the
    // largest value it can meet.
    if (out.size() > 5) return false;
  }
  // No digits is valid and means "not given"; std::stoi would throw on the empty text.
  return out.empty() || std::stoi(out) <= kMaxFormatWidth;
}

bool Is64BitModifier(const std::string& m) {
  return m == "ll" || m == "q" || m == "j" || m == "I64" || m == "z" || m == "t";
}

// Parses a format into its single conversion. Fails for anything but exactly one conversion.
ParsedFormat Parse(const char* format) {
  ParsedFormat f;
  if (format == nullptr) return f;
  int conversions = 0;
  const char* p = format;
  std::string* literal = &f.before;
  while (*p != '\0') {
    if (*p != '%') {
      *literal += *p++;
      continue;
    }
    // Both percent signs are kept because the literal text passes through vsnprintf again, which
    // turns them into one.
    if (p[1] == '%') {
      *literal += "%%";
      p += 2;
      continue;
    }
    if (++conversions > 1) return f;
    ++p;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) f.flags += *p++;
    if (!ReadNumber(p, f.width)) return f;
    if (*p == '.') {
      ++p;
      f.hasPrecision = true;
      if (!ReadNumber(p, f.precision)) return f;
    }
    if (*p == 'h' || *p == 'l') {
      f.modifier += *p;
      if (p[1] == *p) f.modifier += *++p;
      ++p;
    } else if (*p == 'q' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L') {
      f.modifier += *p++;
    } else if (*p == 'I') {
      if (std::strncmp(p, "I64", 3) == 0 || std::strncmp(p, "I32", 3) == 0) {
        f.modifier.assign(p, 3);
        p += 3;
      } else {
        f.modifier = "I";
        ++p;
      }
    }
    // The text ended inside the conversion, as in "50%".
    if (*p == '\0') return f;
    // Taken unchecked, since FamilyOf refuses what it does not know: "%*d" arrives here with '*'
    // and "%1$d" with width 1 and '$'.
    f.conversion = *p++;
    literal = &f.after;
  }
  f.ok = conversions == 1;
  return f;
}

Family FamilyOf(const ParsedFormat& f) {
  if (!f.ok) return Family::None;
  const std::string& m = f.modifier;
  switch (f.conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': return m == "L" ? Family::None : Family::Integer;
    // The low byte is passed as a plain int, so neither a length modifier nor a precision is
    // accepted.
    case 'c': return (m.empty() && !f.hasPrecision) ? Family::Integer : Family::None;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': return (m.empty() || m == "l" || m == "L") ? Family::Float : Family::None;
    case 's': return (m.empty() || m == "h") ? Family::Text : Family::None;
    default: return Family::None;
  }
}

// Builds the printf format for the value actually passed.
std::string Rebuild(const ParsedFormat& f, const char* modifier, char conversion) {
  // The parsed modifier is left out on purpose: the caller passes the one that matches its
  // argument's type.
  std::string out = f.before;
  out += '%';
  out += f.flags;
  out += f.width;
  if (f.hasPrecision) {
    out += '.';
    out += f.precision;
  }
  out += modifier;
  out += conversion;
  out += f.after;
  return out;
}

__attribute__((format(printf, 1, 2))) std::string Print(const char* format, ...) {
  // uselocale switches the calling thread only; the previous locale is put back before returning.
  locale_t old = uselocale(CLocale());
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the writing call needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // One byte more for the NUL that vsnprintf writes; the second resize drops it again.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  uselocale(old);
  return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The compiler cannot check a format built at run time, so T must be the type that the modifier
// given to Rebuild stands for.
template <typename T>
std::string PrintChecked(const std::string& format, T value) {
  return Print(format.c_str(), value);
}
#pragma GCC diagnostic pop

// Formats an integer given as its 64-bit pattern; isSigned tells how to read it.
std::string FormatInteger(const ParsedFormat& f, uint64_t bits, bool isSigned) {
  const int64_t sv = static_cast<int64_t>(bits);
  if (f.conversion == 'c') {
    return PrintChecked(Rebuild(f, "", 'c'), static_cast<int>(static_cast<unsigned char>(bits)));
  }
  char conv = f.conversion;
  // Keeps large unsigned values positive: 4294967295 under "%d" prints as 4294967295, not -1.
  if (!isSigned && (conv == 'd' || conv == 'i')) conv = 'u';
  const bool signedConv = conv == 'd' || conv == 'i';
  const bool fits32 = isSigned ? (sv >= INT32_MIN && sv <= INT32_MAX) : bits <= UINT32_MAX;
  // A plain "l" counts as 32 bits here, so -2 under "%lx" gives "fffffffe", while "%llx" gives all
  // sixteen digits.
  if (fits32 && !Is64BitModifier(f.modifier)) {
    // "h" and "hh" are kept so that printf narrows the value: 70000 under "%hd" gives 4464.
    const char* m = (f.modifier == "h" || f.modifier == "hh") ? f.modifier.c_str() : "";
    if (signedConv) return PrintChecked(Rebuild(f, m, conv), static_cast<int>(static_cast<int32_t>(bits)));
    return PrintChecked(Rebuild(f, m, conv), static_cast<unsigned int>(static_cast<uint32_t>(bits)));
  }
  if (signedConv) return PrintChecked(Rebuild(f, "ll", conv), static_cast<long long>(sv));
  return PrintChecked(Rebuild(f, "ll", conv), static_cast<unsigned long long>(bits));
}

}  // namespace

bool FormatFitsInteger(const char* format) { return FamilyOf(Parse(format)) == Family::Integer; }
bool FormatFitsFloat(const char* format) { return FamilyOf(Parse(format)) == Family::Float; }
bool FormatFitsText(const char* format) { return FamilyOf(Parse(format)) == Family::Text; }

std::string CheckedFormat(const char* format, int64_t value) {
  ParsedFormat f = Parse(format);
  if (FamilyOf(f) != Family::Integer) return std::to_string(value);
  return FormatInteger(f, static_cast<uint64_t>(value), true);
}

std::string CheckedFormatUnsigned(const char* format, uint64_t value) {
  ParsedFormat f = Parse(format);
  if (FamilyOf(f) != Family::Integer) return std::to_string(value);
  return FormatInteger(f, value, false);
}

std::string CheckedFormat(const char* format, long double value) {
  ParsedFormat f = Parse(format);
  // The literal needs the L because value is a long double.
  if (FamilyOf(f) != Family::Float) return Print("%Lg", value);
  return PrintChecked(Rebuild(f, "L", f.conversion), value);
}

std::string CheckedFormat(const char* format, double value) {
  // Widening to long double is exact, so one implementation serves both types.
  return CheckedFormat(format, static_cast<long double>(value));
}

std::string CheckedFormat(const char* format, const char* text) {
  if (text == nullptr) text = "";
  ParsedFormat f = Parse(format);
  if (FamilyOf(f) != Family::Text) return text;
  // An "h" in the format is dropped here, as the argument is a plain char text.
  return PrintChecked(Rebuild(f, "", 's'), text);
}

locale_t CLocale() {
  // Created on the first call and then reused; callers must not free it.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
