#pragma once
// How the parameter controls raise and show errors. Inside the library an error is a BRVError
// exception (number, source, description); at an interface it becomes the thread's error record
// and an HRESULT: a negative number is an HRESULT already, a run-time number n travels as
// 0x800A0000 | n.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "platform/com/ComBase.h"

namespace kv::brv {

class BRVError : public std::exception {
public:
  BRVError(int32_t number, std::string source, std::string description)
      : number_(number), source_(std::move(source)), description_(std::move(description)) {}
  int32_t Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// The library's texts for its seven numbers; nullopt for any other number.
std::optional<std::string> GetErrorText(int32_t number);
// The run time's own text for a number (when neither the caller nor the library gives one).
std::string RunTimeErrorText(int32_t number);

// Raises error number. A missing source stays the library's name; a missing description is
// GetErrorText(number), else the run time's text for the number.
[[noreturn]] void RaiseError(int32_t number, std::optional<std::string> source = std::nullopt,
                             std::optional<std::string> description = std::nullopt);

HRESULT HResultOfError(int32_t number);
// The error number an HRESULT stands for (the reverse of HResultOfError).
int32_t ErrorNumberOf(HRESULT hr);

// Shows "Error <number> from <source>: <description>" in a modal message box with the
// critical icon and an OK button (UiServices); returns when it is closed.
void ShowError(const BRVError& error);

// Throws the error an interface call reported: its record (source, description) and number.
void ThrowIfFailed(HRESULT hr);

// Runs fn at an interface: a BRVError becomes the error record and its HRESULT; any other
// exception E_FAIL (E_OUTOFMEMORY when out of memory). Nothing escapes.
template <class Fn>
HRESULT Guard(Fn&& fn) noexcept;

namespace detail {
HRESULT ReportBRVError(const BRVError& e) noexcept;
HRESULT ReportOtherError(const std::exception* e) noexcept;
}  // namespace detail

template <class Fn>
HRESULT Guard(Fn&& fn) noexcept {
  try {
    fn();
    return S_OK;
  } catch (const BRVError& e) {
    return detail::ReportBRVError(e);
  } catch (const std::exception& e) {
    return detail::ReportOtherError(&e);
  } catch (...) {
    return detail::ReportOtherError(nullptr);
  }
}

}  // namespace kv::brv
