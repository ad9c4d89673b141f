/*
 * Checks the conversion helpers of the reader on their own, without files or a model. Most tests
 * run a table of inputs and expected results through one function and print the input when a row
 * fails. The rows concentrate on the edges: unknown kinds and sizes, letter case, numbers out of
 * range, and bars inside init strings.
 */
#include "guixml/GuiXmlTypes.h"
#include "guixml/IGuiXmlModel.h"
#include "guixml/ModelItems.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::guixml {
namespace {

TEST(GuiXmlTypes, VarTypeOfFollowsKindAndSize) {
  struct Case {
    int32_t kind, bits, code;
  };
  // For sized kinds the bit count picks the code, and other sizes fall to the widest one: kind 2
  // gives 5 for 24 bits but 6 for both 32 and 0. Kinds without a data type, -1 included, give 0.
  const Case cases[] = {
      {0, 32, 1},   {1, 64, 2},  {2, 8, 3},    {2, 16, 4},   {2, 24, 5},   {2, 32, 6},   {2, 0, 6},
      {3, 8, 7},    {3, 16, 8},  {3, 24, 9},   {3, 32, 10},  {3, 64, 10},  {4, 8, 12},   {4, 16, 13},
      {4, 24, 14},  {4, 32, 15}, {5, 8, 16},   {5, 16, 17},  {5, 24, 18},  {5, 40, 19},  {6, 8, 24},
      {7, 256, 26}, {8, 96, 26}, {10, 16, 25}, {14, 32, 20}, {15, 48, 21}, {17, 48, 21}, {16, 56, 22},
      {9, 64, 0},   {11, 8, 0},  {12, 8, 0},   {13, 8, 0},   {18, 64, 0},  {19, 32, 0},  {-1, 8, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VarTypeOf(c.kind, c.bits), c.code) << c.kind << "/" << c.bits;
}

TEST(GuiXmlTypes, DataTypeTextsAreExact) {
  EXPECT_EQ(VarTypeFromText("DD_INT16"), TYPE_DD_INT16);
  EXPECT_EQ(VarTypeFromText("dd_int16"), TYPE_UNKNOWN);
  EXPECT_EQ(VarTypeFromText("DD_PASSWORD"), TYPE_DD_PASSWORD);
  EXPECT_EQ(VarTypeFromText("DD_VISIBLE_STR_PACKED"), TYPE_DD_VISIBLE_STR_PACKED);
  EXPECT_EQ(VarTypeFromText("DD_BITSTRING"), TYPE_UNKNOWN);
  for (int t = 0; t <= TYPE_DD_PASSWORD; ++t) {
    const auto text = VarTypeText(static_cast<VarType>(t));
    // Codes without a text are skipped; the others must survive the way to text and back.
    if (!text.empty()) {
      EXPECT_EQ(VarTypeFromText(text), t);
    }
  }
}

TEST(GuiXmlTypes, DecimalAndBooleanTexts) {
  struct Dec {
    const char* text;
    int32_t value;
  };
  // Reading stops at the first character that is no digit, so "0x1F" is 0. Values out of range are
  // clamped to the int32_t limits.
  const Dec decimals[] = {{"12abc", 12},
                          {"abc", 0},
                          {"-3", -3},
                          {"  42", 42},
                          {"0x1F", 0},
                          {"+7", 7},
                          {"", 0},
                          {"99999999999", std::numeric_limits<int32_t>::max()},
                          {"-99999999999", std::numeric_limits<int32_t>::min()},
                          {"-2147483648", std::numeric_limits<int32_t>::min()},
                          {"007", 7}};
  for (const Dec& d : decimals) EXPECT_EQ(DecimalValue(d.text), d.value) << d.text;
  struct Bool {
    const char* text;
    bool value;
  };
  // False is "false" in any letter case or exactly "0". Everything else here is true, even the
  // empty text and "0" after a blank.
  const Bool bools[] = {{"FALSE", false}, {"false", false}, {"FaLsE", false}, {"0", false}, {" 0", true},
                        {"NO", true},     {"", true},       {"TRUE", true},   {"1", true}};
  for (const Bool& b : bools) EXPECT_EQ(BooleanText(b.text), b.value) << b.text;
}

TEST(GuiXmlTypes, InitStringValues) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // The text is searched as if enclosed in bars, for "|key=". Thus "b" does not match inside
  // "ab=1", and "a=1|" becomes "|a=1||", whose final pair reads as one bar and gives "1|".
  const Case cases[] = {
      {"a=1|b=x||y|c=3", "a", "1"},
      {"a=1|b=x||y|c=3", "b", "x|y"},
      {"a=1|b=x||y|c=3", "c", "3"},
      {"a=1|b=x||y|c=3", "d", ""},
      {"a=1|", "a", "1|"},
      {"|a=1|b=2", "b", "2"},
      {"|a=1|b=2", "a", "1"},
      {"", "a", ""},
      {"a=1", "", ""},
      {"A=1", "a", ""},
      {"ab=1|b=2", "b", "2"},
      {"HelpApplication=viewer.exe|HelpParameter=/page||x", "HelpParameter", "/page|x"},
      {"XMLFile=duvove.xml|LocalizedXMLFile=dianavloc.xml", "LocalizedXMLFile", "dianavloc.xml"},
      {"k=a||||b", "k", "a||b"},
      {"k=", "k", ""},
      // Init texts as the frame's configuration writes them (the enclosing bars are the rule's own).
      {"A=1|B=2", "B", "2"},
      {"A=1|B=2", "C", ""},
      {"A=1|B=2", "", ""},
      {"P=x||y|Q=z", "P", "x|y"},
      {"P=x||y|Q=z", "Q", "z"},
      {"P=x||||y", "P", "x||y"},
      {"P=x|", "P", "x|"},
      {"AB=1|B=2", "B", "2"},
      {"b=1", "B", ""},
      {"P=x||B=3|B=4", "B", "3"},
      {"|A=1|B=2|", "B", "2|"},
  };
  for (const Case& c : cases) EXPECT_EQ(InitStringValue(c.text, c.key), c.value) << c.text << " / " << c.key;
}

}  // namespace
}  // namespace kv::guixml
