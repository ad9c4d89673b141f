#pragma once
// Calls of the model's automation interfaces inside the library: a failed HRESULT becomes an
// AutomationError carrying the callee's error record, so that it reaches the caller as the
// failure of the member that made the call.

#include <optional>

#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/com/ErrorInfo.h"

namespace kv::fdtbusiness {

inline void Check(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  std::optional<ErrorRecord> record = GetErrorInfo();
  throw AutomationError(hr, record ? record->source : std::string(), record ? record->description : std::string());
}

}  // namespace kv::fdtbusiness

#include <vector>

#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

// The elements of a model list or set, in its order, as Itf (elements that do not offer it are
// left out).
template <class Itf, class Container>
std::vector<ComPtr<Itf>> Elements(Container* container) {
  return CollectionElements<Itf>(container, [](HRESULT hr) { Check(hr); });
}

}  // namespace kv::fdtbusiness

#include "ddmodel/automation/AutomationEnums.h"

namespace kv::fdtbusiness {
// The online data set.
inline constexpr auto kOnline = static_cast<i_enumDDAccessType>(0);
}  // namespace kv::fdtbusiness
