#pragma once
// Pieces of a value control's row: rectangles of its dialog template in pixels, its static
// texts, and the router that passes the label's and the state icon's mouse messages to their
// tracking tool tips.

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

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

// The tool tips of a row: the label's (the value tip) and the state icon's, as tracking tips
// with their router when a message loop runs, else as the two widgets' own tool tips.
class RowToolTips {
public:
  RowToolTips(QWidget* label, QWidget* icon);
  ~RowToolTips();
  RowToolTips(const RowToolTips&) = delete;
  RowToolTips& operator=(const RowToolTips&) = delete;

  void SetLabelTip(const std::string& text);
  // The label tip's second text (shown after a blank line).
  void SetLabelSecondText(const std::string& text);
  void SetStateTip(const std::string& text);
  // The label's tip after the escape rule.
  const std::string& LabelTip() const { return labelTip_; }
  // The tracking tips (null without a message loop).
  CTrackingToolTip* LabelTipWindow() const { return labelTipWnd_.get(); }
  CTrackingToolTip* StateTipWindow() const { return stateTipWnd_.get(); }

private:
  // Either may go with its row before the tips end.
  QPointer<QWidget> label_;
  QPointer<QWidget> icon_;
  std::unique_ptr<CTrackingToolTip> labelTipWnd_;
  std::unique_ptr<CTrackingToolTip> stateTipWnd_;
  std::unique_ptr<TipRouter> router_;
  std::string labelTip_;
};

}  // namespace kv::display
