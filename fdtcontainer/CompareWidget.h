#pragma once
// The root widget of the compare page, its grid and its rows: hands its resizes and the presses
// on it to its owner, which clears the handlers before it lets the widget go.

#include <functional>

#include <QMouseEvent>
#include <QResizeEvent>
#include <QWidget>

namespace kv::fdtcontainer {

class CompareWidget final : public QWidget {
public:
  explicit CompareWidget(const char* name) { setObjectName(name); }
  void Forget() {
    onResize = nullptr;
    onPress = nullptr;
  }
  std::function<void()> onResize, onPress;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (onResize) onResize();
  }
  void mousePressEvent(QMouseEvent* event) override {
    QWidget::mousePressEvent(event);
    if (onPress) onPress();
  }
};

}  // namespace kv::fdtcontainer
