// The state icon's requests, the letter search, the check boxes of a bit value and the row layout.

#include <gtest/gtest.h>

#include "displaycontrols/enum/EnumRules.h"

namespace {

using namespace kv::display;

struct StateCase {
  const char* name;
  bool offline;
  bool missing;
  std::vector<int32_t> requests;  // applied in order; the last one's result is checked
  std::optional<int32_t> shown;
};

TEST(EnumStateIcon, Requests) {
  const StateCase cases[] = {
      {"variable state shown", false, false, {9}, 9},
      {"pending overrides the variable", false, false, {17, 9}, std::nullopt},
      {"99 restores the variable's state", false, false, {2, 17, 9, 99}, 2},
      {"confirmed ends the override", false, false, {17, 16}, 16},
      {"offline busy shows as idle", true, false, {6}, 5},
      {"offline busy again shows nothing", true, false, {6, 7}, std::nullopt},
      {"offline 99 onto a busy base shows nothing", true, false, {7, 99}, std::nullopt},
      {"online busy stays", false, false, {6}, 6},
      {"missing replaces most states", false, true, {2}, 15},
      {"missing keeps 1", false, true, {1}, 1},
      {"missing keeps 8 and 9", false, true, {9}, 9},
      {"missing turns other states to 14", false, true, {20}, 14},
      {"missing request while missing", false, true, {15}, 15},
      {"pending shows even while missing", false, true, {17}, 17},
  };
  for (const StateCase& c : cases) {
    EnumStateIcon icon;
    icon.SetOffline(c.offline);
    icon.SetMissing(c.missing);
    std::optional<int32_t> shown;
    for (const int32_t r : c.requests) shown = icon.Request(r);
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(EnumStateIcon, MissingRequestOverridesOnlyWhenNotMarkedMissing) {
  EnumStateIcon icon;
  EXPECT_EQ(icon.Request(kEnumStateMissing), 15);
  EXPECT_TRUE(icon.Override());
  EXPECT_EQ(icon.Request(4), std::nullopt);  // the variable's states are dropped meanwhile
  EXPECT_EQ(icon.Request(kEnumStateRestore), 0);
  EXPECT_EQ(icon.Request(4), 4);
}

TEST(LetterSearch, WrapsSkipsBlanksAndTheCurrentEntry) {
  const std::vector<std::string> texts = {" Alpha", " beta", " Bravo", "  charlie", " alpha two"};
  struct Case {
    int32_t current;
    char32_t typed;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {0, U'b', 1},             // the next entry, either case
      {1, U'B', 2},             // never the current one
      {2, U'b', 1},             // wraps round
      {4, U'a', 0},             // from the last entry on to the first
      {0, U'a', 4},             // the other "a" entry
      {2, U'c', 3},             // leading blanks skipped
      {0, U'z', std::nullopt},  // no entry
      {0, U'1', std::nullopt},  // no letter
      {3, U'c', std::nullopt},  // only the current entry matches
      {-1, U'a', 0},            // nothing selected yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindByLetter(texts, c.current, c.typed), c.expected) << c.current << " " << static_cast<char>(c.typed);
  EXPECT_EQ(FindByLetter({}, 0, U'a'), std::nullopt);
  EXPECT_FALSE(IsSearchLetter(U'\u0141'));  // a letter outside A to Z searches nothing
}

TEST(CheckBoxes, EveryBitOfAnEntryMustBeSet) {
  EXPECT_EQ(CheckedBoxes({0x01, 0x02, 0x04}, 0x05), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(CheckedBoxes({0x03, 0x01}, 0x01), (std::vector<bool>{false, true}));
  EXPECT_EQ(CheckedBoxes({0x00, 0x01}, 0x00), (std::vector<bool>{true, false}));  // an entry without bits
}

TEST(EnumRowLayout, ColumnsFromTheWidths) {
  const EnumRowLayout withUnit = ComputeEnumRowLayout(100, 80, 30);
  EXPECT_EQ(withUnit.labelRight, 100);
  EXPECT_EQ(withUnit.valueLeft, 105);
  EXPECT_EQ(withUnit.valueRight, 185);
  EXPECT_EQ(withUnit.unitLeft, 190);
  EXPECT_EQ(withUnit.unitRight, 220);
  EXPECT_EQ(withUnit.iconLeft, 225);
  const EnumRowLayout noUnit = ComputeEnumRowLayout(100, 80, 0);
  EXPECT_EQ(noUnit.unitLeft, 185);
  EXPECT_EQ(noUnit.iconLeft, 190);
}

}  // namespace
