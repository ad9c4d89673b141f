#include <gtest/gtest.h>

#include "platform/text/ReplaceAll.h"

namespace {

struct ReplaceCase {
  const char* text;
  const char* find;
  const char* replacement;
  const char* expected;
};

TEST(ReplaceAll, ReplacesEveryOccurrenceInOnePass) {
  const ReplaceCase cases[] = {
      {"", "x", "y", ""},
      {"abc", "", "x", "abc"},  // an empty find changes nothing
      {"abc", "z", "x", "abc"},
      {"[A]b[A]", "[A]", "1", "1b1"},  // at both ends
      {"aaaa", "aa", "b", "bb"},       // occurrences do not overlap
      {"aaa", "aa", "b", "ba"},        // left to right
      {"aaa", "a", "aa", "aaaaaa"},    // the replacement is never searched again
      {"x{y}", "{y}", "{y}{y}", "x{y}{y}"},
      {"a-b-c", "-", "", "abc"},
  };
  for (const ReplaceCase& c : cases)
    EXPECT_EQ(kv::ReplaceAll(c.text, c.find, c.replacement), c.expected)
        << '"' << c.text << "\" / \"" << c.find << "\" / \"" << c.replacement << '"';
}

TEST(ReplaceAll, KeepsEmbeddedZeroCharacters) {
  const std::string text("a\0b\0", 4);
  EXPECT_EQ(kv::ReplaceAll(text, std::string_view("\0", 1), "-"), "a-b-");
}

}  // namespace
