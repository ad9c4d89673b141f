/*
 * Translates between the persisted forms of colours and fonts and their Qt objects, and scales
 * dialog units to pixels. A colour value with the system flag goes from OleColor to SystemColor,
 * which finds the palette role in a table; other values are unpacked byte by byte. The functions
 * keep no state of their own, but system colours and the application font are read from
 * QApplication at the time of the call.
 */
#include "platform/gui/Appearance.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>

#include <cmath>

namespace kv::gui {

namespace {

struct RoleOf {
  int32_t index;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// Searched from the top by index, so the order is free but an index should stand here once.
// Indexes without a row, such as 25 and 26, come out black.
constexpr RoleOf kRoles[] = {
    {COLOR_SCROLLBAR, QPalette::Active, QPalette::Button},
    {COLOR_BACKGROUND, QPalette::Active, QPalette::Window},
    {COLOR_ACTIVECAPTION, QPalette::Active, QPalette::Highlight},
    {COLOR_INACTIVECAPTION, QPalette::Inactive, QPalette::Mid},
    {COLOR_MENU, QPalette::Active, QPalette::Window},
    {COLOR_WINDOW, QPalette::Active, QPalette::Base},
    {COLOR_WINDOWFRAME, QPalette::Active, QPalette::Shadow},
    {COLOR_MENUTEXT, QPalette::Active, QPalette::WindowText},
    {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text},
    {COLOR_CAPTIONTEXT, QPalette::Active, QPalette::HighlightedText},
    {COLOR_ACTIVEBORDER, QPalette::Active, QPalette::Window},
    {COLOR_INACTIVEBORDER, QPalette::Inactive, QPalette::Window},
    {COLOR_APPWORKSPACE, QPalette::Active, QPalette::Dark},
    {COLOR_HIGHLIGHT, QPalette::Active, QPalette::Highlight},
    {COLOR_HIGHLIGHTTEXT, QPalette::Active, QPalette::HighlightedText},
    {COLOR_BTNFACE, QPalette::Active, QPalette::Button},
    {COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark},
    {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text},
    {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText},
    {COLOR_INACTIVECAPTIONTEXT, QPalette::Inactive, QPalette::WindowText},
    {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light},
    {COLOR_3DDKSHADOW, QPalette::Active, QPalette::Shadow},
    {COLOR_3DLIGHT, QPalette::Active, QPalette::Midlight},
    {COLOR_INFOTEXT, QPalette::Active, QPalette::ToolTipText},
    {COLOR_INFOBK, QPalette::Active, QPalette::ToolTipBase},
    {COLOR_GRADIENTACTIVECAPTION, QPalette::Active, QPalette::Highlight},
    {COLOR_GRADIENTINACTIVECAPTION, QPalette::Inactive, QPalette::Mid},
};

}  // namespace

QColor SystemColor(int32_t index) {
  // Fetched anew on each call, so a changed application palette shows at the next lookup; a QColor
  // obtained earlier keeps its old value.
  const QPalette palette = QApplication::palette();
  for (const RoleOf& r : kRoles)
    if (r.index == index) return palette.color(r.group, r.role);
  return QColor(Qt::black);
}

QColor OleColor(uint32_t ole) {
  // Only the low byte serves as the index: 0x8000000F gives 15, COLOR_BTNFACE, and so the
  // palette's Button colour.
  if (ole & kSystemColorFlag) return SystemColor(int32_t(ole & 0xFF));
  // Red is in the lowest byte, the reverse of the usual 0xRRGGBB: 0x00FF8000 gives red 0, green
  // 128, blue 255.
  return QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF));
}

// Alpha is dropped, and a colour that came from a system index is written as plain RGB, so it no
// longer follows the palette.
uint32_t ToOleColor(const QColor& c) {
  return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

std::string FontToText(const QFont& font) { return font.toString().toStdString(); }

QFont FontFromText(const std::string& text, const QFont& fallback) {
  if (text.empty()) return fallback;
  QFont f;
  if (!f.fromString(QString::fromStdString(text))) return fallback;
  return f;
}

std::string ApplicationFontText() { return FontToText(QApplication::font()); }

// lround takes halves away from zero: 3 units are 4.5 and give 5 pixels, -3 units give -5.
int32_t DialogUnitsToPixelsX(int32_t units) { return int32_t(std::lround(units * 1.5)); }
int32_t DialogUnitsToPixelsY(int32_t units) { return int32_t(std::lround(units * 1.625)); }

QRect DialogUnitsRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Position and size are rounded separately, so edges can shift by a pixel: left 1 and width 1
  // give 2 + 2 = 4, while 2 units alone give 3.
  return QRect(DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(width),
               DialogUnitsToPixelsY(height));
}

}  // namespace kv::gui
