#pragma once
// What the communication classes and the job handler ask of the business object (besides its
// FDT interfaces, IFdtModelProvider for the system tag and IFdtCommunicationEvents, whose answers
// it forwards to the sink set with put_CommunicationEventsSink).

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/fdt/FdtTypes.h"

struct IFdtCommunicationEvents;
struct IVariantCollection;

namespace kv::fdtbusiness {

// The FDT states (kv::fdt::DtmState) as the numbers FDTDTMState carries.
inline constexpr int32_t fdtUp = static_cast<int32_t>(fdt::DtmState::Up);
inline constexpr int32_t fdtNewCreated = static_cast<int32_t>(fdt::DtmState::NewCreated);
inline constexpr int32_t fdtNewEnabled = static_cast<int32_t>(fdt::DtmState::NewEnabled);
inline constexpr int32_t fdtExistingCreated = static_cast<int32_t>(fdt::DtmState::ExistingCreated);
inline constexpr int32_t fdtRunning = static_cast<int32_t>(fdt::DtmState::Running);
inline constexpr int32_t fdtConfigured = static_cast<int32_t>(fdt::DtmState::Configured);
inline constexpr int32_t fdtGoingOffline = static_cast<int32_t>(fdt::DtmState::GoingOffline);
inline constexpr int32_t fdtOnline = static_cast<int32_t>(fdt::DtmState::Online);
inline constexpr int32_t fdtGoingOnline = static_cast<int32_t>(fdt::DtmState::GoingOnline);
inline constexpr int32_t fdtDestroyed = static_cast<int32_t>(fdt::DtmState::Destroyed);
inline constexpr int32_t fdtCommunicationSet = static_cast<int32_t>(fdt::DtmState::CommunicationSet);
inline constexpr int32_t fdtZombie = static_cast<int32_t>(fdt::DtmState::Zombie);

struct IFdtBusinessObject : IUnknown {
  KV_INTERFACE_ID("{0C7A51E4-2B9D-4F38-A6C1-5D84E2F19B73}");
  // Where the frame's communication answers go (null: nowhere).
  virtual HRESULT putref_CommunicationEventsSink(IFdtCommunicationEvents* sink) = 0;
  virtual HRESULT get_AsyncDataHandler(IUnknown** handler) = 0;
  virtual HRESULT get_FDTDTMState(int32_t* state) = 0;
  virtual HRESULT put_FDTDTMState(int32_t state) = 0;
  virtual HRESULT get_StorageState(int32_t* state) = 0;
  virtual HRESULT put_StorageState(int32_t state) = 0;
  // kind a JobKind (jobs/JobStatus.h), jobUpload or jobDownload; true when the data-set lock is held
  // and the action recorded.
  virtual HRESULT StartOnlineAction(const std::string& invokeId, int32_t kind, bool* started) = 0;
  virtual HRESULT EndOnlineAction(const std::string& invokeId, int32_t kind, bool success) = 0;
  // The invoke identifiers of the open user-interface controls.
  virtual HRESULT get_OpenControls(IVariantCollection** controls) = 0;
  virtual HRESULT ReleaseFrameReferences() = 0;
  virtual HRESULT BuildBusMasterConfigurationPart() = 0;
  // The DTM registry value of that name as Boolean (false when missing).
  virtual HRESULT get_WriteNotAvailableVariablesToDevice(bool* value) = 0;

protected:
  ~IFdtBusinessObject() = default;
};

}  // namespace kv::fdtbusiness
