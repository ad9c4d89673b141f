// Static display controls bound through the real SDK manager and the description reader to the
// device package's offline data set: value, unit and state shown, and a written value followed.

#include <gtest/gtest.h>

#include <QLabel>

#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "displaycontrols/static/CStaticDisplayCtrl.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::display;
using kv::display::test::DeviceDisplayRig;

std::string Text(QLabel* label) { return label->text().toStdString(); }

TEST(StaticEndToEnd, ShowsTheDataSetAndFollowsAWrite) {
  DeviceDisplayRig rig;
  ASSERT_TRUE(rig.Ready());
  auto owner = kv::MakeCom<test::RecordingDisplayDlg>();
  auto ctrl = kv::MakeCom<CStaticDisplayCtrl>();
  EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
  EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_VARIABLE, kv::guixml::TYPE_DD_FLOAT, CONTROL_STATIC), S_OK);
  ASSERT_EQ(ctrl->SetVariableInfo("trans1_cal_point_hi", "", "", 0, "", "", rig.Model(), rig.ManagerUnknown(),
                                  rig.Processing(), kv::dtm::kAccessOffline),
            S_OK);
  EXPECT_EQ(ctrl->SetLayout(150, 90, 40), S_OK);
  EXPECT_EQ(ctrl->EnableObservers(kv::dtm::kAccessOffline), S_OK);
  rig.Run();
  // The reader's label, the data set's value and unit, the engine's state of a value never written.
  EXPECT_EQ(Text(ctrl->LabelWindow()), "Upper Calibration Point: ");
  EXPECT_EQ(Text(ctrl->ValueWindow()), " 0");
  EXPECT_EQ(Text(ctrl->UnitWindow()), "inH2O");
  const int32_t initialState = ctrl->StateIconWindow()->StateIndex();
  EXPECT_EQ(initialState, 3);

  // A value written through the manager's processing lands in the data set; the control follows.
  const auto [status, result] = rig.Write("trans1_cal_point_hi", Variant(123.5f));
  EXPECT_EQ(status, 5);
  EXPECT_NE(test::RecordingDisplayCtrl::Text(result), "0") << "written";
  EXPECT_EQ(test::RecordingDisplayCtrl::Text(rig.OfflineValue("trans1_cal_point_hi")), "123.5");
  rig.Run();
  EXPECT_EQ(Text(ctrl->ValueWindow()), " 123.5");
  EXPECT_EQ(Text(ctrl->UnitWindow()), "inH2O");
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 2) << "the changed value's state";
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "static-end-to-end").empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  ctrl = nullptr;
  kv::gui::FlushDeferredDeletes();
}

}  // namespace
