// Like, Val, the hexadecimal readers and the locale-aware number texts.
#include "platform/vbrt/VbRuntime.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/variant/Variant.h"

namespace kv::vbrt {

namespace {

// UTF-8 to code points; a byte that starts no valid sequence becomes 0xDC00 + byte, which no
// valid character equals.
std::vector<char32_t> CodePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start
    // one, such as a stray continuation byte.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop
    // below from reading past it.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Only the lead byte is consumed, so decoding resumes at the next byte: 0xE9 followed by "a"
    // gives 0xDCE9 and then a normal "a".
    if (!ok) {
      out.push_back(0xDC00 + b);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// One compiled pattern element. ch is used by Literal only, negate and ranges by Set only; a
// single listed character is stored as a range with equal ends.
struct LikeToken {
  enum Kind { Any, Star, Digit, Literal, Set };
  LikeToken(Kind k, char32_t c = 0) : kind(k), ch(c) {}
  Kind kind;
  char32_t ch = 0;
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool Matches(char32_t c) const {
    switch (kind) {
      case Any: return true;
      case Digit: return c >= U'0' && c <= U'9';
      case Literal: return c == ch;
      case Set: {
        bool in = false;
        for (const auto& [lo, hi] : ranges) in = in || (c >= lo && c <= hi);
        // With no ranges, in stays false, so a negated empty set accepts any character.
        return in != negate;
      }
      // Like handles a star before it calls Matches, so a star consumes nothing here.
      case Star: break;
    }
    return false;
  }
};

// Compiles a pattern; false when a "[" is not closed or a range runs backwards.
bool CompileLike(const std::vector<char32_t>& p, std::vector<LikeToken>& out) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == U'?')
      out.push_back({LikeToken::Any});
    else if (c == U'*') {
      // Adjacent stars mean the same as one and are merged.
      if (out.empty() || out.back().kind != LikeToken::Star) out.push_back({LikeToken::Star});
    } else if (c == U'#')
      out.push_back({LikeToken::Digit});
    else if (c != U'[')
      out.push_back({LikeToken::Literal, c});
    else {
      std::size_t j = i + 1;
      LikeToken t{LikeToken::Set};
      if (j < p.size() && p[j] == U'!') {
        t.negate = true;
        ++j;
      }
      const std::size_t first = j;
      while (j < p.size() && p[j] != U']') {
        const char32_t lo = p[j];
        // A "-" forms a range only between two characters: "[a-c]" is a range, while in "[a-]" and
        // "[-a]" it stands for itself. The size test comes first and guards the reads of p[j + 1]
        // and p[j + 2].
        if (lo == U'-' || j + 2 >= p.size() || p[j + 1] != U'-' || p[j + 2] == U']') {
          t.ranges.emplace_back(lo, lo);
          ++j;
          continue;
        }
        const char32_t hi = p[j + 2];
        if (hi < lo) return false;
        t.ranges.emplace_back(lo, hi);
        j += 3;
      }
      if (j >= p.size()) return false;
      // "[]" stands for no character at all; "[!]" for any one character.
      if (j != first || t.negate) out.push_back(std::move(t));
      // Leaves i on the "]", which the loop's increment then steps over.
      i = j;
    }
  }
  return true;
}

}  // namespace

std::optional<bool> Like(std::string_view text, std::string_view pattern) {
  std::vector<LikeToken> tokens;
  if (!CompileLike(CodePoints(pattern), tokens)) return std::nullopt;
  const std::vector<char32_t> s = CodePoints(text);
  // Every token but '*' takes exactly one character: the greedy match with one back-track
  // point per star is exact and runs in O(|text| * |pattern|).
  std::size_t ti = 0, pi = 0, starPi = std::string::npos, starTi = 0;
  while (ti < s.size()) {
    if (pi < tokens.size() && tokens[pi].kind == LikeToken::Star) {
      // Remembers the star and lets it take nothing at first.
      starPi = pi++;
      starTi = ti;
    } else if (pi < tokens.size() && tokens[pi].Matches(s[ti])) {
      ++pi;
      ++ti;
    } else if (starPi != std::string::npos) {
      // On a mismatch the last star takes one more character and matching restarts after it. For
      // "aab" with "*ab", "b" fails against the second "a", the star takes the first "a", and "ab"
      // then fits.
      pi = starPi + 1;
      ti = ++starTi;
    } else {
      return false;
    }
  }
  while (pi < tokens.size() && tokens[pi].kind == LikeToken::Star) ++pi;
  // The text is used up here, so anything but stars left in the pattern means no match.
  return pi == tokens.size();
}

std::optional<double> Val(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i + 1 < text.size() && text[i] == '&') {
    // Clearing bit 0x20 turns a lower-case letter into upper case, so "&h" and "&o" work too.
    const char kind = static_cast<char>(text[i + 1] & ~0x20);
    if (kind == 'H' || kind == 'O') {
      const unsigned base = kind == 'H' ? 16 : 8;
      uint64_t v = 0;
      std::size_t digits = 0;
      for (std::size_t j = i + 2; j < text.size(); ++j) {
        const char c = text[j];
        unsigned d = 99;
        if (c >= '0' && c <= '9')
          d = unsigned(c - '0');
        else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
          d = unsigned((c | 0x20) - 'a' + 10);
        if (d >= base) break;
        v = v * base + d;
        // Checked after each digit, so v stays far from wrapping around 64 bits.
        if (v > 0xFFFFFFFFull) return std::nullopt;
        ++digits;
      }
      // The digit count matters as well as the value: "&HFFFF" is 16-bit and gives -1, while
      // "&H0FFFF" has five digits and gives 65535. "&O177777" gives -1, and "&O200000" no longer
      // fits 16 bits and gives 65536.
      const std::size_t shortDigits = base == 16 ? 4 : 6;
      if (digits <= shortDigits && v <= 0xFFFF) return double(static_cast<int16_t>(static_cast<uint16_t>(v)));
      return double(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
  }
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // A plus sign is dropped because std::from_chars accepts only a leading minus.
    if (text[i] == '-') number += '-';
    ++i;
  }
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number += text[i++];
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number += text[i++];
      any = true;
    }
  }
  // A lone sign or point has no digit and reads as 0.
  if (!any) return 0.0;
  if (i < text.size() && ((text[i] | 0x20) == 'e' || (text[i] | 0x20) == 'd')) {
    std::size_t j = i + 1;
    // The exponent is collected apart and joined only if it has a digit, so "5day" reads as 5. D
    // is rewritten as "e", the form std::from_chars knows.
    std::string exp = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp += text[j++];
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') exp += text[j++];
      number += exp;
    }
  }
  double v = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small a number reads as 0; too large overflows.
    const auto e = number.find('e');
    // The search starts at the "e", so the number's own sign plays no part: "1e-400" gives 0,
    // "-1e400" gives nullopt.
    if (e != std::string::npos && number.find('-', e) != std::string::npos) return 0.0;
    return std::nullopt;
  }
  if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  return v;
}

HexReading ReadHex(std::string_view text) {
  if (text.empty()) return {0, HexStatus::Empty};
  uint64_t v = 0;
  for (const char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = unsigned(c - '0');
    else if (c >= 'A' && c <= 'F')
      d = unsigned(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      d = unsigned(c - 'a' + 10);
    else
      return {-1, HexStatus::BadDigit};
    // Adding stops once the value is too large, so v cannot wrap, but the loop goes on: a bad
    // character later in the text still reports BadDigit rather than Overflow.
    if (v <= 0x7FFFFFFFull) v = v * 16 + d;
  }
  // Every character was a digit: too many digits or too large a value is an overflow.
  if (text.size() > 8 || v > 0x7FFFFFFFull) return {-1, HexStatus::Overflow};
  return {static_cast<int32_t>(v), HexStatus::Ok};
}

// Works without looking at the status because ReadHex already stores 0 or -1 as the value of a
// failed reading; valid values are never negative.
int32_t HexToLong(std::string_view text) { return ReadHex(text).value; }

std::optional<double> ParseNumber(std::string_view text, const NumberSymbols& symbols, bool* overflow) {
  // Cleared first, so the early returns below report "no number" and not an overflow.
  if (overflow) *overflow = false;
  std::string t(text);
  const std::string& dec = symbols.decimal.empty() ? std::string(".") : symbols.decimal;
  const char other = dec == "." ? ',' : '.';
  // With a decimal comma "1.5" is refused, and with a decimal point "1,234" is, so a grouped
  // number is not misread.
  if (t.find(other) != std::string::npos) return std::nullopt;
  if (dec != ".") {
    // Only the first separator is replaced; a second comma remains and fails the character test
    // below.
    if (const auto p = t.find(dec); p != std::string::npos) t.replace(p, dec.size(), ".");
  }
  for (const char c : t) {
    const bool ok =
        (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == ' ' || c == '\t';
    if (!ok) return std::nullopt;
  }
  Variant v(t);
  const HRESULT hr = v.ChangeType(VT_R8);
  if (FAILED(hr) || !std::isfinite(v.R8())) {
    // Both ways of being too large count: the conversion reports overflow, or it succeeds with a
    // result that is not finite.
    if (overflow) *overflow = hr == DISP_E_OVERFLOW || SUCCEEDED(hr);
    return std::nullopt;
  }
  return v.R8();
}

std::optional<std::string> DefaultText(const Variant& value, const NumberSymbols& symbols) {
  if (value.IsNull() || value.IsArray() || value.Type() == VT_UNKNOWN || value.Type() == VT_ERROR) return std::nullopt;
  Variant v = value;
  if (v.Type() == VT_R8 || v.Type() == VT_R4) {
    const double d = v.Type() == VT_R8 ? v.R8() : double(v.R4());
    // These texts are returned before the conversion, so they do not depend on how Variant would
    // write them.
    if (std::isnan(d)) return std::string("NaN");
    if (std::isinf(d)) return std::string(d < 0 ? "-Infinity" : "Infinity");
  }
  if (FAILED(v.ChangeType(VT_BSTR))) return std::nullopt;
  std::string s = v.Bstr();
  // Asks the original value, since v is a string by now. Only the number types listed get the
  // locale's separator; a "." inside a string value is left alone.
  const VARTYPE t = value.Type();
  if ((t == VT_R4 || t == VT_R8 || t == VT_CY) && symbols.decimal != ".") {
    if (const auto p = s.find('.'); p != std::string::npos) s.replace(p, 1, symbols.decimal);
  }
  return s;
}

}  // namespace kv::vbrt
