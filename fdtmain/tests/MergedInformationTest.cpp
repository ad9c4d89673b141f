// GetInformation before a sub device type is known: the device types of every family in one document.
#include "fdtmain/tests/MainObjectRig.h"

namespace {

using namespace kv::fdtmain;
using namespace kv::fdtmain::testing;
using kv::ComPtr;

// The tail can be replaced, so a test can tell whose closing part ends up in the merged text. The
// parts are joined as they are, without escaping.
std::string Document(const std::string& types, const std::string& tail = "</fdt:DtmDeviceTypes></FDT>") {
  return "<FDT><fdt:DtmDeviceTypes>" + types + tail;
}
// The self-closing form has no closing tag, which is the mark the merge needs in a first document
// before it can append to it.
std::string Type(const std::string& sub) { return "<fdt:DtmDeviceType subDeviceType=\"" + sub + "\"/>"; }
std::string Pair(const std::string& sub) {
  return "<fdt:DtmDeviceType subDeviceType=\"" + sub + "\"></fdt:DtmDeviceType>";
}

// One journal is shared by the families' fakes, so that the order of calls across different
// business objects can be compared as a single list.
struct MergedInformation : MainObjectRig {
  std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();

  // Families A, B, ... in enumeration order, each with its own fake answering `documents[i]`.
  void Families(const std::vector<std::string>& documents) {
    for (std::size_t i = 0; i < documents.size(); ++i) {
      // Index 0 gives family "A" with ProgID "A.Lib", index 1 gives "B" with "B.Lib", and so on.
      const std::string name(1, static_cast<char>('A' + i));
      AddFamily(name, "QPB", name + ".Lib");
      FakeBusinessClass& c = AddClass(name + ".Lib", name);
      c->information = documents[i];
      c->journal = journal;
    }
  }
  HRESULT Ask(std::string& out) {
    // A marker that tells an output left alone from one that was cleared.
    out = "frame's";
    return As<IDtmInformation>()->GetInformation(&out);
  }
};

TEST_F(MergedInformation, JoinsTheDeviceTypesOfEveryFamily) {
  // In the two-family case the first document is kept up to its last closing device type tag,
  // which drops tailA. The second is appended from its first device type to its end, which drops
  // FDT2 and keeps tailB. A second document without a device type adds nothing, an empty first one
  // gives way to the second, and a first one without a closing tag stays alone.
  struct Case {
    const char* what;
    std::vector<std::string> documents;
    std::string merged;
  } cases[] = {
      {"one family", {Document(Pair("x"), "<tail/>")}, Document(Pair("x"), "<tail/>")},
      {"two families",
       {Document(Pair("a1") + Pair("a2"), "<tailA/>"), "<FDT2>" + Pair("b1") + "<tailB/>"},
       Document(Pair("a1") + Pair("a2"), "") + Pair("b1") + "<tailB/>"},
      {"a second document without device type",
       {Document(Pair("a"), "<tailA/>"), "<FDT/>"},
       Document(Pair("a"), "<tailA/>")},
      {"an empty first document", {"", Document(Pair("b"))}, Document(Pair("b"))},
      {"a first document without closing mark", {Document(Type("a")), Document(Pair("b"))}, Document(Type("a"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so families, classes and journal of the case before must go
    // first, or they would join this one.
    registry.DeleteKey(HKEY_LOCAL_MACHINE, kDtmsKey);
    classes.clear();
    journal->clear();
    Families(c.documents);
    std::string out;
    EXPECT_EQ(Ask(out), S_OK);
    EXPECT_EQ(out, c.merged);
  }
}

TEST_F(MergedInformation, EachTemporaryObjectIsAskedToldAndReleasedInTurn) {
  Families({Document(Pair("a")), Document(Pair("b"))});
  (*classes[1])->informationResult = S_FALSE;
  std::string out;
  EXPECT_EQ(Ask(out), S_FALSE);  // the answer of the last family asked
  // A is told and destroyed before B is asked, so two temporary objects never live side by side.
  EXPECT_EQ(*journal, (std::vector<std::string>{"A.GetInformation", "A.PrepareForcedDestruction", "A.Destroyed",
                                                "B.GetInformation", "B.PrepareForcedDestruction", "B.Destroyed"}));
}

TEST_F(MergedInformation, FamiliesThatCannotBeAskedAreLeftOut) {
  Families({Document(Pair("a")), Document(Pair("b")), Document(Pair("c"))});
  (*classes[0])->throwing = {"GetInformation"};
  (*classes[1])->refused = {IDtmInformation::kIid};
  // D has a family key but no class, so its object cannot be created. It comes last and still does
  // not spoil the S_OK earned by C.
  AddFamily("D", "QPB", "Unregistered.Lib");
  std::string out;
  EXPECT_EQ(Ask(out), S_OK);
  EXPECT_EQ(out, Document(Pair("c")));
  // The object that threw and the one that refused the interface are released as well.
  EXPECT_EQ((*classes[0])->alive + (*classes[1])->alive + (*classes[2])->alive, 0);
}

TEST_F(MergedInformation, NoFamilyGivesNoTextAndFailure) {
  std::string out;
  EXPECT_EQ(Ask(out), E_FAIL);
  EXPECT_EQ(out, "");
  AddFamily("XYZ", "OTHER", "X.Lib");
  EXPECT_EQ(Ask(out), E_FAIL);
}

TEST_F(MergedInformation, AKnownSubDeviceTypeAsksOnlyTheInstancesBusinessObject) {
  Families({Document(Pair("a")), Document(Pair("b"))});
  // No family has this type, so InitNew fails, yet the type now counts as known and the families
  // are no longer merged.
  ASSERT_EQ(CallInitNew("Unknown"), E_UNEXPECTED);
  std::string out;
  EXPECT_EQ(Ask(out), S_OK);  // no business object: nothing written
  EXPECT_EQ(out, "frame's");
  // Gives family B the missing sub device type, so the next InitNew finds B and leaves A alone.
  registry.CreateKey(HKEY_LOCAL_MACHINE, std::string(kDtmsKey) + "\\B\\Known");
  ASSERT_EQ(CallInitNew("Known"), S_OK);
  EXPECT_EQ(Ask(out), S_OK);
  EXPECT_EQ(out, Document(Pair("b")));
  EXPECT_EQ((*classes[0])->created, 0);
  EXPECT_EQ((*classes[1])->created, 1);
  // Only temporary objects are told of a forced destruction; this one belongs to the instance and
  // lives on.
  EXPECT_EQ((*classes[1])->Count("PrepareForcedDestruction"), 0u);
}

TEST_F(MergedInformation, TheInstancesBusinessObjectStaysAndAnswersAfterwards) {
  Families({Document(Pair("a"))});
  // Has no family key, so the merge does not reach it and it can only be the instance's own
  // object.
  FakeBusinessClass& own = AddClass("Own.Lib", "own");
  own->journal = journal;
  // Sets a ProgID but no sub device type, so a business object can exist while GetInformation
  // still merges the families.
  EXPECT_EQ(Object()->put_FDTClassName("Own.Lib"), S_OK);
  CallEnvironment();
  ASSERT_TRUE(As<IDtmParameter>());  // creates the instance's business object
  std::string out;
  EXPECT_EQ(Ask(out), S_OK);
  EXPECT_EQ(out, Document(Pair("a")));
  EXPECT_EQ(own->alive, 1);
  EXPECT_EQ(own->Count("GetInformation"), 0u);
  std::string progId;
  EXPECT_EQ(Object()->get_FDTClassName(&progId), S_OK);
  EXPECT_EQ(progId, "Own.Lib");
  VARIANT_BOOL b = VARIANT_FALSE;
  EXPECT_EQ(dtm->Config("u", &b), S_OK);
  // The merge put no temporary object in the place of the instance's own: a later call still
  // arrives there.
  EXPECT_EQ(own->Count("Config"), 1u);
}

TEST_F(MergedInformation, ARefusedEnvironmentAsksNoFamily) {
  Families({Document(Pair("a")), Document(Pair("b"))});
  FakeBusinessClass& own = AddClass("Own.Lib", "own");
  own->environmentAnswer = VARIANT_FALSE;
  EXPECT_EQ(Object()->put_FDTClassName("Own.Lib"), S_OK);
  CallEnvironment();
  std::string out;
  EXPECT_EQ(Ask(out), E_FAIL);
  EXPECT_EQ(out, "");
  // The temporary objects are created and released, but the refusal by the instance's own object
  // keeps GetInformation from reaching them.
  EXPECT_EQ(*journal, (std::vector<std::string>{"A.Destroyed", "B.Destroyed"}));
}

}  // namespace
