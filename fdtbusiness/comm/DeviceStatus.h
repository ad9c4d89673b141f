#pragma once
// The device status for the frame's online diagnosis: the diagnosis variables of the Physical
// Block (relative index 13, and 14 for the extension), as last read into the online data set,
// classified bit by bit by their status classes.

#include <cstdint>
#include <string>

struct IDDContext;
struct ICDDStatusClass;

namespace kv::fdtbusiness {

// What a set bit's status class makes of it.
enum class StatusLevel { Shown = 0, Warning = 1, Error = 2 };
// Error for CommError, Data, Hardware, Process, Software, Uncorrectable (entry shown); Warning for
// Correctable, Event, IgnoreInHandheld, Misc, Mode, SelfCorrecting, State, Summary (not shown);
// Shown otherwise. `flags` has bit n set for the status type n.
StatusLevel ClassifyStatusFlags(uint32_t flags);
const char* StatusFlagText(int level);

class PBDeviceStatus {
public:
  // The enumerator entries of the diagnosis bits that are shown; statusFlag "ok", "warning" or
  // "error". A model error ends the evaluation with what was gathered and the flag "error": a
  // status that could not be made never reads as a healthy device.
  std::string GetCurrentDeviceStatus(IDDContext* context, std::string& statusFlag);
};

}  // namespace kv::fdtbusiness
