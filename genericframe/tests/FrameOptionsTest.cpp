// The frame's init text lookup and the interpretation of its init keys and module options.

#include <gtest/gtest.h>

#include "genericframe/FrameOptions.h"

namespace {

using namespace kv::gframe;

// Entries stand between single bars and a doubled bar is a literal one: in "|P=x||y|Q=z|" the
// value of P runs over the pair and stops at the next single bar, giving "x|y". Three bars in
// "|P=x|||" read as one literal bar and then the end, so "x|". The outer bars may be missing, the
// case of a key counts, the first of two equal keys wins, and an absent or empty key gives "".
TEST(FrameInitText, LookupCases) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"|A=1|B=2|", "B", "2"},
      {"|A=1|B=2|", "C", ""},
      {"|A=1|B=2|", "", ""},
      {"A=1", "A", "1"},
      {"|P=x||y|Q=z|", "P", "x|y"},
      {"|P=x||y|Q=z|", "Q", "z"},
      {"|P=x||||y|", "P", "x||y"},
      {"|P=x||", "P", "x|"},
      {"|AB=1|B=2|", "B", "2"},
      {"|b=1|", "B", ""},
      {"|B=1|B=2|", "B", "1"},
      {"|P=x||B=3|B=4|", "B", "3"},
      {"|LockGui=all|DuvoveName=device.xml|", "LockGui", "all"},
      {"LockGui=all|DuvoveName=device.xml", "DuvoveName", "device.xml"},
      {"", "A", ""},
      {"|DuvoveName=duvove.xml|DuvoveLocName=dianavloc.xml|", "DuvoveLocName", "dianavloc.xml"},
      {"|P=x|||", "P", "x|"},
      {"|", "P", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetInitValue(c.text, c.key), c.value) << c.text << " / " << c.key;
}

// Empty text selects the default file names. LockGuiAll ignores case but not a trailing blank, so
// "all " does not lock the whole frame; in the same way "Disabled " leaves the menu bar on.
TEST(FrameInitText, KeysAndDefaults) {
  EXPECT_EQ(DescriptionFileName(""), "duvove.xml");
  EXPECT_EQ(DescriptionFileName("dev.xml"), "dev.xml");
  EXPECT_EQ(LocalizedFileName(""), "dianavloc.xml");
  EXPECT_TRUE(LockGuiAll("ALL"));
  EXPECT_TRUE(LockGuiAll("all"));
  EXPECT_FALSE(LockGuiAll("all "));
  EXPECT_FALSE(LockGuiAll(""));
  EXPECT_FALSE(MenuBarEnabled("DISABLED"));
  EXPECT_TRUE(MenuBarEnabled(""));
  EXPECT_TRUE(MenuBarEnabled("Disabled "));
}

TEST(FrameInitText, RequiresOnline) {
  // The leading number decides: " 1", "01" and "1x" all read as 1. Empty text also counts as
  // online, while "yes", which has no number, does not.
  const std::pair<const char*, bool> cases[] = {{"1", true},  {" 1", true},   {"", true},   {"2", false},
                                                {"0", false}, {"yes", false}, {"1x", true}, {"01", true}};
  for (const auto& [text, online] : cases) EXPECT_EQ(RequiresOnline(text), online) << text;
}

TEST(FrameModuleOptions, Interpretation) {
  // Case counts here, unlike in LockGuiAll: "disabled" leaves the option on.
  EXPECT_FALSE(OptionOn("Disabled"));
  EXPECT_TRUE(OptionOn("disabled"));
  EXPECT_TRUE(OptionOn(""));

  // Values from 1 to 20 are kept and 25 is cut to 20, but "100" falls back to the default 10, as
  // do zero, negative and unreadable texts.
  const std::pair<const char*, int32_t> mru[] = {{"25", 20}, {"5", 5},   {"0", 10}, {"100", 10}, {"", 10},
                                                 {"ab", 10}, {"20", 20}, {"1", 1},  {"-1", 10}};
  for (const auto& [text, n] : mru) EXPECT_EQ(MaxMruDisplays(text), n) << text;

  // Empty and five-character texts give the default 7, whereas "abc" gives 0; "1234" is still
  // taken as it is.
  const std::pair<const char*, int32_t> icon[] = {{"abc", 0}, {"12345", 7}, {"", 7}, {"3", 3}, {"1234", 1234}};
  for (const auto& [text, n] : icon) EXPECT_EQ(UIHelpButtonIconIndex(text), n) << text;
  EXPECT_TRUE(UIHelpButtonEnabled("Enabled"));
  EXPECT_FALSE(UIHelpButtonEnabled(""));

  // Digits are read as hexadecimal with or without "0x", so "255" is 0x255. Text that is no number
  // gives 0x1000000, one above the largest 24-bit colour, so it can't be mistaken for one.
  const std::pair<const char*, uint32_t> colour[] = {
      {"ff0000", 0xFF0000u}, {"SYSTEM", 0x1000000u}, {"word", 0x1000000u},   {"12", 0x12u},
      {"255", 0x255u},       {"", 0x1000000u},       {"system", 0x1000000u}, {"0x1F", 0x1Fu}};
  for (const auto& [text, n] : colour) EXPECT_EQ(HeaderBackgroundColor(text), n) << text;
}

TEST(FrameDataPath, Normalised) {
  // Trailing blanks and repeated separators shrink to exactly one separator, of the kind the path
  // already uses; an empty path becomes a lone backslash.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\dtm\\data\\ ", "C:\\dtm\\data\\"},    {"C:\\dtm\\data", "C:\\dtm\\data\\"},
      {"C:\\dtm\\data\\\\\\", "C:\\dtm\\data\\"}, {"/opt/dtm/data/ ", "/opt/dtm/data/"},
      {"/opt/dtm/data", "/opt/dtm/data/"},        {"", "\\"}};
  for (const auto& [path, normal] : cases) EXPECT_EQ(NormaliseDataPath(path), normal) << path;
}

}  // namespace
