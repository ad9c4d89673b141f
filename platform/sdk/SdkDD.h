#pragma once
// The SDK manager's device-description faces: processing requests (each queues one request whose
// result comes back through its status object), the device information, and the object id that
// names one item of one data set.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;
struct ISDKAsyncStatus;

// Access type and item id of one object-model item (access 0 online, 1 offline).
struct ISDKDDObjectID : IUnknown {
  KV_INTERFACE_ID("{E3F69374-65AC-437E-9ED6-16B6F68278B1}");
  virtual HRESULT put_AccessType(int32_t value) = 0;
  virtual HRESULT get_AccessType(int32_t* value) = 0;
  virtual HRESULT put_ObjectHandle(int32_t value) = 0;
  virtual HRESULT get_ObjectHandle(int32_t* value) = 0;

protected:
  ~ISDKDDObjectID() = default;
};

// Twenty request members, queuing request codes 1 to 20 in this order.
struct ISDKDDProcessing : IUnknown {
  KV_INTERFACE_ID("{63D16F6B-D943-412A-BD5F-7658956DBE05}");
  using Id = ISDKDDObjectID*;
  using Sink = ISDKAsyncStatus*;
  virtual HRESULT EditDisplay(Id editDisplay, Sink status) = 0;
  virtual HRESULT EditDisplayObject(Id editDisplay, Id item, Sink status) = 0;
  virtual HRESULT ExecuteEditDisplayObject(Id editDisplay, Id item, const Variant& value, Sink status) = 0;
  virtual HRESULT ExitEditDisplayObject(Id editDisplay, Id item, Sink status) = 0;
  virtual HRESULT ExitEditDisplay(Id editDisplay, Sink status) = 0;
  virtual HRESULT StartMenu(Id menu, Sink status) = 0;
  virtual HRESULT EnterMenuObject(Id menu, Id item, Sink status) = 0;
  virtual HRESULT ExecuteMenuObject(Id menu, Id item, const Variant& value, Sink status) = 0;
  virtual HRESULT ExitMenuObject(Id menu, Id item, Sink status) = 0;
  virtual HRESULT ExitMenu(Id menu, Sink status) = 0;
  virtual HRESULT StartWriteAsOne(Id writeAsOne, Sink status) = 0;
  virtual HRESULT EnterWriteAsOneObject(Id writeAsOne, Id item, Sink status) = 0;
  virtual HRESULT ExecuteWriteAsOneObject(Id writeAsOne, Id item, const Variant& value, Sink status) = 0;
  virtual HRESULT ExitWriteAsOneObject(Id writeAsOne, Id item, Sink status) = 0;
  virtual HRESULT ExitWriteAsOne(Id writeAsOne, Sink status) = 0;
  virtual HRESULT StartRecord(Id record, Sink status) = 0;
  virtual HRESULT EnterRecordObject(Id record, Id member, Sink status) = 0;
  virtual HRESULT ExecuteRecordObject(Id record, Id member, const Variant& value, Sink status) = 0;
  virtual HRESULT ExitRecordObject(Id record, Id member, Sink status) = 0;
  virtual HRESULT ExitRecord(Id record, Sink status) = 0;

protected:
  ~ISDKDDProcessing() = default;
};

// The identity of the device description.
struct ISDKDDInformationBase : IUnknown {
  KV_INTERFACE_ID("{9D0C03F3-A925-419C-B97B-616AAB930D3E}");
  virtual HRESULT get_LanguageIdentifier(std::string* value) = 0;
  virtual HRESULT get_ManufacturerID(int32_t* value) = 0;
  virtual HRESULT get_DeviceID(int32_t* value) = 0;
  virtual HRESULT get_DeviceVersion(int32_t* value) = 0;
  virtual HRESULT get_DDLVersion(std::string* value) = 0;
  virtual HRESULT get_CompilationTime(std::string* value) = 0;
  virtual HRESULT get_DataPath(std::string* value) = 0;

protected:
  ~ISDKDDInformationBase() = default;
};

// ... and two texts of the DTM.
struct ISDKDDInformation : ISDKDDInformationBase {
  KV_INTERFACE_ID("{12457F7A-DBC2-46C1-BD0D-9191E8B84E10}");
  virtual HRESULT get_DtmDescription(std::string* value) = 0;
  virtual HRESULT get_SystemTag(std::string* value) = 0;

protected:
  ~ISDKDDInformation() = default;
};
