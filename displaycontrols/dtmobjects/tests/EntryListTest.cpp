// Enumeration entries: filling, valid subsets by key and by text, lookups, display texts of
// list values, and the widest entry.

#include <gtest/gtest.h>

#include "displaycontrols/dtmobjects/DtmItemObject.h"
#include "genericframe/testsupport/MeasureFakes.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/variant/Variant.h"

namespace {

using kv::dtm::CDtmEntryList;
using kv::dtm::CDtmListObject;

// One table row; the fields are in the order of the columns 0 to 3.
struct Row {
  const char* text;
  int32_t key;
  const char* second;
  const char* third;
};

// Builds the two-dimensional VARIANT table that SetEntries takes, one row per entry and four
// columns, with both lower bounds 0.
Variant Table(std::initializer_list<Row> rows) {
  SafeArray array(VT_VARIANT, SafeArray::Bound{static_cast<uint32_t>(rows.size()), 0}, SafeArray::Bound{4, 0});
  int32_t i = 0;
  for (const Row& r : rows) {
    EXPECT_EQ(array.PutElement(i, 0, Variant(r.text)), S_OK);
    EXPECT_EQ(array.PutElement(i, 1, Variant(r.key)), S_OK);
    EXPECT_EQ(array.PutElement(i, 2, Variant(r.second)), S_OK);
    EXPECT_EQ(array.PutElement(i, 3, Variant(r.third)), S_OK);
    ++i;
  }
  return Variant(std::move(array));
}

// A VT_I4 array, the form that SetValidEntries takes in mode 1.
Variant Keys(std::initializer_list<int32_t> keys) {
  SafeArray array(VT_I4, static_cast<uint32_t>(keys.size()));
  int32_t i = 0;
  for (int32_t k : keys) EXPECT_EQ(array.PutElement(i++, Variant(k)), S_OK);
  return Variant(std::move(array));
}

// A VT_BSTR array of "key:text" strings, the form for mode 2.
Variant Texts(std::initializer_list<const char*> texts) {
  SafeArray array(VT_BSTR, static_cast<uint32_t>(texts.size()));
  int32_t i = 0;
  for (const char* t : texts) EXPECT_EQ(array.PutElement(i++, Variant(t)), S_OK);
  return Variant(std::move(array));
}

std::vector<int32_t> ValidKeys(const CDtmEntryList& list) {
  std::vector<int32_t> keys;
  for (const auto& e : list.ValidEntries()) keys.push_back(e.key);
  return keys;
}

// The keys 1, 3 and 5 differ from the positions 0, 1 and 2, so a mix-up of key and position shows
// in the tests.
const auto kEntries = {Row{"Off", 1, "", "Off"}, Row{"Current", 3, "mA", "Current"}, Row{"On", 5, "", "On"}};

TEST(EntryList, DisplayTextsByMode) {
  CDtmEntryList list;
  EXPECT_EQ(list.SetEntries(Table(kEntries), 1), 1);
  std::string text;
  EXPECT_EQ(list.GetText(1, &text), 0);
  // Mode 1 puts the second column before the name, mode 0 leaves it out. Either way the display
  // text begins with a blank.
  EXPECT_EQ(text, " mA Current");
  list.SetEntries(Table(kEntries), 0);
  list.GetText(1, &text);
  EXPECT_EQ(text, " Current");
  // Position 3 equals the count and is already out of range.
  EXPECT_EQ(list.GetText(3, &text), 1);
  EXPECT_EQ(list.GetText(-1, &text), 1);
}

TEST(EntryList, AValueOfAnotherTypeEmptiesBothLists) {
  CDtmEntryList list;
  list.SetEntries(Table(kEntries), 1);
  list.TakeChanged();
  // The result is 1, as for a good table, so only the emptied lists and the change flag tell the
  // two apart.
  EXPECT_EQ(list.SetEntries(Variant(int32_t{4}), 1), 1);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.AllEntries().empty());
  // Reading the flag clears it, hence false on the second call.
  EXPECT_TRUE(list.TakeChanged());
  EXPECT_FALSE(list.TakeChanged());
}

TEST(EntryList, ValidEntriesByKeyKeepArrayOrderAndRepeats) {
  CDtmEntryList list;
  list.SetEntries(Table(kEntries), 0);
  // The valid list follows the given keys: 3 appears twice, and 9, which no entry has, is skipped
  // without an error.
  EXPECT_EQ(list.SetValidEntries(Keys({3, 1, 3, 9}), 1), 0);
  EXPECT_EQ(ValidKeys(list), (std::vector<int32_t>{3, 1, 3}));
  std::string text;
  list.GetText(0, &text);
  EXPECT_EQ(text, " Current");
  EXPECT_EQ(list.AllEntries()[2].selected, 0);
}

TEST(EntryList, ValidEntriesByTextKeepEntryOrder) {
  CDtmEntryList list;
  list.SetEntries(Table(kEntries), 0);
  // A text counts only with a numeric key and the entry's whole text. "1:Off  " passes because
  // trailing blanks are ignored; "3:Current2" does not. The result is 1, 5 although 5 was given
  // first.
  EXPECT_EQ(list.SetValidEntries(Texts({"5:On", "1:Off  ", ":On", "5:", "x:On", "3:Current2"}), 2), 0);
  EXPECT_EQ(ValidKeys(list), (std::vector<int32_t>{1, 5}));
}

TEST(EntryList, OtherModesAndArraysChangeNothing) {
  CDtmEntryList list;
  list.SetEntries(Table(kEntries), 0);
  list.TakeChanged();
  // Each mode accepts only its own array type. A mismatch returns 1 and leaves entries and change
  // flag as they were.
  EXPECT_EQ(list.SetValidEntries(Keys({1}), 2), 1);
  EXPECT_EQ(list.SetValidEntries(Texts({"1:Off"}), 1), 1);
  EXPECT_EQ(list.SetValidEntries(Variant(int32_t{1}), 1), 1);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_FALSE(list.TakeChanged());
}

TEST(EntryList, FindByText) {
  CDtmEntryList list;
  list.SetEntries(Table(kEntries), 0);
  int32_t position = -7;
  // A miss must leave the position alone, so -7 survives all of these. "5: On" fails because the
  // blank after the colon counts as part of the text.
  const char* misses[] = {":On", "5:", "On", "x:On", "", "5: On"};
  for (const char* t : misses) EXPECT_EQ(list.FindIndexByText(t, &position), 1) << t;
  EXPECT_EQ(position, -7);
  // Outer blanks and a plus sign before the key are accepted.
  EXPECT_EQ(list.FindIndexByText(" +5:On \t", &position), 0);
  EXPECT_EQ(position, 2);
}

TEST(EntryList, KeysAndTexts) {
  CDtmEntryList list;
  list.SetEntries(Table({{"A", 1, "", ""}, {"B", 2, "", ""}, {"A", 3, "", ""}}), 0);
  int32_t key = 0;
  EXPECT_EQ(list.GetKey(2, &key), 0);
  EXPECT_EQ(key, 3);
  EXPECT_EQ(list.GetKey(3, &key), 1);  // a position equal to the count
  // The comparison is with the display text, including its leading blank; a bare "A" finds
  // nothing.
  EXPECT_EQ(list.GetKeyByText(" A", &key), 0);
  EXPECT_EQ(key, 3);  // the last match wins
  EXPECT_EQ(list.GetKeyByText("A", &key), 1);
  std::string text;
  EXPECT_EQ(list.GetTextByKey(2, &text), 0);
  EXPECT_EQ(text, " B");
  EXPECT_EQ(list.GetTextByKey(9, &text), 1);
  // All three texts are equally long, and the first one is kept.
  EXPECT_EQ(list.GetLongestText(&text), 1);
  EXPECT_EQ(text, " A");
  CDtmEntryList empty;
  EXPECT_EQ(empty.GetKey(0, &key), 1);
  empty.GetLongestText(&text);
  EXPECT_EQ(text, "");
}

TEST(ListObject, FormatListValueByType) {
  using namespace kv::guixml;
  CDtmListObject list;
  list.entries.SetEntries(Table({{"One", 1, "", ""}, {"Two", 2, "", ""}, {"Four", 4, "", ""}}), 0);
  std::string text = "old";
  list.varType = TYPE_DD_BIT_ENUM8;
  // 6 contains the bits of both "Two" (2) and "Four" (4), but the text is that of the later entry
  // alone. 8 matches no entry and gives an empty text, still with S_OK.
  EXPECT_EQ(list.FormatListValue(&text, Variant(int32_t{6})), S_OK);
  EXPECT_EQ(text, " Four");
  EXPECT_EQ(list.FormatListValue(&text, Variant(int32_t{8})), S_OK);
  EXPECT_EQ(text, "");
  list.varType = TYPE_DD_ENUM16;
  EXPECT_EQ(list.FormatListValue(&text, Variant(int32_t{2})), 0);
  EXPECT_EQ(text, " Two");
  // Unlike the bit type, an enumeration value without an entry returns 1; the old text is cleared.
  EXPECT_EQ(list.FormatListValue(&text, Variant(int32_t{3})), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(list.FormatListValue(&text, Variant("x")), DISP_E_TYPEMISMATCH);
  list.varType = TYPE_DD_PASSWORD;
  // One star for each character.
  EXPECT_EQ(list.FormatListValue(&text, Variant("abc")), S_OK);
  EXPECT_EQ(text, "***");
}

TEST(ListObject, EnumerationStates) {
  using namespace kv::guixml;
  CDtmListObject list;
  int32_t state = -1;
  list.varType = TYPE_DD_ENUM32;
  // With ENUM32 a failed conversion leaves the state untouched. ENUM24 below returns the same
  // failure but sets 13.
  EXPECT_EQ(list.GetValueState(&state, Variant("x")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(state, -1);
  EXPECT_EQ(list.GetValueState(&state, Variant(int32_t{0})), S_OK);
  EXPECT_EQ(state, 12);
  list.varType = TYPE_DD_ENUM24;  // goes to the item's rule
  EXPECT_EQ(list.GetValueState(&state, Variant("x")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(state, 13);
}

TEST(ListObject, WidestEntryIsMeasuredOnceAfterEachChange) {
  kv::gftest::FakeMeasurer measurer;
  CDtmListObject list;
  list.entries.SetEntries(Table(kEntries), 1);
  int32_t width = 0;
  EXPECT_EQ(list.GetMaxEntryWidth(&measurer, &width), S_OK);
  EXPECT_EQ(width, 110);  // " mA Current"
  EXPECT_EQ(measurer.calls, 3);
  EXPECT_EQ(list.GetMaxEntryWidth(&measurer, &width), S_OK);
  EXPECT_EQ(measurer.calls, 3);
  EXPECT_EQ(width, 110);
  // A new valid subset discards the remembered width; " Off" alone then gives 40.
  list.SetValidEntries(Keys({1}), 1);
  EXPECT_EQ(list.GetMaxEntryWidth(&measurer, &width), S_OK);
  EXPECT_EQ(width, 40);
}

TEST(ListObject, ManyEntriesMeasureTheLongestTextOnly) {
  kv::gftest::FakeMeasurer measurer;
  // With 17 entries only the longest text is measured, where the 3 entries above were measured one
  // by one.
  SafeArray array(VT_VARIANT, SafeArray::Bound{17, 0}, SafeArray::Bound{4, 0});
  for (int32_t i = 0; i < 17; ++i) {
    EXPECT_EQ(array.PutElement(i, 0, Variant(i == 5 ? "Longest" : "e")), S_OK);
    EXPECT_EQ(array.PutElement(i, 1, Variant(i)), S_OK);
  }
  measurer.widths[" Longest"] = 100;
  CDtmListObject list;
  list.entries.SetEntries(Variant(std::move(array)), 0);
  int32_t width = 0;
  EXPECT_EQ(list.GetMaxEntryWidth(&measurer, &width), S_OK);
  // The measured 100 plus a margin of 15.
  EXPECT_EQ(width, 115);
  EXPECT_EQ(measurer.calls, 1);
  kv::dtm::CDtmItemObject item;
  // A plain item has no entries, so the earlier 115 is overwritten with 0.
  EXPECT_EQ(item.GetMaxEntryWidth(&measurer, &width), S_OK);
  EXPECT_EQ(width, 0);
}

}  // namespace
