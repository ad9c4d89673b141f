// Tags, keys, labels, bound texts, the byte buffer and dates, row state bits and state tips.
#include <gtest/gtest.h>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"
#include "platform/variant/Variant.h"
#include "stdpages/ItemTags.h"
#include "stdpages/ValueForms.h"

namespace kv::stdpages {
namespace {

TEST(ItemTags, BuildersAndParsersAgree) {
  const struct {
    std::string tag;
    // -1 means that the tag has no such number part; a button tag such as bOk has neither.
    int32_t index, subIndex;
    bool record, editItem, writeAsOne;
  } cases[] = {
      {MakeMenuItemTag("PV", 0), 0, -1, false, false, false},
      {MakeRecordTag("REC", 3, 12), 3, 12, true, false, false},
      {MakeWriteAsOneTag("V", 1, 4), 1, 4, false, false, true},
      {MakeEditItemTag("E", 17), 17, -1, false, true, false},
      {MakeDisplayItemTag("D", 2), 2, -1, false, false, false},
      {MakeMenuItemTag("BIG", 12345), 1234, -1, false, false, false},
      {"bOk", -1, -1, false, false, false},
      {"bCancel", -1, -1, false, false, false},
      {"brvMsg", -1, -1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(GetTagIndex(c.tag), c.index);
    EXPECT_EQ(GetTagSubIndex(c.tag), c.subIndex);
    EXPECT_EQ(IsRecordTag(c.tag), c.record);
    EXPECT_EQ(IsEditItemTag(c.tag), c.editItem);
    EXPECT_EQ(IsWriteAsOneTag(c.tag), c.writeAsOne);
  }
  // The literal texts pin the format itself; the round trips above would still pass if builders
  // and parsers changed together.
  EXPECT_EQ(MakeMenuItemTag("PV", 0), "PV^MenuItem^X0000");
  EXPECT_EQ(MakeRecordTag("R", 3, 12), "R^REC^X0003^I0012");
  EXPECT_EQ(MakeWriteAsOneTag("V", 1, 4), "V^WAO^X0001^I0004");
  EXPECT_EQ(MakeEditItemTag("E", 17), "E^EditItem^X0017");
  EXPECT_EQ(MakeDisplayItemTag("D", 2), "D^DisplayItem^X0002");
}

TEST(ItemTags, NumbersEndAtTheFirstNonDigitAndAMissingNumberRaises) {
  EXPECT_EQ(GetTagIndex("A^X12^I0003"), 12);
  EXPECT_EQ(GetTagSubIndex("A^X12^I3"), 3);
  // ^X without a digit after it raises, whereas a tag with no ^X at all gives -1.
  EXPECT_THROW(GetTagIndex("A^Xyz"), kv::brv::BRVError);
  EXPECT_EQ(TagItemName("PV^MenuItem^X0001"), "PV");
  EXPECT_EQ(TagItemName("plain"), "plain");
}

// A row key is the occurrence, padded to at least two digits, then ^ and the name. Parsing splits
// at the first ^, so 123^A^B gives 123 and A^B.
TEST(RowKeys, RoundTripAndOccurrencesBeyondTwoDigits) {
  int32_t occurrence = -1;
  std::string name;
  EXPECT_EQ(MakeRowKey(1, "PV"), "01^PV");
  ASSERT_TRUE(ParseRowKey("01^PV", occurrence, name));
  EXPECT_EQ(occurrence, 1);
  EXPECT_EQ(name, "PV");
  ASSERT_TRUE(ParseRowKey(MakeRowKey(123, "A^B"), occurrence, name));
  EXPECT_EQ(occurrence, 123);
  EXPECT_EQ(name, "A^B");
  // Refused are the empty key, a key with no number before the ^, one with no ^, and one whose
  // number starts with a letter.
  for (const char* bad : {"", "^PV", "PV", "x1^PV"}) EXPECT_FALSE(ParseRowKey(bad, occurrence, name)) << bad;
}

TEST(Labels, AccessKeysRemoved) {
  // At most one ampersand goes in each case: A&&&B becomes A&&B, not A&B. An ampersand with
  // nothing after it stays.
  const std::pair<const char*, const char*> cases[] = {
      {"&File", "File"}, {"A&&B", "A&B"}, {"A&&&B", "A&&B"}, {"AB&", "AB&"}, {"", ""}, {"&", "&"}, {"&&", "&"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripAccessKeys(in), out) << in;
}

TEST(Formats, HexFormatsAndBoundTexts) {
  EXPECT_TRUE(IsHexFormat("04X"));
  EXPECT_TRUE(IsHexFormat("%x"));
  EXPECT_FALSE(IsHexFormat("6.2f"));
  // A number that is not negative gets a blank where the minus sign would stand, so both forms
  // have equal width.
  EXPECT_EQ(RangeNumberText(0.5), " 0.5");
  EXPECT_EQ(RangeNumberText(-0.5), "-0.5");
  EXPECT_EQ(RangeNumberText(100), " 100");
  EXPECT_EQ(RangeNumberText(0), " 0");
  EXPECT_EQ(ShortenTip(std::string(50, 'a')), std::string(50, 'a'));
  // The limit of 50 counts the kept characters, not the added " ...", so the shortened tip is 54
  // long.
  EXPECT_EQ(ShortenTip(std::string(51, 'a')), std::string(50, 'a') + " ...");
}

TEST(ByteBuffer, LittleEndianFieldsRoundTripThroughTheDouble) {
  ByteBuffer b;
  b.Put(0, 2, 0x1234);
  b.Put(2, 1, 0xAB);
  b.Put(7, 2, 0xFFFF);  // clipped at the end
  EXPECT_EQ(b.Bytes()[0], 0x34);
  EXPECT_EQ(b.Bytes()[1], 0x12);
  // The lowest offset is the least significant byte: 34 12 AB reads as 0xAB1234.
  EXPECT_EQ(b.Get(0, 3), 0xAB1234u);
  // Only byte 7 lies inside the buffer, so a two-byte read there yields that byte alone.
  EXPECT_EQ(b.Get(7, 2), 0xFFu);
  // The double carries the eight raw bytes rather than a converted number, so the byte patterns
  // must match exactly.
  const ByteBuffer back = ByteBuffer::FromDouble(b.ToDouble());
  EXPECT_EQ(back.Bytes(), b.Bytes());
}

// The three octets are day, month and years since 1900, so 121 stands for 2021.
TEST(Dates, DateOctetsAreReadAndWrittenFieldByField) {
  ByteBuffer octets;
  octets.Put(0, 1, 3);    // day
  octets.Put(1, 1, 3);    // month
  octets.Put(2, 1, 121);  // 2021
  const auto date = DateFromOctets(octets);
  ASSERT_TRUE(date);
  kv::DateTimeParts parts;
  ASSERT_TRUE(kv::PartsFromDate(*date, parts));
  EXPECT_EQ(parts.year, 2021);
  EXPECT_EQ(parts.month, 3);
  EXPECT_EQ(parts.day, 3);
  ByteBuffer written;
  ASSERT_TRUE(DateToOctets(*date, written));
  EXPECT_EQ(written.Get(0, 3), octets.Get(0, 3));

  ByteBuffer invalid;
  invalid.Put(0, 1, 31);
  invalid.Put(1, 1, 2);  // 31 February
  invalid.Put(2, 1, 100);
  EXPECT_FALSE(DateFromOctets(invalid));
  DATE outside = 0;
  // 2200 is 300 years after 1900, more than one octet holds. The conversion must refuse it and
  // leave the target buffer as it was.
  ASSERT_TRUE(kv::DateFromParts({2200, 1, 1, 0, 0, 0}, outside));
  ByteBuffer untouched;
  EXPECT_FALSE(DateToOctets(outside, untouched));
  EXPECT_EQ(untouched.Get(0, 8), 0u);
}

TEST(Dates, DateAndTimeRoundTripKeepsItsSevenByteLayout) {
  ByteBuffer octets;
  octets.Put(0, 2, 42000);          // 42 s
  octets.Put(2, 1, 7);              // minute
  octets.Put(3, 1, 13);             // hour
  // The day fills the low five bits and the weekday the upper three: 24 + 5 * 32 = 184. The date
  // carries no weekday field, so writing has to derive it from the date.
  octets.Put(4, 1, 24 | (5 << 5));  // 24th, a Thursday
  octets.Put(5, 1, 12);
  octets.Put(6, 1, 126);   // 2026
  octets.Put(7, 1, 0x5A);  // beyond the layout: kept
  const auto date = DateAndTimeFromOctets(octets);
  ASSERT_TRUE(date);
  ByteBuffer written = ByteBuffer::FromDouble(ByteBuffer().ToDouble());
  // Writing fills seven bytes of an existing buffer; byte 7 is set beforehand to show that it is
  // left alone.
  written.Put(7, 1, 0x5A);
  ASSERT_TRUE(DateAndTimeToOctets(*date, written));
  EXPECT_EQ(written.Bytes(), octets.Bytes());
}

TEST(RowState, BitsFromFactsAndTheKeptOnes) {
  // Default facts give state 0, so each case sets only the facts that differ from a plain row.
  auto facts = [](auto change) {
    RowFacts f;
    change(f);
    return f;
  };
  const struct {
    const char* what;
    // The row's previous state: error bits, 1024 and a marked read-only bit carry over, while
    // brvStateChanged is worked out anew and drops out.
    int32_t old;
    RowFacts facts;
    int32_t expected;
  } cases[] = {
      {"plain writable available", 0, RowFacts{}, 0},
      {"kept error bits", brvStateError | brvStateRangeError | brvStateChanged | 1024, RowFacts{},
       brvStateError | brvStateRangeError | 1024},
      {"read-only mark", brvStateReadOnly | kReadOnlyMark, RowFacts{}, brvStateReadOnly | kReadOnlyMark},
      {"no write handling", 0, facts([](RowFacts& f) { f.writable = false; }), brvStateReadOnly},
      {"dynamic offline page", 0, facts([](RowFacts& f) {
         // An unavailable dynamic value on a page is marked offline and not as needed, unlike the
         // plain unavailable row below.
         f.dynamicClass = true;
         f.pageGiven = true;
         f.available = false;
       }),
       brvStateDynamic | brvStateDynOffline},
      {"dynamic without page", 0, facts([](RowFacts& f) { f.dynamicClass = true; }), brvStateDynamic},
      {"to be written never other error", 0, facts([](RowFacts& f) {
         // A pending write hides the error: brvStateOtherError is not set beside
         // brvStateDataDirty.
         f.toBeWritten = true;
         f.hasError = true;
       }),
       brvStateDataDirty},
      {"error", 0, facts([](RowFacts& f) { f.hasError = true; }), brvStateOtherError},
      {"unchecked default", 0, facts([](RowFacts& f) {
         f.isChecked = false;
         f.isDefault = true;
       }),
       brvStateNeeded | brvStateInitValue},
      {"unavailable", 0, facts([](RowFacts& f) { f.available = false; }), brvStateNeeded},
      {"unavailable local", 0, facts([](RowFacts& f) {
         f.available = false;
         f.localClass = true;
       }),
       0},
      {"unavailable on edit display", 0, facts([](RowFacts& f) {
         f.available = false;
         f.editDisplayPage = true;
       }),
       0},
      {"review", 0, facts([](RowFacts& f) { f.reviewPage = true; }), brvStateReadOnly},
      {"locked data set", 0, facts([](RowFacts& f) { f.dataSetLocked = true; }), brvStateReadOnly},
      {"array to be written", 0, facts([](RowFacts& f) {
         // For an array, a pending write also sets brvStateChanged, and the missing write handling
         // does not add brvStateReadOnly.
         f.isArray = true;
         f.toBeWritten = true;
         f.writable = false;
       }),
       brvStateChanged | brvStateDataDirty},
      {"array default", 0, facts([](RowFacts& f) {
         f.isArray = true;
         f.isDefault = true;
       }),
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(RowState(c.old, c.facts), c.expected) << c.what;
}

// An input error decides the tip before any state bit: a syntax error on a needed row gives 1352,
// not 1301.
TEST(StateTips, InputErrorsFirstThenTheStateBitsInOrder) {
  const struct {
    // With several bits set the first in rank wins: needed and read-only give 1301, not 1303.
    // Another error gives id 0, and brvStateDataDirty alone gives the same 1304 as no bit.
    int32_t error, state, id;
  } cases[] = {
      {brvErrorUnknown, 0, 1350},
      {brvErrorTypeMismatch, 0, 1351},
      {brvErrorSyntax, brvStateNeeded, 1352},
      {brvErrorRange, 0, 1353},
      {brvErrorLength, 0, 1354},
      {brvErrorCharSet, 0, 1355},
      {0, brvStateOtherError | brvStateNeeded, 0},
      {0, brvStateNeeded | brvStateReadOnly, 1301},
      {0, brvStateChanged | brvStateDynamic, 1300},
      {0, brvStateDynamic | brvStateInitValue, 1302},
      {0, brvStateInitValue | brvStateReadOnly, 1305},
      {0, brvStateReadOnly, 1303},
      {0, 0, 1304},
      {0, brvStateDataDirty, 1304},
  };
  for (const auto& c : cases) EXPECT_EQ(StateTipId(c.error, c.state), c.id) << c.error << " " << c.state;
}

}  // namespace
}  // namespace kv::stdpages
