#pragma once
// Colours, fonts and dialog units in the forms the controls persist and compute with.
//   OLE colours: 0x00BBGGRR for an RGB colour; 0x80000000 + index names a system colour,
//   which is taken from the application palette by role.
//   Fonts travel as text (QFont::toString), so that they fit a property bag.
//   Dialog units become pixels at 1.5 (horizontal) and 1.625 (vertical) pixels per unit.

#include <cstdint>
#include <string>

class QColor;
class QFont;
class QRect;

namespace kv::gui {

// System colour indexes.
inline constexpr int32_t COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
                         COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7,
                         COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10,
                         COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
                         COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
                         COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
                         COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
                         COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int32_t COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

inline constexpr uint32_t kSystemColorFlag = 0x80000000u;
inline constexpr uint32_t SystemOleColor(int32_t index) { return kSystemColorFlag | uint32_t(index); }

// The colour of a system colour index by palette role (unknown indexes: black).
QColor SystemColor(int32_t index);
// An OLE colour as a QColor (system colours through SystemColor).
QColor OleColor(uint32_t ole);
// The RGB OLE colour of a QColor.
uint32_t ToOleColor(const QColor& colour);

// The text form of a font, and the font of a text (fallback when the text is empty or no font).
std::string FontToText(const QFont& font);
QFont FontFromText(const std::string& text, const QFont& fallback);
// The application's font as text.
std::string ApplicationFontText();

// Dialog units to pixels (rounded to the nearest pixel, halves away from zero).
int32_t DialogUnitsToPixelsX(int32_t units);
int32_t DialogUnitsToPixelsY(int32_t units);
// A dialog-template rectangle (left, top, width, height in dialog units) in pixels.
QRect DialogUnitsRect(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace kv::gui
