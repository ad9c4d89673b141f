/*
 * Exercises menus, menu entries and entry lists through their text, XML and binary forms, their
 * copying and comparing, and the ownership of the parts they hold. Small builders make a
 * definition, menu or flag array, and the tests compare its output with literal text or with bytes
 * put together field by field. In the binary form an object starts with a signature and a version,
 * and a missing part is written as its class signature plus 0x1000, so 0x101 becomes 0x1101. Null
 * and empty lists are therefore different states, and many tests check that they stay apart.
 * Failure tests check the error's number and source, and often also what the object holds after
 * the throw.
 */
#include "ddmodel/items/CDDMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/tests/ItemTestSupport.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// Returns a list by value, so a test can pass it straight to a put method, which stores a copy.
// The initializer list only has to live until the loop ends.
CDDDefinitionList Actions(std::initializer_list<CDDDefinition> definitions) {
  CDDDefinitionList list;
  for (const CDDDefinition& d : definitions) list.Add(d);
  return list;
}

// A menu with one read-only variable entry and one pre-edit action.
CDDMenu SampleMenu() {
  // ID 5, kind menu. Several expected texts and the ordering test depend on these values, so
  // changing the ID, name, label or help here breaks them.
  CDDMenu menu(Def(5, "m", i_ddoKMenuDef));
  menu.putLabel("L");
  menu.putHelp("H");
  CDDMenuItem entry(VarDef(7, "v"));
  entry.putQualification(ddmiqTReadOnly, true);
  // Add is given a local entry that dies on return, so the list has to hold its own copy for the
  // returned menu to be usable.
  menu.getMenuItems()->Add(entry);
  menu.getPreEditActions()->Add(MethodDef(9, "a"));
  return menu;
}

// Bytes of a 4-flag qualification with the given flags set.
std::string QualificationBytes(std::initializer_list<int32_t> set) {
  // The array must be sized before a bit is set, and 4 is the size a new entry's flag array has.
  // For example, {1} sets the second flag, which the text form shows as 0100.
  CDDBitArray bits;
  bits.SetArraySize(4);
  for (int32_t bit : set) bits.SetAt(bit, true);
  return SerializeToBytes(bits);
}

// Signature 0x101, version 1, count 0. This is a list that is present but empty; a null list is
// the single number 0x1101 instead.
std::string EmptyDefinitionList() { return Int32Bytes(0x101) + Int32Bytes(1) + Int32Bytes(0); }

// ---- CDDMenu ------------------------------------------------------------------------------------

TEST(CDDMenuTest, NewMenuHasItsDefaults) {
  CDDMenu menu;
  ASSERT_NE(menu.getcDefinition(), nullptr);
  EXPECT_EQ(menu.getcDefinition()->getKind(), i_ddoKMenuDef);
  // A new menu's definition has ID -1, whereas a new entry's definition has ID 0; both are named
  // "unknown".
  EXPECT_EQ(menu.getcDefinition()->getID(), -1);
  EXPECT_EQ(menu.getcDefinition()->getName().str(), "unknown");
  EXPECT_EQ(menu.CastToMenu(), &menu);
  EXPECT_EQ(menu.getAccess(), i_ddmaTOnline);
  EXPECT_EQ(menu.getStyle(), ddmsTWindow);
  EXPECT_TRUE(menu.getValidity());
  EXPECT_FALSE(menu.getReview());
  EXPECT_EQ(menu.getLabel().str(), "");
  EXPECT_EQ(menu.getHelp().str(), "");
  ASSERT_NE(menu.getcMenuItems(), nullptr);
  EXPECT_EQ(menu.getcMenuItems()->getCount(), 0);
  // Each action list of a new menu exists and is empty, so the non-const getters can be used for
  // Add at once, without a null check.
  for (const CDDDefinitionList* list :
       {menu.getcPreReadActions(), menu.getcPostReadActions(), menu.getcPreWriteActions(), menu.getcPostWriteActions(),
        menu.getcPreEditActions(), menu.getcPostEditActions()}) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCount(), 0);
  }
  EXPECT_EQ(menu.getClassType(), 24);
  EXPECT_EQ(menu.getClassVersion(), 1);
}

// A menu does not check the kind of its definition, unlike an entry, which throws for some kinds.
// The cast goes by the definition's kind and not by the C++ class, so a CDDMenu object can still
// cast to null.
TEST(CDDMenuTest, MenuFromDefinitionOfAnotherKindKeepsItButDoesNotCastToMenu) {
  CDDMenu menu(VarDef(3, "x"));
  EXPECT_EQ(menu.getcDefinition()->getKind(), i_ddoKVariableDef);
  EXPECT_EQ(menu.CastToMenu(), nullptr);
}

// The level drops on the way down: at level 3 the list shows its entries in their level 1 form
// (name only), and at level 4 in their level 2 form (kind and flags added). Empty action lists are
// left out, so only the one filled by SampleMenu appears.
TEST(CDDMenuTest, TextFormByLevel) {
  const CDDMenu menu = SampleMenu();
  struct Case {
    int32_t level;
    const char* text;
  } cases[] = {
      {0, ""},
      {-3, ""},
      {1, "MENU{Definition:DEFINITION{Name:m}}"},
      {2,
       "MENU{Definition:DEFINITION{Name:m, Kind:2}, Label:L, Help:H, Review:0, Access:0, Validity:1, Style:1, "
       "Items:LIST{Count:1}, pPreEditActions:LIST{Count:1}}"},
      {3,
       "MENU{Definition:DEFINITION{Name:m, Kind:2}, Label:L, Help:H, Review:0, Access:0, Validity:1, Style:1, "
       "Items:LIST{Count:1, Items:vector{MENUITEM{Definition:DEFINITION{Name:v}}}}, "
       "pPreEditActions:LIST{Count:1, Items:vector{DEFINITION{Name:a}}}}"},
      {4,
       "MENU{Definition:DEFINITION{Name:m, Kind:2}, Label:L, Help:H, Review:0, Access:0, Validity:1, Style:1, "
       "Items:LIST{Count:1, Items:vector{MENUITEM{Definition:DEFINITION{Name:v, Kind:0}, Qualification:0100}}}, "
       "pPreEditActions:LIST{Count:1, Items:vector{DEFINITION{Name:a, Kind:4}}}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(menu.ToString(c.level).str(), c.text) << c.level;
}

TEST(CDDMenuTest, TextFormNamesEveryNonEmptyActionListAndLeavesOutAbsentParts) {
  CDDMenu menu(Def(5, "m", i_ddoKMenuDef));
  menu.putPreReadActions(Actions({MethodDef(1, "a")}));
  menu.putPostReadActions(Actions({MethodDef(2, "b")}));
  menu.putPreWriteActions(Actions({MethodDef(3, "c")}));
  menu.putPostWriteActions(Actions({MethodDef(4, "d")}));
  menu.putPostEditActions(Actions({MethodDef(6, "f")}));
  // The fifth action list and the entry list are set to null here, so their names must be missing
  // from the text, just as those of empty lists are.
  menu.setPreEditActions(nullptr);
  menu.setMenuItems(nullptr);
  // The two edit lists are labelled with a leading "p" and the read and write lists are not. Label
  // and Help are written even when empty.
  EXPECT_EQ(menu.ToString(2).str(),
            "MENU{Definition:DEFINITION{Name:m, Kind:2}, Label:, Help:, Review:0, Access:0, Validity:1, Style:1, "
            "PreReadActions:LIST{Count:1}, PostReadActions:LIST{Count:1}, PreWriteActions:LIST{Count:1}, "
            "PostWriteActions:LIST{Count:1}, pPostEditActions:LIST{Count:1}}");
}

// In XML the edit lists come before the read and write lists, while in the binary form they come
// last. Markup characters in attributes become numeric references: & turns into &#38; and a quote
// into &#34;.
TEST(CDDMenuTest, XmlFormOfAMenuWithEntries) {
  CDDMenu menu(Def(5, "m", i_ddoKMenuDef));
  menu.putLabel("A&B");
  menu.putHelp("say \"hi\"");
  menu.putReview(true);
  menu.putStyle(ddmsTUserDefine);
  menu.putAccess(i_ddmaTOffline);
  menu.putValidity(false);
  menu.getMenuItems()->Add(CDDMenuItem(VarDef(7, "v")));
  menu.getMenuItems()->Add(CDDMenuItem(Def(8, "sub", i_ddoKMenuDef)));
  // A method entry is written with the same element as a variable entry; only a definition of kind
  // menu gets MENU_MENU_ITEM.
  menu.getMenuItems()->Add(CDDMenuItem(MethodDef(9, "meth")));
  menu.putPostReadActions(Actions({MethodDef(10, "a")}));
  // The list's own XML is taken from the list, so the long comparison checks where the menu places
  // it, and the last check of the test pins the list's text itself.
  const std::string actionXml = Xml(*menu.getcPostReadActions());
  EXPECT_EQ(Xml(menu),
            "<MENU  LABEL = \"A&#38;B\" HELP = \"say &#34;hi&#34;\" REVIEW = \"1\" STYLE = \"USER_DEFINE\""
            " ACCESS = \"OFFLINE\" VALIDITY = \"0\">"
            "<MENU_ITEMS>"
            "<MENU_ITEM><VARIABLE_MENU_ITEM idref = \"v\"/></MENU_ITEM>"
            "<MENU_ITEM><MENU_MENU_ITEM idref = \"sub\"/></MENU_ITEM>"
            "<MENU_ITEM><VARIABLE_MENU_ITEM idref = \"meth\"/></MENU_ITEM>"
            "</MENU_ITEMS>"
            "<PRE_EDIT_ACTIONS></PRE_EDIT_ACTIONS><POST_EDIT_ACTIONS></POST_EDIT_ACTIONS>"
            "<PRE_READ_ACTIONS></PRE_READ_ACTIONS><POST_READ_ACTIONS>" +
                actionXml +
                "</POST_READ_ACTIONS>"
                "<PRE_WRITE_ACTIONS></PRE_WRITE_ACTIONS><POST_WRITE_ACTIONS></POST_WRITE_ACTIONS>"
                "</MENU>");
  EXPECT_EQ(actionXml, "<REFERENCE_LIST><OBJECT_REF idref = \"a\"/></REFERENCE_LIST>");
}

// A style or access value without a name drops its whole attribute and raises no error. Style 3
// with access 0 leaves just ACCESS = "ONLINE", and style -1 with access 2 leaves neither.
TEST(CDDMenuTest, XmlStyleAndAccessAttributesByValue) {
  struct Case {
    int32_t style;
    int32_t access;
    const char* attributes;
  } cases[] = {
      {0, 0, " STYLE = \"DIALOG\" ACCESS = \"ONLINE\""},
      {1, 1, " STYLE = \"WINDOW\" ACCESS = \"OFFLINE\""},
      {2, -1, " STYLE = \"USER_DEFINE\""},
      {3, 0, " ACCESS = \"ONLINE\""},
      {-1, 2, ""},
  };
  for (const Case& c : cases) {
    CDDMenu menu;
    menu.putStyle(static_cast<enumDDMenuStyleType>(c.style));
    menu.putAccess(static_cast<enumDDAccessType>(c.access));
    const std::string xml = Xml(menu);
    const std::string expectedStart =
        std::string("<MENU  LABEL = \"\" HELP = \"\" REVIEW = \"0\"") + c.attributes + " VALIDITY = \"1\">";
    // Only the opening tag is compared, because the children do not depend on style or access.
    EXPECT_EQ(xml.substr(0, expectedStart.size()), expectedStart) << c.style << "/" << c.access;
  }
}

// A null list gives the same XML as an empty one, so the difference between them survives in the
// binary form but not here.
TEST(CDDMenuTest, AbsentListsWriteEmptyElements) {
  CDDMenu menu;
  menu.setMenuItems(nullptr);
  menu.setPostWriteActions(nullptr);
  EXPECT_EQ(Xml(menu),
            "<MENU  LABEL = \"\" HELP = \"\" REVIEW = \"0\" STYLE = \"WINDOW\" ACCESS = \"ONLINE\" VALIDITY = \"1\">"
            "<MENU_ITEMS></MENU_ITEMS>"
            "<PRE_EDIT_ACTIONS></PRE_EDIT_ACTIONS><POST_EDIT_ACTIONS></POST_EDIT_ACTIONS>"
            "<PRE_READ_ACTIONS></PRE_READ_ACTIONS><POST_READ_ACTIONS></POST_READ_ACTIONS>"
            "<PRE_WRITE_ACTIONS></PRE_WRITE_ACTIONS><POST_WRITE_ACTIONS></POST_WRITE_ACTIONS>"
            "</MENU>");
}

// Pins the exact field order, so that data already written stays readable. Comparing only the
// object read back would miss a change made in the same way to writing and reading.
TEST(CDDMenuTest, GoldenBytesAndRoundTrip) {
  CDDMenu menu(Def(5, "m", i_ddoKMenuDef));
  menu.putLabel("L");
  menu.putAccess(i_ddmaTOffline);
  menu.putStyle(ddmsTDialog);
  menu.putReview(true);
  menu.putValidity(false);
  CDDMenuItem entry(VarDef(7, "v"));
  entry.putQualification(ddmiqTReadOnly, true);
  entry.putDescription("D");
  menu.getMenuItems()->Add(entry);
  // One null list in third place and one filled list in last place make the order of the six lists
  // visible in the bytes; the other four are empty and look alike.
  menu.setPreWriteActions(nullptr);
  menu.getPostEditActions()->Add(MethodDef(9, "a"));

  // Order within an entry: signature 0x46 (70, its class type), version, help, description,
  // definition, flags, object. The closing 0x1000 means that there is no object.
  const std::string entryBytes = Int32Bytes(0x46) + Int32Bytes(1) + Str("") + Str("D") +
                                 SerializeToBytes(VarDef(7, "v")) + QualificationBytes({1}) + Int32Bytes(0x1000);
  // Access is written before style: offline is 1 and dialog is 0, hence the two numbers after
  // label and help. The two bytes that follow are review 1 and validity 0. The entry list then
  // comes as signature 0x104, version 1, count 1 and the entry.
  const std::string expected = Int32Bytes(0x18) + Int32Bytes(1) + SerializeToBytes(Def(5, "m", i_ddoKMenuDef)) +
                               Bytes({0}) + Str("L") + Str("") + Int32Bytes(1) + Int32Bytes(0) + Bytes({1, 0}) +
                               Int32Bytes(0x104) + Int32Bytes(1) + Int32Bytes(1) + entryBytes + EmptyDefinitionList() +
                               EmptyDefinitionList() + Int32Bytes(0x1101) + EmptyDefinitionList() +
                               EmptyDefinitionList() + SerializeToBytes(*menu.getcPostEditActions());
  EXPECT_EQ(SerializeToBytes(menu), expected);

  const auto back = RoundTrip(menu);
  EXPECT_TRUE(*back == menu);
  // The null list must come back as null, although a new menu starts with an empty list there;
  // reading has to drop the list the target already held.
  EXPECT_EQ(back->getcPreWriteActions(), nullptr);
  EXPECT_EQ(back->getAccess(), i_ddmaTOffline);
  EXPECT_EQ(back->getStyle(), ddmsTDialog);
  EXPECT_TRUE(back->getcMenuItems()->getcItem(0)->getQualification(ddmiqTReadOnly));
}

TEST(CDDMenuTest, AbsentEntryListRoundTripsAsAbsent) {
  CDDMenu menu;
  menu.setMenuItems(nullptr);
  const std::string bytes = SerializeToBytes(menu);
  // 0x1104 is the entry list signature 0x104 plus 0x1000, the mark for an absent list.
  EXPECT_NE(bytes.find(Int32Bytes(0x1104)), std::string::npos);
  const auto back = RoundTrip(menu);
  EXPECT_EQ(back->getcMenuItems(), nullptr);
  EXPECT_TRUE(*back == menu);
}

TEST(CDDMenuTest, DamagedStreamsFailWithSerializeErrors) {
  const std::string good = SerializeToBytes(SampleMenu());
  // Cut short at every length: each read fails cleanly and leaves a destructible menu.
  for (std::size_t n = 4; n < good.size(); ++n) {
    CDDMenu menu;
    EXPECT_THROW(DeserializeFromBytes(good.substr(0, n), menu), ESerializeException) << n;
  }
  // A wrong signature in place of the entry list.
  std::string bad = good;
  const std::size_t at = bad.find(Int32Bytes(0x104));
  ASSERT_NE(at, std::string::npos);
  // 0x101 is a valid signature in itself, that of a definition list. The read must refuse it
  // because it is the wrong class for this field.
  bad.replace(at, 4, Int32Bytes(0x101));
  CDDMenu menu;
  try {
    DeserializeFromBytes(bad, menu);
    ADD_FAILURE() << "no exception";
  } catch (const ESerializeException& e) {
    ExpectError(e, 0x80005000u, "Deserialize", "Deserialize_Object");
  }
  // The menu started with an empty entry list, yet after the failed read the list is null. Code
  // that catches this error must not go on using the list without a check.
  EXPECT_EQ(menu.getcMenuItems(), nullptr);
}

TEST(CDDMenuTest, NewerVersionIsRefused) {
  std::string bytes = SerializeToBytes(CDDMenu());
  // Bytes 0 to 3 hold the signature and bytes 4 to 7 the version, so this turns version 1 into 2.
  // The error number, 0x80005001, differs from the 0x80005000 given for a wrong signature.
  bytes.replace(4, 4, Int32Bytes(2));
  CDDMenu menu;
  try {
    DeserializeFromBytes(bytes, menu);
    ADD_FAILURE() << "no exception";
  } catch (const ESerializeException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80005001u);
  }
}

// Changing the copy's lists must leave the original's counts at 1; a shared list pointer would
// show up here, and would also be deleted twice.
TEST(CDDMenuTest, CopyIsDeepAndEqual) {
  const CDDMenu original = SampleMenu();
  CDDMenu copy(original);
  EXPECT_TRUE(copy == original);
  EXPECT_NE(copy.getcMenuItems(), original.getcMenuItems());
  copy.getMenuItems()->Add(CDDMenuItem(VarDef(8, "w")));
  copy.getPreEditActions()->Remove(0);
  EXPECT_EQ(original.getcMenuItems()->getCount(), 1);
  EXPECT_EQ(original.getcPreEditActions()->getCount(), 1);
  EXPECT_FALSE(copy == original);
}

// The attributes flag and both change levels belong to the object and not to its content.
// Assignment leaves the target's values alone: here the flag stays false, the level stays 0
// although the source has 4, and the last level stays 9.
TEST(CDDMenuTest, AssignmentCopiesFieldsButKeepsTargetFlagAndChangeLevels) {
  CDDMenu source = SampleMenu();
  source.putAttributesAvailable(true);
  source.putChangeLevel(4);
  source.setPostReadActions(nullptr);
  CDDMenu target;
  target.putLastChangeLevel(9);
  target = source;
  EXPECT_TRUE(target == source);
  EXPECT_EQ(target.getcPostReadActions(), nullptr);
  EXPECT_FALSE(target.getAttributesAvailable());
  EXPECT_EQ(target.getChangeLevel(), 0);
  EXPECT_EQ(target.getLastChangeLevel(), 9);
  // A present list comes back after an assignment from a menu that holds one.
  target = SampleMenu();
  ASSERT_NE(target.getcPostReadActions(), nullptr);
  target = target;  // self-assignment changes nothing
  EXPECT_TRUE(target == SampleMenu());
}

// Each change is applied to a new copy of the sample, so a field that equality forgets makes
// exactly its own index fail. Setting an empty list to null also counts as a change.
TEST(CDDMenuTest, EqualityLooksAtEveryFieldButFlagAndChangeLevels) {
  const std::vector<std::function<void(CDDMenu&)>> changes = {
      [](CDDMenu& m) { m.putLabel("X"); },
      [](CDDMenu& m) { m.putHelp("X"); },
      [](CDDMenu& m) { m.putReview(true); },
      [](CDDMenu& m) { m.putAccess(i_ddmaTOffline); },
      [](CDDMenu& m) { m.putValidity(false); },
      [](CDDMenu& m) { m.putStyle(ddmsTDialog); },
      [](CDDMenu& m) { m.putDefinition(Def(6, "n", i_ddoKMenuDef)); },
      [](CDDMenu& m) { m.getMenuItems()->getItem(0)->putQualification(ddmiqTHidden, true); },
      [](CDDMenu& m) { m.setMenuItems(nullptr); },
      [](CDDMenu& m) { m.getPreReadActions()->Add(MethodDef(1, "x")); },
      [](CDDMenu& m) { m.setPostReadActions(nullptr); },
      [](CDDMenu& m) { m.setPreWriteActions(nullptr); },
      [](CDDMenu& m) { m.getPostWriteActions()->Add(MethodDef(1, "x")); },
      [](CDDMenu& m) { m.setPreEditActions(nullptr); },
      [](CDDMenu& m) { m.setPostEditActions(nullptr); },
  };
  const CDDMenu base = SampleMenu();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    CDDMenu changed = base;
    changes[i](changed);
    EXPECT_FALSE(changed == base) << i;
    // The reverse comparison matters for the null cases, since the missing list is then on the
    // right-hand side.
    EXPECT_FALSE(base == changed) << i;
  }
  CDDMenu flagged = base;
  flagged.putAttributesAvailable(true);
  flagged.putChangeLevel(3);
  EXPECT_TRUE(flagged == base);
}

TEST(CDDMenuTest, CompareToAsObjectAndOrderById) {
  const CDDMenu a = SampleMenu();
  const CDDMenu b = SampleMenu();
  // The casts select the comparison declared on the base class, which has to find out that both
  // sides are menus before it compares their fields.
  EXPECT_TRUE(static_cast<const CDDObject&>(a) == static_cast<const CDDObject&>(b));
  // Same definition as the menus but another class: an equal definition alone is not enough for
  // equality.
  const CDDEditDisplay other(Def(5, "m", i_ddoKMenuDef));
  EXPECT_FALSE(static_cast<const CDDObject&>(a) == static_cast<const CDDObject&>(other));
  // The order looks at definition IDs: 2 is less than 5, and two menus that both have ID 5 are not
  // less than each other.
  CDDMenu lower(Def(2, "m", i_ddoKMenuDef));
  EXPECT_TRUE(lower < a);
  EXPECT_FALSE(a < lower);
  EXPECT_FALSE(a < b);
}

TEST(CDDMenuTest, GetObjectCopyIsAnEqualMenu) {
  const CDDMenu menu = SampleMenu();
  std::unique_ptr<CDDObject> copy(menu.GetObjectCopy());
  ASSERT_NE(copy->CastToMenu(), nullptr);
  EXPECT_TRUE(*copy->CastToMenu() == menu);
}

// A set method takes over the pointer it is given, so passing the pointer already held must not
// delete the list first. The getter and setter pairs are in a table so that each of the six lists
// gets the same check.
TEST(CDDMenuTest, SetWithTheHeldPointerChangesNothingAndSetTakesOwnership) {
  using Get = CDDDefinitionList* (CDDMenu::*)();
  using Set = void (CDDMenu::*)(CDDDefinitionList*);
  const struct {
    Get get;
    Set set;
  } lists[] = {
      {&CDDMenu::getPreReadActions, &CDDMenu::setPreReadActions},
      {&CDDMenu::getPostReadActions, &CDDMenu::setPostReadActions},
      {&CDDMenu::getPreWriteActions, &CDDMenu::setPreWriteActions},
      {&CDDMenu::getPostWriteActions, &CDDMenu::setPostWriteActions},
      {&CDDMenu::getPreEditActions, &CDDMenu::setPreEditActions},
      {&CDDMenu::getPostEditActions, &CDDMenu::setPostEditActions},
  };
  for (const auto& l : lists) {
    CDDMenu menu;
    CDDDefinitionList* held = (menu.*l.get)();
    held->Add(MethodDef(1, "a"));
    (menu.*l.set)(held);
    ASSERT_EQ((menu.*l.get)(), held);
    EXPECT_EQ(held->getCount(), 1);  // still alive: the sanitizer reports a use after free here
    auto* replacement = new CDDDefinitionList();
    (menu.*l.set)(replacement);
    // From here on held must not be used, because the menu has let go of that list in favour of
    // the replacement.
    EXPECT_EQ((menu.*l.get)(), replacement);
    (menu.*l.set)(nullptr);
    EXPECT_EQ((menu.*l.get)(), nullptr);
  }
  CDDMenu menu = SampleMenu();
  CDDMenuItemList* items = menu.getMenuItems();
  menu.setMenuItems(items);
  ASSERT_EQ(menu.getMenuItems(), items);
  EXPECT_EQ(items->getCount(), 1);
}

// Unlike set, put copies the content: a held list keeps its address, so pointers fetched earlier
// stay valid. If the list is null, put creates one.
TEST(CDDMenuTest, PutStoresACopyIntoTheHeldList) {
  CDDMenu menu;
  CDDDefinitionList* held = menu.getPreReadActions();
  const CDDDefinitionList actions = Actions({MethodDef(1, "a"), MethodDef(2, "b")});
  menu.putPreReadActions(actions);
  EXPECT_EQ(menu.getPreReadActions(), held);
  EXPECT_TRUE(*held == actions);
  menu.setPreReadActions(nullptr);
  menu.putPreReadActions(actions);
  ASSERT_NE(menu.getcPreReadActions(), nullptr);
  EXPECT_NE(menu.getcPreReadActions(), &actions);
  CDDMenuItemList items;
  items.Add(CDDMenuItem(VarDef(1, "v")));
  menu.putMenuItems(items);
  EXPECT_TRUE(*menu.getcMenuItems() == items);
}

// ---- CDDMenuItem --------------------------------------------------------------------------------

TEST(CDDMenuItemTest, NewEntryHasADefaultDefinitionAndFourClearFlags) {
  CDDMenuItem entry;
  ASSERT_NE(entry.getcDefinition(), nullptr);
  EXPECT_EQ(entry.getcDefinition()->getKind(), i_ddoKUndefined);
  EXPECT_EQ(entry.getcDefinition()->getID(), 0);
  EXPECT_EQ(entry.getcDefinition()->getName().str(), "unknown");
  EXPECT_EQ(entry.getcObject(), nullptr);
  ASSERT_NE(entry.getcQualificationObject(), nullptr);
  EXPECT_EQ(entry.getcQualificationObject()->GetArraySize(), 4);
  // The upper bound is inclusive: ddmiqTMax is itself a flag that can be read.
  for (int32_t q = 0; q <= ddmiqTMax; ++q)
    EXPECT_FALSE(entry.getQualification(static_cast<enumDDMenuItemQualificationType>(q)));
  EXPECT_EQ(entry.getClassType(), 70);
}

// The undefined kind is refused here even though a default-built entry has exactly that kind; such
// an entry comes only from the constructor without arguments.
TEST(CDDMenuItemTest, ConstructionFromDefinitionChecksTheKind) {
  struct Case {
    enumDDObjectKind kind;
    bool allowed;
  } cases[] = {
      {i_ddoKVariableDef, true}, {i_ddoKMenuDef, true},     {i_ddoKEditDisplayDef, true},
      {i_ddoKMethodDef, true},   {i_ddoKArrayDef, true},    {i_ddoKRecordDef, true},
      {i_ddoKCommandDef, false}, {i_ddoKBlockDef, false},   {i_ddoKWriteAsOneDef, false},
      {i_ddoKUndefined, false},  {i_ddoKRefreshDef, false}, {i_ddoKCollectionDef, false},
  };
  for (const Case& c : cases) {
    if (c.allowed) {
      CDDMenuItem entry(Def(3, "x", c.kind));
      EXPECT_EQ(entry.getcDefinition()->getKind(), c.kind);
      EXPECT_EQ(entry.getcObject(), nullptr);
    } else {
      ExpectError(CatchModelError([&] { CDDMenuItem entry(Def(3, "x", c.kind)); }), DD_E_UNEXPECTED,
                  "CDDMenuItem::CDDMenuItem()", kWrongKind);
    }
  }
}

// The kind is checked after the definition has been stored, so the refused definition stays in the
// entry. A caller that catches the error cannot rely on the old one still being there.
TEST(CDDMenuItemTest, PutAndSetDefinitionCheckTheKindButKeepTheDefinition) {
  CDDMenuItem entry(VarDef(7, "v"));
  ExpectError(CatchModelError([&] { entry.putDefinition(Def(4, "cmd", i_ddoKCommandDef)); }), DD_E_UNEXPECTED,
              "CDDObjectPtr::Read()", kWrongKind);
  EXPECT_EQ(entry.getcDefinition()->getKind(), i_ddoKCommandDef);
  // The entry keeps this new definition although the call throws, so the caller must not delete
  // it. A failing setObject is the opposite: there the caller still owns the pointer.
  ExpectError(CatchModelError([&] { entry.setDefinition(new CDDDefinition(5, "blk", i_ddoKBlockDef)); }),
              DD_E_UNEXPECTED, "CDDObjectPtr::Read()", kWrongKind);
  EXPECT_EQ(entry.getcDefinition()->getName().str(), "blk");

  CDDDefinition* held = entry.getDefinition();
  entry.putDefinition(MethodDef(6, "meth"));
  EXPECT_EQ(entry.getDefinition(), held);  // assigned into the held definition
  EXPECT_EQ(held->getKind(), i_ddoKMethodDef);
  entry.setDefinition(held);  // the held pointer: nothing changes
  EXPECT_EQ(entry.getcDefinition()->getName().str(), "meth");

  // Null is refused before anything changes, so the entry still holds the same definition
  // afterwards.
  ExpectError(CatchModelError([&] { entry.setDefinition(nullptr); }), DD_E_INVALIDARG, "CDDMenuItem::setDefinition()",
              "Invalid pointer!");
  EXPECT_EQ(entry.getcDefinition(), held);
}

// An object fits when its definition matches the entry's; ID 8 named "w" does not match ID 7 named
// "v". The check comes before any change, so object and definition both stay as they were.
TEST(CDDMenuItemTest, SetObjectRequiresACompatibleDefinition) {
  CDDMenuItem entry(VarDef(7, "v"));
  auto* foreign = new CDDVariable(VarDef(8, "w"));
  ExpectError(CatchModelError([&] { entry.setObject(foreign); }), DD_E_INVALIDARG, "CMenuItem.Object",
              "No compatible Definition!");
  EXPECT_EQ(entry.getcObject(), nullptr);
  EXPECT_EQ(entry.getcDefinition()->getID(), 7);
  delete foreign;  // still the caller's after the failure

  // Same item found by name: the entry takes the object's definition and the object.
  auto* variable = new CDDVariable(VarDef(0, "v"));
  entry.setObject(variable);
  EXPECT_EQ(entry.getObject(), variable);
  // The ID goes from 7 to 0 because the entry takes over the definition of the object, which was
  // matched by its name.
  EXPECT_EQ(entry.getcDefinition()->getID(), 0);
  entry.setObject(variable);  // the held pointer: nothing changes
  EXPECT_EQ(entry.getObject(), variable);
  entry.setObject(nullptr);
  EXPECT_EQ(entry.getcObject(), nullptr);

  // A default entry (kind -1) accepts any object, whatever its kind.
  CDDMenuItem open;
  // A command definition passed to the entry's constructor would throw, but through an object put
  // into a default entry it is accepted and becomes the entry's definition.
  open.putObject(CDDMethod(Def(2, "c", i_ddoKCommandDef)));
  ASSERT_NE(open.getcObject(), nullptr);
  EXPECT_EQ(open.getcDefinition()->getKind(), i_ddoKCommandDef);
}

TEST(CDDMenuItemTest, PutObjectStoresACopy) {
  CDDMenuItem entry(VarDef(7, "v"));
  CDDVariable variable(VarDef(7, "v"));
  variable.putValue(CDDCommonVariant(3.5));
  entry.putObject(variable);
  ASSERT_NE(entry.getcObject(), nullptr);
  EXPECT_NE(entry.getcObject(), &variable);
  EXPECT_TRUE(*dynamic_cast<const CDDVariable*>(entry.getcObject()) == variable);
  // The refused object must not disturb the copy stored earlier, which the next check compares in
  // full.
  EXPECT_THROW(entry.putObject(CDDVariable(VarDef(9, "z"))), ECommonException);
  EXPECT_TRUE(*dynamic_cast<const CDDVariable*>(entry.getcObject()) == variable);
}

// The mask shows flag 0 leftmost: read-only is flag 1 and gives 0100, hidden is flag 3 and gives
// 0001.
TEST(CDDMenuItemTest, QualificationFlags) {
  CDDMenuItem entry(VarDef(7, "v"));
  entry.putQualification(ddmiqTReadOnly, true);
  EXPECT_EQ(entry.ToString(2).str(), "MENUITEM{Definition:DEFINITION{Name:v, Kind:0}, Qualification:0100}");
  EXPECT_TRUE(entry.getQualification(ddmiqTReadOnly));
  entry.putQualification(ddmiqTHidden, true);
  entry.putQualification(ddmiqTReadOnly, false);
  EXPECT_EQ(entry.getcQualificationObject()->GetStringMask().str(), "0001");
  // With four flags the valid indexes are 0 to 3, so -1 and 4 test both edges. A refused write
  // must leave the mask as it was.
  for (int32_t bad : {-1, 4, 100}) {
    const auto kind = static_cast<enumDDMenuItemQualificationType>(bad);
    ExpectError(CatchModelError([&] { entry.getQualification(kind); }), DD_E_INVALIDARG, "CDDMenuItem.Qualification",
                "Index is out of range!");
    ExpectError(CatchModelError([&] { entry.putQualification(kind, true); }), DD_E_INVALIDARG,
                "CDDMenuItem.Qualification", "Index is out of range!");
  }
  EXPECT_EQ(entry.getcQualificationObject()->GetStringMask().str(), "0001");
}

// 0x1002 marks an absent flag array. Such an entry equals one whose flags are all clear, yet it
// writes the absent mark again, so equal entries can have different bytes.
TEST(CDDMenuItemTest, AbsentQualificationReadsAsClearFlags) {
  const std::string bytes = Int32Bytes(0x46) + Int32Bytes(1) + Str("") + Str("") + SerializeToBytes(VarDef(7, "v")) +
                            Int32Bytes(0x1002) + Int32Bytes(0x1000);
  CDDMenuItem entry;
  DeserializeFromBytes(bytes, entry);
  EXPECT_EQ(entry.getcQualificationObject(), nullptr);
  EXPECT_FALSE(entry.getQualification(ddmiqTHidden));
  EXPECT_EQ(entry.ToString(2).str(), "MENUITEM{Definition:DEFINITION{Name:v, Kind:0}, Qualification:0000}");
  EXPECT_TRUE(entry == CDDMenuItem(VarDef(7, "v")));
  EXPECT_EQ(SerializeToBytes(entry), bytes);
  // Writing a flag creates the missing array first; reading one, as above, does not.
  entry.putQualification(ddmiqTReview, true);
  EXPECT_EQ(entry.getcQualificationObject()->GetStringMask().str(), "0010");
}

TEST(CDDMenuItemTest, TextFormByLevel) {
  CDDMenuItem entry(VarDef(7, "v"));
  entry.putObject(CDDVariable(VarDef(7, "v")));
  // The object is shown one level lower than the entry, so its level 1 text is what the entry's
  // level 2 text must contain.
  const std::string objectText = entry.getcObject()->ToString(1).str();
  EXPECT_EQ(entry.ToString(0).str(), "MENUITEM{}");
  EXPECT_EQ(entry.ToString(1).str(), "MENUITEM{Definition:DEFINITION{Name:v}}");
  EXPECT_EQ(entry.ToString(2).str(),
            "MENUITEM{Definition:DEFINITION{Name:v, Kind:0}, Qualification:0000, Object:" + objectText + "}");
}

TEST(CDDMenuItemTest, XmlByKindOfDefinition) {
  struct Case {
    enumDDObjectKind kind;
    const char* inner;
  } cases[] = {
      {i_ddoKVariableDef, "<VARIABLE_MENU_ITEM idref = \"a&#60;b\"/>"},
      {i_ddoKEditDisplayDef, "<VARIABLE_MENU_ITEM idref = \"a&#60;b\"/>"},
      {i_ddoKMethodDef, "<VARIABLE_MENU_ITEM idref = \"a&#60;b\"/>"},
      {i_ddoKArrayDef, "<VARIABLE_MENU_ITEM idref = \"a&#60;b\"/>"},
      {i_ddoKRecordDef, "<VARIABLE_MENU_ITEM idref = \"a&#60;b\"/>"},
      {i_ddoKMenuDef, "<MENU_MENU_ITEM idref = \"a&#60;b\"/>"},
      {i_ddoKUndefined, ""},
  };
  for (const Case& c : cases) {
    CDDMenuItem entry;
    try {
      // The undefined kind ends up here: putDefinition throws for it but has already stored the
      // definition, which is the state whose XML is wanted.
      entry.putDefinition(Def(1, "a<b", c.kind));
    } catch (const ECommonException&) {
      // the definition stays; its XML is still written
    }
    EXPECT_EQ(Xml(entry), std::string("<MENU_ITEM>") + c.inner + "</MENU_ITEM>") << c.kind;
  }
  // Without a definition (read as absent) only the wrapper is written.
  CDDMenuItem bare;
  // 0x1007 stands for an absent definition. Reading a stream is used to reach this state because
  // setDefinition refuses null.
  DeserializeFromBytes(Int32Bytes(0x46) + Int32Bytes(1) + Str("") + Str("") + Int32Bytes(0x1007) +
                           QualificationBytes({}) + Int32Bytes(0x1000),
                       bare);
  EXPECT_EQ(bare.getcDefinition(), nullptr);
  EXPECT_EQ(Xml(bare), "<MENU_ITEM></MENU_ITEM>");
  EXPECT_EQ(bare.ToString(1).str(), "MENUITEM{}");
}

TEST(CDDMenuItemTest, GoldenBytesAndObjectRoundTrips) {
  CDDMenuItem plain(VarDef(7, "v"));
  plain.putHelp("H");
  EXPECT_EQ(SerializeToBytes(plain), Int32Bytes(0x46) + Int32Bytes(1) + Str("H") + Str("") +
                                         SerializeToBytes(VarDef(7, "v")) + QualificationBytes({}) +
                                         Int32Bytes(0x1000));
  const auto plainBack = RoundTrip(plain);
  EXPECT_EQ(plainBack->getcObject(), nullptr);
  EXPECT_TRUE(*plainBack == plain);

  CDDMenu submenu = SampleMenu();
  CDDMenuItem holder(Def(5, "m", i_ddoKMenuDef));
  holder.putObject(submenu);
  const std::string bytes = SerializeToBytes(holder);
  // The object is the last field of an entry, so the end of the stream must be exactly the
  // submenu's own bytes, signature included. That signature tells the reader which class to
  // create.
  EXPECT_EQ(bytes.substr(bytes.size() - SerializeToBytes(submenu).size()), SerializeToBytes(submenu));
  auto back = RoundTrip(holder);
  ASSERT_NE(back->getObject(), nullptr);
  ASSERT_NE(back->getObject()->CastToMenu(), nullptr);
  EXPECT_TRUE(*back->getObject()->CastToMenu() == submenu);
  EXPECT_TRUE(*back == holder);
}

TEST(CDDMenuItemTest, ReadingAnObjectOfAnotherClassFails) {
  const std::string head =
      Int32Bytes(0x46) + Int32Bytes(1) + Str("") + Str("") + SerializeToBytes(VarDef(7, "v")) + QualificationBytes({});
  // The fourth value, 0x1025, has the same high bit as the 0x1000 that means no object, but it is
  // refused like the others.
  for (int32_t signature : {0x12, 0x13, 0x42, 0x25 + 0x1000, 0x47}) {
    CDDMenuItem entry;
    ExpectError(CatchModelError([&] { DeserializeFromBytes(head + Int32Bytes(signature), entry); }), DD_E_UNEXPECTED,
                "CDDObjectPtr::Read()", kWrongKind);
    EXPECT_EQ(entry.getcObject(), nullptr);
  }
  // Every class an entry may hold is read back as that class.
  const std::vector<std::pair<std::unique_ptr<CDDObject>, enumDDObjectKind>> objects = [] {
    std::vector<std::pair<std::unique_ptr<CDDObject>, enumDDObjectKind>> v;
    v.emplace_back(std::make_unique<CDDVariable>(VarDef(7, "v")), i_ddoKVariableDef);
    v.emplace_back(std::make_unique<CDDMethod>(MethodDef(7, "v")), i_ddoKMethodDef);
    v.emplace_back(std::make_unique<CDDEditDisplay>(Def(7, "v", i_ddoKEditDisplayDef)), i_ddoKEditDisplayDef);
    return v;
  }();
  for (const auto& [object, kind] : objects) {
    CDDMenuItem entry;
    DeserializeFromBytes(head + SerializeToBytes(*object), entry);
    ASSERT_NE(entry.getcObject(), nullptr);
    EXPECT_EQ(entry.getcObject()->getClassType(), object->getClassType());
    EXPECT_EQ(entry.getcObject()->getcDefinition()->getKind(), kind);
  }
  // A definition or qualification field with another signature.
  CDDMenuItem entry;
  ExpectError(CatchModelError([&] {
                // 0x18 is the signature of a menu, found where the definition should be. The
                // second case puts 0x1007, the mark for an absent definition, in the place of the
                // flags: a field accepts the absent mark of its own class, not that of another.
                DeserializeFromBytes(Int32Bytes(0x46) + Int32Bytes(1) + Str("") + Str("") + Int32Bytes(0x18), entry);
              }),
              0x80005000u, "Deserialize", "Deserialize_Object");
  ExpectError(CatchModelError([&] {
                DeserializeFromBytes(Int32Bytes(0x46) + Int32Bytes(1) + Str("") + Str("") +
                                         SerializeToBytes(VarDef(7, "v")) + Int32Bytes(0x1007),
                                     entry);
              }),
              0x80005000u, "Deserialize", "Deserialize_Object");
}

TEST(CDDMenuItemTest, EntryListRefusesElementsOfAnotherClass) {
  CDDMenuItemList list;
  list.Add(CDDMenuItem(VarDef(1, "a")));
  list.Add(CDDMenuItem(VarDef(2, "b")));
  std::string bytes = SerializeToBytes(list);
  // Searching from the end finds the signature of the second entry, so the first one stays
  // readable and the failure comes in the middle of the list.
  const std::size_t second = bytes.rfind(Int32Bytes(0x46));
  bytes.replace(second, 4, Int32Bytes(0x45));
  CDDMenuItemList back;
  ExpectError(CatchModelError([&] { DeserializeFromBytes(bytes, back); }), 0x80005000u, "Deserialize",
              "CDDCommonList::Read(istream& stream)");
  // The entry read before the failure stays in the list, so a failed read leaves a partly filled
  // list and not an empty one.
  EXPECT_EQ(back.getCount(), 1);
  // A count larger than the stream can hold is refused before anything is read.
  CDDMenuItemList huge;
  // The count claims a million entries while the stream ends right after it.
  EXPECT_THROW(DeserializeFromBytes(Int32Bytes(0x104) + Int32Bytes(1) + Int32Bytes(1000000), huge),
               ESerializeException);
  EXPECT_EQ(list.getClassType(), 260);
  EXPECT_EQ(Xml(list),
            "<MENU_ITEMS><MENU_ITEM><VARIABLE_MENU_ITEM idref = \"a\"/></MENU_ITEM>"
            "<MENU_ITEM><VARIABLE_MENU_ITEM idref = \"b\"/></MENU_ITEM></MENU_ITEMS>");
}

TEST(CDDMenuItemTest, CopyOwnsItsOwnObject) {
  auto source = std::make_unique<CDDMenuItem>(VarDef(7, "v"));
  source->putObject(CDDVariable(VarDef(7, "v")));
  source->putQualification(ddmiqTReview, true);
  CDDMenuItem copy(*source);
  ASSERT_NE(copy.getcObject(), nullptr);
  EXPECT_NE(copy.getcObject(), source->getcObject());
  EXPECT_TRUE(copy == *source);
  // With the source gone, the reads below reach freed memory if the copy shared its object.
  source.reset();
  EXPECT_EQ(copy.getcObject()->getcDefinition()->getName().str(), "v");  // still alive
  EXPECT_TRUE(copy.getQualification(ddmiqTReview));
}

// Assignment is not all or nothing: the new description is already in place when the object is
// refused, and the target's former object is gone.
TEST(CDDMenuItemTest, AssignmentOfAnObjectOfAnotherKindFailsAndLeavesNoObject) {
  CDDMenuItem source;
  source.putObject(CDDMethod(Def(2, "c", i_ddoKCommandDef)));
  source.putDescription("D");
  CDDMenuItem target(VarDef(7, "v"));
  target.putObject(CDDVariable(VarDef(7, "v")));
  ExpectError(CatchModelError([&] { target = source; }), DD_E_UNEXPECTED, "CDDObjectPtr::Read()", kWrongKind);
  EXPECT_EQ(target.getcObject(), nullptr);
  EXPECT_EQ(target.getDescription().str(), "D");

  CDDMenuItem good(VarDef(8, "w"));
  good.putObject(CDDVariable(VarDef(8, "w")));
  // The same target can be used again after the failed assignment, and it gets its own copy of the
  // object.
  target = good;
  ASSERT_NE(target.getcObject(), nullptr);
  EXPECT_NE(target.getcObject(), good.getcObject());
  EXPECT_TRUE(target == good);
  CDDMenuItem noObject(VarDef(9, "x"));
  // Assigning from an entry without an object must remove the one the target holds.
  target = noObject;
  EXPECT_EQ(target.getcObject(), nullptr);
}

TEST(CDDMenuItemTest, EqualityRules) {
  CDDMenuItem a(VarDef(7, "v"));
  CDDMenuItem b(VarDef(7, "v"));
  EXPECT_TRUE(a == b);
  b.putObject(CDDVariable(VarDef(7, "v")));
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(b == a);
  a.putObject(CDDVariable(VarDef(7, "v")));
  EXPECT_TRUE(a == b);  // equal objects in different places
  dynamic_cast<CDDVariable*>(a.getObject())->putValue(CDDCommonVariant(2.0));
  EXPECT_FALSE(a == b);

  // Each change touches one field of a new entry, so the index printed on failure names the field
  // that equality missed.
  const std::vector<std::function<void(CDDMenuItem&)>> changes = {
      [](CDDMenuItem& e) { e.putHelp("x"); },
      [](CDDMenuItem& e) { e.putDescription("x"); },
      [](CDDMenuItem& e) { e.putQualification(ddmiqTDisplayValue, true); },
      [](CDDMenuItem& e) { e.putDefinition(VarDef(8, "w")); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    CDDMenuItem x(VarDef(7, "v"));
    CDDMenuItem y(VarDef(7, "v"));
    changes[i](y);
    EXPECT_FALSE(x == y) << i;
  }

  // Objects of a kind an entry cannot hold cannot be compared: FindFirst counts that as a miss.
  CDDMenuItem odd1;
  odd1.putObject(CDDMethod(Def(2, "c", i_ddoKCommandDef)));
  // Copy construction accepts this object, although assignment and comparison both throw for the
  // same kind.
  CDDMenuItem odd2(odd1);
  ExpectError(CatchModelError([&] { (void)(odd1 == odd2); }), DD_E_UNEXPECTED, "CDDObjectPtr::Read()", kWrongKind);
  CDDMenuItemList list;
  // The comparison with this element would throw, so -1 shows that the search absorbs the error
  // and does not pass it on.
  list.Add(odd1);
  EXPECT_EQ(list.FindFirst(odd2), -1);
}

TEST(CDDMenuItemTest, OrderByDefinitionId) {
  CDDMenuItem low(VarDef(1, "a"));
  CDDMenuItem high(VarDef(2, "b"));
  EXPECT_TRUE(low < high);
  EXPECT_FALSE(high < low);
  CDDMenuItem bare;
  DeserializeFromBytes(Int32Bytes(0x46) + Int32Bytes(1) + Str("") + Str("") + Int32Bytes(0x1007) +
                           QualificationBytes({}) + Int32Bytes(0x1000),
                       bare);
  // A missing definition must not be dereferenced; the comparison simply answers false, whichever
  // side lacks it.
  EXPECT_FALSE(bare < high);
  EXPECT_FALSE(low < bare);
}

// ---- shared ---------------------------------------------------------------------------------------

TEST(CDDMenuFamilyTest, FromStringIsNotAvailable) {
  CDDMenu menu;
  CDDMenuItem entry;
  CDDMenuItemList list;
  const std::pair<CDDPersistent*, const char*> cases[] = {
      {&menu, "CDDMenu.FromString"},
      {&entry, "CDDMenuItem.FromString"},
      {&list, "CDDCommonList.FromString"},
  };
  for (const auto& [object, source] : cases) {
    // The init capture gives the lambda a plain variable, since C++17 does not allow a structured
    // binding to be captured by name.
    ExpectError(CatchModelError([persistent = object] { persistent->FromString("x"); }), DD_E_NOTIMPL, source,
                "Method not yet implemented!");
  }
}

TEST(CDDMenuFamilyTest, MenuIsCreatedFromItsSignature) {
  // 0x18 is 24, the class type of a menu. The creator returns a new object that the caller owns.
  CDDObjectCreator create = FindObjectClass(0x18);
  ASSERT_NE(create, nullptr);
  std::unique_ptr<CDDObject> object(create());
  EXPECT_NE(object->CastToMenu(), nullptr);

  // The pointer wrapper does not know the class in advance: on reading, the signature in the
  // stream selects what is created, and the result must be a full menu.
  CDDObjectPtr pointer(SampleMenu().GetObjectCopy());
  CDDObjectPtr back;
  DeserializeFromBytes(SerializeToBytes(pointer), back);
  ASSERT_NE(back.getPtr(), nullptr);
  ASSERT_NE(back.getPtr()->CastToMenu(), nullptr);
  EXPECT_TRUE(*back.getPtr()->CastToMenu() == SampleMenu());
}

TEST(CDDMenuFamilyTest, SelfChecksPass) {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  // An empty variable counts as unset, so the output then goes to the system's temporary folder.
  const auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "menu_test";
  // The folder has to exist before the menu's self-check runs, which leaves its XML file there.
  std::filesystem::create_directories(folder);
  std::ostringstream out;
  EXPECT_TRUE(CDDMenuItem::TestObject(out));
  EXPECT_TRUE(CDDMenu::TestObject(out, CStrPP(folder.string().c_str())));
  // The self-checks also write a log, so the test looks for the error text in it as well as at the
  // returned results.
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "Menu_test_xml.xml"));
}

}  // namespace
