// The trend page's pure parts: the viewer model, the zoom and fit maths, the axis optimisation,
// the layout and the printout request.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paramcontrols/BRVErrors.h"
#include "stdpages/TrendModel.h"

namespace kv::stdpages {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TrendMath, IsNaNIsTrueForEveryNonFiniteValue) {
  const struct {
    double v;
    bool nan;
  } cases[] = {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-0.0, false},
               {std::numeric_limits<double>::max(), false}, {std::numeric_limits<double>::denorm_min(), false}};
  for (const auto& c : cases) EXPECT_EQ(IsNaN(c.v), c.nan) << c.v;
}

TEST(TrendMath, ScaleRawMultipliesOrKeepsTheRawValue) {
  const double two = 2, huge = 1e308, half = 0.5;
  const struct {
    double raw;
    const double* factor;
    double out;
  } cases[] = {{3, &two, 6}, {3, nullptr, 3}, {1e308, &huge, 1e308}, {-4, &half, -2}, {0, &huge, 0}};
  for (const auto& c : cases) EXPECT_EQ(ScaleRaw(c.raw, c.factor), c.out) << c.raw;
  EXPECT_TRUE(std::isnan(ScaleRaw(kNaN, &two)));
  EXPECT_EQ(ScaleRaw(kInf, &two), kInf);
}

TEST(TrendMath, OptimizeAxisFollowsTheDecadeRule) {
  const struct {
    double x, low, high;
    std::vector<double> mins, maxs;
    TrendRange limits, shown;
  } cases[] = {
      {37, 20, 45, {0}, {100}, {0, 100}, {0, 100}},
      {-3, -5, -1, {}, {}, {-1000000, 1000000}, {-10, 0}},
      {5, -20, 8, {}, {}, {-1000000, 1000000}, {-100, 10}},
      {0, 0, 0, {}, {}, {-1000000, 1000000}, {-50, 50}},          // Ref 0: no decade, equal show
      {0, 0, 0, {-5}, {5}, {-5, 5}, {-5, 5}},                      // equal show takes the limits
      {7, kNaN, kNaN, {kNaN}, {20}, {7, 20}, {0, 10}},             // empty curve, an open bound
      {0.5, 0.2, 0.5, {}, {}, {-1000000, 1000000}, {0, 1}},
  };
  for (const auto& c : cases) {
    const AxisFit fit = OptimizeAxis(c.x, c.low, c.high, c.mins, c.maxs);
    ASSERT_TRUE(fit.hasResult);
    EXPECT_EQ(fit.limits.min, c.limits.min) << c.x;
    EXPECT_EQ(fit.limits.max, c.limits.max) << c.x;
    EXPECT_DOUBLE_EQ(fit.shown.min, c.shown.min) << c.x;
    EXPECT_DOUBLE_EQ(fit.shown.max, c.shown.max) << c.x;
  }
  EXPECT_FALSE(OptimizeAxis(kNaN, 0, 1, {}, {}).hasResult);
  EXPECT_FALSE(OptimizeAxis(kInf, 0, 1, {}, {}).hasResult);
}

TEST(TrendMath, ZoomScalesTheHalfWidthAboutTheCentre) {
  const struct {
    TrendRange in;
    double f;
    TrendRange out;
  } cases[] = {{{0, 100}, 0.5, {25, 75}}, {{0, 100}, 5, {-200, 300}}, {{7, 7}, 5, {7, 7}},
               {{10, 0}, 2, {15, -5}}, {{-10, 30}, 0.2, {6, 14}}};
  for (const auto& c : cases) {
    const TrendRange r = ZoomRange(c.in, c.f);
    EXPECT_DOUBLE_EQ(r.min, c.out.min);
    EXPECT_DOUBLE_EQ(r.max, c.out.max);
  }
  const TrendRange back = ZoomRange(ZoomRange({3.25, 91.5}, 0.5), 2);
  EXPECT_NEAR(back.min, 3.25, 1e-12);
  EXPECT_NEAR(back.max, 91.5, 1e-12);
}

TEST(TrendMath, LayoutPlacesTheButtonsAndHidesTheViewerOnATinyPage) {
  const TrendLayout l = LayoutTrendPage(200, 150, 20, 20);
  EXPECT_EQ(l.buttons[kBtnLoop].left, 90);
  EXPECT_EQ(l.buttons[kBtnZoomM2].left, 70);
  EXPECT_EQ(l.buttons[kBtnZoomM5].left, 50);
  EXPECT_EQ(l.buttons[kBtnZoomP2].left, 110);
  EXPECT_EQ(l.buttons[kBtnZoomP5].left, 130);
  EXPECT_EQ(l.buttons[kBtnLoop].top, 130);
  EXPECT_EQ((l.buttons[kBtnConfig]), (TrendRect{0, 0, 20, 20}));
  EXPECT_EQ((l.buttons[kBtnAssignment]), (TrendRect{0, 20, 20, 20}));
  EXPECT_EQ((l.buttons[kBtnVHOptimize]), (TrendRect{0, 130, 20, 20}));
  EXPECT_EQ((l.buttons[kBtnVOptimize]), (TrendRect{0, 110, 20, 20}));
  EXPECT_EQ((l.buttons[kBtnYScOpti]), (TrendRect{0, 90, 20, 20}));
  EXPECT_EQ((l.buttons[kBtnHOptimize]), (TrendRect{20, 130, 20, 20}));
  EXPECT_TRUE(l.viewerVisible);
  EXPECT_EQ(l.viewer, (TrendRect{20, 0, 180, 130}));
  for (auto [w, h] : {std::pair{20, 300}, std::pair{300, 20}, std::pair{5, 5}, std::pair{0, 0}})
    EXPECT_FALSE(LayoutTrendPage(w, h, 20, 20).viewerVisible) << w << "x" << h;
  EXPECT_TRUE(LayoutTrendPage(21, 21, 20, 20).viewerVisible);
}

TEST(TrendMath, PrintTypeParsing) {
  const struct {
    int32_t function;
    const char* type;
    bool handled, sizeOk;
    const char* upper;
    int32_t w, h;
  } cases[] = {
      {10007, "BMP,640,480", true, true, "BMP", 640, 480},
      {10007, "bmp, 640 , 480 ", true, true, "BMP", 640, 480},
      {10007, " EMF,100,100", true, true, " EMF", 100, 100},
      {10007, "EMF,2.5,3.5", true, true, "EMF", 2, 4},
      {10007, "BMP,0,480", true, false, "BMP", 0, 480},
      {10007, "BMP,640,10001", true, false, "BMP", 640, 10001},
      {10007, "BMP,640", false, false, "", 0, 0},
      {10007, "BMP,640,480,1", false, false, "", 0, 0},
      {10008, "BMP,640,480", false, false, "", 0, 0},
  };
  for (const auto& c : cases) {
    const PrintRequest r = ParsePrintType(c.function, c.type);
    EXPECT_EQ(r.handled, c.handled) << c.type;
    EXPECT_EQ(r.sizeOk, c.sizeOk) << c.type;
    if (!c.handled) continue;
    EXPECT_EQ(r.type, c.upper);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
  }
  for (auto [type, number] : {std::pair{"BMP,x,480", 13}, std::pair{"BMP,640,", 13}, std::pair{"BMP,3000000000,1", 6}}) {
    try {
      (void)ParsePrintType(10007, type);
      ADD_FAILURE() << type;
    } catch (const kv::brv::BRVError& e) {
      EXPECT_EQ(e.Number(), number) << type;
    }
  }
}

TEST(TrendModelTest, GapsExtentsAndDataRanges) {
  TrendModel m;
  m.Curve(0).scale = 1;
  m.Curve(1).scale = 1;
  EXPECT_TRUE(std::isnan(m.CurveExtent(0).lowest));
  EXPECT_EQ(m.AxisDataRange(1).min, 0);  // no points: the shown range
  EXPECT_EQ(m.AxisDataRange(1).max, 50);
  m.SetCurveValue(0, 4);
  m.AppendAt(0, 10);
  m.SetCurveInvalid(0, true);
  EXPECT_EQ(m.CurveInvalid(0), -1);
  m.AppendAt(0, 11);
  EXPECT_EQ(m.CurveInvalid(0), -1);  // the last point is a gap
  m.SetCurveValue(0, -2);
  EXPECT_EQ(m.CurveInvalid(0), -1);  // until a valid point has followed
  m.AppendAt(0, 12);
  EXPECT_EQ(m.CurveInvalid(0), 0);
  m.SetCurveValue(1, 9);
  m.AppendAt(1, 9);
  const TrendExtent e = m.CurveExtent(0);
  EXPECT_EQ(e.earliest, 10);
  EXPECT_EQ(e.latest, 12);
  EXPECT_EQ(e.lowest, -2);
  EXPECT_EQ(e.highest, 4);
  EXPECT_FALSE(m.Curve(0).points[1].valid);
  EXPECT_EQ(m.AxisDataRange(1).min, -2);
  EXPECT_EQ(m.AxisDataRange(1).max, 9);
  EXPECT_EQ(m.TimeDataRange().min, 9);
  EXPECT_EQ(m.TimeDataRange().max, 12);
  EXPECT_TRUE(m.AxisInUse(1));
  EXPECT_FALSE(m.AxisInUse(2));
  m.Curve(0).visible = false;
  m.Curve(1).scale = 0;
  EXPECT_FALSE(m.AxisInUse(1));
  m.ClearCurve(0);
  EXPECT_TRUE(m.Curve(0).points.empty());
  EXPECT_THROW(m.Curve(12), std::out_of_range);
  EXPECT_THROW(m.Axis(0), std::out_of_range);
}

TEST(TrendModelTest, KeepsAtMostTheCapAndFollowsTheNewestPoint) {
  TrendModel m;
  m.Curve(2).scale = 3;
  for (size_t i = 0; i < kTrendPointCap + 5; ++i) {
    m.SetCurveValue(2, static_cast<double>(i));
    m.AppendAt(2, 1000.0 + static_cast<double>(i));
  }
  ASSERT_EQ(m.Curve(2).points.size(), kTrendPointCap);
  EXPECT_EQ(m.Curve(2).points.front().value, 5);
  const double span = m.TimeRange().max - m.TimeRange().min;
  EXPECT_EQ(m.TimeRange().max, 1000.0 + kTrendPointCap + 4);
  EXPECT_NEAR(span, 60.0 / 86400.0, 1e-9);
}

TEST(TrendModelTest, RestoreViewGivesRangesFlagsAndMarkersBack) {
  TrendModel m;
  m.Axis(2).shown = {1, 2};
  m.TimeRange() = {5, 6};
  m.Curve(3).marker = -1;
  const int16_t saved = m.SaveView();
  m.Axis(2).shown = {7, 8};
  m.TimeRange() = {0, 1};
  m.Curve(3).marker = 3;
  m.View().ruler = false;
  m.View().borderStyle = 0;
  ASSERT_TRUE(m.RestoreView(saved, true));
  EXPECT_EQ(m.Axis(2).shown.min, 1);
  EXPECT_EQ(m.TimeRange().max, 6);
  EXPECT_EQ(m.Curve(3).marker, -1);
  EXPECT_TRUE(m.View().ruler);
  EXPECT_EQ(m.View().borderStyle, 1);
  EXPECT_FALSE(m.RestoreView(saved, true));  // discarded
}

TEST(TrendModelTest, OleDates) {
  EXPECT_EQ(OleDate(1899, 12, 30, 0, 0, 0, 0), 0);
  EXPECT_EQ(OleDate(2000, 1, 1, 0, 0, 0, 0), 36526);
  EXPECT_DOUBLE_EQ(OleDate(2000, 1, 1, 12, 0, 0, 0), 36526.5);
}

}  // namespace
}  // namespace kv::stdpages
