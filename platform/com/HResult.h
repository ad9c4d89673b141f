#pragma once
// HRESULT: the result of every interface method, with the usual numeric codes (negative = failure).
// A class rather than a typedef of int32_t only so that it is [[nodiscard]]: every function,
// virtual, lambda and std::function returning one makes the compiler refuse a call whose result is
// dropped. Act on it, or drop it on purpose with kv::IgnoreFailed(call, "Name"), which traces a
// failure. Otherwise it behaves as the int32_t it holds (comparisons, switch, arithmetic), and its
// bytes are those of the int32_t, so stored results and layouts are unchanged.
//
// No operator== of its own: comparisons go through the conversion to int32_t, so that `hr == 0`
// and `hr == S_OK` both stay unambiguous.

#include <cstdint>
#include <type_traits>

class [[nodiscard("an HRESULT tells success or failure: act on it, or drop it with kv::IgnoreFailed")]] HRESULT {
public:
  constexpr HRESULT() noexcept = default;  // S_OK
  constexpr HRESULT(std::int32_t value) noexcept : value_(value) {}
  constexpr operator std::int32_t() const noexcept { return value_; }

private:
  std::int32_t value_ = 0;
};

static_assert(sizeof(HRESULT) == sizeof(std::int32_t) && alignof(HRESULT) == alignof(std::int32_t));
static_assert(std::is_trivially_copyable_v<HRESULT> && std::is_standard_layout_v<HRESULT>);
