#pragma once
// The library's own pictures, drawn in code on first use: the 19 state and message icons of
// the icon store (18 x 18; 32 x 32 for the message icons 15 to 18) and the title-bar glyphs of
// a page (16 x 16), all with a transparent background.

#include <cstdint>

#include "platform/gui/Pictures.h"

namespace kv::brv {

inline constexpr int32_t kStockImageCount = 19;

// The built-in picture of a brvImageId (0 ... 18); none for other ids.
kv::gui::Picture StockImage(int32_t id);

enum class TitleGlyph { Close, Maximize, Restore };
// A title-bar glyph, black or (disabled) grey.
kv::gui::Picture TitleGlyphPicture(TitleGlyph glyph, bool grey);

}  // namespace kv::brv
