// Menu and edit-display editing: a menu walked item by item (start, enter, execute, exit), menu
// recalculation seen by the user interfaces, and edit displays with variables and write-as-one
// relations.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ddmodel/engine/tests/EditingTestEngine.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

using namespace edittest;
using bridgetest::Command;
using bridgetest::Ref;

// Sets up one small set of variables, methods, menus, a write-as-one relation and edit displays,
// and drives the processing model through it as a user interface would. SetUp fills the engine and
// starts it, then each test starts a menu or display, enters an item, executes an edited copy and
// exits, in that order unless the wrong order is the point. The item entered last is state kept by
// the model between these calls. Results are read from the engine's records: calls to the user
// interface, bus calls, method runs, reported errors and the stored online and offline values. The
// edit display tests reuse the same setup, and the traced variant changes registry settings before
// the engine starts.
enum : int32_t {
  kPressure = 1,
  kNote = 2,
  kSubMenu = 3,
  kOnlineMethod = 4,
  kMainMenu = 5,
  kPreV = 6,
  kPostV = 7,
  kPreMenu = 8,
  kPostMenu = 9,
  kReadPressure = 10,
  kWritePressure = 11,
  kEditDisplay = 12,
  kGroup = 13,
  kTemperature = 14,
  kPreEd = 15,
  kPostEd = 16,
  kBadEditDisplay = 17,
  kReadTemperature = 18,
  kBlock = 19,
};

// Looks the id up in a fixed table, so the same id gives the same name and kind wherever a test
// needs it. An id without a row falls through to a default definition instead of failing, so a new
// id needs both an enumerator and a row here.
CDDDefinition Def(int32_t id) {
  struct Entry {
    int32_t id;
    const char* name;
    enumDDObjectKind kind;
  };
  static const Entry kEntries[] = {
      {kPressure, "PRESSURE", i_ddoKVariableDef},
      {kNote, "NOTE", i_ddoKVariableDef},
      {kSubMenu, "SUB_MENU", i_ddoKMenuDef},
      {kOnlineMethod, "ONLINE_METHOD", i_ddoKMethodDef},
      {kMainMenu, "MAIN_MENU", i_ddoKMenuDef},
      {kPreV, "PRE_V", i_ddoKMethodDef},
      {kPostV, "POST_V", i_ddoKMethodDef},
      {kPreMenu, "PRE_MENU", i_ddoKMethodDef},
      {kPostMenu, "POST_MENU", i_ddoKMethodDef},
      {kReadPressure, "READ_PRESSURE", i_ddoKCommandDef},
      {kWritePressure, "WRITE_PRESSURE", i_ddoKCommandDef},
      {kEditDisplay, "EDIT_DISPLAY", i_ddoKEditDisplayDef},
      {kGroup, "GROUP", i_ddoKWriteAsOneDef},
      {kTemperature, "TEMPERATURE", i_ddoKVariableDef},
      {kPreEd, "PRE_ED", i_ddoKMethodDef},
      {kPostEd, "POST_ED", i_ddoKMethodDef},
      {kBadEditDisplay, "BAD_DISPLAY", i_ddoKEditDisplayDef},
      {kReadTemperature, "READ_TEMPERATURE", i_ddoKCommandDef},
      {kBlock, "BLOCK", i_ddoKBlockDef},
  };
  for (const Entry& e : kEntries) {
    if (e.id == id) return CDDDefinition(e.id, CStrPP(e.name), e.kind);
  }
  return CDDDefinition();
}

// The review qualification is set only on request; among the menus built here, only the SUB_MENU
// item asks for it.
CDDMenuItem MenuItem(int32_t id, bool review = false) {
  CDDMenuItem item(Def(id));
  if (review) item.putQualification(ddmiqTReview, true);
  return item;
}

// The order of the ids becomes the item index the tests use: {kPressure, kGroup} puts PRESSURE at
// 0 and GROUP at 1.
CDDEditDisplayItemList EditItems(std::initializer_list<int32_t> ids) {
  CDDEditDisplayItemList list;
  for (int32_t id : ids) list.Add(CDDEditDisplayItem(Def(id)));
  return list;
}

// Compares whole strings. Method runs are recorded as method, colon, object, so "PRE_V:PRESSURE"
// does not count a run of PRE_V for another object.
size_t Count(const std::vector<std::string>& runs, const std::string& run) {
  return static_cast<size_t>(std::count(runs.begin(), runs.end(), run));
}

// GoogleTest builds a new fixture for each test, so stored values, logs and run counts start
// afresh. The model pointer is borrowed from the engine and is null until SetUp has finished.
class MenuEditingTest : public ::testing::Test {
protected:
  EditingEngine engine;
  CProcessingModel* model = nullptr;

  // Runs before the engine is built (registry settings read at construction).
  virtual void BeforeStart() {}

  // The order matters: registry settings first, then all objects, commands and device values, then
  // Start, and only then is the model pointer taken. A derived fixture should hook in through
  // BeforeStart, because after SetUp the engine is already running.
  void SetUp() override {
    BeforeStart();
    // PRESSURE starts at 0 while the device holds 12, so a test that sees 12 knows the value was
    // read and not just kept.
    CDDVariable pressure = Variable(kPressure, "PRESSURE", 0);
    pressure.putPreEditActions(Actions({Def(kPreV)}));
    pressure.putPostEditActions(Actions({Def(kPostV)}));
    engine.Add(pressure);
    // NOTE is the Local variable of the set: it has no read command here, and invalidating a menu
    // leaves it available.
    engine.Add(Variable(kNote, "NOTE", 5, true));
    engine.Add(Variable(kTemperature, "TEMPERATURE", 21));
    // The names come from Def, so the recorded method runs match the names the tests count.
    for (int32_t id : {kPreV, kPostV, kPreMenu, kPostMenu, kPreEd, kPostEd, kOnlineMethod})
      engine.Add(Method(id, Def(id).getName().str().c_str()));

    CDDMenu sub(Def(kSubMenu));
    CDDMenuItemList subItems;
    subItems.Add(MenuItem(kNote));
    sub.putMenuItems(subItems);
    engine.Add(sub);

    CDDMenu main(Def(kMainMenu));
    CDDMenuItemList items;
    // These four additions fix the indices used by the tests: 0 PRESSURE, 1 NOTE, 2 SUB_MENU, 3
    // ONLINE_METHOD. Inserting an item in between would shift them, and a fifth item would make
    // index 4 valid, which one test relies on being outside.
    items.Add(MenuItem(kPressure));
    items.Add(MenuItem(kNote));
    items.Add(MenuItem(kSubMenu, true));
    items.Add(MenuItem(kOnlineMethod));
    main.putMenuItems(items);
    main.putPreEditActions(Actions({Def(kPreMenu)}));
    main.putPostEditActions(Actions({Def(kPostMenu)}));
    engine.Add(main);

    CDDWriteAsOne group(Def(kGroup));
    CDDVariableItemList groupItems;
    // PRESSURE becomes member 0 and TEMPERATURE member 1. PRESSURE is therefore reachable in the
    // edit display both as an item of its own and through the relation.
    for (int32_t id : {kPressure, kTemperature}) {
      CDDVariableItem item;
      item.putDefinition(Def(id));
      groupItems.Add(item);
    }
    group.putModified(groupItems);
    engine.Add(group);

    CDDEditDisplay editDisplay(Def(kEditDisplay));
    editDisplay.putDisplayItems(EditItems({kNote}));
    editDisplay.putEditItems(EditItems({kPressure, kGroup}));
    editDisplay.putPreEditActions(Actions({Def(kPreEd)}));
    editDisplay.putPostEditActions(Actions({Def(kPostEd)}));
    engine.Add(editDisplay);

    // Both lists hold a kind that does not belong there: a relation as display item and a block as
    // edit item. Each causes its own error report.
    CDDEditDisplay bad(Def(kBadEditDisplay));
    bad.putDisplayItems(EditItems({kGroup}));
    bad.putEditItems(EditItems({kBlock}));
    engine.Add(bad);

    // A transaction lists its request items first and its reply items second, so the reads have
    // PRESSURE or TEMPERATURE in the second list and the write has PRESSURE in the first. The
    // Carries calls below must agree with these lists; their flag is true for the reads and false
    // for the write.
    engine.Add(Command(kReadPressure, "READ_PRESSURE", i_ddcoTRead, {{0, {}, {Ref(Def(kPressure))}}}));
    engine.Add(Command(kWritePressure, "WRITE_PRESSURE", i_ddcoTWrite, {{0, {Ref(Def(kPressure))}, {}}}));
    engine.Add(Command(kReadTemperature, "READ_TEMPERATURE", i_ddcoTRead, {{0, {}, {Ref(Def(kTemperature))}}}));
    engine.Carries(Def(kReadPressure), 0, true, {Def(kPressure)});
    engine.Carries(Def(kWritePressure), 0, false, {Def(kPressure)});
    engine.Carries(Def(kReadTemperature), 0, true, {Def(kTemperature)});
    // The device values differ from the stored starting values, 12 against 0 and 30 against 21, so
    // that a read can be told from an untouched value.
    engine.bridge.deviceValues[kPressure] = CDDCommonVariant(12);
    engine.bridge.deviceValues[kTemperature] = CDDCommonVariant(30);
    engine.Start();
    model = engine.model.get();
  }

  // The caller owns the returned menu. The definition is a named local because the model takes its
  // address.
  std::unique_ptr<CDDMenu> StartMain(int32_t access = DD_ACCESS_ONLINE) {
    CDDDefinition definition = Def(kMainMenu);
    return std::unique_ptr<CDDMenu>(model->StartMenu(access, &definition));
  }
  // Returns the menu's own object, not a copy: changing it changes the menu, and it must not be
  // used after the menu is gone. The index is not checked here.
  static CDDObject* ItemObject(CDDMenu& menu, int32_t index) {
    return menu.getMenuItems()->getItem(index)->getObject();
  }
  // An edited copy of an item's variable.
  static std::unique_ptr<CDDVariable> Edited(CDDObject* object, int32_t value) {
    // Works on a copy so that the menu or display keeps its old value until the engine commits the
    // edit. The object must be a variable, as the cast is used unchecked. Ownership moves from the
    // object pointer to the variable pointer through release.
    std::unique_ptr<CDDObject> copy(object->GetObjectCopy());
    copy->CastToVariable()->putValue(CDDCommonVariant(value));
    return std::unique_ptr<CDDVariable>(copy.release()->CastToVariable());
  }
  size_t Logged(const std::string& call) const { return Count(engine.log.calls, call); }
};

// Follows one value all the way: 0 stored, 12 read from the device at the start, 40 edited, then
// 40 in the write request, in the online data set and in the menu item.
TEST_F(MenuEditingTest, AMenuWalkCommitsTheEditedValueToTheDevice) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  EXPECT_EQ(Logged("GUI.StartMenu"), 1u);
  // The values shown were read at the start, with the pre-edit actions run once each.
  EXPECT_EQ(ItemObject(*menu, 0)->CastToVariable()->getValue()->getLong(), 12);
  EXPECT_EQ(Count(engine.package->methodRuns, "PRE_MENU:MAIN_MENU"), 1u);
  EXPECT_EQ(Count(engine.package->methodRuns, "PRE_V:PRESSURE"), 1u);
  ASSERT_NE(ItemObject(*menu, 2), nullptr);
  EXPECT_NE(ItemObject(*menu, 2)->CastToMenu(), nullptr);

  // Entering must come first: execute and exit refuse an item that was not entered.
  ASSERT_TRUE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), 0));
  std::unique_ptr<CDDVariable> edited = Edited(ItemObject(*menu, 0), 40);
  EXPECT_TRUE(model->ExecuteMenuObject(DD_ACCESS_ONLINE, menu.get(), edited.get(), 0));

  const auto writes = engine.BusCalls(i_ddcoTWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].command, "WRITE_PRESSURE");
  EXPECT_EQ(writes[0].request.at(kPressure).getLong(), 40);
  EXPECT_EQ(engine.StoredInt(DD_ACCESS_ONLINE, Def(kPressure)), 40);
  // Counted before the exit call, so it is the execute step that runs the variable's post-edit
  // actions.
  EXPECT_EQ(Count(engine.package->methodRuns, "POST_V:PRESSURE"), 1u);
  // The execute step also refreshes the caller's menu, so the new value shows without starting the
  // menu again.
  EXPECT_EQ(ItemObject(*menu, 0)->CastToVariable()->getValue()->getLong(), 40);

  EXPECT_TRUE(model->ExitMenuObject(DD_ACCESS_ONLINE, menu.get(), 0));
  EXPECT_TRUE(ModelPeer(*model).GetEnteredObject()->IsEmpty());
  EXPECT_EQ(Logged("GUI.StopEditItem"), 0u);  // left by its own exit

  // Leaving the menu is separate from leaving an item and takes the definition. It is this call
  // that runs the menu's own post-edit actions.
  CDDDefinition definition = Def(kMainMenu);
  EXPECT_TRUE(model->ExitMenu(DD_ACCESS_ONLINE, &definition));
  EXPECT_EQ(Count(engine.package->methodRuns, "POST_MENU:MAIN_MENU"), 1u);
  EXPECT_TRUE(engine.RuntimeErrors().empty());
}

TEST_F(MenuEditingTest, EnteringAnotherItemEndsTheOpenEdit) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  ASSERT_TRUE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), 0));
  // Item 0 is deliberately not exited first. The model must close that edit itself, tell the user
  // interface, and then hold item 1 as the entered one.
  ASSERT_TRUE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), 1));

  std::vector<FakeGUISink::Shown> stops;
  for (const auto& s : engine.gui.shown) {
    if (s.operation == "StopEditItem") stops.push_back(s);
  }
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].name, "MAIN_MENU");
  EXPECT_EQ(stops[0].access, 0);  // the item index of the ended edit
  ASSERT_NE(ModelPeer(*model).GetEnteredObject()->getElement(), nullptr);
  EXPECT_EQ(ModelPeer(*model).GetEnteredObject()->getElement()->getcDefinition()->getName(), CStrPP("NOTE"));
}

TEST_F(MenuEditingTest, AChangedMenuIsSentAgainAndTheItemIsNotEntered) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  // The user interface still shows the item as invalid; the engine finds it valid now.
  ItemObject(*menu, 1)->CastToVariable()->putValidity(false);
  // Entering recalculates the menu first. The shown validity is false and the calculated one true,
  // so the menu is sent again, the call answers false and nothing is entered.
  EXPECT_FALSE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), 1));
  EXPECT_EQ(Logged("GUI.UpdateMenu"), 1u);
  EXPECT_TRUE(ModelPeer(*model).GetEnteredObject()->IsEmpty());

  // The caller's menu still carries the stale validity, so comparing against it finds a difference
  // again and the count goes from 1 to 2. The result is a new menu owned by the caller.
  std::unique_ptr<CDDMenu> recalculated(model->RecalcMenuObjects(DD_ACCESS_ONLINE, menu.get()));
  EXPECT_EQ(Logged("GUI.UpdateMenu"), 2u);
  EXPECT_TRUE(ItemObject(*recalculated, 1)->CastToVariable()->getValidity());

  // An unchanged menu is not sent again.
  std::unique_ptr<CDDMenu> same(model->RecalcMenuObjects(DD_ACCESS_ONLINE, recalculated.get()));
  // Compared with the recalculated menu there is no difference, so the count stays at 2, and the
  // entry refused before now succeeds.
  EXPECT_EQ(Logged("GUI.UpdateMenu"), 2u);
  EXPECT_TRUE(model->EnterMenuObject(DD_ACCESS_ONLINE, recalculated.get(), 1));
}

TEST_F(MenuEditingTest, AnIndexOutsideTheMenuIsAnUnknownItem) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  // The menu has items 0 to 3, so -1 and 4 are the nearest indices outside it on either side.
  for (int32_t index : {-1, 4}) {
    // Cleared in each pass so that the size check counts only the error of this index.
    engine.reporter.objectErrors.clear();
    EXPECT_FALSE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), index)) << index;
    ASSERT_EQ(engine.reporter.objectErrors.size(), 1u) << index;
    EXPECT_EQ(engine.reporter.objectErrors[0].name, "MAIN_MENU");
    EXPECT_EQ(engine.reporter.objectErrors[0].errorType, 7);
    EXPECT_EQ(engine.reporter.objectErrors[0].message, "unknown menu item");
  }
}

TEST_F(MenuEditingTest, NothingEnteredOrAnotherItemExecutedIsTracedNotThrown) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  std::unique_ptr<CDDVariable> note = Edited(ItemObject(*menu, 1), 9);

  // Neither call has an entered item to work on. Both answer false and leave a runtime error
  // naming the index they were given, 0 for the exit and 1 for the execute.
  EXPECT_FALSE(model->ExitMenuObject(DD_ACCESS_ONLINE, menu.get(), 0));
  EXPECT_FALSE(model->ExecuteMenuObject(DD_ACCESS_ONLINE, menu.get(), note.get(), 1));
  std::vector<std::string> errors = engine.RuntimeErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "RuntimeError:2006:KvDdModelStd.DLL:ExitObject called for Element 0in Object \"MAIN_MENU\" "
            "but no object was entered!");
  EXPECT_EQ(errors[1],
            "RuntimeError:2006:KvDdModelStd.DLL:ExitObject called for Element 1in Object \"MAIN_MENU\" "
            "but no object was entered!");

  ASSERT_TRUE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), 0));
  // The index matches the entered item but the object passed is NOTE, so the model compares the
  // object as well as the index.
  EXPECT_FALSE(model->ExecuteMenuObject(DD_ACCESS_ONLINE, menu.get(), note.get(), 0));
  errors = engine.RuntimeErrors();
  // The runtime errors add up over the test, so the new one is the third, at index 2.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2],
            "RuntimeError:2009:KvDdModelStd.DLL: CProcesingModel::ExecuteMenuObject:The executed item "
            "\"NOTE\" is not the active item \"PRESSURE\"!");
  // Nothing was stored or written.
  EXPECT_EQ(engine.StoredInt(DD_ACCESS_ONLINE, Def(kNote)), 5);
  EXPECT_TRUE(engine.BusCalls(i_ddcoTWrite).empty());
  // A refused execute does not end the edit: PRESSURE is still entered and could be executed
  // correctly.
  EXPECT_FALSE(ModelPeer(*model).GetEnteredObject()->IsEmpty());
}

TEST_F(MenuEditingTest, AnUnchangedValueIsNotWritten) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  ASSERT_TRUE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), 0));
  // 12 is the value read from the device at the start, so this edit changes nothing.
  std::unique_ptr<CDDVariable> same = Edited(ItemObject(*menu, 0), 12);
  EXPECT_TRUE(model->ExecuteMenuObject(DD_ACCESS_ONLINE, menu.get(), same.get(), 0));
  EXPECT_TRUE(engine.BusCalls(i_ddcoTWrite).empty());
  EXPECT_FALSE(engine.Stored(DD_ACCESS_ONLINE, Def(kPressure))->getToBeWritten());
  // The post-edit actions run even though no write follows, so they depend on the execute and not
  // on a changed value.
  EXPECT_EQ(Count(engine.package->methodRuns, "POST_V:PRESSURE"), 1u);
}

TEST_F(MenuEditingTest, ASubmenuItemIsStartedWithItsReviewFlag) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  // StartMain has already started one menu, so the test compares with this count and not with
  // zero.
  const size_t starts = Logged("GUI.StartMenu");
  // A submenu item is executed without being entered first, unlike the variable and method items
  // in the other tests.
  EXPECT_TRUE(model->ExecuteMenuObject(DD_ACCESS_ONLINE, menu.get(), ItemObject(*menu, 2), 2));
  EXPECT_EQ(Logged("GUI.StartMenu"), starts + 1);
  // The review flag was set on the item of MAIN_MENU; reading the submenu back from the online
  // data set shows that it reached the stored menu.
  std::unique_ptr<CDDObject> stored(engine.online.ReadObject(Def(kSubMenu)));
  ASSERT_NE(stored->CastToMenu(), nullptr);
  EXPECT_TRUE(stored->CastToMenu()->getReview());
}

TEST_F(MenuEditingTest, AnOnlineMethodIsHiddenInAnOfflineMenuWhileNoDeviceIsReached) {
  for (bool online : {false, true}) {
    engine.bridge.online = online;
    // The menu is an offline one in both passes; only the device connection changes. Item 3 is
    // hidden in the first pass, with no connection, and visible in the second.
    std::unique_ptr<CDDMenu> menu = StartMain(DD_ACCESS_OFFLINE);
    EXPECT_EQ(menu->getMenuItems()->getItem(3)->getQualification(ddmiqTHidden), !online) << online;
  }
}

// A method item commits successfully only when its method ran to its end.
TEST_F(MenuEditingTest, AnExecutedMethodItemAnswersWhetherTheMethodSucceeded) {
  engine.bridge.online = true;
  for (int32_t methodResult : {BI_SUCCESS, BI_ABORT, BI_ERROR}) {
    std::unique_ptr<CDDMenu> menu = StartMain();
    // Set after the menu has started, so that the menu's pre-edit methods still run with success
    // and only the executed item sees this result.
    engine.package->methodResult = methodResult;
    ASSERT_TRUE(model->EnterMenuObject(DD_ACCESS_ONLINE, menu.get(), 3)) << methodResult;
    // The runs add up over the three passes, so each pass checks for one more than before. The
    // method is recorded with the menu's name, as it runs as an item of that menu.
    const size_t runs = Count(engine.package->methodRuns, "ONLINE_METHOD:MAIN_MENU");
    EXPECT_EQ(model->ExecuteMenuObject(DD_ACCESS_ONLINE, menu.get(), ItemObject(*menu, 3), 3),
              methodResult == BI_SUCCESS)
        << methodResult;
    EXPECT_EQ(Count(engine.package->methodRuns, "ONLINE_METHOD:MAIN_MENU"), runs + 1) << methodResult;
    // The item stays entered after an execute, even a failed one, so it is left here before the
    // next pass starts a new menu.
    ASSERT_TRUE(model->ExitMenuObject(DD_ACCESS_ONLINE, menu.get(), 3));
    // Restored so that the pre-edit methods of the next pass succeed again.
    engine.package->methodResult = BI_SUCCESS;
  }
}

TEST_F(MenuEditingTest, InvalidatedItemsAreReadAgainExceptLocalOnes) {
  std::unique_ptr<CDDMenu> menu = StartMain();
  // Starting from available makes the later false on PRESSURE the work of InvalidateMenuItems
  // alone.
  engine.online.SetVariableAvailable(true, nullptr);
  // Drops the showings of the menu start, so the last check sees only those of the invalidation.
  engine.gui.shown.clear();
  ModelPeer(*model).InvalidateMenuItems(DD_ACCESS_ONLINE, menu.get());
  EXPECT_FALSE(engine.Stored(DD_ACCESS_ONLINE, Def(kPressure))->getAvailable());
  EXPECT_TRUE(engine.Stored(DD_ACCESS_ONLINE, Def(kNote))->getAvailable());
  EXPECT_EQ(engine.Seen("ShowObject"), std::vector<std::string>{"PRESSURE"});
}

// ---- edit displays ----------------------------------------------------------------------------------

class EditDisplayTest : public MenuEditingTest {
protected:
  // As with StartMain, the caller owns the result and the model is given the address of a local
  // definition.
  std::unique_ptr<CDDEditDisplay> Start(int32_t access, int32_t id = kEditDisplay) {
    CDDDefinition definition = Def(id);
    return std::unique_ptr<CDDEditDisplay>(model->StartEditDisplay(access, &definition));
  }
  // Returns the display's own object; in EDIT_DISPLAY index 0 is PRESSURE and index 1 is GROUP.
  static CDDObject* EditObject(CDDEditDisplay& ed, int32_t index) {
    return ed.getEditItems()->getItem(index)->getObject();
  }
};

TEST_F(EditDisplayTest, StartRunsThePreEditActionsOnceAndShowsTheReadItems) {
  std::unique_ptr<CDDEditDisplay> ed = Start(DD_ACCESS_ONLINE);
  EXPECT_EQ(Count(engine.package->methodRuns, "PRE_ED:EDIT_DISPLAY"), 1u);
  EXPECT_EQ(Logged("GUI.StartEditDisplay"), 1u);
  ASSERT_NE(ed->getDisplayItems()->getItem(0)->getObject(), nullptr);
  EXPECT_EQ(EditObject(*ed, 0)->CastToVariable()->getValue()->getLong(), 12);  // read from the device
  CDDWriteAsOne* group = EditObject(*ed, 1)->CastToWriteAsOne();
  ASSERT_NE(group, nullptr);
  // Member 1 of the relation is TEMPERATURE. Its 30 comes from the device, not from the stored 21,
  // so the start also reads the variables inside a relation.
  ASSERT_NE(group->getModified()->getItem(1)->getVariable(), nullptr);
  EXPECT_EQ(group->getModified()->getItem(1)->getVariable()->getValue()->getLong(), 30);
  EXPECT_TRUE(engine.reporter.objectErrors.empty());
}

TEST_F(EditDisplayTest, ItemsOfTheWrongKindAreReportedAndTheDisplayStillStarts) {
  std::unique_ptr<CDDEditDisplay> ed = Start(DD_ACCESS_OFFLINE, kBadEditDisplay);
  ASSERT_NE(ed, nullptr);
  // One report for each wrong item, display items before edit items. The start carries on after
  // both and still reaches the user interface.
  ASSERT_EQ(engine.reporter.objectErrors.size(), 2u);
  EXPECT_EQ(engine.reporter.objectErrors[0].errorType, 8);
  EXPECT_EQ(engine.reporter.objectErrors[0].message, "display item must be variable");
  EXPECT_EQ(engine.reporter.objectErrors[1].errorType, 9);
  EXPECT_EQ(engine.reporter.objectErrors[1].message, "edit item must be variable or write-as-one relation");
  EXPECT_EQ(Logged("GUI.StartEditDisplay"), 1u);
}

TEST_F(EditDisplayTest, AnOfflineCommitIsStoredToBeWrittenWithoutTransaction) {
  std::unique_ptr<CDDEditDisplay> ed = Start(DD_ACCESS_OFFLINE);
  ASSERT_TRUE(model->EnterEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), 0));
  std::unique_ptr<CDDVariable> edited = Edited(EditObject(*ed, 0), 77);
  EXPECT_TRUE(model->ExecuteEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), edited.get(), 0));
  std::unique_ptr<CDDVariable> stored = engine.Stored(DD_ACCESS_OFFLINE, Def(kPressure));
  EXPECT_EQ(stored->getValue()->getLong(), 77);
  // Offline the new value is only marked as still to be written, and as checked by the user; no
  // bus call follows, as the count of zero further down confirms for the whole test.
  EXPECT_TRUE(stored->getToBeWritten());
  EXPECT_TRUE(stored->getIsChecked());
  EXPECT_EQ(EditObject(*ed, 0)->CastToVariable()->getValue()->getLong(), 77);

  EXPECT_TRUE(model->ExitEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), 0));
  EXPECT_EQ(Count(engine.package->methodRuns, "POST_V:PRESSURE"), 1u);
  CDDDefinition definition = Def(kEditDisplay);
  EXPECT_TRUE(model->ExitEditDisplay(DD_ACCESS_OFFLINE, &definition));
  EXPECT_EQ(Count(engine.package->methodRuns, "POST_ED:EDIT_DISPLAY"), 1u);
  EXPECT_EQ(engine.bridge.BusCalls(), 0);
  EXPECT_TRUE(ModelPeer(*model).GetEnteredObject()->IsEmpty());
}

TEST_F(EditDisplayTest, AWriteAsOneLeftBeforeAllIsCheckedIsReported) {
  std::unique_ptr<CDDEditDisplay> ed = Start(DD_ACCESS_OFFLINE);
  // Everything is marked checked first, so the false values after entering show that entering a
  // relation resets its members.
  engine.offline.SetVariableIsChecked(true, nullptr);
  engine.gui.shown.clear();
  ASSERT_TRUE(model->EnterEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), 1));
  EXPECT_FALSE(engine.Stored(DD_ACCESS_OFFLINE, Def(kPressure))->getIsChecked());
  EXPECT_FALSE(engine.Stored(DD_ACCESS_OFFLINE, Def(kTemperature))->getIsChecked());
  // Both members are shown again, in the order in which the relation lists them.
  EXPECT_EQ(engine.Seen("ShowObject"), (std::vector<std::string>{"PRESSURE", "TEMPERATURE"}));
  CDDWriteAsOne* group = EditObject(*ed, 1)->CastToWriteAsOne();
  EXPECT_TRUE(group->getInProgress());
  EXPECT_FALSE(group->getIsComplete());

  // The exit itself succeeds although members are unchecked. The problem is only reported, under
  // the relation's name, and the relation stays in progress.
  EXPECT_TRUE(model->ExitEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), 1));
  ASSERT_EQ(engine.reporter.objectErrors.size(), 1u);
  EXPECT_EQ(engine.reporter.objectErrors[0].name, "GROUP");
  EXPECT_EQ(engine.reporter.objectErrors[0].errorType, 11);
  EXPECT_EQ(engine.reporter.objectErrors[0].message, "highlighted variables must be all checked");
  EXPECT_TRUE(group->getInProgress());
}

// Exit lines name the return point; the post-edit actions of an edit display run before its exit
// operation is traced.
class TracedEditDisplayTest : public EditDisplayTest {
protected:
  // Must run before the engine is built into its started state, because the trace level is read
  // from the registry at construction and a later change would not produce the lines.
  void BeforeStart() override {
    engine.registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceLevel", kv::RegValue::Dword(0x41));
    engine.tracer.connected = true;
  }
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : engine.tracer.lines) {
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // prefix test.
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }
};

TEST_F(TracedEditDisplayTest, ExitLinesNameTheReturnPoints) {
  std::unique_ptr<CDDEditDisplay> ed = Start(DD_ACCESS_OFFLINE);
  std::unique_ptr<CDDVariable> edited = Edited(EditObject(*ed, 0), 1);
  // A copy of the display item NOTE, used below as the object that does not match the entered
  // PRESSURE.
  std::unique_ptr<CDDVariable> other = Edited(ed->getDisplayItems()->getItem(0)->getObject(), 1);
  engine.tracer.lines.clear();
  // The three executes take one return point each: nothing entered gives Exit(1), NOTE while
  // PRESSURE is entered gives Exit(2), and the matching item gives Exit(3).
  EXPECT_FALSE(model->ExecuteEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), edited.get(), 0));
  ASSERT_TRUE(model->EnterEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), 0));
  EXPECT_FALSE(model->ExecuteEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), other.get(), 0));
  EXPECT_TRUE(model->ExecuteEditDisplayObject(DD_ACCESS_OFFLINE, ed.get(), edited.get(), 0));
  EXPECT_EQ(Lines("Release:ExecuteEditDisplayObject"),
            (std::vector<std::string>{"Release:ExecuteEditDisplayObject: Exit(1)",
                                      "Release:ExecuteEditDisplayObject: Exit(2)",
                                      "Release:ExecuteEditDisplayObject: Exit(3)"}));

  engine.tracer.lines.clear();
  CDDDefinition definition = Def(kEditDisplay);
  EXPECT_TRUE(model->ExitEditDisplay(DD_ACCESS_OFFLINE, &definition));
  const std::vector<std::string> opened = Lines("Add:");
  ASSERT_FALSE(opened.empty());
  // ExitEditDisplay is the last operation opened, while ExecuteActions stands somewhere before it.
  // That order is the evidence that the post-edit actions ran first.
  EXPECT_EQ(opened.back(), "Add:ExitEditDisplay");
  EXPECT_NE(std::find(opened.begin(), opened.end(), "Add:ExecuteActions"), opened.end());
  // Back at depth 0, every traced operation that was opened has also been closed.
  EXPECT_EQ(engine.tracer.depth, 0);
}

}  // namespace
