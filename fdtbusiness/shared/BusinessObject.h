#pragma once
// What the communication classes and the job handler ask of the business object (besides its
// FDT interfaces, IFdtModelProvider for the system tag and IFdtCommunicationEvents, whose answers
// it forwards to the sink set with put_CommunicationEventsSink).

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

struct IFdtCommunicationEvents;
struct IVariantCollection;

namespace kv::fdtbusiness {

// The FDT states the communication classes set (IDtm's state model).
enum FdtDtmState : int32_t {
  fdtStateGoingOffline = 6,
  fdtStateOnline = 7,
  fdtStateGoingOnline = 8,
  fdtStateCommunicationSet = 10,
};

struct IFdtBusinessObject : IUnknown {
  KV_INTERFACE_ID("{0C7A51E4-2B9D-4F38-A6C1-5D84E2F19B73}");
  // Where the frame's communication answers go (null: nowhere).
  virtual HRESULT putref_CommunicationEventsSink(IFdtCommunicationEvents* sink) = 0;
  virtual HRESULT get_AsyncDataHandler(IUnknown** handler) = 0;
  virtual HRESULT get_FDTDTMState(int32_t* state) = 0;
  virtual HRESULT put_FDTDTMState(int32_t state) = 0;
  virtual HRESULT get_StorageState(int32_t* state) = 0;
  virtual HRESULT put_StorageState(int32_t state) = 0;
  // kind 0 upload, 1 download; true when the data-set lock is held and the action recorded.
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
