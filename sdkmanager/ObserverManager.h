#pragma once
// The observer manager's set-up: a direct user-interface sink of the context's broadcaster that
// passes lock, connection, language and disconnect notifications on to the SDK manager. The
// observers themselves, the update slices and exclusive communication come later: their members
// answer E_NOTIMPL (GetObjectObserver, the ISDKObserverManagerCB members) or nothing (the
// exclusive-communication queries).

#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkObserver.h"

namespace kv::sdk {

class CSDKManager;

class CBRVObserverManager final : public kv::ComObject<CBRVObserverManager, IDDGUI, ISDKObserverManagerCB> {
public:
  // 0 on success; 1 for a null context or when the broadcaster cannot be advised.
  int SetContext(IDDContext* context, CSDKManager* manager);
  HRESULT GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer);
  void InvalidateAllVariables() {}
  bool IsExclusiveActive() const { return false; }
  bool RequestExclusive(ISDKCommServer*, ISDKAsyncStatus*) { return false; }
  bool ReleaseExclusive(ISDKCommServer*) { return false; }
  bool DeviceOffline() const { return m_DeviceOffline; }
  int32_t WaitCycles() const { return m_WaitCycles; }
  // The manager is going away: forget it and the context, and leave the broadcaster.
  void Shutdown();

  // ISDKObserverManagerCB
  HRESULT Attach(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT Enable(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT Disable(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT Detach(int32_t, int32_t) override { return E_NOTIMPL; }

  // IDDGUI
  HRESULT Initialize(IDDContext*) override { return E_NOTIMPL; }
  HRESULT QueryDisconnect(bool* result) override;
  HRESULT Disconnect(bool* result) override;
  HRESULT ShowObject(i_enumDDAccessType, ICDDObject*) override { return S_OK; }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu*) override { return E_NOTIMPL; }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return E_NOTIMPL; }
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;
  HRESULT ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                          const std::string&, int32_t, i_enumDDBuiltinResponses* result) override {
    return result ? E_NOTIMPL : E_POINTER;
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal, ICDDTransactionDef*) override { return S_OK; }
  HRESULT NotifyConnectionStatusChange(bool deviceOnline) override;
  HRESULT put_LanguageIdentifier(const std::string& language) override;
  HRESULT StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) override { return E_NOTIMPL; }
  HRESULT put_LockUpdate(bool) override { return S_OK; }
  HRESULT get_LockUpdate(bool* value) override { return value ? E_NOTIMPL : E_POINTER; }
  HRESULT RefreshView(bool*) override { return S_OK; }
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return E_NOTIMPL; }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return E_NOTIMPL; }
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return E_NOTIMPL; }
  HRESULT OnLockDataSet(const std::string&) override { return E_NOTIMPL; }
  HRESULT OnUnlockDataSet(const std::string&) override { return E_NOTIMPL; }

private:
  // Not counted: the context owns the manager, which owns this object; a counted reference would
  // keep the context alive through its own broadcaster.
  IDDContext* m_Context = nullptr;
  CSDKManager* m_Manager = nullptr;
  kv::ComPtr<IDDGUIManage> m_GUIManage;
  int32_t m_AdviseId = -1;
  bool m_DeviceOffline = true;
  int32_t m_WaitCycles = 1;
};

}  // namespace kv::sdk
