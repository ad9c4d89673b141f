#include "sdkmanager/Scaling.h"

#include <cmath>
#include <cstdint>

namespace kv::sdk {

bool ScalingApplies(double factor) { return factor != 0.0 && std::isfinite(factor); }

Variant ScaleForDisplay(const Variant& stored, double factor) {
  if (!ScalingApplies(factor)) return stored;
  const VARTYPE type = stored.Type();
  if (type != VT_I2 && type != VT_I4 && type != VT_R4 && type != VT_R8) return stored;
  Variant number = stored;
  if (FAILED(number.ChangeType(VT_R8))) return stored;
  Variant shown(number.R8() * factor);
  if (type == VT_R8) return shown;
  const bool whole = factor >= INT32_MIN && factor <= INT32_MAX && factor == std::trunc(factor);
  if (type == VT_R4 || whole) {
    Variant back = shown;
    if (SUCCEEDED(back.ChangeType(type))) return back;
  }
  return shown;
}

}  // namespace kv::sdk
