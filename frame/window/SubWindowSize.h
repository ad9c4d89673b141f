#pragma once
// The size at which a control's subwindow opens: the control's own size hint (what its layout
// fits), at least the usual size, at most the room the frame's document area shows. A control that
// builds itself after Init (the generic frame builds on a timer) asks for more room later: until
// the user sizes the window, it grows to what the control asks for, within that room. A control
// whose least size is larger than the room makes the area scroll.

#include <QPoint>
#include <QRect>
#include <QSize>

class QMdiSubWindow;
class QWidget;

namespace kv::frame {

// The usual size of a control's subwindow.
inline constexpr QSize kDefaultSubWindowSize{640, 480};

// The window's size for its size hint (title and frame included): the hint, at least the usual
// size, at most the room (an invalid room bounds nothing); an invalid hint gives the usual size.
QSize OpeningSize(const QSize& hint, const QSize& room = QSize(), const QSize& usual = kDefaultSubWindowSize);
// The size after the control asked for hint: the present size grown to it, at most the room.
QSize GrownSize(const QSize& present, const QSize& hint, const QSize& room = QSize());

// Where a window at `window` (in the area's visible coordinates) goes so that it starts inside the
// room: moved left and up just far enough to show whole, never past the room's top-left corner (a
// larger window shows its top-left part; the area scrolls to the rest) and never right or down. An
// invalid room moves nothing.
QPoint PositionInRoom(const QRect& window, const QSize& room);
// Moves the window to PositionInRoom of what its document area shows.
void KeepInRoom(QMdiSubWindow* window);

// Sizes the window to its opening size and lets it grow with its content's later requests (a
// layout request of content, the window's widget), until the window's size is no longer the one
// given here. The room is what the window's document area shows while it is visible.
void OpenAtSizeHint(QMdiSubWindow* window, QWidget* content);

}  // namespace kv::frame
