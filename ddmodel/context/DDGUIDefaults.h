#pragma once
// IDDGUI for a user interface that takes only a few of the engine's calls: every member that only
// tells the interface of a change answers S_OK and does nothing, the two Boolean getters answer
// false. Initialize, QueryDisconnect, Disconnect and ShowUserMessage stay for the class to define.
// Listed in a ComObject's interfaces in IDDGUI's place (it carries IDDGUI's id; IDDGUI is its only
// base, so both share one address).

#include "ddmodel/context/ContextInterfaces.h"

class DDGUIDefaults : public IDDGUI {
public:
  HRESULT ShowObject(i_enumDDAccessType, ICDDObject*) override { return S_OK; }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }
  HRESULT CommunicationSignal(i_enumCommunicationSignal, ICDDTransactionDef*) override { return S_OK; }
  HRESULT NotifyConnectionStatusChange(bool) override { return S_OK; }
  HRESULT put_LanguageIdentifier(const std::string&) override { return S_OK; }
  HRESULT StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) override { return S_OK; }
  HRESULT put_LockUpdate(bool) override { return S_OK; }
  HRESULT get_LockUpdate(bool* value) override { return False(value); }
  HRESULT RefreshView(bool* result) override { return False(result); }
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return S_OK; }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return S_OK; }
  HRESULT UpdateMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }
  HRESULT OnLockDataSet(const std::string&) override { return S_OK; }
  HRESULT OnUnlockDataSet(const std::string&) override { return S_OK; }

protected:
  ~DDGUIDefaults() = default;

private:
  static HRESULT False(bool* out) {
    if (!out) return E_POINTER;
    *out = false;
    return S_OK;
  }
};
