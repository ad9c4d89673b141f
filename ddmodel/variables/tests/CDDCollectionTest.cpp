// Collections and sub-types: sub-type chains (equality, copying, assignment within a chain, binary
// form, the nesting bound when reading), collections (items kind as run-time state, equality,
// binary forms with absent-object markers, text and XML forms), the self-checks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDRecord.h"

namespace {

// Gives the bytes a string writes for itself, for building expected binary forms by concatenation.
// The length comes from pcount, so zero bytes inside the data are kept instead of ending the
// result early.
std::string StrBytes(const CStrPP& s) {
  CDDOMemoryStream stream(256, 256);
  s.Serialize(stream);
  return std::string(stream.str(), stream.pcount());
}

// The folder named in KV_TEST_OUTPUT_DIR wins; a variable that is unset or empty falls back to the
// system's temporary folder. The folder is created on each call, which does no harm when it
// already exists, so callers can write into it at once.
std::string TestFolder() {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "collection_test";
  std::filesystem::create_directories(folder);
  return folder.string();
}

// A chain of sub-types of the given kinds, outermost first.
CDDSubType Chain(std::initializer_list<enumDDObjectKind> kinds) {
  CDDSubType head;
  CDDSubType* last = nullptr;
  for (enumDDObjectKind kind : kinds) {
    if (last == nullptr) {
      head.putKind(kind);
      last = &head;
    } else {
      last->setSubType(new CDDSubType(kind));
      last = last->getSubType();
    }
  }
  return head;
}

// The bytes of a chain of n sub-types of kind Variable, as a stream holds them.
std::string ChainBytes(int32_t n) {
  std::string bytes;
  for (int32_t i = 0; i < n; ++i) {
    bytes += Int32Bytes(0x16) + Int32Bytes(1) + Int32Bytes(0);
  }
  return bytes + Int32Bytes(0x1016);
}

// The definition's name is derived from the id and is separate from the member's own identifier:
// MakeMember("A", 1) is found in a set as "A" but refers to the definition "var_1".
CDDMember MakeMember(const char* ident, int32_t id) {
  CDDMember member{CStrPP(ident)};
  member.putDefinition(CDDDefinition(id, CStrPP("var_") + CStrPP(id), i_ddoKVariableDef));
  return member;
}

// Every part that equality and the written forms cover is filled here: definition, label, help, a
// two-link sub-type and two members. Each call builds an independent object, so comparing two
// results compares contents and not shared pointers.
CDDCollection MakeCollection() {
  CDDCollection collection(CDDDefinition(90, "coll", i_ddoKCollectionDef));
  collection.putLabel("Label");
  collection.putHelp("Help");
  collection.setSubType(new CDDSubType(Chain({i_ddoKArrayDef, i_ddoKVariableDef})));
  collection.getMemberSet()->Add(MakeMember("A", 1));
  collection.getMemberSet()->Add(MakeMember("B", 2));
  return collection;
}

// Makes CompareTo callable from the tests, and takes over the constructors so that a probe is
// built just like a plain collection.
struct CollectionProbe : CDDCollection {
  using CDDCollection::CDDCollection;
  using CDDCollection::CompareTo;
};

}  // namespace

// ---- sub-types ----------------------------------------------------------------------------------

TEST(CDDSubTypeTest, EqualityFollowsTheWholeChain) {
  struct Case {
    const char* what;
    CDDSubType a;
    CDDSubType b;
    bool equal;
  };
  // The cases place the difference at the head, in the length of the chain and in the last link.
  // In the last case array and collection match, so the comparison has to reach the third link to
  // find variable against record.
  const Case cases[] = {
      {"same single kind", Chain({i_ddoKArrayDef}), Chain({i_ddoKArrayDef}), true},
      {"different kinds", Chain({i_ddoKArrayDef}), Chain({i_ddoKRecordDef}), false},
      {"only one nested", Chain({i_ddoKArrayDef, i_ddoKVariableDef}), Chain({i_ddoKArrayDef}), false},
      {"same chain", Chain({i_ddoKArrayDef, i_ddoKCollectionDef, i_ddoKVariableDef}),
       Chain({i_ddoKArrayDef, i_ddoKCollectionDef, i_ddoKVariableDef}), true},
      {"differs at the end", Chain({i_ddoKArrayDef, i_ddoKCollectionDef, i_ddoKVariableDef}),
       Chain({i_ddoKArrayDef, i_ddoKCollectionDef, i_ddoKRecordDef}), false},
  };
  // Both directions are checked because a chain with a nested link compared to one without could
  // give different answers depending on which side is asked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(CDDSubTypeTest, CopyIsDeepAndAssignmentWithinOneChainIsSafe) {
  const CDDSubType chain = Chain({i_ddoKArrayDef, i_ddoKCollectionDef, i_ddoKVariableDef});
  const CDDSubType copy(chain);
  EXPECT_TRUE(copy == chain);
  // Equal contents at different addresses show that the nested link was duplicated, not shared.
  EXPECT_NE(copy.getcSubType(), chain.getcSubType());

  // The source is part of the chain that the assignment replaces. Its contents have to be taken
  // before the old chain is released, or the copy would read freed memory. Array, collection,
  // variable becomes collection, variable.
  CDDSubType outer = chain;
  outer = *outer.getSubType();  // a link of its own chain
  EXPECT_TRUE(outer == Chain({i_ddoKCollectionDef, i_ddoKVariableDef}));

  // Here the source contains the target. The nested link must receive a copy of the head as it was
  // before the assignment; linking to the head itself would close a cycle. Three links become
  // four: array, then the whole old chain of array, collection, variable.
  CDDSubType head = chain;
  *head.getSubType() = head;  // the head assigned into its own nested link
  EXPECT_TRUE(head == Chain({i_ddoKArrayDef, i_ddoKArrayDef, i_ddoKCollectionDef, i_ddoKVariableDef}));

  // A source without a nested sub-type has to clear the one the target held, not leave it in
  // place.
  CDDSubType target = Chain({i_ddoKRecordDef, i_ddoKVariableDef});
  target = CDDSubType(i_ddoKMenuDef);
  EXPECT_EQ(target.getcSubType(), nullptr);
}

TEST(CDDSubTypeTest, ChainIsWrittenAsNestedFramesEndingInTheMarker) {
  const CDDSubType chain = Chain({i_ddoKArrayDef, i_ddoKVariableDef});
  const std::string bytes = SerializeToBytes(chain);
  EXPECT_EQ(bytes, Int32Bytes(0x16) + Int32Bytes(1) + Int32Bytes(8) + Int32Bytes(0x16) + Int32Bytes(1) + Int32Bytes(0) +
                       Int32Bytes(0x1016));
  // The object read into starts with another kind and another nested link, so the comparison only
  // holds if reading replaces both.
  CDDSubType read(i_ddoKMenuDef);
  read.setSubType(new CDDSubType(i_ddoKMenuDef));
  DeserializeFromBytes(bytes, read);
  EXPECT_TRUE(read == chain);
}

TEST(CDDSubTypeTest, ReadingBoundsTheNestingDepth) {
  struct Case {
    int32_t links;
    bool accepted;
  };
  // The limit is inclusive: a chain of exactly kMaxDeserializeDepth links is read and one more is
  // refused. The very long chain must end in the same exception, not in exhausted stack space.
  const Case cases[] = {
      {200, true},
      {kMaxDeserializeDepth, true},
      {kMaxDeserializeDepth + 1, false},
      {100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.links);
    CDDSubType read;
    bool accepted = true;
    try {
      DeserializeFromBytes(ChainBytes(c.links), read);
    } catch (const ESerializeException& e) {
      accepted = false;
      EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
      EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
    }
    EXPECT_EQ(accepted, c.accepted);
    if (accepted) {
      // Counting starts at the object itself, so a sub-type without a nested one has depth 1 and
      // the result can be compared directly with the number of frames in the stream.
      int32_t depth = 0;
      for (const CDDSubType* link = &read; link != nullptr; link = link->getcSubType()) {
        ++depth;
      }
      EXPECT_EQ(depth, c.links);
    }
  }
}

TEST(CDDSubTypeTest, WrongSignatureInPlaceOfTheNestedSubTypeFails) {
  CDDSubType read;
  // After kind 8 the reader accepts either a further 0x16 frame or the marker 0x1016. The value
  // 0x17 is neither, so reading has to stop there.
  const std::string bytes = Int32Bytes(0x16) + Int32Bytes(1) + Int32Bytes(8) + Int32Bytes(0x17);
  try {
    DeserializeFromBytes(bytes, read);
    // Without this line a read that wrongly succeeds would skip the handler and its checks.
    ADD_FAILURE() << "no exception";
  } catch (const ESerializeException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
    EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
  }
  EXPECT_EQ(read.getcSubType(), nullptr);
}

TEST(CDDSubTypeTest, TextFormByLevel) {
  const CDDSubType chain = Chain({i_ddoKArrayDef, i_ddoKVariableDef});
  struct Case {
    int32_t level;
    const char* expected;
  };
  // Each nested sub-type is printed with one level less. Level 1 leaves 0 for the nested one,
  // which prints as nothing after its caption; level 2 shows it, and level 3 adds nothing because
  // the chain has ended. A link without a nested sub-type has no caption for it.
  const Case cases[] = {
      {0, ""},
      {1, "SUBTYPE{Kind:8, SubType:}"},
      {2, "SUBTYPE{Kind:8, SubType:SUBTYPE{Kind:0}}"},
      {3, "SUBTYPE{Kind:8, SubType:SUBTYPE{Kind:0}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(Text(chain.ToString(c.level)), c.expected);
  }
  EXPECT_EQ(Text(CDDSubType().ToString(1)), "SUBTYPE{Kind:-1}");
}

TEST(CDDSubTypeTest, XmlNamesTheKindAndNestsTheChain) {
  EXPECT_EQ(Xml(Chain({i_ddoKArrayDef, i_ddoKVariableDef})),
            "<SUB_TYPE OBJECT_TYPE = \"ARRAY\"><SUB_TYPE OBJECT_TYPE = \"VARIABLE\"/></SUB_TYPE>");
  struct Case {
    int32_t kind;
    const char* name;
  };
  // Kinds outside the named range, below 0 or from 17 upwards, fall back to UNDEFINED instead of
  // failing.
  const Case cases[] = {
      {0, "VARIABLE"}, {3, "EDIT_DISPLAY"}, {7, "WRITE_AS_ONE"}, {10, "ITEM_ARRAY"}, {15, "VARIABLE_LIST"},
      {16, "PROGRAM"}, {-1, "UNDEFINED"},   {17, "UNDEFINED"},   {18, "UNDEFINED"},  {1000, "UNDEFINED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(Xml(CDDSubType(static_cast<enumDDObjectKind>(c.kind))),
              std::string("<SUB_TYPE OBJECT_TYPE = \"") + c.name + "\"/>");
  }
}

// ---- collections --------------------------------------------------------------------------------

TEST(CDDCollectionTest, NewCollectionIsOfKindCollectionWithAnEmptyMemberSetAndNoSubType) {
  CDDCollection collection;
  ASSERT_NE(collection.getcDefinition(), nullptr);
  EXPECT_EQ(collection.getcDefinition()->getKind(), i_ddoKCollectionDef);
  EXPECT_EQ(collection.getcDefinition()->getID(), -1);
  ASSERT_NE(collection.getcMemberSet(), nullptr);
  EXPECT_EQ(collection.getcMemberSet()->getCount(), 0);
  EXPECT_EQ(collection.getcSubType(), nullptr);
  EXPECT_EQ(collection.getItemsType(), i_ddoKUndefined);
  EXPECT_EQ(collection.CastToCollection(), &collection);
  // This is the same number as the signature 0x10 that opens a collection's binary form.
  EXPECT_EQ(collection.getClassType(), 16);
}

TEST(CDDCollectionTest, ItemsTypeIsNeitherCopiedAssignedComparedNorWritten) {
  CDDCollection source = MakeCollection();
  // Set to something other than the default, so that a copy or a read that carried it over would
  // be noticed.
  source.setItemsType(i_ddoKVariableDef);

  const CDDCollection copy(source);
  EXPECT_EQ(copy.getItemsType(), i_ddoKUndefined);
  EXPECT_TRUE(copy == source);

  CDDCollection assigned;
  // The target gets its own value first. Assignment leaves it at record although the source holds
  // variable, and the two still compare equal.
  assigned.setItemsType(i_ddoKRecordDef);
  assigned = source;
  EXPECT_EQ(assigned.getItemsType(), i_ddoKRecordDef);
  EXPECT_TRUE(assigned == source);

  CDDCollection read;
  DeserializeFromBytes(SerializeToBytes(source), read);
  EXPECT_EQ(read.getItemsType(), i_ddoKUndefined);
  EXPECT_TRUE(read == source);
}

TEST(CDDCollectionTest, EqualityLooksAtSubTypeMembersDefinitionAndTexts) {
  const CollectionProbe base(CDDDefinition(90, "coll", i_ddoKCollectionDef));
  CollectionProbe full(CDDDefinition(90, "coll", i_ddoKCollectionDef));
  // The cast selects the base class assignment, since a plain collection cannot be assigned to a
  // probe directly.
  static_cast<CDDCollection&>(full) = MakeCollection();
  EXPECT_TRUE(full.CompareTo(MakeCollection()));
  // The definitions agree in id and name, so the result depends on the other object being a record
  // and not a collection.
  EXPECT_FALSE(full.CompareTo(CDDRecord(CDDDefinition(90, "coll", i_ddoKRecordDef))));

  struct Case {
    const char* what;
    std::function<void(CDDCollection&)> change;
  };
  const Case cases[] = {
      {"no sub-type", [](CDDCollection& c) { c.setSubType(nullptr); }},
      {"sub-type chain", [](CDDCollection& c) { c.getSubType()->getSubType()->putKind(i_ddoKRecordDef); }},
      {"member removed", [](CDDCollection& c) { c.getMemberSet()->Remove(CStrPP("A")); }},
      {"member changed", [](CDDCollection& c) { c.getMemberSet()->getItem(CStrPP("B"))->putHelp("x"); }},
      {"no member set", [](CDDCollection& c) { c.setMemberSet(nullptr); }},
      {"definition", [](CDDCollection& c) { c.putDefinition(CDDDefinition(91, "c2", i_ddoKCollectionDef)); }},
      {"label", [](CDDCollection& c) { c.putLabel("x"); }},
      {"help", [](CDDCollection& c) { c.putHelp("x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes a fresh copy, so exactly one difference is present at a time and full
    // stays intact for the next case. This relies on the copy being deep, as several changes reach
    // into the nested link or the member set.
    CDDCollection changed(full);
    c.change(changed);
    EXPECT_FALSE(changed == full);
  }

  // Assigning a bare collection removes the sub-type the target had, while the target's own change
  // level of 3 survives.
  CDDCollection target = MakeCollection();
  target.putChangeLevel(3);
  target = base;
  EXPECT_TRUE(target == base);
  EXPECT_EQ(target.getcSubType(), nullptr);
  EXPECT_EQ(target.getChangeLevel(), 3);
}

TEST(CDDCollectionTest, BinaryFormWithoutSubTypeHasTheMarkerInItsPlace) {
  CDDCollection collection(CDDDefinition(90, "coll", i_ddoKCollectionDef));
  collection.putLabel("L");
  collection.getMemberSet()->Add(MakeMember("A", 1));
  const std::string bytes = SerializeToBytes(collection);
  // The order is signature, the number 1, definition, one zero byte, label, help, sub-type and
  // member set. An empty help text is still written, and an absent sub-type is replaced by its
  // marker so that what follows keeps its place.
  EXPECT_EQ(bytes, Int32Bytes(0x10) + Int32Bytes(1) + SerializeToBytes(*collection.getcDefinition()) + Bytes({0}) +
                       StrBytes("L") + StrBytes("") + Int32Bytes(0x1016) +
                       SerializeToBytes(*collection.getcMemberSet()));
  // Starts with a sub-type and other members, so the marker in the stream has to remove what was
  // there.
  CDDCollection read = MakeCollection();
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read.getcSubType(), nullptr);
  EXPECT_TRUE(read == collection);
}

TEST(CDDCollectionTest, AbsentMemberSetRoundTripsAndAFullCollectionRoundTripsThroughTheObjectPointer) {
  CDDCollection withoutSet(CDDDefinition(90, "coll", i_ddoKCollectionDef));
  withoutSet.setMemberSet(nullptr);
  const std::string bytes = SerializeToBytes(withoutSet);
  // The last two numbers are the markers for the absent sub-type and the absent member set, four
  // bytes each.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), Int32Bytes(0x1016) + Int32Bytes(0x1205));
  // A new collection already owns an empty member set, so a null pointer after reading shows that
  // the marker cleared it.
  CDDCollection read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read.getcMemberSet(), nullptr);

  const CDDCollection full = MakeCollection();
  CDDObjectPtr pointer(full.GetObjectCopy());
  // The pointer is empty before the read, so an object of the right class has to be created from
  // the stream alone.
  CDDObjectPtr readPointer;
  DeserializeFromBytes(SerializeToBytes(pointer), readPointer);
  ASSERT_NE(readPointer.getPtr(), nullptr);
  ASSERT_NE(readPointer.getPtr()->CastToCollection(), nullptr);
  EXPECT_TRUE(*readPointer.getPtr()->CastToCollection() == full);
}

TEST(CDDCollectionTest, SubTypeChainInsideACollectionIsBoundedToo) {
  const CDDCollection collection(CDDDefinition(90, "coll", i_ddoKCollectionDef));
  std::string bytes = SerializeToBytes(collection);
  const std::string marker = Int32Bytes(0x1016);
  // Looks for the sub-type marker together with the number that opens the member set after it, so
  // that the same four bytes elsewhere in the stream are not taken for it.
  const size_t at = bytes.find(marker + Int32Bytes(0x205));
  ASSERT_NE(at, std::string::npos);
  // Only the marker is replaced, as the chain brings its own at the end. This many links are
  // accepted when a sub-type is read alone, but the enclosing collection uses up part of the same
  // depth, so here they exceed the limit.
  bytes.replace(at, 4, ChainBytes(kMaxDeserializeDepth));
  CDDCollection read;
  EXPECT_THROW(DeserializeFromBytes(bytes, read), ESerializeException);
}

TEST(CDDCollectionTest, TextFormByLevel) {
  const CDDCollection collection = MakeCollection();
  const CDDDefinition& definition = *collection.getcDefinition();
  // Shares the definition but has no sub-type and no members, to show that the sub-type part is
  // left out entirely while label, help and members stay.
  CDDCollection plain(definition);
  struct Case {
    const CDDCollection* collection;
    int32_t level;
    std::string expected;
  };
  // Level 1 shows only the definition. At level 2 the definition is printed with the full level,
  // but the sub-type and the member set with one less.
  const Case cases[] = {
      {&collection, 0, ""},
      {&collection, 1, "COLLECTION{Definition:" + Text(definition.ToString(1)) + "}"},
      {&collection, 2,
       "COLLECTION{Definition:" + Text(definition.ToString(2)) +
           ", SubType:" + Text(collection.getcSubType()->ToString(1)) +
           ", Label:Label, HelpHelp, Members:" + Text(collection.getcMemberSet()->ToString(1)) + "}"},
      {&plain, 2,
       "COLLECTION{Definition:" + Text(definition.ToString(2)) +
           ", Label:, Help, Members:" + Text(plain.getcMemberSet()->ToString(1)) + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(Text(c.collection->ToString(c.level)), c.expected);
  }
}

TEST(CDDCollectionTest, XmlHasBothAttributesAlwaysThenSubTypeAndMembers) {
  // Empty texts still give both attributes and an empty member set still gives its element; only
  // the absent sub-type leaves no trace.
  const CDDCollection empty;
  EXPECT_EQ(Xml(empty), "<COLLECTION LABEL = \"\" HELP = \"\"><MEMBERS></MEMBERS></COLLECTION>");

  const CDDCollection full = MakeCollection();
  EXPECT_EQ(Xml(full), "<COLLECTION LABEL = \"Label\" HELP = \"Help\">" + Xml(*full.getcSubType()) +
                           Xml(*full.getcMemberSet()) + "</COLLECTION>");
}

TEST(CDDCollectionTest, FromStringIsNotImplemented) {
  CDDCollection collection;
  CDDSubType subType;
  struct Case {
    CDDPersistent* object;
    const char* source;
  };
  // Both calls go through the common base pointer; the error source tells which class's own method
  // was reached.
  const Case cases[] = {{&collection, "CDDCollection.FromString"}, {&subType, "CDDSubType.FromString"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      c.object->FromString("x");
      ADD_FAILURE() << "no exception";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
      EXPECT_EQ(Text(e.getErrorSource()), c.source);
      EXPECT_EQ(Text(e.getErrorDescription()), "Method not yet implemented!");
    }
  }
}

TEST(CDDCollectionTest, SelfChecksSucceedAndWriteTheCollectionDocument) {
  const std::string folder = TestFolder();
  std::ostringstream out;
  EXPECT_TRUE(CDDSubType::TestObject(out));
  // The self-check writes its XML document into the given folder under a fixed name, so the folder
  // has to exist beforehand; TestFolder sees to that.
  EXPECT_TRUE(CDDCollection::TestObject(out, CStrPP(folder.c_str())));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Collection_test_xml.xml"));
}
