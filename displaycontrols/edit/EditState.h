#pragma once
// The state the edit row's icon shows: the device's state, unless the user is editing (then
// the edit's own states) or the device value lies outside the ranges.

#include <cstdint>

namespace kv::display {

// State numbers the edit row uses besides the device's.
inline constexpr int32_t kEditStateRefused = 15;  // input refused or device value out of range
inline constexpr int32_t kEditStateWritten = 16;  // a confirmed write ends the edit
inline constexpr int32_t kEditStateEditing = 17;  // typing in a field that waits for Enter
inline constexpr int32_t kEditStateDevice = 99;   // back to the device's state

class EditStateRule {
public:
  struct Result {
    bool update = false;  // show `shown`
    int32_t shown = 0;
    bool exclamationBeep = false;
  };

  // Applies one state number.
  Result Apply(int32_t state);

  int32_t deviceState = 0;
  bool editActive = false;
  bool outOfRange = false;
  bool beepOnRangeError = false;
  bool offline = true;  // access index 0
};

}  // namespace kv::display
