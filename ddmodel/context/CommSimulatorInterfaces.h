#pragma once
// Interfaces of the outside communication simulator "KvCommSimulator": the data object that
// carries one transaction to it, the entry that starts it and the call-back through which it
// reports an asynchronous end. The model's simulator connector calls them; the simulated
// transmitter (devicesim/) serves them. (Member names are spelt as the simulator spells them.)

#include <cstdint>
#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "platform/com/ComBase.h"

class Variant;

// Where the reply of a finished transaction is.
enum enumResponseType : int32_t {
  rtData = 0,  // in ResponseData
  rtInfo = 1,  // in the transaction definition; the caller builds it from the model
};

enum enumCommandStatus : int32_t {
  csPreparation = 0,
  csWaiting = 1,
  csInProgress = 2,
  csFinisched = 3,
  csError = 4,
};

enum enumCommandCallType : int32_t {
  cctSynchronous = 0,
  cctAsynchronous = 1,
};

struct IEDDCommSilmulatorCallBack;

// One transaction handed to the simulator ("KvCommSimulator.CommunicationData").
struct IEDDCommSilmulatorData : IUnknown {
  KV_INTERFACE_ID("{EA8697BA-4B39-40B0-9D61-6A29CE0F679D}");
  virtual HRESULT get_AddressInformation(ICDDNamedVariantSet** value) = 0;
  virtual HRESULT putref_AddressInformation(ICDDNamedVariantSet* value) = 0;
  virtual HRESULT get_TransactionDef(ICDDTransactionDef** value) = 0;
  virtual HRESULT putref_TransactionDef(ICDDTransactionDef* value) = 0;
  // Request and reply frames as hex text.
  virtual HRESULT get_RequestData(std::string* value) = 0;
  virtual HRESULT put_RequestData(const std::string& value) = 0;
  virtual HRESULT get_ResponseData(std::string* value) = 0;
  virtual HRESULT put_ResponseData(const std::string& value) = 0;
  virtual HRESULT get_ResponseCode(int32_t* value) = 0;
  virtual HRESULT put_ResponseCode(int32_t value) = 0;
  virtual HRESULT get_ResponseType(enumResponseType* value) = 0;
  virtual HRESULT put_ResponseType(enumResponseType value) = 0;
  virtual HRESULT get_Callback(IEDDCommSilmulatorCallBack** value) = 0;
  virtual HRESULT putref_Callback(IEDDCommSilmulatorCallBack* value) = 0;
  virtual HRESULT get_TagData(Variant* value) = 0;
  virtual HRESULT put_TagData(const Variant& value) = 0;
  virtual HRESULT get_CommandStatus(enumCommandStatus* value) = 0;
  virtual HRESULT put_CommandStatus(enumCommandStatus value) = 0;
  virtual HRESULT get_CommandCallType(enumCommandCallType* value) = 0;
  virtual HRESULT put_CommandCallType(enumCommandCallType value) = 0;

protected:
  ~IEDDCommSilmulatorData() = default;
};

// Starts the simulation of one transaction ("KvCommSimulator.CommInterface").
struct IEDDCommSilmulatorEntry : IUnknown {
  KV_INTERFACE_ID("{57609A89-D56A-4B54-A879-108BE61ECA74}");
  virtual HRESULT StartCommunication(IEDDCommSilmulatorData* commData) = 0;

protected:
  ~IEDDCommSilmulatorEntry() = default;
};

// Implemented by the simulator's client; called when an asynchronous transaction is done.
struct IEDDCommSilmulatorCallBack : IUnknown {
  KV_INTERFACE_ID("{26ADCE83-3D47-431F-B333-98B43EA52061}");
  virtual HRESULT Finisched(IEDDCommSilmulatorData* commObject) = 0;

protected:
  ~IEDDCommSilmulatorCallBack() = default;
};
