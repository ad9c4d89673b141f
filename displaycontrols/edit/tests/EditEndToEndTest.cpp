// An edit field bound through the real SDK manager and the description reader to the device
// package's offline data set: a typed float written on Enter lands in the data set and is shown;
// a text outside the variable's ranges is refused and the data set keeps its value.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "displaycontrols/edit/CEditDisplayCtrl.h"
#include "displaycontrols/edit/EditState.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/sdk/tests/SdkFakes.h"

namespace {

using namespace kv::display;
using kv::display::test::DeviceDisplayRig;
using kv::display::test::PressKey;
using kv::display::test::RecordingDisplayCtrl;
using kv::display::test::SendFocus;
using kv::display::test::TypeText;

// An alarm limit of the function block: a float with the output unit and the output range
// (0 .. 100 by default) as its limits.
constexpr const char* kLimit = "func1_hi_lim";
constexpr const char* kLimitMenu = "Tab_s_output_limits";

std::string Text(const QLabel* label) { return label->text().toStdString(); }
std::string FieldText(const CEditDisplayCtrl& ctrl) { return ctrl.InputField()->text().toStdString(); }

// The parameter: whether the menu was started first, as a display dialog does (without it the
// processing writes the variable directly).
class EditEndToEnd : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    ASSERT_TRUE(rig.Ready());
    EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
    EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_VARIABLE, kv::guixml::TYPE_DD_FLOAT, CONTROL_EDIT), S_OK);
    const kv::ComPtr<ISDKDDObjectID> menu = rig.OfflineId(kLimitMenu);
    ASSERT_TRUE(menu);
    EXPECT_EQ(ctrl->SetDDMenuID(menu.Get(), kLimitMenu, kv::dtm::kAccessOffline), S_OK);
    ASSERT_EQ(ctrl->SetVariableInfo(kLimit, "", "", 0, "", "", rig.Model(), rig.ManagerUnknown(), rig.Processing(),
                                    kv::dtm::kAccessOffline),
              S_OK);
    EXPECT_EQ(ctrl->SetLayout(150, 90, 40), S_OK);
    EXPECT_EQ(ctrl->EnableObservers(kv::dtm::kAccessOffline), S_OK);
    rig.Run();
  }
  void TearDown() override {
    EXPECT_EQ(ctrl->Disconnect(), S_OK);
    ctrl = nullptr;
    kv::gui::FlushDeferredDeletes();
  }
  std::string Stored() { return RecordingDisplayCtrl::Text(rig.OfflineValue(kLimit)); }
  // Focus, a new text, then Enter.
  void Enter(const std::string& text) {
    QLineEdit* field = ctrl->InputField();
    SendFocus(field, true);
    field->selectAll();
    PressKey(field, Qt::Key_Delete);
    TypeText(field, text);
  }

  DeviceDisplayRig rig;
  kv::ComPtr<test::RecordingDisplayDlg> owner = kv::MakeCom<test::RecordingDisplayDlg>();
  kv::ComPtr<CEditDisplayCtrl> ctrl = kv::MakeCom<CEditDisplayCtrl>();
};

TEST_P(EditEndToEnd, EnterWritesTheTypedFloatIntoTheDataSetAndShowsIt) {
  if (GetParam()) {
    auto started = kv::MakeCom<kv::sdktest::RecordingAsyncStatus>();
    ASSERT_EQ(rig.Processing()->StartMenu(rig.OfflineId(kLimitMenu).Get(), started.Get()), S_OK);
    rig.Run();
    ASSERT_EQ(started->status, 5);
    ASSERT_EQ(RecordingDisplayCtrl::Text(started->value), "-1") << "started";
  }
  EXPECT_EQ(Stored(), "90");
  EXPECT_EQ(FieldText(*ctrl), "90");
  EXPECT_EQ(Text(ctrl->UnitWindow()), "%");
  EXPECT_EQ(ctrl->ValueToolTipRanges(), "Range:0 .. 100");

  Enter("42.5");
  EXPECT_EQ(ctrl->InputHint(), "Press Enter to confirm");
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->InputHintWindow(), "edit-end-to-end-hint").empty());
  PressKey(ctrl->InputField(), Qt::Key_Return);
  EXPECT_TRUE(ctrl->WritePending());
  rig.Run();
  EXPECT_FALSE(ctrl->WritePending()) << "the processing reported the write's outcome";
  EXPECT_EQ(Stored(), "42.5");
  EXPECT_EQ(FieldText(*ctrl), "42.5");
  SendFocus(ctrl->InputField(), false);
  rig.Run();
  EXPECT_EQ(FieldText(*ctrl), "42.5");
  EXPECT_EQ(Text(ctrl->UnitWindow()), "%");
  EXPECT_FALSE(
      kv::gui::test::GrabPng(ctrl->Widget(), GetParam() ? "edit-end-to-end-written-in-menu" : "edit-end-to-end-written")
          .empty());
}

TEST_F(EditEndToEnd, AnOutOfRangeTextIsRefusedAndTheDataSetKeepsItsValue) {
  Enter("150");
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), kEditStateRefused);
  EXPECT_NE(ctrl->InputHint().find("0 .. 100"), std::string::npos) << ctrl->InputHint();
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "edit-end-to-end-refused").empty());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->InputHintWindow(), "edit-end-to-end-refused-hint").empty());
  PressKey(ctrl->InputField(), Qt::Key_Return);
  EXPECT_FALSE(ctrl->WritePending());
  SendFocus(ctrl->InputField(), false);
  rig.Run();
  EXPECT_EQ(Stored(), "90");
  EXPECT_EQ(FieldText(*ctrl), "90");
}

INSTANTIATE_TEST_SUITE_P(Menu, EditEndToEnd, ::testing::Bool());

}  // namespace
