#pragma once
// The top widget of a page control: tells its page when it is resized. The page detaches it before
// it disposes of it, so a late resize reaches nobody.

#include <QWidget>

#include <functional>
#include <utility>

namespace kv::gui {

class PageWidget final : public QWidget {
public:
  explicit PageWidget(std::function<void()> onResize) : onResize_(std::move(onResize)) {}
  void Detach() { onResize_ = nullptr; }

protected:
  void resizeEvent(QResizeEvent*) override {
    if (onResize_) onResize_();
  }

private:
  std::function<void()> onResize_;
};

}  // namespace kv::gui
