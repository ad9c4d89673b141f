#pragma once
// The gate in front of the offline compare and verify, and the FDT device classification of a
// device package's description text.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

// Whether diagnosis may run: only in the FDT states Configured (5), GoingOffline (6), Online (7),
// GoingOnline (8) and CommunicationSet (10), and not for an observer (role 0), who is told why
// through the frame container's IDtmEvents (when it offers them) with the system tag.
bool IsDiagnosisAllowed(int32_t fdtState, int32_t userRole, IUnknown* frameContainer, const std::string& systemTag);

// The description's first word when it names a classification of the list, compared without
// regard to case and written as the list writes it ("analogInput"); "dtmSpecific" otherwise.
std::string GetDeviceClassification(const std::string& description);

}  // namespace kv::fdtbusiness
