#pragma once
// The observer manager: keeps the object observers of every watched item and recalculates them in
// update slices of at most 32 ms, one every 100 ms on the thread's message loop (and at once after
// a post). As a direct user-interface sink of the context's broadcaster it hands changed item
// objects straight to their observers and passes lock, connection, language and disconnect
// notifications on to the SDK manager. It also grants exclusive communication to SDK modules, one at
// a time, when no step of the manager runs, enough update cycles have ended since the last release
// and no upload or download runs.

#include <deque>
#include <memory>
#include <string>

#include "platform/loop/FiberQueue.h"
#include "platform/loop/MessageLoop.h"
#include "sdkmanager/BusyLock.h"
#include "sdkmanager/ObserverQueue.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkObserver.h"

namespace kv::sdk {

class CSDKManager;
class CSDKObjectObserver;

class CBRVObserverManager final : public kv::ComObject<CBRVObserverManager, IDDGUI, ISDKObserverManagerCB> {
public:
  // Made by the library itself (tests too), so that its objects are counted where they are destroyed.
  static kv::ComPtr<CBRVObserverManager> Create();
  // 0 on success; 1 for a null context or when the broadcaster cannot be advised.
  int SetContext(IDDContext* context, CSDKManager* manager);
  HRESULT GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer);
  void InvalidateAllVariables();
  // One update slice (the timer's and a post's work).
  void OnTimer();
  bool UpdateLocked() const { return m_UpdateLock != 0; }
  bool OnlineReadsAllowed() const { return m_OnlineReadsAllowed != 0; }
  CObserverQueue& Queue() { return m_Queue; }
  bool IsExclusiveActive() const { return m_ExclusiveHolder != nullptr; }
  // Queues the request (status 2) and tries to grant; false only when a grant made now failed.
  bool RequestExclusive(ISDKCommServer* server, ISDKAsyncStatus* status);
  // Ends the exclusive use of server; false when server does not hold it or refuses to release.
  bool ReleaseExclusive(ISDKCommServer* server);
  // Grants the first waiting request when the conditions allow; false only for a failed grant.
  bool SendExclusiveRequest();
  // A pass-through went away: its queued requests go, and it no longer holds exclusive use.
  void ForgetExclusive(ISDKCommServer* server);
  // Update cycles to wait after a release before the next grant; a negative count counts as 1.
  void SetExclusiveWaitCycles(int64_t cycles) {
    m_WaitCycles = cycles < 0 || cycles > 0x7fffffff ? 1 : int32_t(cycles);
  }
  int32_t ExclusiveWaitLeft() const { return m_ExclusiveObserversUpdate; }
  bool DeviceOffline() const { return m_DeviceOffline; }
  int32_t WaitCycles() const { return m_WaitCycles; }
  // The manager is going away: forget it and the context, and leave the broadcaster.
  void Shutdown();

  // ISDKObserverManagerCB
  HRESULT Attach(int32_t callbackHandle, int32_t accessType) override;
  HRESULT Enable(int32_t callbackHandle, int32_t accessType) override;
  HRESULT Disable(int32_t callbackHandle, int32_t accessType) override;
  HRESULT Detach(int32_t callbackHandle, int32_t accessType) override;

  // IDDGUI
  HRESULT Initialize(IDDContext*) override { return E_NOTIMPL; }
  HRESULT QueryDisconnect(bool* result) override;
  HRESULT Disconnect(bool* result) override;
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override;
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
  HRESULT put_LockUpdate(bool value) override;
  HRESULT get_LockUpdate(bool* value) override { return value ? E_NOTIMPL : E_POINTER; }
  HRESULT RefreshView(bool*) override;
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return E_NOTIMPL; }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return E_NOTIMPL; }
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return E_NOTIMPL; }
  HRESULT OnLockDataSet(const std::string&) override { return E_NOTIMPL; }
  HRESULT OnUnlockDataSet(const std::string&) override { return E_NOTIMPL; }

  // The timer and posts hold no reference: the manager's Shutdown stops the timer before the last
  // reference goes.
  ~CBRVObserverManager() override { EnableTimer(false); }

private:
  using Entry = CBRVObserverManagerEntry;
  CSDKBusyLock& Lock();
  // The data-set status of access 0 (online) or 1 (offline), asked each time: holding it would
  // keep the context alive through its own manager.
  kv::ComPtr<IDDStatus> Status(int a) const;
  void EnableTimer(bool on);
  void PostUpdate();
  // Recalculates one entry for one access type; true when a pending read was started.
  bool UpdateEntry(Entry& entry, int a, IDDProcessingModel* model);
  void PushUpdate(ISDKObjectObserverUpdate* update, ICDDObject* object);
  void StartPendingRead(ICDDDefinition* definition);
  void RemoveObsoleteObservers();
  bool MayCommunicate() const;
  bool OnlineActionRunning() const;
  // Steps of a slice under the busy lock; false when no processing model could be had.
  bool UpdateSlice();
  void EndOfCycle();
  kv::ComPtr<CSDKObjectObserver> NewObserver(ISDKDDObjectID* objectId, int32_t key);

  // Not counted: the context owns the manager, which owns this object; a counted reference would
  // keep the context alive through its own broadcaster.
  IDDContext* m_Context = nullptr;
  CSDKManager* m_Manager = nullptr;
  kv::ComPtr<IDDGUIManage> m_GUIManage;
  int32_t m_AdviseId = -1;
  bool m_DeviceOffline = true;
  int32_t m_WaitCycles = 1;
  struct ExclusiveRequest {
    kv::ComPtr<ISDKCommServer> server;
    kv::ComPtr<ISDKAsyncStatus> status;
  };
  std::deque<ExclusiveRequest> m_ExclusiveRequests;
  kv::ComPtr<ISDKCommServer> m_ExclusiveHolder;
  int32_t m_ExclusiveObserversUpdate = 0;
  kv::MessageLoop* m_Loop = nullptr;
  kv::TimerId m_Timer = 0;
  CSDKBusyLock m_FreeLock;  // stands in for the manager's once it is gone
  CObserverQueue m_Queue;
  int m_OnlineReadsAllowed = 1;
  int32_t m_PendingReadId = -1;
  uint32_t m_PendingReadStart = 0;
  uint32_t m_ReadTimeout = 60000;
  int m_RemovalPending = 0;
  int m_UpdateLock = 0;
  int m_Updating = 0;
  bool m_StopSlice = false;
  std::shared_ptr<int> m_Alive = std::make_shared<int>(0);  // posted slices run only while it lives
  kv::FiberQueue m_Slices;  // a slice's device work runs on a fiber, one slice at a time (see OnTimer)
};

}  // namespace kv::sdk
