/*
 * Chooses the icon, value colour and lock of a parameter item from its state bits by way of an
 * ordered table, and works out the new bits after the row's value has been read back; neither
 * function keeps any state.
 */
#include "paramcontrols/ItemState.h"

#include "paramcontrols/BRVTypes.h"

namespace kv::brv {

namespace {

// Red sits in the lowest byte, as in OLE colours: Rgb(0, 127, 0) is 0x7F00.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

struct StateLine {
  int32_t bits;  // any of these set
  int32_t image;
  uint32_t colour;
};

// The order is the precedence, since the search stops at the first match. Moving a line changes
// what items with several bits show.
constexpr StateLine kLines[] = {
    {brvStateRangeError, brvImageRangeErr, Rgb(255, 0, 0)},
    {brvStateError, brvImageInputErr, Rgb(255, 0, 0)},
    {brvStateOtherError, brvImageError, Rgb(255, 0, 0)},
    {brvStateNeeded, brvImageNeeded, Rgb(0, 127, 0)},
    {brvStateChanged | brvStateDataDirty, brvImageChanged, Rgb(0, 0, 255)},
    {brvStateDynOffline, brvImageDynOffline, Rgb(0, 127, 0)},
    {brvStateDynamic, brvImageDynamic1, Rgb(0, 127, 0)},
    {brvStateInitValue, brvImageInitValue, Rgb(0, 0, 0)},
    {brvStateReadOnly, brvImageLocked, Rgb(0, 0, 0)},
};

}  // namespace

StateDisplay ChooseStateDisplay(int32_t state, int32_t phase) {
  // Taken from the bits and not from the matching line, so an item both changed and read-only
  // shows the changed icon and is still locked.
  const bool locked = (state & brvStateReadOnly) != 0;
  for (const StateLine& line : kLines)
    if (state & line.bits) {
      // Only phase 1 swaps in the second picture; other phases keep the first.
      const int32_t image = line.image == brvImageDynamic1 && phase == 1 ? brvImageDynamic2 : line.image;
      return {image, line.colour, locked};
    }
  return {brvImageInfo, Rgb(0, 0, 0), locked};
}

int32_t StateAfterReading(int32_t state, int32_t valueError, bool valueChanged) {
  state = valueChanged ? state | brvStateChanged : state & ~brvStateChanged;
  // Both bits are cleared first, so an error from an earlier reading does not outlive a value that
  // is now good.
  state &= ~(brvStateError | brvStateRangeError);
  switch (valueError) {
    case brvErrorUnknown:
    case brvErrorTypeMismatch:
    case brvErrorSyntax:
    case brvErrorLength:
    case brvErrorCharSet: state |= brvStateError; break;
    // Sets both bits; the range icon is the one shown, because its line comes first in the table.
    case brvErrorRange: state |= brvStateError | brvStateRangeError; break;
    default: break;
  }
  return state;
}

}  // namespace kv::brv
