/*
 * Checks three containers of CDDCommonVariant values: CVBCollection, keyed and able to draw its
 * own keys, CDDValueList, ordered by position, and CDDValueSet, ordered by key. The automatic keys
 * come from one counter shared by the CVBCollection objects of the process, so the tests read it
 * first and expect numbers relative to that value. Serialize writes a class signature ahead of the
 * body, but Deserialize starts behind it; the tests therefore read or skip those four bytes before
 * they call it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/TextUtilities.h"

namespace {

// The automatic key that the next draw gives.
CStrPP NextKey() { return CStrPP(CVBCollection_makeKey::mCounter.load()); }

// Lists the keys in iteration order, so comparing two results also compares the order of the
// entries.
std::vector<std::string> Keys(const CVBCollection& c) {
  std::vector<std::string> keys;
  for (auto it = c.getcBegin(); it != c.getcEnd(); ++it) {
    keys.push_back(it->first.str());
  }
  return keys;
}

// A missing key gives a null item. It is turned into -999, a number the tests do not store, so
// that a failure appears as a wrong value and not as a crash.
int32_t IntAt(const CVBCollection& c, const char* key) {
  const CDDCommonVariant* v = c.getcItem(key);
  return v ? v->getInt() : -999;
}

TEST(CVBCollection, ValuesWithoutKeyGetConsecutiveAutomaticKeys) {
  // The counter holds the number of the next draw. If it stands at 5, a gets the keys "5" and "6"
  // and b gets "7": the numbering goes on across collections.
  const int32_t first = CVBCollection_makeKey::mCounter.load();
  CVBCollection a;
  a.Add(CDDCommonVariant(10));
  a.Add(CDDCommonVariant(11));
  CVBCollection b;
  b.Add(CDDCommonVariant(12));

  EXPECT_EQ(IntAt(a, CStrPP(first)), 10);
  EXPECT_EQ(IntAt(a, CStrPP(first + 1)), 11);
  EXPECT_EQ(IntAt(b, CStrPP(first + 2)), 12);
  EXPECT_EQ(a.getCount(), 2);
  EXPECT_EQ(CVBCollection_makeKey::mCounter.load(), first + 3);
}

// The same value gets two different numbers, so a key says nothing about its value. The call
// operator and make_key draw from the same counter.
TEST(CVBCollection, KeyMakerIgnoresTheValue) {
  const int32_t first = CVBCollection_makeKey::mCounter.load();
  CVBCollection_makeKey maker;
  EXPECT_EQ(maker(CDDCommonVariant("x")), first);
  EXPECT_EQ(CVBCollection_makeKey::make_key(CDDCommonVariant("x")), first + 1);
}

TEST(CVBCollection, AutomaticKeyMeetingACallersKey) {
  CVBCollection c;
  // Takes the number the next draw will give and uses it as a caller's key, so the Add without a
  // key below must collide with it.
  const CStrPP taken = NextKey();
  c.Add(taken, CDDCommonVariant(5));
  try {
    c.Add(CDDCommonVariant(6));
    FAIL() << "duplicate key accepted";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80070057u);
    EXPECT_EQ(e.getErrorSource().str(), "DDCommonSet.Add");
    EXPECT_EQ(e.getErrorDescription().str(), "Set Required unique key value!");
  }
  EXPECT_EQ(c.getCount(), 1);
  // The refused Add leaves the entry that was there first.
  EXPECT_EQ(IntAt(c, taken), 5);

  // The failed draw stays consumed: the next value gets the number after it.
  const CStrPP next = CStrPP(std::stoi(taken.str()) + 1);
  EXPECT_EQ(NextKey().str(), next.str());
  c.Add(CDDCommonVariant(7));
  EXPECT_EQ(IntAt(c, next), 7);
}

// Add refuses a key that exists, Insert replaces its value. Remove with a value does not look for
// that value: it draws a key like Add does, finds nothing under it and still uses up the number.
TEST(CVBCollection, InsertReplacesAndRemoveByValueDrawsANumber) {
  CVBCollection c;
  const CStrPP key = NextKey();
  c.Add(key, CDDCommonVariant(1));
  c.Insert(CDDCommonVariant(2));  // draws `key` and replaces the value there
  EXPECT_EQ(c.getCount(), 1);
  EXPECT_EQ(IntAt(c, key), 2);

  c.Add(CDDCommonVariant(3));
  const int32_t before = CVBCollection_makeKey::mCounter.load();
  c.Remove(CDDCommonVariant(3));  // a fresh key: nothing to remove
  EXPECT_EQ(c.getCount(), 2);
  EXPECT_EQ(CVBCollection_makeKey::mCounter.load(), before + 1);

  c.Remove(key);
  EXPECT_EQ(c.getCount(), 1);
  // Removing an unknown key is no error and changes nothing.
  c.Remove("no such key");
  EXPECT_EQ(c.getCount(), 1);
}

TEST(CVBCollection, UnionAddsUnderNewKeys) {
  CVBCollection other;
  other.Add("a", CDDCommonVariant(1));
  other.Add("b", CDDCommonVariant(2));
  other.Add("c", CDDCommonVariant(3));
  CVBCollection c;
  c.Add("a", CDDCommonVariant(100));

  const int32_t first = CVBCollection_makeKey::mCounter.load();
  // The other collection's keys are not taken over. Its "a" therefore neither collides with nor
  // replaces the "a" here, and 1 + 3 entries make 4.
  c.Union(other);
  EXPECT_EQ(c.getCount(), 4);
  EXPECT_EQ(IntAt(c, "a"), 100);
  // Copies in the other's iteration order (a, b, c) under three new numbers.
  EXPECT_EQ(IntAt(c, CStrPP(first)), 1);
  EXPECT_EQ(IntAt(c, CStrPP(first + 1)), 2);
  EXPECT_EQ(IntAt(c, CStrPP(first + 2)), 3);
  EXPECT_EQ(CVBCollection_makeKey::mCounter.load(), first + 3);

  // Source and target are the same object: the copies must not be walked in turn, so 4 entries
  // become 8 and the loop ends.
  c.Union(c);  // with itself: each value once more
  EXPECT_EQ(c.getCount(), 8);
}

TEST(CVBCollection, EqualValuesUnderDifferentKeysCompareEqual) {
  // (Values of one type: comparing an Integer with a String is an error of the value.)
  CVBCollection a;
  a.Add("k1", CDDCommonVariant(1));
  a.Add("k2", CDDCommonVariant(2));
  CVBCollection b;
  b.Add("k7", CDDCommonVariant(2));
  b.Add("k9", CDDCommonVariant(1));
  // Equality looks at the values, not at the keys or their order: 1, 2 against 2, 1 is equal.
  EXPECT_TRUE(a == b);
  // Replaces the 1 under "k9", which leaves the values 2 and 3 against 1 and 2.
  b.Insert(CStrPP("k9"), CDDCommonVariant(3));
  EXPECT_FALSE(a == b);

  CVBCollection copy(a);
  EXPECT_EQ(Keys(copy), Keys(a));
  EXPECT_TRUE(copy == a);
}

TEST(CVBCollection, WriteAndReadKeepTheKeys) {
  CVBCollection c;
  c.Add("a", CDDCommonVariant(1));
  c.Add("b", CDDCommonVariant("two"));
  const int32_t before = CVBCollection_makeKey::mCounter.load();

  std::stringstream stream;
  c.Serialize(stream);
  // Neither writing nor reading draws a number, since the keys travel in the stream.
  EXPECT_EQ(CVBCollection_makeKey::mCounter.load(), before);

  // Takes the signature off the stream; Deserialize expects the version next.
  EXPECT_EQ(ReadInt32(stream), 529);
  CVBCollection back;
  back.Deserialize(stream);
  EXPECT_EQ(Keys(back), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(IntAt(back, "a"), 1);
  EXPECT_EQ(back.getcItem("b")->getString().str(), "two");
  EXPECT_EQ(CVBCollection_makeKey::mCounter.load(), before);
}

// "a" and "02" share a bucket: the collection read back must still hand DDPrintF its values in
// the order of the collection written.
TEST(CVBCollection, ReadBackKeepsTheOrderThatFormattingUses) {
  CVBCollection c;
  c.Add("a", CDDCommonVariant(1));
  c.Add("02", CDDCommonVariant(2));
  std::stringstream stream;
  c.Serialize(stream);
  EXPECT_EQ(ReadInt32(stream), 529);
  CVBCollection back;
  back.Deserialize(stream);

  // The order among entries of one bucket depends on how they were inserted, so reading them back
  // one by one could turn it round. Formatting by position would then swap the two values.
  EXPECT_EQ(Keys(back), Keys(c));
  EXPECT_EQ(DDPrintF(CStrPP("%{0}/%{1}"), back).str(), DDPrintF(CStrPP("%{0}/%{1}"), c).str());
  std::stringstream again;
  back.Serialize(again);
  // str() gives the stream's whole content, including the signature already read, so two complete
  // forms are compared.
  EXPECT_EQ(again.str(), stream.str());
}

TEST(CVBCollection, BinaryFormOfOneEntry) {
  CVBCollection c;
  c.Add("k", CDDCommonVariant(7));
  std::stringstream stream;
  c.Serialize(stream);
  const std::string bytes = stream.str();
  // signature 529, version 1, count 1, key "k" (length 1, 'k', NUL), value 49, 1, tag 3,
  // flag 0, 8 value bytes.
  const std::string expected(
      "\x11\x02\0\0"
      "\x01\0\0\0"
      "\x01\0\0\0"
      "\x01\0\0\0"
      "k\0"
      "\x31\0\0\0"
      "\x01\0\0\0"
      "\x03\0\0\0"
      "\0"
      "\x07\0\0\0\0\0\0\0",
      4 + 4 + 4 + 4 + 2 + 4 + 4 + 4 + 1 + 8);
  // The expected text is built with an explicit length, because a literal alone would end at its
  // first NUL.
  EXPECT_EQ(bytes, expected);
}

TEST(CVBCollection, ReadingKeepsEntriesAndRefusesDamagedStreams) {
  CVBCollection source;
  source.Add("a", CDDCommonVariant(1));
  std::stringstream stream;
  source.Serialize(stream);
  const std::string bytes = stream.str();

  {  // Read into a collection that holds the same key: duplicate-key error.
    CVBCollection target;
    target.Add("a", CDDCommonVariant(9));
    std::stringstream in(bytes.substr(4));
    // Reading adds to the entries already present under the same rule as Add, so an existing key
    // is refused and its value 9 stays.
    EXPECT_THROW(target.Deserialize(in), ECommonException);
    EXPECT_EQ(IntAt(target, "a"), 9);
  }
  {  // Read into a collection with other keys: old and read entries together.
    CVBCollection target;
    target.Add("z", CDDCommonVariant(9));
    std::stringstream in(bytes.substr(4));
    target.Deserialize(in);
    EXPECT_EQ(target.getCount(), 2);
  }
  // Every truncation of the body fails with the stream error, never silently.
  for (size_t cut = 4; cut < bytes.size(); ++cut) {
    CVBCollection target;
    std::stringstream in(bytes.substr(4, cut - 4));
    EXPECT_THROW(target.Deserialize(in), ESerializeException) << "cut at " << cut;
  }
  {  // A value framed with a wrong signature.
    // Offset 18 is the first byte of the value: signature, version, count and key length take 16
    // bytes, the key and its NUL two. Changing 0x31 to 0x32 damages the value's own signature.
    std::string damaged = bytes;
    damaged[4 + 4 + 4 + 4 + 2] = 0x32;
    CVBCollection target;
    std::stringstream in(damaged.substr(4));
    try {
      target.Deserialize(in);
      FAIL() << "wrong signature accepted";
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
      EXPECT_EQ(e.getErrorDescription().str(), "CDDCommonSet::Read(istream& stream)");
    }
  }
  {  // An impossible count.
    std::string damaged = bytes;
    // Bytes 8 to 11 hold the count, low byte first. Setting the lowest and the highest gives
    // 0x7F00007F, over two billion entries, which the short stream cannot supply.
    damaged[8] = '\x7f';
    damaged[11] = '\x7f';
    CVBCollection target;
    std::stringstream in(damaged.substr(4));
    EXPECT_THROW(target.Deserialize(in), ESerializeException);
  }
}

TEST(CVBCollection, TextFormsAndErrors) {
  CVBCollection c;
  EXPECT_EQ(c.ToString(1).str(), "SET{Count:0}");
  c.Add("a", CDDCommonVariant(1));
  c.Add("b", CDDCommonVariant("x"));
  // The argument sets the detail: 0 gives nothing, 1 the count, 2 the count and the values. The
  // keys are not shown.
  EXPECT_EQ(c.ToString(0).str(), "");
  EXPECT_EQ(c.ToString(1).str(), "SET{Count:2}");
  EXPECT_EQ(c.ToString(2).str(), "SET{Count:2, Items:map{1, x}}");

  std::ostringstream xml;
  c.ToXML(xml);
  EXPECT_EQ(xml.str(), "");  // no wrapper; values write no XML of their own

  EXPECT_EQ(c.getClassType(), 529);
  EXPECT_EQ(CVBCollection::ClassType, i_enumVBCollectionSign);
  try {
    c.FromString("x");
    FAIL();
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80004001u);
    EXPECT_EQ(e.getErrorSource().str(), "CDDCommonSet.FromString");
  }
}

TEST(CVBCollection, CounterWrapsWithoutOverflow) {
  // The counter is shared, so its value is saved here and stored back before the checks; otherwise
  // later tests would go on from the wrapped number.
  const int32_t saved = CVBCollection_makeKey::mCounter.load();
  CVBCollection_makeKey::mCounter.store(INT32_MAX);
  CVBCollection c;
  c.Add(CDDCommonVariant(1));
  c.Add(CDDCommonVariant(2));
  CVBCollection_makeKey::mCounter.store(saved);
  EXPECT_EQ(IntAt(c, "2147483647"), 1);
  // The number after INT32_MAX is INT32_MIN, so the counter goes on with negative keys.
  EXPECT_EQ(IntAt(c, "-2147483648"), 2);
}

// ---- CDDValueList ------------------------------------------------------------------------------------

TEST(CDDValueList, EmptyListForms) {
  CDDValueList list;
  std::ostringstream xml;
  list.ToXML(xml);
  EXPECT_EQ(xml.str(), "<VALUE_LIST></VALUE_LIST>");

  std::stringstream stream;
  list.Serialize(stream);
  // Twelve bytes: the signature 256 with its low byte first, version 1 and a count of 0.
  EXPECT_EQ(stream.str(), std::string("\0\x01\0\0"
                                      "\x01\0\0\0"
                                      "\0\0\0\0",
                                      12));
  EXPECT_EQ(CDDValueList::ClassType, 256);
}

TEST(CDDValueList, RoundTripKeepsOrder) {
  CDDValueList list;
  list.Add(CDDCommonVariant(3));
  list.Add(CDDCommonVariant("b"));
  // Positions given to Add count from 1 while getcItem counts from 0: 1.5 goes in before the 3 and
  // is then read back as item 0.
  list.Add(CDDCommonVariant(1.5), 1);  // before the first
  std::stringstream stream;
  list.Serialize(stream);
  ASSERT_EQ(ReadInt32(stream), 256);
  CDDValueList back;
  back.Add(CDDCommonVariant(99));  // discarded by the read
  // Unlike CVBCollection, the list replaces its content when it reads, so the 99 is gone and the
  // count is 3.
  back.Deserialize(stream);
  ASSERT_EQ(back.getCount(), 3);
  EXPECT_TRUE(back == list);
  EXPECT_EQ(back.getcItem(0)->getDouble(), 1.5);
  EXPECT_EQ(back.getcItem(2)->getString().str(), "b");
  EXPECT_EQ(back.ToString(2).str(), "LIST{Count:3, Items:vector{1.5, 3, b}}");
}

// ---- CDDValueSet -------------------------------------------------------------------------------------

class TestValueSet : public CDDValueSet {
public:
  void ToXML(std::ostream&) const override {}
  // Answers with the ClassType inherited from CDDValueSet; the stream written in the test below
  // begins with 520.
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }
};

TEST(CDDValueSet, KeysAscendAndReadReplacesTheContent) {
  TestValueSet set;
  set.Add("b", CDDCommonVariant(2));
  set.Add("C", CDDCommonVariant(3));
  set.Add("a", CDDCommonVariant(1));
  std::vector<std::string> keys;
  for (auto it = set.getcBegin(); it != set.getcEnd(); ++it) {
    keys.push_back(it->first.str());
  }
  // Keys are ordered by character code, so the capital "C" (67) comes before "a" (97), whatever
  // the order of insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(set.ToString(2).str(), "SET{Count:3, Items:map{3, 1, 2}}");
  // A key that exists is refused, and the value stored first stays.
  EXPECT_THROW(set.Add("a", CDDCommonVariant(9)), ECommonException);
  EXPECT_EQ(set.getcItem("a")->getInt(), 1);

  std::stringstream stream;
  set.Serialize(stream);
  EXPECT_EQ(ReadInt32(stream), 520);
  TestValueSet back;
  back.Add("zz", CDDCommonVariant(0));
  back.Deserialize(stream);
  EXPECT_EQ(back.getCount(), 3);
  // The set drops its old content when it reads; a merge would have kept "zz" and made four
  // entries.
  EXPECT_FALSE(back.IsInSet("zz"));
  EXPECT_TRUE(back == set);
}

}  // namespace
