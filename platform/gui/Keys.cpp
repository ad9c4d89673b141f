/*
 * Translates Qt key, modifier and mouse button values into the numbers controls report, using
 * ranges where the codes run in step and a table for the rest.
 */
#include "platform/gui/Keys.h"

#include <Qt>

namespace kv::gui {

namespace {

struct KeyPair {
  int qt;
  int16_t vk;
};

// Several Qt keys may share one code: Backtab, which Qt reports for Shift+Tab, becomes VK_TAB, and
// both Return and Enter become VK_RETURN.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},     {Qt::Key_Backtab, VK_TAB},     {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR},    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},   {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},   {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
};

}  // namespace

int16_t VirtualKeyOf(int qtKey) {
  // Qt gives digits and upper-case letters their character codes, which are also the virtual-key
  // codes.
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return int16_t(qtKey);
  // Both sets of function keys are consecutive: F5 gives 112 + 4 = 116.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return int16_t(VK_F1 + (qtKey - Qt::Key_F1));
  for (const KeyPair& k : kKeys)
    if (k.qt == qtKey) return k.vk;
  return 0;
}

// The masks add up, so Shift with Alt gives 1 + 4 = 5.
int16_t ShiftStateOf(int qtModifiers) {
  int16_t s = 0;
  if (qtModifiers & Qt::ShiftModifier) s |= kShiftMask;
  if (qtModifiers & Qt::ControlModifier) s |= kCtrlMask;
  if (qtModifiers & Qt::AltModifier) s |= kAltMask;
  return s;
}

int16_t MouseButtonOf(int qtButton) {
  switch (qtButton) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}

}  // namespace kv::gui
