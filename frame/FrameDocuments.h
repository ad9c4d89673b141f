#pragma once
// The FDT documents the frame writes for a DTM. Every outside text in them is escaped.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fdt/FdtTypes.h"

namespace kv::frame {

// The device-type document for IDtm::InitNew: the first fdt:DtmDeviceType element of the DTM's
// information document (below its FDT root), under an FDT root of its own. Nullopt when the
// information document holds none.
std::optional<std::string> DeviceTypeFromInformation(const std::string& information);
// The same document made for a given sub device type.
std::string DeviceTypeDocument(const std::string& subDeviceType);

// The user-information document for IDtm::Config (FDTUserInformation with userLevel,
// projectName and userName).
std::string UserInformationDocument(fdt::UserRole role, const std::string& projectName, const std::string& userName);

// The operation-state document for IDtm::GetFunctions: an FDT element with a non-empty
// operationPhase.
std::string OperationStateDocument(const std::string& operationPhase = "engineering");

// The function-call document "FDT/FDTFunctionCall" with func:functionId, for
// IDtm::InvokeFunctionRequest and the user-interface members.
std::string FunctionCallDocument(int32_t functionId);

}  // namespace kv::frame
