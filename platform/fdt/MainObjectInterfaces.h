#pragma once
// The DTM main object's interfaces: IFDT12BO, the main object's property face, and
// IInternalFDT12Util, through which the main object and the business object exchange the business
// object's private data (the business object implements it under the same id).

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;

// The properties of the main object, in the order of their property numbers 1 to 5. Every get
// answers E_POINTER for a null result pointer, S_OK otherwise.
struct IFDT12BO : IUnknown {
  KV_INTERFACE_ID("{49E060D5-BB07-41AC-A334-DD8F7C0C181E}");
  // Kept and persisted, never interpreted.
  virtual HRESULT get_MajorVersion(int32_t* value) = 0;
  virtual HRESULT put_MajorVersion(int32_t value) = 0;
  virtual HRESULT get_MinorVersion(int32_t* value) = 0;
  virtual HRESULT put_MinorVersion(int32_t value) = 0;
  // The ProgID of the business object (empty when none is held); the put creates nothing.
  virtual HRESULT get_FDTClassName(std::string* value) = 0;
  virtual HRESULT put_FDTClassName(const std::string& value) = 0;
  // The sub device type that selects the device family; the put creates nothing.
  virtual HRESULT get_SubDeviceType(std::string* value) = 0;
  virtual HRESULT put_SubDeviceType(const std::string& value) = 0;
  // The business object's private data as DTM data text (fdtmain/DtmDataText.h); the put hands
  // the decoded data to the business object and is the moment a stored DTM gets it back.
  virtual HRESULT get_InternalDtmData(std::string* value) = 0;
  virtual HRESULT put_InternalDtmData(const std::string& value) = 0;

protected:
  ~IFDT12BO() = default;
};

struct IInternalFDT12Util : IUnknown {
  KV_INTERFACE_ID("{4D32BD88-8634-41AB-A78A-A72A749E0E6D}");
  // A byte array (VT_ARRAY | VT_UI1) holding the private data; any other value: none is stored.
  virtual HRESULT GetPersistentData(Variant* buffer) = 0;
  // A byte array with lower bound 0 that an earlier GetPersistentData delivered, possibly with
  // one meaningless byte appended; S_OK when the state was loaded from it. A refusal whose reason
  // the frame is to hear answers kRefusedWithReason, the reason in the error record's description.
  virtual HRESULT SetPersistentData(const Variant& buffer) = 0;
  static constexpr HRESULT kRefusedWithReason = HRESULT(static_cast<int32_t>(0x80040301));
  // Told to an object created only to answer GetInformation, right before it is released.
  virtual HRESULT PrepareForcedDestruction() = 0;

protected:
  ~IInternalFDT12Util() = default;
};
