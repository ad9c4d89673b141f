#pragma once
// UTF-8 <-> UTF-16: the texts of the system are UTF-8, the counted texts of stored formats (streams,
// registry binaries, the XML parser's strings) are UTF-16 units, little-endian as bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// What becomes of a surrogate unit that is not half of a pair.
enum class Surrogates {
  Replace,  // U+FFFD; in UTF-8 a surrogate's three-byte form is no character (U+FFFD per byte)
  Keep,     // the unit itself, written and read in the generalized three-byte UTF-8 form, so
            // that any sequence of units survives the way through UTF-8
};

// The units of a UTF-8 text. A byte that starts no valid sequence becomes one U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text, Surrogates surrogates = Surrogates::Replace);
// The UTF-8 text of units; a pair becomes one four-byte sequence.
std::string Utf8FromUtf16(std::u16string_view units, Surrogates surrogates = Surrogates::Replace);

// The length of the UTF-8 sequence at text[i] (1 to 4) and its code point; 0 when no valid
// sequence starts there (overlong forms, beyond U+10FFFF, cut short, and surrogates unless kept).
std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t& codePoint,
                         Surrogates surrogates = Surrogates::Replace);

// Appends the UTF-8 form of a code point (up to U+10FFFF; surrogates in their three-byte form).
void AppendUtf8(char32_t codePoint, std::string& out);

// Units as little-endian bytes, appended.
void AppendUtf16Le(std::u16string_view units, std::vector<uint8_t>& out);
// The units of `count` little-endian bytes (an odd last byte is ignored).
std::u16string Utf16FromLe(const uint8_t* bytes, std::size_t count);

}  // namespace kv
