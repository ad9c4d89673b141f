/*
 * Keeps the data behind a trend page and does its arithmetic. A sample is first staged on a curve
 * by SetCurveValue or SetCurveInvalid, and AppendAt then turns it into a timed point and, in
 * follow mode, moves the shown time range along. The extents scanned from those points feed the
 * data ranges of the axes and of the time, while SaveView and RestoreView exchange the shared view
 * state under numbers. The free functions keep no state: they turn ranges into ticks and texts,
 * fit an axis to a value, place buttons and parse a print request. Times are OLE dates, counted in
 * days.
 */
#include "stdpages/TrendModel.h"
#include "platform/trace/Discard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "paramcontrols/BRVErrors.h"
#include "platform/vbrt/VbRuntime.h"

namespace kv::stdpages {

namespace {
// Stands for "no data yet" in a TrendExtent; the range methods test for it before they merge.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFollowSpan = 60.0 / 86400.0;  // the first minute shown in follow mode
constexpr uint32_t kPalette[kTrendCurves] = {0xC00000, 0x0000C0, 0x008000, 0xC000C0, 0x008080, 0x806000,
                                             0xFF6000, 0x6060FF, 0x40A040, 0xA04080, 0x40A0A0, 0x606060};

// Days from the civil date to 1970-01-01 (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, so that a leap day falls at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to land in the right
  // 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

// 1970-01-01 12:00 gives 0 + 25569 + 0.5 = 25569.5. The time of day is added forward for days
// before 1899-12-30 too, which matches the floor taken in ClockText. The parts are not
// range-checked.
double OleDate(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day) + 25569);  // 1899-12-30
  const double fraction = (hour * 3600.0 + minute * 60.0 + second + millisecond / 1000.0) / 86400.0;
  return days + fraction;
}

TrendModel::TrendModel() {
  for (int k = 0; k < kTrendCurves; ++k) curves_[k].color = DefaultCurveColor(k);
  view_.markers.fill(-1);
}

// An index past the end wraps round; a negative one becomes a huge unsigned number and so still
// lands inside the palette.
uint32_t DefaultCurveColor(int k) { return kPalette[static_cast<std::size_t>(k) % kTrendCurves]; }

// The bounds check for the methods that take a curve number: they call this before they index
// curves_ directly.
TrendCurve& TrendModel::Curve(int k) {
  if (k < 0 || k >= kTrendCurves) throw std::out_of_range("curve");
  return curves_[k];
}
const TrendCurve& TrendModel::Curve(int k) const { return const_cast<TrendModel*>(this)->Curve(k); }

// Only stages the value; no point exists until AppendAt. It also clears a staged invalid mark, so
// SetCurveInvalid has to follow this call, not precede it.
void TrendModel::SetCurveValue(int k, double value) {
  Curve(k).nextValue = value;
  curves_[k].nextInvalid = false;
}
void TrendModel::SetCurveInvalid(int k, bool invalid) { Curve(k).nextInvalid = invalid; }

// Answers -1 for true, as a Visual Basic Boolean does, when either the staged sample or the newest
// stored point is invalid. An empty curve with nothing marked gives 0.
int32_t TrendModel::CurveInvalid(int k) const {
  const TrendCurve& c = Curve(k);
  return c.nextInvalid || (!c.points.empty() && !c.points.back().valid) ? -1 : 0;
}

// The oldest points are dropped first to stay within kTrendPointCap. An unknown curve number
// throws before anything changes.
void TrendModel::AppendAt(int k, double t) {
  TrendCurve& c = Curve(k);
  while (c.points.size() >= kTrendPointCap) c.points.pop_front();
  // An invalid sample is stored with value 0.0 and its flag cleared, so it keeps its time but
  // CurveExtent leaves its value out.
  c.points.push_back({t, c.nextInvalid ? 0.0 : c.nextValue, !c.nextInvalid});
  // The invalid mark covers one point only, whereas nextValue stays: a further AppendAt without a
  // new value repeats the last one as valid.
  c.nextInvalid = false;
  if (view_.followMode) Follow(t);
}

// Moves the range without changing its width: 10..20 with t = 23 becomes 13..23. A time at or
// before the right end leaves it alone.
void TrendModel::Follow(double t) {
  TrendRange& r = view_.time;
  // Written as a negation so that a NaN end counts as an empty range too and is replaced by the
  // first minute.
  if (!(r.max > r.min)) {
    r = {t - kFollowSpan, t};
  } else if (t > r.max) {
    const double shift = t - r.max;
    r.min += shift;
    r.max = t;
  }
}

void TrendModel::ClearCurve(int k) {
  TrendCurve& c = Curve(k);
  c.points.clear();
  c.nextInvalid = false;
}

// Scans every point, so times need not be in order. An empty curve gives four NaNs; one with only
// invalid points has times but NaN for lowest and highest.
TrendExtent TrendModel::CurveExtent(int k) const {
  TrendExtent e{kNaN, kNaN, kNaN, kNaN};
  for (const TrendPoint& p : Curve(k).points) {
    e.earliest = std::isnan(e.earliest) ? p.time : std::min(e.earliest, p.time);
    e.latest = std::isnan(e.latest) ? p.time : std::max(e.latest, p.time);
    if (!p.valid) continue;
    e.lowest = std::isnan(e.lowest) ? p.value : std::min(e.lowest, p.value);
    e.highest = std::isnan(e.highest) ? p.value : std::max(e.highest, p.value);
  }
  return e;
}

// Axes are numbered from 1. A curve's scale holds such a number, and a scale of 0 therefore
// matches no axis.
TrendAxis& TrendModel::Axis(int a) {
  if (a < 1 || a > kTrendAxes) throw std::out_of_range("axis");
  return view_.axes[a - 1];
}
const TrendAxis& TrendModel::Axis(int a) const { return const_cast<TrendModel*>(this)->Axis(a); }

bool TrendModel::AxisInUse(int a) const {
  // Called only for its range check, which throws on a bad number; otherwise the answer would just
  // be false.
  kv::Discard(Axis(a));
  return std::any_of(curves_.begin(), curves_.end(), [&](const TrendCurve& c) { return c.scale == a && c.visible; });
}

// Merges the valid values of the axis's curves, hidden ones included, unlike AxisInUse. Without
// any valid value the range now shown is returned.
TrendRange TrendModel::AxisDataRange(int a) const {
  bool any = false;
  TrendRange r = Axis(a).shown;
  for (int k = 0; k < kTrendCurves; ++k) {
    if (curves_[k].scale != a) continue;
    const TrendExtent e = CurveExtent(k);
    if (std::isnan(e.lowest)) continue;
    // The first curve replaces the shown range instead of widening it; later ones extend it, so
    // 2..5 and 4..9 give 2..9.
    r = any ? TrendRange{std::min(r.min, e.lowest), std::max(r.max, e.highest)} : TrendRange{e.lowest, e.highest};
    any = true;
  }
  return r;
}

// Takes in curves on any axis but skips those with scale 0. Times of invalid points count as well;
// with no points the current time range comes back.
TrendRange TrendModel::TimeDataRange() const {
  bool any = false;
  TrendRange r = view_.time;
  for (int k = 0; k < kTrendCurves; ++k) {
    if (curves_[k].scale == 0) continue;
    const TrendExtent e = CurveExtent(k);
    if (std::isnan(e.earliest)) continue;
    r = any ? TrendRange{std::min(r.min, e.earliest), std::max(r.max, e.latest)} : TrendRange{e.earliest, e.latest};
    any = true;
  }
  return r;
}

int16_t TrendModel::SaveView() {
  TrendView v = view_;
  // The live markers sit on the curves, so they are copied into the saved view here and back again
  // in RestoreView.
  for (int k = 0; k < kTrendCurves; ++k) v.markers[k] = curves_[k].marker;
  const int16_t number = nextView_;
  // After 32767 the numbers restart at 1, and a view still stored under a reused number is
  // overwritten.
  nextView_ = nextView_ == INT16_MAX ? 1 : static_cast<int16_t>(nextView_ + 1);
  saved_[number] = v;
  return number;
}

// An unknown number returns false and changes nothing. The view is copied before the entry is
// erased, since erasing ends the iterator's validity. The curves' points are not touched.
bool TrendModel::RestoreView(int16_t number, bool discard) {
  auto it = saved_.find(number);
  if (it == saved_.end()) return false;
  view_ = it->second;
  for (int k = 0; k < kTrendCurves; ++k) curves_[k].marker = view_.markers[k];
  if (discard) saved_.erase(it);
  return true;
}

// Scales about the centre: 10..20 with factor 2 gives 5..25, and with 0.5 gives 12.5..17.5.
TrendRange ZoomRange(TrendRange range, double factor) {
  const double h = (range.max - range.min) / 2;
  const double c = (range.min + range.max) / 2;
  return {c - factor * h, c + factor * h};
}

namespace {

constexpr double kFlatResolution = 1e-9;       // a range narrower than this share of its magnitude is flat
constexpr double kFlatMargin = 0.1;            // a flat range spans its value ± this share of it
constexpr double kSmallestMagnitude = 1e-290;  // below this a flat value counts as 0
constexpr std::size_t kMaxFixedText = 8;

// The decimal exponent of a positive finite value (floor of its logarithm), corrected where the
// logarithm rounds across a power of ten.
int DecimalExponent(double v) {
  // Zero must not get here: its logarithm is minus infinity, which has no int value. Callers
  // handle 0 themselves.
  int e = static_cast<int>(std::floor(std::log10(v)));
  if (std::pow(10.0, e) > v) {
    --e;
  } else if (std::pow(10.0, e + 1) <= v) {
    ++e;
  }
  return e;
}

std::string FixedText(double v, int decimals) {
  char buffer[700];  // the largest double's 309 digits, or up to 330 decimals of the smallest
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// "%.*e" without the exponent's plus sign and leading zeros: 1.5e+08 -> 1.5e8, 2.5e-07 -> 2.5e-7.
std::string ExponentText(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", decimals, v);
  std::string text = buffer;
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string exponent = text.substr(e + 1);
  const bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
  // Keeps at least one digit: for "00" no nonzero digit is found, so the minimum limits the
  // erasure to one character and "0" remains.
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return text.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

}  // namespace

// Ticks sit on multiples of a round step inside the range, which is not widened to meet them. For
// 0..97 and 5 intervals the share is 19.4, the step 20 and the ticks 0, 20, 40, 60 and 80.
AxisScale ValueAxisScale(TrendRange shown, int intervals) {
  constexpr double kMax = std::numeric_limits<double>::max();
  intervals = std::max(intervals, 1);
  // A non-finite end takes the other end's value, which then makes a flat range; if both are
  // non-finite, the range collapses to 0 and is opened below.
  double lo = std::isfinite(shown.min) ? shown.min : shown.max;
  double hi = std::isfinite(shown.max) ? shown.max : shown.min;
  if (!std::isfinite(lo)) lo = hi = 0;
  // The work below needs lo <= hi. The direction is put back only in scale.range; the ticks rise
  // either way.
  const bool inverted = lo > hi;
  if (inverted) std::swap(lo, hi);
  const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  // Opens a flat range so that the step cannot be 0: 50..50 becomes 45..55, and 0..0 becomes
  // -1..1. The halves avoid overflow for very large ends.
  if (hi / 2 - lo / 2 <= magnitude * (kFlatResolution / 2)) {
    const double centre = lo / 2 + hi / 2;
    const double half = std::fabs(centre) < kSmallestMagnitude ? 1.0 : std::fabs(centre) * kFlatMargin;
    lo = std::fabs(centre) < kSmallestMagnitude ? -half : std::max(centre - half, -kMax);
    hi = std::fabs(centre) < kSmallestMagnitude ? half : std::min(centre + half, kMax);
  }

  // The step: the range's share per interval rounded to 1, 2 or 5 times a power of ten (halves
  // taken first, so a range over the whole double line does not overflow).
  const double raw = (hi / 2 - lo / 2) / intervals * 2;
  int exponent = DecimalExponent(raw);
  const double fraction = raw / std::pow(10.0, exponent);
  const int nice = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 1;
  // For a share of 8 the step becomes 10. The exponent must move with it, because the decimals and
  // digits of the texts are derived from it.
  if (fraction >= 7) ++exponent;  // 10 times the power: 1 times the next
  AxisScale scale;
  scale.range = inverted ? TrendRange{hi, lo} : TrendRange{lo, hi};
  scale.step = nice * std::pow(10.0, exponent);
  if (!std::isfinite(scale.step)) scale.step = kMax;

  const double slack = 1e-9;  // a tick a rounding error outside the range still counts
  // Ticks are counted as whole multiples of the step, so rounding errors do not add up from one
  // tick to the next.
  const double first = std::ceil(lo / scale.step - slack);
  for (int i = 0; i <= 4 * intervals + 4; ++i) {
    const double value = (first + i) * scale.step + 0.0;  // + 0.0: no "-0"
    if (!std::isfinite(value) || value - hi > scale.step * slack) break;
    scale.ticks.push_back({value, {}});
  }

  // Texts: fixed with the step's decimals, or each in exponent form with its digits down to the
  // step's exponent when the fixed texts are long and the exponent form is shorter.
  const int decimals = std::max(0, -exponent);
  std::size_t fixedLength = 0, exponentLength = 0;
  std::vector<std::string> exponentTexts;
  for (AxisTick& tick : scale.ticks) {
    tick.text = FixedText(tick.value, decimals);
    fixedLength = std::max(fixedLength, tick.text.size());
    // Gives just enough digits to tell neighbours apart: 150000000 with a step of 50000000 has
    // exponents 8 and 7, hence one digit and "1.5e8".
    const int digits = tick.value == 0 ? 0 : std::max(0, DecimalExponent(std::fabs(tick.value)) - exponent);
    exponentTexts.push_back(tick.value == 0 ? "0" : ExponentText(tick.value, digits));
    exponentLength = std::max(exponentLength, exponentTexts.back().size());
  }
  // Decided once for the whole axis by the longest text of each form, so the two forms are not
  // mixed.
  if (fixedLength > kMaxFixedText && exponentLength < fixedLength) {
    for (std::size_t i = 0; i < scale.ticks.size(); ++i) scale.ticks[i].text = std::move(exponentTexts[i]);
  }
  return scale;
}

namespace {

// The clock time of an OLE date, to the second or to the millisecond.
std::string ClockText(double oleDate, bool milliseconds) {
  const double day = oleDate - std::floor(oleDate);
  constexpr long long kMsPerDay = 86400000;
  // The remainder turns a time that rounds up to midnight into 00:00:00 rather than 24:00:00.
  const long long ms = std::llround(day * kMsPerDay) % kMsPerDay;
  // With milliseconds the seconds are cut off, as the rest is printed behind them; without, they
  // are rounded from the day fraction directly.
  const long long seconds = milliseconds ? ms / 1000 : std::llround(day * 86400.0) % 86400;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  std::string text = buffer;
  if (milliseconds) {
    std::snprintf(buffer, sizeof buffer, ".%03lld", ms % 1000);
    text += buffer;
  }
  return text;
}

}  // namespace

// Unlike ValueAxisScale, this divides the range evenly without rounding the step, giving intervals
// + 1 ticks with one on each end. A reversed range is put in ascending order.
AxisScale TimeAxisScale(TrendRange shown, int intervals) {
  constexpr double kSecond = 1.0 / 86400.0;
  constexpr double kShortestPart = 2 * kSecond / 1000;  // two milliseconds: the texts differ
  intervals = std::max(intervals, 1);
  double start = std::isfinite(shown.min) ? shown.min : (std::isfinite(shown.max) ? shown.max : 0);
  double end = std::isfinite(shown.max) ? shown.max : start;
  if (end < start) std::swap(start, end);
  if (end == start) {
    end = start + kFollowSpan;
  } else if (end - start < kShortestPart * intervals) {
    // Widens a very short range about its centre; with 5 intervals it covers at least 10
    // milliseconds.
    const double centre = start / 2 + end / 2;
    start = centre - kShortestPart * intervals / 2;
    end = centre + kShortestPart * intervals / 2;
  }
  AxisScale scale;
  scale.range = {start, end};
  scale.step = (end - start) / intervals;
  // Times a second or more apart round to different seconds.
  const bool milliseconds = scale.step < kSecond;
  for (int i = 0; i <= intervals; ++i) {
    const double t = start + scale.step * i;
    scale.ticks.push_back({t, ClockText(t, milliseconds)});
  }
  return scale;
}

// True for infinities as well as NaN, so callers treat both as no usable number.
bool IsNaN(double value) { return !std::isfinite(value); }

// The raw value comes back unscaled when there is no factor or when the product overflows.
double ScaleRaw(double raw, const double* factor) {
  if (IsNaN(raw) || !factor) return raw;
  const double scaled = raw * *factor;
  return std::isfinite(scaled) ? scaled : raw;
}

namespace {
// Int(ln|v| / ln 10) + 1; false when the logarithm fails (v is 0 or no finite number).
bool DecadeExponent(double v, double& e) {
  if (v == 0 || !std::isfinite(v)) return false;
  e = std::floor(std::log(std::fabs(v)) / std::log(10.0)) + 1;
  return true;
}
}  // namespace

// Widens low..high to include x, then rounds outward to powers of ten. With x = 42, low = 10 and
// high = 60 the shown range is 0..100; the limits span x and the given mins and maxs.
AxisFit OptimizeAxis(double x, double low, double high, const std::vector<double>& mins,
                     const std::vector<double>& maxs) {
  AxisFit fit;
  if (IsNaN(x)) return fit;
  fit.hasResult = true;
  double limLo = x, limHi = x;
  // A NaN low or high makes the comparison false, so x itself takes that end.
  double showLo = x > low ? low : x;
  double showHi = x < high ? high : x;
  for (double v : mins)
    if (!std::isnan(v)) limLo = std::min(limLo, v);
  for (double v : maxs)
    if (!std::isnan(v)) limHi = std::max(limHi, v);
  double newLo = 0, newHi = 0;
  // The upper end sets the decade unless the whole range is negative: -80..-20 uses -80 and gives
  // -100..0.
  const double ref = showHi >= 0 ? showHi : showLo;
  double e = 0;
  if (DecadeExponent(ref, e)) {
    // The exponent was taken from the absolute value; ref / |ref| restores the sign.
    const double p = std::pow(10.0, e) * ref / std::fabs(ref);
    if (std::isfinite(p)) {
      if (p > 0) {
        newLo = 0;
        newHi = p;
      } else {
        newLo = p;
        newHi = 0;
      }
    }
  }
  double e2 = 0;
  // Reached with a negative lower end not yet covered: -30..60 first gives 0..100, and this step
  // lowers the start to -100.
  if (newLo > showLo && DecadeExponent(showLo, e2)) {
    const double p = std::pow(10.0, e2) * showLo / std::fabs(showLo);
    if (std::isfinite(p)) newLo = p;
  }
  showLo = newLo;
  showHi = newHi;
  // Both ends are still 0 when no decade could be formed; the limits then serve as the shown
  // range, or -50..50 if they are equal too.
  if (showLo == showHi) {
    if (limLo != limHi) {
      showLo = limLo;
      showHi = limHi;
    } else {
      showLo = -50;
      showHi = 50;
    }
  }
  // Has to come after the fallback above, which would otherwise see the widened limits and show
  // the full two million.
  if (limLo == limHi) {
    limLo = -1000000;
    limHi = 1000000;
  }
  fit.limits = {limLo, limHi};
  fit.shown = {showLo, showHi};
  return fit;
}

// Buttons line the left edge and the bottom row, and the viewer takes the space that remains.
// Positions are computed in float and rounded once, when a button is placed.
TrendLayout LayoutTrendPage(int width, int height, int buttonWidth, int buttonHeight) {
  TrendLayout l;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float bw = static_cast<float>(buttonWidth), bh = static_cast<float>(buttonHeight);
  auto place = [&](TrendButton b, float left, float top) {
    l.buttons[b] = {static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), buttonWidth, buttonHeight};
  };
  place(kBtnConfig, 0, 0);
  place(kBtnAssignment, 0, bh);
  const float row = h - bh;
  place(kBtnVHOptimize, 0, row);
  place(kBtnVOptimize, 0, row - bh);
  place(kBtnYScOpti, 0, row - 2 * bh);
  place(kBtnHOptimize, bw, row);
  // Centres the loop button on the full width with the zoom buttons on both sides: width 800 and
  // buttons of 40 give 380, with zooms at 300, 340, 420 and 460.
  const float loop = (w - bw) / 2;
  place(kBtnLoop, loop, row);
  place(kBtnZoomM2, loop - bw, row);
  place(kBtnZoomM5, loop - 2 * bw, row);
  place(kBtnZoomP2, loop + bw, row);
  place(kBtnZoomP5, loop + 2 * bw, row);
  l.viewerVisible = w - bw > 0 && h - bh > 0;
  if (l.viewerVisible) l.viewer = {buttonWidth, 0, width - buttonWidth, height - buttonHeight};
  return l;
}

// Expects "type,width,height". Another function number or part count returns a request not marked
// handled, while a bad number raises an error.
PrintRequest ParsePrintType(int32_t functionId, const std::string& printType) {
  PrintRequest r;
  if (functionId != 10007) return r;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = printType.find(',', start);
    // Empty parts are kept, so a trailing comma counts as one more part.
    parts.push_back(printType.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 3) return r;
  r.type = parts[0];
  std::transform(r.type.begin(), r.type.end(), r.type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  auto toLong = [](const std::string& text) {
    bool overflow = false;
    const std::optional<double> v = vbrt::ParseNumber(text, {}, &overflow);
    // Visual Basic's error numbers: 6 is overflow, 13 type mismatch.
    if (!v) kv::brv::RaiseError(overflow ? 6 : 13);
    const double rounded = std::nearbyint(*v);  // halves to even
    // Checked before the cast, which is undefined for a value outside int32_t.
    if (rounded < INT32_MIN || rounded > INT32_MAX) kv::brv::RaiseError(6);
    return static_cast<int32_t>(rounded);
  };
  r.width = toLong(parts[1]);
  r.height = toLong(parts[2]);
  r.handled = true;
  // A size outside 1..10000 is still a handled request; callers have to look at sizeOk separately.
  r.sizeOk = r.width >= 1 && r.width <= 10000 && r.height >= 1 && r.height <= 10000;
  return r;
}

}  // namespace kv::stdpages
