#pragma once
// The row's widget and the event filter of its child controls: both only forward to the row.

#include <QObject>
#include <QWidget>

#include "paramcontrols/EditControl.h"

namespace kv::brv {

class EditWidget final : public QWidget, public FocusScope {
public:
  explicit EditWidget(BRVEdit* owner);
  void Detach() { owner_ = nullptr; }
  void FocusEntered() override {
    if (owner_) owner_->OnEnterFocus();
  }
  void FocusLeft() override {
    if (owner_) owner_->OnExitFocus();
  }

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  BRVEdit* owner_;
};

// Installed on the label, unit, icons and the value editor (and the bit list's viewport).
class EditChildEvents final : public QObject {
public:
  EditChildEvents(BRVEdit* owner, QObject* parent) : QObject(parent), owner_(owner) {}
  void Detach() { owner_ = nullptr; }
  // Which part of the row a child control is.
  void Watch(QObject* child, BRVEdit::Part part);
  void Unwatch(QObject* child);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  BRVEdit* owner_;
};

// Key events of a row part: KeyDown (but Shift+F10) and KeyPress, or KeyUp.
void ForwardKey(BRVEdit& row, QEvent* event);

}  // namespace kv::brv
