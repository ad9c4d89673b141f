#pragma once
// The trend viewer: a widget that draws the curves of a TrendModel over time against up to six
// value axes, with a loupe zoom (drag a rectangle), a small configuration dialog of its own
// (curve visibility and colour) and a drawing into any painter (screen and printout). Its members
// keep the names the trend page has always used; curves count 0..11, value axes 1..6.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "stdpages/TrendModel.h"

class QPainter;
class QRubberBand;
class QWidget;

namespace kv::stdpages {

class TrendViewer final : public QWidget {
public:
  explicit TrendViewer(QWidget* parent = nullptr);
  ~TrendViewer() override;

  TrendModel& Model() { return model_; }
  const TrendModel& Model() const { return model_; }

  // ---- curves
  int32_t CurveScale(int k) const { return model_.Curve(k).scale; }
  void SetCurveScale(int k, int32_t axis);
  void SetCurveName(int k, const std::string& name);
  void SetCurveValue(int k, double value) { model_.SetCurveValue(k, value); }
  int32_t CurveInvalid(int k) const { return model_.CurveInvalid(k); }
  void SetCurveInvalid(int k, int32_t value) { model_.SetCurveInvalid(k, value == -1); }
  void SetCurveTime(int k, double t);
  void ClearCurve(int k);
  // earliest, latest, lowest, highest (NaN for an empty curve)
  void GetCurveExtent(int k, double& earliest, double& latest, double& lowest, double& highest) const;
  int32_t CurveMarker(int k) const { return model_.Curve(k).marker; }
  void SetCurveMarker(int k, int32_t marker);

  // ---- value axes
  std::string YScText(int a) const { return model_.Axis(a).text; }
  void SetYScText(int a, const std::string& text);
  void SetYScRangeMin(int a, double v);
  void SetYScRangeMax(int a, double v);
  double YScActualRangeMin(int a) const { return model_.Axis(a).shown.min; }
  double YScActualRangeMax(int a) const { return model_.Axis(a).shown.max; }
  void SetYScActualRangeMin(int a, double v);
  void SetYScActualRangeMax(int a, double v);
  double YScDataRangeMin(int a) const { return model_.AxisDataRange(a).min; }
  double YScDataRangeMax(int a) const { return model_.AxisDataRange(a).max; }
  bool YScInUse(int a) const { return model_.AxisInUse(a); }

  // ---- time axis
  // The title put last; until one is put, the viewer's own in its user language.
  std::string XScText() const;
  void SetXScText(const std::string& text);
  double XScActualRangeMin() const { return model_.TimeRange().min; }
  double XScActualRangeMax() const { return model_.TimeRange().max; }
  void SetXScActualRangeMin(double v);
  void SetXScActualRangeMax(double v);
  double XScDataRangeMin() const { return model_.TimeDataRange().min; }
  double XScDataRangeMax() const { return model_.TimeDataRange().max; }
  static double DateTimeValue(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second,
                              int16_t millisecond);

  // ---- behaviour
  void SetLockUpdate(bool locked);
  bool LockUpdate() const { return locked_; }
  void SetZoomEnabled(bool enabled) { zoomEnabled_ = enabled; }
  bool ZoomEnabled() const { return zoomEnabled_; }
  void SetUserDialogEnabled(bool enabled) { dialogEnabled_ = enabled; }
  bool UserDialogEnabled() const { return dialogEnabled_; }
  void SetUserLanguage(int32_t language) {
    language_ = language;
    Changed();
  }
  int32_t UserLanguage() const { return language_; }
  // The configuration dialog (visibility and colour of the curves in use), run through the
  // modal runner; true when it was accepted. Does nothing while user dialogs are off.
  bool ShowConfigDialog();
  int16_t SaveView() { return model_.SaveView(); }
  void RestoreView(int16_t number, bool discard);
  // Zooms to the part of the plot a rectangle (widget pixels) covers: the time axis and every
  // value axis in use.
  void LoupeZoom(const QRect& area);

  // ---- display flags
  void SetRuler(bool on);
  void SetCurveButtons(bool on);
  void SetFollowModeButton(bool on);
  void SetDockingScales(bool on);
  void SetBorderStyle(int16_t style);
  bool FollowMode() const { return model_.View().followMode; }
  void SetFollowMode(bool on) { model_.View().followMode = on; }

  // Draws the whole trend into a rectangle of any painter.
  void DrawTo(QPainter& painter, const QRect& target) const;
  // The plot area inside a drawing rectangle (what the loupe maps).
  QRect PlotArea(const QRect& target) const;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

private:
  // A value axis in use as drawn: its number, its scale and the width of its column.
  struct ShownAxis {
    int axis;
    AxisScale scale;
    int width;
  };
  // The axes in use, from the plot's left edge outwards.
  std::vector<ShownAxis> ShownAxes() const;
  QRect PlotAreaFor(const QRect& target, const std::vector<ShownAxis>& axes) const;
  void Changed();
  TrendModel model_;
  std::optional<std::string> xText_;
  bool locked_ = false, zoomEnabled_ = false, dialogEnabled_ = true;
  int32_t language_ = 9;
  QRubberBand* band_ = nullptr;
  QPoint bandOrigin_;
};

}  // namespace kv::stdpages
