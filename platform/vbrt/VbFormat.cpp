// The subset of Format: number and date format texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/variant/Variant.h"
#include "platform/vbrt/VbRuntime.h"

namespace kv::vbrt {

namespace {

// One element of a format section: a placeholder or code, or literal text.
struct Piece {
  enum Kind { Literal, Zero, Hash, Point, Comma, Percent, Exponent, DateCode } kind;
  std::string text;  // Literal: the text; Exponent: "E+", "e-", ...; DateCode: the code
};

// Splits a format into sections at ";" outside quotes and escapes.
std::vector<std::string> Sections(std::string_view f) {
  // Starts with one empty section, so even an empty format yields sections[0], which FormatNumber
  // and FormatDate index without a check.
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '\\' && i + 1 < f.size()) {
      // Backslashes and quotes stay in the section text, because Tokenize interprets them again
      // when it splits the section into pieces.
      out.back() += f.substr(i, 2);
      ++i;
    } else if (c == '"') {
      const auto end = f.find('"', i + 1);
      // A quote that is never closed runs to the end of the format, so a ";" after it does not
      // split.
      const std::size_t stop = end == std::string_view::npos ? f.size() : end + 1;
      out.back() += f.substr(i, stop - i);
      i = stop - 1;
    } else if (c == ';') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Joins neighbouring literal characters into one piece, so "\a\b" becomes a single Literal "ab".
void AddLiteral(std::vector<Piece>& ps, std::string_view t) {
  if (!ps.empty() && ps.back().kind == Piece::Literal)
    ps.back().text += t;
  else
    ps.push_back({Piece::Literal, std::string(t)});
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Tokens of one section. Numeric sections know 0 # . , % E±; date sections d m y h n s.
std::vector<Piece> Tokenize(const std::string& f, bool date) {
  // The caller picks the alphabet: with date false the letters d m y h n s fall through to
  // literals, and with date true the characters 0 # . , % do.
  std::vector<Piece> ps;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    // A backslash at the very end has nothing to escape and falls through to the last branch as a
    // literal.
    if (c == '\\' && i + 1 < f.size()) {
      AddLiteral(ps, f.substr(++i, 1));
    } else if (c == '"') {
      const auto end = f.find('"', i + 1);
      const std::size_t stop = end == std::string::npos ? f.size() : end;
      AddLiteral(ps, std::string_view(f).substr(i + 1, stop - i - 1));
      i = stop;
    } else if (!date && (c == '0' || c == '#')) {
      ps.push_back({c == '0' ? Piece::Zero : Piece::Hash, {}});
    } else if (!date && c == '.') {
      ps.push_back({Piece::Point, {}});
    } else if (!date && c == ',') {
      ps.push_back({Piece::Comma, {}});
    } else if (!date && c == '%') {
      ps.push_back({Piece::Percent, {}});
    } else if (!date && (c == 'E' || c == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
      ps.push_back({Piece::Exponent, f.substr(i, 2)});
      ++i;
    } else if (date && std::string_view("dmyhns").find(Lower(c)) != std::string_view::npos) {
      // A run of the same letter in either case forms one code, so "Dd" gives "dd"; its length
      // later picks the padded or the long form.
      std::size_t n = 1;
      while (i + n < f.size() && Lower(f[i + n]) == Lower(c)) ++n;
      ps.push_back({Piece::DateCode, std::string(n, Lower(c))});
      i += n - 1;
    } else {
      AddLiteral(ps, f.substr(i, 1));
    }
  }
  return ps;
}

// Tokenizes as numeric on purpose: a 0 or # in any section settles the matter as a number format,
// while date letters can be found only inside the Literal pieces. "dd.mm" is a date format, "0 d"
// is not.
bool IsDateFormat(std::string_view f) {
  bool dateCode = false;
  for (const std::string& s : Sections(f))
    for (const Piece& p : Tokenize(s, false)) {
      if (p.kind == Piece::Zero || p.kind == Piece::Hash) return false;
      if (p.kind == Piece::Literal)
        for (const char c : p.text)
          dateCode = dateCode || std::string_view("dmyhnsDMYHNS").find(c) != std::string_view::npos;
    }
  return dateCode;
}

// The decimal digits of v (v >= 0) rounded half away from zero to `decimals` places, taken from
// its 15 significant digits as the run time shows numbers: integer and fraction digit strings.
void Digits(double v, int decimals, std::string& intDigits, std::string& fracDigits) {
  char buf[64];
  // Rounding from 15 decimal digits hides binary error: 2.675 prints as 2.67500000000000e+00 and
  // so gives 2.68 at two places, although the stored double lies slightly below 2.675.
  std::snprintf(buf, sizeof buf, "%.14e", v);  // d.dddddddddddddde±x
  std::string mant;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p != '.') mant += *p;
  const int exp = std::atoi(std::strchr(buf, 'e') + 1);
  // Digit string D with the decimal point after position point (may be <= 0 or > size).
  std::string d = mant;
  int point = exp + 1;
  // Values below 1 get leading zeros so that the point falls inside the string: 0.05 has exponent
  // -2 and point -1, two zeros are inserted, and "00500..." with point 1 reads 0.0500...
  if (point <= 0) {
    d.insert(0, std::size_t(1 - point), '0');
    point = 1;
  }
  const int keep = point + decimals;  // digits kept
  if (keep < int(d.size())) {
    const bool up = keep >= 0 && d[std::size_t(keep)] >= '5';
    d.resize(std::size_t(std::max(keep, 0)));
    if (up) {
      // The carry runs left through the nines. For 9.995 at two places the kept "999" becomes
      // "000", a "1" goes in front and the point moves to 2, giving "10" and "00".
      int k = keep - 1;
      while (k >= 0 && d[std::size_t(k)] == '9') d[std::size_t(k--)] = '0';
      if (k >= 0)
        ++d[std::size_t(k)];
      else {
        d.insert(0, "1");
        ++point;
      }
    }
  }
  // Numbers with more integer digits than the 15 available are filled up with zeros, as 1e20 needs
  // 21.
  if (int(d.size()) < point) d.append(std::size_t(point - int(d.size())), '0');
  intDigits = d.substr(0, std::size_t(point));
  fracDigits = d.substr(std::size_t(point));
  fracDigits.resize(std::size_t(std::max(decimals, 0)), '0');
  // Leading zeros go, so a value below 1 has an empty integer part. FormatSection puts back as
  // many as the format's 0 placeholders demand.
  const auto nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? "" : intDigits.substr(nz);
}

// A separator goes in wherever the count of digits still to come is a multiple of three: "1234567"
// gets one before the 2 and one before the 5.
std::string Group(const std::string& digits, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

// Formats |v| (the sign is the caller's) with one numeric section.
std::string FormatSection(double v, const std::vector<Piece>& ps, const NumberSymbols& sym) {
  // Split into the integer part, the fraction part and the exponent part.
  std::size_t point = ps.size(), expo = ps.size();
  // ps.size() stands for "absent". Only the first point counts, and only when it comes before the
  // exponent; the first exponent wins too.
  for (std::size_t i = 0; i < ps.size(); ++i) {
    if (ps[i].kind == Piece::Point && point == ps.size() && expo == ps.size()) point = i;
    if (ps[i].kind == Piece::Exponent && expo == ps.size()) expo = i;
  }
  const std::size_t intEnd = std::min(point, expo);
  const std::size_t fracEnd = expo;
  int nInt = 0, minInt = 0, nFrac = 0, minFrac = 0, expZeros = 0;
  bool grouping = false, seenZero = false;
  for (std::size_t i = 0; i < intEnd; ++i) {
    if (ps[i].kind == Piece::Zero || ps[i].kind == Piece::Hash) {
      ++nInt;
      // From the first 0 on, each integer placeholder is a required digit: "#,##0" needs one,
      // "0##" needs three.
      seenZero = seenZero || ps[i].kind == Piece::Zero;
      if (seenZero) ++minInt;
    }
    // A comma groups only with digit placeholders on both sides of it in the integer part.
    if (ps[i].kind == Piece::Comma && nInt > 0)
      for (std::size_t j = i + 1; j < intEnd; ++j)
        grouping = grouping || ps[j].kind == Piece::Zero || ps[j].kind == Piece::Hash;
  }
  for (std::size_t i = point + 1; point < expo && i < fracEnd; ++i)
    if (ps[i].kind == Piece::Zero || ps[i].kind == Piece::Hash) {
      ++nFrac;
      // The last 0 sets the minimum, including any # before it: "0.0##" keeps at least one place,
      // "0.0#0" keeps three.
      if (ps[i].kind == Piece::Zero) minFrac = nFrac;
    }
  for (std::size_t i = expo + 1; i < ps.size(); ++i)
    if (ps[i].kind == Piece::Zero) ++expZeros;
  for (const Piece& p : ps)
    if (p.kind == Piece::Percent) v *= 100;

  int exponent = 0;
  // Zero is left out because its logarithm is not finite; its exponent stays 0.
  if (expo < ps.size() && v != 0) {
    // The mantissa gets as many integer digits as there are integer placeholders: 12345 with
    // "00.0E+00" has exponent 4 - 1 = 3 and shows 12.3E+03.
    const int lead = std::max(nInt, 1);
    exponent = int(std::floor(std::log10(v))) - (lead - 1);
    v /= std::pow(10.0, exponent);
    std::string i1, f1;
    Digits(v, nFrac, i1, f1);
    // With "0.00E+00", 9999 scales to 9.999, which rounds to 10.00. The exponent then rises to 4
    // and v drops to 0.9999, which the next call rounds to 1.00.
    if (int(i1.size()) > lead) {  // rounding carried into a new digit
      ++exponent;
      v /= 10;
    }
  }
  std::string intDigits, fracDigits;
  Digits(v, nFrac, intDigits, fracDigits);
  while (int(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();
  if (int(intDigits.size()) < minInt) intDigits.insert(0, std::size_t(minInt - int(intDigits.size())), '0');

  std::string out;
  // Integer part: placeholders take digits from the right; the leftmost takes any surplus.
  std::vector<std::string> slots(static_cast<std::size_t>(nInt), std::string());
  {
    // For 1234 with "0-0" the last slot takes 4, the first takes 3 and then the surplus 12, giving
    // "123-4". Slots left without a digit stay empty and print nothing.
    int di = int(intDigits.size());
    for (int s = nInt - 1; s >= 0; --s) {
      if (di > 0) slots[std::size_t(s)] = intDigits[std::size_t(--di)];
      if (s == 0 && di > 0) slots[0] = intDigits.substr(0, std::size_t(di)) + slots[0];
    }
    if (nInt == 0 && !intDigits.empty()) out += intDigits;  // digits with no place still show
  }
  if (grouping) {
    // Separators depend on the whole number, so all digits are grouped and written at the first
    // placeholder; the remaining placeholders write nothing, while literals and percent signs
    // still come out in order.
    std::string joined;
    for (const auto& s : slots) joined += s;
    bool placed = false;
    for (std::size_t i = 0; i < intEnd; ++i) {
      if (ps[i].kind == Piece::Literal)
        out += ps[i].text;
      else if ((ps[i].kind == Piece::Zero || ps[i].kind == Piece::Hash) && !placed) {
        out += Group(joined, sym.thousands);
        placed = true;
      } else if (ps[i].kind == Piece::Percent)
        out += '%';
    }
  } else {
    std::size_t slot = 0;
    for (std::size_t i = 0; i < intEnd; ++i) {
      if (ps[i].kind == Piece::Literal)
        out += ps[i].text;
      else if (ps[i].kind == Piece::Zero || ps[i].kind == Piece::Hash)
        out += slots[slot++];
      else if (ps[i].kind == Piece::Percent)
        out += '%';
    }
  }
  if (point < expo) {
    // The separator appears even if no fraction digit is left: 5 with "#.##" gives "5.".
    out += sym.decimal;
    std::size_t fi = 0;
    for (std::size_t i = point + 1; i < fracEnd; ++i) {
      if (ps[i].kind == Piece::Literal)
        out += ps[i].text;
      else if (ps[i].kind == Piece::Zero || ps[i].kind == Piece::Hash) {
        if (fi < fracDigits.size()) out += fracDigits[fi];
        ++fi;
      } else if (ps[i].kind == Piece::Percent)
        out += '%';
    }
  }
  if (expo < ps.size()) {
    const std::string& e = ps[expo].text;
    out += e[0];
    // A negative exponent shows its minus with either form; the plus shows only for "E+" or "e+".
    if (exponent < 0)
      out += '-';
    else if (e[1] == '+')
      out += '+';
    std::string ed = std::to_string(std::abs(exponent));
    if (int(ed.size()) < expZeros) ed.insert(0, std::size_t(expZeros - int(ed.size())), '0');
    out += ed;
    for (std::size_t i = expo + 1; i < ps.size(); ++i) {
      if (ps[i].kind == Piece::Literal)
        out += ps[i].text;
      else if (ps[i].kind == Piece::Percent)
        out += '%';
    }
  }
  return out;
}

// Chooses the section by the value before rounding and passes on only the magnitude. A negative
// section supplies its own marks, so -5 with "0;(0)" gives "(5)"; when that section is missing or
// empty, the first one is used with a minus in front.
std::string FormatNumber(double v, std::string_view format, const NumberSymbols& sym) {
  const std::vector<std::string> sections = Sections(format);
  std::size_t use = 0;
  bool sign = v < 0;
  if (v < 0 && sections.size() >= 2 && !sections[1].empty()) {
    use = 1;
    sign = false;
  }
  if (v == 0 && sections.size() >= 3 && !sections[2].empty()) use = 2;
  std::string out = FormatSection(std::fabs(v), Tokenize(sections[use], false), sym);
  // A negative number that rounds to nothing shows no sign.
  if (sign && out.find_first_of("123456789") != std::string::npos) out.insert(0, "-");
  return out;
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Uses only the first section. An empty result for a date that cannot be split into parts makes
// Format return its fallback.
std::string FormatDate(DATE date, std::string_view format) {
  kv::DateTimeParts t;
  if (!kv::PartsFromDate(date, t)) return {};
  std::string out;
  bool afterHour = false;
  for (const Piece& p : Tokenize(std::string(Sections(format)[0]), true)) {
    if (p.kind == Piece::Literal) {
      out += p.text;
      continue;
    }
    const char c = p.text[0];
    const std::size_t n = p.text.size();
    // Literals skip the update of afterHour, so in "hh:mm" the colon does not stop mm from being
    // the minute. Another code in between does: in "hh:nn mm" the mm is the month.
    const bool minute = c == 'n' || (c == 'm' && afterHour);
    if (minute)
      out += n >= 2 ? Two(t.minute) : std::to_string(t.minute);
    else if (c == 'd')
      out += n >= 2 ? Two(t.day) : std::to_string(t.day);
    else if (c == 'm')
      out += n >= 2 ? Two(t.month) : std::to_string(t.month);
    else if (c == 'y')
      out += n >= 3 ? std::to_string(t.year) : Two(t.year % 100);
    else if (c == 'h')
      out += n >= 2 ? Two(t.hour) : std::to_string(t.hour);
    else if (c == 's')
      out += n >= 2 ? Two(t.second) : std::to_string(t.second);
    afterHour = c == 'h';
  }
  return out;
}

struct Named {
  const char* name;
  const char* format;  // null: the default text
};
constexpr Named kNamed[] = {
    {"general number", nullptr}, {"fixed", "0.00"},          {"standard", "#,##0.00"},
    {"percent", "0.00%"},        {"scientific", "0.00E+00"},
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

std::string Format(const Variant& value, std::string_view format, const NumberSymbols& symbols) {
  // Worked out first because each path that cannot apply the format returns it.
  const std::string fallback = DefaultText(value, symbols).value_or("");
  if (format.empty()) return fallback;
  for (const Named& n : kNamed)
    if (EqualsNoCase(format, n.name)) {
      if (!n.format) return fallback;
      // From here on a named format behaves as if the caller had passed its pattern; the string
      // literal lives for the whole program, so the view stays valid.
      format = n.format;
    }
  // The number the value stands for.
  std::optional<double> number;
  switch (value.Type()) {
    case VT_EMPTY: number = 0.0; break;
    case VT_BSTR: number = ParseNumber(value.Bstr(), symbols); break;
    case VT_BOOL: number = value.Bool() ? -1.0 : 0.0; break;
    case VT_DATE: number = value.Date(); break;
    default: {
      // Converts a copy, as value is const. Arrays and failed conversions leave number empty and
      // end in the fallback.
      Variant d = value;
      if (!value.IsArray() && SUCCEEDED(d.ChangeType(VT_R8))) number = d.R8();
    }
  }
  // Infinity and NaN must stop here: Digits looks for the "e" of the printed exponent, which their
  // printed forms lack.
  if (!number || !std::isfinite(*number)) return fallback;
  if (IsDateFormat(format)) {
    const std::string s = FormatDate(*number, format);
    return s.empty() ? fallback : s;
  }
  return FormatNumber(*number, format, symbols);
}

}  // namespace kv::vbrt
