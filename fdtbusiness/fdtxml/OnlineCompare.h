#pragma once
// The online compare: the variables, arrays and records of the compare menu read from the device
// and compared with the DTM's data set; the first difference decides the answer (not equal, or
// communication error), otherwise the items are equal.

#include <functional>
#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

struct OnlineCompareInput {
  IDDContext* context = nullptr;
  IDDInformation* information = nullptr;
  std::string systemTag;
  // Sends a message about the difference that ended the compare; unset: no messages.
  std::function<void(const std::string&)> report;
  // Whether the frame has asked for the release of communication since the compare began: the
  // compare then ends with the communication-error answer before its next item. Unset: never.
  std::function<bool()> releasing;
};

// The compare of one item of the menu, the device's copy against the data set's: the first
// difference decides. Messages (for variables and arrays) go to `report` when set; model failures
// raise AutomationError.
enum class CompareOutcome { Same, NotEqual, CommunicationError };
using CompareReport = std::function<void(const std::string&)>;
CompareOutcome CompareOnlineVariable(ICDDVariable* device, ICDDVariable* stored, const std::string& name,
                                     const CompareReport& report);
CompareOutcome CompareOnlineArray(ICDDArray* device, ICDDArray* stored, const std::string& name,
                                  const CompareReport& report);
CompareOutcome CompareOnlineRecord(ICDDRecord* device, ICDDRecord* stored);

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
