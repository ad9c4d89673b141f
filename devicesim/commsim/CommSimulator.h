#pragma once
// KvCommSimulator: the communication simulator service, served by the simulated transmitter.
// "KvCommSimulator.CommunicationData" carries one transaction; "KvCommSimulator.CommInterface"
// runs it against the process's current transmitter (devicesim/SimulatorService.h): the command's
// address is mapped as the DP/V1 documents map it, a read answers the memory's bytes as
// ResponseData (rtData), a write stores RequestData and echoes it as ResponseData; the status
// ends csFinisched, or csError with the device's error code as ResponseCode. A synchronous call
// ends inside StartCommunication; an asynchronous one calls the data's Callback `Finisched` after
// the simulator latency, on the calling thread's message loop (inside the call when the thread
// has none).

#include <optional>

#include "ddmodel/context/CommSimulatorInterfaces.h"
#include "devicesim/SimulatorService.h"

namespace kv::devicesim {

[[gnu::visibility("hidden")]] inline constexpr GUID CLSID_CommSimulatorData =
    ::kv::MakeGuid("{9A408133-F1D2-428D-90D5-BC882F4C928B}");
[[gnu::visibility("hidden")]] inline constexpr GUID CLSID_CommSimulatorEntry =
    ::kv::MakeGuid("{AE5B00F5-918C-482E-B010-7F65271DFCBE}");

// The addressing of a transaction definition's command, read through the model's automation
// objects; nullopt when the transaction names no command or a getter of it fails.
std::optional<SimCommand> ReadSimCommand(ICDDTransactionDef* transaction);

}  // namespace kv::devicesim
