#pragma once
// A device variable that a device package's write actions change in the device for a while (a
// block taken out of service, an alarm limit switched off), and the package's local variable that
// keeps the value to put back. The device is owed that value while the kept variable is marked to
// be written in the offline data set; a write of the device variable that the device takes settles
// it. Item IDs; part of the binary contract with every device package (its export GetOwedItems).

#include <cstdint>

struct PackageOwedItem {
  int32_t kept;
  int32_t device;
};
