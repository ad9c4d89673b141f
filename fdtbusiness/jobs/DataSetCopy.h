#pragma once
// The copy of the variables, arrays and records of one data set into the other: the upload copies
// what it read into the offline data set, the download the offline values into the online one.
// Variables of data category 4 (unsynchronized storage) stay out. Copying into the offline data
// set while the storage state is 1 (persistent) sets it to 0 at the first value that differs.
// Copied into the online data set, variables are marked not available (available: true marks
// them available) and every object's attributes not available.

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/BusinessObject.h"

namespace kv::fdtbusiness {

// business may be null (storage state 0). Model failures raise AutomationError.
void CopyDataSet(IDDContext* context, IFdtBusinessObject* business, i_enumDDAccessType source,
                 i_enumDDAccessType target, bool available);

}  // namespace kv::fdtbusiness
