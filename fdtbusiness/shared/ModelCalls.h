#pragma once
// Calls of the model's automation interfaces inside the library: a failed HRESULT becomes an
// AutomationError carrying the callee's error record, so that it reaches the caller as the
// failure of the member that made the call; a missing object is E_POINTER.

#include <optional>
#include <string>
#include <vector>

#include "ddmodel/automation/ModelAccess.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/com/ErrorInfo.h"

namespace kv::fdtbusiness {

struct BusinessFailure {
  [[noreturn]] static void Raise(HRESULT hr) {
    std::optional<ErrorRecord> record = GetErrorInfo();
    throw AutomationError(hr, record ? record->source : std::string(), record ? record->description : std::string());
  }
  [[noreturn]] static void RaiseMissing() { RaiseError(E_POINTER, "object variable not set"); }
};
using BusinessCalls = kv::automation::ModelCalls<BusinessFailure>;

inline void Check(HRESULT hr) { BusinessCalls::Check(hr); }

// The elements of a model list or set, in its order, as Itf (elements that do not offer it are
// left out).
template <class Itf, class Container>
std::vector<ComPtr<Itf>> Elements(Container* container) {
  return BusinessCalls::Elements<Itf>(container);
}

// The context's processing model; a context without one is the missing-object failure.
inline ComPtr<IDDProcessingModel> ModelOf(IDDContext* context) {
  ComPtr<IDDProcessingModel> model = BusinessCalls::Get<IDDProcessingModel>(context, &IDDContext::get_ProcessingModel);
  BusinessCalls::NotNull(model);
  return model;
}

// The folder of the device type's data files as the package information names it (empty: the
// template folder). A missing information object and a failed read are raised, so that no caller
// reads its files from a folder that could not be resolved.
inline std::string DataPathOf(IDDInformation* information) {
  return BusinessCalls::Val<std::string>(information, &IDDInformation::get_DataPath);
}
inline std::string DataPathOf(IDDContext* context) {
  return DataPathOf(BusinessCalls::Get<IDDInformation>(context, &IDDContext::get_Information).Get());
}

// The data sets that the library reads and writes online and offline.
inline constexpr auto kOnline = static_cast<i_enumDDAccessType>(0);
inline constexpr auto kOffline = static_cast<i_enumDDAccessType>(1);

// The DTM's own variable that holds its online state (0 online, 1 offline), in each data set.
inline constexpr const char* kOnlineStateName = "__BRV__DTMOnlineState";
// The highest slot number of a channel set-up (_BRVGSD_ChannelSetupNN, _BRVGSD_MaxModule).
inline constexpr int32_t kMaxModuleSlots = 255;

}  // namespace kv::fdtbusiness
