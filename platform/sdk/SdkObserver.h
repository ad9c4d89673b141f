#pragma once
// Observers of device-description items: the object observer of one item and data set, its
// attribute observers (one per kind, 1 to 21), their clients' call-back, and the observer
// manager's call-back that object observers report attached and enabled clients to.

#include <cstdint>

#include "platform/com/ComBase.h"

class Variant;
struct ICDDObject;
struct IDDContext;
struct ISDKDDObjectID;
struct ISDKObserver;
struct ISDKObserverManagerCB;

// A client's call-back: the attribute's value under the client's callback id (the caller keeps
// ownership of the value).
struct ISDKObserverCallback : IUnknown {
  KV_INTERFACE_ID("{CB5218A1-F099-47D6-96D5-FB863551FFB1}");
  virtual HRESULT ObserverNotify(int32_t callbackId, const Variant& value) = 0;

protected:
  ~ISDKObserverCallback() = default;
};

// An attribute observer (and the object observer's client face): handles are positive and never
// reused in a process run.
struct ISDKObserver : IUnknown {
  KV_INTERFACE_ID("{A8B79EBB-807F-44F8-852A-4202091D5606}");
  virtual HRESULT Attach(int32_t callbackId, ISDKObserverCallback* callback, int32_t* handle) = 0;
  virtual HRESULT Enable(int32_t handle) = 0;
  virtual HRESULT Disable(int32_t handle) = 0;
  virtual HRESULT Detach(int32_t handle) = 0;

protected:
  ~ISDKObserver() = default;
};

// The object observer of one item: the attribute observer of a kind (1 to 21).
struct ISDKObjectObserver : IUnknown {
  KV_INTERFACE_ID("{07A4BA56-C187-4B05-96C7-E34639A5700A}");
  virtual HRESULT GetObserver(int32_t kind, ISDKObserver** observer) = 0;

protected:
  ~ISDKObjectObserver() = default;
};

// The observer manager's face of an object observer.
struct ISDKObjectObserverUpdate : IUnknown {
  KV_INTERFACE_ID("{2B237051-FA0A-40BC-8A72-52FEECCBA996}");
  virtual HRESULT Update(ICDDObject* object) = 0;
  virtual HRESULT Initialize(ISDKDDObjectID* objectId, int32_t parentHandle, ISDKObserverManagerCB* parent,
                             IDDContext* context) = 0;

protected:
  ~ISDKObjectObserverUpdate() = default;
};

// How an object observer sets up an attribute observer it created.
struct ISDKObserverInit : IUnknown {
  KV_INTERFACE_ID("{ACD31BAD-0B26-4842-A726-3341CBAC9B32}");
  virtual HRESULT Initialize(int32_t kind, ISDKObserver* parent) = 0;
  virtual HRESULT Reserved2(int32_t first, int32_t second) = 0;

protected:
  ~ISDKObserverInit() = default;
};

// What object observers tell the observer manager, for the item id they were initialised with and
// their access type (0 online, 1 offline); S_FALSE for an unknown item id.
struct ISDKObserverManagerCB : IUnknown {
  KV_INTERFACE_ID("{0E7CD0D3-D028-4E2C-8EE0-34D1B34A02D8}");
  virtual HRESULT Attach(int32_t callbackHandle, int32_t accessType) = 0;
  virtual HRESULT Enable(int32_t callbackHandle, int32_t accessType) = 0;
  virtual HRESULT Disable(int32_t callbackHandle, int32_t accessType) = 0;
  virtual HRESULT Detach(int32_t callbackHandle, int32_t accessType) = 0;

protected:
  ~ISDKObserverManagerCB() = default;
};
