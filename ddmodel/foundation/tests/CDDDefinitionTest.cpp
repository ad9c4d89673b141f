/*
 * Checks definitions, references and reference paths against fixed expectations for equality,
 * text, XML and binary form, copying and pointer ownership. A reference can hold a definition and
 * a path, and a path can hold definitions and a further path, so compound objects are built from
 * the inside out. Binary checks compare the written bytes with literal little-endian records, or
 * read them into a fresh object and compare that with its source. Each test builds its own
 * objects, so the tests do not depend on their order.
 */
#include "ddmodel/foundation/CDDDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

namespace {

// Takes the common base, so one helper serves definitions, references and paths.
std::string Xml(const CDDPersistent& object) {
  std::ostringstream out;
  object.ToXML(out);
  return out.str();
}

template <class T>
T RoundTrip(const T& object) {
  // The target starts in its default state, so a value that differs from the defaults can only
  // have come from the bytes.
  T fresh;
  DeserializeFromBytes(SerializeToBytes(object), fresh);
  return fresh;
}

}  // namespace

// ---- CDDDefinition -------------------------------------------------------------------------------

TEST(CDDDefinitionTest, DefaultsAndConstructor) {
  CDDDefinition d;
  EXPECT_EQ(d.getKind(), i_ddoKUndefined);
  EXPECT_EQ(d.getID(), 0);
  EXPECT_STREQ(d.getName().ptr(), "unknown");
  // An assertion rather than an expectation, because the next line dereferences the pointer. A new
  // definition holds an empty list, which is different from holding none.
  ASSERT_NE(d.getcNamedParameters(), nullptr);
  EXPECT_EQ(d.getcNamedParameters()->getCount(), 0);

  CDDDefinition v(12, "Pressure", i_ddoKVariableDef);
  EXPECT_EQ(v.getKind(), i_ddoKVariableDef);
  EXPECT_EQ(v.getID(), 12);
  EXPECT_STREQ(v.getName().ptr(), "Pressure");
  EXPECT_EQ(CDDDefinition_makeKey::make_key(v), 12);
  EXPECT_EQ(CDDDefinition_makeKey()(v), 12);
}

TEST(CDDDefinitionTest, EqualityByIdOrName) {
  struct Case {
    CDDDefinition a, b;
    bool equal;
  };
  // Kinds must match first, and two undefined kinds are equal whatever else they hold. After that
  // an equal id other than 0 or an equal name is enough. The relation is therefore not transitive:
  // 3/A equals 4/A by name and 4/A equals 4/B by id, yet 3/A and 4/B differ.
  const Case cases[] = {
      {CDDDefinition(), CDDDefinition(4, "other", i_ddoKUndefined), true},  // undefined kinds are all equal
      {CDDDefinition(5, "A", i_ddoKVariableDef), CDDDefinition(5, "B", i_ddoKVariableDef), true},   // same id
      {CDDDefinition(3, "A", i_ddoKVariableDef), CDDDefinition(4, "A", i_ddoKVariableDef), true},   // same name
      {CDDDefinition(0, "A", i_ddoKVariableDef), CDDDefinition(0, "a", i_ddoKVariableDef), false},  // case matters
      {CDDDefinition(0, "A", i_ddoKVariableDef), CDDDefinition(0, "A", i_ddoKVariableDef), true},
      {CDDDefinition(0, "A", i_ddoKVariableDef), CDDDefinition(0, "B", i_ddoKVariableDef), false},  // id 0: names
      {CDDDefinition(3, "A", i_ddoKVariableDef), CDDDefinition(4, "B", i_ddoKVariableDef), false},
      {CDDDefinition(5, "A", i_ddoKVariableDef), CDDDefinition(5, "A", i_ddoKMenuDef), false},  // kinds differ
      {CDDDefinition(5, "A", i_ddoKUndefined), CDDDefinition(5, "A", i_ddoKVariableDef), false},
  };
  for (const Case& c : cases) {
    // Both directions are compared because the relation must be symmetric. The failure text shows
    // name and kind but not the id, so rows that differ only by id print alike.
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToString(2).ptr() << " vs " << c.b.ToString(2).ptr();
    EXPECT_EQ(c.b == c.a, c.equal) << c.b.ToString(2).ptr() << " vs " << c.a.ToString(2).ptr();
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(CDDDefinitionTest, TextFormsByLevel) {
  const CDDDefinition d(1, "X", i_ddoKArrayDef);
  // Levels of 0 and below give nothing, 1 gives the name, and 2 adds the kind as its number.
  // Higher levels add no more, and the id does not appear.
  EXPECT_STREQ(d.ToString(-1).ptr(), "");
  EXPECT_STREQ(d.ToString(0).ptr(), "");
  EXPECT_STREQ(d.ToString(1).ptr(), "DEFINITION{Name:X}");
  EXPECT_STREQ(d.ToString(2).ptr(), "DEFINITION{Name:X, Kind:8}");
  EXPECT_STREQ(d.ToString(5).ptr(), "DEFINITION{Name:X, Kind:8}");
}

TEST(CDDDefinitionTest, XmlFormEscapesTheName) {
  EXPECT_EQ(Xml(CDDDefinition(1, "Var1", i_ddoKVariableDef)), "<OBJECT_REF idref = \"Var1\"/>");
  // Markup characters in the name become decimal character references: 60 for the less-than sign,
  // 34 for the quote and 38 for the ampersand. A raw quote would end the idref attribute early.
  EXPECT_EQ(Xml(CDDDefinition(1, "a<b\"&", i_ddoKVariableDef)), "<OBJECT_REF idref = \"a&#60;b&#34;&#38;\"/>");
}

TEST(CDDDefinitionTest, BinaryFormWithoutNamedParameters) {
  CDDDefinition d(5, "X", i_ddoKVariableDef);
  // Removes the list the constructor made, so the record ends in the four-byte marker for an
  // absent list instead of a list record.
  d.setNamedParameters(nullptr);
  // Integers are four bytes, low byte first. The name's length of 1 does not count the zero byte
  // written after it, so the whole record takes 8 + 4 + 4 + 6 + 4 = 26 bytes.
  const std::string expected = Bytes({0x07, 0,    0, 0, 0x01, 0, 0, 0,  // frame
                                      0,    0,    0, 0,                 // kind
                                      5,    0,    0, 0,                 // id
                                      1,    0,    0, 0, 'X',  0,        // name
                                      0x12, 0x11, 0, 0});               // no named-parameter list
  EXPECT_EQ(SerializeToBytes(d), expected);

  const CDDDefinition back = RoundTrip(d);
  // Equality is satisfied by the kind plus either id or name, so the id and the missing list are
  // checked separately below.
  EXPECT_TRUE(back == d);
  EXPECT_EQ(back.getID(), 5);
  EXPECT_EQ(back.getcNamedParameters(), nullptr);
}

TEST(CDDDefinitionTest, RoundTripKeepsNamedParameterValues) {
  CDDDefinition d(9, "Temp", i_ddoKVariableDef);
  CDDNamedVariantList list;
  list.Add(CDDNamedVariant("Size", 4));
  list.Add(CDDNamedVariant("Label", "kPa"));
  // The list is a local object, so the definition has to take a copy of it. Only the set form
  // takes over a pointer.
  d.putNamedParameters(list);

  const CDDDefinition back = RoundTrip(d);
  EXPECT_EQ(back.getKind(), i_ddoKVariableDef);
  EXPECT_EQ(back.getID(), 9);
  EXPECT_STREQ(back.getName().ptr(), "Temp");
  ASSERT_NE(back.getcNamedParameters(), nullptr);
  ASSERT_EQ(back.getcNamedParameters()->getCount(), 2);
  // A named value's binary form carries no name: the list reads its values back unnamed.
  EXPECT_EQ((*back.getcNamedParameters())[0]->getInt(), 4);
  EXPECT_STREQ((*back.getcNamedParameters())[1]->getString().ptr(), "kPa");
  EXPECT_STREQ((*back.getcNamedParameters())[1]->getName().ptr(), "unknown");
}

TEST(CDDDefinitionTest, ReadingRefusesNewerVersionAndDamagedInput) {
  std::string bytes = SerializeToBytes(CDDDefinition(5, "X", i_ddoKVariableDef));
  std::string newer = bytes;
  // Byte 4 is the low byte of the version, which follows the four-byte class number in the frame.
  // Raising it from 1 to 2 leaves the rest of the record valid, so the version alone causes the
  // refusal.
  newer[4] = 2;
  CDDDefinition d;
  ExpectError<ESerializeException>([&] { DeserializeFromBytes(newer, d); }, DD_E_SERIALIZE_VERSION, "Deserialize", "");

  // The named-parameter field holding the marker of another class.
  std::string wrongMarker = bytes.substr(0, bytes.size() - 12) + Int32Bytes(0x1021);  // in place of the empty list
  // The value 0x1021 is what a reference writes for an absent path. It is a known marker but the
  // wrong one here, where an absent list is written as 0x1112.
  ExpectError<ESerializeException>([&] { DeserializeFromBytes(wrongMarker, d); }, DD_E_SERIALIZE_SIGNATURE,
                                   "Deserialize", "Deserialize_Object");

  // The record is 34 bytes long: 22 up to the end of the name and 12 for the empty list. The cuts
  // fall inside the kind (bytes 8 to 11), the id (12 to 15), the name length (16 to 19) and the
  // last byte of the list.
  for (size_t cut : {size_t(9), size_t(13), size_t(17), bytes.size() - 1}) {
    CDDDefinition t;
    EXPECT_THROW(DeserializeFromBytes(bytes.substr(0, cut), t), ESerializeException) << cut;
  }
}

TEST(CDDDefinitionTest, CopyAssignAndOwnership) {
  CDDDefinition a(3, "A", i_ddoKMenuDef);
  CDDNamedVariantList list;
  list.Add(CDDNamedVariant("k", 1));
  a.putNamedParameters(list);

  CDDDefinition b;
  // Remembered before the assignment, to tell copying into the existing list from replacing it
  // with another.
  CDDNamedVariantList* held = b.getNamedParameters();
  b = a;
  EXPECT_EQ(b.getKind(), i_ddoKMenuDef);
  EXPECT_EQ(b.getID(), 3);
  EXPECT_EQ(b.getNamedParameters(), held);  // assigned in place
  EXPECT_EQ(b.getcNamedParameters()->getCount(), 1);
  // Each definition owns its list, so a shared pointer would let a change or deletion through one
  // reach the other.
  EXPECT_NE(b.getcNamedParameters(), a.getcNamedParameters());

  // Assignment fills the held list in place, so clearing it before reading the source would lose
  // the entry when both are the same object.
  AssignToItself(b);  // changes nothing
  EXPECT_EQ(b.getcNamedParameters()->getCount(), 1);

  auto* own = new CDDNamedVariantList;
  // From here the definition owns the new list, which is why the test never deletes it. The
  // pointer in held is not used any more, since the definition gives up that list here.
  b.setNamedParameters(own);
  EXPECT_EQ(b.getNamedParameters(), own);
  // A setter that deleted the old list before storing the new one would leave a dangling pointer
  // in this case.
  b.setNamedParameters(own);  // handing back the held list keeps it
  EXPECT_EQ(b.getNamedParameters(), own);

  // Copy construction is a separate path from the assignment above and must also bring the list
  // along.
  CDDDefinition c(a);
  EXPECT_TRUE(c == a);
  EXPECT_EQ(c.getcNamedParameters()->getCount(), 1);
}

TEST(CDDDefinitionTest, FromStringIsNotImplemented) {
  CDDDefinition d;
  // The error source carries the name of the class that raised it, so the three classes can be
  // told apart although they fail with the same code.
  ExpectError<ECommonException>([&] { d.FromString("x"); }, DD_E_NOTIMPL, "CDDDefinition.FromString",
                                "Method not yet implemented!");
  CDDReference r;
  ExpectError<ECommonException>([&] { r.FromString("x"); }, DD_E_NOTIMPL, "CDDReference.FromString", nullptr);
  CDDReferencePath p;
  ExpectError<ECommonException>([&] { p.FromString("x"); }, DD_E_NOTIMPL, "CDDReferencePath.FromString", nullptr);
}

TEST(CDDDefinitionTest, SelfChecksPass) {
  // One stream collects the reports of all three self-checks, so the final search for an error
  // text covers each of them as well as the returned results.
  std::ostringstream out;
  EXPECT_TRUE(CDDDefinition::TestObject(out));
  EXPECT_TRUE(CDDReference::TestObject(out));
  EXPECT_TRUE(CDDReferencePath::TestObject(out));
  EXPECT_NE(out.str().find("Testing CDDDefinition ..."), std::string::npos);
  EXPECT_NE(out.str().find("Test equal objects ... Ok."), std::string::npos);
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
}

// ---- CDDReference --------------------------------------------------------------------------------

TEST(CDDReferenceTest, Equality) {
  const CDDDefinition x(1, "X", i_ddoKVariableDef);
  CDDReferencePath path;
  path.putArrayItemIndex(4);

  CDDReference withPath(x);
  // Stores a copy of the local path, so the reference now has both a definition and a path.
  withPath.putReferencePath(path);

  struct Case {
    CDDReference a, b;
    bool equal;
  };
  // Both parts must agree, and an absent part equals only another absent part. The last row uses
  // references built from a path alone.
  const Case cases[] = {
      {CDDReference(), CDDReference(), true},
      {CDDReference(x), CDDReference(x), true},
      {CDDReference(x), CDDReference(), false},
      {CDDReference(), CDDReference(x), false},
      {CDDReference(x), CDDReference(CDDDefinition(2, "Y", i_ddoKVariableDef)), false},
      {withPath, withPath, true},
      {withPath, CDDReference(x), false},
      {CDDReference(path), CDDReference(path), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToString(3).ptr() << " vs " << c.b.ToString(3).ptr();
  }
}

TEST(CDDReferenceTest, OrderByIdWhenBothHaveDefinitions) {
  const CDDReference none;
  const CDDReference one(CDDDefinition(1, "A", i_ddoKVariableDef));
  const CDDReference two(CDDDefinition(2, "B", i_ddoKVariableDef));
  EXPECT_TRUE(one < two);
  EXPECT_FALSE(two < one);
  EXPECT_TRUE(none < one);
  EXPECT_TRUE(one < none);
}

TEST(CDDReferenceTest, TextFormsByLevel) {
  CDDReference r(CDDDefinition(1, "X", i_ddoKVariableDef));
  // Each nested object is printed one level lower than its holder. At level 1 the definition is
  // asked for level 0 and leaves only its label, while at level 2 it shows its name.
  EXPECT_STREQ(r.ToString(0).ptr(), "");
  EXPECT_STREQ(r.ToString(1).ptr(), "REFERENCE{Definition:}");
  EXPECT_STREQ(r.ToString(2).ptr(), "REFERENCE{Definition:DEFINITION{Name:X}}");

  CDDReferencePath path;
  path.putDefinition(CDDDefinition(2, "P", i_ddoKRecordDef));
  r.putReferencePath(path);
  EXPECT_STREQ(r.ToString(1).ptr(), "REFERENCE{Definition:}");
  EXPECT_STREQ(r.ToString(2).ptr(),
               "REFERENCE{Definition:DEFINITION{Name:X}, ReferencePath:REFERENCEPATH{Definition:}}");
  // Level 3 passes 2 to the definition, which adds its kind, and 2 to the path. The path in turn
  // passes 1 to its own definition, so P appears without a kind.
  EXPECT_STREQ(r.ToString(3).ptr(),
               "REFERENCE{Definition:DEFINITION{Name:X, Kind:0}, "
               "ReferencePath:REFERENCEPATH{Definition:DEFINITION{Name:P}}}");
  // An absent part loses its label too, unlike a part that is present but printed at level 0.
  EXPECT_STREQ(CDDReference().ToString(3).ptr(), "REFERENCE{}");
}

TEST(CDDReferenceTest, XmlForm) {
  // The outer element is written even when there is nothing to put in it.
  EXPECT_EQ(Xml(CDDReference()), "<REFERENCE></REFERENCE>");
  CDDReference r(CDDDefinition(1, "X", i_ddoKVariableDef));
  CDDReferencePath path;
  path.putDefinition(CDDDefinition(1, "X", i_ddoKVariableDef));
  path.putCollectionMember("M&1");
  r.putReferencePath(path);
  // A path is written as its start definition's name, two colons and the selected part. The member
  // name is escaped as definition names are.
  EXPECT_EQ(Xml(r), "<REFERENCE><OBJECT_REF idref = \"X\"/><REFERENCE_PATH>X::M&#38;1</REFERENCE_PATH></REFERENCE>");
}

TEST(CDDReferenceTest, BinaryRoundTripsWithAbsentMarkers) {
  const CDDReference empty;
  // After the frame come two markers, 0x1007 for the absent definition and 0x1021 for the absent
  // path. Each is 0x1000 above the number that opens the frame of the class it stands for, so a
  // reader can tell an absent object from a present one by the first four bytes.
  EXPECT_EQ(SerializeToBytes(empty), Bytes({0x20, 0, 0, 0, 1, 0, 0, 0, 0x07, 0x10, 0, 0, 0x21, 0x10, 0, 0}));
  const CDDReference emptyBack = RoundTrip(empty);
  EXPECT_EQ(emptyBack.getcDefinition(), nullptr);
  EXPECT_EQ(emptyBack.getcReferencePath(), nullptr);

  CDDReference full(CDDDefinition(7, "V", i_ddoKVariableDef));
  CDDReferencePath path;
  path.putArrayItemIndex(3);
  full.putReferencePath(path);
  const CDDReference back = RoundTrip(full);
  EXPECT_TRUE(back == full);
  ASSERT_NE(back.getcReferencePath(), nullptr);
  // The index lies two objects deep, so it shows that the nested path's own data was read and not
  // just its presence.
  EXPECT_EQ(back.getcReferencePath()->getArrayItemIndex(), 3);

  // Reading over a full reference replaces it.
  CDDReference target(full);
  DeserializeFromBytes(SerializeToBytes(empty), target);
  EXPECT_EQ(target.getcDefinition(), nullptr);
  EXPECT_EQ(target.getcReferencePath(), nullptr);
}

TEST(CDDReferenceTest, DefinitionFieldWithForeignMarkerIsRefused) {
  // The definition's place holds 0x1021, the marker for an absent path, instead of 0x1007. The
  // second marker is correct, so the failure can only come from the first field.
  const std::string bytes = Bytes({0x20, 0, 0, 0, 1, 0, 0, 0, 0x21, 0x10, 0, 0, 0x21, 0x10, 0, 0});
  CDDReference r(CDDDefinition(1, "X", i_ddoKVariableDef));
  ExpectError<ESerializeException>([&] { DeserializeFromBytes(bytes, r); }, DD_E_SERIALIZE_SIGNATURE, "Deserialize",
                                   "Deserialize_Object");
  // A failed read does not bring the former contents back: definition X is gone and the reference
  // holds none.
  EXPECT_EQ(r.getcDefinition(), nullptr);
}

TEST(CDDReferenceTest, AccessorsFollowTheOwnershipRule) {
  CDDReference r;
  // The definition is held in place: a set one gives its contents and is deleted.
  r.setDefinition(new CDDDefinition(1, "X", i_ddoKVariableDef));
  CDDDefinition* held = r.getDefinition();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->getID(), 1);
  // Copying from the passed object and then deleting it would destroy the held definition here, so
  // the setter has to recognise its own pointer.
  r.setDefinition(held);  // its own definition changes nothing
  EXPECT_EQ(r.getDefinition(), held);
  EXPECT_EQ(held->getID(), 1);
  r.putDefinition(CDDDefinition(2, "Y", i_ddoKVariableDef));
  EXPECT_EQ(r.getDefinition(), held);  // assigned in place
  EXPECT_EQ(held->getID(), 2);
  // Null removes the definition, so held must not be used after this line.
  r.setDefinition(nullptr);
  EXPECT_EQ(r.getcDefinition(), nullptr);

  CDDReference copy(r);
  EXPECT_EQ(copy.getcDefinition(), nullptr);
  r.putReferencePath(CDDReferencePath());
  CDDReference copy2(r);
  ASSERT_NE(copy2.getcReferencePath(), nullptr);
  // The copy has its own path object, so either reference can change or be destroyed without
  // touching the other.
  EXPECT_NE(copy2.getcReferencePath(), r.getcReferencePath());
}

// ---- CDDReferencePath ----------------------------------------------------------------------------

TEST(CDDReferencePathTest, Defaults) {
  const CDDReferencePath p;
  EXPECT_EQ(p.getPathKind(), i_ddrpKValue);
  // A new path has a start definition of undefined kind, not a missing one. The two states compare
  // as different and are written differently.
  ASSERT_NE(p.getcDefinition(), nullptr);
  EXPECT_EQ(p.getcDefinition()->getKind(), i_ddoKUndefined);
  EXPECT_EQ(p.getcReferencePath(), nullptr);
  EXPECT_STREQ(p.getCollectionMember().ptr(), "");
  EXPECT_EQ(p.getcArrayItemDefinition(), nullptr);
  EXPECT_EQ(p.getArrayItemIndex(), 0);
}

TEST(CDDReferencePathTest, EqualityByKind) {
  // These helpers rely on a side effect: storing an index, a member or an element definition also
  // switches the path to that kind.
  auto byIndex = [](int32_t i) {
    CDDReferencePath p;
    p.putArrayItemIndex(i);
    return p;
  };
  auto byMember = [](const char* m) {
    CDDReferencePath p;
    p.putCollectionMember(m);
    return p;
  };
  // Null cannot go through the put form, which takes an object, so the set form is used. It still
  // selects the element kind, even without a definition.
  auto byElement = [](const CDDDefinition* d) {
    CDDReferencePath p;
    if (d)
      p.putArrayItemDefinition(*d);
    else
      p.setArrayItemDefinition(nullptr);
    return p;
  };
  auto nested = [](const CDDReferencePath& inner) {
    CDDReferencePath p;
    p.putReferencePath(inner);
    return p;
  };
  const CDDDefinition e1(1, "E1", i_ddoKVariableDef), e2(2, "E2", i_ddoKVariableDef);
  // Removes the default start definition, because an absent one must not compare equal to one of
  // undefined kind.
  CDDReferencePath noStart;
  noStart.setDefinition(nullptr);

  struct Case {
    CDDReferencePath a, b;
    bool equal;
  };
  // The kind is compared before its part: an index path of 0 differs from a default path although
  // both hold index 0. Nested paths are compared by their contents, so changing the inner index
  // from 1 to 2 is enough to make the outer paths differ.
  const Case cases[] = {
      {CDDReferencePath(), CDDReferencePath(), true},
      {byIndex(4), byIndex(4), true},
      {byIndex(4), byIndex(5), false},
      {byMember("m"), byMember("m"), true},
      {byMember("m"), byMember("M"), false},
      {byElement(&e1), byElement(&e1), true},
      {byElement(&e1), byElement(&e2), false},
      {byElement(nullptr), byElement(nullptr), true},
      {byElement(nullptr), byElement(&e1), false},
      {byIndex(0), CDDReferencePath(), false},  // kinds differ
      {noStart, CDDReferencePath(), false},
      {noStart, noStart, true},
      {nested(byIndex(1)), nested(byIndex(1)), true},
      {nested(byIndex(1)), nested(byIndex(2)), false},
      {nested(byIndex(1)), CDDReferencePath(), false},
  };
  for (const Case& c : cases) {
    // The message uses XML because the text form leaves out the index and the member name, which
    // are what many of the rows differ in.
    EXPECT_EQ(c.a == c.b, c.equal) << Xml(c.a) << " vs " << Xml(c.b);
  }

  // Comparing changes neither path.
  const CDDReferencePath a = byIndex(4), b = byIndex(4);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.getArrayItemIndex(), 4);
  EXPECT_EQ(b.getArrayItemIndex(), 4);
}

TEST(CDDReferencePathTest, OnlyTheCurrentKindsPartCounts) {
  CDDReferencePath p;
  p.putArrayItemIndex(9);
  // The last part stored decides the kind, so the path changes from an index path to a member path
  // here.
  p.putCollectionMember("m");
  EXPECT_EQ(p.getPathKind(), i_ddrpKCollectionMember);
  EXPECT_EQ(p.getArrayItemIndex(), 9);  // kept, but neither written nor compared

  // The leftover index is 1 here and 9 in the other path, so equality holds only if it is ignored.
  CDDReferencePath q;
  q.putArrayItemIndex(1);
  q.putCollectionMember("m");
  EXPECT_TRUE(p == q);

  const std::string bytes = SerializeToBytes(p);
  // The expected end is kind 1, name length 1, the letter and its zero byte. An index written as
  // well would push these bytes away from the end.
  const std::string tail = Int32Bytes(1) + Int32Bytes(1) + std::string("m") + std::string(1, '\0');
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

  const CDDReferencePath copy(p);  // the copy takes only the current kind's part
  EXPECT_EQ(copy.getArrayItemIndex(), 0);
  EXPECT_TRUE(copy == p);
}

TEST(CDDReferencePathTest, AssignmentClearsTheElementDefinitionForOtherKinds) {
  CDDReferencePath target;
  // The target gets an element definition first, so the assignment below has something to clear.
  target.putArrayItemDefinition(CDDDefinition(1, "E", i_ddoKVariableDef));
  CDDReferencePath byIndex;
  byIndex.putArrayItemIndex(3);
  target = byIndex;
  EXPECT_EQ(target.getPathKind(), i_ddrpKArrayRefByIndex);
  EXPECT_EQ(target.getArrayItemIndex(), 3);
  EXPECT_EQ(target.getcArrayItemDefinition(), nullptr);

  CDDReferencePath byElement;
  // The opposite direction: the target has no element definition now, so assignment has to create
  // one instead of filling an existing one.
  byElement.putArrayItemDefinition(CDDDefinition(2, "F", i_ddoKVariableDef));
  target = byElement;
  ASSERT_NE(target.getcArrayItemDefinition(), nullptr);
  EXPECT_EQ(target.getcArrayItemDefinition()->getID(), 2);
  EXPECT_TRUE(target == byElement);
}

TEST(CDDReferencePathTest, BinaryRoundTripsPerKind) {
  CDDReferencePath value;
  CDDReferencePath member;
  member.putCollectionMember("Member");
  CDDReferencePath element;
  element.putArrayItemDefinition(CDDDefinition(4, "El", i_ddoKVariableDef));
  CDDReferencePath index;
  // A negative index shows that the value keeps its sign through the four-byte form.
  index.putArrayItemIndex(-7);
  CDDReferencePath chain;
  chain.putDefinition(CDDDefinition(1, "Rec", i_ddoKRecordDef));
  chain.putReferencePath(member);
  // Leaves a nested path under an absent start definition, so an absent part is followed by a
  // present one in the record.
  chain.setDefinition(nullptr);

  for (const CDDReferencePath* p : {&value, &member, &element, &index, &chain}) {
    const CDDReferencePath back = RoundTrip(*p);
    EXPECT_TRUE(back == *p) << Xml(*p);
    EXPECT_EQ(back.getPathKind(), p->getPathKind());
    // The XML is compared too, because it shows the names and parts independently of the equality
    // operator.
    EXPECT_EQ(Xml(back), Xml(*p));
  }
}

TEST(CDDReferencePathTest, ElementKindWithoutDefinitionWritesTheMarker) {
  CDDReferencePath p;
  p.setDefinition(nullptr);
  p.setArrayItemDefinition(nullptr);
  EXPECT_EQ(p.getPathKind(), i_ddrpKArrayRefByDefinition);
  // The record holds the frame, the absent start definition, the absent nested path, kind 2 and
  // then a second 0x1007 for the missing element definition. The kind is written even though its
  // part is absent.
  EXPECT_EQ(SerializeToBytes(p),
            Bytes({0x21, 0, 0, 0, 1, 0, 0, 0, 0x07, 0x10, 0, 0, 0x21, 0x10, 0, 0, 2, 0, 0, 0, 0x07, 0x10, 0, 0}));
  CDDReferencePath back;
  // Gives the target an old element definition, so the checks below show that reading the marker
  // removes it.
  back.putArrayItemDefinition(CDDDefinition(1, "old", i_ddoKVariableDef));
  DeserializeFromBytes(SerializeToBytes(p), back);
  EXPECT_EQ(back.getcArrayItemDefinition(), nullptr);
  EXPECT_EQ(back.getcDefinition(), nullptr);
}

TEST(CDDReferencePathTest, ReadingRefusesBadKindDeepNestingAndShortStreams) {
  // The 16 bytes that precede the kind: the frame and the markers for no start definition and no
  // nested path.
  const std::string head = Bytes({0x21, 0, 0, 0, 1, 0, 0, 0, 0x07, 0x10, 0, 0, 0x21, 0x10, 0, 0});
  // Kinds 0 to 3 are in use, so -1 and 4 are the nearest values outside the range.
  for (int32_t kind : {-1, 4, 0x7FFFFFFF}) {
    CDDReferencePath p;
    EXPECT_THROW(DeserializeFromBytes(head + Int32Bytes(kind), p), ESerializeException) << kind;
  }
  CDDReferencePath p;
  EXPECT_THROW(DeserializeFromBytes(head + Int32Bytes(1) + Int32Bytes(50), p), ESerializeException);  // name too long
  EXPECT_THROW(DeserializeFromBytes(head + Int32Bytes(3), p), ESerializeException);                   // no index

  // A chain of n nested paths, each without start definition.
  auto chain = [](int n) {
    std::string bytes;
    // Each level opens with its frame and an absent start definition, and its nested path follows
    // at once. A level's kind comes only after that nested path, so all the kinds stand at the
    // end. For n = 2 this makes 24 + 4 + 8 = 36 bytes.
    for (int i = 0; i < n; ++i) bytes += Bytes({0x21, 0, 0, 0, 1, 0, 0, 0, 0x07, 0x10, 0, 0});
    bytes += Int32Bytes(0x1021);
    for (int i = 0; i < n; ++i) bytes += Int32Bytes(0);
    return bytes;
  };
  CDDReferencePath shallow;
  DeserializeFromBytes(chain(40), shallow);
  int depth = 0;
  // The outermost path counts as the first level, so a chain of 40 gives exactly 40.
  for (const CDDReferencePath* s = &shallow; s != nullptr; s = s->getcReferencePath()) ++depth;
  EXPECT_EQ(depth, 40);

  CDDReferencePath deep;
  // This stream is as well formed as the shallow one, so only its depth can be the reason for
  // refusal. The exact limit is not fixed here, only that it lies between the two depths.
  EXPECT_THROW(DeserializeFromBytes(chain(5000), deep), ESerializeException);
}

TEST(CDDReferencePathTest, TextAndXmlForms) {
  CDDReferencePath p;
  p.putDefinition(CDDDefinition(1, "Arr", i_ddoKArrayDef));
  p.putArrayItemIndex(2);
  CDDReferencePath inner;
  inner.putDefinition(CDDDefinition(2, "Rec<1>", i_ddoKRecordDef));
  inner.putCollectionMember("Val");
  p.putReferencePath(inner);

  EXPECT_STREQ(p.ToString(0).ptr(), "");
  EXPECT_STREQ(p.ToString(1).ptr(), "REFERENCEPATH{Definition:}");
  EXPECT_STREQ(p.ToString(2).ptr(),
               "REFERENCEPATH{Definition:DEFINITION{Name:Arr}, ReferencePath:REFERENCEPATH{Definition:}}");
  // The nested path is written inside the outer element, after the outer part. With no start
  // definition, as in the last check, the text begins directly with the colons.
  EXPECT_EQ(Xml(p), "<REFERENCE_PATH>Arr::2<REFERENCE_PATH>Rec&#60;1&#62;::Val</REFERENCE_PATH></REFERENCE_PATH>");

  CDDReferencePath element;
  element.setDefinition(nullptr);
  element.putArrayItemDefinition(CDDDefinition(3, "E", i_ddoKVariableDef));
  EXPECT_EQ(Xml(element), "<REFERENCE_PATH>::E</REFERENCE_PATH>");
}

TEST(CDDReferencePathTest, NestedPathAccessors) {
  CDDReferencePath outer;
  CDDReferencePath inner;
  inner.putArrayItemIndex(5);
  outer.putReferencePath(inner);
  CDDReferencePath* held = outer.getReferencePath();
  ASSERT_NE(held, nullptr);
  // The outer path holds a copy, so this change reaches it only through the second put.
  inner.putArrayItemIndex(6);
  outer.putReferencePath(inner);
  EXPECT_EQ(outer.getReferencePath(), held);  // assigned in place
  EXPECT_EQ(held->getArrayItemIndex(), 6);

  // Putting a path into itself stores a copy of its former state.
  outer.putReferencePath(outer);
  // The outer path held a path with index 6. It now holds a copy of itself, which holds that path,
  // so the index is found two levels down.
  ASSERT_NE(outer.getcReferencePath(), nullptr);
  ASSERT_NE(outer.getcReferencePath()->getcReferencePath(), nullptr);
  EXPECT_EQ(outer.getcReferencePath()->getcReferencePath()->getArrayItemIndex(), 6);

  // Taking ownership of a path that contains this one would make a cycle: refused.
  auto* cycle = new CDDReferencePath;
  CDDReferencePath* self = &outer;
  // The shortest cycle is a path that holds itself. Since a path owns its nested path, accepting
  // it would make walking or destroying the chain endless.
  ExpectError<ECommonException>([&] { outer.setReferencePath(self); }, DD_E_INVALIDARG, nullptr, nullptr);
  outer.setReferencePath(cycle);
  EXPECT_EQ(outer.getReferencePath(), cycle);
  // The longer cycle: the outer path already owns this one, so the check has to look through the
  // whole chain below the argument. The refused call leaves the receiver without a nested path.
  ExpectError<ECommonException>([&] { cycle->setReferencePath(&outer); }, DD_E_INVALIDARG, nullptr, nullptr);
  EXPECT_EQ(cycle->getcReferencePath(), nullptr);
}
