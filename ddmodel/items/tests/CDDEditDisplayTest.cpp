/*
 * Checks the edit display, the entries of its display and edit lists, and the write-as-one group
 * that an entry can hold. An entry pairs a definition with an optional object: putting a
 * definition creates an object of the matching kind, and storing an object updates the definition
 * from it. The display holds two entry lists and two action lists that may be null; null and empty
 * lists look alike in XML but differ in bytes and in comparison. Expected bytes are put together
 * field by field, which pins the stored format. The closing tests cover what the classes share:
 * refused parsing, creation by signature and the built-in checks.
 */
#include "ddmodel/items/CDDEditDisplay.h"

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
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/tests/ItemTestSupport.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

// The binary form of an entry with the given parts; `object` is a full object form or the
// absent marker 0x1000.
std::string EntryBytes(const std::string& definition, const std::string& object, const char* help,
                       const char* description) {
  // Field order is signature 0x45, version 1, definition, object, help and description. Definition
  // and object arrive as finished bytes, so a caller can place a wrong tag in either position.
  return Int32Bytes(0x45) + Int32Bytes(1) + definition + object + Str(help) + Str(description);
}

// An entry read from bytes, so that its help and description can be given.
CDDEditDisplayItem EntryWithTexts(const CDDDefinition& definition, const char* help, const char* description) {
  CDDEditDisplayItem entry;
  // putDefinition would also create an object. Reading with the marker 0x1000 gives an entry that
  // has a definition and texts but no object.
  DeserializeFromBytes(EntryBytes(SerializeToBytes(definition), Int32Bytes(0x1000), help, description), entry);
  return entry;
}

// An edit display with three display variables, two edit variables and a write-as-one group.
CDDEditDisplay SampleDisplay() {
  CDDEditDisplay display(Def(20, "ed", i_ddoKEditDisplayDef));
  display.putLabel("Range");
  for (int32_t i = 0; i < 3; ++i) {
    // The ids run from 100 to 102 and the names from d0 to d2. This constructor creates no object,
    // so the sample's entries hold definitions alone.
    display.getDisplayItems()->Add(CDDEditDisplayItem(100 + i, CStrPP("d") << i, i_ddoKVariableDef));
  }
  display.getEditItems()->Add(CDDEditDisplayItem(110, "lo", i_ddoKVariableDef));
  display.getEditItems()->Add(CDDEditDisplayItem(111, "hi", i_ddoKVariableDef));
  display.getEditItems()->Add(CDDEditDisplayItem(112, "group", i_ddoKWriteAsOneDef));
  // No post-edit action is added, so that list is present but empty. The comparison test relies on
  // this when it replaces the list with null.
  display.getPreEditActions()->Add(MethodDef(9, "check"));
  return display;
}

CDDVariableItem VariableEntry(int32_t id, const char* name, double value) {
  CDDVariableItem item;
  // Entry and variable get the same id and name, so the two agree with each other.
  item.putDefinition(VarDef(id, name));
  CDDVariable variable(VarDef(id, name));
  variable.putValue(CDDCommonVariant(value));
  item.putVariable(variable);
  return item;
}

// ---- CDDEditDisplayItem -------------------------------------------------------------------------

TEST(CDDEditDisplayItemTest, Constructors) {
  CDDEditDisplayItem empty;
  EXPECT_EQ(empty.getcDefinition(), nullptr);
  EXPECT_EQ(empty.getcObject(), nullptr);
  EXPECT_EQ(empty.getHelp().str(), "");

  // Building an entry from its parts stores the definition and creates no object, unlike
  // putDefinition, which does create one.
  CDDEditDisplayItem byParts(5, "v", i_ddoKVariableDef);
  ASSERT_NE(byParts.getcDefinition(), nullptr);
  EXPECT_TRUE(*byParts.getcDefinition() == VarDef(5, "v"));
  EXPECT_EQ(byParts.getcObject(), nullptr);

  CDDEditDisplayItem byDefinition(MethodDef(6, "m"));  // no kind check here
  EXPECT_EQ(byDefinition.getcDefinition()->getKind(), i_ddoKMethodDef);

  // The entry keeps this very pointer, so the test does not delete it. The definition is a
  // separate copy, as the differing addresses below show.
  auto* variable = new CDDVariable(VarDef(7, "w"));
  CDDEditDisplayItem byObject(variable);
  EXPECT_EQ(byObject.getObject(), variable);
  ASSERT_NE(byObject.getcDefinition(), nullptr);
  EXPECT_NE(byObject.getcDefinition(), variable->getcDefinition());
  EXPECT_EQ(byObject.getcDefinition()->getID(), 7);

  // The cast gives the null a type and so selects the constructor that takes an object. A null
  // object leaves both parts of the entry empty.
  CDDEditDisplayItem byNull(static_cast<CDDObject*>(nullptr));
  EXPECT_EQ(byNull.getcDefinition(), nullptr);
  EXPECT_EQ(byNull.getcObject(), nullptr);
  EXPECT_EQ(empty.getClassType(), 69);
}

// Three kinds have an object class: variable (23), write-as-one (66) and block (19). Other kinds
// raise an error, but the new definition is stored all the same, so after a refusal the entry
// holds a definition that does not match its old object.
TEST(CDDEditDisplayItemTest, PutDefinitionMakesTheObjectOfTheKind) {
  struct Case {
    enumDDObjectKind kind;
    int32_t objectSignature;  // 0: refused
  } cases[] = {
      {i_ddoKVariableDef, 23}, {i_ddoKWriteAsOneDef, 66}, {i_ddoKBlockDef, 19},
      {i_ddoKMethodDef, 0},    {i_ddoKMenuDef, 0},        {i_ddoKUndefined, 0},
  };
  for (const Case& c : cases) {
    for (bool useSet : {false, true}) {
      CDDEditDisplayItem entry;
      auto* previous = new CDDVariable(VarDef(1, "old"));
      // The entry has no definition yet, so it accepts this variable. In the refused cases the
      // same pointer must still be there afterwards.
      entry.setObject(previous);
      const CDDDefinition definition = Def(3, "x", c.kind);
      auto apply = [&] {
        if (useSet) {
          // set takes over the pointer. Because the definition is stored even when the kind is
          // refused, the entry owns it after the error as well.
          entry.setDefinition(new CDDDefinition(definition));
        } else {
          entry.putDefinition(definition);
        }
      };
      if (c.objectSignature != 0) {
        apply();
        ASSERT_NE(entry.getcObject(), nullptr);
        EXPECT_EQ(entry.getcObject()->getClassType(), c.objectSignature) << c.kind;
      } else {
        // Both setters are expected to name putDefinition() as the error source, so callers of
        // setDefinition see that name too.
        ExpectError(CatchModelError(apply), DD_E_UNEXPECTED, "CDDEditDisplayItem::putDefinition()", kWrongKind);
        EXPECT_EQ(entry.getObject(), previous) << c.kind;  // unchanged
      }
      EXPECT_TRUE(*entry.getcDefinition() == definition);  // stored either way
    }
  }
}

// Setting the held pointer must neither free the definition nor make a new object in place of the
// current one. Null is refused with an error, and the entry keeps what it had.
TEST(CDDEditDisplayItemTest, SetDefinitionWithNullOrTheHeldPointer) {
  CDDEditDisplayItem entry;
  entry.putDefinition(VarDef(3, "x"));
  const CDDObject* object = entry.getcObject();
  CDDDefinition* held = entry.getDefinition();
  entry.setDefinition(held);
  EXPECT_EQ(entry.getDefinition(), held);
  EXPECT_EQ(entry.getcObject(), object);
  EXPECT_EQ(held->getName().str(), "x");  // still alive
  ExpectError(CatchModelError([&] { entry.setDefinition(nullptr); }), DD_E_INVALIDARG,
              "CDDEditDisplayItem::setDefinition()", "Invalid pointer!");
  EXPECT_EQ(entry.getDefinition(), held);
}

// An entry with a definition takes an object only if the object's definition is compatible. Id 6
// is refused for an entry of id 5, while another name under the same id and kind is accepted.
TEST(CDDEditDisplayItemTest, SetAndPutObjectRequireACompatibleDefinition) {
  CDDEditDisplayItem entry(5, "v", i_ddoKVariableDef);
  auto* foreign = new CDDVariable(VarDef(6, "w"));
  ExpectError(CatchModelError([&] { entry.setObject(foreign); }), DD_E_INVALIDARG, "CEditDisplayItem.Obj",
              "No compatible Definition!");
  // The refusal comes before anything is changed: there is still no object, and the definition
  // still has id 5.
  EXPECT_EQ(entry.getcObject(), nullptr);
  EXPECT_EQ(entry.getcDefinition()->getID(), 5);
  ExpectError(CatchModelError([&] { entry.putObject(*foreign); }), DD_E_INVALIDARG, "CEditDisplayItem.Obj",
              "No compatible Definition!");
  EXPECT_EQ(entry.getcObject(), nullptr);
  delete foreign;  // the caller keeps it after a failure

  auto* matching = new CDDVariable(VarDef(5, "other name"));
  // On success the entry takes over the object's definition, so its name changes from v to other
  // name.
  entry.setObject(matching);
  EXPECT_EQ(entry.getObject(), matching);
  EXPECT_EQ(entry.getcDefinition()->getName().str(), "other name");
  entry.setObject(matching);  // the held pointer: nothing changes
  EXPECT_EQ(entry.getObject(), matching);

  CDDVariable value(VarDef(5, "v"));
  // put stores a copy, so the local variable stays with the test, and the entry's name goes back
  // to v.
  entry.putObject(value);
  EXPECT_NE(entry.getcObject(), &value);
  EXPECT_EQ(entry.getcDefinition()->getName().str(), "v");

  entry.setObject(nullptr);
  EXPECT_EQ(entry.getcObject(), nullptr);
  ASSERT_NE(entry.getcDefinition(), nullptr);  // the definition stays

  // An undefined definition accepts any object.
  CDDEditDisplayItem open(0, "unknown", i_ddoKUndefined);
  open.putObject(CDDWriteAsOne(Def(8, "g", i_ddoKWriteAsOneDef)));
  EXPECT_EQ(open.getcDefinition()->getKind(), i_ddoKWriteAsOneDef);
}

// An entry must be copyable even when its definition and its object's definition disagree, as they
// do after putDefinition. Copying therefore cannot demand the agreement that setObject asks for.
TEST(CDDEditDisplayItemTest, CopyAndAssignmentOwnTheirObject) {
  auto source = std::make_unique<CDDEditDisplayItem>();
  source->putDefinition(VarDef(5, "v"));  // a default variable whose own definition differs
  CDDEditDisplayItem copy(*source);
  ASSERT_NE(copy.getcObject(), nullptr);
  EXPECT_NE(copy.getcObject(), source->getcObject());

  // The target starts with a definition of another kind, so assignment has to replace the
  // definition as well as bring in the object.
  CDDEditDisplayItem assigned(7, "g", i_ddoKWriteAsOneDef);
  assigned = *source;
  ASSERT_NE(assigned.getcObject(), nullptr);
  EXPECT_NE(assigned.getcObject(), source->getcObject());
  EXPECT_TRUE(*assigned.getcDefinition() == VarDef(5, "v"));

  // With the source destroyed, any object that a copy merely shared would now be freed memory.
  // Reading the class type of both shows that they own theirs.
  source.reset();
  EXPECT_EQ(copy.getcObject()->getClassType(), 23);  // still alive
  EXPECT_EQ(assigned.getcObject()->getClassType(), 23);

  // Lists copy-assign their entries: assigning a list of such entries works too.
  CDDEditDisplayItemList list;
  list.Add(copy);
  CDDEditDisplayItemList other;
  // The other list already has an entry of a different kind, so its old content must give way to
  // the assigned one.
  other.Add(CDDEditDisplayItem(9, "x", i_ddoKBlockDef));
  other = list;
  EXPECT_EQ(other.getCount(), 1);

  CDDEditDisplayItem empty;
  // Assigning an empty entry clears the definition and the object instead of keeping the old ones.
  assigned = empty;
  EXPECT_EQ(assigned.getcDefinition(), nullptr);
  EXPECT_EQ(assigned.getcObject(), nullptr);
}

// Comparison goes in steps. Different definitions settle it as unequal; then the object pointers
// are compared, and if they are the same, including both null, the entries are equal; otherwise
// help and description decide.
TEST(CDDEditDisplayItemTest, EqualityComparesDefinitionsThenIdentityThenTexts) {
  // Equal definitions without objects are equal whatever their texts.
  EXPECT_TRUE(EntryWithTexts(VarDef(5, "v"), "h1", "d1") == EntryWithTexts(VarDef(5, "v"), "h2", "d2"));
  EXPECT_FALSE(EntryWithTexts(VarDef(5, "v"), "h", "d") == EntryWithTexts(VarDef(6, "w"), "h", "d"));
  CDDEditDisplayItem noDefinition;
  EXPECT_FALSE(noDefinition == CDDEditDisplayItem(5, "v", i_ddoKVariableDef));
  EXPECT_TRUE(noDefinition == CDDEditDisplayItem());

  // Different objects: the texts decide, the objects' values do not.
  const std::string variable = SerializeToBytes(CDDVariable(VarDef(5, "v")));
  // Each call reads its own object from the bytes, so two results never share a pointer and the
  // comparison moves on to the texts.
  auto read = [&](const char* help, const char* description) {
    CDDEditDisplayItem entry;
    DeserializeFromBytes(EntryBytes(SerializeToBytes(VarDef(5, "v")), variable, help, description), entry);
    return entry;
  };
  EXPECT_TRUE(read("h", "d") == read("h", "d"));
  EXPECT_FALSE(read("h", "d1") == read("h", "d2"));
  EXPECT_FALSE(read("h1", "d") == read("h2", "d"));
  CDDEditDisplayItem a = read("h", "d");
  CDDEditDisplayItem b = read("h", "d");
  // Changing the value inside one object leaves the entries equal, since the objects' contents are
  // not looked at. Code that needs to notice changed values cannot rely on this comparison.
  dynamic_cast<CDDVariable*>(a.getObject())->putValue(CDDCommonVariant(1.0));
  EXPECT_TRUE(a == b);
  // One object present, the other not: texts decide as well.
  EXPECT_FALSE(read("h", "d") == EntryWithTexts(VarDef(5, "v"), "h", "x"));
  EXPECT_TRUE(read("h", "d") == EntryWithTexts(VarDef(5, "v"), "h", "d"));
  EXPECT_EQ(read("h", "d").getDescription().str(), "d");
  EXPECT_EQ(read("h", "d").getcHelp().str(), "h");
}

// Level 0 gives no text and level 1 the definition's name. Level 2 adds the kind and, if there is
// one, the object printed at the same level. Missing parts are left out, so an empty entry gives
// empty braces even at level 3.
TEST(CDDEditDisplayItemTest, TextFormByLevel) {
  CDDEditDisplayItem entry(5, "v", i_ddoKVariableDef);
  EXPECT_EQ(entry.ToString(0).str(), "");
  EXPECT_EQ(entry.ToString(1).str(), "EDITDISPLAYITEM{Definition:DEFINITION{Name:v}}");
  EXPECT_EQ(entry.ToString(2).str(), "EDITDISPLAYITEM{Definition:DEFINITION{Name:v, Kind:0}}");
  entry.putObject(CDDVariable(VarDef(5, "v")));
  EXPECT_EQ(entry.ToString(1).str(), "EDITDISPLAYITEM{Definition:DEFINITION{Name:v}}");
  EXPECT_EQ(entry.ToString(2).str(), "EDITDISPLAYITEM{Definition:DEFINITION{Name:v, Kind:0}, Object:" +
                                         entry.getcObject()->ToString(2).str() + "}");
  EXPECT_EQ(CDDEditDisplayItem().ToString(3).str(), "EDITDISPLAYITEM{}");
}

// The element depends on the kind in the definition, and no object is needed to write it. Names
// are escaped, and a kind without an element, or a missing definition, writes nothing at all.
TEST(CDDEditDisplayItemTest, XmlByKind) {
  struct Case {
    CDDEditDisplayItem entry;
    const char* xml;
  } cases[] = {
      {CDDEditDisplayItem(1, "a<b", i_ddoKVariableDef), "<VARIABLE_MENU_ITEM idref = \"a&#60;b\"/>"},
      {CDDEditDisplayItem(2, "g&h", i_ddoKWriteAsOneDef), "<WRITE_AS_ONE_REF>g&#38;h</WRITE_AS_ONE_REF>"},
      {CDDEditDisplayItem(3, "blk", i_ddoKBlockDef), "<BLOCK_REF>blk</BLOCK_REF>"},
      {CDDEditDisplayItem(4, "m", i_ddoKMethodDef), ""},
      {CDDEditDisplayItem(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Xml(c.entry), c.xml);
}

TEST(CDDEditDisplayItemTest, GoldenBytesAndRoundTrip) {
  CDDEditDisplayItem entry;
  // putDefinition has made a write-as-one object, so the object's complete form is expected here
  // in place of the marker 0x1000.
  entry.putDefinition(Def(3, "g", i_ddoKWriteAsOneDef));
  const std::string bytes = SerializeToBytes(entry);
  EXPECT_EQ(bytes, EntryBytes(SerializeToBytes(Def(3, "g", i_ddoKWriteAsOneDef)), SerializeToBytes(*entry.getcObject()),
                              "", ""));
  const auto back = RoundTrip(entry);
  ASSERT_NE(back->getcObject(), nullptr);
  EXPECT_EQ(back->getcObject()->getClassType(), 66);
  EXPECT_TRUE(*back == entry);

  // Both parts are absent here, but their markers differ: 0x1007 stands for the definition and
  // 0x1000 for the object. Each must come back as null.
  const CDDEditDisplayItem bare;
  EXPECT_EQ(SerializeToBytes(bare), EntryBytes(Int32Bytes(0x1007), Int32Bytes(0x1000), "", ""));
  const auto bareBack = RoundTrip(bare);
  EXPECT_EQ(bareBack->getcDefinition(), nullptr);
  EXPECT_EQ(bareBack->getcObject(), nullptr);

  // A block object comes back as a block.
  CDDEditDisplayItem block;
  block.putDefinition(Def(4, "b", i_ddoKBlockDef));
  // The object's class comes from the signature in the stream, here 19 for a block.
  EXPECT_EQ(RoundTrip(block)->getcObject()->getClassType(), 19);
}

TEST(CDDEditDisplayItemTest, ReadingRefusesOtherObjectsAndDefinitions) {
  const std::string definition = SerializeToBytes(VarDef(5, "v"));
  // The marker 0x1017 follows the pattern of 0x1000 added to a class signature, here 23 for a
  // variable, yet it is refused. For a missing object the entry accepts 0x1000.
  for (int32_t signature : {0x18, 0x12, 0x35, 0x1017}) {
    CDDEditDisplayItem entry;
    ExpectError(
        CatchModelError([&] { DeserializeFromBytes(EntryBytes(definition, Int32Bytes(signature), "", ""), entry); }),
        DD_E_UNEXPECTED, "CDDObjectPtr::Read()", kWrongKind);
    // After the refusal the entry has no object, so nothing half read is left in it.
    EXPECT_EQ(entry.getcObject(), nullptr);
  }
  // A menu written where the object belongs.
  CDDEditDisplayItem entry;
  // The stream holds a complete, well-formed menu here. It is refused for its class and not
  // because the bytes are damaged.
  ExpectError(CatchModelError(
                  [&] { DeserializeFromBytes(EntryBytes(definition, SerializeToBytes(CDDMenu()), "", ""), entry); }),
              DD_E_UNEXPECTED, "CDDObjectPtr::Read()", kWrongKind);
  // A wrong tag in the definition's place fails with a different number, source and description
  // than one in the object's place.
  ExpectError(
      CatchModelError([&] { DeserializeFromBytes(EntryBytes(Int32Bytes(0x18), Int32Bytes(0x1000), "", ""), entry); }),
      0x80005000u, "Deserialize", "Deserialize_Object");
  // Reading replaces what the entry held.
  CDDEditDisplayItem full(5, "v", i_ddoKVariableDef);
  // The entry is filled first so that reading absent parts has something to clear. Both must end
  // as null.
  full.putObject(CDDVariable(VarDef(5, "v")));
  DeserializeFromBytes(EntryBytes(Int32Bytes(0x1007), Int32Bytes(0x1000), "", ""), full);
  EXPECT_EQ(full.getcDefinition(), nullptr);
  EXPECT_EQ(full.getcObject(), nullptr);
}

// The list refuses the usual ToXML call because it has no element of its own. ListToXML writes the
// entries one after another, and the owner supplies the surrounding tags.
TEST(CDDEditDisplayItemTest, EntryList) {
  CDDEditDisplayItemList list;
  list.Add(CDDEditDisplayItem(1, "a", i_ddoKVariableDef));
  list.Add(CDDEditDisplayItem(2, "g", i_ddoKWriteAsOneDef));
  ExpectError(CatchModelError([&] { Xml(list); }), DD_E_NOTIMPL,
              "virtual void CDDEditDisplayItemList::ToXML(ostream& stream)", "Method not yet implemented!");
  std::ostringstream out;
  list.ListToXML(out);
  EXPECT_EQ(out.str(), "<VARIABLE_MENU_ITEM idref = \"a\"/><WRITE_AS_ONE_REF>g</WRITE_AS_ONE_REF>");
  EXPECT_EQ(list.getClassType(), 264);

  std::string bytes = SerializeToBytes(list);
  // The first twelve bytes are three four-byte numbers: signature 0x108, which is 264, version 1
  // and the count 2.
  EXPECT_EQ(bytes.substr(0, 12), Int32Bytes(0x108) + Int32Bytes(1) + Int32Bytes(2));
  CDDEditDisplayItemList back;
  DeserializeFromBytes(bytes, back);
  EXPECT_TRUE(back == list);
  // The last 0x45 in the stream is the signature of the second entry. Raising it to 0x46 spoils
  // that entry alone, so the first is read before the error and the count ends at 1.
  bytes.replace(bytes.rfind(Int32Bytes(0x45)), 4, Int32Bytes(0x46));
  ExpectError(CatchModelError([&] { DeserializeFromBytes(bytes, back); }), 0x80005000u, "Deserialize",
              "CDDCommonList::Read(istream& stream)");
  EXPECT_EQ(back.getCount(), 1);
}

// ---- CDDEditDisplay -----------------------------------------------------------------------------

TEST(CDDEditDisplayTest, NewEditDisplay) {
  // A new display has all four lists present and empty, so callers can add to them straight away.
  // Null appears only after a setter has been given it.
  CDDEditDisplay display;
  EXPECT_EQ(display.getcDefinition()->getKind(), i_ddoKEditDisplayDef);
  EXPECT_EQ(display.CastToEditDisplay(), &display);
  EXPECT_EQ(display.getLabel().str(), "");
  for (const CDDEditDisplayItemList* list : {display.getcDisplayItems(), display.getcEditItems()}) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCount(), 0);
  }
  for (const CDDDefinitionList* list : {display.getcPreEditActions(), display.getcPostEditActions()}) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCount(), 0);
  }
  EXPECT_EQ(display.ToString(0).str(), "EDITDISPLAY{Label:, Definition:}");
  EXPECT_EQ(display.getClassType(), 37);
  // The cast goes by the kind in the definition and not by the C++ class. An edit display that
  // carries a variable definition is therefore not recognised as one.
  CDDEditDisplay foreign(VarDef(1, "v"));
  EXPECT_EQ(foreign.CastToEditDisplay(), nullptr);
}

TEST(CDDEditDisplayTest, TextFormByLevel) {
  // The pre-edit list is left empty on purpose: an empty action list is left out of the text,
  // while empty display and edit lists are still shown.
  CDDEditDisplay display(Def(20, "ed", i_ddoKEditDisplayDef));
  display.putLabel("R");
  display.getEditItems()->Add(CDDEditDisplayItem(110, "lo", i_ddoKVariableDef));
  display.getPostEditActions()->Add(MethodDef(9, "after"));
  struct Case {
    int32_t level;
    const char* text;
  } cases[] = {
      {-1, "EDITDISPLAY{Label:R, Definition:}"},
      {0, "EDITDISPLAY{Label:R, Definition:}"},
      {1, "EDITDISPLAY{Label:R, Definition:DEFINITION{Name:ed}, DisplayItems:, EditItems:, PostEditActions:}"},
      {2,
       "EDITDISPLAY{Label:R, Definition:DEFINITION{Name:ed, Kind:3}, DisplayItems:LIST{Count:0}, "
       "EditItems:LIST{Count:1}, PostEditActions:LIST{Count:1}}"},
      {3,
       "EDITDISPLAY{Label:R, Definition:DEFINITION{Name:ed, Kind:3}, DisplayItems:LIST{Count:0}, "
       "EditItems:LIST{Count:1, Items:vector{EDITDISPLAYITEM{Definition:DEFINITION{Name:lo}}}}, "
       "PostEditActions:LIST{Count:1, Items:vector{DEFINITION{Name:after}}}}"},
  };
  // The definition is printed at the display's own level and the lists one level lower. Level 3
  // therefore prints each list at level 2 and each entry inside it at level 1, where just the name
  // appears. A level of -1 acts like 0.
  for (const Case& c : cases) EXPECT_EQ(display.ToString(c.level).str(), c.text) << c.level;

  // Absent lists read as empty ones.
  display.setDisplayItems(nullptr);
  display.setPostEditActions(nullptr);
  EXPECT_EQ(display.ToString(2).str(),
            "EDITDISPLAY{Label:R, Definition:DEFINITION{Name:ed, Kind:3}, DisplayItems:LIST{Count:0}, "
            "EditItems:LIST{Count:1}}");
}

TEST(CDDEditDisplayTest, XmlForm) {
  CDDEditDisplay display = SampleDisplay();
  display.putLabel("R&D");
  // resize(1) keeps d0 alone, and Remove(2) counts from 0 and so drops the group, leaving lo and
  // hi.
  display.getDisplayItems()->resize(1);
  display.getEditItems()->Remove(2);
  // Display entries stand directly inside their element, whereas each edit entry gets an EDIT_ITEM
  // around it. An empty action list keeps its outer tags but has no REFERENCE_LIST inside. The two
  // spaces before LABEL are part of the expected text.
  EXPECT_EQ(Xml(display),
            "<EDIT_DISPLAY  LABEL = \"R&#38;D\">"
            "<DISPLAY_ITEMS><VARIABLE_MENU_ITEM idref = \"d0\"/></DISPLAY_ITEMS>"
            "<EDIT_ITEMS><EDIT_ITEM><VARIABLE_MENU_ITEM idref = \"lo\"/></EDIT_ITEM>"
            "<EDIT_ITEM><VARIABLE_MENU_ITEM idref = \"hi\"/></EDIT_ITEM></EDIT_ITEMS>"
            "<PRE_EDIT_ACTIONS><REFERENCE_LIST><OBJECT_REF idref = \"check\"/></REFERENCE_LIST></PRE_EDIT_ACTIONS>"
            "<POST_EDIT_ACTIONS></POST_EDIT_ACTIONS>"
            "</EDIT_DISPLAY>");
  // With the lists set to null the section tags must still appear, just as they do for empty
  // lists.
  display.setDisplayItems(nullptr);
  display.setEditItems(nullptr);
  display.setPreEditActions(nullptr);
  EXPECT_EQ(Xml(display),
            "<EDIT_DISPLAY  LABEL = \"R&#38;D\"><DISPLAY_ITEMS></DISPLAY_ITEMS><EDIT_ITEMS></EDIT_ITEMS>"
            "<PRE_EDIT_ACTIONS></PRE_EDIT_ACTIONS><POST_EDIT_ACTIONS></POST_EDIT_ACTIONS></EDIT_DISPLAY>");
}

TEST(CDDEditDisplayTest, GoldenBytesAndRoundTrip) {
  CDDEditDisplay display(Def(20, "ed", i_ddoKEditDisplayDef));
  display.putLabel("R");
  display.getEditItems()->Add(CDDEditDisplayItem(110, "lo", i_ddoKVariableDef));
  // One list is null and two are empty, so the expected bytes show both cases: an empty list has a
  // signature, version and zero count, a null list just a marker.
  display.setPostEditActions(nullptr);
  // The order is signature 37, version, definition, one flag byte, label, then the display, edit,
  // pre-edit and post-edit lists. The closing 0x1101 marks the missing post-edit list, whose class
  // signature is 0x101.
  const std::string expected = Int32Bytes(37) + Int32Bytes(1) + SerializeToBytes(Def(20, "ed", i_ddoKEditDisplayDef)) +
                               Bytes({0}) + Str("R") + Int32Bytes(0x108) + Int32Bytes(1) + Int32Bytes(0) +
                               SerializeToBytes(*display.getcEditItems()) + Int32Bytes(0x101) + Int32Bytes(1) +
                               Int32Bytes(0) + Int32Bytes(0x1101);
  EXPECT_EQ(SerializeToBytes(display), expected);
  const auto back = RoundTrip(display);
  EXPECT_TRUE(*back == display);
  // A null list must come back as null and not as an empty list, because the two compare as
  // different.
  EXPECT_EQ(back->getcPostEditActions(), nullptr);

  display.setDisplayItems(nullptr);
  // The marker for a missing entry list is 0x1108, that is 0x1000 added to the list signature
  // 0x108.
  EXPECT_NE(SerializeToBytes(display).find(Int32Bytes(0x1108)), std::string::npos);
  EXPECT_EQ(RoundTrip(display)->getcDisplayItems(), nullptr);

  const auto sample = RoundTrip(SampleDisplay());
  EXPECT_TRUE(*sample == SampleDisplay());
}

TEST(CDDEditDisplayTest, DamagedStreamsFailWithSerializeErrors) {
  const std::string good = SerializeToBytes(SampleDisplay());
  // The cuts start at 4, where the signature is just complete, and go on one byte at a time.
  // Whichever field or nested list a cut falls in, the reader must raise the stream error.
  for (std::size_t n = 4; n < good.size(); ++n) {
    CDDEditDisplay display;
    EXPECT_THROW(DeserializeFromBytes(good.substr(0, n), display), ESerializeException) << n;
  }
}

TEST(CDDEditDisplayTest, CopyAssignAndCompare) {
  const CDDEditDisplay original = SampleDisplay();
  CDDEditDisplay copy(original);
  EXPECT_TRUE(copy == original);
  // The copy must have lists of its own, because both displays release theirs.
  EXPECT_NE(copy.getcEditItems(), original.getcEditItems());

  CDDEditDisplay source = SampleDisplay();
  // The flag is set on the source but is still false in the target after assignment, and the two
  // compare equal all the same. Assignment does not carry it over and comparison does not look at
  // it.
  source.putAttributesAvailable(true);
  source.setPostEditActions(nullptr);
  CDDEditDisplay target;
  target = source;
  EXPECT_TRUE(target == source);
  EXPECT_FALSE(target.getAttributesAvailable());
  EXPECT_EQ(target.getcPostEditActions(), nullptr);

  // Setting the post-edit list to null counts as a change although the sample's list is empty.
  // Null and empty are different states here, even though both look the same in XML.
  const std::vector<std::function<void(CDDEditDisplay&)>> changes = {
      [](CDDEditDisplay& d) { d.putLabel("x"); },
      [](CDDEditDisplay& d) { d.putDefinition(Def(21, "other", i_ddoKEditDisplayDef)); },
      [](CDDEditDisplay& d) { d.getDisplayItems()->Remove(0); },
      [](CDDEditDisplay& d) { d.setDisplayItems(nullptr); },
      [](CDDEditDisplay& d) { d.getEditItems()->Add(CDDEditDisplayItem(1, "z", i_ddoKVariableDef)); },
      [](CDDEditDisplay& d) { d.setEditItems(nullptr); },
      [](CDDEditDisplay& d) { d.setPreEditActions(nullptr); },
      [](CDDEditDisplay& d) { d.getPostEditActions()->Add(MethodDef(1, "z")); },
      [](CDDEditDisplay& d) { d.setPostEditActions(nullptr); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Starting from a fresh copy keeps the changes from adding up, so a failure points to one
    // entry of the table by its number.
    CDDEditDisplay changed = original;
    changes[i](changed);
    EXPECT_FALSE(changed == original) << i;
    EXPECT_FALSE(original == changed) << i;
  }
  // Through base references the comparison must still reach the fields of the real class. A menu
  // with the very same definition is not equal, since its class differs.
  EXPECT_TRUE(static_cast<const CDDObject&>(copy) == static_cast<const CDDObject&>(original));
  const CDDMenu menu(Def(20, "ed", i_ddoKEditDisplayDef));
  EXPECT_FALSE(static_cast<const CDDObject&>(original) == static_cast<const CDDObject&>(menu));
  EXPECT_TRUE(CDDEditDisplay(Def(1, "a", i_ddoKEditDisplayDef)) < original);
  // Equal displays must not be ordered before one another, or sorting and ordered containers would
  // misbehave.
  EXPECT_FALSE(original < copy);
}

TEST(CDDEditDisplayTest, OwnershipOfLists) {
  CDDEditDisplay display = SampleDisplay();
  CDDEditDisplayItemList* edits = display.getEditItems();
  // Giving a setter the pointer it already holds must not free the list. All four setters are
  // tried, and the display must still equal a fresh sample at the end.
  display.setEditItems(edits);
  ASSERT_EQ(display.getEditItems(), edits);
  EXPECT_EQ(edits->getCount(), 3);  // still alive
  CDDDefinitionList* pre = display.getPreEditActions();
  display.setPreEditActions(pre);
  EXPECT_EQ(pre->getCount(), 1);
  display.setPostEditActions(display.getPostEditActions());
  display.setDisplayItems(display.getDisplayItems());
  EXPECT_TRUE(display == SampleDisplay());

  // set takes over the new list, so the test does not delete it.
  display.setDisplayItems(new CDDEditDisplayItemList());
  EXPECT_EQ(display.getcDisplayItems()->getCount(), 0);
  CDDEditDisplayItemList items;
  items.Add(CDDEditDisplayItem(1, "a", i_ddoKVariableDef));
  CDDEditDisplayItemList* held = display.getDisplayItems();
  // put copies the entries into the list already held, so pointers taken earlier stay valid and
  // show the new content.
  display.putDisplayItems(items);
  EXPECT_EQ(display.getDisplayItems(), held);
  EXPECT_TRUE(*held == items);
  display.setEditItems(nullptr);
  // With no list to copy into, put has to create one first.
  display.putEditItems(items);
  ASSERT_NE(display.getcEditItems(), nullptr);
  EXPECT_TRUE(*display.getcEditItems() == items);
}

// ---- CDDWriteAsOne ------------------------------------------------------------------------------

TEST(CDDWriteAsOneTest, NewGroup) {
  // A new group has a present but empty list of modified variables and both flags clear. Unlike an
  // edit display, it gives no text at all at level 0.
  CDDWriteAsOne group;
  EXPECT_EQ(group.getcDefinition()->getKind(), i_ddoKWriteAsOneDef);
  EXPECT_EQ(group.CastToWriteAsOne(), &group);
  ASSERT_NE(group.getcModified(), nullptr);
  EXPECT_EQ(group.getcModified()->getCount(), 0);
  EXPECT_FALSE(group.getInProgress());
  EXPECT_FALSE(group.getIsComplete());
  EXPECT_EQ(group.ToString(0).str(), "");
  EXPECT_EQ(group.ToString(1).str(), "WRITE_AS_ONE{InProgress:false, IsComplete:false}");
  EXPECT_EQ(group.ToString(2).str(), "WRITE_AS_ONE{InProgress:false, IsComplete:false, Modified:LIST{Count:0}}");
  EXPECT_EQ(Xml(group), "<WRITE_AS_ONE></WRITE_AS_ONE>");
  EXPECT_EQ(group.getClassType(), 66);
}

TEST(CDDWriteAsOneTest, TextAndXmlForms) {
  CDDWriteAsOne group(Def(30, "g", i_ddoKWriteAsOneDef));
  group.getModified()->Add(VariableEntry(1, "lo", 0.5));
  group.getModified()->Add(VariableEntry(2, "hi", 9.5));
  group.putInProgress(true);
  EXPECT_EQ(group.ToString(1).str(), "WRITE_AS_ONE{InProgress:true, IsComplete:false}");
  EXPECT_EQ(group.ToString(2).str(), "WRITE_AS_ONE{InProgress:true, IsComplete:false, Modified:LIST{Count:2}}");
  EXPECT_EQ(Xml(group), "<WRITE_AS_ONE>" + Xml(*group.getcModified()) + "</WRITE_AS_ONE>");
  // The prefix is 34 characters long: 14 for the group's opening tag and 20 for the start of the
  // first variable element. It shows that no extra list element comes between them.
  EXPECT_EQ(Xml(group).substr(0, 34), "<WRITE_AS_ONE><VARIABLE_MENU_ITEM ");
  // A missing list is shown as one with count 0, and the XML is the same as for an empty group.
  group.setModified(nullptr);
  EXPECT_EQ(Xml(group), "<WRITE_AS_ONE></WRITE_AS_ONE>");
  EXPECT_EQ(group.ToString(2).str(), "WRITE_AS_ONE{InProgress:true, IsComplete:false, Modified:LIST{Count:0}}");
}

// The group is read from bytes put together by hand, because that is how help and description are
// given a value here. Writing it again must reproduce the same bytes, so no field may be lost or
// moved.
TEST(CDDWriteAsOneTest, GoldenBytesAndRoundTripOfEveryField) {
  CDDVariableItemList list;
  list.Add(VariableEntry(1, "lo", 0.5));
  list.Add(VariableEntry(2, "hi", 9.5));
  const std::string bytes = Int32Bytes(66) + Int32Bytes(1) + SerializeToBytes(Def(30, "g", i_ddoKWriteAsOneDef)) +
                            Bytes({1}) + Bytes({1, 0}) + SerializeToBytes(list) + Str("help") + Str("desc");
  CDDWriteAsOne group;
  DeserializeFromBytes(bytes, group);
  EXPECT_TRUE(group.getInProgress());
  EXPECT_FALSE(group.getIsComplete());
  EXPECT_TRUE(group.getAttributesAvailable());
  ASSERT_NE(group.getcModified(), nullptr);
  EXPECT_TRUE(*group.getcModified() == list);
  EXPECT_EQ(group.getHelp().str(), "help");
  EXPECT_EQ(group.getcDescription().str(), "desc");
  EXPECT_EQ(SerializeToBytes(group), bytes);

  const auto back = RoundTrip(group);
  EXPECT_TRUE(*back == group);
  EXPECT_EQ(back->getcHelp().str(), "help");

  CDDWriteAsOne absent;
  absent.setModified(nullptr);
  absent.putIsComplete(true);
  // Of the three flag bytes, the last is the completion flag. A missing list is written as 0x1107,
  // and the two empty texts still take their places at the end.
  EXPECT_EQ(SerializeToBytes(absent), Int32Bytes(66) + Int32Bytes(1) + SerializeToBytes(*absent.getcDefinition()) +
                                          Bytes({0, 0, 1}) + Int32Bytes(0x1107) + Str("") + Str(""));
  EXPECT_EQ(RoundTrip(absent)->getcModified(), nullptr);
}

TEST(CDDWriteAsOneTest, CopyAssignCompareAndOwnership) {
  CDDWriteAsOne group(Def(30, "g", i_ddoKWriteAsOneDef));
  group.getModified()->Add(VariableEntry(1, "lo", 0.5));
  group.putIsComplete(true);
  // The change level shows where copying and assigning part ways: the copy constructor carries the
  // 5 over, while assignment leaves the target at 0. Both results compare equal to the group, so
  // the level does not count there.
  group.putChangeLevel(5);

  CDDWriteAsOne copy(group);
  EXPECT_TRUE(copy == group);
  EXPECT_EQ(copy.getChangeLevel(), 5);
  CDDWriteAsOne target;
  target = group;
  EXPECT_TRUE(target == group);
  EXPECT_EQ(target.getChangeLevel(), 0);
  // The copy belongs to the caller, so a unique_ptr releases it.
  std::unique_ptr<CDDObject> cloned(group.GetObjectCopy());
  ASSERT_NE(cloned->CastToWriteAsOne(), nullptr);
  EXPECT_TRUE(*cloned->CastToWriteAsOne() == group);

  // One change alters the value of a variable deep inside the list. Unlike an entry, the group
  // compares the content of its variables, so even that makes it unequal.
  const std::vector<std::function<void(CDDWriteAsOne&)>> changes = {
      [](CDDWriteAsOne& g) { g.putInProgress(true); },
      [](CDDWriteAsOne& g) { g.putIsComplete(false); },
      [](CDDWriteAsOne& g) { g.setModified(nullptr); },
      [](CDDWriteAsOne& g) { g.getModified()->getItem(0)->getVariable()->putValue(CDDCommonVariant(7.0)); },
      [](CDDWriteAsOne& g) { g.putDefinition(Def(31, "h", i_ddoKWriteAsOneDef)); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    CDDWriteAsOne changed = group;
    changes[i](changed);
    EXPECT_FALSE(changed == group) << i;
  }
  EXPECT_TRUE(CDDWriteAsOne(Def(2, "a", i_ddoKWriteAsOneDef)) < group);

  CDDVariableItemList* held = group.getModified();
  // Setting the held list must keep it alive, which the count read below confirms.
  group.setModified(held);
  ASSERT_EQ(group.getModified(), held);
  EXPECT_EQ(held->getCount(), 1);  // still alive
  CDDVariableItemList other;
  // The empty list is copied into the held one, so the pointer stays the same and the count seen
  // through it falls from 1 to 0.
  group.putModified(other);
  EXPECT_EQ(group.getModified(), held);
  EXPECT_EQ(held->getCount(), 0);
  // The new list is allocated while the old one still exists, so their addresses must differ. From
  // here on held is compared but no longer followed, since the group has let go of that list.
  group.setModified(new CDDVariableItemList(other));
  EXPECT_NE(group.getModified(), held);
}

// ---- shared ---------------------------------------------------------------------------------------

TEST(CDDEditDisplayFamilyTest, FromStringIsNotAvailable) {
  CDDEditDisplay display;
  CDDEditDisplayItem entry;
  CDDWriteAsOne group;
  CDDEditDisplayItemList list;
  // The objects are called through their common base, so the virtual override of each class is
  // what runs. The list has the shared list class as its error source and not its own name.
  const std::pair<CDDPersistent*, const char*> cases[] = {
      {&display, "CDDEditDisplay.FromString"},
      {&entry, "CDDEditDisplayItem.FromString"},
      {&group, "CDDWriteAsOne.FromString"},
      {&list, "CDDCommonList.FromString"},
  };
  for (const auto& [object, source] : cases) {
    // The capture gives the object a new name because C++17 does not let a lambda capture a
    // structured binding directly.
    ExpectError(CatchModelError([persistent = object] { persistent->FromString("x"); }), DD_E_NOTIMPL, source,
                "Method not yet implemented!");
  }
}

TEST(CDDEditDisplayFamilyTest, ItemsAreCreatedFromTheirSignatures) {
  // Creation looks up a function by class signature, here 37 for the edit display and 66 for the
  // group. A stored pointer depends on this lookup to know which class to build.
  for (int32_t signature : {37, 66}) {
    CDDObjectCreator create = FindObjectClass(signature);
    ASSERT_NE(create, nullptr) << signature;
    // The created object belongs to the caller, and its own class type must match the signature it
    // was found by.
    std::unique_ptr<CDDObject> object(create());
    EXPECT_EQ(object->getClassType(), signature);
  }
  // GetObjectCopy returns a separate object, so it outlives the temporary sample it was made from.
  CDDObjectPtr pointer(SampleDisplay().GetObjectCopy());
  CDDObjectPtr back;
  DeserializeFromBytes(SerializeToBytes(pointer), back);
  ASSERT_NE(back.getPtr(), nullptr);
  // The cast is checked for null before it is followed, because it gives null for any object that
  // is not an edit display.
  ASSERT_NE(back.getPtr()->CastToEditDisplay(), nullptr);
  EXPECT_TRUE(*back.getPtr()->CastToEditDisplay() == SampleDisplay());
}

TEST(CDDEditDisplayFamilyTest, SelfChecksPass) {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  // The variable may be unset or empty. The null test must come before the character is read, and
  // in both cases the system's temporary folder is used.
  const auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "edit_display_test";
  // The folder has to exist before the checks run, since they write files into it. Missing parents
  // are created, and an existing folder is no error.
  std::filesystem::create_directories(folder);
  std::ostringstream out;
  EXPECT_TRUE(CDDEditDisplayItem::TestObject(out));
  // The display and group checks take the folder because they write XML files there, and the file
  // tests at the end look for them by name. The entry's check needs the stream alone.
  EXPECT_TRUE(CDDEditDisplay::TestObject(out, CStrPP(folder.string().c_str())));
  EXPECT_TRUE(CDDWriteAsOne::TestObject(out, CStrPP(folder.string().c_str())));
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "EditDisplay_test_xml.xml"));
  EXPECT_TRUE(std::filesystem::exists(folder / "WriteAsOne_test_xml.xml"));
}

}  // namespace
