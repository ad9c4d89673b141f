#pragma once
// The state icon of the value controls (18 pictures, index -1 draws none), the state a control's
// SetState delivers with the text of its state tool tip, and the escape rule of tool-tip texts.

#include <cstdint>
#include <string>

#include <QWidget>

class Variant;

namespace kv::display {

class CBaseDisplayCtrl;
struct CDisplayVariable;

inline constexpr int32_t kStatePictureCount = 18;

// The 16 x 16 picture of a state index (a null image outside 0 to 17), drawn once per process.
const QImage& StatePicture(int32_t index);

// "\n" becomes a line feed, "\\" one backslash; any other backslash stays.
std::string EscapeToolTipText(const std::string& text);

// The state in a SetState argument: a VT_I4 is the state alone (tip unchanged); an array of at
// least three elements gives state, error code and error text, and the tip text; anything else
// is state 1 (tip unchanged).
struct DeliveredState {
  int32_t state = 1;
  bool tipChanged = false;
  std::string tipText;
};
DeliveredState ReadDeliveredState(const Variant& state, const CBaseDisplayCtrl& ctrl, const CDisplayVariable* variable);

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
