/*
 * Pins down how a named value behaves alone, in a list and in a name-keyed set. The tests build
 * values, compare them, turn them into text and bytes, and read the bytes back. They rest on one
 * split: the name counts for equality and appears in the text, but is left out of the binary form,
 * so a value read alone has the default name while a set restores names from its keys. The set
 * cases run in sequence on one container, so later expectations depend on earlier inserts.
 */
#include "ddmodel/foundation/CDDNamedVariant.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

namespace {

std::string Xml(const CDDPersistent& object) {
  std::ostringstream out;
  object.ToXML(out);
  return out.str();
}

}  // namespace

TEST(CDDNamedVariantTest, DefaultAndConstructors) {
  const CDDNamedVariant d;
  EXPECT_STREQ(d.getName().ptr(), "unknown");
  EXPECT_EQ(d.getVariantType(), i_vtNull);
  EXPECT_EQ(d.getClassType(), 81);

  struct Case {
    CDDNamedVariant value;
    enumVariantType tag;
  };
  int dummy = 0;
  // The argument's C++ type picks the tag: 5, 5u, 5L and 5UL hold the same number under four tags.
  // A data pointer is kept as a Boolean that tells whether it was non-null.
  const Case cases[] = {
      {CDDNamedVariant("i", 5), i_vtInteger},
      {CDDNamedVariant("u", 5u), i_vtUnsignedInteger},
      {CDDNamedVariant("l", 5L), i_vtLong},
      {CDDNamedVariant("ul", 5UL), i_vtUnsignedLong},
      {CDDNamedVariant("b", true), i_vtBoolean},
      {CDDNamedVariant("c", 'x'), i_vtByte},
      {CDDNamedVariant("f", 1.5f), i_vtFloat},
      {CDDNamedVariant("t", CDDDateTime{60}), i_vtDateTime},
      {CDDNamedVariant("d", 2.5), i_vtDouble},
      {CDDNamedVariant("cy", 2.5L), i_vtCurrency},
      {CDDNamedVariant("s", CStrPP("text")), i_vtString},
      {CDDNamedVariant("cs", "text"), i_vtString},
      {CDDNamedVariant("v", CDDCommonVariant(7)), i_vtInteger},
      {CDDNamedVariant("p", static_cast<const void*>(&dummy)), i_vtBoolean},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.getVariantType(), c.tag) << c.value.getName().ptr();
  }
  EXPECT_TRUE(CDDNamedVariant("p", static_cast<const void*>(&dummy)).getBool());
  EXPECT_FALSE(CDDNamedVariant("p", static_cast<const void*>(nullptr)).getBool());
}

TEST(CDDNamedVariantTest, EqualityNeedsEqualValuesAndNames) {
  struct Case {
    CDDNamedVariant a, b;
    bool equal;
  };
  const Case cases[] = {
      {CDDNamedVariant("x", 1), CDDNamedVariant("x", 1), true},
      {CDDNamedVariant("x", 1), CDDNamedVariant("X", 1), false},  // names are case-sensitive
      {CDDNamedVariant("x", 1), CDDNamedVariant("x", 2), false},
      {CDDNamedVariant("x", 1), CDDNamedVariant("x", 1.0), true},  // the tagged value finds them equal
      {CDDNamedVariant("x", "a"), CDDNamedVariant("x", "a"), true},
      {CDDNamedVariant(), CDDNamedVariant(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToString(1).ptr() << " vs " << c.b.ToString(1).ptr();
    // Both operators are checked on each row, because they could disagree if only one of them were
    // changed.
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(CDDNamedVariantTest, NameAndAssignment) {
  CDDNamedVariant v;
  v.putName("Gain");
  EXPECT_STREQ(v.getName().ptr(), "Gain");
  EXPECT_STREQ(v.getcName().ptr(), "Gain");

  CDDNamedVariant w("Other", 3);
  // Assigning a whole named value brings over the name as well as the value, so the integer 3
  // gives way to v's null.
  w = v;
  EXPECT_STREQ(w.getName().ptr(), "Gain");
  EXPECT_EQ(w.getVariantType(), i_vtNull);

  w = CDDCommonVariant(9);  // a plain value keeps the name
  EXPECT_STREQ(w.getName().ptr(), "Gain");
  EXPECT_EQ(w.getInt(), 9);

  AssignToItself(w);
  EXPECT_EQ(w.getInt(), 9);
  EXPECT_STREQ(w.getName().ptr(), "Gain");
}

TEST(CDDNamedVariantTest, TextFormByLevel) {
  const CDDNamedVariant v("n", 5);
  EXPECT_STREQ(v.ToString(-1).ptr(), "");
  EXPECT_STREQ(v.ToString(0).ptr(), "NamedVariant{Name:n, Value:5}");
  EXPECT_STREQ(v.ToString(2).ptr(), "NamedVariant{Name:n, Value:5}");
  EXPECT_STREQ(CDDNamedVariant().ToString(0).ptr(), "NamedVariant{Name:unknown, Value:NULL}");
}

TEST(CDDNamedVariantTest, BinaryFormIsTheValuesUnderItsOwnSignature) {
  const CDDNamedVariant v("name", 0x0102);
  const std::string bytes = SerializeToBytes(v);
  // Dropping the first 8 bytes removes the plain variant's signature and version, 4 bytes each.
  // What remains must follow the named variant's signature 81 and version 1 unchanged.
  const std::string body = SerializeToBytes(CDDCommonVariant(0x0102)).substr(8);
  EXPECT_EQ(bytes, Int32Bytes(81) + Int32Bytes(1) + body);

  CDDNamedVariant back;
  DeserializeFromBytes(bytes, back);
  EXPECT_EQ(back.getInt(), 0x0102);
  EXPECT_STREQ(back.getName().ptr(), "unknown");  // the name is not part of the binary form
}

TEST(CDDNamedVariantListTest, XmlTextAndRoundTrip) {
  CDDNamedVariantList list;
  list.Add(CDDNamedVariant("a", 1));
  list.Add(CDDNamedVariant("b", "x<y"));
  list.Add(CDDNamedVariant("c", 2.5));
  EXPECT_EQ(list.getClassType(), 274);
  // The XML form is an empty element even with three items held, while the text form at level 2
  // spells them out and leaves the character in x<y unescaped.
  EXPECT_EQ(Xml(list), "<LIST_ELEMENTS></LIST_ELEMENTS>");
  EXPECT_STREQ(list.ToString(1).ptr(), "LIST{Count:3}");
  EXPECT_STREQ(list.ToString(2).ptr(),
               "LIST{Count:3, Items:vector{NamedVariant{Name:a, Value:1}, NamedVariant{Name:b, Value:x<y}, "
               "NamedVariant{Name:c, Value:2.5}}}");

  CDDNamedVariantList back;
  DeserializeFromBytes(SerializeToBytes(list), back);
  ASSERT_EQ(back.getCount(), 3);
  // Only the values are compared, since a named variant's own bytes carry no name.
  EXPECT_EQ(back[0]->getInt(), 1);
  EXPECT_STREQ(back[1]->getString().ptr(), "x<y");
  EXPECT_DOUBLE_EQ(back[2]->getDouble(), 2.5);
}

TEST(CDDNamedVariantSetTest, LooksUpByNameAndRefusesDuplicates) {
  CDDNamedVariantSet set;
  set.Add(CDDNamedVariant("x", 1));
  set.Add(CDDNamedVariant("X", 2));  // another key: case matters
  EXPECT_EQ(set.getCount(), 2);
  ASSERT_NE(set.getItem("x"), nullptr);
  EXPECT_EQ(set.getItem("x")->getInt(), 1);
  EXPECT_EQ(set.getItem("X")->getInt(), 2);
  EXPECT_EQ(set.getItem("y"), nullptr);

  try {
    set.Add(CDDNamedVariant("x", 3));
    ADD_FAILURE() << "duplicate name accepted";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
  }
  // The refused Add must leave the first value in place, so x is still 1.
  EXPECT_EQ(set.getItem("x")->getInt(), 1);

  // Unlike Add, Insert overwrites: the value under x goes from 1 to 3.
  set.Insert(CDDNamedVariant("x", 3));
  EXPECT_EQ(set.getItem("x")->getInt(), 3);
  EXPECT_EQ(set.getClassType(), 530);
  EXPECT_EQ(Xml(set), "<NAMED_VARIANTS></NAMED_VARIANTS>");

  CDDNamedVariantSet other;
  other.Add(CDDNamedVariant("x", 4));
  other.Add(CDDNamedVariant("z", 5));
  // On a shared key the other set wins: x goes from 3 to 4. With z added, the keys x, X and z make
  // three.
  set.Union(other);
  EXPECT_EQ(set.getCount(), 3);
  EXPECT_EQ(set.getItem("x")->getInt(), 4);
  EXPECT_EQ(set.getItem("z")->getInt(), 5);
}

TEST(CDDNamedVariantSetTest, ValuesReadBackAreNamedByTheirKeys) {
  CDDNamedVariantSet set;
  set.Add(CDDNamedVariant("Low", 1));
  set.Add(CDDNamedVariant("High", 9));

  CDDNamedVariantSet back;
  back.Add("Kept", CDDNamedVariant("OwnName", 0));  // a text-keyed set keeps what it held
  DeserializeFromBytes(SerializeToBytes(set), back);
  // Reading adds to what the set already holds: Kept, then Low and High, gives three.
  ASSERT_EQ(back.getCount(), 3);
  EXPECT_STREQ(back.getItem("Low")->getName().ptr(), "Low");
  EXPECT_STREQ(back.getItem("High")->getName().ptr(), "High");
  EXPECT_STREQ(back.getItem("Kept")->getName().ptr(), "OwnName");
  // Equality includes the name, so this holds only because the read named the value after its key.
  EXPECT_TRUE(*back.getItem("Low") == *set.getItem("Low"));

  // Reading the same values again meets their keys: refused, the values read stay named.
  EXPECT_THROW(DeserializeFromBytes(SerializeToBytes(set), back), ECommonException);
  EXPECT_STREQ(back.getItem("High")->getName().ptr(), "High");
}
