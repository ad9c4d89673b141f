#pragma once
// Questions about a Variant's type tag.

#include "platform/variant/Variant.h"

namespace kv {

// Whether a tag holds a number: the integers, VT_R4, VT_R8, VT_CY, VT_DATE and VT_BOOL.
bool IsNumericTag(VARTYPE vt);

}  // namespace kv
