#pragma once
// Arranges a business object's state directly, for the library's tests and fuzz targets (the
// frame's calls and the object's own work set it otherwise):
//   TestAccess(bo).SetUserRoleMember(3);

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"

namespace kv::fdtbusiness {

struct BusinessObjectTestAccess {
  clsFDT12BusinessObject& bo;

  void SetBusMasterConfigurationPart(std::string part) const { bo.busMasterConfigurationPart_ = std::move(part); }
  void SetDeviceName(std::string name) const { bo.deviceName_ = std::move(name); }
  void SetSystemTag(std::string tag) const { bo.systemTag_ = std::move(tag); }
  void SetLanguageId(int32_t language) const { bo.language_ = language; }
  void SetActiveModalFunction(int16_t id) const { bo.activeModalFunction_ = id; }
  void SetUserRoleMember(int32_t role) const { bo.userRole_ = role; }
  void SetContainerMember(IFdtContainer* container) const { bo.container_ = container; }
  void SetCommunicationMember(IFdtCommunication* communication) const { bo.communication_ = communication; }
  // The SDK functions of SDKConf.xml by function id (absent until the function list reads them).
  void SetSdkFunctionIds(std::optional<FunctionCatalog::SdkIds> functions) const {
    bo.catalog_.SetSdkIds(std::move(functions));
  }
  void SetSdkFunctionList(std::vector<clsDTMFunction> list) const { bo.catalog_.SetList(std::move(list)); }
};

inline BusinessObjectTestAccess TestAccess(clsFDT12BusinessObject* bo) { return {*bo}; }
inline BusinessObjectTestAccess TestAccess(const ComPtr<clsFDT12BusinessObject>& bo) { return {*bo}; }

}  // namespace kv::fdtbusiness
