// Records and members: attaching variables to members, equality and copying, member lists and
// member sets (duplicate names, damaged streams), binary forms with absent-object markers, text
// and XML forms, the self-checks.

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
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

std::string StrBytes(const CStrPP& s) {
  CDDOMemoryStream stream(256, 256);
  s.Serialize(stream);
  return std::string(stream.str(), stream.pcount());
}

std::string TestFolder() {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  auto folder = (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "record_test";
  std::filesystem::create_directories(folder);
  return folder.string();
}

// The id, not the name, decides whether two variables belong to the same item: setVariable lets id
// 10 named "other" replace id 10 named "v10".
CDDDefinition VarDef(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKVariableDef); }

// A variable that counts its destructions, so a test sees what a member frees.
struct CountedVariable : CDDVariable {
  // Shared by the tests here, so a test sets it to zero right before the call it measures.
  static int destroyed;
  explicit CountedVariable(const CDDDefinition& definition) : CDDVariable(definition) {}
  ~CountedVariable() override { ++destroyed; }
};
int CountedVariable::destroyed = 0;

CDDMember MakeMember(const char* ident, int32_t id, const char* name) {
  // The braces matter: with parentheses this line would declare a function named member that takes
  // a CStrPP called ident, and the calls below would not compile.
  CDDMember member{CStrPP(ident)};
  member.putDefinition(VarDef(id, name));
  member.putDescription(CStrPP("Description of ") + CStrPP(ident));
  member.putHelp("Help");
  return member;
}

// Exposes the protected comparison of the item class.
struct RecordProbe : CDDRecord {
  using CDDRecord::CDDRecord;
  using CDDRecord::CompareTo;
};

}  // namespace

// ---- attaching variables ------------------------------------------------------------------------

TEST(CDDMemberTest, SetVariableTakesOnlyAVariableOfTheSameItemAndFreesWhatItDoesNotKeep) {
  // setVariable takes over the pointer even when it refuses it. Given item 20 while item 10 is
  // held, the member keeps 10 and deletes 20, so after the call a caller may use the given
  // variable just when getVariable() returns it.
  struct Case {
    const char* what;
    bool holdFirst;        // the member holds a variable of item 10 before
    int32_t givenId;       // 0: null is given
    bool expectGivenHeld;  // afterwards the member holds the given object
    int expectDestroyed;   // variables freed by the call
  };
  const Case cases[] = {
      {"empty member takes any variable", false, 20, true, 0},
      {"same item replaces and frees the old one", true, 10, true, 1},
      {"other item is refused and freed", true, 20, false, 1},
      {"null releases the held variable", true, 0, true, 1},
      {"null on an empty member changes nothing", false, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDMember member(CStrPP("M"));
    CountedVariable* held = nullptr;
    if (c.holdFirst) {
      held = new CountedVariable(VarDef(10, "v10"));
      member.setVariable(held);
    }
    CountedVariable* given = c.givenId ? new CountedVariable(VarDef(c.givenId, "other")) : nullptr;
    // Reset after both variables exist and right before the call, so the count covers setVariable
    // alone and not what was destroyed at the end of the previous round.
    CountedVariable::destroyed = 0;
    member.setVariable(given);
    EXPECT_EQ(CountedVariable::destroyed, c.expectDestroyed);
    // Compares addresses without reading the objects, because one of them may be freed by now:
    // held after a replacement, given after a refusal.
    EXPECT_EQ(member.getVariable(), c.expectGivenHeld ? given : held);
  }
  CountedVariable::destroyed = 0;
}

TEST(CDDMemberTest, SetVariableWithTheHeldPointerChangesNothing) {
  // The member has to recognise its own pointer before it frees anything. Handled as a normal
  // replacement of item 10 by item 10, the call would delete the variable and keep a dangling
  // pointer.
  CDDMember member(CStrPP("M"));
  auto* variable = new CountedVariable(VarDef(10, "v10"));
  member.setVariable(variable);
  CountedVariable::destroyed = 0;
  member.setVariable(variable);
  EXPECT_EQ(CountedVariable::destroyed, 0);
  EXPECT_EQ(member.getVariable(), variable);
}

TEST(CDDMemberTest, PutVariableCopiesIntoAnEmptyMemberAssignsTheSameItemAndIgnoresAnother) {
  // Unlike setVariable, putVariable leaves the argument with the caller. These variables live on
  // the stack, so the member has to make its own copy instead of keeping the address.
  CDDMember member(CStrPP("M"));
  CDDVariable first(VarDef(10, "v10"));
  first.putValue(CDDCommonVariant(1));
  member.putVariable(first);
  ASSERT_NE(member.getVariable(), nullptr);
  EXPECT_NE(member.getVariable(), &first);
  CDDVariable* held = member.getVariable();

  // Id 10 matches the held item, so the value goes from 1 to 2 inside the existing object, and a
  // pointer taken earlier from getVariable() stays valid.
  CDDVariable same(VarDef(10, "v10"));
  same.putValue(CDDCommonVariant(2));
  member.putVariable(same);
  EXPECT_EQ(member.getVariable(), held);  // assigned into, not replaced
  EXPECT_EQ(member.getcVariable()->getcValuePlain()->getInt(), 2);

  // Id 11 does not match, so the value stays 2, and no error tells the caller that nothing
  // happened.
  CDDVariable other(VarDef(11, "v11"));
  other.putValue(CDDCommonVariant(3));
  member.putVariable(other);
  EXPECT_EQ(member.getVariable(), held);
  EXPECT_EQ(member.getcVariable()->getcValuePlain()->getInt(), 2);
}

// ---- equality and copying -----------------------------------------------------------------------

TEST(CDDMemberTest, EqualityLooksAtDefinitionAndTextsButNotAtTheVariable) {
  const CDDMember base = MakeMember("PV", 1, "pv");
  CDDMember withVariable = base;
  withVariable.setVariable(new CDDVariable(VarDef(1, "pv")));
  EXPECT_TRUE(withVariable == base);

  struct Case {
    const char* what;
    std::function<void(CDDMember&)> change;
  };
  const Case cases[] = {
      {"definition", [](CDDMember& m) { m.putDefinition(VarDef(2, "sv")); }},
      {"no definition", [](CDDMember& m) { m.setDefinition(nullptr); }},
      {"description", [](CDDMember& m) { m.putDescription("other"); }},
      {"help", [](CDDMember& m) { m.putHelp("other"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDMember changed = base;
    c.change(changed);
    EXPECT_FALSE(changed == base);
  }
  // Bare members, not ones from MakeMember, which builds the description from the ident. Here the
  // ident is the sole difference, so the result cannot come from another text.
  EXPECT_FALSE(CDDMember(CStrPP("A")) == CDDMember(CStrPP("B")));
}

TEST(CDDMemberTest, CopyDuplicatesTheVariableAndAssignmentFromAMemberWithoutOneDropsIt) {
  CDDMember source = MakeMember("PV", 1, "pv");
  auto* variable = new CDDVariable(VarDef(1, "pv"));
  variable->putValue(CDDCommonVariant(42));
  source.setVariable(variable);

  // The copy gets a variable of its own with equal content. A member owns its variable, so a
  // shared pointer would be deleted twice.
  const CDDMember copy(source);
  ASSERT_NE(copy.getcVariable(), nullptr);
  EXPECT_NE(copy.getcVariable(), variable);
  EXPECT_TRUE(*copy.getcVariable() == *variable);
  EXPECT_EQ(Text(copy.getIdent()), "PV");

  // Assignment, unlike setVariable and putVariable, does not compare items: target holds a
  // variable of item 1, takes the definition of item 2 and loses the variable because the source
  // has none.
  CDDMember target = copy;
  target = MakeMember("SV", 2, "sv");
  EXPECT_EQ(target.getcVariable(), nullptr);
  EXPECT_EQ(Text(target.getIdent()), "SV");
}

// ---- member binary form -------------------------------------------------------------------------

TEST(CDDMemberTest, BinaryFormIsIdentDefinitionDescriptionHelpAndReadsBackWithoutVariable) {
  // The variable is attached to show that it leaves no bytes: the expected stream runs from
  // signature 0x33 and version 1 to the help text, with nothing for the variable. A member that is
  // stored and read again needs its variable attached anew.
  CDDMember member = MakeMember("PV", 7, "pv");
  member.setVariable(new CDDVariable(VarDef(7, "pv")));
  const std::string bytes = SerializeToBytes(member);
  EXPECT_EQ(bytes, Int32Bytes(0x33) + Int32Bytes(1) + StrBytes("PV") + SerializeToBytes(VarDef(7, "pv")) +
                       StrBytes("Description of PV") + StrBytes("Help"));
  CDDMember read;
  DeserializeFromBytes(bytes, read);
  EXPECT_TRUE(read == member);
  EXPECT_EQ(read.getcVariable(), nullptr);
}

TEST(CDDMemberTest, AbsentDefinitionIsWrittenAsMarkerAndReadBackAbsent) {
  CDDMember member(CStrPP("X"));
  member.setDefinition(nullptr);
  const std::string bytes = SerializeToBytes(member);
  // The marker 0x1007 takes the definition's place in the stream. Without it the reader would take
  // the bytes of the description for a definition; with it the definition becomes null and reading
  // goes on.
  EXPECT_EQ(bytes, Int32Bytes(0x33) + Int32Bytes(1) + StrBytes("X") + Int32Bytes(0x1007) + StrBytes("") + StrBytes(""));
  CDDMember read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read.getcDefinition(), nullptr);
  EXPECT_TRUE(read == member);
  EXPECT_EQ(Text(read.ToString(1)), "MEMBER{Definition:}");
}

TEST(CDDMemberTest, DamagedStreamsFailWithTheSerializeError) {
  const std::string good = SerializeToBytes(MakeMember("PV", 7, "pv"));
  // Replaces the definition's signature by 0x99 and keeps the rest. Offset 16 is made up of 4
  // bytes of signature, 4 of version, 4 for the serialized "PV" and 4 of definition signature, so
  // a longer ident would move the cut.
  const std::string wrongDefinitionSignature =
      Int32Bytes(0x33) + Int32Bytes(1) + StrBytes("PV") + Int32Bytes(0x99) + good.substr(16);
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t number;
    const char* description;  // null: any
  };
  // Dropping the last 3 bytes cuts into the help text and is reported with the same number as a
  // wrong signature. In the last row substr(8) keeps everything behind signature and version, so
  // version 2 is the one thing the reader can object to.
  const Case cases[] = {
      {"unexpected signature", wrongDefinitionSignature, DD_E_SERIALIZE_SIGNATURE, "Deserialize_Object"},
      {"truncated", good.substr(0, good.size() - 3), DD_E_SERIALIZE_SIGNATURE, nullptr},
      {"newer version", Int32Bytes(0x33) + Int32Bytes(2) + good.substr(8), DD_E_SERIALIZE_VERSION, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDMember read;
    try {
      DeserializeFromBytes(c.bytes, read);
      ADD_FAILURE() << "no exception";
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), c.number);
      EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
      if (c.description) {
        EXPECT_EQ(Text(e.getErrorDescription()), c.description);
      }
    }
  }
}

// ---- member text forms --------------------------------------------------------------------------

TEST(CDDMemberTest, TextFormByLevel) {
  // Level 0 and below give an empty text. The definition is printed one level lower than the
  // member, so it is empty at level 1, even though it is present, and level 2 embeds
  // definition.ToString(1).
  const CDDMember member = MakeMember("PV", 7, "pv");
  const CDDDefinition definition = VarDef(7, "pv");
  struct Case {
    int32_t level;
    std::string expected;
  };
  const Case cases[] = {
      {0, ""},
      {-1, ""},
      {1, "MEMBER{Definition:}"},
      {2,
       "MEMBER{Definition:" + Text(definition.ToString(1)) + ", Ident:PV, Description:Description of PV, Help:Help}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(Text(member.ToString(c.level)), c.expected);
  }
}

TEST(CDDMemberTest, XmlHasNameAndIdAndOnlyNonEmptyTextsAllEscaped) {
  CDDMember plain(CStrPP("PV"));
  plain.putDefinition(VarDef(7, "pv"));
  EXPECT_EQ(Xml(plain), "<MEMBERS_ELEMENT NAME = \"pv\" id = \"PV\"/>");

  // Special characters become decimal character references: & in the definition's name gives 38, <
  // in the ident gives 60 and the quote in the description gives 34.
  CDDMember full(CStrPP("a<b"));
  full.putDefinition(VarDef(7, "x&y"));
  full.putDescription("d\"q");
  full.putHelp("h");
  EXPECT_EQ(Xml(full), "<MEMBERS_ELEMENT NAME = \"x&#38;y\" id = \"a&#60;b\" DESCRIPTION = \"d&#34;q\" HELP = \"h\"/>");
}

// ---- member lists and sets ----------------------------------------------------------------------

TEST(CDDMemberSetTest, MembersAreKeyedByNameAndADuplicateNameIsRefused) {
  CDDMemberSet set;
  set.Add(MakeMember("PV", 1, "pv"));
  set.Add(MakeMember("", 2, "unnamed"));  // the empty name is a valid key
  EXPECT_TRUE(set.IsInSet(CStrPP("")));
  ASSERT_NE(set.getcItem(CStrPP("PV")), nullptr);
  EXPECT_EQ(set.getcItem(CStrPP("PV"))->getcDefinition()->getID(), 1);
  EXPECT_EQ(set.getcItem(CStrPP("SV")), nullptr);

  // The ids tell which member survived: after the refused Add the entry still has id 1, after
  // Insert with the same ident it has id 3. Insert replaces, so the count stays 2, for "PV" and
  // the empty name.
  const ECommonException e = CatchModelError([&] { set.Add(MakeMember("PV", 3, "pv3")); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
  EXPECT_EQ(Text(e.getErrorSource()), "DDCommonSet.Add");
  EXPECT_EQ(Text(e.getErrorDescription()), "Set Required unique key value!");
  EXPECT_EQ(set.getcItem(CStrPP("PV"))->getcDefinition()->getID(), 1);

  set.Insert(MakeMember("PV", 3, "pv3"));
  EXPECT_EQ(set.getcItem(CStrPP("PV"))->getcDefinition()->getID(), 3);
  EXPECT_EQ(set.getCount(), 2);
}

TEST(CDDMemberSetTest, ReadingTheSameNameTwiceFailsAfterStoringTheFirst) {
  const CDDMember first = MakeMember("PV", 1, "pv");
  const CDDMember second = MakeMember("PV", 2, "pv2");
  // The layout is signature 0x205, version 1, count 2, then key and member in turn. It is built by
  // hand because a set cannot hold "PV" twice and so cannot write such a stream.
  const std::string bytes = Int32Bytes(0x205) + Int32Bytes(1) + Int32Bytes(2) + StrBytes("PV") +
                            SerializeToBytes(first) + StrBytes("PV") + SerializeToBytes(second);
  CDDMemberSet set;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, set); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
  // Reading does not roll back: the first member stays when the second is refused. A caller that
  // catches the error is left with a partly filled set.
  ASSERT_EQ(set.getCount(), 1);
  EXPECT_TRUE(*set.getcItem(CStrPP("PV")) == first);
}

TEST(CDDMemberSetTest, RoundTripAndXml) {
  CDDMemberSet set;
  set.Add(MakeMember("PV", 1, "pv"));
  set.Add(MakeMember("SV", 2, "sv"));
  CDDMemberSet read;
  DeserializeFromBytes(SerializeToBytes(set), read);
  EXPECT_TRUE(read == set);
  const std::string xml = Xml(set);
  EXPECT_EQ(xml.rfind("<MEMBERS><MEMBERS_ELEMENT", 0), 0u);
  EXPECT_NE(xml.find("id = \"SV\""), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 10), "</MEMBERS>");
}

TEST(CDDMemberListTest, DamagedListsFailBeforeAllocating) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* description;
  };
  // This member is intact, so the damage lies in what is put around it. The first row swaps its
  // signature 0x33 for 0x34. The second announces 2147483647 members with one behind it; a reader
  // that reserved room for the count first would ask for a huge amount of memory.
  const std::string member = SerializeToBytes(MakeMember("PV", 1, "pv"));
  const Case cases[] = {
      {"element of another class",
       Int32Bytes(0x111) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x34) + member.substr(4),
       "CDDCommonList::Read(istream& stream)"},
      {"count beyond the stream", Int32Bytes(0x111) + Int32Bytes(1) + Int32Bytes(0x7FFFFFFF) + member, nullptr},
      {"negative count", Int32Bytes(0x111) + Int32Bytes(1) + Int32Bytes(-1), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDMemberList list;
    const ECommonException e = CatchModelError([&] { DeserializeFromBytes(c.bytes, list); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
    EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
    if (c.description) {
      EXPECT_EQ(Text(e.getErrorDescription()), c.description);
    }
  }
}

TEST(CDDMemberListTest, CopyingAListCopiesTheMembersVariables) {
  CDDMemberList list;
  CDDMember member = MakeMember("PV", 1, "pv");
  member.setVariable(new CDDVariable(VarDef(1, "pv")));
  list.Add(member);
  const CDDMemberList copy(list);
  ASSERT_NE(copy.getcItem(0)->getcVariable(), nullptr);
  EXPECT_NE(copy.getcItem(0)->getcVariable(), list.getcItem(0)->getcVariable());
  EXPECT_EQ(Xml(copy), "<MEMBER_LIST>" + Xml(member) + "</MEMBER_LIST>");
}

// ---- records ------------------------------------------------------------------------------------

TEST(CDDRecordTest, NewRecordIsOfKindRecordWithEmptyMembersAndDefaultResponseCodes) {
  // A default record already has a definition, a member list and response codes, so callers can
  // add members at once. A record without them has to be made with setMembers(nullptr) or
  // setResponseCodes(nullptr).
  CDDRecord record;
  ASSERT_NE(record.getcDefinition(), nullptr);
  EXPECT_EQ(record.getcDefinition()->getKind(), i_ddoKRecordDef);
  EXPECT_EQ(record.getcDefinition()->getID(), -1);
  EXPECT_EQ(Text(record.getcDefinition()->getName()), "unknown");
  ASSERT_NE(record.getcMembers(), nullptr);
  EXPECT_EQ(record.getcMembers()->getCount(), 0);
  ASSERT_NE(record.getcResponseCodes(), nullptr);
  EXPECT_TRUE(*record.getcResponseCodes() == CDDResponseCodeSpecifier());
  EXPECT_EQ(record.CastToRecord(), &record);
  // 64 is 0x40, the signature that opens the record's binary form.
  EXPECT_EQ(record.getClassType(), 64);
}

TEST(CDDRecordTest, EqualityCopyAndAssignment) {
  RecordProbe record(CDDDefinition(30, "rec", i_ddoKRecordDef));
  record.putLabel("Label");
  record.putHelp("Help");
  record.getMembers()->Add(MakeMember("A", 1, "a"));
  record.getMembers()->Add(MakeMember("B", 2, "b"));

  const CDDRecord copy(record);
  EXPECT_TRUE(copy == record);
  EXPECT_TRUE(record.CompareTo(copy));
  EXPECT_FALSE(record.CompareTo(CDDVariable(VarDef(30, "rec"))));

  struct Case {
    const char* what;
    std::function<void(CDDRecord&)> change;
  };
  const Case cases[] = {
      {"member order",
       [](CDDRecord& r) {
         // Turns A, B into B, A. The members have the same content as before, so the inequality
         // shows that position counts.
         r.getMembers()->Remove(0);
         r.getMembers()->Add(MakeMember("A", 1, "a"));
       }},
      {"one member's help", [](CDDRecord& r) { r.getMembers()->getItem(1)->putHelp("x"); }},
      {"label", [](CDDRecord& r) { r.putLabel("x"); }},
      {"help", [](CDDRecord& r) { r.putHelp("x"); }},
      {"definition", [](CDDRecord& r) { r.putDefinition(CDDDefinition(31, "rec2", i_ddoKRecordDef)); }},
      {"response codes", [](CDDRecord& r) { r.setResponseCodes(nullptr); }},
      {"members absent", [](CDDRecord& r) { r.setMembers(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The change must reach the copy alone. If the members were shared with record, editing one
    // would alter both records and they would still compare equal.
    CDDRecord changed(record);
    c.change(changed);
    EXPECT_FALSE(changed == record);
  }

  CDDRecord target;
  target.putChangeLevel(5);
  target.putAttributesAvailable(true);
  target = record;
  EXPECT_TRUE(target == record);
  EXPECT_EQ(target.getChangeLevel(), 5);
  EXPECT_TRUE(target.getAttributesAvailable());

  // An absent list is copied as absent: target has two members from the assignment above and ends
  // with null, not with an empty list.
  CDDRecord withoutMembers(record);
  withoutMembers.setMembers(nullptr);
  target = withoutMembers;
  EXPECT_EQ(target.getcMembers(), nullptr);
}

TEST(CDDRecordTest, BinaryRoundTripThroughTheObjectPointer) {
  CDDRecord record(CDDDefinition(30, "rec", i_ddoKRecordDef));
  record.putLabel("Label");
  record.getMembers()->Add(MakeMember("A", 1, "a"));
  record.getMembers()->getItem(0)->setVariable(new CDDVariable(VarDef(1, "a")));
  CDDObjectPtr pointer(record.GetObjectCopy());
  const std::string bytes = SerializeToBytes(pointer);
  // Starts empty, so reading has to create an object of the right class from the bytes. The two
  // assertions stop the test before a null pointer is dereferenced.
  CDDObjectPtr read;
  DeserializeFromBytes(bytes, read);
  ASSERT_NE(read.getPtr(), nullptr);
  CDDRecord* readRecord = read.getPtr()->CastToRecord();
  ASSERT_NE(readRecord, nullptr);
  EXPECT_TRUE(*readRecord == record);
  EXPECT_EQ(readRecord->getcMembers()->getcItem(0)->getcVariable(), nullptr);
}

TEST(CDDRecordTest, AbsentMembersAndResponseCodesAreWrittenAsMarkersAndReadBackAbsent) {
  CDDRecord record(CDDDefinition(30, "rec", i_ddoKRecordDef));
  record.setMembers(nullptr);
  record.setResponseCodes(nullptr);
  const std::string bytes = SerializeToBytes(record);
  // Behind the definition come one zero byte, the empty label and help, and two markers. A marker
  // is 0x1000 plus the signature of the absent object: 0x1111 for the member list with 0x111,
  // 0x1054 for the response code specifier with 0x54.
  EXPECT_EQ(bytes, Int32Bytes(0x40) + Int32Bytes(1) + SerializeToBytes(*record.getcDefinition()) + Bytes({0}) +
                       StrBytes("") + StrBytes("") + Int32Bytes(0x1111) + Int32Bytes(0x1054));
  CDDRecord read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read.getcMembers(), nullptr);
  EXPECT_EQ(read.getcResponseCodes(), nullptr);
  EXPECT_TRUE(read == record);
  EXPECT_EQ(Text(read.ToString(2)), "RECORD{Definition:" + Text(record.getcDefinition()->ToString(2)) +
                                        ", Label:, Help:, Members:, ResponseCodes:}");
  EXPECT_EQ(Xml(read), "<RECORD LABEL = \"\"></RECORD>");
}

TEST(CDDRecordTest, WrongSignatureInPlaceOfTheMemberListFails) {
  CDDRecord record;
  record.setMembers(nullptr);
  std::string bytes = SerializeToBytes(record);
  const std::string marker = Int32Bytes(0x1111);
  // Four bytes replace four, so the rest of the stream keeps its place. 0x1205 is 0x1000 plus the
  // member set's signature 0x205, which shows that the absence marker of another class is refused
  // too.
  bytes.replace(bytes.find(marker), 4, Int32Bytes(0x1205));
  CDDRecord read;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, read); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
}

TEST(CDDRecordTest, TextFormByLevel) {
  CDDRecord record(CDDDefinition(30, "rec", i_ddoKRecordDef));
  record.putLabel("L");
  record.putHelp("H");
  record.getMembers()->Add(MakeMember("A", 1, "a"));
  // Unlike a member, a record prints its definition at its own level. Members and response codes
  // get one level less, so level 2 embeds their ToString(1).
  const CDDDefinition& definition = *record.getcDefinition();
  struct Case {
    int32_t level;
    std::string expected;
  };
  const Case cases[] = {
      {0, ""},
      {1, "RECORD{Definition:" + Text(definition.ToString(1)) + "}"},
      {2, "RECORD{Definition:" + Text(definition.ToString(2)) +
              ", Label:L, Help:H, Members:" + Text(record.getcMembers()->ToString(1)) +
              ", ResponseCodes:" + Text(record.getcResponseCodes()->ToString(1)) + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(Text(record.ToString(c.level)), c.expected);
  }
}

TEST(CDDRecordTest, XmlHasLabelAlwaysHelpOnlyWhenSetThenMembersAndResponseCodes) {
  CDDRecord record(CDDDefinition(30, "rec", i_ddoKRecordDef));
  record.getMembers()->Add(MakeMember("A", 1, "a"));
  const std::string inner = Xml(*record.getcMembers()) + Xml(*record.getcResponseCodes());
  EXPECT_EQ(Xml(record), "<RECORD LABEL = \"\">" + inner + "</RECORD>");
  record.putLabel("a/b");
  record.putHelp("h");
  EXPECT_EQ(Xml(record), "<RECORD LABEL = \"a&#47;b\" HELP = \"h\">" + inner + "</RECORD>");
}

// ---- FromString and the self-checks ---------------------------------------------------------------

TEST(CDDRecordTest, FromStringIsNotImplementedInAnyOfTheClasses) {
  CDDMember member;
  CDDMemberList list;
  CDDMemberSet set;
  CDDRecord record;
  struct Case {
    // The common base lets one table hold four classes. The list and the set report the name of
    // the shared collection class as the error source, not their own.
    CDDPersistent* object;
    const char* source;
  };
  const Case cases[] = {
      {&member, "CDDMember.FromString"},
      {&record, "CDDRecord.FromString"},
      {&list, "CDDCommonList.FromString"},
      {&set, "CDDCommonSet.FromString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ECommonException e = CatchModelError([&] { c.object->FromString("x"); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(Text(e.getErrorSource()), c.source);
    EXPECT_EQ(Text(e.getErrorDescription()), "Method not yet implemented!");
  }
}

TEST(CDDRecordTest, SelfChecksSucceedAndWriteTheRecordDocument) {
  // TestFolder creates the folder before TestObject gets its path, and the record's XML document
  // is expected there afterwards.
  const std::string folder = TestFolder();
  std::ostringstream out;
  EXPECT_TRUE(CDDMember::TestObject(out));
  EXPECT_TRUE(CDDRecord::TestObject(out, CStrPP(folder.c_str())));
  EXPECT_NE(out.str().find("Test equal objects ... Ok."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "record_test_xml.xml"));
}
