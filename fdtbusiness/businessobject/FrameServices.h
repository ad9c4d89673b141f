#pragma once
// The frame application's services: each is an interface that the frame container may offer.
// A container that does not offer it means the call is not made.

#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

// Calls `call` with the container's interface I; false (nothing called) when the container is
// null or does not offer I.
template <class I, class Call>
bool WithFrame(IUnknown* container, Call&& call) {
  ComPtr<I> frame = QueryAs<I>(container);
  if (!frame) return false;
  call(frame.Get());
  return true;
}

}  // namespace kv::fdtbusiness
