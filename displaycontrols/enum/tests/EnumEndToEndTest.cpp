// An enumeration bound through the real SDK manager and the description reader to the device
// package's offline data set: a new entry chosen from the open list (at once, or at Enter with
// confirmation) lands in the data set as the entry's value, and the control shows the entry's text.

#include <gtest/gtest.h>

#include <QComboBox>

#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "displaycontrols/enum/CEnumDisplayCtrl.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::display;
using kv::display::test::DeviceDisplayRig;
using kv::display::test::PressKey;
using kv::display::test::RecordingDisplayCtrl;
using kv::display::test::SendFocus;

// The sensor's O-ring material: PTFE 10, Viton 11 (the default), Buna-N 12, ...
constexpr const char* kMaterial = "trans1_sensor_o_ring_mat";
constexpr const char* kSensorMenu = "Tab_s_const_design_sensor";

struct ChoiceCase {
  bool confirmation;  // with it, the choice waits for Enter
  const char* grab;
};

class EnumEndToEnd : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(EnumEndToEnd, AChosenEntryLandsInTheDataSetAndIsShown) {
  const ChoiceCase& c = GetParam();
  DeviceDisplayRig rig;
  ASSERT_TRUE(rig.Ready());
  auto owner = kv::MakeCom<test::RecordingDisplayDlg>();
  auto ctrl = kv::MakeCom<CEnumDisplayCtrl>();
  EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
  EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_VARIABLE, kv::guixml::TYPE_DD_ENUM16, CONTROL_COMBO), S_OK);
  EXPECT_EQ(ctrl->SetDisplayConfirmation(c.confirmation), S_OK);
  const kv::ComPtr<ISDKDDObjectID> menu = rig.OfflineId(kSensorMenu);
  ASSERT_TRUE(menu);
  EXPECT_EQ(ctrl->SetDDMenuID(menu.Get(), kSensorMenu, kv::dtm::kAccessOffline), S_OK);
  ASSERT_EQ(ctrl->SetVariableInfo(kMaterial, "", "", 0, "", "", rig.Model(), rig.ManagerUnknown(), rig.Processing(),
                                  kv::dtm::kAccessOffline),
            S_OK);
  int32_t label = 0, value = 0, unit = 0, height = 0;
  EXPECT_EQ(ctrl->GetDimension(&label, &value, &unit, &height), S_OK);
  EXPECT_EQ(ctrl->SetLayout(std::max(label, 150), std::max(value, 90), std::max(unit, 40)), S_OK);
  EXPECT_EQ(ctrl->EnableObservers(kv::dtm::kAccessOffline), S_OK);
  rig.Run();
  QComboBox* combo = ctrl->ComboBox();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(RecordingDisplayCtrl::Text(rig.OfflineValue(kMaterial)), "11");
  EXPECT_EQ(combo->currentText().trimmed().toStdString(), "Viton");

  const int bunaN = combo->findText("Buna-N", Qt::MatchEndsWith);
  ASSERT_GE(bunaN, 0);
  SendFocus(combo, true);
  combo->setCurrentIndex(bunaN);  // a choice from the open list
  emit combo->activated(bunaN);
  if (c.confirmation) {
    rig.Run();
    EXPECT_FALSE(ctrl->WritePending());
    EXPECT_EQ(RecordingDisplayCtrl::Text(rig.OfflineValue(kMaterial)), "11") << "not before Enter";
    ASSERT_TRUE(ctrl->HintShown());
    EXPECT_EQ(ctrl->HintText(), "Press Enter to confirm");
    EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->HintWindow(), "enum-end-to-end-confirmation-hint").empty());
    PressKey(combo, Qt::Key_Return);
  }
  EXPECT_TRUE(ctrl->WritePending());
  rig.Run();
  EXPECT_FALSE(ctrl->WritePending()) << "the processing reported the write's outcome";
  EXPECT_EQ(RecordingDisplayCtrl::Text(rig.OfflineValue(kMaterial)), "12");
  EXPECT_EQ(combo->currentText().trimmed().toStdString(), "Buna-N");
  SendFocus(combo, false);
  rig.Run();
  EXPECT_EQ(combo->currentText().trimmed().toStdString(), "Buna-N");
  EXPECT_EQ(ctrl->LastShownValue(), 12);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), c.grab).empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  ctrl = nullptr;
  kv::gui::FlushDeferredDeletes();
}

INSTANTIATE_TEST_SUITE_P(Confirmation, EnumEndToEnd,
                         ::testing::Values(ChoiceCase{false, "enum-end-to-end-written"},
                                           ChoiceCase{true, "enum-end-to-end-confirmed"}));

}  // namespace
