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
//
// No conversion to or from bool: `if (hr)`, `!hr` and `bool ok = object->Call();` would be true on
// failure (any non-zero code), and `HRESULT hr = true;` would be S_FALSE. They do not compile; test
// with SUCCEEDED/FAILED or compare with a code.

#include <cstdint>
#include <iosfwd>
#include <type_traits>

class [[nodiscard("an HRESULT tells success or failure: act on it, or drop it with kv::IgnoreFailed")]] HRESULT {
public:
  constexpr HRESULT() noexcept = default;  // S_OK
  constexpr HRESULT(std::int32_t value) noexcept : value_(value) {}
  // Templates, so that they are taken for bool alone; every integer goes through int32_t.
  template <class T>
  requires std::is_same_v<T, bool> HRESULT(T)
  = delete;
  constexpr operator std::int32_t() const noexcept { return value_; }
  template <class T>
  requires std::is_same_v<T, bool>
  operator T() const = delete;

private:
  std::int32_t value_ = 0;
};

// Written as its number (a stream has an operator for bool beside the one for int). A template, so
// that nothing else converts to an HRESULT to be written.
template <class Char, class Traits, class Result>
requires std::is_same_v<Result, HRESULT> std::basic_ostream<Char, Traits>
&operator<<(std::basic_ostream<Char, Traits>& stream, const Result& hr) {
  return stream << static_cast<std::int32_t>(hr);
}

static_assert(sizeof(HRESULT) == sizeof(std::int32_t) && alignof(HRESULT) == alignof(std::int32_t));
static_assert(std::is_trivially_copyable_v<HRESULT> && std::is_standard_layout_v<HRESULT>);
static_assert(!std::is_constructible_v<bool, HRESULT> && !std::is_constructible_v<HRESULT, bool>);
