// Beginning, committing and leaving edits through the engine, keys, actions and page closes,
// recorded at the processing model, on the device package's offline parameterization.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <climits>
#include <cstdlib>

#include "paramcontrols/BRVControls.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::stdpages {
namespace {

using Strings = std::vector<std::string>;

std::string PackagePath() {
  char resolved[PATH_MAX];
  return ::realpath(KV_DEVICE_PACKAGE_PATH, resolved) ? std::string(resolved) : std::string();
}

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
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    if (QWidget* now = QApplication::focusWidget()) QApplication::sendEvent(now, &release);
  }
  static void Type(const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(edit);
    edit->selectAll();
    // Digits only: keys without a virtual key code (".", "-") are swallowed by the page's key preview.
    for (char c : text) Key(c, QString(QChar(c)));
  }
  double OfflineValue(const std::string& name) {
    ComPtr<IDDStatus> status = rig.context.Status(kOffline);
    ComPtr<ICDDObject> object = Get<ICDDObject>(status, &IDDStatus::ReadObject, rig.context.Definition(name.c_str()).Get());
    ComPtr<ICDDVariable> variable = Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
    return Val<double>(Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value), &ICDDCommonVariant::get_Double);
  }
  std::string RowItem(int32_t index) { return NameOf(RowObject(Row(index).Get()).Get()); }

  test::StdPagesRig rig{PackagePath()};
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

}  // namespace
}  // namespace kv::stdpages
