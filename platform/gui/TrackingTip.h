#pragma once
// A tool-tip window that follows the pointer: frameless, its text wrapped at a maximum width,
// and moved so that it lies wholly on the screen.

#include <memory>
#include <string>

#include <QPoint>
#include <QRect>

class QWidget;

namespace kv::gui {

// Where a tip of the given size shown at `wanted` goes: moved left and up just enough to lie
// inside `screen`, and never beyond its left or top edge.
QPoint PlaceOnScreen(QPoint wanted, QSize size, const QRect& screen);

class TrackingTip {
public:
  TrackingTip();
  ~TrackingTip();
  TrackingTip(const TrackingTip&) = delete;
  TrackingTip& operator=(const TrackingTip&) = delete;

  // Text lines wrap at this width in pixels (0: no limit).
  void SetMaxWidth(int width);
  void SetText(const std::string& text);
  // Shows the tip with its top-left corner at the global point (moved onto the screen).
  void ShowAt(QPoint global);
  // As ShowAt, sized as the label itself lays the text out: one line when it fits the maximum
  // width, else wrapped at that width.
  void ShowFittedAt(QPoint global);
  void Hide();
  bool IsVisible() const;
  QWidget* Widget() const;  // the tip's window

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::gui
