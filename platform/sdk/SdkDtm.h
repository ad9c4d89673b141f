#pragma once
// The DTM's services to the SDK manager (implemented by the business object): frame services for
// the modules, and the audit trail of device-description methods and variable writes.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;

struct IDtmSDK : IUnknown {
  KV_INTERFACE_ID("{ED5F7843-4295-44D0-B74F-7F5068429F55}");
  virtual HRESULT StartFunction(int32_t functionId, bool* started) = 0;
  virtual HRESULT GetInstanceRelatedPath(std::string* path) = 0;
  virtual HRESULT GetProjectRelatedPath(std::string* path) = 0;
  virtual HRESULT OnProgress(const std::string& title, int16_t value, bool enabled) = 0;
  virtual HRESULT OnErrorMessage(const std::string& message) = 0;
  // The FDT user-message document; *answer the frame's answer document.
  virtual HRESULT UserDialog(const std::string& document, std::string* answer) = 0;
  virtual HRESULT PrivateDialogEnabled(bool* enabled) = 0;
  virtual HRESULT CheckConnection(bool* result) = 0;
  virtual HRESULT DtmDescription(std::string* description) = 0;
  virtual HRESULT GetSystemTag(std::string* systemTag) = 0;

protected:
  ~IDtmSDK() = default;
};

struct IDtmSDKAuditTrailEvents : IUnknown {
  KV_INTERFACE_ID("{83446AAE-8D9E-44D5-AF59-E4B19236681B}");
  virtual HRESULT OnAuditTrailVarEvent(const std::string& varName, const Variant& oldValue,
                                       const Variant& newValue) = 0;
  virtual HRESULT OnAuditTrailMthEvent(const std::string& varName, const std::string& message) = 0;
  virtual HRESULT OnEndTransaction(bool* result) = 0;
  virtual HRESULT OnStartTransaction(bool* result) = 0;

protected:
  ~IDtmSDKAuditTrailEvents() = default;
};
