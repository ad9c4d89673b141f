/*
 * Holds the disabled identifiers, the SDK functions and the template texts that the function
 * document is built from. Lookups are linear scans that answer false or null while their data is
 * unset. SetList fills identifiers and records together, so IsSdkFunction still answers after the
 * records alone are dropped.
 */
#include "fdtbusiness/businessobject/FunctionCatalog.h"

#include <algorithm>

#include "fdtbusiness/shared/Utilities.h"

namespace kv::fdtbusiness {

bool FunctionCatalog::IsDisabled(int32_t functionId) const {
  return functionId != 0 && std::find(disabled_.begin(), disabled_.end(), functionId) != disabled_.end();
}

bool FunctionCatalog::Disable(int32_t functionId) {
  if (IsDisabled(functionId)) return false;
  // IsDisabled reports 0 as not disabled even when it is listed, hence this second search: calling
  // Disable(0) twice keeps one entry, yet both calls return true.
  if (std::find(disabled_.begin(), disabled_.end(), functionId) == disabled_.end()) disabled_.push_back(functionId);
  return true;
}

bool FunctionCatalog::Enable(int32_t functionId) {
  // Identifier 0 ends here too, so once listed it stays until ClearDisabled.
  if (!IsDisabled(functionId)) return false;
  disabled_.erase(std::remove(disabled_.begin(), disabled_.end(), functionId), disabled_.end());
  return true;
}

std::string FunctionCatalog::DisabledText() const {
  std::string text;
  if (!sdkIds_) return text;
  for (const int32_t id : disabled_) {
    text += " " + std::to_string(id) + "(";
    const auto sdk =
        std::find_if(sdkIds_->begin(), sdkIds_->end(), [id](const auto& entry) { return entry.first == id; });
    if (sdk != sdkIds_->end()) text += sdk->second;
    text += ")";
  }
  return text;
}

bool FunctionCatalog::IsSdkFunction(int32_t functionId) const {
  return sdkIds_ &&
         std::any_of(sdkIds_->begin(), sdkIds_->end(), [functionId](const auto& f) { return f.first == functionId; });
}

void FunctionCatalog::SetList(std::vector<clsDTMFunction> list) {
  // The identifiers must be copied out before the list is moved into its shared vector below.
  SdkIds ids;
  for (const clsDTMFunction& f : list) ids.emplace_back(f.FunctionID, f.ID);
  SetSdkIds(std::move(ids));
  list_ = std::make_shared<std::vector<clsDTMFunction>>(std::move(list));
}

const clsDTMFunction* FunctionCatalog::Configured(int32_t functionId) const {
  if (!list_) return nullptr;
  for (const clsDTMFunction& f : *list_)
    if (f.FunctionID == functionId) return &f;
  return nullptr;
}

bool FunctionCatalog::IsModal(int32_t functionId) const {
  return list_ && std::any_of(list_->begin(), list_->end(),
                              [functionId](const clsDTMFunction& f) { return f.FunctionID == functionId && f.Modal; });
}

void FunctionCatalog::ReadTemplates() {
  static constexpr const char* kNames[] = {"DtmFunctions.XML", "StandardFunction.XML", "Function.XML"};
  for (std::size_t i = 0; i < templates_.size(); ++i)
    if (templates_[i].empty()) templates_[i] = FDT12Utils::ReadTextFile(kNames[i]);
}

}  // namespace kv::fdtbusiness
