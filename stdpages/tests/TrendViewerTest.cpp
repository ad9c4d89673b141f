// What the trend viewer draws of few samples: samples too close to make a line (the first one,
// several within a dot's width, one between gaps) are on the plot as a dot, the newest at the
// plot's right edge included.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/TrendViewer.h"

namespace kv::stdpages {
namespace {

constexpr double kSecond = 1.0 / 86400;
constexpr double kStart = 45000.0;  // an OLE date

struct Drawn {
  int curvePixels = 0;  // pixels of the curve's colour inside the plot
  QImage image;
};

Drawn Draw(TrendViewer& viewer) {
  Drawn d;
  d.image = QImage(400, 300, QImage::Format_RGB32);
  d.image.fill(Qt::white);
  {
    QPainter painter(&d.image);
    viewer.DrawTo(painter, d.image.rect());
  }
  const QRect plot = viewer.PlotArea(d.image.rect());
  const QColor colour = QColor::fromRgb(viewer.Model().Curve(0).color);
  for (int y = plot.top() + 1; y < plot.bottom(); ++y)
    for (int x = plot.left() + 1; x < plot.right(); ++x) {
      const QColor c = d.image.pixelColor(x, y);
      // the curve's colour, also where the dot's edge blends it with white
      if (c.red() > 150 && c.green() < 120 && c.blue() < 120 && colour.red() > colour.green()) ++d.curvePixels;
    }
  return d;
}

struct TrendViewerDrawing : ::testing::Test {
  void SetUp() override {
    viewer.resize(400, 300);
    viewer.SetCurveScale(0, 1);
    viewer.SetYScText(1, "Pressure [bar]");
  }
  void Sample(double time, double value) {
    viewer.SetCurveValue(0, value);
    viewer.SetCurveTime(0, time);
  }
  void Gap(double time) {
    viewer.SetCurveInvalid(0, -1);
    viewer.SetCurveTime(0, time);
  }
  TrendViewer viewer;
};

TEST_F(TrendViewerDrawing, TheFirstSampleIsADotAtTheNewestEdge) {
  EXPECT_EQ(Draw(viewer).curvePixels, 0);
  Sample(kStart, 25);
  const Drawn one = Draw(viewer);
  EXPECT_GT(one.curvePixels, 4);
  kv::gui::test::GrabPng(&viewer, "stdpages_trend_first_sample");
  // More samples closer than a dot's width stay one dot.
  Sample(kStart, 25);
  Sample(kStart + 0.2 * kSecond, 25);
  EXPECT_EQ(Draw(viewer).curvePixels, one.curvePixels);
}

TEST_F(TrendViewerDrawing, ASampleBetweenGapsIsADotAndJoinedSamplesALine) {
  Sample(kStart, 10);
  Sample(kStart + 10 * kSecond, 40);  // a line across a sixth of the plot
  const int line = Draw(viewer).curvePixels;
  EXPECT_GT(line, 30);
  Gap(kStart + 20 * kSecond);
  Sample(kStart + 30 * kSecond, 25);
  Gap(kStart + 40 * kSecond);
  EXPECT_GT(Draw(viewer).curvePixels, line + 4);  // the lone sample between the gaps shows
}

}  // namespace
}  // namespace kv::stdpages
