#pragma once
// Small rules the variable classes share: how their values and texts compare, and the error of an
// index outside a bit list.

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

// Values that cannot be compared are not equal.
inline bool VariantsEqual(const CDDCommonVariant& a, const CDDCommonVariant& b) {
  try {
    return a == b;
  } catch (const ECommonException&) {
    return false;
  }
}

inline bool TextsEqual(const CStrPP& a, const CStrPP& b) { return CStrPP::strCompare(a.ptr(), b.ptr()) == 0; }

[[noreturn]] inline void ThrowIndexOutOfRange(const char* source) {
  throw ECommonException(DD_E_INVALIDARG, source, "Index is out of range!");
}
