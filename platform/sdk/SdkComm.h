#pragma once
// The SDK type library's communication faces: the server an SDK module talks to the device through,
// the module's client and status objects, the protocol data of one DP/V1 request, and the
// communication module that hands out servers. Shared by the FDT communication queue (which serves
// them) and the SDK manager (which passes them on to its modules).
//
// Conventions as everywhere in the component model: every member returns an HRESULT, E_POINTER for
// a null out slot, texts are UTF-8, byte arrays travel as Variant arrays of bytes.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;

// The status object of one asynchronous request, implemented by the caller. Status codes: -1 failed,
// 1 reset by the caller, 2 accepted and pending, 3 the caller asks to cancel, 4 cancelled, 5
// completed, 6 completed for a synchronous job.
struct ISDKAsyncStatus : IUnknown {
  KV_INTERFACE_ID("{DA2610F5-4B4D-4009-8348-72AEBFA585C3}");
  virtual HRESULT put_WorkerData(const Variant& value) = 0;
  virtual HRESULT get_WorkerData(Variant* value) = 0;
  virtual HRESULT putStatus(int32_t status) = 0;
  virtual HRESULT getStatus(int32_t* status) = 0;
  virtual HRESULT SetErrorText(const std::string& text) = 0;
  virtual HRESULT GetErrorText(std::string* text) = 0;
  virtual HRESULT put_UserData(const Variant& value) = 0;
  virtual HRESULT get_UserData(Variant* value) = 0;
  virtual HRESULT SetValue(const Variant& value) = 0;
  virtual HRESULT GetValue(Variant* value) = 0;

protected:
  ~ISDKAsyncStatus() = default;
};

// One request of an SDK module: protocol type 0 read, 1 write, 2 to 8 other (not supported); slot
// and index of the DP/V1 address; Data the bytes to write; the server fills ResponseData and
// ErrorCode.
struct ISDKProtocolData : IUnknown {
  KV_INTERFACE_ID("{2055B783-72A7-46E2-B7BB-5F4EEB6291A8}");
  virtual HRESULT get_ProtocolType(int32_t* value) = 0;
  virtual HRESULT put_ProtocolType(int32_t value) = 0;
  virtual HRESULT get_Slot(int32_t* value) = 0;
  virtual HRESULT put_Slot(int32_t value) = 0;
  virtual HRESULT get_Index(int32_t* value) = 0;
  virtual HRESULT put_Index(int32_t value) = 0;
  virtual HRESULT get_Data(Variant* value) = 0;
  virtual HRESULT put_Data(const Variant& value) = 0;
  virtual HRESULT get_ResponseData(Variant* value) = 0;
  virtual HRESULT put_ResponseData(const Variant& value) = 0;
  virtual HRESULT get_ErrorCode(Variant* value) = 0;
  virtual HRESULT put_ErrorCode(const Variant& value) = 0;

protected:
  ~ISDKProtocolData() = default;
};

// The SDK module's side of a communication server: told when the server goes away and when the
// DTM prepares to release communication.
struct ISDKCommClient : IUnknown {
  KV_INTERFACE_ID("{1456E9F0-3AC5-41DA-BA41-3914E34A2BE4}");
  virtual HRESULT OnCommServerReleased() = 0;
  virtual HRESULT OnPreparedToReleaseCommServer() = 0;

protected:
  ~ISDKCommClient() = default;
};

// A communication server serving one client. AsynchronousTransaction takes the protocol data as a
// Variant holding an ISDKProtocolData object.
struct ISDKCommServer : IUnknown {
  KV_INTERFACE_ID("{A90E9A36-6D49-4024-8F5C-94DAE2045BF2}");
  virtual HRESULT Attach(ISDKCommClient* client) = 0;
  virtual HRESULT RequestExclusive(ISDKAsyncStatus* status) = 0;
  virtual HRESULT ReleaseExclusive() = 0;
  virtual HRESULT OnPreparedToReleaseCommServer() = 0;
  virtual HRESULT Detach() = 0;
  virtual HRESULT SynchronousTransaction(IUnknown* status, const Variant& request) = 0;
  virtual HRESULT AsynchronousTransaction(ISDKAsyncStatus* status, const Variant& request) = 0;

protected:
  ~ISDKCommServer() = default;
};

// The DTM's communication module as the SDK manager sees it: one new server per call.
struct ICommunicationSDK : IUnknown {
  KV_INTERFACE_ID("{00E53899-E3D4-42FA-B4F3-7294B2FFDF0B}");
  virtual HRESULT CreateCommServer(ISDKCommServer** server) = 0;

protected:
  ~ICommunicationSDK() = default;
};
