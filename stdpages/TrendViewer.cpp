/*
 * Turns a trend model into a picture, and turns a rectangle dragged on that picture back into new
 * axis ranges. Setters whose value shows in the picture write to the model and then ask for a
 * repaint through Changed, which holds back while updates are locked. DrawTo fixes the scales with
 * ShownAxes, derives the plot from them with PlotAreaFor and then paints layer by layer without
 * altering the model. LoupeZoom takes the same two steps before it converts pixels to values, so
 * layout and mapping must stay alike in both. The configuration dialog collects its choices apart
 * and writes them to the model only once accepted.
 */
#include "stdpages/TrendViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QRubberBand>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gui/GuiServices.h"

namespace kv::stdpages {

namespace {

constexpr int kLegendHeight = 18, kTimeHeight = 34, kMargin = 6;
// Also the number of parts asked of TimeAxisScale, whose ticks DrawTo reads by index 0 to
// kTimeTicks, so the grid, the labels and the scale must share this one constant.
constexpr int kTimeTicks = 5;  // the time axis in fifths
// A value axis: the title band, the numbers, a gap on each side of them and the tick marks.
constexpr int kTitleBand = 14, kLabelGap = 3, kTickLength = 3, kMinScaleWidth = 40;
constexpr double kDotRadius = 2.5;  // a sample without a neighbour to join

// Splits 0xRRGGBB into its bytes: 0xFF8000 gives red 255, green 128, blue 0.
QColor ColorOf(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The viewer's own texts: English, German for user language 7, French for 12.
struct ViewerTexts {
  const char *configuration, *visible, *colour, *ok, *cancel, *time;
};
// The tables are static, so the returned reference stays valid after the call. Any language number
// other than 7 and 12 gets English, the default 9 included.
const ViewerTexts& TextsFor(int32_t language) {
  static const ViewerTexts en{"Trend configuration", "Visible", "Colour", "OK", "Cancel", "Time"};
  static const ViewerTexts de{"Trendkonfiguration", "Sichtbar", "Farbe", "OK", "Abbrechen", "Zeit"};
  static const ViewerTexts fr{"Configuration de la tendance", "Visible", "Couleur", "OK", "Annuler", "Temps"};
  return language == 7 ? de : language == 12 ? fr : en;
}

// The colours a curve may take, shown as swatches without a name so that the choice reads the same
// in every language: the curves' own colours, then black, red, blue and grey.
std::vector<uint32_t> Swatches() {
  std::vector<uint32_t> colours;
  for (int k = 0; k < kTrendCurves; ++k) colours.push_back(DefaultCurveColor(k));
  for (uint32_t extra : {0x000000u, 0xFF0000u, 0x0000FFu, 0xA0A0A0u}) colours.push_back(extra);
  return colours;
}

QIcon SwatchIcon(uint32_t rgb) {
  QPixmap swatch(24, 12);
  swatch.fill(ColorOf(rgb));
  return QIcon(swatch);
}

// An axis number in the person's regional form.
std::string LocalNumber(std::string text) {
  // Only the first "." is exchanged, which is enough for a tick text: with a decimal comma "1.5e8"
  // becomes "1,5e8". A text without a point comes back unchanged.
  const std::string& decimal = kv::gui::Locale().Numbers().decimal;
  if (const size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, decimal);
  return text;
}

// The scales' small font.
QFont ScaleFont(QFont font) {
  // A size in pixels matches the label boxes and bands, which are fixed in pixels too.
  font.setPixelSize(10);
  return font;
}

// Linear mapping without clamping, so values outside the source range land outside the target
// range. Either range may run downwards, as pixel rows do: Map(25, 0, 50, 200, 100) is 200 + 25 *
// -100 / 50 = 150. A source range of no length gives the middle of the target instead of a
// division by zero.
double Map(double v, double from0, double from1, double to0, double to1) {
  if (from1 == from0) return (to0 + to1) / 2;
  return to0 + (v - from0) * (to1 - to0) / (from1 - from0);
}

}  // namespace

TrendViewer::TrendViewer(QWidget* parent) : QWidget(parent) {
  // DrawTo fills the whole rectangle white itself, so a background fill by Qt beforehand would be
  // wasted.
  setAutoFillBackground(false);
  setMinimumSize(1, 1);
}

// The rubber band is a child of this widget, so Qt deletes it along with the widget.
TrendViewer::~TrendViewer() = default;

// update() only schedules a paint, so several setters called in a row normally end in one repaint
// that shows their combined result.
void TrendViewer::Changed() {
  if (!locked_) update();
}

// A curve index out of range throws before anything is repainted. The axis number is stored
// unchecked: 0 switches the curve off, and one outside 1..6 matches no drawn axis, so DrawTo
// passes the curve over.
void TrendViewer::SetCurveScale(int k, int32_t axis) {
  model_.Curve(k).scale = axis;
  Changed();
}
void TrendViewer::SetCurveName(int k, const std::string& name) {
  model_.Curve(k).name = name;
  Changed();
}
// This call is what creates the point, so its value and its gap mark must be set before the time
// is.
void TrendViewer::SetCurveTime(int k, double t) {
  model_.AppendAt(k, t);
  Changed();
}
void TrendViewer::ClearCurve(int k) {
  model_.ClearCurve(k);
  Changed();
}
void TrendViewer::GetCurveExtent(int k, double& earliest, double& latest, double& lowest, double& highest) const {
  const TrendExtent e = model_.CurveExtent(k);
  earliest = e.earliest;
  latest = e.latest;
  lowest = e.lowest;
  highest = e.highest;
}
void TrendViewer::SetCurveMarker(int k, int32_t marker) {
  model_.Curve(k).marker = marker;
  Changed();
}
void TrendViewer::SetYScText(int a, const std::string& text) {
  model_.Axis(a).text = text;
  Changed();
}
// The limits are not part of the picture, which uses the shown range only, so no repaint is
// requested here.
void TrendViewer::SetYScRangeMin(int a, double v) { model_.Axis(a).limits.min = v; }
void TrendViewer::SetYScRangeMax(int a, double v) { model_.Axis(a).limits.max = v; }
void TrendViewer::SetYScActualRangeMin(int a, double v) {
  model_.Axis(a).shown.min = v;
  Changed();
}
void TrendViewer::SetYScActualRangeMax(int a, double v) {
  model_.Axis(a).shown.max = v;
  Changed();
}
// Once a title has been put, a later change of the user language no longer affects it.
std::string TrendViewer::XScText() const { return xText_ ? *xText_ : TextsFor(language_).time; }
void TrendViewer::SetXScText(const std::string& text) {
  xText_ = text;
  Changed();
}
void TrendViewer::SetXScActualRangeMin(double v) {
  model_.TimeRange().min = v;
  Changed();
}
void TrendViewer::SetXScActualRangeMax(double v) {
  model_.TimeRange().max = v;
  Changed();
}
double TrendViewer::DateTimeValue(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                                  int16_t second, int16_t millisecond) {
  return OleDate(year, month, day, hour, minute, second, millisecond);
}
// The lock is a plain flag, not a count: one unlock ends it however often it was set. Unlocking
// repaints to catch up on changes made meanwhile. The lock stops only the viewer's own requests; a
// paint event from the window system still draws the current model.
void TrendViewer::SetLockUpdate(bool locked) {
  locked_ = locked;
  if (!locked) update();
}
void TrendViewer::RestoreView(int16_t number, bool discard) {
  model_.RestoreView(number, discard);
  Changed();
}
void TrendViewer::SetRuler(bool on) {
  model_.View().ruler = on;
  Changed();
}
void TrendViewer::SetCurveButtons(bool on) {
  model_.View().curveButtons = on;
  Changed();
}
void TrendViewer::SetFollowModeButton(bool on) {
  model_.View().followModeButton = on;
  Changed();
}
void TrendViewer::SetDockingScales(bool on) {
  model_.View().dockingScales = on;
  Changed();
}
// DrawTo only tells zero from non-zero: 0 draws no border, other values draw the same thin frame.
void TrendViewer::SetBorderStyle(int16_t style) {
  model_.View().borderStyle = style;
  Changed();
}

// Builds one row for each curve with an axis, runs the dialog and copies the choices back on
// acceptance. False means switched off or cancelled, and in both cases the model is untouched.
bool TrendViewer::ShowConfigDialog() {
  if (!dialogEnabled_) return false;
  const ViewerTexts& texts = TextsFor(language_);
  QDialog dialog(this);
  dialog.setObjectName("trendConfig");
  dialog.setWindowTitle(QString::fromStdString(texts.configuration));
  auto* grid = new QGridLayout(&dialog);
  grid->addWidget(new QLabel(QString::fromStdString(texts.visible)), 0, 1);
  grid->addWidget(new QLabel(QString::fromStdString(texts.colour)), 0, 2);
  std::vector<std::pair<int, QCheckBox*>> boxes;
  // Indexed by curve number, not by dialog row, so curves left out of the dialog do not shift the
  // others.
  std::vector<uint32_t> colors(kTrendCurves);
  int row = 1;
  for (int k = 0; k < kTrendCurves; ++k) {
    const TrendCurve& c = model_.Curve(k);
    colors[k] = c.color;
    // A curve that is switched off gets no row and no entry in boxes, so the loop after acceptance
    // leaves it alone.
    if (c.scale == 0) continue;
    grid->addWidget(new QLabel(QString::fromStdString(c.name.empty() ? std::to_string(k + 1) : c.name)), row, 0);
    auto* box = new QCheckBox;
    box->setObjectName(QString("visible%1").arg(k));
    box->setChecked(c.visible);
    grid->addWidget(box, row, 1);
    auto* colour = new QComboBox;
    colour->setObjectName(QString("colour%1").arg(k));
    std::vector<uint32_t> swatches = Swatches();
    // A colour outside the palette is put in front of it. Otherwise findData would return -1 and
    // the box would open with nothing selected.
    if (std::find(swatches.begin(), swatches.end(), c.color) == swatches.end())
      swatches.insert(swatches.begin(), c.color);
    for (uint32_t rgb : swatches) colour->addItem(SwatchIcon(rgb), QString(), QVariant::fromValue(rgb));
    colour->setIconSize(QSize(24, 12));
    // The current colour is selected before the signal is connected, so only later changes reach
    // the lambda; colors[k] already holds the starting value.
    colour->setCurrentIndex(colour->findData(QVariant::fromValue(c.color)));
    QObject::connect(colour, &QComboBox::currentIndexChanged, &dialog,
                     [&colors, colour, k] { colors[k] = colour->currentData().value<uint32_t>(); });
    grid->addWidget(colour, row, 2);
    boxes.emplace_back(k, box);
    ++row;
  }
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QString::fromStdString(texts.ok), QDialogButtonBox::AcceptRole)->setObjectName("ok");
  buttons->addButton(QString::fromStdString(texts.cancel), QDialogButtonBox::RejectRole)->setObjectName("cancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  grid->addWidget(buttons, row, 0, 1, 3);
  // Any result but acceptance leaves here, before the first write to the model.
  if (kv::gui::Ui().RunModal(dialog) != QDialog::Accepted) return false;
  for (auto& [k, box] : boxes) {
    model_.Curve(k).visible = box->isChecked();
    model_.Curve(k).color = colors[k];
  }
  Changed();
  return true;
}

// Measures every axis in use once, in ascending number. The scales are copies, so a caller may
// change the model's ranges while still working with the result.
std::vector<TrendViewer::ShownAxis> TrendViewer::ShownAxes() const {
  const QFontMetrics metrics(ScaleFont(font()));
  std::vector<ShownAxis> axes;
  for (int a = 1; a <= kTrendAxes; ++a) {
    if (!model_.AxisInUse(a)) continue;
    ShownAxis shown{a, ValueAxisScale(model_.Axis(a).shown), 0};
    int labels = 0;
    // Measured in the regional form, because that is the text DrawTo prints.
    for (const AxisTick& tick : shown.scale.ticks)
      labels = std::max(labels, metrics.horizontalAdvance(QString::fromStdString(LocalNumber(tick.text))));
    // With labels 20 pixels wide the column is 14 + 20 + 3 + 2 * 3 = 43 pixels; with 15 the sum is
    // 38 and the minimum of 40 applies.
    shown.width = std::max(kMinScaleWidth, kTitleBand + labels + kTickLength + 2 * kLabelGap);
    axes.push_back(std::move(shown));
  }
  return axes;
}

QRect TrendViewer::PlotArea(const QRect& target) const { return PlotAreaFor(target, ShownAxes()); }

// The axis columns sit left of the plot, the legend above it and the time texts below. For a 400
// by 300 target at the origin, with no axis in use and the legend on, the plot runs from (6 + 40,
// 6 + 18) = (46, 24) to (393, 265). On a tiny target it still spans two pixels each way, so pixel
// mappings never divide by zero.
QRect TrendViewer::PlotAreaFor(const QRect& target, const std::vector<ShownAxis>& axes) const {
  int scales = 0;
  for (const ShownAxis& axis : axes) scales += axis.width;
  const int left = target.left() + kMargin + (axes.empty() ? kMinScaleWidth : scales);
  const int top = target.top() + kMargin + (model_.View().curveButtons ? kLegendHeight : 0);
  const int right = target.right() - kMargin;
  const int bottom = target.bottom() - kTimeHeight;
  return QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
}

// The painter belongs to the caller, so its pen, font and clip are saved here and restored at the
// end. Later layers cover earlier ones: grid, axes, curves, then ruler and legend.
void TrendViewer::DrawTo(QPainter& painter, const QRect& target) const {
  painter.save();
  painter.setClipRect(target);
  painter.fillRect(target, Qt::white);
  const TrendView& view = model_.View();
  if (view.borderStyle != 0) {
    painter.setPen(Qt::darkGray);
    // A one-pixel pen draws the right and bottom edge one pixel beyond the rectangle, where the
    // clip would cut them off.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
  }
  const std::vector<ShownAxis> axes = ShownAxes();
  const QRect plot = PlotAreaFor(target, axes);
  const AxisScale time = TimeAxisScale(model_.TimeRange(), kTimeTicks);
  painter.setFont(ScaleFont(painter.font()));

  // Grid: the time axis's fifths, and the ticks of the first value axis (fifths without one).
  painter.setPen(QPen(QColor(220, 220, 220), 1, Qt::DotLine));
  for (int i = 0; i <= kTimeTicks; ++i) {
    const int x = plot.left() + plot.width() * i / kTimeTicks;
    painter.drawLine(x, plot.top(), x, plot.bottom());
    if (axes.empty()) {
      const int y = plot.top() + plot.height() * i / kTimeTicks;
      painter.drawLine(plot.left(), y, plot.right(), y);
    }
  }
  if (!axes.empty()) {
    const TrendRange range = axes.front().scale.range;
    for (const AxisTick& tick : axes.front().scale.ticks) {
      // The bottom row goes with the range's min because pixel rows grow downwards. The axis ticks
      // and the curves use the same mapping, so all three line up.
      const int y = static_cast<int>(std::lround(Map(tick.value, range.min, range.max, plot.bottom(), plot.top())));
      painter.drawLine(plot.left(), y, plot.right(), y);
    }
  }
  painter.setPen(Qt::black);
  painter.drawRect(plot);
  for (int i = 0; i <= kTimeTicks; ++i) {
    const int x = plot.left() + plot.width() * i / kTimeTicks;
    // The outer labels stay inside the drawing.
    constexpr int kWidth = 80;
    const QRect label = i == 0            ? QRect(x - 8, plot.bottom() + 2, kWidth, 12)
                        : i == kTimeTicks ? QRect(x - kWidth + kMargin, plot.bottom() + 2, kWidth, 12)
                                          : QRect(x - kWidth / 2, plot.bottom() + 2, kWidth, 12);
    painter.drawText(label,
                     i == 0            ? Qt::AlignLeft
                     : i == kTimeTicks ? Qt::AlignRight
                                       : Qt::AlignCenter,
                     QString::fromStdString(time.ticks[static_cast<std::size_t>(i)].text));
  }
  // The time labels take the 12 rows from plot.bottom() + 2 and this title the 14 from + 16, which
  // together fit into kTimeHeight.
  painter.drawText(QRect(plot.left(), plot.bottom() + 16, plot.width(), 14), Qt::AlignCenter,
                   QString::fromStdString(XScText()));

  // Value axes in use, side by side left of the plot, each in the colour of its first curve: the
  // line, the ticks with their numbers right-aligned against it, the title turned along it.
  int x = plot.left() - 1;
  // x moves left by each column's width. PlotAreaFor reserved the sum of these widths, so the last
  // column ends at the outer margin.
  for (const ShownAxis& shown : axes) {
    QColor colour = Qt::black;
    for (int k = 0; k < kTrendCurves; ++k)
      if (model_.Curve(k).scale == shown.axis && model_.Curve(k).visible) {
        colour = ColorOf(model_.Curve(k).color);
        break;
      }
    painter.setPen(colour);
    painter.drawLine(x, plot.top(), x, plot.bottom());
    const TrendRange range = shown.scale.range;
    // With x = 100 and a width of 43 the labels run from 71 to 94: the 20 pixels of the widest
    // text plus the gap towards the title.
    const int labelRight = x - kTickLength - kLabelGap;
    const int labelLeft = x - shown.width + kTitleBand;
    for (const AxisTick& tick : shown.scale.ticks) {
      const int y = static_cast<int>(std::lround(Map(tick.value, range.min, range.max, plot.bottom(), plot.top())));
      painter.drawLine(x - kTickLength, y, x, y);
      painter.drawText(QRect(labelLeft, y - 6, labelRight - labelLeft, 12), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(LocalNumber(tick.text)));
    }
    painter.save();
    // After the turn the painter's x axis points up the screen and its y axis to the right, so a
    // rectangle centred on 0 along x centres the title on the axis, reading upwards.
    painter.translate(x - shown.width + 2, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-plot.height() / 2, 0, plot.height(), kTitleBand - 2), Qt::AlignCenter,
                     QString::fromStdString(model_.Axis(shown.axis).text));
    painter.restore();
    x -= shown.width;
  }

  // Curves: polylines broken at gaps (a run smaller than a dot is a dot), with markers when set. Points
  // that fall into one pixel column are reduced to that column's first, lowest, highest and last
  // value, so a full curve costs a few points per column.
  painter.setClipRect(plot.adjusted(1, 1, -1, -1));
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Drawn from the highest index down, so that curve 0 ends up on top; the axis colour favours the
  // lowest index in the same way.
  for (int k = kTrendCurves - 1; k >= 0; --k) {
    const TrendCurve& c = model_.Curve(k);
    if (c.scale == 0 || !c.visible || c.points.empty()) continue;
    const auto on = std::find_if(axes.begin(), axes.end(), [&](const ShownAxis& a) { return a.axis == c.scale; });
    if (on == axes.end()) continue;
    const TrendRange range = on->scale.range;
    painter.setPen(QPen(ColorOf(c.color), 1.5));
    QPolygonF line;
    std::vector<QPointF> marks;
    auto flushLine = [&] {
      const QRectF extent = line.boundingRect();
      // Either extent reaching 5 pixels is enough for a line, so a vertical jump within one pixel
      // column is still drawn as one.
      if (line.size() > 1 && (extent.width() >= 2 * kDotRadius || extent.height() >= 2 * kDotRadius)) {
        painter.drawPolyline(line);
      } else if (!line.isEmpty()) {
        // A run smaller than a dot (the first samples, or one between gaps) is a dot at its last
        // sample, kept whole inside the plot: the newest sample sits on its right edge.
        const QPointF last = line.back();
        // The margin is the radius plus the frame: with the plot's right edge at 393 the centre
        // goes no further than 389.5.
        const double x = std::min(std::max(last.x(), plot.left() + kDotRadius + 1), plot.right() - kDotRadius - 1);
        painter.save();
        painter.setBrush(ColorOf(c.color));
        painter.drawEllipse(QPointF(x, last.y()), kDotRadius, kDotRadius);
        painter.restore();
      }
      line.clear();
    };
    // The values are pixel rows, so low, the smallest row, is the point highest on the screen.
    struct Column {
      long px;
      double first, low, high, last;
    } column{0, 0, 0, 0, 0};
    bool open = false;
    // Adds the open column to the line, leaving out repeats: rows 50, 40, 70, 60 give four points,
    // rows 50, 60, 70 only 50 and 70. Low comes before high whatever their order in time, since
    // both lie on the same vertical stroke. A marker is set once per column, at its last value.
    auto flushColumn = [&] {
      if (!open) return;
      const double x = static_cast<double>(column.px);
      line << QPointF(x, column.first);
      if (column.low != column.first) line << QPointF(x, column.low);
      if (column.high != column.low) line << QPointF(x, column.high);
      if (column.last != column.high) line << QPointF(x, column.last);
      if (c.marker >= 0) marks.emplace_back(x, column.last);
      open = false;
    };
    for (const TrendPoint& p : c.points) {
      if (!p.valid) {
        // The column must go into the line before the line is drawn, or the last samples before
        // the gap would be lost or joined to the next run.
        flushColumn();
        flushLine();
        continue;
      }
      const double x = Map(p.time, time.range.min, time.range.max, plot.left(), plot.right());
      const double y = Map(p.value, range.min, range.max, plot.bottom(), plot.top());
      // A point that maps to no finite position is left out without breaking the line, unlike a
      // gap.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      // Clamping keeps the rounding to long within range and the coordinates manageable. Points
      // outside the plot are kept, so that segments entering it are drawn up to the clip edge.
      const long px = std::lround(std::clamp(x, -1e6, 1e6));
      const double py = std::clamp(y, -1e6, 1e6);
      if (open && px == column.px) {
        column.low = std::min(column.low, py);
        column.high = std::max(column.high, py);
        column.last = py;
        continue;
      }
      // Does nothing when no column is open, as for the first point of a run.
      flushColumn();
      column = {px, py, py, py, py};
      open = true;
    }
    // The loop flushes only on a new column or a gap, so the final column and run are still
    // pending here.
    flushColumn();
    flushLine();
    // Drawn after the line so they lie on top of it. Any marker number from 0 up gives the same
    // small square.
    for (const QPointF& m : marks) painter.drawRect(QRectF(m.x() - 2, m.y() - 2, 4, 4));
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The legend and the follow mode box lie above the plot, outside the clip used for the curves.
  painter.setClipRect(target);

  // Ruler at the newest shown time.
  if (view.ruler) {
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    painter.drawLine(plot.right() - 1, plot.top(), plot.right() - 1, plot.bottom());
  }
  // Legend buttons with the curve names.
  if (view.curveButtons) {
    int x = plot.left();
    // A hidden curve keeps its place with a grey swatch; only curves without an axis are left out.
    // A name 30 pixels wide takes 30 + 18 + 6 = 54 pixels before the next entry starts.
    for (int k = 0; k < kTrendCurves; ++k) {
      const TrendCurve& c = model_.Curve(k);
      if (c.scale == 0) continue;
      const QString name = QString::fromStdString(c.name);
      const int w = painter.fontMetrics().horizontalAdvance(name) + 18;
      painter.fillRect(QRect(x, target.top() + kMargin, 10, 10), c.visible ? ColorOf(c.color) : QColor(Qt::lightGray));
      painter.setPen(Qt::black);
      painter.drawText(QRect(x + 13, target.top() + kMargin - 1, w, 12), Qt::AlignLeft | Qt::AlignVCenter, name);
      x += w + 6;
    }
  }
  if (view.followModeButton) {
    painter.setPen(Qt::black);
    const QRect box(target.right() - kMargin - 12, target.top() + kMargin, 12, 10);
    painter.drawRect(box);
    if (view.followMode) painter.fillRect(box.adjusted(2, 2, -1, -1), Qt::darkGreen);
  }
  painter.restore();
}

// Works on the widget's own rectangle, so the area must be in widget pixels. Axes and plot are
// measured before any range changes, because new tick texts could alter the column widths and move
// the plot.
void TrendViewer::LoupeZoom(const QRect& area) {
  const std::vector<ShownAxis> axes = ShownAxes();
  const QRect plot = PlotAreaFor(rect(), axes);
  const QRect r = area.normalized().intersected(plot);
  // A click without a drag covers a single pixel and therefore changes nothing.
  if (r.width() < 2 || r.height() < 2) return;
  // Takes the range as drawn, which may be wider than the stored one. With the plot from 100 to
  // 200 and times 0 to 10, a left edge at 125 becomes 2.5.
  const TrendRange time = TimeAxisScale(model_.TimeRange(), kTimeTicks).range;
  const double t0 = Map(r.left(), plot.left(), plot.right(), time.min, time.max);
  const double t1 = Map(r.right(), plot.left(), plot.right(), time.min, time.max);
  model_.TimeRange() = {t0, t1};
  model_.View().followMode = false;
  // Each value axis as it is drawn (a flat range widened) maps the rectangle.
  for (const ShownAxis& shown : axes) {
    const TrendRange drawn = shown.scale.range;
    // The lower edge gives the new min and the upper edge the new max, so an axis shown upside
    // down stays so.
    const double v0 = Map(r.bottom(), plot.bottom(), plot.top(), drawn.min, drawn.max);
    const double v1 = Map(r.top(), plot.bottom(), plot.top(), drawn.min, drawn.max);
    model_.Axis(shown.axis).shown = {v0, v1};
  }
  Changed();
}

void TrendViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawTo(painter, rect());
}

void TrendViewer::mousePressEvent(QMouseEvent* event) {
  // Other buttons, and all presses while zooming is off, go to the base class, and no drag begins.
  if (!zoomEnabled_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  bandOrigin_ = event->position().toPoint();
  if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, this);
  band_->setGeometry(QRect(bandOrigin_, QSize()));
  band_->show();
}

void TrendViewer::mouseMoveEvent(QMouseEvent* event) {
  // The band's visibility doubles as the sign that a drag is under way. Normalising lets the drag
  // run up or to the left as well.
  if (band_ && band_->isVisible()) band_->setGeometry(QRect(bandOrigin_, event->position().toPoint()).normalized());
}

void TrendViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (!band_ || !band_->isVisible()) return QWidget::mouseReleaseEvent(event);
  // Hiding the band ends the drag. The corners are passed on as they are, since LoupeZoom
  // normalises them and cuts them to the plot.
  band_->hide();
  LoupeZoom(QRect(bandOrigin_, event->position().toPoint()));
}

}  // namespace kv::stdpages
