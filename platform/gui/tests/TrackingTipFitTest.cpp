// A tip shown fitted to its text: the label's own layout decides the size.

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <string>

#include "platform/gui/TrackingTip.h"

namespace {

TEST(TrackingTipFit, ShortTextOnOneLineLongTextWrapsAtTheMaximumWidth) {
  kv::gui::TrackingTip tip;
  tip.SetMaxWidth(270);
  tip.SetText("Press Enter to confirm");
  tip.ShowFittedAt(QPoint(10, 10));
  auto* label = static_cast<QLabel*>(tip.Widget());
  ASSERT_TRUE(tip.IsVisible());
  const int oneLine = label->height();
  EXPECT_EQ(label->heightForWidth(label->width()), oneLine);  // nothing wraps out of sight
  EXPECT_LT(label->width(), 270);

  tip.SetText(std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z'));
  tip.ShowFittedAt(QPoint(10, 10));
  EXPECT_EQ(label->width(), 270);
  EXPECT_GT(label->height(), oneLine);
  EXPECT_EQ(label->heightForWidth(label->width()), label->height());
}

}  // namespace
