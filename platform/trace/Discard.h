#pragma once
// Drops a value on purpose: a result the code has no use for (whether a key was there, a count, a
// flag the caller already knows), or a name that one configuration leaves unused. It stands where a
// cast to void would, and unlike one it refuses an HRESULT when it compiles: a failure is acted on,
// or dropped with kv::IgnoreFailed(call, "Name") (platform/trace/IgnoreFailed.h), which traces it.
//
//   kv::Discard(pending_.erase(id));   // gone either way

#include <type_traits>

#include "platform/com/HResult.h"

namespace kv {

template <class... T>
requires(!std::is_same_v<std::remove_cvref_t<T>, HRESULT> && ...) constexpr void Discard(T&&...) noexcept {}

}  // namespace kv
