// Measuring texts in a widget's font.

#include <gtest/gtest.h>

#include <QFont>
#include <QWidget>

#include "displaycontrols/dtmobjects/TextMeasure.h"

namespace {

TEST(TextMeasure, EmptyIsZeroAndLongerIsWider) {
  QWidget parent;
  kv::dtm::CRichTextMeasure measure(&parent);
  // Both start at -1, a value no measurement gives, so that an output left unwritten can be told
  // from a written 0.
  int32_t width = -1, height = -1;
  EXPECT_EQ(measure.MeasureText(&width, &height, ""), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, -1);  // not written for an empty text
  int32_t shortWidth = 0, longWidth = 0;
  measure.MeasureText(&shortWidth, &height, "Pressure");
  measure.MeasureText(&longWidth, &height, "Pressure transmitter");
  EXPECT_GT(shortWidth, 0);
  EXPECT_GT(longWidth, shortWidth);
}

TEST(TextMeasure, ACompanionRaisesWidthAndHeight) {
  kv::dtm::CRichTextMeasure measure;
  int32_t alone = 0, height = 0;
  measure.MeasureText(&alone, &height, "ab");
  QFont big;
  // Far taller than the text's own font, so a height of 40 or more can only come from the
  // companion.
  big.setPixelSize(40);
  measure.SetCompanion(big, "a much longer companion text");
  int32_t width = 0;
  // Cleared so that the height check depends on the second measurement alone.
  height = 0;
  measure.MeasureText(&width, &height, "ab");
  EXPECT_GT(width, alone);
  EXPECT_GE(height, 40);
}

}  // namespace
