#pragma once
// Interfaces a DTM's business object answers besides the FDT ones: the context provider through
// which user-interface controls reach the object-model context, the call-backs of the container
// controls, the system-tag face of the communication wrapper, the channel provider, and the older
// audit-trail face of the SDK manager (its member names are spelled so).

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"

struct IDDContext;
struct IChannelCollection;

// The object-model context of a DTM; the first request creates and configures it.
struct IContextProvider : IUnknown {
  KV_INTERFACE_ID("{6B1F3C2E-8A47-4D95-B0E3-2C7D9A51F684}");
  virtual HRESULT get_ContextObject(IDDContext** context) = 0;

protected:
  ~IContextProvider() = default;
};

// Told by the container control about its life and its actions, each with the FDT invoke id.
struct IGUIContCallBack : IUnknown {
  KV_INTERFACE_ID("{A4E27B90-3C51-4F8D-9E62-7D18B3C05A21}");
  virtual HRESULT OnActiveXControlInit(const std::string& invokeId) = 0;
  virtual HRESULT OnActiveXControlTerminate(const std::string& invokeId) = 0;
  virtual HRESULT OnActionStart(const std::string& invokeId) = 0;
  virtual HRESULT OnActionFinished(const std::string& invokeId) = 0;

protected:
  ~IGUIContCallBack() = default;
};

// Asked by a function's control when it starts and ends; false refuses the start.
struct IActiveXCallBack : IUnknown {
  KV_INTERFACE_ID("{3D9C51A7-E20B-4B6F-8C14-95A0F7E26D38}");
  virtual HRESULT ActiveXControlInit(int32_t* functionId, VARIANT_BOOL* result) = 0;
  virtual HRESULT ActiveXControlRelease(int32_t* functionId, VARIANT_BOOL* result) = 0;

protected:
  ~IActiveXCallBack() = default;
};

// The DTM's system tag handed to the communication wrapper.
struct IDDDtmInformation : IUnknown {
  KV_INTERFACE_ID("{C81E6F05-97B2-4A3D-B5C8-1F40E27D9B63}");
  virtual HRESULT put_SystemTag(const std::string& systemTag) = 0;

protected:
  ~IDDDtmInformation() = default;
};

// The process channels of a DTM.
struct IChannelProvider : IUnknown {
  KV_INTERFACE_ID("{58F2A0D4-6E3B-4C71-A9D5-B3E81C4F0726}");
  virtual HRESULT GetChannelCollection(IChannelCollection** channels) = 0;

protected:
  ~IChannelProvider() = default;
};

// The SDK manager's older audit-trail face; the DTM accepts it and changes nothing.
struct IDtmSDKAuditTrialEvents : IUnknown {
  KV_INTERFACE_ID("{E2B7D481-0F6C-4A59-8D3E-C5A19F7B2064}");
  virtual HRESULT OnAuditTrialEvent(IUnknown* object, const std::string& message) = 0;
  virtual HRESULT OnEndTransaction(bool* result) = 0;
  virtual HRESULT OnStartTransaction(bool* result) = 0;

protected:
  ~IDtmSDKAuditTrialEvents() = default;
};
