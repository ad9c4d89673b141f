#pragma once
// The vocabularies that several items share: the status codes of a process value's status byte and
// the engineering unit codes. Each is held once; every item that offers them adds its own copies.

#include "devicepackage/runtime/ItemRecords.h"

namespace devicepackage {

// The 100 status codes 0-35, 64-95, 128-155 and 160-163, ascending.
constexpr int32_t kStatusCodeCount = 100;
extern const EnumEntry kStatusCodes[kStatusCodeCount];

// The 161 unit codes in the order of the output unit; the percent position holds 1342 and then 57.
constexpr int32_t kUnitCodeCount = 161;
constexpr int32_t kPercentPosition = 139;  // 1342 here, 57 right behind it
extern const EnumEntry kUnitCodes[kUnitCodeCount];

}  // namespace devicepackage
