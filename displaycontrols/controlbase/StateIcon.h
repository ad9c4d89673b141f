#pragma once
// The state icon of the value controls (18 pictures, index -1 draws none) and the escape rule of
// tool-tip texts. The state a control's SetState delivers is read here too (declared with the
// control base).

#include <cstdint>
#include <string>

#include <QWidget>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"

namespace kv::display {

inline constexpr int32_t kStatePictureCount = 18;

// The 16 x 16 picture of a state index (a null image outside 0 to 17), drawn once per process.
const QImage& StatePicture(int32_t index);

// "\n" becomes a line feed, "\\" one backslash; any other backslash stays.
std::string EscapeToolTipText(const std::string& text);

// The picture item of a value control: draws the picture of its state index; its accessible
// name is "state(<index>)".
class CStateIconWnd final : public QWidget {
public:
  explicit CStateIconWnd(QWidget* parent = nullptr);
  void SetStateIndex(int32_t index);
  int32_t StateIndex() const { return index_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int32_t index_ = -1;
};

}  // namespace kv::display
