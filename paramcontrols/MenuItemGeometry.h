#pragma once
// What the action button paints, as plain geometry: the caption's line breaks, the icon's and
// the text lines' places, the button frame and the focus rectangle.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "paramcontrols/WinSDK.h"

namespace kv::brv {

// Width of one line of text in pixels, in the font the text is drawn with.
using TextWidthFn = std::function<double(const QString&)>;

// Breaks text (lines separated by CR LF) so that every line fits maxWidth: lines are trimmed of
// blanks, empty lines vanish, a line breaks before the last blank that fits, otherwise inside a
// word, and always takes at least one character. maxWidth <= 0 returns the text unchanged.
QString WrapText(const QString& text, double maxWidth, const TextWidthFn& width);

// Round half to even, as the controls' conversions to whole numbers do.
int32_t RoundHalfEven(double v);

struct MenuItemPaintInput {
  int32_t width = 0, height = 0;  // surface
  int32_t margin = 6;
  int32_t lineHeight = 0;                 // height of one text line ("|")
  int32_t iconWidth = 0, iconHeight = 0;  // the picture in pixels; 0 when none
  int32_t iconAlignment = 0;              // 0 left, 1 right, other centred
  int32_t alignment = 0;                  // caption: 0 left, 1 right, other centred
  bool disabled = false;
  bool autoShadeIcon = false;
  int32_t buttonMode = 1;
  bool mouseOver = false, leftDown = false, spaceDown = false, hasFocus = false, focusCue = false;
  bool showFocusRect = false;
  QString caption;
};

struct PaintLine {
  QString text;
  double left = 0;  // left edge of the line
  double top = 0;
};

enum class FrameLook { None, Raised, Sunken };

struct MenuItemPaintPlan {
  bool drawIcon = false;
  double iconLeft = 0, iconTop = 0;
  bool shadeIcon = false;  // grey raster over the icon rectangle
  InclusiveRect shadeRect;
  double textStart = 0;  // icon width including the gap (0 without icon)
  std::vector<PaintLine> lines;
  bool grayText = false;
  FrameLook frame = FrameLook::None;
  bool focusRect = false;
  InclusiveRect focus;
};

MenuItemPaintPlan PlanMenuItemPaint(const MenuItemPaintInput& in, const TextWidthFn& width);

}  // namespace kv::brv
