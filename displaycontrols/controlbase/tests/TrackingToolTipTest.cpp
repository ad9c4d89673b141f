// The tracking tool tip's display cycle on a fake pointer and a virtual clock.

#include <gtest/gtest.h>

#include <QWidget>

#include "displaycontrols/controlbase/TrackingToolTip.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using kv::display::CTrackingToolTip;
using kv::gui::test::Fakes;

class TrackingTip : public ::testing::Test {
protected:
  void SetUp() override {
    owner.setGeometry(100, 100, 120, 20);
    owner.show();
    tip.Create(&owner);
    tip.SetText("Pressure\\nof the sensor");
  }
  // Moves the virtual clock by one timer period, so one call is one tick of the tip's timer.
  void Tick() { loop.AdvanceTime(CTrackingToolTip::kPeriodMs); }

  // The tip is declared last because it takes the loop in its constructor; it is therefore
  // destroyed before its owner and the loop.
  kv::VirtualLoop loop;
  QWidget owner;
  CTrackingToolTip tip{4000, loop};
};

TEST_F(TrackingTip, ShowsAtTheSecondStillTickAndHidesAfterLeaving) {
  Fakes().cursor.MoveOver(&owner, QPoint(10, 10));
  tip.Relay();
  EXPECT_TRUE(tip.TimerRunning());
  Tick();  // the first tick takes the position
  Tick();
  EXPECT_FALSE(tip.IsShown());
  Fakes().cursor.MoveOver(&owner, QPoint(11, 11));  // one pixel: still resting
  Tick();
  ASSERT_TRUE(tip.IsShown());
  const QPoint pointer = owner.mapToGlobal(QPoint(11, 11));
  EXPECT_EQ(tip.TipWindow()->pos().y(), pointer.y() + CTrackingToolTip::kOffsetY);
  EXPECT_LE(tip.TipWindow()->width(), CTrackingToolTip::kMaxWidth + 20);

  // The owner starts at (100, 100), so this point is outside it. One tick both hides the tip and
  // stops the timer.
  Fakes().cursor.MoveTo(QPoint(0, 0));
  Tick();
  EXPECT_FALSE(tip.IsShown());
  EXPECT_FALSE(tip.TimerRunning());
}

// Moving from x 10 to 12 counts as motion. The third tick takes the new position, the fourth is
// the first still one, and the fifth shows the tip.
TEST_F(TrackingTip, AMoveOfTwoPixelsRestartsTheCount) {
  Fakes().cursor.MoveOver(&owner, QPoint(10, 10));
  tip.Relay();
  Tick();
  Tick();
  Fakes().cursor.MoveOver(&owner, QPoint(12, 10));
  Tick();
  Tick();
  EXPECT_FALSE(tip.IsShown());
  Tick();
  EXPECT_TRUE(tip.IsShown());
}

TEST_F(TrackingTip, TextsAndEscapes) {
  EXPECT_EQ(tip.Text(), "Pressure\nof the sensor");
  EXPECT_EQ(tip.DisplayText(), "Pressure\nof the sensor");
  tip.SetSecondText("0 to 10 bar");
  EXPECT_EQ(tip.DisplayText(), "Pressure\nof the sensor\r\n\r\n0 to 10 bar");
  // The second text is shown only behind a first one, so an empty first text hides both.
  tip.SetText("");
  EXPECT_EQ(tip.DisplayText(), "");
  // Without a tip window nothing runs.
  tip.Destroy();
  Fakes().cursor.MoveOver(&owner, QPoint(10, 10));
  // Relay would start the timer here if the tip window still existed.
  tip.Relay();
  EXPECT_FALSE(tip.TimerRunning());
}

}  // namespace
