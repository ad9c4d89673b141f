#pragma once
// Keys in the numbers controls report them with: virtual-key codes (letters and digits as
// their upper-case character, F1 = 112, Enter = 13, ...) and the shift state (1 Shift,
// 2 Ctrl, 4 Alt).

#include <cstdint>

namespace kv::gui {

inline constexpr int16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
                         VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
                         VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
                         VK_F1 = 112, VK_F10 = 121, VK_F12 = 123;
inline constexpr int16_t kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;

// The virtual-key code of a Qt key (Qt::Key); 0 for keys without one.
int16_t VirtualKeyOf(int qtKey);
// The shift state of Qt keyboard modifiers (Qt::KeyboardModifiers as an int).
int16_t ShiftStateOf(int qtModifiers);
// The button number of a Qt mouse button (Qt::MouseButton as an int): 1 left, 2 right, 4 middle,
// 0 for the others.
int16_t MouseButtonOf(int qtButton);

}  // namespace kv::gui
