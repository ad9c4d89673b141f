#pragma once
// The online compare: the variables, arrays and records of the compare menu read from the device
// and compared with the DTM's data set; the first difference decides the answer (not equal, or
// communication error), otherwise the items are equal.

#include <functional>
#include <string>

struct IDDContext;
struct IDDInformation;

namespace kv::fdtbusiness {

struct OnlineCompareInput {
  IDDContext* context = nullptr;
  IDDInformation* information = nullptr;
  std::string systemTag;
  // Sends a message about the difference that ended the compare; unset: no messages.
  std::function<void(const std::string&)> report;
};

// One of the three compare documents. Missing templates raise AutomationError E_FAIL; errors of
// the processing model while items are read or compared raise AutomationError.
std::string OnlineCompare(const OnlineCompareInput& input);

// The name of a menu entry of the device information: the text before the first "[", trimmed.
std::string MenuEntryName(const std::string& entry);

}  // namespace kv::fdtbusiness
