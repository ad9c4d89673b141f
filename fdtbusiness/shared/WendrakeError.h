#pragma once
// The library's own run-time errors: one automation error (number, source, description) raised by
// RaiseError with the source "Wendrake Intern" and a German text chosen by the number, and turned
// into the HRESULT and the thread's error record at the library's interface methods (Guarded).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/com/ErrorInfo.h"

namespace kv::fdtbusiness {

inline constexpr const char* kErrorSource = "Wendrake Intern";

inline constexpr int32_t kErrInvalidDownloadParameter = static_cast<int32_t>(0x80041000u);
inline constexpr int32_t kErrInvalidUploadParameter = static_cast<int32_t>(0x80041001u);
inline constexpr int32_t kErrDeviceTypeNotSupported = static_cast<int32_t>(0x80041002u);
inline constexpr int32_t kErrUserInterfaceNotSupported = static_cast<int32_t>(0x80041003u);
inline constexpr int32_t kErrUserAbort = static_cast<int32_t>(0x80041004u);
inline constexpr int32_t kErrCommunicationFailed = static_cast<int32_t>(0x80045002u);
inline constexpr int32_t kErrCommunicationTimeout = static_cast<int32_t>(0x80045003u);

// An automation error as the library raises it and its callers catch it.
class AutomationError : public std::runtime_error {
public:
  AutomationError(int32_t number, std::string source, std::string description)
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}
  int32_t Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }

private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// The description RaiseError gives a number and a detail text.
std::string ErrorDescription(int32_t number, const std::string& detail);

// Raises AutomationError(number, "Wendrake Intern", ErrorDescription(number, detail)).
[[noreturn]] void RaiseError(int32_t number, const std::string& detail = {});

// Runs body at an interface method: its HRESULT, or for an escaping AutomationError its number
// with the error record set; any other exception gives E_FAIL with its text.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const AutomationError& e) {
    return ReportError(e.Number(), e.Source(), e.Description());
  } catch (const std::exception& e) {
    return ReportError(E_FAIL, kErrorSource, e.what());
  } catch (...) {
    return ReportError(E_FAIL, kErrorSource, "");
  }
}

}  // namespace kv::fdtbusiness
