#pragma once
// The unit shown beside a device value: one rule for every view (standard pages, the generic
// frame's header and displays, the trend's axes). A variable or array shows its variable unit (the
// text its unit variable gives), else its constant unit. In the online data set the unit variable
// holds only the device description's default until it gets a value from the device (read,
// uploaded or written, which stamps its last set time): until then the variable unit is not the
// device's and only a constant unit shows. Views of the offline data set show the variable unit as
// it stands. Nothing here raises: what cannot be looked at shows as before.

#include <string>

#include "platform/com/ComBase.h"

struct ICDDArray;
struct ICDDDefinition;
struct ICDDVariable;
struct IDDContext;
struct IDDStatus;

namespace kv::context {

// The status of the context's online data set; null without context or data set.
kv::ComPtr<IDDStatus> OnlineStatus(IDDContext* context);

// Whether unitVariable holds a value from the device in the online data set of `online`. True
// without a unit variable or data set, and when the unit variable cannot be looked at.
bool UnitVariableSet(IDDStatus* online, ICDDDefinition* unitVariable);

// The unit text (multilingual, untrimmed; empty for none) the item shows. `online`: the online data
// set's status for a view of that data set, null for any other view.
std::string ShownUnit(ICDDVariable* variable, IDDStatus* online);
std::string ShownUnit(ICDDArray* array, IDDStatus* online);

}  // namespace kv::context
