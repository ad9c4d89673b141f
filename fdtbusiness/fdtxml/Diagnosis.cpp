/*
 * Decides from FDT state and user role whether a diagnosis may run, and maps the first word of a
 * description to a fixed classification name.
 */
#include "fdtbusiness/fdtxml/Diagnosis.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/fdt/FdtInterfaces.h"

namespace kv::fdtbusiness {

namespace {

constexpr std::array<std::string_view, 17> kClassifications = {
    "flow",         "level",        "pressure",      "temperature",
    "valve",        "positioner",   "actuator",      "nc_rc",
    "encoder",      "speedDrive",   "hmi",           "analogInput",
    "analogOutput", "digitalInput", "digitalOutput", "electrochemicalAnalyser",
    "dtmSpecific"};

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts are needed since tolower is undefined for negative char values.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool IsDiagnosisAllowed(int32_t fdtState, int32_t userRole, IUnknown* frameContainer, const std::string& systemTag) {
  // The state is tested before the role, so an observer gets the message only in a state that
  // would otherwise allow the action.
  if (fdtState < 5 || fdtState > 10 || fdtState == 9) return false;
  if (userRole != 0) return true;
  if (ComPtr<IDtmEvents> events = QueryAs<IDtmEvents>(frameContainer))
    kv::IgnoreFailed(events->OnErrorMessage(systemTag, "User role too low to perform this operation."),
                     "OnErrorMessage");
  return false;
}

std::string GetDeviceClassification(const std::string& description) {
  const std::size_t first = description.find_first_not_of(' ');
  if (first == std::string::npos) return "dtmSpecific";
  // Only blanks end the word: " ANALOGINPUT module" gives "analogInput", but "valve," with its
  // comma matches nothing.
  const std::size_t end = description.find(' ', first);
  const std::string_view word =
      std::string_view(description).substr(first, end == std::string::npos ? std::string::npos : end - first);
  for (std::string_view name : kClassifications)
    if (EqualNoCase(word, name)) return std::string(name);
  return "dtmSpecific";
}

}  // namespace kv::fdtbusiness
