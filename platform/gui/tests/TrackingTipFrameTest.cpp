// A tip shown at its reckoned size holds its whole text: the framed label adds no indent.

#include <gtest/gtest.h>

#include <QLabel>

#include "platform/gui/TrackingTip.h"

namespace {

TEST(TrackingTipFrame, ShownTextNeedsNoMoreRoomThanTheTipHas) {
  const char* texts[] = {"1", "Press Enter to confirm",
                         "a rather long tool tip text that needs more than one line to be shown"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    kv::gui::TrackingTip tip;
    tip.SetMaxWidth(200);
    tip.SetText(text);
    tip.ShowAt(QPoint(10, 10));
    auto* label = static_cast<QLabel*>(tip.Widget());
    EXPECT_EQ(label->indent(), 0);
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());  // nothing wraps out of sight
  }
}

}  // namespace
