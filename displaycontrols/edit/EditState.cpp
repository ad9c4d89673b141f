/*
 * Turns one state number into the icon to show. Refusal, writing and typing move editActive, which
 * in turn decides whether later device states are taken at all; outside an edit an out-of-range
 * value then overrides most device states.
 */
#include "displaycontrols/edit/EditState.h"

namespace kv::display {

EditStateRule::Result EditStateRule::Apply(int32_t s) {
  Result r;
  r.update = true;
  switch (s) {
    case kEditStateRefused:
      r.exclamationBeep = beepOnRangeError && editActive;
      if (!outOfRange) editActive = true;
      break;
    case kEditStateWritten: editActive = false; break;
    case kEditStateEditing: editActive = true; break;
    default: {
      if (s == kEditStateDevice) {
        editActive = false;
        s = deviceState;
      } else if (editActive) {
        r.update = false;  // while editing, device states are not even remembered
        return r;
      }
      const int32_t before = deviceState;
      deviceState = s;
      // Offline, 6 and 7 show as 5, but deviceState keeps the raw number. A 7 after a 6 would show
      // the same 5, so it asks for no update.
      if ((s == 6 || s == 7) && offline) {
        s = 5;
        if (before == 6 || before == 7) r.update = false;
      }
      break;
    }
  }
  if (!editActive && outOfRange) {
    if (s == 1 || s == 8 || s == 9) {
      // stays
    } else if (s == 0 || (s >= 2 && s <= 7) || (s >= 10 && s <= 17) || s == kEditStateDevice) {
      s = kEditStateRefused;
    } else {
      s = 14;
    }
  }
  r.shown = s;
  return r;
}

}  // namespace kv::display
