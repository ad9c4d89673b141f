/*
 * Measures a text with Qt font metrics and lets an optional companion text widen the result. The
 * fonts live in a private structure, so the header needs no Qt font definitions.
 */
#include "displaycontrols/dtmobjects/TextMeasure.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace kv::dtm {

TextMeasurer::~TextMeasurer() = default;

struct CRichTextMeasure::Fonts {
  QFont font;
  std::optional<std::pair<QFont, QString>> companion;
};

CRichTextMeasure::CRichTextMeasure(QWidget* parent) : fonts_(std::make_unique<Fonts>()) {
  // The font is copied, so a later font change of the widget arrives only through SetFont.
  fonts_->font = parent ? parent->font() : QApplication::font();
}

// Defined here because unique_ptr can delete Fonts only where the type is complete.
CRichTextMeasure::~CRichTextMeasure() = default;

void CRichTextMeasure::SetFont(const QFont& font) { fonts_->font = font; }

void CRichTextMeasure::SetCompanion(const QFont& font, const std::string& text) {
  fonts_->companion.emplace(font, QString::fromStdString(text));
}

void CRichTextMeasure::ClearCompanion() { fonts_->companion.reset(); }

int32_t CRichTextMeasure::MeasureText(int32_t* width, int32_t* height, const std::string& text) {
  if (text.empty()) {
    if (width) *width = 0;
    return 0;
  }
  const QFontMetrics metrics(fonts_->font);
  int32_t w = metrics.horizontalAdvance(QString::fromStdString(text));
  if (width) *width = w;
  if (fonts_->companion) {
    const QFontMetrics companion(fonts_->companion->first);
    const int32_t cw = companion.horizontalAdvance(fonts_->companion->second);
    const int32_t ch = companion.height();
    if (width) *width = std::max(*width, cw);
    // The height is only raised, never set from the main font, so the caller must initialise it.
    if (height) *height = std::max(*height, ch);
  }
  return 0;
}

}  // namespace kv::dtm
