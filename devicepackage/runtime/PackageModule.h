#pragma once
// What the package module knows of itself: its identity, its paths, its data-category table and
// its registration key.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

namespace devicepackage {

inline constexpr const char kDeviceName[] = "4862C ProfiBus V01.01";
inline constexpr const char kDeviceDescription[] = "Pressure";
// Parent of the package's registration key under HKEY_LOCAL_MACHINE; the key is named by kDeviceName.
inline constexpr const char kFamilyKey[] = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";

// The long (resolved) path of the package's own file, fixed once the module is loaded.
const std::string& ModulePath();
// The module path cut at the last dot of the file name, or with ".data" appended when the file
// name has no dot: the folder of the package's data files.
const std::string& DataPath();
// The data path rule on its own (tested apart).
std::string DataPathOf(const std::string& modulePath);

// 423 data categories indexed by item ID: 3 (single storage, ignore set default) for the bus
// parameters 405 to 419, 0 for every other entry. The table lives as long as the module.
uint16_t* DataCategoryTable();
constexpr int32_t kDataCategoryCount = 423;

// Writes the registration key with its four values in one step of the current registry; on a
// failure returns E_FAIL with an error record.
HRESULT RegisterPackage();
// Removes the registration key; S_OK also when it is missing.
HRESULT UnregisterPackage();

}  // namespace devicepackage
