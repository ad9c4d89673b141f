// Beginning, committing and leaving edits through the engine, keys, actions and page closes,
// recorded at the processing model, on the device package's offline parameterization.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "devicepackage/tests/PackagePath.h"
#include "paramcontrols/BRVControls.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/tests/PageWalk.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::stdpages {
namespace {

using Strings = std::vector<std::string>;

class Editing : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setActiveWindow(&rig.window);
    ASSERT_EQ(rig.host->AddPage(kProgIdStdParam, "offline", kOffline, "DTM_OFFLINE_MENU"), S_OK);
    auto own = rig.host->Find("offline")->host->As<IStdParamPage>();
    ASSERT_EQ(own->get_StackObj(stack.ReleaseAndGetAddressOf()), S_OK);
  }

  // Clicks the action row of the top page that shows the named item.
  void Open(const std::string& name) {
    ComPtr<IBRVDisplay> page = Top();
    for (int32_t r = 1; r <= RowCount(page.Get()); ++r) {
      ComPtr<IUnknown> row = RowAt(page.Get(), Variant(r));
      ComPtr<ICDDObject> object = RowObject(row.Get());
      if (!kv::QueryAs<IBRVAction>(row.Get()) || !object || NameOf(object.Get()) != name) continue;
      (void)kv::QueryAs<IBRVMenuItemEvents>(row.Get())->Click();
      rig.loop.RunPending();
      return;
    }
    ADD_FAILURE() << "no action row " << name;
  }
  ComPtr<IBRVDisplay> Top() { return StackPage(stack.Get(), PageCount(stack.Get())); }
  ComPtr<IUnknown> Row(int32_t index) { return RowAt(Top().Get(), Variant(index)); }
  void Focus(int32_t index) {
    RowHost(Row(index).Get())->SetFocus();
    rig.loop.RunPending();
  }
  static void Key(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    test::Key(key, text, modifiers);
  }
  static void Type(const std::string& text) { test::Type(text); }
  double OfflineValue(const std::string& name) {
    ComPtr<IDDStatus> status = rig.context.Status(kOffline);
    ComPtr<ICDDObject> object =
        Get<ICDDObject>(status, &IDDStatus::ReadObject, rig.context.Definition(name.c_str()).Get());
    ComPtr<ICDDVariable> variable = Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
    return Val<double>(Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value), &ICDDCommonVariant::get_Double);
  }
  std::string RowItem(int32_t index) { return NameOf(RowObject(Row(index).Get()).Get()); }

  test::StdPagesRig rig{packagetest::PackageLibraryPath()};
  ComPtr<IBRVDisplayStack> stack;
};

TEST_F(Editing, MenuEntryIsEnteredOnFocusExecutedOnEnterAndLeftOnTheNextRow) {
  Open("Tab_s_input_OFFLINE");
  Open("Tab_s_input_measwindow_OFFLINE");
  ASSERT_EQ(PageCount(stack.Get()), 3);
  rig.model->Take();
  Focus(1);
  EXPECT_EQ(rig.model->Take(), (Strings{"EnterMenuObject(0)"}));
  const std::string name = RowItem(1);
  Type("125");
  Key(Qt::Key_Return, "\r");
  EXPECT_EQ(rig.model->Take(), (Strings{"ExecuteMenuObject(0)", "ExitMenuObject(0)", "EnterMenuObject(1)"}));
  EXPECT_DOUBLE_EQ(OfflineValue(name), 125);
  kv::gui::test::GrabPng(&rig.window, "stdpages_edit_committed");
}

TEST_F(Editing, EnterWithAnInvalidValueShowsTheStoredValueAgainAndCommitsNothing) {
  Open("Tab_s_input_OFFLINE");
  Open("Tab_s_input_measwindow_OFFLINE");
  Focus(1);
  ComPtr<IBRVEdit> edit = RowEdit(Row(1).Get());
  const std::string before = Val<std::string>(edit, &IBRVEdit::get_ValueText);
  rig.model->Take();
  Type("1E");
  Key(Qt::Key_Return, "\r");
  const Strings calls = rig.model->Take();
  EXPECT_TRUE(std::find(calls.begin(), calls.end(), "ExecuteMenuObject(0)") == calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_EQ(Val<std::string>(edit, &IBRVEdit::get_ValueText), before);
}

TEST_F(Editing, AnActionEntersThenExecutesItsEntryAndAClosedPageLeavesItsEntryThenItself) {
  Open("Tab_s_input_OFFLINE");
  EXPECT_EQ(rig.model->Take(), (Strings{"EnterMenuObject(1)", "ExecuteMenuObject(1)"}));
  Open("Tab_s_input_measwindow_OFFLINE");
  const Strings opened = rig.model->Take();
  ASSERT_EQ(opened.size(), 2u);
  const std::string entry = opened[0].substr(opened[0].find('('));
  EXPECT_EQ(opened[1], "ExecuteMenuObject" + entry);
  Focus(2);
  EXPECT_EQ(rig.model->Take(), (Strings{"EnterMenuObject(1)"}));
  ASSERT_EQ(stack->ActivatePage(2), S_OK);
  rig.loop.RunPending();
  EXPECT_EQ(PageCount(stack.Get()), 2);
  EXPECT_EQ(rig.model->Take(),
            (Strings{"ExitMenuObject(1)", "ExitMenuObject" + entry, "ExitMenu(Tab_s_input_measwindow_OFFLINE)"}));
}

TEST_F(Editing, EscapeRestoresAChangedValueAndOtherwiseClosesThePage) {
  Open("Tab_s_input_OFFLINE");
  Open("Tab_s_input_measwindow_OFFLINE");
  Focus(1);
  ComPtr<IBRVEdit> edit = RowEdit(Row(1).Get());
  std::string before;
  ASSERT_EQ(edit->get_ValueText(&before), S_OK);
  Type("987");
  Key(Qt::Key_Escape, "\x1b");
  std::string after;
  ASSERT_EQ(edit->get_ValueText(&after), S_OK);
  EXPECT_EQ(after, before);
  EXPECT_EQ(PageCount(stack.Get()), 3);
  rig.model->Take();
  Focus(1);
  Key(Qt::Key_Escape, "\x1b");
  rig.loop.RunPending();
  EXPECT_EQ(PageCount(stack.Get()), 2);
}

TEST_F(Editing, EnterOnAnActionRowOpensItAndF1ShowsTheItemHelp) {
  RowHost(Row(2).Get())->SetFocus();
  rig.model->Take();
  Key(Qt::Key_Return, "\r");
  rig.loop.RunPending();
  ASSERT_EQ(PageCount(stack.Get()), 2);
  EXPECT_EQ(rig.model->Take(), (Strings{"EnterMenuObject(1)", "ExecuteMenuObject(1)"}));
  Open("Tab_s_input_measwindow_OFFLINE");
  Focus(1);
  Key(Qt::Key_F1);
  rig.loop.RunPending();
  bool shown = false;
  for (QTextEdit* text : rig.window.findChildren<QTextEdit*>())
    shown |= text->toPlainText().contains(QString::fromStdString("'" + RowItem(1) + "'"));
  EXPECT_TRUE(shown);
  kv::gui::test::GrabPng(&rig.window, "stdpages_item_help");
}

TEST_F(Editing, AFocusChangeDuringAnEngineCallIsRefusedAndCarriedOutAtTheNextFocusLoss) {
  Open("Tab_s_input_OFFLINE");
  Open("Tab_s_input_measwindow_OFFLINE");
  rig.model->Take();
  bool nested = false;
  rig.model->during = [&](const std::string& call) {
    if (call != "EnterMenuObject(0)" || nested) return;
    nested = true;
    // The engine pumps the loop while it waits: a queued focus change reaches the page now.
    RowHost(Row(2).Get())->SetFocus();
    rig.loop.ProcessPending();
  };
  Focus(1);
  rig.model->during = nullptr;
  EXPECT_TRUE(nested);
  EXPECT_EQ(rig.model->Take(), (Strings{"EnterMenuObject(0)"}));
  // Row 1 loses the focus: its edit ends and the refused change to row 2 is carried out.
  Focus(2);
  const Strings calls = rig.model->Take();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "ExitMenuObject(0)");
  EXPECT_EQ(calls.back(), "EnterMenuObject(1)");
}

TEST_F(Editing, ALockedDataSetMakesEveryRowReadOnlyUntilItIsUnlocked) {
  auto stateOfFirstRow = [&] {
    Open("Tab_s_input_OFFLINE");
    Open("Tab_s_input_measwindow_OFFLINE");
    return RowState(Row(1).Get());
  };
  EXPECT_EQ(stateOfFirstRow() & brvStateReadOnly, 0);
  ASSERT_EQ(rig.host->OnLockDataSet("other"), S_OK);
  EXPECT_EQ(PageCount(stack.Get()), 1);
  EXPECT_NE(stateOfFirstRow() & brvStateReadOnly, 0);
  kv::gui::test::GrabPng(&rig.window, "stdpages_locked");
  ASSERT_EQ(rig.host->OnUnlockDataSet("other"), S_OK);
  EXPECT_EQ(stateOfFirstRow() & brvStateReadOnly, 0);
}

TEST_F(Editing, UpdatesLockedOrTheSameStartMenuAgainLeaveTheStack) {
  Open("Tab_s_input_OFFLINE");
  test::PageHost::Page* page = rig.host->Find("offline");
  ASSERT_EQ(page->ctrl->SetStartMenu(kOffline, "DTM_OFFLINE_MENU"), S_OK);
  EXPECT_EQ(PageCount(stack.Get()), 2);
  ASSERT_EQ(page->gui->put_LockUpdate(true), S_OK);
  bool result = true;
  ASSERT_EQ(page->gui->RefreshView(&result), S_OK);
  EXPECT_FALSE(result);
  EXPECT_EQ(PageCount(stack.Get()), 2);
  ASSERT_EQ(page->gui->put_LockUpdate(false), S_OK);
  ASSERT_EQ(page->gui->RefreshView(&result), S_OK);
  EXPECT_EQ(PageCount(stack.Get()), 1);
  bool online = true;
  ASSERT_EQ(page->ctrl->get_IsOnline(&online), S_OK);
  EXPECT_FALSE(online);
  EXPECT_EQ(page->ctrl->put_Title("x"), E_NOTIMPL);
  std::string title;
  ASSERT_EQ(page->ctrl->get_Title(&title), S_OK);
  EXPECT_EQ(title, "Offline");
  bool disconnected = false;
  ASSERT_EQ(page->gui->Disconnect(&disconnected), S_OK);
  EXPECT_TRUE(disconnected);
}

}  // namespace
}  // namespace kv::stdpages
