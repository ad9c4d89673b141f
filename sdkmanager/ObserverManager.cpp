#include "sdkmanager/ObserverManager.h"

#include <utility>

#include "ddmodel/automation/ICDDInterfaces.h"

#include "sdkmanager/SDKManager.h"

namespace kv::sdk {

int CBRVObserverManager::SetContext(IDDContext* context, CSDKManager* manager) {
  if (!context) return 1;
  m_Context = context;
  m_Manager = manager;
  kv::ComPtr<IDDCommunication> communication;
  bool online = false;
  if (SUCCEEDED(context->get_Communication(communication.ReleaseAndGetAddressOf())) && communication)
    (void)communication->IsOnline(&online);
  m_DeviceOffline = !online;
  kv::ComPtr<IDDGUI> broadcaster;
  if (FAILED(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf())) || !broadcaster) return 1;
  m_GUIManage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
  if (!m_GUIManage) return 1;
  if (FAILED(m_GUIManage->AdviseDirect(this, &m_AdviseId))) {
    m_GUIManage = nullptr;
    m_AdviseId = -1;
    return 1;
  }
  if (manager) m_WaitCycles = static_cast<int32_t>(manager->GetExclusiveWaitCycle());
  return 0;
}

HRESULT CBRVObserverManager::GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) {
  if (!objectId || !observer) return E_POINTER;
  *observer = nullptr;
  return E_NOTIMPL;
}

HRESULT CBRVObserverManager::QueryDisconnect(bool* result) {
  if (!result) return E_POINTER;
  *result = true;
  if (m_Manager && !m_Manager->QueryDisconnect()) *result = false;
  return S_OK;
}

HRESULT CBRVObserverManager::Disconnect(bool* result) {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  if (CSDKManager* manager = std::exchange(m_Manager, nullptr)) {
    const bool done = manager->Disconnect();
    if (result) *result = done;
  }
  Shutdown();
  return S_OK;
}

void CBRVObserverManager::Shutdown() {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  m_Manager = nullptr;
  if (kv::ComPtr<IDDGUIManage> manage = std::move(m_GUIManage)) (void)manage->UnAdviseDirect(m_AdviseId);
  m_AdviseId = -1;
  m_Context = nullptr;
}

HRESULT CBRVObserverManager::LockGUI() {
  if (m_Manager) m_Manager->SendLockGUI();
  return S_OK;
}

HRESULT CBRVObserverManager::UnlockGUI() {
  if (m_Manager) m_Manager->SendUnlockGUI();
  return S_OK;
}

HRESULT CBRVObserverManager::NotifyConnectionStatusChange(bool deviceOnline) {
  m_DeviceOffline = !deviceOnline;
  if (m_Manager) m_Manager->OnConnectionStatusChange("<empty>", deviceOnline ? 0 : 2);
  return S_OK;
}

HRESULT CBRVObserverManager::put_LanguageIdentifier(const std::string& language) {
  if (m_Manager) m_Manager->OnLanguageIDChange(language);
  return S_OK;
}

HRESULT CBRVObserverManager::UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) {
  return ShowObject(access, menu);
}

}  // namespace kv::sdk
