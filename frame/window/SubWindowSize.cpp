#include "frame/window/SubWindowSize.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kv::frame {

namespace {

// Grows the window on its content's layout requests while it keeps the size given last. The
// content's hint is read afresh (the window's own may still be the one it cached) and the
// window's title and frame are added to it.
class SizeHintFollower final : public QObject {
public:
  SizeHintFollower(QMdiSubWindow* window, QWidget* content) : QObject(content), window_(window), content_(content) {
    content->installEventFilter(this);
    given_ = OpeningSize(window->sizeHint());
    window->resize(given_);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::LayoutRequest || !window_) return false;
    if (window_->size() != given_) {  // sized by the user: it keeps that size
      deleteLater();
      return false;
    }
    const QSize hint = content_->sizeHint();
    const QSize grown = GrownSize(given_, hint.isValid() ? hint + (window_->size() - content_->size()) : hint);
    if (grown != given_) {
      given_ = grown;
      window_->resize(grown);
    }
    return false;
  }

private:
  QPointer<QMdiSubWindow> window_;
  QWidget* content_;  // the filter's parent: it goes with it
  QSize given_;
};

}  // namespace

QSize OpeningSize(const QSize& hint, const QSize& usual) { return hint.isValid() ? hint.expandedTo(usual) : usual; }

QSize GrownSize(const QSize& present, const QSize& hint) { return hint.isValid() ? present.expandedTo(hint) : present; }

void OpenAtSizeHint(QMdiSubWindow* window, QWidget* content) {
  if (window && content) new SizeHintFollower(window, content);
}

}  // namespace kv::frame
