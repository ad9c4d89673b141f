#pragma once
// The online compare: the variables, arrays and records of the compare menu read from the device
// and compared with the DTM's data set; the first difference decides the answer (not equal, or
// communication error), otherwise the items are equal.

#include <functional>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"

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

// The definition of a compare menu in the offline data set: the standard menu `entry`, else the
// upload menu (entry 0); null when neither names an item (look-up errors count as not found).
ComPtr<ICDDDefinition> CompareMenuDefinition(IDDContext* context, IDDInformation* information,
                                             i_enumStandardMenu entry);

// The name of a menu entry of the device information: the text before the first "[", trimmed.
std::string MenuEntryName(const std::string& entry);

}  // namespace kv::fdtbusiness
