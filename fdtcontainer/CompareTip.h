#pragma once
// The compare rows' tip form: a frameless popup holding a rich-text tool tip (BRVToolTip) with a
// parameter's name, value and description. One form serves every row; it is made on first use
// and goes when the last grid or row that may show it goes. A press anywhere else, or the loss
// of the focus, hides it.

#include <cstdint>
#include <string>

class QWidget;
struct IBRVToolTip;

namespace kv::fdtcontainer {

// Held by each object that may show the tip; the form lives while one is held.
class CompareTipUse {
public:
  CompareTipUse();
  ~CompareTipUse();
  CompareTipUse(const CompareTipUse&) = delete;
  CompareTipUse& operator=(const CompareTipUse&) = delete;
};

// Fills the tip and shows it at the cursor (screen pixels): to the right of the cursor for side 1,
// to its left for side 2.
void ShowCompareTip(int32_t side, const std::string& name, const std::string& valueText, const std::string& help,
                    int32_t cursorX, int32_t cursorY);
void HideCompareTip();

// For the library's tests: the form and its tool tip (null while there is none).
QWidget* CompareTipForm();
IBRVToolTip* CompareTipControl();

}  // namespace kv::fdtcontainer
