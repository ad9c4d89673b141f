#pragma once
// The DTM main object's class, ProgIDs and type library; its interfaces IFDT12BO and
// IInternalFDT12Util are shared with the business object (platform/fdt/MainObjectInterfaces.h).

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/fdt/MainObjectInterfaces.h"

namespace kv::fdtmain {

// The class of the DTM main object, its ProgIDs and its description.
[[gnu::visibility("hidden")]] inline constexpr CLSID kClassId =
    ::kv::MakeGuid("{5CB3FD33-1682-407C-AD29-43088D2783C8}");
inline constexpr const char* kProgId = "KvFdtMainOem.CFDT12BO.1";
inline constexpr const char* kVersionIndependentProgId = "KvFdtMainOem.CFDT12BO";
inline constexpr const char* kDescription = "CFDT12BO-Klasse";
// The type library that declares IFDT12BO and IInternalFDT12Util.
[[gnu::visibility("hidden")]] inline constexpr GUID kLibraryId =
    ::kv::MakeGuid("{041612D5-C681-4AED-A719-CC7AFB7FEDB2}");

}  // namespace kv::fdtmain
