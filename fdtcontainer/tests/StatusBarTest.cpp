/*
 * Drives the status bar control through its interface and reads the result from its child widgets,
 * found by their object names. Each test builds its own rig with a bar 200 pixels wide, so that
 * one percent is 2 pixels and the expected widths follow from the values put in. Visibility
 * depends on earlier calls, so the order of the puts in a test matters.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerServer.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// The interface pointer keeps the control for the length of the test; the widget pointer is a
// plain view of the control's widget and owns nothing.
struct StatusRig {
  StatusRig() {
    EXPECT_EQ(CreateStatusBar(nullptr, IctrlDTMStatus::kIid, status.ReleaseAndGetVoidAddressOf()), S_OK);
    QWidget* w = nullptr;
    EXPECT_EQ(kv::QueryAs<IWidgetControl>(status.Get())->GetWidget(&w), S_OK);
    widget = w;
    // The icon's side takes 38 pixels, which leaves 238 - 38 = 200 for the bar.
    widget->resize(238, 30);  // the bar is 200 pixels wide
    // A Qt child reports itself visible only if its parents are shown, so without this the checks
    // on visible children would fail.
    widget->show();
  }
  // Gives null for an unknown name, and the tests use the result directly, so the names must match
  // those in the control.
  QWidget* Child(const char* name) { return widget->findChild<QWidget*>(name); }
  kv::ComPtr<IctrlDTMStatus> status;
  QWidget* widget = nullptr;
};

TEST(StatusBar, HeightAndFill) {
  StatusRig rig;
  // The rig asked for a height of 30: the control keeps its own.
  EXPECT_EQ(rig.widget->height(), 22);
  EXPECT_EQ(rig.Child("picBar")->width(), 200);
  ASSERT_EQ(rig.status->put_Value(50), S_OK);
  EXPECT_TRUE(rig.Child("picProgress")->isVisible());
  EXPECT_EQ(rig.Child("picProgress")->width(), 100);
  ASSERT_EQ(rig.status->put_Value(150), S_OK);
  EXPECT_EQ(rig.Child("picProgress")->width(), 200);
  ASSERT_EQ(rig.status->put_Value(0), S_OK);
  EXPECT_FALSE(rig.Child("picProgress")->isVisible());
  // Comes before the value of 50, so the fill stays hidden because of the switch and not because
  // of the value 0 set before.
  ASSERT_EQ(rig.status->put_EnableProgressBar(false), S_OK);
  ASSERT_EQ(rig.status->put_Value(50), S_OK);
  EXPECT_FALSE(rig.Child("picProgress")->isVisible());
  ASSERT_EQ(rig.status->put_DoubleHeight(true), S_OK);
  EXPECT_EQ(rig.widget->height(), 44);
  // The bar now has its own row: 238 - 2 = 236 wide.
  EXPECT_EQ(rig.Child("picBar")->geometry(), QRect(1, 23, 236, 20));
}

TEST(StatusBar, AutoProgressSweeps) {
  StatusRig rig;
  ASSERT_EQ(rig.status->AutoProgress(nullptr), S_OK);
  EXPECT_TRUE(rig.Child("picAutoProgress")->isVisible());
  // Starts at 1 because the call above counts too: 200 calls bring the block back to position 0,
  // whose left edge is 0 - 26.
  for (int i = 1; i < 200; ++i) ASSERT_EQ(rig.status->AutoProgress(nullptr), S_OK);
  EXPECT_EQ(rig.Child("picAutoProgress")->geometry(), QRect(-26, 0, 32, 32));
  const Variant five(std::string(""));
  ASSERT_EQ(rig.status->AutoProgress(&five), S_OK);
  EXPECT_EQ(rig.Child("picAutoProgress")->x(), 10 - 26);
  // Text stops the block; a value of 0 or more keeps it stopped.
  ASSERT_EQ(rig.status->put_Text("Connected"), S_OK);
  EXPECT_FALSE(rig.Child("picAutoProgress")->isVisible());
  ASSERT_EQ(rig.status->put_Value(10), S_OK);
  ASSERT_EQ(rig.status->AutoProgress(nullptr), S_OK);
  EXPECT_FALSE(rig.Child("picAutoProgress")->isVisible());
}

TEST(StatusBar, TextsAndIcon) {
  StatusRig rig;
  ASSERT_EQ(rig.status->put_Text("Online"), S_OK);
  // The alternative text must not replace the text: get_Text below still returns "Online".
  ASSERT_EQ(rig.status->put_AltText("Uploading"), S_OK);
  ASSERT_EQ(rig.status->put_StatusIcon(3), S_OK);
  ASSERT_EQ(rig.status->put_Value(40), S_OK);
  kv::gui::test::GrabPng(rig.widget, "fdtcontainer_status_bar");
  std::string text;
  ASSERT_EQ(rig.status->get_Text(&text), S_OK);
  EXPECT_EQ(text, "Online");
  int32_t icon = 0;
  ASSERT_EQ(rig.status->get_StatusIcon(&icon), S_OK);
  EXPECT_EQ(icon, 3);
  ASSERT_EQ(rig.status->put_IconToolTipText("state"), S_OK);
  ASSERT_EQ(rig.status->get_IconToolTipText(&text), S_OK);
  EXPECT_EQ(text, "state");
}

}  // namespace
}  // namespace kv::fdtcontainer
