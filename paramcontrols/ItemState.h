#pragma once
// What a parameter item shows for its state bits, and how reading its row back changes them,
// as plain functions.

#include <cstdint>

namespace kv::brv {

struct StateDisplay {
  int32_t imageId;  // brvImageId of the row's second icon
  uint32_t colour;  // RGB OLE colour of the value
  bool locked;      // the row is locked exactly while brvStateReadOnly is set
};

// The first matching line of the precedence: range error, input error, other error, needed,
// changed or dirty, dynamic offline, dynamic (picture 1 or 2 by phase), initial value,
// read-only, normal. High bits outside the known ones pass untouched and choose nothing.
StateDisplay ChooseStateDisplay(int32_t state, int32_t phase);

// The state after the row's value was read back: brvStateChanged follows valueChanged, the
// input and range error bits follow the error code; the host's bits stay as they are.
int32_t StateAfterReading(int32_t state, int32_t valueError, bool valueChanged);

}  // namespace kv::brv
