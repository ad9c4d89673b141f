/*
 * Checks how variable lists, variable items and lists of such items turn into bytes, text and XML,
 * and how they compare, copy and own their parts. Small builders make the definitions, members and
 * variables. Expected byte strings are assembled by hand from signature, version and parts, then
 * compared with what the objects write or fed back to them, so a change in the stored layout shows
 * up here. Failing reads are tested for the error raised and also for what the target object holds
 * afterwards.
 */
#include "ddmodel/variables/CDDVariableList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// Reads the bytes into a default-constructed object, so T needs a default constructor. A field
// left out of either the writing or the reading code keeps its default in the result, and the
// caller's comparison can then notice it.
template <class T>
T RoundTrip(const T& object) {
  T fresh;
  DeserializeFromBytes(SerializeToBytes(object), fresh);
  return fresh;
}

CDDDefinition ListDef(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKVariableListDef); }
CDDDefinition VarDef(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKVariableDef); }

// The full binary form of a variable list with the given parts (label and help have no accessors).
std::string ListBytes(const CDDDefinition& definition, const char* label, const char* help, const std::string& members,
                      const std::string& codes) {
  // The order is signature 0x106, version 1, definition, one zero byte, the two texts, members,
  // response codes. Because of the fixed zero byte, the result can match only a list whose
  // attributes-available flag is off. Members and codes come in as finished bytes, so a caller can
  // pass an absent marker or a wrong signature in their place.
  return Int32Bytes(0x106) + Int32Bytes(1) + SerializeToBytes(definition) + Bytes({0}) + Str(label) + Str(help) +
         members + codes;
}

// Label and help get in through the binary reader, so tests built on this helper also depend on
// reading. The definition is fixed at id 1, "var_list1", and expected bytes must use the same one.
// Members and response codes start out present but in their default state.
CDDVariableList ListWithTexts(const char* label, const char* help) {
  CDDVariableList list;
  DeserializeFromBytes(ListBytes(ListDef(1, "var_list1"), label, help, SerializeToBytes(CDDMemberSet()),
                                 SerializeToBytes(CDDResponseCodeSpecifier())),
                       list);
  return list;
}

CDDVariable Variable(int32_t id, const char* name, const char* label, uint32_t value) {
  CDDVariable variable(VarDef(id, name));
  variable.putLabel(label);
  variable.putValue(CDDCommonVariant(value));
  return variable;
}

// The braces matter: with parentheses, the declaration of member would be parsed as a function
// taking a CStrPP parameter called ident. The member's identifier is separate from the name of the
// variable its definition refers to, and lookups in the set go by the identifier.
CDDMember Member(const char* ident, int32_t id, const char* variableName) {
  CDDMember member{CStrPP(ident)};
  member.putDefinition(VarDef(id, variableName));
  return member;
}

CDDMemberSet ThreeMembers() {
  CDDMemberSet set;
  set.Add(Member("name1", 11, "var_a"));
  set.Add(Member("name2", 12, "var_b"));
  set.Add(Member("name3", 13, "var_c"));
  return set;
}

// The using declaration makes CompareTo public so that tests can call it directly, without going
// through the comparison operators.
struct VariableListProbe : CDDVariableList {
  using CDDVariableList::CDDVariableList;
  using CDDVariableList::CompareTo;
};

// Gives a domain the same public CompareTo, to serve as an object of another kind with the same id
// and name as a list.
struct DomainProbe : CDDDomain {
  using CDDDomain::CDDDomain;
  using CDDDomain::CompareTo;
};

// ---- CDDVariableList ----------------------------------------------------------------------------

TEST(CDDVariableListTest, NewListForms) {
  // A new list owns an empty member set and a default response code specifier, not null pointers.
  // That is why its binary form holds two full objects where a list without them holds absent
  // markers.
  const CDDVariableList list(ListDef(1, "var_list1"));
  ASSERT_NE(list.getcMembers(), nullptr);
  EXPECT_EQ(list.getcMembers()->getCount(), 0);
  ASSERT_NE(list.getcResponseCodes(), nullptr);
  EXPECT_EQ(SerializeToBytes(list), ListBytes(ListDef(1, "var_list1"), "", "", SerializeToBytes(CDDMemberSet()),
                                              SerializeToBytes(CDDResponseCodeSpecifier())));
  // LABEL is written even when the label is empty, while an empty help leaves out the HELP
  // attribute altogether.
  EXPECT_EQ(Xml(list), "<VARIABLE_LIST LABEL = \"\">" + Xml(CDDMemberSet()) + Xml(CDDResponseCodeSpecifier()) +
                           "</VARIABLE_LIST>");
  EXPECT_EQ(CDDVariableList().getcDefinition()->getKind(), i_ddoKVariableListDef);
}

TEST(CDDVariableListTest, TextAndXmlWithLabelHelpAndMembers) {
  // The label carries its translations in a single string, which comes through unsplit in both
  // text and XML. The "<" in the help is there to show that XML escapes it as &#60; while plain
  // text leaves it alone.
  CDDVariableList list = ListWithTexts("Label|de|Etikett", "a<b");
  list.putMembers(ThreeMembers());
  // Level 0 gives nothing and level 1 only the texts. Level 2 adds the members and response codes,
  // each printed one level lower, at 1.
  EXPECT_EQ(list.ToString(0).str(), "");
  EXPECT_EQ(list.ToString(1).str(), "VARIABLE_LIST_ITEM{Label:Label|de|Etikett, Help:a<b}");
  EXPECT_EQ(list.ToString(2).str(),
            "VARIABLE_LIST_ITEM{Label:Label|de|Etikett, Help:a<b, Members:" + ThreeMembers().ToString(1).str() +
                ", ResponseCode:" + CDDResponseCodeSpecifier().ToString(1).str() + "}");
  EXPECT_EQ(Xml(list), "<VARIABLE_LIST LABEL = \"Label|de|Etikett\" HELP = \"a&#60;b\">" + Xml(ThreeMembers()) +
                           Xml(CDDResponseCodeSpecifier()) + "</VARIABLE_LIST>");
}

TEST(CDDVariableListTest, EqualityTestsEveryField) {
  const CDDVariableList base = ListWithTexts("Label", "Help");
  EXPECT_TRUE(base == ListWithTexts("Label", "Help"));
  EXPECT_FALSE(base == ListWithTexts("label", "Help"));  // case matters
  EXPECT_FALSE(base == ListWithTexts("Label", "help"));
  // Each copy from here on differs from base in one part only, so a failed expectation points at
  // the comparison of that part.
  CDDVariableList members(base);
  members.putMembers(ThreeMembers());
  EXPECT_FALSE(base == members);
  CDDVariableList noMembers(base);
  // A null member set is not equal to an empty one. It is compared from both sides because either
  // operand may hold the null pointer.
  noMembers.setMembers(nullptr);
  EXPECT_FALSE(base == noMembers);
  EXPECT_FALSE(noMembers == base);
  CDDVariableList codes(base);
  codes.getResponseCodes()->putKind(ddrcsTEmbedded);
  EXPECT_FALSE(base == codes);
  CDDVariableList definition(base);
  definition.putDefinition(ListDef(2, "other"));
  EXPECT_FALSE(base == definition);
  EXPECT_FALSE(base < ListWithTexts("Label", "Help"));
  // The lists differ in their members alone, and base still does not sort before the other. Being
  // unequal therefore does not imply an order.
  EXPECT_FALSE(static_cast<const CDDObject&>(base) < static_cast<const CDDObject&>(members));
}

TEST(CDDVariableListTest, CompareToNeedsTheVariableListKind) {
  const VariableListProbe list(ListDef(1, "x"));
  EXPECT_TRUE(list.CompareTo(VariableListProbe(ListDef(1, "x"))));
  // Id and name match the list, so the different kind is what makes the comparison fail.
  EXPECT_FALSE(list.CompareTo(DomainProbe(CDDDefinition(1, "x", i_ddoKDomainDef))));
  EXPECT_FALSE(list.CompareTo(DefsTestItem(1, "x", 0)));
  // This object has the C++ type of a variable list but a record definition. CompareTo and
  // CastToVariableList both reject it, so the kind in the definition decides, not the class.
  VariableListProbe wrongKind(CDDDefinition(1, "x", i_ddoKRecordDef));
  EXPECT_FALSE(list.CompareTo(wrongKind));
  EXPECT_EQ(wrongKind.CastToVariableList(), nullptr);
  CDDVariableList right(ListDef(1, "x"));
  EXPECT_EQ(right.CastToVariableList(), &right);
}

TEST(CDDVariableListTest, BinaryRoundTripAndAbsentMarkers) {
  CDDVariableList list = ListWithTexts("L", "H");
  list.putMembers(ThreeMembers());
  CDDResponseCodeSpecifier codes;
  codes.putDefinition(CDDDefinition(77, "codes", i_ddoKResponseCodesDef));
  list.putResponseCodes(codes);
  list.putAttributesAvailable(true);
  const CDDVariableList back = RoundTrip(list);
  EXPECT_EQ(back, list);
  EXPECT_TRUE(back.getAttributesAvailable());
  EXPECT_EQ(back.ToString(1).str(), "VARIABLE_LIST_ITEM{Label:L, Help:H}");

  // Null parts are written as a four-byte marker each, 0x1205 for members and 0x1054 for response
  // codes, and are read back as null, not as empty objects. The attributes flag has to be turned
  // off first, or the bytes would differ from the zero that ListBytes writes.
  list.setMembers(nullptr);
  list.setResponseCodes(nullptr);
  list.putAttributesAvailable(false);
  EXPECT_EQ(SerializeToBytes(list),
            ListBytes(ListDef(1, "var_list1"), "L", "H", Int32Bytes(0x1205), Int32Bytes(0x1054)));
  const CDDVariableList bare = RoundTrip(list);
  EXPECT_EQ(bare.getcMembers(), nullptr);
  EXPECT_EQ(bare.getcResponseCodes(), nullptr);
  EXPECT_EQ(bare, list);
  EXPECT_EQ(bare.ToString(2).str(), "VARIABLE_LIST_ITEM{Label:L, Help:H, Members:, ResponseCode:}");
  EXPECT_EQ(Xml(bare), "<VARIABLE_LIST LABEL = \"L\" HELP = \"H\"></VARIABLE_LIST>");
  // Copying and assigning must cope with null parts. The assigned list starts with a member set of
  // its own, which has to be dropped to match the source.
  const CDDVariableList copy(bare);
  EXPECT_EQ(copy, bare);
  CDDVariableList assigned;
  assigned = bare;
  EXPECT_EQ(assigned.getcMembers(), nullptr);
  EXPECT_EQ(assigned, bare);
}

TEST(CDDVariableListTest, ReadErrors) {
  CDDVariableList target;
  // 0x111 stands where the member set's signature belongs. Reading stops there, so the codes can
  // stay empty. The target began with a member set and ends with null, which shows that a failed
  // read does not restore the old content.
  const std::string wrongMembers = ListBytes(ListDef(1, "l"), "L", "", Int32Bytes(0x111), "");
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(wrongMembers, target); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(e.getErrorDescription().str(), "Deserialize_Object");
  EXPECT_EQ(target.getcMembers(), nullptr);

  // Here the members are valid and the response codes are not. The members already read stay in
  // the target, so after an error a list can be partly filled and should not be relied on.
  const std::string wrongCodes =
      ListBytes(ListDef(1, "l"), "L", "", SerializeToBytes(ThreeMembers()), Int32Bytes(0x29));
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(wrongCodes, target); }).getErrorDescription().str(),
            "Deserialize_Object");
  ASSERT_NE(target.getcMembers(), nullptr);
  EXPECT_EQ(*target.getcMembers(), ThreeMembers());

  // The version is the second four-byte integer, at offset 4. Changing it from 1 to 2 leaves the
  // signature valid, so the version error is raised and not the signature error.
  std::string newer = SerializeToBytes(CDDVariableList());
  newer.replace(4, 4, Int32Bytes(2));
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(newer, target); }).getErrorNumber(), DD_E_SERIALIZE_VERSION);

  // Data that ends too early is reported with the same error number as a wrong signature; there is
  // no separate code for it here.
  const std::string cut = SerializeToBytes(CDDVariableList()).substr(0, 30);
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(cut, target); }).getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
}

TEST(CDDVariableListTest, MembersHoldVariablesThroughCopiesAndAssignment) {
  CDDVariableList list(ListDef(1, "var_list1"));
  list.putMembers(ThreeMembers());
  CDDMember* member = list.getMembers()->getItem(CStrPP("name2"));
  ASSERT_NE(member, nullptr);
  // The member takes over the new variable, so the test does not delete it.
  member->setVariable(new CDDVariable(Variable(12, "var_b", "B", 7)));
  ASSERT_NE(member->getcVariable(), nullptr);

  const CDDVariableList copy(list);
  const CDDMember* copied = copy.getcMembers()->getcItem(CStrPP("name2"));
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied->getcVariable(), nullptr);
  // Copying is deep down to the variable inside a member: the address differs while the value 7 is
  // the same.
  EXPECT_NE(copied->getcVariable(), member->getcVariable());
  EXPECT_EQ(copied->getcVariable()->getcValuePlain()->getUnsignedLong(), 7u);

  CDDVariableList assigned;
  // Assignment copies into the member set the target already has, so pointers obtained earlier
  // from getMembers stay valid. This holds when both sides have a set.
  CDDMemberSet* held = assigned.getMembers();
  assigned = list;
  EXPECT_EQ(assigned.getMembers(), held);
  EXPECT_EQ(assigned, list);
  ASSERT_NE(assigned.getcMembers()->getcItem(CStrPP("name2"))->getcVariable(), nullptr);

  // Setting the pointer that is already held must leave the object alive. Deleting the old object
  // before storing the new one would destroy the very object being set.
  assigned.setMembers(held);
  EXPECT_EQ(assigned.getMembers(), held);
  CDDResponseCodeSpecifier* codes = assigned.getResponseCodes();
  assigned.setResponseCodes(codes);
  EXPECT_EQ(assigned.getResponseCodes(), codes);

  // GetObjectCopy returns a raw pointer that the caller has to delete, hence the unique_ptr.
  std::unique_ptr<CDDObject> objectCopy(list.GetObjectCopy());
  ASSERT_NE(objectCopy->CastToVariableList(), nullptr);
  EXPECT_EQ(*objectCopy->CastToVariableList(), list);
}

TEST(CDDVariableListTest, AssignmentKeepsTheTargetsChangeLevels) {
  // The change levels, 5 and 2, differ on purpose. After the assignment the lists are equal
  // although the target still has level 2, so the level is neither copied nor compared.
  CDDVariableList source = ListWithTexts("L", "H");
  source.putChangeLevel(5);
  CDDVariableList target;
  target.putChangeLevel(2);
  target.putAttributesAvailable(true);
  target = source;
  EXPECT_EQ(target, source);
  EXPECT_EQ(target.getChangeLevel(), 2);
  EXPECT_TRUE(target.getAttributesAvailable());
  // Self-assignment must not lose the content, which a version that clears the target before
  // copying would do.
  target = target;
  EXPECT_EQ(target, source);
}

TEST(CDDVariableListTest, ObjectPointerRecreatesAVariableList) {
  // Reading through an object pointer has to create the object from the class type found in the
  // stream, so the class must be registered. The pointer read into starts out empty and gives no
  // hint of the type.
  ASSERT_NE(FindObjectClass(CDDVariableList::ClassType), nullptr);
  CDDVariableList list = ListWithTexts("L", "H");
  list.putMembers(ThreeMembers());
  CDDObjectPtr pointer(list.GetObjectCopy());
  CDDObjectPtr back;
  DeserializeFromBytes(SerializeToBytes(pointer), back);
  ASSERT_NE(back.getPtr(), nullptr);
  ASSERT_NE(back.getPtr()->CastToVariableList(), nullptr);
  EXPECT_EQ(*back.getPtr()->CastToVariableList(), list);
}

// ---- CDDVariableItem ----------------------------------------------------------------------------

CDDVariableItem ItemFor(const CDDVariable& variable) {
  // The item gets its own definition, taken from the variable's, so the variable must have one:
  // the pointer is dereferenced unchecked.
  CDDVariableItem item;
  item.putDefinition(*variable.getcDefinition());
  item.putVariable(variable);
  return item;
}

TEST(CDDVariableItemTest, NewItemWritesTwoMarkersAndReadsBackEmpty) {
  const CDDVariableItem item;
  EXPECT_EQ(SerializeToBytes(item), Int32Bytes(0x43) + Int32Bytes(1) + Int32Bytes(0x1007) + Int32Bytes(0x1017));
  // The target starts filled to prove that the absent markers, 0x1007 for the definition and
  // 0x1017 for the variable, clear what was there and are not merely skipped.
  CDDVariableItem target = ItemFor(Variable(1, "v", "V", 1));
  DeserializeFromBytes(SerializeToBytes(item), target);
  EXPECT_EQ(target.getcDefinition(), nullptr);
  EXPECT_EQ(target.getcVariable(), nullptr);
  EXPECT_EQ(target, item);
  EXPECT_EQ(item.ToString(1).str(), "VARIABLEITEM{Definition:unknown}");
  EXPECT_EQ(item.ToString(0).str(), "");
  EXPECT_EQ(Xml(item), "<VARIABLE_MENU_ITEM idref = \"\"/>");
}

TEST(CDDVariableItemTest, TextFormsByLevel) {
  const CDDVariable variable = Variable(4, "var_test", "Test", 3);
  CDDVariableItem item;
  item.putDefinition(VarDef(4, "var_test"));
  EXPECT_EQ(item.ToString(1).str(), "VARIABLEITEM{Definition:DEFINITION{Name:var_test}}");
  item.putVariable(variable);
  // Adding the variable changes nothing at level 1. At level 2 it appears, and both parts are
  // printed at level 2 as well, unlike the parts of a variable list, which are printed one level
  // lower.
  EXPECT_EQ(item.ToString(1).str(), "VARIABLEITEM{Definition:DEFINITION{Name:var_test}}");
  EXPECT_EQ(item.ToString(2).str(),
            "VARIABLEITEM{Definition:DEFINITION{Name:var_test, Kind:0}, Variable:" + variable.ToString(2).str() + "}");
}

TEST(CDDVariableItemTest, XmlShowsLabelAndReadOnly) {
  CDDVariable readable = Variable(4, "var_test", "Test & more", 3);
  // The read flag controls only READ_ONLY. When it is cleared, the attribute is left out and not
  // written as "0", while the label stays.
  readable.putHandling(ddvhTRead, true);
  EXPECT_EQ(Xml(ItemFor(readable)),
            "<VARIABLE_MENU_ITEM idref = \"var_test\" DISPLAY_VALUE = \"Test &#38; more\" READ_ONLY = \"1\"/>");
  CDDVariable writeOnly = readable;
  writeOnly.putHandling(ddvhTRead, false);
  EXPECT_EQ(Xml(ItemFor(writeOnly)), "<VARIABLE_MENU_ITEM idref = \"var_test\" DISPLAY_VALUE = \"Test &#38; more\"/>");
}

TEST(CDDVariableItemTest, BinaryRoundTripCarriesTheVariableWithItsValue) {
  const CDDVariableItem item = ItemFor(Variable(4, "var_test", "Test", 42));
  EXPECT_EQ(SerializeToBytes(item), Int32Bytes(0x43) + Int32Bytes(1) + SerializeToBytes(VarDef(4, "var_test")) +
                                        SerializeToBytes(*item.getcVariable()));
  const CDDVariableItem back = RoundTrip(item);
  EXPECT_EQ(back, item);
  ASSERT_NE(back.getcVariable(), nullptr);
  EXPECT_EQ(back.getcVariable()->getcValuePlain()->getUnsignedLong(), 42u);

  // An item may have a definition and no variable. The absent marker must bring that state back
  // without inventing a variable.
  CDDVariableItem definitionOnly;
  definitionOnly.putDefinition(VarDef(4, "var_test"));
  EXPECT_EQ(RoundTrip(definitionOnly), definitionOnly);
}

TEST(CDDVariableItemTest, ReadingAWrongVariableSignatureFails) {
  const std::string bytes = Int32Bytes(0x43) + Int32Bytes(1) + SerializeToBytes(VarDef(4, "v")) + Int32Bytes(50);
  // The item already holds a variable before the read. The value 50 is not accepted as a
  // variable's signature, and afterwards the old variable is gone, so a failed read leaves no
  // stale variable beside the new definition.
  CDDVariableItem target = ItemFor(Variable(1, "old", "Old", 1));
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, target); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(e.getErrorSource().str(), "Deserialize");
  EXPECT_EQ(e.getErrorDescription().str(), "Deserialize_Object");
  EXPECT_EQ(target.getcVariable(), nullptr);
}

TEST(CDDVariableItemTest, EqualityAndOrder) {
  const CDDVariableItem empty;
  const CDDVariableItem full = ItemFor(Variable(4, "v", "V", 1));
  // Only the value differs from full, 2 against 1, so equality reaches into the variable and does
  // not stop at its definition.
  CDDVariableItem otherValue = ItemFor(Variable(4, "v", "V", 2));
  CDDVariableItem definitionOnly;
  definitionOnly.putDefinition(VarDef(4, "v"));
  CDDVariableItem variableOnly;
  variableOnly.putVariable(Variable(4, "v", "V", 1));
  EXPECT_TRUE(empty == CDDVariableItem());
  EXPECT_TRUE(full == CDDVariableItem(full));
  const CDDVariableItem* const others[] = {&empty, &otherValue, &definitionOnly, &variableOnly};
  // Both directions are tested because in some pairs only one side has a null definition or
  // variable.
  for (const CDDVariableItem* other : others) {
    EXPECT_FALSE(full == *other) << other->ToString(2).str();
    EXPECT_FALSE(*other == full) << other->ToString(2).str();
  }
  EXPECT_FALSE(empty == variableOnly);

  CDDVariableItem low;
  low.putDefinition(VarDef(3, "a"));
  CDDVariableItem high;
  high.putDefinition(VarDef(8, "b"));
  EXPECT_TRUE(low < high);
  EXPECT_FALSE(high < low);
  EXPECT_FALSE(low < low);
  // An item without a definition sorts before one that has it, and two such items are not less
  // than each other, which a strict ordering requires.
  EXPECT_TRUE(empty < low);
  EXPECT_FALSE(low < empty);
  EXPECT_FALSE(empty < empty);
}

TEST(CDDVariableItemTest, CopiesAssignmentAndOwnership) {
  const CDDVariableItem full = ItemFor(Variable(4, "v", "V", 1));
  CDDVariableItem target;
  target = full;
  EXPECT_EQ(target, full);
  EXPECT_NE(target.getcVariable(), full.getcVariable());
  // As with member sets, assignment writes into the variable already held, so the address stays
  // and the value becomes 9. Assigning an empty item then removes both parts, after which held
  // must no longer be used.
  CDDVariable* held = target.getVariable();
  target = ItemFor(Variable(4, "v", "V", 9));
  EXPECT_EQ(target.getVariable(), held);  // assigned into the variable held
  EXPECT_EQ(target.getcVariable()->getcValuePlain()->getUnsignedLong(), 9u);
  target = CDDVariableItem();
  EXPECT_EQ(target.getcVariable(), nullptr);
  EXPECT_EQ(target.getcDefinition(), nullptr);

  auto* variable = new CDDVariable(Variable(5, "w", "W", 2));
  // The second call passes the pointer the item already owns, and the variable must survive it.
  // The later call with a new variable replaces this one, so the local pointer is not used after
  // that.
  target.setVariable(variable);
  target.setVariable(variable);
  EXPECT_EQ(target.getVariable(), variable);
  target.setVariable(new CDDVariable(Variable(6, "x", "X", 3)));
  EXPECT_EQ(target.getcVariable()->getcDefinition()->getID(), 6);
  auto* definition = new CDDDefinition(VarDef(6, "x"));
  target.setDefinition(definition);
  target.setDefinition(definition);
  EXPECT_EQ(target.getDefinition(), definition);
}

// ---- CDDVariableItemList ------------------------------------------------------------------------

TEST(CDDVariableItemListTest, XmlIsTheItemsAloneAndBinaryRoundTrips) {
  CDDVariableItemList list;
  EXPECT_EQ(Xml(list), "");
  list.Add(ItemFor(Variable(4, "v", "V", 1)));
  // An empty item is added as well, so that the search and removal below have a value that equals
  // one element only.
  list.Add(CDDVariableItem());
  EXPECT_EQ(Xml(list), Xml(*list.getcItem(0)) + Xml(*list.getcItem(1)));
  EXPECT_EQ(list.getClassType(), i_enumDDVariableItemListSign);
  // The first twelve bytes are signature, version and element count, here 2.
  EXPECT_EQ(SerializeToBytes(list).substr(0, 12), Int32Bytes(0x107) + Int32Bytes(1) + Int32Bytes(2));
  const CDDVariableItemList back = RoundTrip(list);
  EXPECT_EQ(back, list);
  // FindFirst compares by equality and returns a zero-based index, so the empty item added second
  // is found at 1. Removing it from the copy leaves one element there and still two in the
  // original.
  EXPECT_EQ(back.FindFirst(CDDVariableItem()), 1);
  CDDVariableItemList copy(list);
  copy.Remove(CDDVariableItem());
  EXPECT_EQ(copy.getCount(), 1);
  EXPECT_EQ(list.ToString(1).str(), "LIST{Count:2}");
  EXPECT_EQ(CatchModelError([&] { list.FromString("x"); }).getErrorSource().str(), "CDDCommonList.FromString");
}

TEST(CDDVariableItemListTest, ReadRefusesOtherElementsAndImpossibleCounts) {
  CDDVariableItemList target;
  // The header is valid and announces one element, but a definition follows where an item's
  // signature is due. The error comes from the shared list reader, as its description shows.
  const std::string wrong = Int32Bytes(0x107) + Int32Bytes(1) + Int32Bytes(1) + SerializeToBytes(VarDef(1, "v"));
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(wrong, target); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(e.getErrorDescription().str(), "CDDCommonList::Read(istream& stream)");

  // The count claims 100,000,000 items, but the stream ends after the first one's signature. The
  // read must fail with an ordinary model error and leave the list empty, so the count alone is no
  // proof that the elements exist.
  const std::string huge = Int32Bytes(0x107) + Int32Bytes(1) + Int32Bytes(100000000) + Int32Bytes(0x43);
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(huge, target); }).getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(target.getCount(), 0);
}

// ---- common -------------------------------------------------------------------------------------

TEST(CDDVariableListFamilyTest, FromStringIsNotImplemented) {
  CDDVariableList list;
  CDDVariableItem item;
  const std::pair<CDDPersistent*, const char*> cases[] = {
      {&list, "CDDVariableList.FromString"},
      {&item, "CDDVariableItem.FromString"},
  };
  for (const auto& [object, source] : cases) {
    // The init-capture copies the pointer under a new name because, before C++20, a lambda may not
    // capture a structured binding directly.
    const ECommonException e = CatchModelError([persistent = object] { persistent->FromString("x"); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(e.getErrorSource().str(), source);
    EXPECT_EQ(e.getErrorDescription().str(), "Method not yet implemented!");
  }
}

TEST(CDDVariableListFamilyTest, SelfChecksPass) {
  std::ostringstream out;
  EXPECT_TRUE(CDDVariableList::TestObject(out));
  EXPECT_TRUE(CDDVariableItem::TestObject(out));
  // The self-checks also write to the stream, so the output is searched for "Error." in addition
  // to testing the returned results.
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
}

}  // namespace
