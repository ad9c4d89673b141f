// Matching shown records with a new list of texts.

#include <gtest/gtest.h>

#include "displaycontrols/dtmobjects/EntryMatch.h"
#include "platform/variant/Variant.h"

namespace {

using kv::dtm::CDtmEntryInfo;
using kv::dtm::MatchEntryTexts;

// One row of the list handed to the matcher. The members follow the column order that Rows writes:
// text in column 0, flags in 1, kind in 2.
struct EntryRow {
  const char* text;  // null: an empty element
  int32_t flags;
  int32_t kind;
};

// Builds the two-dimensional array the matcher reads, one line per row and three columns, with
// indexes starting at 0.
Variant Rows(std::initializer_list<EntryRow> rows) {
  SafeArray array(VT_VARIANT, SafeArray::Bound{static_cast<uint32_t>(rows.size()), 0}, SafeArray::Bound{3, 0});
  int32_t i = 0;
  for (const EntryRow& r : rows) {
    // A null text leaves its element unwritten, so the matcher meets an element without a value,
    // which differs from a row whose text is "".
    if (r.text) {
      EXPECT_EQ(array.PutElement(i, 0, Variant(r.text)), S_OK);
    }
    EXPECT_EQ(array.PutElement(i, 1, Variant(r.flags)), S_OK);
    EXPECT_EQ(array.PutElement(i, 2, Variant(r.kind)), S_OK);
    ++i;
  }
  return Variant(std::move(array));
}

// Without the optional arguments the record is a plain one: not a placeholder, and with -1 as the
// group of a record that belongs to none.
CDtmEntryInfo Record(const char* text, bool placeholder = false, int32_t group = -1) {
  CDtmEntryInfo r;
  r.text = text;
  r.placeholder = placeholder ? 1 : 0;
  r.group = group;
  return r;
}

std::vector<std::string> TextsOf(const std::vector<CDtmEntryInfo>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.text);
  return out;
}

TEST(EntryMatch, RecordsThatStayListedKeepTheirTexts) {
  std::vector<CDtmEntryInfo> records = {Record("A"), Record("B")};
  // The result counts replaced texts, not moved ones: B goes from position 1 to 2 because C was
  // inserted, yet the result is 0.
  EXPECT_EQ(MatchEntryTexts(Rows({{"A", 0, 0}, {"C", 0, 0}, {"B", 0, 0}}), records), 0);
  EXPECT_EQ(records[0].textIndex, 0);
  EXPECT_EQ(records[1].textIndex, 2);
  EXPECT_TRUE(records[0].matched && records[1].matched);
}

TEST(EntryMatch, APlaceholderTakesTheTextAtItsDistanceFromAMatchedNeighbour) {
  std::vector<CDtmEntryInfo> records = {Record("A"), Record("X", true), Record("C")};
  // X stands one record after A. A matched text 0, so X tries 0 + 1 = 1, finds D free there and
  // takes it.
  EXPECT_EQ(MatchEntryTexts(Rows({{"A", 0, 0}, {"D", 0, 0}, {"C", 0, 0}}), records), 1);
  EXPECT_EQ(TextsOf(records), (std::vector<std::string>{"A", "D", "C"}));
  EXPECT_TRUE(records[1].changed);
  EXPECT_EQ(records[1].textIndex, 1);
}

TEST(EntryMatch, BothNeighbourPositionsTakenGivesTheFirstFreeText) {
  // Backwards: A (1) + 1 = 2 is B's; forwards: B (2) - 1 = 1 is A's; so the first free text.
  std::vector<CDtmEntryInfo> records = {Record("A"), Record("X", true), Record("B")};
  EXPECT_EQ(MatchEntryTexts(Rows({{"F", 0, 0}, {"A", 0, 0}, {"B", 0, 0}}), records), 1);
  EXPECT_EQ(records[1].text, "F");
  EXPECT_EQ(records[1].textIndex, 0);
}

TEST(EntryMatch, LeftOverPlaceholdersKeepTheirTexts) {
  std::vector<CDtmEntryInfo> records = {Record("X", true), Record("Y", true)};
  // One text for two placeholders: X takes D and is counted, Y finds nothing left and is not.
  EXPECT_EQ(MatchEntryTexts(Rows({{"D", 0, 0}}), records), 1);
  EXPECT_EQ(TextsOf(records), (std::vector<std::string>{"D", "Y"}));
  EXPECT_FALSE(records[1].matched);
}

TEST(EntryMatch, AGroupSharesTexts) {
  std::vector<CDtmEntryInfo> two = {Record("X", true, 1), Record("Y", true, 1)};
  // With enough equal rows each member of the group gets a row of its own, here 0 and 1.
  EXPECT_EQ(MatchEntryTexts(Rows({{"D", 0, 0}, {"D", 0, 0}}), two), 2);
  EXPECT_EQ(two[0].textIndex, 0);
  EXPECT_EQ(two[1].textIndex, 1);
  std::vector<CDtmEntryInfo> one = {Record("X", true, 1), Record("Y", true, 1)};
  // With a single row the second member shares index 0 with the first. Both texts were replaced,
  // so the result is still 2.
  EXPECT_EQ(MatchEntryTexts(Rows({{"D", 0, 0}}), one), 2);
  EXPECT_EQ(one[1].textIndex, 0);
  EXPECT_EQ(TextsOf(one), (std::vector<std::string>{"D", "D"}));
}

TEST(EntryMatch, KindsFlagsAndEmptyElements) {
  std::vector<CDtmEntryInfo> records = {Record("M"), Record("H"), Record("X", true)};
  // Kind 1 marks present without matching; a flagged row is ignored; an empty text is a free text.
  EXPECT_EQ(MatchEntryTexts(Rows({{"M", 0, 1}, {"H", 4, 0}, {"", 0, 0}, {nullptr, 0, 0}, {"Z", 0, 7}}), records), 1);
  EXPECT_TRUE(records[0].present);
  EXPECT_FALSE(records[0].matched);
  EXPECT_FALSE(records[1].matched);
  // The listed empty text really replaces "X", so the record counts as changed even though nothing
  // is left to show.
  EXPECT_EQ(records[2].text, "");
  EXPECT_TRUE(records[2].changed);
}

TEST(EntryMatch, PresentFollowsMatchedTexts) {
  std::vector<CDtmEntryInfo> records = {Record("X", true), Record("D"), Record("Q")};
  // The forward position of X (0 - 1) is outside: X takes the first free text, E.
  EXPECT_EQ(MatchEntryTexts(Rows({{"D", 0, 0}, {"E", 0, 0}}), records), 1);
  EXPECT_EQ(records[0].text, "E");
  // X counts as present although its old text was not listed, because present is judged by the
  // text it took over.
  EXPECT_TRUE(records[0].present && records[1].present);
  EXPECT_FALSE(records[2].present);
  EXPECT_FALSE(records[2].matched);  // not a placeholder and not in a group: keeps its text
}

TEST(EntryMatch, WrongValuesAndNoRecords) {
  std::vector<CDtmEntryInfo> none;
  EXPECT_EQ(MatchEntryTexts(Rows({{"A", 0, 0}}), none), -1);
  std::vector<CDtmEntryInfo> records = {Record("A")};
  // Set beforehand so that the last check can tell an early return from a run that reset the
  // record.
  records[0].matched = 1;
  // A value that is no array gives the same -1 as an empty record list.
  EXPECT_EQ(MatchEntryTexts(Variant("A"), records), -1);
  EXPECT_TRUE(records[0].matched);  // unchanged
}

}  // namespace
