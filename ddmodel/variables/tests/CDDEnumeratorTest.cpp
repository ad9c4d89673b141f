// Enumerators and enumerator sets: equality and order, text and XML forms, binary forms (exact
// bytes, round trips, damaged streams), keys of the set.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDEnumerator.h"

namespace {

CDDEnumerator MakeEnumerator(int32_t value, const char* description, const char* help = "") {
  // The value goes in through the constructor and the texts through the put accessors. Leaving out
  // help gives an empty text, which the XML form omits.
  CDDEnumerator entry(value);
  entry.putDescription(description);
  entry.putHelp(help);
  return entry;
}

// Binary form of a text: int32 length, then the characters and their NUL when not empty.
std::string TextBytes(const std::string& text) {
  // The length leaves out the NUL: "One" takes 4 + 3 + 1 = 8 bytes, with 3 as its length. An empty
  // text is just the four zero bytes of its length, with no NUL after it.
  return text.empty() ? Int32Bytes(0) : Int32Bytes(static_cast<int32_t>(text.size())) + text + std::string(1, '\0');
}

// Lays out signature 39, version 1, value, description and help. For value 1, "One" and "help"
// that is 12 + 8 + 9 = 29 bytes.
std::string EnumeratorBytes(int32_t value, const std::string& description, const std::string& help) {
  return Int32Bytes(39) + Int32Bytes(1) + Int32Bytes(value) + TextBytes(description) + TextBytes(help);
}

// Collects the keys in iteration order, without sorting them, so that the tests can check the
// order the set itself keeps.
std::vector<int32_t> KeysOf(const CDDEnumeratorSet& set) {
  std::vector<int32_t> keys;
  for (auto it = set.getBegin(); it != set.getEnd(); ++it) keys.push_back(it->first);
  return keys;
}

}  // namespace

// ---- CDDEnumerator -----------------------------------------------------------------------------

TEST(CDDEnumeratorTest, ConstructorsAndAccessors) {
  const CDDEnumerator blank;
  EXPECT_EQ(blank.getValue(), 0);
  // An unset text still gives a valid empty C string and not a null pointer.
  EXPECT_STREQ(blank.getDescription().ptr(), "");
  EXPECT_STREQ(blank.getHelp().ptr(), "");

  CDDEnumerator entry(-7);
  EXPECT_EQ(entry.getValue(), -7);
  entry.putValue(12);
  entry.putDescription("Auto");
  entry.putHelp("Automatic");
  EXPECT_EQ(entry.getValue(), 12);
  EXPECT_STREQ(entry.getDescription().ptr(), "Auto");
  EXPECT_STREQ(entry.getHelp().ptr(), "Automatic");

  const CDDEnumerator copy(entry);
  CDDEnumerator assigned;
  assigned = entry;
  EXPECT_EQ(copy, entry);
  EXPECT_EQ(assigned, entry);
}

// Each unequal case changes a single field, so a field left out of the comparison shows up under
// its own name. Both directions are checked to keep equality symmetric.
TEST(CDDEnumeratorTest, EqualityComparesAllThreeFields) {
  const CDDEnumerator base = MakeEnumerator(1, "Low", "below range");
  struct Case {
    const char* name;
    CDDEnumerator other;
    bool equal;
  } cases[] = {
      {"same", MakeEnumerator(1, "Low", "below range"), true},
      {"description", MakeEnumerator(1, "High", "below range"), false},
      {"help", MakeEnumerator(1, "Low", ""), false},
      {"value", MakeEnumerator(2, "Low", "below range"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base == c.other, c.equal);
    EXPECT_EQ(c.other == base, c.equal);
  }
}

// The order and equality disagree on purpose: two entries with value 1 and different descriptions
// are unequal, yet neither is less. Sorting by this order therefore cannot separate them.
TEST(CDDEnumeratorTest, OrderIsByValueOnly) {
  const CDDEnumerator a = MakeEnumerator(1, "A");
  const CDDEnumerator b = MakeEnumerator(1, "B");
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(MakeEnumerator(-1, "Z") < a);
}

TEST(CDDEnumeratorTest, TextFormByLevel) {
  const CDDEnumerator entry = MakeEnumerator(5, "Low", "below range");
  EXPECT_STREQ(entry.ToString(0).ptr(), "");
  // Negative levels behave like 0, and levels above 2 add nothing to the full form.
  EXPECT_STREQ(entry.ToString(-1).ptr(), "");
  EXPECT_STREQ(entry.ToString(1).ptr(), "ENUMERATOR{Description:Low}");
  EXPECT_STREQ(entry.ToString(2).ptr(), "ENUMERATOR{Description:Low, Value:5, Help:below range}");
  EXPECT_STREQ(entry.ToString(9).ptr(), "ENUMERATOR{Description:Low, Value:5, Help:below range}");
}

// HELP is left out when the text is empty. Special characters become decimal references, so a<b
// turns into a&#60;b; quotes need this too because the text sits inside a quoted attribute.
TEST(CDDEnumeratorTest, XmlForm) {
  struct Case {
    CDDEnumerator entry;
    const char* xml;
  } cases[] = {
      {MakeEnumerator(3, "Manual", "Operator"),
       "<ENUMERATED_ELEMENT INTNUMBER = \"3\" LABEL = \"Manual\" HELP = \"Operator\"/>"},
      {MakeEnumerator(-2, "Off"), "<ENUMERATED_ELEMENT INTNUMBER = \"-2\" LABEL = \"Off\"/>"},
      {MakeEnumerator(0, "a<b & \"c\"", "x>y"),
       "<ENUMERATED_ELEMENT INTNUMBER = \"0\" LABEL = \"a&#60;b &#38; &#34;c&#34;\" HELP = \"x&#62;y\"/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Xml(c.entry), c.xml);
}

TEST(CDDEnumeratorTest, ExactBinaryFormAndRoundTrip) {
  const CDDEnumerator entry = MakeEnumerator(-3, "Fail", "");
  const std::string bytes = SerializeToBytes(entry);
  EXPECT_EQ(bytes, EnumeratorBytes(-3, "Fail", ""));
  // The target starts with other texts so that the empty help in the stream has to overwrite "old
  // help". A reader that skipped empty texts would leave it there.
  CDDEnumerator read = MakeEnumerator(9, "old", "old help");
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read, entry);

  // Uses the largest int32 value and a text with characters outside ASCII, both of which must
  // survive the trip unchanged.
  const CDDEnumerator full = MakeEnumerator(0x7FFFFFFF, "Max", "Größter Wert");
  CDDEnumerator fresh;
  DeserializeFromBytes(SerializeToBytes(full), fresh);
  EXPECT_EQ(fresh, full);
}

TEST(CDDEnumeratorTest, DamagedStreamsAreRefused) {
  const std::string good = EnumeratorBytes(1, "One", "help");
  // The first case drops the last three bytes, so the help announces 4 characters but only "he" is
  // left. The second announces 1000 characters and supplies one. The third is complete but carries
  // version 2, which must be refused although the rest could be read.
  const std::string cases[] = {
      good.substr(0, good.size() - 3),                                          // help cut short
      Int32Bytes(39) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(1000) + "x",  // impossible text length
      Int32Bytes(39) + Int32Bytes(2) + good.substr(8),                          // newer version
  };
  for (const std::string& bytes : cases) {
    CDDEnumerator read;
    EXPECT_THROW(DeserializeFromBytes(bytes, read), ESerializeException);
  }
}

TEST(CDDEnumeratorTest, FromStringIsNotImplemented) {
  CDDEnumerator entry;
  // Number, source and description are checked together, as callers may see any of the three.
  ExpectModelError([&] { entry.FromString("x"); }, DD_E_NOTIMPL, "CDDEnumerator.FromString",
                   "Method not yet implemented!");
}

TEST(CDDEnumeratorTest, SelfCheckPasses) {
  std::ostringstream out;
  EXPECT_TRUE(CDDEnumerator::TestObject(out));
  EXPECT_NE(out.str().find("ENUMERATED_ELEMENT"), std::string::npos);
}

// ---- CDDEnumeratorSet --------------------------------------------------------------------------

TEST(CDDEnumeratorSetTest, EntriesAreKeyedByValueInAscendingOrder) {
  CDDEnumeratorSet set;
  set.Add(MakeEnumerator(5, "Five"));
  set.Add(MakeEnumerator(1, "One"));
  set.Add(MakeEnumerator(3, "Three"));
  // Entries were added as 5, 1, 3 and come out as 1, 3, 5, so insertion order is not kept.
  EXPECT_EQ(KeysOf(set), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_STREQ(set.getBegin()->second.getDescription().ptr(), "One");
  ASSERT_NE(set.getItem(3), nullptr);
  EXPECT_STREQ(set.getItem(3)->getDescription().ptr(), "Three");
  EXPECT_EQ(set.getItem(4), nullptr);
  // Membership goes by value alone: a different description still counts as present, and the same
  // description under value 6 does not.
  EXPECT_TRUE(set.IsInSet(MakeEnumerator(5, "other text")));
  EXPECT_FALSE(set.IsInSet(MakeEnumerator(6, "Five")));
  const CDDEnumerator wanted = MakeEnumerator(3, "Three");
  // The lookup result is dereferenced at once, which is valid only because value 3 is known to be
  // in the set.
  EXPECT_EQ(set.FindItem(&wanted)->first, 3);
  EXPECT_EQ(CDDEnumerator_makeKey::make_key(wanted), 3);
}

TEST(CDDEnumeratorSetTest, DuplicateValueIsRefusedAndInsertReplaces) {
  CDDEnumeratorSet set;
  set.Add(MakeEnumerator(1, "First"));
  // Add raises an error on a taken value and leaves the first entry as it was; Insert, further
  // down, replaces the entry under that value. Choose between them by whether a duplicate is a
  // mistake or an update.
  ExpectModelError([&] { set.Add(MakeEnumerator(1, "Second")); }, DD_E_INVALIDARG, "DDCommonSet.Add",
                   "Set Required unique key value!");
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_STREQ(set.getItem(1)->getDescription().ptr(), "First");
  set.Insert(MakeEnumerator(1, "Second"));
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_STREQ(set.getItem(1)->getDescription().ptr(), "Second");
  // Removal also goes by value, so the description of the entry passed in does not matter.
  set.Remove(MakeEnumerator(1, "any"));
  EXPECT_EQ(set.getCount(), 0);
}

TEST(CDDEnumeratorSetTest, XmlWrapsEntriesInKeyOrder) {
  CDDEnumeratorSet set;
  // An empty set still writes its outer tags, so a reader of the XML finds the element in either
  // case.
  EXPECT_EQ(Xml(set), "<ENUMERATORS></ENUMERATORS>");
  set.Add(MakeEnumerator(2, "B"));
  set.Add(MakeEnumerator(1, "A", "h"));
  EXPECT_EQ(Xml(set),
            "<ENUMERATORS><ENUMERATED_ELEMENT INTNUMBER = \"1\" LABEL = \"A\" HELP = \"h\"/>"
            "<ENUMERATED_ELEMENT INTNUMBER = \"2\" LABEL = \"B\"/></ENUMERATORS>");
}

TEST(CDDEnumeratorSetTest, ExactBinaryFormAndRoundTrip) {
  CDDEnumeratorSet set;
  set.Add(MakeEnumerator(7, "Seven"));
  set.Add(MakeEnumerator(-1, "Minus", "m"));
  const std::string bytes = SerializeToBytes(set);
  // After signature, version and count, each entry is preceded by its key, so the value appears
  // twice: once as key and once inside the enumerator. Entries follow key order, which puts -1
  // before 7.
  EXPECT_EQ(bytes, Int32Bytes(0x204) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(-1) +
                       EnumeratorBytes(-1, "Minus", "m") + Int32Bytes(7) + EnumeratorBytes(7, "Seven", ""));
  CDDEnumeratorSet read;
  // Reading replaces the content and does not merge: key 100 must be gone afterwards.
  read.Add(MakeEnumerator(100, "discarded"));
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read, set);
  EXPECT_EQ(KeysOf(read), (std::vector<int32_t>{-1, 7}));
}

TEST(CDDEnumeratorSetTest, DamagedSetStreamsAreRefused) {
  // Signature and version of a valid set. The cases append a count and entries, so each failure
  // comes from what follows this head.
  const std::string head = Int32Bytes(0x204) + Int32Bytes(1);
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t number;
    const char* source;
    const char* description;
  } cases[] = {
      {"repeated key",
       head + Int32Bytes(2) + Int32Bytes(1) + EnumeratorBytes(1, "a", "") + Int32Bytes(1) + EnumeratorBytes(1, "b", ""),
       DD_E_INVALIDARG, "DDCommonSet.Add", "Set Required unique key value!"},
      {"wrong element signature",
       head + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(8) + EnumeratorBytes(1, "a", "").substr(4),
       DD_E_SERIALIZE_SIGNATURE, "Deserialize", "CDDCommonSet::Read(istream& stream)"},
  };
  // A repeated key fails through the same Add check as in normal use. In the other case the
  // element's own signature is cut off with substr(4) and 8 is put in its place, which the set
  // reports under its own description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDEnumeratorSet read;
    ExpectModelError([&] { DeserializeFromBytes(c.bytes, read); }, c.number, c.source, c.description);
  }
  CDDEnumeratorSet read;
  // A count far beyond the data and a negative count must both end in an exception, not in a huge
  // allocation or a set that looks empty.
  EXPECT_THROW(DeserializeFromBytes(head + Int32Bytes(1000000) + Int32Bytes(1), read), ESerializeException);
  EXPECT_THROW(DeserializeFromBytes(head + Int32Bytes(-1), read), ESerializeException);
}

TEST(CDDEnumeratorSetTest, FromStringIsNotImplemented) {
  CDDEnumeratorSet set;
  // The error source names the common set, as the method comes from there and not from the
  // enumerator set.
  ExpectModelError([&] { set.FromString("x"); }, DD_E_NOTIMPL, "CDDCommonSet.FromString",
                   "Method not yet implemented!");
}
