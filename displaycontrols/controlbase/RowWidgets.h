#pragma once
// Pieces of a value control's row: rectangles of its dialog template in pixels, its static
// texts, and the router that passes the label's and the state icon's mouse messages to their
// tracking tool tips.

#include <QObject>
#include <QRect>

class QLabel;
class QWidget;

namespace kv::display {

class CTrackingToolTip;

// A rectangle given in dialog units.
QRect DluRect(int x, int y, int width, int height);
// A plain-text, unwrapped label at rect.
QLabel* MakeStaticText(QWidget* parent, const QRect& rect, const char* text = "");

class TipRouter final : public QObject {
public:
  TipRouter(QWidget* label, CTrackingToolTip* labelTip, QWidget* icon, CTrackingToolTip* iconTip);
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* label_;
  CTrackingToolTip* labelTip_;
  QWidget* icon_;
  CTrackingToolTip* iconTip_;
};

}  // namespace kv::display
