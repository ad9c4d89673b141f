/*
 * Stands between a module and its real communication server. Transactions and attachment go to the
 * real server, while exclusive use is asked of the manager in that server's name. The status
 * object of the latest exclusive request is remembered, and calls on the status face reach it
 * until a final code drops it. Without a real server the forwarded calls fail with E_FAIL; the
 * exclusive ones answer S_FALSE.
 */
#include "sdkmanager/TransparentCommServer.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"
#include "sdkmanager/SDKManager.h"

namespace kv::sdk {

kv::ComPtr<TransparentCommServer> TransparentCommServer::Create() { return kv::MakeCom<TransparentCommServer>(); }

TransparentCommServer::~TransparentCommServer() {
  // Runs while m_Manager is still set, because giving up exclusive use goes through it.
  LeaveExclusive();
  if (m_Manager) m_Manager->ForgetCommServer(this);
  m_Manager = nullptr;
}

void TransparentCommServer::Init(IDDContext* context, CSDKManager* manager, ISDKCommServer* realServer) {
  // The first manager stays for good: a second Init, or one without a manager, changes nothing.
  if (m_Manager || !manager) return;
  m_Manager = manager;
  m_RealServer = realServer;
  // The context itself is not kept: the manager it owns holds the modules that hold this object.
  if (context) kv::IgnoreFailed(context->get_DDDTMGUI(m_Broadcaster.ReleaseAndGetAddressOf()), "get_DDDTMGUI");
}

void TransparentCommServer::LeaveExclusive() {
  // A server that goes away or is detached neither holds nor waits for exclusive use any more.
  if (m_Manager && m_RealServer) m_Manager->ForgetExclusive(m_RealServer.Get());
}

HRESULT TransparentCommServer::Attach(ISDKCommClient* client) {
  return m_RealServer ? m_RealServer->Attach(client) : E_FAIL;
}

HRESULT TransparentCommServer::RequestExclusive(ISDKAsyncStatus* status) {
  // Holds a reference to this object for the length of the call, since what runs inside it may
  // release the caller's last one.
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // Stored before the manager is asked, so a status reported during the request already finds its
  // target. It is kept even when the answer is S_FALSE.
  m_ModuleStatus = status;
  if (!m_Manager || !m_RealServer) return S_FALSE;
  return m_Manager->RequestExclusive(m_RealServer.Get(), status) ? S_OK : S_FALSE;
}

HRESULT TransparentCommServer::ReleaseExclusive() {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  if (!m_Manager || !m_RealServer) return S_FALSE;
  return m_Manager->ReleaseExclusive(m_RealServer.Get()) ? S_OK : S_FALSE;
}

HRESULT TransparentCommServer::OnPreparedToReleaseCommServer() {
  return m_RealServer ? m_RealServer->OnPreparedToReleaseCommServer() : E_FAIL;
}

HRESULT TransparentCommServer::Detach() {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // Exclusive use is given up first, so the manager no longer counts on a server that is about to
  // be detached.
  LeaveExclusive();
  return m_RealServer ? m_RealServer->Detach() : E_FAIL;
}

HRESULT TransparentCommServer::SynchronousTransaction(IUnknown* status, const Variant& request) {
  return m_RealServer ? m_RealServer->SynchronousTransaction(status, request) : E_FAIL;
}

HRESULT TransparentCommServer::AsynchronousTransaction(ISDKAsyncStatus* status, const Variant& request) {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  if (m_Broadcaster)
    kv::IgnoreFailed(m_Broadcaster->CommunicationSignal(i_csInProgress, nullptr), "CommunicationSignal");
  return m_RealServer ? m_RealServer->AsynchronousTransaction(status, request) : E_FAIL;
}

template <class Call>
HRESULT TransparentCommServer::ToStatus(Call&& call) {
  if (!m_ModuleStatus) return S_OK;
  // The local reference keeps the status object alive if the call leads back here and replaces or
  // clears m_ModuleStatus.
  kv::ComPtr<ISDKAsyncStatus> status = m_ModuleStatus;
  return call(status.Get());
}

HRESULT TransparentCommServer::put_WorkerData(const Variant& value) {
  return ToStatus([&](ISDKAsyncStatus* s) { return s->put_WorkerData(value); });
}
HRESULT TransparentCommServer::get_WorkerData(Variant* value) {
  if (!value) return E_POINTER;
  return ToStatus([&](ISDKAsyncStatus* s) { return s->get_WorkerData(value); });
}
HRESULT TransparentCommServer::putStatus(int32_t code) {
  // Forwarded before the reference is dropped, so the module still hears the final code; later
  // status calls then return S_OK without effect.
  const HRESULT hr = ToStatus([&](ISDKAsyncStatus* s) { return s->putStatus(code); });
  // 5 and 6 are final: the request is over.
  if (code == 5 || code == 6) m_ModuleStatus = nullptr;
  return hr;
}
HRESULT TransparentCommServer::getStatus(int32_t* code) {
  if (!code) return E_POINTER;
  return ToStatus([&](ISDKAsyncStatus* s) { return s->getStatus(code); });
}
HRESULT TransparentCommServer::SetErrorText(const std::string& text) {
  return ToStatus([&](ISDKAsyncStatus* s) { return s->SetErrorText(text); });
}
HRESULT TransparentCommServer::GetErrorText(std::string* text) {
  return ToStatus([&](ISDKAsyncStatus* s) { return s->GetErrorText(text); });
}
HRESULT TransparentCommServer::put_UserData(const Variant& value) {
  return ToStatus([&](ISDKAsyncStatus* s) { return s->put_UserData(value); });
}
HRESULT TransparentCommServer::get_UserData(Variant* value) {
  return ToStatus([&](ISDKAsyncStatus* s) { return s->get_UserData(value); });
}
HRESULT TransparentCommServer::SetValue(const Variant& value) {
  return ToStatus([&](ISDKAsyncStatus* s) { return s->SetValue(value); });
}
HRESULT TransparentCommServer::GetValue(Variant* value) {
  return ToStatus([&](ISDKAsyncStatus* s) { return s->GetValue(value); });
}

}  // namespace kv::sdk
