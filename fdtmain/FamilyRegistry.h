#pragma once
// The device families of the main object in the registry. Below
// HKEY_LOCAL_MACHINE\SOFTWARE\Brantovaler\PB\DTMs each family key of this main object has the
// value Family = "QPB" (or, without a readable Family value, a name of "QPB" and at most one more
// character), the ProgID of its business object in MainLib (else "BRVPB" + key name +
// "FDT12Lib.clsFDT12BusinessObject") and one subkey per sub device type.
//
// Keys are enumerated in the registry's order from the first on; a name of 200 characters or more
// ends the enumeration there. Values of more than 99 characters count as missing. Nothing in the
// registry is changed.

#include <optional>
#include <string>
#include <vector>

namespace kv::fdtmain {

inline constexpr const char* kDtmsKey = "SOFTWARE\\Brantovaler\\PB\\DTMs";

struct Family {
  std::string keyName;
  std::string progId;  // of its business object
};

// Every family of this main object, in enumeration order.
std::vector<Family> Families();
// The business object's ProgID of the first family that has a subkey named exactly (case
// significant) `subDeviceType`; nullopt when none has.
std::optional<std::string> FindBusinessProgId(const std::string& subDeviceType);

}  // namespace kv::fdtmain
