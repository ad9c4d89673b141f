#pragma once
// Window helpers of the controls: inclusive rectangles and their hit tests as plain geometry,
// and the few widget calls the controls make (repaint, focus rectangle, cursor tests,
// synthetic clicks, drop-down lists).

#include <cstdint>

#include <QRect>

class QComboBox;
class QPainter;
class QWidget;

namespace kv::brv {

// A rectangle whose right and bottom edges belong to it.
struct InclusiveRect {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  friend bool operator==(const InclusiveRect&, const InclusiveRect&) = default;
};

inline QRect ToQRect(const InclusiveRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }
inline bool Contains(const InclusiveRect& r, int32_t x, int32_t y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The dotted focus frame round the inclusive rectangle.
void DrawFocusRectangle(QPainter& painter, const InclusiveRect& r);
// The cursor lies on the widget's own area (widgets above it not considered).
bool IsMouseOverWindow(const QWidget* widget);
// That, and the cursor lies inside r, given relative to the widget's top-left corner.
bool IsMouseInRect(const QWidget* widget, const InclusiveRect& r);
// The widget's own visible flag; false for null.
bool IsWindowShown(const QWidget* widget);
bool IsEnabledWindow(const QWidget* widget);
void InvalidateWindow(QWidget* widget);
void InvalidateArea(QWidget* widget, const InclusiveRect& r);
// Delivers a left-button press (down) or release to the widget at (x, y) at once.
void SendMouseButton(QWidget* widget, bool down, int16_t shift, int32_t x, int32_t y);
// Opens or closes the list of a combo box; with onlyIfFocused only while the combo box (or a
// child of it) has the focus.
void ShowDropDown(QComboBox* combo, bool show, bool onlyIfFocused);

}  // namespace kv::brv
