#pragma once
// The business object's catalog of functions: the functions the DTM disabled, in the order of
// disabling; the SDK functions of SDKConf.xml (their identifiers, and their records once the
// function list read them); and the function document's templates, read on first need.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fdtbusiness/businessobject/FunctionList.h"

namespace kv::fdtbusiness {

class FunctionCatalog {
public:
  using SdkIds = std::vector<std::pair<int32_t, std::string>>;  // function id, SDK id

  // ---- disabled functions: identifier 0 may be listed (once) but never counts as disabled.
  bool IsDisabled(int32_t functionId) const;
  // Both false when nothing changed, so there is nothing to publish.
  bool Disable(int32_t functionId);
  bool Enable(int32_t functionId);
  void ClearDisabled() { disabled_.clear(); }
  // " id(sdkId)" or " id()" per disabled function; empty while the SDK functions are unknown.
  std::string DisabledText() const;

  // ---- SDK functions
  void SetSdkIds(std::optional<SdkIds> ids) { sdkIds_ = std::move(ids); }
  bool IsSdkFunction(int32_t functionId) const;
  // The records (and with them the identifiers); DropList forgets the records only, so that the
  // next need reads them again.
  void SetList(std::vector<clsDTMFunction> list);
  void DropList() { list_ = nullptr; }
  const std::vector<clsDTMFunction>* List() const { return list_.get(); }
  // The record of that identifier; null when none or before the list is read.
  const clsDTMFunction* Configured(int32_t functionId) const;
  // A record of that identifier is modal.
  bool IsModal(int32_t functionId) const;

  // ---- the function document's templates
  enum Template { kDocument, kStandard, kFunction };  // DtmFunctions, StandardFunction, Function.XML
  // Reads every template not read yet (an unreadable one stays empty and is tried again).
  void ReadTemplates();
  const std::string& TemplateText(Template which) const { return templates_[which]; }

private:
  std::vector<int32_t> disabled_;
  std::optional<SdkIds> sdkIds_;
  std::shared_ptr<std::vector<clsDTMFunction>> list_;
  std::array<std::string, 3> templates_;
};

}  // namespace kv::fdtbusiness
