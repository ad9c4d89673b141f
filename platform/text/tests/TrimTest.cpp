/*
 * Runs Trim and TrimStart over one table, each case with its own set of blanks, and shows that a
 * character outside the set ends the cut.
 */
#include <gtest/gtest.h>

#include "platform/text/Trim.h"

namespace {

// The two expected texts differ only where blanks follow the last character that is kept.
struct TrimCase {
  const char* text;
  std::string_view blanks;
  const char* trimmed;
  const char* trimmedStart;
};

TEST(Trim, CutsOnlyTheNamedCharactersAtBothEnds) {
  const TrimCase cases[] = {
      {"", kv::kBlank, "", ""},
      {"   ", kv::kBlank, "", ""},
      {"  a b  ", kv::kBlank, "a b", "a b  "},
      {"\ta\t", kv::kBlank, "\ta\t", "\ta\t"},
      {"\t a \t", kv::kBlankOrTab, "a", "a \t"},
      {"\r\n a\r\n", kv::kBlankOrLineBreak, "a", "a\r\n"},
      {"\f\v a \v", kv::kWhiteSpace, "a", "a \v"},
      {"x", kv::kWhiteSpace, "x", "x"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(kv::Trim(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
    EXPECT_EQ(kv::TrimStart(c.text, c.blanks), c.trimmedStart) << '"' << c.text << '"';
  }
}

}  // namespace
