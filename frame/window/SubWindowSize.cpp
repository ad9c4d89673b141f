#include "frame/window/SubWindowSize.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace kv::frame {

namespace {

// What the window's document area shows; invalid while the area is hidden (its size is none yet).
QSize Room(const QMdiSubWindow& window) {
  const QMdiArea* area = window.mdiArea();
  return area && area->isVisible() ? area->viewport()->size() : QSize();
}

QSize Bounded(const QSize& size, const QSize& room) { return room.isValid() ? size.boundedTo(room) : size; }

// Grows the window on its content's layout requests while it keeps the size given last. The
// content's hint is read afresh (the window's own may still be the one it cached) and the
// window's title and frame are added to it.
class SizeHintFollower final : public QObject {
public:
  SizeHintFollower(QMdiSubWindow* window, QWidget* content) : QObject(content), window_(window), content_(content) {
    content->installEventFilter(this);
    window->resize(OpeningSize(window->sizeHint(), Allowed(window->minimumSizeHint())));
    given_ = window->size();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::LayoutRequest || !window_) return false;
    if (window_->size() != given_) {  // sized by the user: it keeps that size
      deleteLater();
      return false;
    }
    const QSize frame = window_->size() - content_->size();  // title and frame
    const QSize hint = content_->sizeHint();
    const QSize least = content_->minimumSizeHint() + frame;  // what its layout cannot do without
    const QSize grown = GrownSize(given_, hint.isValid() ? hint + frame : hint, Allowed(least));
    if (grown != given_) {
      window_->resize(grown);
      given_ = window_->size();
      KeepInRoom(window_);
    }
    return false;
  }

private:
  // The room the window may take: what the area shows, but never less than the window's least
  // size (a larger one makes the area scroll).
  QSize Allowed(const QSize& least) const {
    const QSize room = Room(*window_);
    return room.isValid() && least.isValid() ? room.expandedTo(least) : room;
  }

  QPointer<QMdiSubWindow> window_;
  QWidget* content_;  // the filter's parent: it goes with it
  QSize given_;
};

}  // namespace

QSize OpeningSize(const QSize& hint, const QSize& room, const QSize& usual) {
  return Bounded(hint.isValid() ? hint.expandedTo(usual) : usual, room);
}

QSize GrownSize(const QSize& present, const QSize& hint, const QSize& room) {
  return hint.isValid() ? Bounded(present.expandedTo(hint), room) : present;
}

QPoint PositionInRoom(const QRect& window, const QSize& room) {
  if (!room.isValid()) return window.topLeft();
  // Only ever moved back towards the room's origin, and no further than it (or than a window the
  // scrolled area already shows in part).
  const auto along = [](int at, int extent, int roomExtent) {
    return std::max(std::min(at, 0), std::min(at, roomExtent - extent));
  };
  return {along(window.x(), window.width(), room.width()), along(window.y(), window.height(), room.height())};
}

void KeepInRoom(QMdiSubWindow* window) {
  if (!window) return;
  const QPoint at = PositionInRoom(window->geometry(), Room(*window));
  if (at != window->pos()) window->move(at);
}

void OpenAtSizeHint(QMdiSubWindow* window, QWidget* content) {
  if (window && content) new SizeHintFollower(window, content);
}

}  // namespace kv::frame
