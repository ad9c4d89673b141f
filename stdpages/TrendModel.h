#pragma once
// The trend viewer's data: up to twelve curves of time-stamped points (gaps included), six value
// axes and the time axis with their texts, limits and shown ranges, the display flags, and saved
// views. Painting only reads it. Times are OLE dates (days since 1899-12-30, fractions of a day).

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kv::stdpages {

inline constexpr int kTrendCurves = 12;
inline constexpr int kTrendAxes = 6;             // value axes 1..6
inline constexpr size_t kTrendPointCap = 10000;  // points kept per curve; the oldest go first

// An OLE date of a local calendar time (the viewer's DateTimeValue).
double OleDate(int year, int month, int day, int hour, int minute, int second, int millisecond);

struct TrendPoint {
  double time = 0;
  double value = 0;
  bool valid = true;  // false: the point is a gap
};

struct TrendExtent {
  double earliest, latest, lowest, highest;  // NaN for a curve without (valid) points
};

struct TrendRange {
  double min = 0, max = 0;
};

struct TrendAxis {
  std::string text;
  TrendRange limits{-1000000, 1000000};
  TrendRange shown{0, 50};
};

// The colour curve k (0 to kTrendCurves - 1) starts with, 0xRRGGBB.
uint32_t DefaultCurveColor(int k);

struct TrendCurve {
  std::deque<TrendPoint> points;  // oldest first
  std::string name;
  int32_t scale = 0;    // value axis 1..6 the curve is drawn on; 0: off
  int32_t marker = -1;  // point marker, -1 unset
  bool visible = true;  // the configuration dialog's choice
  uint32_t color = 0;   // 0xRRGGBB
  double nextValue = 0;
  bool nextInvalid = false;
};

// What SaveView captures: ranges, flags and markers.
struct TrendView {
  std::array<TrendAxis, kTrendAxes> axes;
  TrendRange time;
  std::array<int32_t, kTrendCurves> markers{};
  bool ruler = true, curveButtons = true, followModeButton = true, dockingScales = true, followMode = true;
  int16_t borderStyle = 1;
};

class TrendModel {
public:
  TrendModel();

  // ---- curves (index 0..11; others raise std::out_of_range)
  TrendCurve& Curve(int k);
  const TrendCurve& Curve(int k) const;
  void SetCurveValue(int k, double value);
  void SetCurveInvalid(int k, bool invalid);
  // -1 while the next point is marked a gap or the last point is one, else 0.
  int32_t CurveInvalid(int k) const;
  // Appends the next point at time t (valid unless marked invalid) and resets the mark.
  void AppendAt(int k, double t);
  void ClearCurve(int k);
  TrendExtent CurveExtent(int k) const;

  // ---- axes (1..6; others raise std::out_of_range)
  TrendAxis& Axis(int a);
  const TrendAxis& Axis(int a) const;
  // Whether a shown curve is drawn on the axis.
  bool AxisInUse(int a) const;
  // The range of the valid points of the curves on the axis; the shown range when none.
  TrendRange AxisDataRange(int a) const;
  TrendRange& TimeRange() { return view_.time; }
  const TrendRange& TimeRange() const { return view_.time; }
  // The time range of the points of all shown curves; the shown time range when none.
  TrendRange TimeDataRange() const;

  TrendView& View() { return view_; }
  const TrendView& View() const { return view_; }
  // Captures ranges, flags and markers under a new number; RestoreView gives them back (and
  // forgets the number when discard is set). An unknown number changes nothing.
  int16_t SaveView();
  bool RestoreView(int16_t number, bool discard);

private:
  void Follow(double t);
  std::array<TrendCurve, kTrendCurves> curves_;
  TrendView view_;
  std::map<int16_t, TrendView> saved_;
  int16_t nextView_ = 1;
};

// ---- the commands' maths

// The range with its half-width scaled by factor about its centre.
TrendRange ZoomRange(TrendRange range, double factor);

// The optimised limits and shown range of a value axis for a current value x, the recorded
// lowest and highest value of its curve and the scaled bounds of the variable's ranges (NaN:
// open bound, passed over). hasResult false when x is no finite number (nothing changes).
struct AxisFit {
  bool hasResult = false;
  TrendRange limits, shown;
};
AxisFit OptimizeAxis(double x, double low, double high, const std::vector<double>& mins,
                     const std::vector<double>& maxs);

// True for not-a-number and both infinities.
bool IsNaN(double value);

// A raw value times the scaling factor; the raw value itself when it is no finite number, when
// the factor could not be read (factor null) or when the product overflows.
double ScaleRaw(double raw, const double* factor);

// ---- the viewer's value scales

// What a value axis shows for its shown range: the range it spans and its ticks. A range of no
// height (a flat signal, or one narrower than a double resolves at its magnitude) is widened by
// a tenth of the value on each side (to -1 .. 1 around 0), so the curve lies in the middle of a
// readable scale. Ticks lie on the multiples of a step of 1, 2 or 5 times a power of ten that
// cut the range into about `intervals` parts; their texts ("." as decimal separator) carry as
// many decimals as the step needs, so no two read the same. Texts longer than eight characters
// take the exponent form ("1.5e8", "2.5e-7"). A range given upside down keeps its orientation;
// a bound that is no finite number counts as the other bound (0 when neither is finite).
struct AxisTick {
  double value = 0;
  std::string text;
};
struct AxisScale {
  TrendRange range;  // min is drawn at the bottom of the plot, max at the top
  double step = 0;
  std::vector<AxisTick> ticks;  // ascending values
};
AxisScale ValueAxisScale(TrendRange shown, int intervals = 5);

// What the time axis shows for its shown range (OLE dates): ticks at `intervals` equal parts,
// read as local clock times "hh:mm:ss", with milliseconds ("hh:mm:ss.mmm") when the parts are
// shorter than a second, so no two read the same. A range of no length (nothing recorded yet)
// shows the minute from its start; one narrower than the milliseconds resolve is widened
// around its centre.
AxisScale TimeAxisScale(TrendRange shown, int intervals = 5);

// ---- the page's layout

enum TrendButton {
  kBtnVOptimize,
  kBtnYScOpti,
  kBtnVHOptimize,
  kBtnHOptimize,
  kBtnLoop,
  kBtnConfig,
  kBtnAssignment,
  kBtnZoomP5,
  kBtnZoomP2,
  kBtnZoomM2,
  kBtnZoomM5,
  kTrendButtonCount
};
struct TrendRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TrendRect&) const = default;
};
struct TrendLayout {
  std::array<TrendRect, kTrendButtonCount> buttons;
  bool viewerVisible = false;
  TrendRect viewer;
};
// Places buttons of the given size (pixels) and the viewer on a page of width × height pixels.
TrendLayout LayoutTrendPage(int width, int height, int buttonWidth, int buttonHeight);

// ---- the printout's request

struct PrintRequest {
  bool handled = false;  // false: not this page's request (wrong function or part count)
  bool sizeOk = false;   // width and height within 1..10000
  std::string type;      // upper-cased first part
  int32_t width = 0, height = 0;
};
// Parses "TYPE,width,height" for functionId. A width or height that is no number or outside 32
// bits raises a BRVError (type mismatch 13, overflow 6).
PrintRequest ParsePrintType(int32_t functionId, const std::string& printType);

}  // namespace kv::stdpages
