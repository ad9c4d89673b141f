#pragma once
// Display scaling of variable values: shown value = stored value × factor. A factor of 0 or one
// that is not finite means no scaling, both ways.

#include "platform/variant/Variant.h"

namespace kv::sdk {

bool ScalingApplies(double factor);

// The shown form of a stored value. VT_I2 and VT_I4 stay their type for a whole factor (VT_R8 for
// any other factor or a product that does not fit); VT_R4 stays VT_R4 (VT_R8 when the product does
// not fit); VT_R8 stays VT_R8; other types are left as they are.
Variant ScaleForDisplay(const Variant& stored, double factor);

// The stored form of a shown value: the shown value divided by the factor, converted back to the
// shown value's own type (VT_I2, VT_I4, VT_R4, VT_R8, VT_UI2, VT_UI4; other types pass unchanged).
// False, leaving *stored alone, when the quotient does not fit that type.
bool ScaleForWrite(const Variant& shown, double factor, Variant* stored);

}  // namespace kv::sdk
