// The trend page's pure parts: the viewer model, the zoom and fit maths, the axis optimisation,
// the layout and the printout request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "paramcontrols/BRVErrors.h"
#include "stdpages/TrendModel.h"

namespace kv::stdpages {
namespace {

// Checks the trend functions and the TrendModel class with literal inputs and literal results,
// without a page or a viewer widget. The table tests run their rows through one loop, often with
// the input or a trace label in the message to tell which row failed. The model tests run a new
// TrendModel through a sequence in which order counts: a value or a gap is set first and becomes a
// point with the next append.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An infinity counts as NaN here, so this one check covers every double that is not finite, while
// the largest and the smallest positive double still pass as numbers.
TEST(TrendMath, IsNaNIsTrueForEveryNonFiniteValue) {
  const struct {
    double v;
    bool nan;
  } cases[] = {{kNaN, true},
               {kInf, true},
               {-kInf, true},
               {0, false},
               {-0.0, false},
               {std::numeric_limits<double>::max(), false},
               {std::numeric_limits<double>::denorm_min(), false}};
  for (const auto& c : cases) EXPECT_EQ(IsNaN(c.v), c.nan) << c.v;
}

// A null factor means no scaling. When the product overflows, as with 1e308 times 1e308, the raw
// value comes back instead of infinity; zero times the same factor stays in range and gives 0.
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

// The ends of the shown range widen to a power of ten or to zero: in the third case the low of -20
// goes to -100 and the high of 8 to 10. The minimum and maximum lists give the limits, which fall
// back to -1000000 and 1000000 when the lists are empty.
TEST(TrendMath, OptimizeAxisFollowsTheDecadeRule) {
  const struct {
    double x, low, high;
    std::vector<double> mins, maxs;
    TrendRange limits, shown;
  } cases[] = {
      {37, 20, 45, {0}, {100}, {0, 100}, {0, 100}},
      {-3, -5, -1, {}, {}, {-1000000, 1000000}, {-10, 0}},
      {5, -20, 8, {}, {}, {-1000000, 1000000}, {-100, 10}},
      {0, 0, 0, {}, {}, {-1000000, 1000000}, {-50, 50}},  // Ref 0: no decade, equal show
      {0, 0, 0, {-5}, {5}, {-5, 5}, {-5, 5}},             // equal show takes the limits
      {7, kNaN, kNaN, {kNaN}, {20}, {7, 20}, {0, 10}},    // empty curve, an open bound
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
  // A reference that is not finite gives no result at all, even with usable extents, whereas the
  // NaN extents of an empty curve are accepted above.
  EXPECT_FALSE(OptimizeAxis(kNaN, 0, 1, {}, {}).hasResult);
  EXPECT_FALSE(OptimizeAxis(kInf, 0, 1, {}, {}).hasResult);
}

// The half width keeps its sign, so a reversed range stays reversed: 10 to 0 has centre 5 and half
// width -5, and factor 2 gives 15 to -5. A factor below 1 zooms in and one above 1 zooms out.
TEST(TrendMath, ZoomScalesTheHalfWidthAboutTheCentre) {
  const struct {
    TrendRange in;
    double f;
    TrendRange out;
  } cases[] = {{{0, 100}, 0.5, {25, 75}},
               {{0, 100}, 5, {-200, 300}},
               {{7, 7}, 5, {7, 7}},
               {{10, 0}, 2, {15, -5}},
               {{-10, 30}, 0.2, {6, 14}}};
  for (const auto& c : cases) {
    const TrendRange r = ZoomRange(c.in, c.f);
    EXPECT_DOUBLE_EQ(r.min, c.out.min);
    EXPECT_DOUBLE_EQ(r.max, c.out.max);
  }
  const TrendRange back = ZoomRange(ZoomRange({3.25, 91.5}, 0.5), 2);
  EXPECT_NEAR(back.min, 3.25, 1e-12);
  EXPECT_NEAR(back.max, 91.5, 1e-12);
}

// The value axis: a flat signal gets a margin around it, every tick reads differently, steps are
// 1, 2 or 5 times a power of ten with the decimals they need; long texts take the exponent form.
TEST(TrendMath, ValueAxisScaleSpansAReadableRangeWithDistinctTicks) {
  constexpr double kMax = std::numeric_limits<double>::max();
  // The flat cases fit a margin of about a tenth on both sides: 21.5 less and plus 2.15 runs from
  // 19.35 to 23.65, and the multiples of step 1 inside are 20 to 23. A range too short for its
  // magnitude, such as 1 to 1 plus 1e-12, gets the step of a flat value, while 1 to 1.000001 is
  // still divided into steps of 2e-7.
  const struct {
    const char* what;
    TrendRange shown;
    double step;
    // In the exponent form the decimals follow each tick's own exponent: with step 5e-9, 9.5e-8
    // needs one decimal and 1.05e-7 needs two.
    std::vector<std::string> texts;  // empty: only the general rules are checked
  } cases[] = {
      {"flat output value", {1.013, 1.013}, 0.05, {"0.95", "1.00", "1.05", "1.10"}},
      {"flat auxiliary value", {21.5, 21.5}, 1, {"20", "21", "22", "23"}},
      {"flat zero", {0, 0}, 0.5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
      {"flat negative", {-3, -3}, 0.1, {"-3.3", "-3.2", "-3.1", "-3.0", "-2.9", "-2.8", "-2.7"}},
      {"flat million", {1e6, 1e6}, 50000, {"900000", "950000", "1000000", "1050000", "1100000"}},
      {"flat large", {1.5e8, 1.5e8}, 5e6, {"1.35e8", "1.40e8", "1.45e8", "1.50e8", "1.55e8", "1.60e8", "1.65e8"}},
      {"flat tiny", {1e-7, 1e-7}, 5e-9, {"9.0e-8", "9.5e-8", "1.00e-7", "1.05e-7", "1.10e-7"}},
      {"slow ramp", {1.013, 1.0131}, 2e-5, {"1.01300", "1.01302", "1.01304", "1.01306", "1.01308", "1.01310"}},
      {"large range", {-1000, 250000}, 50000, {"0", "50000", "100000", "150000", "200000", "250000"}},
      {"default shown range", {0, 50}, 10, {"0", "10", "20", "30", "40", "50"}},
      {"tiny range at zero", {0, 1e-12}, 2e-13, {"0", "2e-13", "4e-13", "6e-13", "8e-13", "1.0e-12"}},
      {"tiny range at one", {1, 1 + 1e-12}, 0.05, {}},
      {"tiny range at a million", {1e6, 1e6 + 1e-4}, 50000, {}},
      {"a hair at one",
       {1, 1.000001},
       2e-7,
       {"1.0000000", "1.0000002", "1.0000004", "1.0000006", "1.0000008", "1.0000010"}},
      {"flat next to nothing", {1e-310, 1e-310}, 0.5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
      {"whole double line", {-kMax, kMax}, 1e308, {"-1e308", "0", "1e308"}},
      {"largest double", {kMax, kMax}, 5e306, {}},
      {"upside down", {10, 0}, 2, {"0", "2", "4", "6", "8", "10"}},
      {"open lower bound", {kNaN, 5}, 0.2, {"4.6", "4.8", "5.0", "5.2", "5.4"}},
      {"no bound", {kNaN, kInf}, 0.5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AxisScale scale = ValueAxisScale(c.shown);
    const double lo = std::min(scale.range.min, scale.range.max), hi = std::max(scale.range.min, scale.range.max);
    EXPECT_LT(lo, hi);
    // The orientation of the input is kept. A comparison with NaN is false, so an open bound must
    // give an upright range.
    EXPECT_EQ(scale.range.min > scale.range.max, c.shown.min > c.shown.max);
    for (double v : {c.shown.min, c.shown.max}) {
      if (!std::isfinite(v)) continue;
      EXPECT_LE(lo, v);
      EXPECT_GE(hi, v);
    }
    EXPECT_DOUBLE_EQ(scale.step, c.step);
    ASSERT_GE(scale.ticks.size(), 3u);
    EXPECT_LE(scale.ticks.size(), 8u);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < scale.ticks.size(); ++i) {
      const AxisTick& tick = scale.ticks[i];
      // Ticks are computed in floating point and may miss a bound slightly; the slack scales with
      // the step because the ranges differ by many orders of magnitude.
      EXPECT_GE(tick.value, lo - scale.step * 1e-6) << tick.text;
      EXPECT_LE(tick.value, hi + scale.step * 1e-6) << tick.text;
      if (i > 0) {
        EXPECT_NEAR(tick.value - scale.ticks[i - 1].value, scale.step, scale.step * 1e-6) << tick.text;
      }
      EXPECT_LE(tick.text.size(), 9u) << tick.text;
      EXPECT_EQ(std::count(texts.begin(), texts.end(), tick.text), 0) << tick.text << " twice";
      texts.push_back(tick.text);
    }
    if (!c.texts.empty()) {
      EXPECT_EQ(texts, c.texts);
    }
  }
}

// The time axis: a range of no length shows the minute from its start; parts shorter than a
// second read to the millisecond; no two ticks read the same.
TEST(TrendMath, TimeAxisScaleReadsDistinctClockTimes) {
  constexpr double kSecond = 1.0 / 86400;
  const double noon = OleDate(2000, 1, 1, 12, 0, 0, 0);
  // A microsecond is finer than millisecond texts can tell apart, so the expected axis is widened
  // to ten milliseconds around noon with ticks two milliseconds apart. Without a usable bound the
  // minute starts at 00:00:00.
  const struct {
    const char* what;
    TrendRange shown;
    std::vector<std::string> texts;
  } cases[] = {
      {"nothing recorded", {noon, noon}, {"12:00:00", "12:00:12", "12:00:24", "12:00:36", "12:00:48", "12:01:00"}},
      {"ten seconds",
       {noon, noon + 10 * kSecond},
       {"12:00:00", "12:00:02", "12:00:04", "12:00:06", "12:00:08", "12:00:10"}},
      {"two seconds",
       {noon, noon + 2 * kSecond},
       {"12:00:00.000", "12:00:00.400", "12:00:00.800", "12:00:01.200", "12:00:01.600", "12:00:02.000"}},
      {"a microsecond",
       {noon, noon + kSecond / 1e6},
       {"11:59:59.995", "11:59:59.997", "11:59:59.999", "12:00:00.001", "12:00:00.003", "12:00:00.005"}},
      {"upside down",
       {noon + 10 * kSecond, noon},
       {"12:00:00", "12:00:02", "12:00:04", "12:00:06", "12:00:08", "12:00:10"}},
      {"no time at all", {kNaN, kNaN}, {"00:00:00", "00:00:12", "00:00:24", "00:00:36", "00:00:48", "00:01:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AxisScale scale = TimeAxisScale(c.shown);
    // Unlike the value axis, the time axis is turned upright when its bounds arrive in reverse
    // order.
    EXPECT_LT(scale.range.min, scale.range.max);
    std::vector<std::string> texts;
    for (const AxisTick& tick : scale.ticks) texts.push_back(tick.text);
    EXPECT_EQ(texts, c.texts);
  }
}

// The zoom row is centred on the loop button: (200 - 20) / 2 gives its left edge of 90, and its
// neighbours follow in steps of one button width. The viewer gets what the left column and the
// bottom row leave over.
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
  // One pixel left in both directions is enough, whereas a page just as wide or as high as a
  // button leaves none.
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
  // Size parts that cannot be converted raise an error instead of reporting an unhandled request:
  // 13 for text or an empty part, 6 for 3000000000, which exceeds a 32-bit integer.
  for (auto [type, number] :
       {std::pair{"BMP,x,480", 13}, std::pair{"BMP,640,", 13}, std::pair{"BMP,3000000000,1", 6}}) {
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
  // Scale is the one-based number of the axis a curve is drawn on, so both curves share axis 1; 0
  // means no axis.
  m.Curve(0).scale = 1;
  m.Curve(1).scale = 1;
  EXPECT_TRUE(std::isnan(m.CurveExtent(0).lowest));
  EXPECT_EQ(m.AxisDataRange(1).min, 0);  // no points: the shown range
  EXPECT_EQ(m.AxisDataRange(1).max, 50);
  m.SetCurveValue(0, 4);
  m.AppendAt(0, 10);
  // The flag waits for the next append, which turns it into a gap at time 11. It reads as -1 when
  // set and 0 when clear.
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
  // The axis range joins the curves on it: -2 to 4 from curve 0 and 9 from curve 1.
  EXPECT_EQ(m.AxisDataRange(1).min, -2);
  EXPECT_EQ(m.AxisDataRange(1).max, 9);
  EXPECT_EQ(m.TimeDataRange().min, 9);
  EXPECT_EQ(m.TimeDataRange().max, 12);
  EXPECT_TRUE(m.AxisInUse(1));
  EXPECT_FALSE(m.AxisInUse(2));
  // A hidden curve and one without an axis both stop counting, so axis 1 has no user left.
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
  // Five points more than the cap push out the values 0 to 4, which leaves 5 at the front.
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
  // The second argument discards the saved view after use, so the same number fails the next time.
  ASSERT_TRUE(m.RestoreView(saved, true));
  EXPECT_EQ(m.Axis(2).shown.min, 1);
  EXPECT_EQ(m.TimeRange().max, 6);
  EXPECT_EQ(m.Curve(3).marker, -1);
  EXPECT_TRUE(m.View().ruler);
  EXPECT_EQ(m.View().borderStyle, 1);
  EXPECT_FALSE(m.RestoreView(saved, true));  // discarded
}

TEST(TrendModelTest, OleDates) {
  // Day zero of an OLE date is 30 December 1899, and the time of day is the fraction, so noon adds
  // 0.5.
  EXPECT_EQ(OleDate(1899, 12, 30, 0, 0, 0, 0), 0);
  EXPECT_EQ(OleDate(2000, 1, 1, 0, 0, 0, 0), 36526);
  EXPECT_DOUBLE_EQ(OleDate(2000, 1, 1, 12, 0, 0, 0), 36526.5);
}

}  // namespace
}  // namespace kv::stdpages
