#pragma once
// The SDK manager's configuration face: the business object hands it the DTM and the communication
// module (the FDT communication queue, none when the frame withdraws the channel).

#include "platform/com/ComBase.h"
#include "platform/sdk/SdkComm.h"

struct IDtmSDK;

struct ISDKManagerCfg : IUnknown {
  KV_INTERFACE_ID("{2F559041-9DEB-4F14-8524-5F939A253EA5}");
  // Keeps the module (counted), replacing the previous one; null forgets it.
  virtual HRESULT SetCommModule(ICommunicationSDK* module) = 0;
  // Keeps the DTM (counted), replacing the previous one.
  virtual HRESULT SetDtm(IDtmSDK* dtm) = 0;

protected:
  ~ISDKManagerCfg() = default;
};
