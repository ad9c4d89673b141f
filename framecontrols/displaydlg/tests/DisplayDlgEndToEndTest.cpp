// The display dialog end to end: a display of the package's description built with the real
// value controls, bound through the real SDK manager and the description reader to the device
// package's offline data set, shows the data set's values, and an edit typed into one of its
// fields lands in the data set.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>

#include "displaycontrols/edit/CEditDisplayCtrl.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "framecontrols/displaydlg/DisplayDlgControl.h"
#include "framecontrols/displaydlg/tests/RealControlClasses.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::fparts {
namespace {

using kv::display::CEditDisplayCtrl;
using kv::display::test::DeviceDisplayRig;
using kv::display::test::PressKey;
using kv::display::test::SendFocus;
using kv::display::test::TypeText;

constexpr const char* kModule = "Parameter";
constexpr const char* kMenu = "Tab_s_output_limits";
constexpr const char* kDisplay = "PD_Tab_s_output_limits";

// The members are declared in dependency order: classes is built from classList, and dlg comes
// last, so it is constructed after the class registration and the rig exist. A fatal assertion in
// SetUp skips the test body, but GoogleTest still runs TearDown.
class DisplayDlgEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(rig.Ready());
    QWidget* page = nullptr;
    EXPECT_EQ(dlg->GetControlWindow(&page), S_OK);
    page->resize(640, 240);
    page->show();
    const kv::ComPtr<ISDKDDObjectID> menu = rig.OfflineId(kMenu);
    ASSERT_TRUE(menu);
    // The sink and the rig's objects are passed in here and belong to the fixture, so they must
    // outlive the dialog's use of them.
    ASSERT_EQ(dlg->Initialize(kModule, kMenu, kDisplay, rig.Model(), rig.ManagerUnknown(), rig.Processing(), menu.Get(),
                              &sink, nullptr, 0),
              S_OK);
    rig.Run();
  }
  void TearDown() override {
    EXPECT_EQ(dlg->Disconnect(), S_OK);
    // Drops the fixture's reference while sink, classes and rig are still alive. The flush follows
    // so that widgets queued for deletion go before those members do.
    dlg.Reset();
    kv::gui::FlushDeferredDeletes();
  }
  // Null covers two cases: the dialog has no item for the variable, or its control is of another
  // class than the edit control.
  CEditDisplayCtrl* Edit(const std::string& varId) const {
    CDisplayControl* item = dlg->Item(varId);
    return item ? dynamic_cast<CEditDisplayCtrl*>(item->Control()) : nullptr;
  }
  // The marker differs from the "?" that Stored returns, so a missing field and an unreadable
  // value cannot compare as equal.
  std::string Shown(const std::string& varId) const {
    CEditDisplayCtrl* edit = Edit(varId);
    return edit ? edit->InputField()->text().toStdString() : "<none>";
  }
  std::string Stored(const std::string& varId) {
    // The conversion result is dropped because the type check below decides: unless text ends up
    // as a VT_BSTR, the caller gets "?".
    Variant text;
    (void)VariantChangeType(text, rig.OfflineValue(varId), VT_BSTR);
    return text.Type() == VT_BSTR ? text.Bstr() : "?";
  }

  DeviceDisplayRig rig;
  std::vector<kv::ComClassInfo> classList = test::RealControlClasses();
  kv::gui::InProcessClasses classes{classList};
  kv::gui::test::RecordingFrameCommandSink sink;
  kv::ComPtr<CDisplayDlgControl> dlg = kv::MakeCom<CDisplayDlgControl>();
};

TEST_F(DisplayDlgEndToEnd, TheDisplayShowsTheOfflineValuesInEditFields) {
  ASSERT_EQ(dlg->Items().size(), 5u);
  for (const char* id : {"func1_lo_lo_lim", "func1_lo_lim", "func1_hi_lim", "func1_hi_hi_lim", "func1_alarm_hys"}) {
    ASSERT_NE(Edit(id), nullptr) << id;
    EXPECT_EQ(Shown(id), Stored(id)) << id;
  }
  // The loop proves that field and data set agree; this literal also pins the value itself, so two
  // equally wrong texts would not pass.
  EXPECT_EQ(Shown("func1_hi_lim"), "90");
  EXPECT_GT(dlg->Layout().labelWidth, 0);
  EXPECT_FALSE(kv::gui::test::GrabPng(dlg->Page()->parentWidget(), "display-dialog-end-to-end").empty());

  // At the size the page asks for, it needs no scroll bar and every item lies inside it.
  QWidget* page = dlg->Page()->parentWidget();
  page->resize(page->sizeHint());
  rig.Run();
  EXPECT_FALSE(dlg->Scroll().horizontal.shown);
  EXPECT_FALSE(dlg->Scroll().vertical.shown);
  for (CDisplayControl* item : dlg->Items()) {
    QWidget* row = item ? item->HostWidget() : nullptr;
    // Null items, items without a host widget and rows hidden within the page take no part in the
    // check.
    if (!row || !row->isVisibleTo(dlg->Page())) continue;
    EXPECT_TRUE(dlg->Page()->rect().contains(row->geometry()));
  }
}

TEST_F(DisplayDlgEndToEnd, AnEditTypedIntoAFieldIsWrittenToTheDataSet) {
  CEditDisplayCtrl* edit = Edit("func1_hi_lim");
  ASSERT_NE(edit, nullptr);
  QLineEdit* field = edit->InputField();
  SendFocus(field, true);
  // Clearing the field first matters, since the typed digits would otherwise join the text already
  // there, such as "90".
  field->selectAll();
  PressKey(field, Qt::Key_Delete);
  TypeText(field, "42.5");
  PressKey(field, Qt::Key_Return);
  rig.Run();
  // Checked while the field still has the focus, so Return alone must have caused the write. The
  // shown text is compared after the focus has left.
  EXPECT_EQ(Stored("func1_hi_lim"), "42.5");
  SendFocus(field, false);
  rig.Run();
  EXPECT_EQ(Shown("func1_hi_lim"), "42.5");
  EXPECT_FALSE(kv::gui::test::GrabPng(dlg->Page()->parentWidget(), "display-dialog-end-to-end-written").empty());
}

}  // namespace
}  // namespace kv::fparts
