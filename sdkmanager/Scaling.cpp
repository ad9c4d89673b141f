/*
 * Turns a stored number into the one shown to a user and back again, by multiplying or dividing it
 * by a factor. Both directions first pass through one filter that picks out the scalable types as
 * doubles; whatever it rejects travels unchanged. They differ when a result does not fit its type:
 * display falls back to a double, while writing refuses.
 */
#include "sdkmanager/Scaling.h"

#include <cmath>
#include <cstdint>

namespace kv::sdk {

namespace {

// The value as a double when it is a number of one of the given types and the factor applies.
bool ScalableNumber(const Variant& value, double factor, bool withUnsigned, double* number) {
  if (!ScalingApplies(factor)) return false;
  const VARTYPE type = value.Type();
  const bool scalable = type == VT_I2 || type == VT_I4 || type == VT_R4 || type == VT_R8 ||
                        (withUnsigned && (type == VT_UI2 || type == VT_UI4));
  if (!scalable) return false;
  Variant converted = value;
  if (FAILED(converted.ChangeType(VT_R8))) return false;
  *number = converted.R8();
  return true;
}

}  // namespace

bool ScalingApplies(double factor) { return factor != 0.0 && std::isfinite(factor); }

Variant ScaleForDisplay(const Variant& stored, double factor) {
  double number = 0;
  if (!ScalableNumber(stored, factor, false, &number)) return stored;
  const VARTYPE type = stored.Type();
  Variant shown(number * factor);
  if (type == VT_R8) return shown;
  // For VT_I4 6, factor 2.0 gives VT_I4 12, but 0.5 is not whole and gives VT_R8 3.0.
  const bool whole = factor >= INT32_MIN && factor <= INT32_MAX && factor == std::trunc(factor);
  if (type == VT_R4 || whole) {
    Variant back = shown;
    if (SUCCEEDED(back.ChangeType(type))) return back;
  }
  return shown;
}

bool ScaleForWrite(const Variant& shown, double factor, Variant* stored) {
  double number = 0;
  if (!ScalableNumber(shown, factor, true, &number)) {
    *stored = shown;
    return true;
  }
  const double quotient = number / factor;
  // Dividing 1e308 by 1e-10 overflows to infinity, which VT_R8 would still accept; an input that
  // is already infinite passes.
  if (std::isfinite(number) && !std::isfinite(quotient)) return false;
  Variant back(quotient);
  if (FAILED(back.ChangeType(shown.Type()))) return false;
  *stored = std::move(back);
  return true;
}

}  // namespace kv::sdk
