#include "stdpages/TrendModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "paramcontrols/BRVErrors.h"
#include "platform/vbrt/VbRuntime.h"

namespace kv::stdpages {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFollowSpan = 60.0 / 86400.0;  // the first minute shown in follow mode
constexpr uint32_t kPalette[kTrendCurves] = {0xC00000, 0x0000C0, 0x008000, 0xC000C0, 0x008080, 0x806000,
                                             0xFF6000, 0x6060FF, 0x40A040, 0xA04080, 0x40A0A0, 0x606060};

// Days from the civil date to 1970-01-01 (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

double OleDate(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day) + 25569);  // 1899-12-30
  const double fraction = (hour * 3600.0 + minute * 60.0 + second + millisecond / 1000.0) / 86400.0;
  return days + fraction;
}

TrendModel::TrendModel() {
  for (int k = 0; k < kTrendCurves; ++k) curves_[k].color = kPalette[k];
  view_.markers.fill(-1);
}

TrendCurve& TrendModel::Curve(int k) {
  if (k < 0 || k >= kTrendCurves) throw std::out_of_range("curve");
  return curves_[k];
}
const TrendCurve& TrendModel::Curve(int k) const { return const_cast<TrendModel*>(this)->Curve(k); }

void TrendModel::SetCurveValue(int k, double value) {
  Curve(k).nextValue = value;
  curves_[k].nextInvalid = false;
}
void TrendModel::SetCurveInvalid(int k, bool invalid) { Curve(k).nextInvalid = invalid; }

int32_t TrendModel::CurveInvalid(int k) const {
  const TrendCurve& c = Curve(k);
  return c.nextInvalid || (!c.points.empty() && !c.points.back().valid) ? -1 : 0;
}

void TrendModel::AppendAt(int k, double t) {
  TrendCurve& c = Curve(k);
  while (c.points.size() >= kTrendPointCap) c.points.pop_front();
  c.points.push_back({t, c.nextInvalid ? 0.0 : c.nextValue, !c.nextInvalid});
  c.nextInvalid = false;
  if (view_.followMode) Follow(t);
}

void TrendModel::Follow(double t) {
  TrendRange& r = view_.time;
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

TrendAxis& TrendModel::Axis(int a) {
  if (a < 1 || a > kTrendAxes) throw std::out_of_range("axis");
  return view_.axes[a - 1];
}
const TrendAxis& TrendModel::Axis(int a) const { return const_cast<TrendModel*>(this)->Axis(a); }

bool TrendModel::AxisInUse(int a) const {
  (void)Axis(a);
  return std::any_of(curves_.begin(), curves_.end(), [&](const TrendCurve& c) { return c.scale == a && c.visible; });
}

TrendRange TrendModel::AxisDataRange(int a) const {
  bool any = false;
  TrendRange r = Axis(a).shown;
  for (int k = 0; k < kTrendCurves; ++k) {
    if (curves_[k].scale != a) continue;
    const TrendExtent e = CurveExtent(k);
    if (std::isnan(e.lowest)) continue;
    r = any ? TrendRange{std::min(r.min, e.lowest), std::max(r.max, e.highest)} : TrendRange{e.lowest, e.highest};
    any = true;
  }
  return r;
}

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
  for (int k = 0; k < kTrendCurves; ++k) v.markers[k] = curves_[k].marker;
  const int16_t number = nextView_;
  nextView_ = nextView_ == INT16_MAX ? 1 : static_cast<int16_t>(nextView_ + 1);
  saved_[number] = v;
  return number;
}

bool TrendModel::RestoreView(int16_t number, bool discard) {
  auto it = saved_.find(number);
  if (it == saved_.end()) return false;
  view_ = it->second;
  for (int k = 0; k < kTrendCurves; ++k) curves_[k].marker = view_.markers[k];
  if (discard) saved_.erase(it);
  return true;
}

TrendRange ZoomRange(TrendRange range, double factor) {
  const double h = (range.max - range.min) / 2;
  const double c = (range.min + range.max) / 2;
  return {c - factor * h, c + factor * h};
}

bool IsNaN(double value) { return !std::isfinite(value); }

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

AxisFit OptimizeAxis(double x, double low, double high, const std::vector<double>& mins,
                     const std::vector<double>& maxs) {
  AxisFit fit;
  if (IsNaN(x)) return fit;
  fit.hasResult = true;
  double limLo = x, limHi = x;
  double showLo = x > low ? low : x;
  double showHi = x < high ? high : x;
  for (double v : mins)
    if (!std::isnan(v)) limLo = std::min(limLo, v);
  for (double v : maxs)
    if (!std::isnan(v)) limHi = std::max(limHi, v);
  double newLo = 0, newHi = 0;
  const double ref = showHi >= 0 ? showHi : showLo;
  double e = 0;
  if (DecadeExponent(ref, e)) {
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
  if (newLo > showLo && DecadeExponent(showLo, e2)) {
    const double p = std::pow(10.0, e2) * showLo / std::fabs(showLo);
    if (std::isfinite(p)) newLo = p;
  }
  showLo = newLo;
  showHi = newHi;
  if (showLo == showHi) {
    if (limLo != limHi) {
      showLo = limLo;
      showHi = limHi;
    } else {
      showLo = -50;
      showHi = 50;
    }
  }
  if (limLo == limHi) {
    limLo = -1000000;
    limHi = 1000000;
  }
  fit.limits = {limLo, limHi};
  fit.shown = {showLo, showHi};
  return fit;
}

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

PrintRequest ParsePrintType(int32_t functionId, const std::string& printType) {
  PrintRequest r;
  if (functionId != 10007) return r;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = printType.find(',', start);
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
    if (!v) kv::brv::RaiseError(overflow ? 6 : 13);
    const double rounded = std::nearbyint(*v);  // halves to even
    if (rounded < INT32_MIN || rounded > INT32_MAX) kv::brv::RaiseError(6);
    return static_cast<int32_t>(rounded);
  };
  r.width = toLong(parts[1]);
  r.height = toLong(parts[2]);
  r.handled = true;
  r.sizeOk = r.width >= 1 && r.width <= 10000 && r.height >= 1 && r.height <= 10000;
  return r;
}

}  // namespace kv::stdpages
