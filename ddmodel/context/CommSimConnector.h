#pragma once
// CommSimConnector ("KvDdModel.CommSimConnector"): the bridge's channel 0, which runs transactions
// against the outside communication simulator "KvCommSimulator". Each transaction goes to the
// simulator in a data object ("KvCommSimulator.CommunicationData") with its request frame and the
// reply frame the current values would give; the simulator's answer comes back through the
// call-back's frame operations (its reply data, or with rtInfo the reply built from the model),
// and its response code into the transaction.
//
// A synchronous transaction waits, serving the thread's message loop, while the simulator keeps
// it waiting or in progress: a Pending signal about once a second (the first in the 102nd pass of
// 10 ms), and after the device time-out (HKEY_LOCAL_MACHINE\SOFTWARE\Brantovaler\PB\Timeout, ms,
// 60000 when missing) the transaction fails with i_BI_COMM_ERR and a Stopped signal. An
// asynchronous one ends when the simulator calls Finisched. While offline (after
// DisestablishConnection) every transaction fails with a Stopped signal and reaches no simulator.
// A simulator that cannot be created gives E_FAIL.

#include "ddmodel/context/CommSimulatorInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"

inline constexpr GUID CLSID_CommSimConnector = kv::MakeGuid("{9F38D66A-FEE0-4882-819D-6B07A45A9088}");
inline constexpr const char kSimulatorDataProgId[] = "KvCommSimulator.CommunicationData";
inline constexpr const char kSimulatorEntryProgId[] = "KvCommSimulator.CommInterface";
// The device time-out, shared with the device communication.
inline constexpr const char kDeviceTimeoutKey[] = "SOFTWARE\\Brantovaler\\PB";
inline constexpr uint32_t kDefaultDeviceTimeout = 60000;

HRESULT CreateCommSimConnector(IUnknown* outer, REFIID iid, void** object);
