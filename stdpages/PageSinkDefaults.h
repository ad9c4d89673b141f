#pragma once
// What the standard pages answer alike as the model's user-interface sink (IDDGUI) and as a page of
// the container (IGUICtrl). A page lists these classes in place of the two interfaces:
//
//   kv::ComObject<Page, PageSinkDefaults, PageControlDefaults, ...>
//
// Each has its interface as its only base and that interface's id, so QueryInterface answers the
// interface with the same pointer as before.

#include <cstdint>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ErrorInfo.h"

namespace kv::stdpages {

// E_NOTIMPL without an error record.
inline HRESULT NotImplemented() {
  kv::ClearErrorInfo();
  return E_NOTIMPL;
}

class PageSinkDefaults : public IDDGUI {
public:
  HRESULT ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                          const std::string&, int32_t, i_enumDDBuiltinResponses*) override {
    return NotImplemented();
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal, ICDDTransactionDef*) override { return S_OK; }
  HRESULT NotifyConnectionStatusChange(bool deviceOnline) override {
    deviceOnline_ = deviceOnline;
    return S_OK;
  }
  HRESULT put_LockUpdate(bool value) override {
    lockUpdate_ = value;
    return S_OK;
  }
  HRESULT get_LockUpdate(bool* value) override {
    if (!value) return E_POINTER;
    *value = lockUpdate_;
    return S_OK;
  }
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return S_OK; }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return S_OK; }
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }

protected:
  ~PageSinkDefaults() = default;

  bool deviceOnline_ = false;  // the device's connection as the model last reported it
  bool lockUpdate_ = false;    // the model asks the page to leave what it shows as it is
};

class PageControlDefaults : public IGUICtrl {
public:
  HRESULT put_Title(const std::string&) override { return NotImplemented(); }
  HRESULT get_ActionType(int32_t* actionType) override {
    if (!actionType) return E_POINTER;
    *actionType = actionType_;
    return S_OK;
  }
  HRESULT put_ActionType(int32_t actionType) override {
    actionType_ = actionType;
    return S_OK;
  }

protected:
  ~PageControlDefaults() = default;

  int32_t actionType_ = 0;  // what the container handed over; the pages only keep it
};

}  // namespace kv::stdpages
