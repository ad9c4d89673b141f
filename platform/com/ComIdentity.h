#pragma once
// Object identity in the component model: two interface pointers name the same object when their
// IUnknown pointers are equal. A caller's object is compared this way, never by casting it to one
// of our own classes.

#include "platform/com/ComBase.h"

namespace kv {

// True when a and b are the same object; false when either is null.
inline bool IsSameObject(IUnknown* a, IUnknown* b) noexcept {
  if (!a || !b) return false;
  if (a == b) return true;
  const ComPtr<IUnknown> ia = QueryAs<IUnknown>(a);
  return ia && ia == QueryAs<IUnknown>(b);
}

}  // namespace kv
