/*
 * Converts between UTF-8 and UTF-16 by way of single code points: DecodeUtf8At and AppendUtf8
 * handle one each, and the two text converters loop over them and split or join surrogate pairs
 * themselves. Malformed input does not stop a conversion; it becomes U+FFFD, or stays as it is for
 * lone surrogates under Keep. The last two functions turn units into bytes and back by shifts,
 * whatever the machine's byte order.
 */
#include "platform/text/Utf16.h"

namespace kv {

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

// The caller keeps i below text.size(), since the first byte is read unchecked. cp is set only
// when the result is not 0.
std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t& cp, Surrogates surrogates) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // C0 and C1 could begin only overlong forms, and F5 and above lie beyond U+10FFFF, so they lead
  // nothing, just like a continuation byte.
  const std::size_t need = (c >= 0xC2 && c < 0xE0) ? 2 : (c >= 0xE0 && c < 0xF0) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
  if (need == 0 || i + need > text.size()) return 0;
  char32_t v = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < need; ++k) {
    const unsigned char d = byte(i + k);
    if ((d & 0xC0) != 0x80) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  // The least value that needs this length: E0 80 AF gives 0x2F, below 0x800, and is refused as
  // overlong.
  const char32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
  if (v < minimum || v > 0x10FFFF) return 0;
  if (IsSurrogate(v) && surrogates == Surrogates::Replace) return 0;
  cp = v;
  return need;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf16FromUtf8(std::string_view text, Surrogates surrogates) {
  std::u16string out;
  // Enough for the whole result, as no UTF-8 byte gives more than one unit.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8At(text, i, cp, surrogates);
    if (len == 0) {
      out.push_back(u'\uFFFD');
      // Goes on by one byte only, so that nothing valid is swallowed: E2 82 41 gives two U+FFFD,
      // then A.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper bits 0x3D give D83D, the lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view units, Surrogates surrogates) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A run of ASCII, the usual text, goes over unit by unit without encoding.
    std::size_t run = i;
    while (run < units.size() && units[run] < 0x80) ++run;
    if (run > i) {
      const std::size_t at = out.size();
      out.resize(at + (run - i));
      for (std::size_t k = i; k < run; ++k) out[at + (k - i)] = static_cast<char>(units[k]);
      // Without this, units[i] below would read past the end of a text that ends in ASCII.
      if (run == units.size()) break;
      i = run;
    }
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(cp) && surrogates == Surrogates::Replace) {
      cp = 0xFFFD;
    }
    AppendUtf8(cp, out);
  }
  return out;
}

void AppendUtf16Le(std::u16string_view units, std::vector<uint8_t>& out) {
  out.reserve(out.size() + 2 * units.size());
  for (const char16_t u : units) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
}

std::u16string Utf16FromLe(const uint8_t* bytes, std::size_t count) {
  std::u16string out(count / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return out;
}

}  // namespace kv
