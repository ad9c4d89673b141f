#pragma once
// Widths of texts in pixels: the measuring interface the list objects use, and the measurer
// that sets a text in a widget's font.

#include <cstdint>
#include <memory>
#include <string>

class QFont;
class QWidget;

namespace kv::dtm {

class TextMeasurer {
public:
  virtual ~TextMeasurer();
  // The width of text; an empty text gives width 0 and leaves *height alone. Returns 0.
  virtual int32_t MeasureText(int32_t* width, int32_t* height, const std::string& text) = 0;
};

// Measures in the parent widget's font (the application font without a parent). A companion
// text, when set, raises width and height to its own extent in its own font.
class CRichTextMeasure final : public TextMeasurer {
public:
  explicit CRichTextMeasure(QWidget* parent = nullptr);
  ~CRichTextMeasure() override;
  void SetFont(const QFont& font);
  void SetCompanion(const QFont& font, const std::string& text);
  void ClearCompanion();
  int32_t MeasureText(int32_t* width, int32_t* height, const std::string& text) override;

private:
  struct Fonts;
  std::unique_ptr<Fonts> fonts_;
};

}  // namespace kv::dtm
