/*
 * Turns the text attributes of FDT XML back into variant values and fits tags to a device's
 * character set. ReadFdtVariantValue finds the fdt:Variant, picks a reading by its dataType and
 * uses the small parsers above it for numbers and bit indexes. Two kinds of absence are kept apart
 * throughout: no value at all when the structure is missing, and a Null variant when a plain
 * value's element exists without its attribute.
 */
#include "fdtbusiness/fdtxml/ParameterValues.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "platform/text/Utf16.h"
#include "platform/xml/XmlDocument.h"

namespace kv::fdtbusiness {

namespace {

// The complete text must be a number: "12 ", "+12" and "1.5" are refused, as is a value beyond 64
// bits.
std::optional<int64_t> WholeNumber(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// A 16-bit integer, or the attribute's own text when it is no number of that range.
Variant Short(const std::string& text) {
  // "123" becomes the integer 123, while "40000" exceeds 32767 and stays the text "40000", so
  // callers must expect either type.
  const auto n = WholeNumber(text);
  if (n && *n >= INT16_MIN && *n <= INT16_MAX) return Variant(static_cast<int16_t>(*n));
  return Variant(text);
}

// The leading decimal number of a text, "." as separator; 0 when there is none.
double LeadingNumber(const std::string& text) {
  // The extent of the number is scanned by hand first, so that words such as "inf" or "nan", which
  // from_chars would accept, give 0. "12,5" gives 12 because the comma ends the number.
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  const std::size_t start = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is taken only if a digit follows it: "2.5e3" gives 2500, but "3em" gives 3.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  double value = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is passed
  // on.
  const auto [ptr, ec] = std::from_chars(text.data() + start + (text[start] == '+' ? 1 : 0), text.data() + i, value);
  if (ec == std::errc::result_out_of_range) return text[start] == '-' ? -HUGE_VAL : HUGE_VAL;
  return ec == std::errc() ? value : 0;
}

// Accepts null, so the result of a failed Select can be passed in directly.
const xml::Element* FirstChild(const xml::Element* e) {
  return e && !e->Children().empty() ? e->Children().front().get() : nullptr;
}

std::optional<Variant> Attribute(const xml::Element* e, std::string_view name) {
  if (!e) return std::nullopt;
  const std::string* value = e->FindAttribute(name);
  return value ? Variant(*value) : Variant::Null();
}

// A bit entry's index: 16-bit, else 32-bit, else the unsigned form the writer uses.
std::optional<uint32_t> BitIndex(const std::string& text) {
  const auto n = WholeNumber(text);
  if (!n || *n < INT32_MIN || *n > UINT32_MAX) return std::nullopt;
  // The conversion wraps negative numbers, so "-2147483648" and "2147483648" both give the bit
  // pattern 0x80000000.
  return static_cast<uint32_t>(*n);
}

}  // namespace

// The element may be the variant itself or any ancestor of it.
std::optional<Variant> ReadFdtVariantValue(const xml::Element& element) {
  const xml::Element* variant = element.Name() == "fdt:Variant" ? &element : element.Select(".//fdt:Variant");
  if (!variant) return std::nullopt;
  const std::string type = variant->AttributeOr("dataType");
  const xml::Element* value = FirstChild(variant);
  if (type == "ascii" || type == "packedAscii" || type == "password" || type == "bitString" || type == "hexString")
    return Attribute(value, "string");
  if (type == "date" || type == "time" || type == "dateAndTime" || type == "duration") return Attribute(value, "time");
  if (type == "binary") return Attribute(value, "binData");
  if (type == "float" || type == "double") {
    if (!value) return std::nullopt;
    const std::string* number = value->FindAttribute("number");
    return number ? Variant(LeadingNumber(*number)) : Variant::Null();
  }
  if (type == "int" || type == "unsigned" || type == "index") {
    if (!value) return std::nullopt;
    const std::string* number = value->FindAttribute("number");
    return number ? Short(*number) : Variant::Null();
  }
  if (type == "enumerator") {
    const xml::Element* entry = FirstChild(variant->Select(".//fdt:Variable"));
    const std::string* index = entry ? entry->FindAttribute("index") : nullptr;
    if (!index) return std::nullopt;
    return Short(*index);
  }
  if (type == "bitEnumerator") {
    const xml::Element* bits = FirstChild(variant->Select(".//fdt:BitEnumeratorVariable"));
    if (!bits) return std::nullopt;
    uint32_t pattern = 0;
    for (const auto& entry : bits->Children()) {
      const std::string* index = entry->FindAttribute("index");
      // An entry with a missing or unreadable index is skipped and the others still count: indexes
      // 1, 4 and "x" give 5. No entries give 0.
      if (const auto bit = index ? BitIndex(*index) : std::nullopt) pattern |= *bit;
    }
    // The pattern is returned as signed 32-bit, so a set top bit shows as a negative number.
    return Variant(static_cast<int32_t>(pattern));
  }
  return std::nullopt;
}

bool IsMaskedPassword(const Variant& value) { return value.Type() == VT_BSTR && value.Bstr() == kPasswordMask; }

// Works in characters, not bytes, so a multi-byte character takes one place and becomes a single
// "?". For kind 7 and size 6, "Pumpe-1" becomes "PUMPE-".
std::optional<std::string> FitTag(const std::string& tag, int32_t kind, int32_t size) {
  if (kind != 7 && kind != 8) return tag;
  // One character per code point; a byte that is no UTF-8 counts as one character.
  std::string fitted;
  const uint32_t highest = kind == 7 ? 0x7E : 0x5F;
  for (std::size_t i = 0; i < tag.size();) {
    char32_t cp = 0;
    std::size_t len = DecodeUtf8At(tag, i, cp);
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    // Upper-casing comes before the range check; otherwise lower-case letters, which lie above
    // 0x5F, would become "?" for kind 8.
    if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
    fitted.push_back(cp >= 0x20 && cp <= highest ? static_cast<char>(cp) : '?');
  }
  // A negative size counts as 0 and gives an empty tag. The limit applies after the cut: a
  // 300-character tag passes with size 32 but is refused with size 300.
  const std::size_t n = std::min<std::size_t>(fitted.size(), size < 0 ? 0 : static_cast<std::size_t>(size));
  if (n > 255) return std::nullopt;
  fitted.resize(n);
  return fitted;
}

}  // namespace kv::fdtbusiness
