/*
 * Reads hand-built bytes through a memory stream and checks how each TextEnd treats zero units,
 * and that a count of 0 gives the null text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/com/Persist.h"
#include "platform/text/CountedText.h"

namespace {

using kv::TextEnd;

// A count, then the units as little-endian bytes.
std::vector<uint8_t> Counted(const std::u16string& units) {
  const uint32_t count = static_cast<uint32_t>(2 * units.size());
  // The upper two count bytes are fixed at 0, which holds for texts below 32768 units.
  std::vector<uint8_t> b = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0};
  for (const char16_t u : units) b.insert(b.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
  return b;
}

TEST(CountedText, TheEndOfAText) {
  // The cases with zero units pass a length to the string constructor, as a bare literal would end
  // at its first zero.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<std::string> lenient;     // nullopt: refused
    std::optional<std::string> terminator;  // nullopt: refused
  } cases[] = {
      {"as written", Counted(std::u16string(u"Ab\0", 3)), "Ab", "Ab"},
      {"no terminator", Counted(u"Ab"), "Ab", std::nullopt},
      {"a zero inside", Counted(std::u16string(u"A\0b\0", 4)), "A", std::nullopt},
      {"the terminator alone", Counted(std::u16string(u"\0", 1)), "", ""},
  };
  for (const Case& c : cases) {
    for (const TextEnd end : {TextEnd::Lenient, TextEnd::Terminator}) {
      const auto& expected = end == TextEnd::Lenient ? c.lenient : c.terminator;
      std::optional<std::string> text;
      const HRESULT hr = kv::ReadCountedText(kv::CreateMemoryStream(c.bytes).Get(), &text, end);
      EXPECT_EQ(hr, expected ? S_OK : E_FAIL) << c.what;
      if (expected) {
        // Compared as optionals, so the terminator alone must give an empty text and not the null
        // one: its count is 2, not 0.
        EXPECT_EQ(text, expected) << c.what;
      }
    }
  }
  // Count 0 is the null text either way.
  std::optional<std::string> text = "x";
  EXPECT_EQ(kv::ReadCountedText(kv::CreateMemoryStream(std::vector<uint8_t>(4, 0)).Get(), &text, TextEnd::Terminator),
            S_OK);
  // The text held "x" before, so this shows that a null text clears the old value.
  EXPECT_FALSE(text);
}

}  // namespace
