/*
 * Checks the count over a table of well-formed and malformed byte strings, where the malformed
 * ones show that bytes are counted by their top bits and not by valid sequences.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/CharacterCount.h"

namespace {

TEST(CharacterCount, CountsEveryByteThatIsNoContinuation) {
  const struct {
    const char* name;
    // A std::string and not a pointer, so that the embedded zero case keeps its three bytes.
    std::string text;
    std::size_t count;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "Tag 1", 5},
      {"embedded zero", std::string("a\0b", 3), 3},
      {"two bytes", "\xC2\xB0!", 2},
      {"three bytes", "\xE2\x82\xAC", 1},
      {"four bytes", "\xF0\x9F\x98\x80!", 2},
      {"lead byte cut short at the end", "!\xE2\x82", 2},
      {"lead byte before ascii", "\xC3!", 2},
      {"lone continuation bytes", "\x80\xBF!\x80", 1},
      {"overlong form", "\xC0\xAF", 1},
      {"surrogate form", "\xED\xA0\x80", 1},
      {"bytes that lead nothing", "\xF8\xFF\xFE", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::CharacterCount(c.text), c.count) << c.name;
}

}  // namespace
