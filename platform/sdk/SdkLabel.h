/*
 * Contracts for fetching label texts through a call-back: a client registers and gets a client
 * cookie, passes it to RequestLabel, and receives a request cookie that CancelRequest takes and
 * OnLabel carries, so answers can be matched to open requests.
 */
#pragma once
// The label module (an outside SDK module) and the call-back its clients register.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

struct ISDKLabelModuleCB : IUnknown {
  KV_INTERFACE_ID("{C1F23C0E-32BD-4105-9CFE-F9A57EF946E9}");
  virtual HRESULT OnLabelModuleEvent() = 0;
  virtual HRESULT OnLabel(int32_t requestCookie, const std::string& label) = 0;

protected:
  // Protected and non-virtual, so delete through this interface does not compile; holders give up
  // their reference with Release.
  ~ISDKLabelModuleCB() = default;
};

struct ISDKLabelModule : IUnknown {
  KV_INTERFACE_ID("{C43CF82C-C286-433C-922F-E1734854D006}");
  virtual HRESULT RegisterClient(ISDKLabelModuleCB* callback, const std::string& clientName, int32_t* clientCookie) = 0;
  virtual HRESULT UnregisterClient(int32_t clientCookie) = 0;
  virtual HRESULT CancelRequest(int32_t requestCookie) = 0;
  virtual HRESULT RequestLabel(int32_t clientCookie, int32_t mode, const std::string& name, const std::string& text,
                               const std::string& secondText, int32_t itemHandle, int32_t* requestCookie,
                               int32_t* extra) = 0;

protected:
  ~ISDKLabelModule() = default;
};
