/*
 * Checks the list template through two small instances, one with an XML wrapper and one without. A
 * local element class supplies comparison, text, XML and a short binary body, so expected results
 * can be written out by hand. Lists are built with MakeList, read out with Values, turned into
 * bytes with Bytes and filled again with ReadBack, which takes the signature off the stream before
 * the object reads the rest. Damaged byte strings are put together with Le32 and must end in a
 * serialize error.
 */
#include "ddmodel/foundation/CDDCommonList.h"

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Small element class: a number and a name, written as int32 and string.
struct Item : CDDPersistent {
  // In the binary form this signature appears as 0x27 in front of an element's version and body.
  static constexpr enumSignatureClassType ClassType = i_enumDDEnumeratorSign;

  int32_t value = 0;
  CStrPP name;
  // Makes a comparison throw when it is set on either operand, even if both elements are equal.
  bool throwOnCompare = false;

  Item() = default;
  // A plain number converts to an Item, but a call such as Remove(3) still takes the index form,
  // because an exact match is preferred to a conversion.
  Item(int32_t v, const char* n = "") : value(v), name(n) {}

  bool operator==(const Item& o) const {
    if (throwOnCompare || o.throwOnCompare) throw std::runtime_error("compare");
    return value == o.value && name == o.name;
  }

  CStrPP ToString(int32_t level) const override {
    if (level <= 0) return CStrPP();
    CStrPP text("ITEM{Value:");
    text << value << "}";
    return text;
  }
  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("Item.FromString"); }
  void ToXML(std::ostream& s) const override { s << "<ITEM>" << value << "</ITEM>"; }
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

protected:
  // Writes the body only; signature and version come before it. A name is its length, the
  // characters and a zero, while an empty name is just the length 0.
  void Write(std::ostream& s) const override {
    WriteInt32(s, value);
    name.Serialize(s);
  }
  // Must read the fields in the order Write puts them out.
  void Read(std::istream& s) override {
    value = ReadInt32(s);
    name.Deserialize(s);
  }
};

class ItemList : public CDDListClass<Item, i_enumDDValueListSign, "VALUE_LIST"> {};
class BareItemList : public CDDListClass<Item, i_enumDDVariableItemListSign> {};

std::vector<int32_t> Values(const ItemList& list) {
  std::vector<int32_t> out;
  for (const Item* p = list.getcBegin(); p != list.getcEnd(); ++p) out.push_back(p->value);
  return out;
}

ItemList MakeList(std::initializer_list<int32_t> values) {
  ItemList list;
  for (int32_t v : values) list.Add(Item(v));
  return list;
}

// The length comes from pcount, since the binary form contains zero bytes and would be cut short
// as a C string.
std::string Bytes(const CDDPersistent& object) {
  CDDOMemoryStream out(4096, 4096);
  object.Serialize(out);
  return std::string(out.str(), static_cast<std::size_t>(out.pcount()));
}

// Appends the low byte first. The cast to unsigned keeps the shifts well defined for negative
// values: -2 becomes FE FF FF FF.
void Le32(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// Reads the signature, checks it and lets the object read the rest.
void ReadBack(CDDPersistent& object, const std::string& bytes) {
  // Deserialize expects the signature to be consumed already, so it is read and compared here
  // first. A failed ASSERT leaves only this helper, not the calling test.
  CDDIMemoryStream in(bytes.data(), bytes.size());
  ASSERT_EQ(ReadInt32(in), static_cast<int32_t>(object.getClassType()));
  object.Deserialize(in);
}

TEST(CDDCommonList, AddFollowsPositionThenIndexRule) {
  struct Case {
    int32_t pos, index;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {-1, -1, {1, 2, 3, 9}},                         // neither given: append
      {1, -1, {9, 1, 2, 3}},                          // pos counts from 1
      {-1, 0, {9, 1, 2, 3}},                          // index counts from 0
      {3, 7, {1, 2, 9, 3}},                           // pos wins over index
      {4, -1, {1, 2, 3, 9}},                          // pos count+1 appends
      {-1, 3, {1, 2, 3, 9}},                          // index count appends
      {-1, 1, {1, 9, 2, 3}},  {0, -1, {1, 2, 3, 9}},  // outside the list: appended, nothing lost
      {9, -1, {1, 2, 3, 9}},  {-1, -5, {1, 2, 3, 9}},
  };
  for (const Case& c : cases) {
    ItemList list = MakeList({1, 2, 3});
    // With pos 3 and index 7 the position wins: 9 becomes the third element and the old third
    // moves back, giving 1, 2, 9, 3.
    list.Add(Item(9), c.pos, c.index);
    EXPECT_EQ(Values(list), c.expected) << "pos " << c.pos << " index " << c.index;
  }
}

TEST(CDDCommonList, HoldsCopiesAndHandsOutPointersIntoItself) {
  Item original(1, "one");
  ItemList list;
  list.Add(original);
  original.value = 5;
  EXPECT_EQ(list.getItem(0)->value, 1);

  list.getItem(0)->value = 7;  // the pointer refers to the stored element
  EXPECT_EQ(list.getcItem(0)->value, 7);
  // The elements lie next to each other, so with one element begin plus one is the end.
  EXPECT_EQ(list.getBegin() + 1, list.getEnd());

  ItemList copy(list);
  copy.getItem(0)->value = 8;
  EXPECT_EQ(list.getcItem(0)->value, 7);

  ItemList assigned = MakeList({4, 5, 6});
  assigned = list;
  // The three old elements are gone: assignment replaces the content and does not append.
  EXPECT_EQ(Values(assigned), std::vector<int32_t>{7});
  ItemList& same = assigned;
  assigned = same;  // self-assignment keeps the content
  EXPECT_EQ(Values(assigned), std::vector<int32_t>{7});
}

TEST(CDDCommonList, IndexAccessOutsideTheList) {
  ItemList list = MakeList({1, 2});
  // One below the range, the first index past the end, and one far outside.
  for (int32_t bad : {-1, 2, 100}) {
    EXPECT_EQ(list.getItem(bad), nullptr) << bad;
    EXPECT_EQ(list.getcItem(bad), nullptr) << bad;
    // Writing outside the range is ignored: the list neither grows nor changes. Reading there
    // gives null, and only the bracket operator throws.
    list.putItem(bad, Item(9));
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2})) << bad;
    try {
      (void)list[bad];
      ADD_FAILURE() << "no range error for " << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "vector");
    }
  }
  list.putItem(1, Item(9));
  EXPECT_EQ(list[1]->value, 9);
}

TEST(CDDCommonList, RemoveByIndexAndByElement) {
  ItemList list = MakeList({1, 2, 3, 2});
  list.Remove(Item(2));  // only the first equal element
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3, 2}));
  list.Remove(Item(5));  // absent: nothing
  list.Remove(3);        // index outside: nothing
  list.Remove(-1);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3, 2}));
  list.Remove(0);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{3, 2}));
}

TEST(CDDCommonList, FindFirstFromStart) {
  ItemList list = MakeList({5, 6, 5, 7});
  EXPECT_EQ(list.FindFirst(Item(5)), 0);
  EXPECT_EQ(list.FindFirst(Item(5), -1), 0);
  // The start index is included in the search and the result counts from the beginning of the
  // list, so the second 5 is reported as 2.
  EXPECT_EQ(list.FindFirst(Item(5), 1), 2);
  EXPECT_EQ(list.FindFirst(Item(5), 3), -1);
  EXPECT_EQ(list.FindFirst(Item(5), 4), -1);
  EXPECT_EQ(list.FindFirst(Item(5), 99), -1);
  EXPECT_EQ(list.FindFirst(Item(8)), -1);

  // A comparison that throws ends the search with -1; the exception stays inside.
  list.getItem(1)->throwOnCompare = true;
  // The search passes index 0 and then meets the throwing element at index 1, so the 7 at index 3
  // is never reached.
  EXPECT_EQ(list.FindFirst(Item(7)), -1);
  // The match at index 0 comes before the throwing element, so it is still found.
  EXPECT_EQ(list.FindFirst(Item(5)), 0);
}

TEST(CDDCommonList, Resize) {
  ItemList list = MakeList({1, 2, 3});
  list.resize(1);
  EXPECT_EQ(Values(list), std::vector<int32_t>{1});
  // Growing appends default elements with value 0; the 2 and 3 cut off before do not come back.
  list.resize(3);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 0, 0}));
  list.resize(-1);  // refused: nothing is lost
  EXPECT_EQ(list.getCount(), 3);
  list.resize(0);
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(list.getcBegin(), list.getcEnd());
}

TEST(CDDCommonList, EqualityAndCountOrdering) {
  EXPECT_TRUE(MakeList({1, 2}) == MakeList({1, 2}));
  EXPECT_FALSE(MakeList({1, 2}) == MakeList({2, 1}));
  EXPECT_FALSE(MakeList({1, 2}) == MakeList({1, 2, 3}));
  EXPECT_TRUE(ItemList() == ItemList());

  // The less-than operator looks at the counts alone: three elements are not less than two,
  // whatever the values. Two lists of equal length are therefore neither less nor greater, even
  // when they are not equal.
  EXPECT_FALSE(MakeList({1, 2, 3}) < MakeList({9, 9}));
  EXPECT_TRUE(MakeList({9, 9}) < MakeList({1, 2, 3}));
  EXPECT_FALSE(MakeList({1, 2}) < MakeList({3, 4}));
  EXPECT_FALSE(MakeList({3, 4}) < MakeList({1, 2}));
}

TEST(CDDCommonList, TextFormByLevel) {
  const ItemList two = MakeList({1, 2});
  EXPECT_EQ(two.ToString(0), "");
  EXPECT_EQ(two.ToString(-3), "");
  EXPECT_EQ(two.ToString(1), "LIST{Count:2}");
  // The elements are written at level 1 here, one below the list's own level. An empty list leaves
  // out the Items part altogether.
  EXPECT_EQ(two.ToString(2), "LIST{Count:2, Items:vector{ITEM{Value:1}, ITEM{Value:2}}}");
  EXPECT_EQ(ItemList().ToString(2), "LIST{Count:0}");

  ItemList list;
  try {
    list.FromString("x");
    ADD_FAILURE() << "FromString did not throw";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80004001u);
    EXPECT_EQ(e.getErrorSource(), "CDDCommonList.FromString");
    EXPECT_EQ(e.getErrorDescription(), "Method not yet implemented!");
  }
}

TEST(CDDCommonList, XmlFormWithAndWithoutWrapper) {
  struct Case {
    // A pointer to the common base lets both list classes share one table.
    const CDDPersistent* list;
    const char* expected;
  };
  const ItemList empty;
  const ItemList two = MakeList({1, 2});
  BareItemList bare;
  bare.Add(Item(3));
  const Case cases[] = {
      {&empty, "<VALUE_LIST></VALUE_LIST>"},
      {&two, "<VALUE_LIST><ITEM>1</ITEM><ITEM>2</ITEM></VALUE_LIST>"},
      {&bare, "<ITEM>3</ITEM>"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    c.list->ToXML(out);
    EXPECT_EQ(out.str(), c.expected);
  }
  EXPECT_EQ(ItemList::ClassType, i_enumDDValueListSign);
}

TEST(CDDCommonList, BinaryFormAndRoundTrip) {
  ItemList list;
  list.Add(Item(1, "a"));
  list.Add(Item(-2));

  // The expected bytes are built by hand, so a change to the stored layout shows up here even if
  // writing and reading still agree with each other.
  std::string expected;
  Le32(expected, 0x100);  // list signature
  Le32(expected, 1);      // version
  Le32(expected, 2);      // count
  Le32(expected, 0x27);   // element signature, version, body
  Le32(expected, 1);
  Le32(expected, 1);
  Le32(expected, 1);
  expected += std::string("a\0", 2);
  Le32(expected, 0x27);
  Le32(expected, 1);
  Le32(expected, -2);
  Le32(expected, 0);
  EXPECT_EQ(Bytes(list), expected);

  ItemList back = MakeList({7, 8, 9});  // reading replaces the old content
  ReadBack(back, expected);
  EXPECT_TRUE(back == list);
  EXPECT_EQ(back.getcItem(0)->name, "a");
}

TEST(CDDCommonList, WrongElementSignatureKeepsElementsReadBefore) {
  std::string bytes;
  Le32(bytes, 0x100);
  Le32(bytes, 1);
  Le32(bytes, 2);
  Le32(bytes, 0x27);
  Le32(bytes, 1);
  Le32(bytes, 5);
  Le32(bytes, 0);
  Le32(bytes, 0x31);  // not the element class's signature
  Le32(bytes, 1);
  Le32(bytes, 6);
  Le32(bytes, 0);

  ItemList list;
  try {
    ReadBack(list, bytes);
    ADD_FAILURE() << "no signature error";
  } catch (const ESerializeException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
    EXPECT_EQ(e.getErrorSource(), "Deserialize");
    EXPECT_EQ(e.getErrorDescription(), "CDDCommonList::Read(istream& stream)");
  }
  // The first element was complete and was stored before the second signature was checked, so it
  // stays in the list after the error.
  EXPECT_EQ(Values(list), std::vector<int32_t>{5});
}

TEST(CDDCommonList, DamagedStreamsAreRefused) {
  // This is 44 bytes: 12 for signature, version and count, then 16 for each element with an empty
  // name. Cutting off one byte therefore ends inside the last name length.
  const std::string good = Bytes(MakeList({1, 2}));
  std::string hugeCount;
  Le32(hugeCount, 0x100);
  Le32(hugeCount, 1);
  // The largest positive count, with only one signature behind it: reading must end in a serialize
  // error, not in an attempt to hold that many elements.
  Le32(hugeCount, 0x7FFFFFFF);
  Le32(hugeCount, 0x27);
  std::string negativeCount;
  Le32(negativeCount, 0x100);
  Le32(negativeCount, 1);
  Le32(negativeCount, -1);

  const std::string cases[] = {
      good.substr(0, good.size() - 1),  // ends inside the last element
      good.substr(0, 12),               // count without elements
      good.substr(0, 10),               // ends inside the count
      hugeCount,
      negativeCount,
  };
  for (const std::string& bytes : cases) {
    ItemList list;
    try {
      ReadBack(list, bytes);
      ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
      EXPECT_EQ(e.getErrorSource(), "Deserialize");
    }
    // Only the string cut at its last byte holds a complete first element; the others end or fail
    // before one is read.
    EXPECT_LE(list.getCount(), 1);
  }
}

}  // namespace
