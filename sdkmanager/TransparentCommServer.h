#pragma once
// The communication server the SDK manager hands its modules: a pass-through in front of a real
// server of the DTM's communication module. Transactions go straight through; requests for
// exclusive use go through the manager's observer manager, which grants them one at a time. Its
// status face forwards to the status object of the module's last exclusive request.

#include "platform/com/ComBase.h"
#include "platform/sdk/SdkComm.h"

struct IDDContext;
struct IDDGUI;

namespace kv::sdk {

class CSDKManager;

class TransparentCommServer final : public kv::ComObject<TransparentCommServer, ISDKAsyncStatus, ISDKCommServer> {
public:
  static kv::ComPtr<TransparentCommServer> Create();
  ~TransparentCommServer() override;

  // Only once, and only with a manager: keeps the manager, the real server and the context's
  // user-interface broadcaster.
  void Init(IDDContext* context, CSDKManager* manager, ISDKCommServer* realServer);
  // The manager is going away: no more calls to it.
  void ForgetManager() { m_Manager = nullptr; }
  ISDKCommServer* RealServer() const { return m_RealServer.Get(); }

  // ISDKCommServer
  HRESULT Attach(ISDKCommClient* client) override;
  HRESULT RequestExclusive(ISDKAsyncStatus* status) override;
  HRESULT ReleaseExclusive() override;
  HRESULT OnPreparedToReleaseCommServer() override;
  HRESULT Detach() override;
  HRESULT SynchronousTransaction(IUnknown* status, const Variant& request) override;
  HRESULT AsynchronousTransaction(ISDKAsyncStatus* status, const Variant& request) override;

  // ISDKAsyncStatus: forwarded to the module's status object; S_OK without effect when none.
  HRESULT put_WorkerData(const Variant& value) override;
  HRESULT get_WorkerData(Variant* value) override;
  HRESULT putStatus(int32_t status) override;
  HRESULT getStatus(int32_t* status) override;
  HRESULT SetErrorText(const std::string& text) override;
  HRESULT GetErrorText(std::string* text) override;
  HRESULT put_UserData(const Variant& value) override;
  HRESULT get_UserData(Variant* value) override;
  HRESULT SetValue(const Variant& value) override;
  HRESULT GetValue(Variant* value) override;

private:
  template <class Call>
  HRESULT ToStatus(Call&& call);
  void LeaveExclusive();

  kv::ComPtr<ISDKCommServer> m_RealServer;
  CSDKManager* m_Manager = nullptr;  // not counted; the manager clears it when it goes
  kv::ComPtr<ISDKAsyncStatus> m_ModuleStatus;
  kv::ComPtr<IDDGUI> m_Broadcaster;
};

}  // namespace kv::sdk
