#pragma once
// Small helpers of the business object's frame members: the Boolean answer, a frame call's
// Boolean answer, the observer's refusal and the offline data set.

#include "ddmodel/automation/AutomationEnums.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

// The refusal of a write or download for an observer.
inline constexpr const char* kRoleTooLow = "User role too low to perform this operation.";

inline HRESULT Answer(VARIANT_BOOL* result, bool value) {
  *result = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// A frame call's Boolean answer; a failed call raises. The answer is read after the call.
inline bool Ask(HRESULT hr, const VARIANT_BOOL& answer) {
  Check(hr);
  return answer != VARIANT_FALSE;
}

}  // namespace kv::fdtbusiness
