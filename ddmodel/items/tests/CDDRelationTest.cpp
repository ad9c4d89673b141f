/*
 * Pins down the behaviour of two relation items, CDDRefresh and CDDUnit, through GoogleTest cases.
 * Small builders produce the same filled refresh and unit on each call, so a test can alter its
 * own object without affecting another. Expected bytes, text and XML are put together from the
 * parts' own output plus literal markers, which fixes the order and framing of the parts rather
 * than their inner form. The recurring theme is the difference between a sub-object that is empty
 * and one that is absent (null), followed through streaming, printing, copying, comparing and the
 * set and put accessors.
 */
#include "ddmodel/items/CDDRelation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"

namespace {

// An empty KV_TEST_OUTPUT_DIR counts as unset, so the system temp directory is used then. The
// folder may already exist from an earlier run, because create_directories does not treat that as
// an error.
std::string TestFolder() {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "relation_test";
  std::filesystem::create_directories(folder);
  return folder.string();
}

CDDDefinition Var(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKVariableDef); }

CDDVariableDefinitionSet Set(std::initializer_list<CDDDefinition> definitions) {
  CDDVariableDefinitionSet set;
  for (const CDDDefinition& definition : definitions) {
    set.Add(definition);
  }
  return set;
}

CDDDefinition RefreshDef() { return CDDDefinition(500, "refresh", i_ddoKRefreshDef); }
CDDDefinition UnitDef() { return CDDDefinition(600, "unit", i_ddoKUnitDef); }

// Tests depend on these contents: the text test looks for a count of 2 in the reread set, the
// equality test removes id 1 from it, and the XML test searches for the name "primary". Change
// them together.
CDDRefresh Refresh() {
  CDDRefresh refresh(RefreshDef());
  refresh.putReread(Set({Var(2, "secondary"), Var(1, "primary")}));
  refresh.putChanged(Set({Var(3, "sensor_type")}));
  return refresh;
}

// The reread set holds exactly one variable, and the copy test relies on that count. The three ids
// 10, 11 and 12 differ, so a sub-object that lands in the wrong place shows up in a comparison.
CDDUnit Unit() {
  CDDUnit unit(UnitDef());
  unit.putReread(Set({Var(11, "pressure")}));
  unit.putModified(Set({Var(12, "pressure_max")}));
  unit.putUnit(Var(10, "pressure_unit"));
  return unit;
}

// Builds the bytes both relations share before their own sub-objects: signature, the integer 1,
// the definition and one zero byte. A refresh passes 0x41 and a unit 0x30; callers append the
// sub-objects in stream order.
std::string ItemHead(int32_t signature, const CDDDefinition& definition) {
  return Int32Bytes(signature) + Int32Bytes(1) + SerializeToBytes(definition) + Bytes({0});
}

// T must be default constructible. A default relation already holds empty sets, and a unit also
// holds a placeholder variable, so reading back a source with absent parts works only if the
// reader clears them.
template <class T>
T RoundTrip(const T& object) {
  T fresh;
  DeserializeFromBytes(SerializeToBytes(object), fresh);
  return fresh;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------------

TEST(CDDRelationTest, ConstructorsGiveEmptySetsAndAnUnknownUnitVariable) {
  const CDDRefresh refresh;
  ASSERT_NE(refresh.getcDefinition(), nullptr);
  EXPECT_EQ(refresh.getcDefinition()->getKind(), i_ddoKRefreshDef);
  ASSERT_NE(refresh.getcReread(), nullptr);
  ASSERT_NE(refresh.getcChanged(), nullptr);
  EXPECT_EQ(refresh.getcReread()->getCount(), 0);
  EXPECT_EQ(refresh.getcChanged()->getCount(), 0);

  // Both unit constructors must give the same starting state. The initializer list also copies
  // each object, so what is checked here has been through the copy constructor.
  for (const CDDUnit& unit : {CDDUnit(), CDDUnit(UnitDef())}) {
    ASSERT_NE(unit.getcDefinition(), nullptr);
    EXPECT_EQ(unit.getcDefinition()->getKind(), i_ddoKUnitDef);
    ASSERT_NE(unit.getcReread(), nullptr);
    ASSERT_NE(unit.getcModified(), nullptr);
    ASSERT_NE(unit.getcUnit(), nullptr);
    // A new unit holds a placeholder variable with id -1 instead of a null pointer. Null arises
    // only when it is set or read that way.
    EXPECT_EQ(unit.getcUnit()->getID(), -1);
    EXPECT_EQ(Text(unit.getcUnit()->getName()), "unknown");
    EXPECT_EQ(unit.getcUnit()->getKind(), i_ddoKVariableDef);
  }
  EXPECT_TRUE(*CDDRefresh(RefreshDef()).getcDefinition() == RefreshDef());
}

// ---- binary form ----------------------------------------------------------------------------------

TEST(CDDRelationTest, BinaryFormsPutTheUnitVariableBetweenTheSets) {
  const CDDUnit byDefault;
  // An empty set still writes three integers, the last being 0. An absent set writes the single
  // integer 0x1206 instead, as the round trip test shows.
  const std::string emptySet = Int32Bytes(0x206) + Int32Bytes(1) + Int32Bytes(0);
  EXPECT_EQ(SerializeToBytes(byDefault),
            ItemHead(0x30, *byDefault.getcDefinition()) + emptySet + SerializeToBytes(Var(-1, "unknown")) + emptySet);

  // The stream order is reread, unit variable, modified. The text form uses another order, with
  // the unit variable last, so neither can be derived from the other.
  const CDDUnit unit = Unit();
  EXPECT_EQ(SerializeToBytes(unit), ItemHead(0x30, UnitDef()) + SerializeToBytes(*unit.getcReread()) +
                                        SerializeToBytes(Var(10, "pressure_unit")) +
                                        SerializeToBytes(*unit.getcModified()));

  const CDDRefresh refresh = Refresh();
  EXPECT_EQ(SerializeToBytes(refresh), ItemHead(0x41, RefreshDef()) + SerializeToBytes(*refresh.getcReread()) +
                                           SerializeToBytes(*refresh.getcChanged()));
}

TEST(CDDRelationTest, RoundTripsKeepContentsAndAbsentSubObjects) {
  CDDRefresh refreshWithoutSets = Refresh();
  refreshWithoutSets.setReread(nullptr);
  refreshWithoutSets.setChanged(nullptr);
  // Each missing set leaves one marker, 0x1206, in its place, so the reader can still tell which
  // position it is at. The definition follows and precedes these markers just as it would with
  // full sets.
  EXPECT_EQ(SerializeToBytes(refreshWithoutSets),
            ItemHead(0x41, RefreshDef()) + Int32Bytes(0x1206) + Int32Bytes(0x1206));
  // Here the two kinds of marker stand side by side: 0x1007 for the absent variable, then 0x1206
  // for the absent modified set. The reread set stays and is written in full.
  CDDUnit unitWithoutUnit = Unit();
  unitWithoutUnit.setUnit(nullptr);
  unitWithoutUnit.setModified(nullptr);
  EXPECT_EQ(SerializeToBytes(unitWithoutUnit), ItemHead(0x30, UnitDef()) +
                                                   SerializeToBytes(*unitWithoutUnit.getcReread()) +
                                                   Int32Bytes(0x1007) + Int32Bytes(0x1206));

  // The three inputs cover filled, empty and absent sets. Presence is checked apart from equality,
  // so an absent set that came back as an empty one would be reported directly.
  for (const CDDRefresh& refresh : {Refresh(), CDDRefresh(), refreshWithoutSets}) {
    const CDDRefresh back = RoundTrip(refresh);
    EXPECT_TRUE(back == refresh);
    EXPECT_EQ(back.getcReread() == nullptr, refresh.getcReread() == nullptr);
  }
  for (const CDDUnit& unit : {Unit(), CDDUnit(), unitWithoutUnit}) {
    const CDDUnit back = RoundTrip(unit);
    EXPECT_TRUE(back == unit);
    EXPECT_EQ(back.getcUnit() == nullptr, unit.getcUnit() == nullptr);
  }

  // Reading replaces what was held.
  CDDUnit target = Unit();
  DeserializeFromBytes(SerializeToBytes(unitWithoutUnit), target);
  EXPECT_EQ(target.getcUnit(), nullptr);
  EXPECT_EQ(target.getcModified(), nullptr);
}

TEST(CDDRelationTest, ReadingAnUnexpectedSignatureFails) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unit;
  };
  // Each stream is valid up to its last integer. The first puts 0x210 where a set belongs; the
  // second passes an absent reread set and then offers the variable marker 0x1007 in place of a
  // set; the third does the reverse, offering the set marker 0x1206 where the unit variable
  // belongs.
  const Case cases[] = {
      {"refresh reread", ItemHead(0x41, RefreshDef()) + Int32Bytes(0x210), false},
      {"refresh changed", ItemHead(0x41, RefreshDef()) + Int32Bytes(0x1206) + Int32Bytes(0x1007), false},
      {"unit variable", ItemHead(0x30, UnitDef()) + Int32Bytes(0x1206) + Int32Bytes(0x1206), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both objects are created anew for each case, so a read that stopped halfway cannot influence
    // the next one.
    CDDRefresh refresh;
    CDDUnit unit;
    const ECommonException e = CatchModelError([&] {
      if (c.unit) {
        DeserializeFromBytes(c.bytes, unit);
      } else {
        DeserializeFromBytes(c.bytes, refresh);
      }
    });
    EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
    EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
    EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
  }
  // This head has the right signature 0x41 but a 2 where ItemHead writes 1, with the definition
  // marked absent. The expected error number, 0x80005001, differs from the 0x80005000 given for a
  // wrong signature.
  CDDRefresh refresh;
  const ECommonException e = CatchModelError(
      [&] { DeserializeFromBytes(Int32Bytes(0x41) + Int32Bytes(2) + Int32Bytes(0x1007) + Bytes({0}), refresh); });
  EXPECT_EQ(e.getErrorNumber(), 0x80005001u);
}

TEST(CDDRelationTest, ObjectPointerReadsRelationsBySignature) {
  for (CDDObject* item :
       {static_cast<CDDObject*>(new CDDRefresh(Refresh())), static_cast<CDDObject*>(new CDDUnit(Unit()))}) {
    const CDDObjectPtr original(item);
    // No class is named here, so the reader has to choose between refresh and unit from the
    // leading signature in the bytes. The class type check then confirms the choice before the
    // contents are compared through the base class.
    CDDObjectPtr back;
    DeserializeFromBytes(SerializeToBytes(original), back);
    ASSERT_NE(back.getPtr(), nullptr);
    EXPECT_EQ(back.getPtr()->getClassType(), item->getClassType());
    EXPECT_TRUE(*back.getPtr() == *item);
  }
}

// ---- text and XML forms ---------------------------------------------------------------------------

TEST(CDDRelationTest, TextFormsByLevel) {
  // The case table stores plain pointers to these objects, so they must outlive the loop below.
  const CDDRefresh refresh = Refresh();
  const CDDUnit unit = Unit();
  CDDUnit unitWithoutModified = Unit();
  unitWithoutModified.setModified(nullptr);
  const std::string r1 = Text(RefreshDef().ToString(1));
  const std::string r2 = Text(RefreshDef().ToString(2));
  const std::string u1 = Text(UnitDef().ToString(1));
  const std::string u2 = Text(UnitDef().ToString(2));
  struct Case {
    const char* name;
    const CDDPersistent* object;
    int32_t level;
    std::string expected;
  };
  // The definition is printed at the requested level, but the sets and the unit variable one level
  // lower: a unit at level 3 prints its sets with ToString(2). Level 0 gives an empty string and
  // level 1 only the definition. An absent part disappears along with its label, and the unit form
  // has no colon after "Definition".
  const Case cases[] = {
      {"refresh level 0", &refresh, 0, ""},
      {"refresh level 1", &refresh, 1, "REFRESH{Definition:" + r1 + "}"},
      {"refresh level 2", &refresh, 2,
       "REFRESH{Definition:" + r2 + ", Reread:" + Text(refresh.getcReread()->ToString(1)) +
           ", Changed:" + Text(refresh.getcChanged()->ToString(1)) + "}"},
      {"unit level 0", &unit, 0, ""},
      {"unit level 1", &unit, 1, "UNIT{Definition" + u1 + "}"},
      {"unit level 3", &unit, 3,
       "UNIT{Definition" + Text(UnitDef().ToString(3)) + ", Reread:" + Text(unit.getcReread()->ToString(2)) +
           ", Modified:" + Text(unit.getcModified()->ToString(2)) + ", Unit:" + Text(unit.getcUnit()->ToString(2)) +
           "}"},
      {"unit without modified set", &unitWithoutModified, 2,
       "UNIT{Definition" + u2 + ", Reread:" + Text(unit.getcReread()->ToString(1)) +
           ", Unit:" + Text(unit.getcUnit()->ToString(1)) + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.object->ToString(c.level)), c.expected);
  }
  // The expected strings above come from the sets' own ToString, so this literal ties the result
  // to something fixed: level 2 prints the two reread variables as a count.
  EXPECT_NE(Text(refresh.ToString(2)).find("SET{Count:2}"), std::string::npos);
}

TEST(CDDRelationTest, XmlForms) {
  const CDDRefresh refresh = Refresh();
  CDDRefresh emptyChanged = Refresh();
  // The set is present but empty here, which must give different XML from the null sets below.
  emptyChanged.putChanged(CDDVariableDefinitionSet());
  CDDRefresh withoutSets = Refresh();
  withoutSets.setReread(nullptr);
  withoutSets.setChanged(nullptr);
  const CDDUnit unit = Unit();
  CDDUnit emptyModified = Unit();
  emptyModified.putModified(CDDVariableDefinitionSet());
  const std::string reread = Xml(*refresh.getcReread());
  struct Case {
    const char* name;
    const CDDPersistent* object;
    std::string expected;
  };
  // A unit uses the same REFRESH_LEFT and REFRESH_RIGHT tags as a refresh, and its unit variable
  // does not appear. The two differ on an empty right-hand set: a refresh writes an empty
  // REFERENCE_LIST, while a unit leaves the tag bare. Absent refresh sets also leave bare tags.
  const Case cases[] = {
      {"refresh", &refresh,
       "<REFRESH><REFRESH_LEFT>" + reread + "</REFRESH_LEFT><REFRESH_RIGHT>" + Xml(*refresh.getcChanged()) +
           "</REFRESH_RIGHT></REFRESH>"},
      {"refresh, empty changed set", &emptyChanged,
       "<REFRESH><REFRESH_LEFT>" + reread +
           "</REFRESH_LEFT><REFRESH_RIGHT><REFERENCE_LIST></REFERENCE_LIST></REFRESH_RIGHT></REFRESH>"},
      {"refresh without sets", &withoutSets,
       "<REFRESH><REFRESH_LEFT></REFRESH_LEFT><REFRESH_RIGHT></REFRESH_RIGHT></REFRESH>"},
      {"unit", &unit,
       "<UNIT><REFRESH_LEFT>" + Xml(*unit.getcReread()) + "</REFRESH_LEFT><REFRESH_RIGHT>" + Xml(*unit.getcModified()) +
           "</REFRESH_RIGHT></UNIT>"},
      {"unit, empty modified set", &emptyModified,
       "<UNIT><REFRESH_LEFT>" + Xml(*unit.getcReread()) + "</REFRESH_LEFT><REFRESH_RIGHT></REFRESH_RIGHT></UNIT>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Xml(*c.object), c.expected);
  }
  EXPECT_NE(reread.find("primary"), std::string::npos);
}

// ---- copy, assignment, comparison -----------------------------------------------------------------

TEST(CDDRelationTest, CopiesAreDeepAndAssignmentReleasesWhatTheSourceLacks) {
  const CDDUnit source = Unit();
  CDDUnit copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_NE(copy.getcUnit(), source.getcUnit());
  // Adding to the copy's set must leave the source at one variable. A shared set would raise both
  // to two and keep the objects equal.
  copy.getReread()->Add(Var(13, "extra"));
  EXPECT_EQ(source.getcReread()->getCount(), 1);
  EXPECT_FALSE(copy == source);

  CDDUnit lacking = Unit();
  lacking.setUnit(nullptr);
  lacking.setReread(nullptr);
  // The target is full and the source lacks two parts, so assignment has to drop them. The later
  // assignment from the full source goes the other way and must create them again.
  CDDUnit assigned = Unit();
  assigned = lacking;
  EXPECT_EQ(assigned.getcUnit(), nullptr);
  EXPECT_EQ(assigned.getcReread(), nullptr);
  EXPECT_TRUE(assigned == lacking);
  assigned = source;
  EXPECT_TRUE(assigned == source);
  // Assigning through a reference makes this a true self-assignment. An operator that released its
  // parts before copying would lose the contents here.
  CDDUnit& self = assigned;
  assigned = self;
  EXPECT_TRUE(assigned == source);

  CDDRefresh refresh = Refresh();
  CDDRefresh refreshAssigned;
  refreshAssigned = refresh;
  EXPECT_TRUE(refreshAssigned == refresh);
  refresh.setChanged(nullptr);
  refreshAssigned = refresh;
  EXPECT_EQ(refreshAssigned.getcChanged(), nullptr);
}

TEST(CDDRelationTest, EqualityComparesDefinitionsSetsAndUnit) {
  // Applies one change to a fresh fixture and returns it, so each case below differs from the
  // standard object in that single respect.
  auto refreshWith = [](const std::function<void(CDDRefresh&)>& change) {
    CDDRefresh refresh = Refresh();
    change(refresh);
    return refresh;
  };
  auto unitWith = [](const std::function<void(CDDUnit&)>& change) {
    CDDUnit unit = Unit();
    change(unit);
    return unit;
  };
  struct Case {
    const char* name;
    bool equal;
    bool expected;
  };
  // The comparisons run while this table is built; the loop only checks their stored results. A
  // set absent on one side makes the objects unequal, but absent on both sides they are equal.
  const Case cases[] = {
      {"refresh equal", Refresh() == Refresh(), true},
      {"refresh definitions differ",
       Refresh() == refreshWith([](CDDRefresh& r) { r.putDefinition(CDDDefinition(501, "r2", i_ddoKRefreshDef)); }),
       false},
      {"refresh reread differs", Refresh() == refreshWith([](CDDRefresh& r) { r.getReread()->Remove(1); }), false},
      {"refresh changed absent", Refresh() == refreshWith([](CDDRefresh& r) { r.setChanged(nullptr); }), false},
      {"refresh both changed absent", refreshWith([](CDDRefresh& r) {
                                        r.setChanged(nullptr);
                                      }) == refreshWith([](CDDRefresh& r) { r.setChanged(nullptr); }),
       true},
      {"unit equal", Unit() == Unit(), true},
      {"unit variables differ", Unit() == unitWith([](CDDUnit& u) { u.putUnit(Var(99, "other")); }), false},
      {"unit variable absent", Unit() == unitWith([](CDDUnit& u) { u.setUnit(nullptr); }), false},
      {"unit modified differs", Unit() == unitWith([](CDDUnit& u) { u.getModified()->Add(Var(98, "m")); }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.equal, c.expected);
  }

  // Through the item base: a refresh never equals a unit relation, even with the same definition.
  CDDUnit unitWithRefreshDefinition;
  unitWithRefreshDefinition.putDefinition(RefreshDef());
  unitWithRefreshDefinition.setReread(nullptr);
  // Binding the temporary to a const reference keeps the whole CDDRefresh alive until the end of
  // the test, so the comparisons through the base still see the derived object.
  const CDDObject& refresh = Refresh();
  EXPECT_TRUE(refresh == Refresh());
  EXPECT_FALSE(refresh == unitWithRefreshDefinition);
  EXPECT_FALSE(static_cast<const CDDObject&>(Unit()) == Refresh());

  EXPECT_TRUE(CDDRefresh(CDDDefinition(1, "a", i_ddoKRefreshDef)) <
              CDDRefresh(CDDDefinition(2, "b", i_ddoKRefreshDef)));
  // Ids and names point in opposite directions here: 2 is above 1, but "a" comes before "b". The
  // false result shows that the name does not outrank the id.
  EXPECT_FALSE(CDDUnit(CDDDefinition(2, "a", i_ddoKUnitDef)) < CDDUnit(CDDDefinition(1, "b", i_ddoKUnitDef)));
}

TEST(CDDRelationTest, CastsFollowTheDefinitionKind) {
  CDDRefresh refresh;
  CDDUnit unit;
  EXPECT_EQ(refresh.CastToRefresh(), &refresh);
  EXPECT_EQ(refresh.CastToUnit(), nullptr);
  EXPECT_EQ(unit.CastToUnit(), &unit);
  EXPECT_EQ(unit.CastToRefresh(), nullptr);
  // The object is still a CDDUnit in C++ terms, yet with a variable definition the cast gives
  // null. Callers must therefore allow for null even when they know the class.
  unit.putDefinition(Var(1, "v"));
  EXPECT_EQ(unit.CastToUnit(), nullptr);
}

// ---- ownership ------------------------------------------------------------------------------------

TEST(CDDRelationTest, SetAccessorsTakeOwnershipAndPutStoresCopies) {
  using RefreshSetter = void (CDDRefresh::*)(CDDVariableDefinitionSet*);
  using RefreshGetter = CDDVariableDefinitionSet* (CDDRefresh::*)();
  using RefreshPutter = void (CDDRefresh::*)(const CDDVariableDefinitionSet&);
  // Member pointers let one loop run the same checks on both sets. The parentheses in the calls
  // below are required, because a call binds tighter than the .* operator.
  struct Accessors {
    const char* name;
    RefreshGetter get;
    RefreshPutter put;
    RefreshSetter set;
  };
  const Accessors accessors[] = {
      {"reread", &CDDRefresh::getReread, &CDDRefresh::putReread, &CDDRefresh::setReread},
      {"changed", &CDDRefresh::getChanged, &CDDRefresh::putChanged, &CDDRefresh::setChanged},
  };
  for (const Accessors& a : accessors) {
    SCOPED_TRACE(a.name);
    CDDRefresh refresh;
    // The refresh owns this set once it is handed over, so the test must not delete it. Reading
    // its count after the second, identical set call shows that it was not released in between.
    auto* set = new CDDVariableDefinitionSet(Set({Var(1, "v")}));
    (refresh.*a.set)(set);  // the previous set is released (the sanitizer checks the leak)
    EXPECT_EQ((refresh.*a.get)(), set);
    (refresh.*a.set)(set);  // the same pointer: nothing changes
    EXPECT_EQ((refresh.*a.get)(), set);
    EXPECT_EQ(set->getCount(), 1);

    CDDVariableDefinitionSet source = Set({Var(2, "w"), Var(3, "x")});
    (refresh.*a.put)(source);  // assigns into the held set
    EXPECT_EQ((refresh.*a.get)(), set);
    EXPECT_EQ(set->getCount(), 2);
    // The put call copied the contents, so removing id 2 from the source leaves the held set at
    // two variables.
    source.Remove(2);
    EXPECT_EQ(set->getCount(), 2);
  }

  CDDUnit unit;
  auto* variable = new CDDDefinition(Var(10, "u"));
  unit.setUnit(variable);
  unit.setUnit(variable);
  EXPECT_EQ(unit.getUnit(), variable);
  // While a variable is held, put writes into that same object: the pointer stays and the name
  // changes from "u" to "w".
  unit.putUnit(Var(11, "w"));
  EXPECT_EQ(unit.getUnit(), variable);
  EXPECT_EQ(Text(variable->getName()), "w");
  // The old pointer must not be used from here on, since the unit gives up the object it owned.
  // The next put finds nothing to assign into and has to create a new variable.
  unit.setUnit(nullptr);
  unit.putUnit(Var(12, "z"));
  ASSERT_NE(unit.getcUnit(), nullptr);
  EXPECT_EQ(unit.getcUnit()->getID(), 12);

  auto* modified = new CDDVariableDefinitionSet();
  unit.setModified(modified);
  EXPECT_EQ(unit.getModified(), modified);
  unit.putReread(Set({Var(5, "r")}));
  EXPECT_TRUE(unit.getcReread()->IsInSet(5));
}

TEST(CDDRelationTest, FromStringIsNotImplemented) {
  CDDRefresh refresh;
  CDDUnit unit;
  struct Case {
    CDDPersistent* object;
    const char* source;
  };
  // The calls go through the CDDPersistent base, and the error source names the concrete class, so
  // each class must report for itself.
  const Case cases[] = {{&refresh, "CDDRefresh.FromString"}, {&unit, "CDDUnit.FromString"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ECommonException e = CatchModelError([&] { c.object->FromString("x"); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(Text(e.getErrorSource()), c.source);
    EXPECT_EQ(Text(e.getErrorDescription()), "Method not yet implemented!");
  }
}

TEST(CDDRelationTest, SelfChecksPassAndWriteTheirDocuments) {
  const std::string folder = TestFolder();
  // Both self checks write to one stream, so the searches for "Error." and "Ok." cover their
  // combined output. The return values are tested separately for each class.
  std::ostringstream out;
  EXPECT_TRUE(CDDRefresh::TestObject(out, folder.c_str()));
  EXPECT_TRUE(CDDUnit::TestObject(out, folder.c_str()));
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_NE(out.str().find("Ok."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "refresh_test_xml.xml"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "unit_test_xml.xml"));
}
