/*
 * Lets the manager and a module live on different threads while each calls the other through its
 * usual interface. MakeModuleProxy wraps the module for the manager's side; when the manager then
 * calls Initialize, that proxy wraps the manager in turn, so calls back from the module travel the
 * other way. Both wrappers hold the real object together with the home of its thread and pass
 * plain values through CallAtHome. Members that would carry objects across are answered on the
 * spot, and null result pointers are refused before a call is sent.
 */
#include "sdkmanager/ModuleProxy.h"

#include <string>

#include "platform/sdk/SdkManager.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::sdk {
namespace {

using kv::context::CallAtHome;
using kv::context::CThreadHome;

// The manager as an apartment module sees it: values cross to the manager's thread; members that
// take or give objects answer E_NOTIMPL, and RequestModule reports an empty value with status 6
// after the request reached the manager.
class ManagerProxy final : public kv::ComObject<ManagerProxy, ISDKManager> {
public:
  ManagerProxy(kv::ComPtr<ISDKManager> manager, CThreadHome home)
      : m_Manager(std::move(manager)), m_Home(std::move(home)) {}
  // The last reference to the proxy may be dropped on the module's thread, so the manager's
  // reference is moved out and given to its own thread. Left to the member's destructor, it would
  // be released right here.
  ~ManagerProxy() override { ReleaseOn(m_Home.Endpoint(), std::move(m_Manager)); }

  HRESULT CreateCommunicationObject(ISDKCommServer**) override { return E_NOTIMPL; }
  HRESULT GetObjectObserver(ISDKDDObjectID*, ISDKObjectObserver**) override { return E_NOTIMPL; }
  HRESULT RequestModule(const std::string& moduleId, ISDKAsyncStatus* status) override {
    // A null sink goes across because the caller's sink belongs to this side. The sink is answered
    // below, on the calling thread, and only when the request succeeded; a failed request returns
    // its HRESULT and leaves the sink untouched.
    const HRESULT hr = CallAtHome(m_Home, m_Manager.Get(), &ISDKManager::RequestModule, moduleId,
                                  static_cast<ISDKAsyncStatus*>(nullptr));
    if (FAILED(hr)) return hr;
    if (status) {
      kv::IgnoreFailed(status->SetValue(Variant()), "SetValue");
      kv::IgnoreFailed(status->putStatus(6), "putStatus");
    }
    return S_OK;
  }
  HRESULT DestroyModule(const std::string& moduleId, int32_t* state) override {
    // The pointer is tested on this side, so a null one costs no trip to the other thread.
    if (!state) return E_POINTER;
    return CallAtHome(m_Home, m_Manager.Get(), &ISDKManager::DestroyModule, moduleId, state);
  }
  HRESULT get_DDInformation(ISDKDDInformation**) override { return E_NOTIMPL; }
  HRESULT get_DDProcessing(ISDKDDProcessing**) override { return E_NOTIMPL; }
  HRESULT GetObjectID(int32_t, const std::string&, ISDKDDObjectID**) override { return E_NOTIMPL; }
  HRESULT FdtPrint(const std::string&, ISDKAsyncStatus*) override { return E_NOTIMPL; }
  HRESULT Print() override { return CallAtHome(m_Home, m_Manager.Get(), &ISDKManager::Print); }
  HRESULT GetInstanceRelatedPath(std::string* path) override {
    if (!path) return E_POINTER;
    return CallAtHome(m_Home, m_Manager.Get(), &ISDKManager::GetInstanceRelatedPath, path);
  }
  HRESULT GetProjectRelatedPath(std::string* path) override {
    if (!path) return E_POINTER;
    return CallAtHome(m_Home, m_Manager.Get(), &ISDKManager::GetProjectRelatedPath, path);
  }
  HRESULT LockGUI() override { return CallAtHome(m_Home, m_Manager.Get(), &ISDKManager::LockGUI); }
  HRESULT UnlockGUI() override { return CallAtHome(m_Home, m_Manager.Get(), &ISDKManager::UnlockGUI); }

private:
  kv::ComPtr<ISDKManager> m_Manager;
  CThreadHome m_Home;
};

// Stands in for the module on the manager's thread. It owns one reference to the real module,
// which its destructor sends back to the module's thread, and keeps no other state, so each answer
// comes from the module itself or is a fixed E_NOTIMPL or E_POINTER.
class ModuleProxy final : public kv::ComObject<ModuleProxy, ISDKModule, ISDKPrintModule> {
public:
  ModuleProxy(kv::ComPtr<ISDKModule> module, CThreadHome home) : m_Module(std::move(module)), m_Home(std::move(home)) {}
  ~ModuleProxy() override { ReleaseOn(m_Home.Endpoint(), std::move(m_Module)); }

  HRESULT Initialize(const std::string& moduleId, int32_t functionId, const std::string& initText,
                     ISDKManager* manager) override {
    // Stays null when the caller passes no manager or its thread has no endpoint; Initialize is
    // still forwarded then.
    kv::ComPtr<ISDKManager> proxy;
    // The caller's thread is the manager's home. One that serves no loop endpoint cannot be called
    // back from another thread: the module then gets no manager.
    if (CThreadHome managerHome; manager && managerHome.Endpoint())
      proxy = kv::ComPtr<ISDKManager>(new ManagerProxy(kv::ComPtr<ISDKManager>(manager), std::move(managerHome)));
    // The local pointer holds the manager proxy for the length of this statement. A module that
    // wants the manager afterwards must take its own reference.
    return CallAtHome(m_Home, m_Module.Get(), &ISDKModule::Initialize, moduleId, functionId, initText, proxy.Get());
  }
  HRESULT OnConnectionStatusChange(const std::string& protocol, int32_t state) override {
    return Call(&ISDKModule::OnConnectionStatusChange, protocol, state);
  }
  HRESULT Reserved3(int32_t first, int32_t second) override { return Call(&ISDKModule::Reserved3, first, second); }
  HRESULT QueryModuleRelease(const std::string& moduleId, int32_t* answer) override {
    if (!answer) return E_POINTER;
    return Call(&ISDKModule::QueryModuleRelease, moduleId, answer);
  }
  HRESULT QueryDisconnect(int32_t* answer) override {
    if (!answer) return E_POINTER;
    return Call(&ISDKModule::QueryDisconnect, answer);
  }
  HRESULT Disconnect() override { return Call(&ISDKModule::Disconnect); }
  HRESULT LockGUI() override { return Call(&ISDKModule::LockGUI); }
  HRESULT UnlockGUI() override { return Call(&ISDKModule::UnlockGUI); }
  HRESULT OnLanguageIDChange(const std::string& language) override {
    return Call(&ISDKModule::OnLanguageIDChange, language);
  }
  HRESULT Reserved10(int32_t first, int32_t second) override { return Call(&ISDKModule::Reserved10, first, second); }
  HRESULT Reserved11(int32_t first, int32_t second, int32_t third) override {
    return Call(&ISDKModule::Reserved11, first, second, third);
  }
  HRESULT GetPersistentData(Variant* data) override {
    if (!data) return E_POINTER;
    return Call(&ISDKModule::GetPersistentData, data);
  }
  HRESULT SetPersistentData(const Variant& data) override {
    if (data.Type() == VT_UNKNOWN) return E_NOTIMPL;  // objects do not cross
    return Call(&ISDKModule::SetPersistentData, data);
  }
  HRESULT Reserved14(int32_t value) override { return Call(&ISDKModule::Reserved14, value); }
  // Answered here without reaching the module.
  HRESULT SetPrintableModules(const Variant&) override { return E_NOTIMPL; }

private:
  // The member's parameter types and the arguments' types are deduced separately. With a single
  // pack, a member taking const std::string& and a call passing std::string would give conflicting
  // deductions and not compile.
  template <class... T, class... A>
  HRESULT Call(HRESULT (ISDKModule::*member)(T...), A&&... args) {
    return CallAtHome(m_Home, m_Module.Get(), member, std::forward<A>(args)...);
  }

  kv::ComPtr<ISDKModule> m_Module;
  CThreadHome m_Home;
};

}  // namespace

kv::ComPtr<ISDKModule> MakeModuleProxy(kv::ComPtr<ISDKModule> module, const CThreadHome& home) {
  // An exception while the proxy is built, such as a failed allocation, ends here as a null
  // pointer, so callers have to test the result.
  try {
    return kv::ComPtr<ISDKModule>(new ModuleProxy(std::move(module), home));
  } catch (...) {
    kv::IgnoreFailure();
    return nullptr;
  }
}

}  // namespace kv::sdk
