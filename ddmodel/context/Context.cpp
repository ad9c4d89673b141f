/*
 * Builds, hands out and tears down the engine behind one device. CreateContext makes a CContext
 * without a hub; Init checks the package, creates the parts and gives them to the hub, and
 * InitProcessingModel then has the hub build its model. The getters wrap engine parts in new
 * automation objects or hand out held ones, mainly through WithHub, which refuses to work without
 * a hub. Where KV_AT_HOME is used, calls from other threads run on the home thread. The last
 * reference leads to FinalRelease, which revokes the shared guard before it frees the parts.
 */
#include "ddmodel/context/Context.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/context/ComCommunication.h"
#include "ddmodel/context/ComGUI.h"
#include "ddmodel/context/CommunicationBridge.h"
#include "ddmodel/context/ErrorReporter.h"
#include "ddmodel/context/ProcessingModelFacade.h"
#include "ddmodel/context/ThreadHome.h"
#include "ddmodel/context/TraceConnector.h"
#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/foundation/Exceptions.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

using kv::ComPtr;
using kv::automation::TextIn;
using kv::automation::TextOut;

// The kernel's thread id, which Request compares with its threadId; a pthread_t would not match
// it.
int32_t CurrentThreadId() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

namespace {

constexpr const char kErrorSource[] = "KvDdModel.Context";

// A missing value or a read that throws gives 1, so a registry problem does not stop the
// constructor. Values other than 1 and 2 are passed on as they are and make Request decide by
// thread.
int32_t ReadMarshalMode() {
  try {
    if (auto mode = kv::CurrentRegistry().GetDword(HKEY_LOCAL_MACHINE, kEddKey, "MarshalMode"))
      return static_cast<int32_t>(*mode);
  } catch (...) {
    kv::IgnoreFailure();
  }
  return 1;
}

// Whether `name` is the file of a registered device package.
bool IsRegisteredPackage(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  // canonical needs an existing file and resolves links and dots, so /opt/a/../b.so and /opt/b.so
  // compare equal. A file that does not exist counts as not registered.
  const fs::path wanted = fs::canonical(fs::path(name), error);
  if (error) return false;
  kv::Registry& registry = kv::CurrentRegistry();
  std::vector<std::string> devices;
  if (registry.SubKeys(HKEY_LOCAL_MACHINE, kRegisteredPackagesKey, devices) != ERROR_SUCCESS) return false;
  for (const std::string& device : devices) {
    const std::string key = std::string(kRegisteredPackagesKey) + "\\" + device;
    // Both values are tried: a DLLPATH that is missing, empty, unresolvable or names another file
    // still leaves DLL to match.
    for (const char* value : {"DLLPATH", "DLL"}) {
      const std::optional<std::string> path = registry.GetString(HKEY_LOCAL_MACHINE, key, value);
      if (!path || path->empty()) continue;
      // A successful canonical clears error, so a stale path in one entry does not spoil the test
      // of the next.
      const fs::path registered = fs::canonical(fs::path(*path), error);
      if (!error && registered == wanted) return true;
    }
  }
  return false;
}

// Leaves an engine error's text in the thread's error record.
HRESULT EngineFailure(const char* what) {
  // The bare throw rethrows the exception being handled, so this may be called only while a catch
  // block runs; with no active exception it would end the process. An ECommonException keeps its
  // own source and text; a std::exception caught in Init is reported as "Init: " followed by its
  // what().
  try {
    throw;
  } catch (const ECommonException& e) {
    return kv::ReportError(E_FAIL, e.getErrorSource().str(), e.getErrorDescription().str(), IDDContext::kIid);
  } catch (const std::exception& e) {
    return kv::ReportError(E_FAIL, kErrorSource, std::string(what) + ": " + e.what(), IDDContext::kIid);
  } catch (...) {
    return kv::ReportError(E_FAIL, kErrorSource, what, IDDContext::kIid);
  }
}

// Owns the engine parts, with m_Hub doubling as the sign that there is an engine. Members that use
// KV_AT_HOME check null arguments before it and touch the engine after it; a new member that
// reaches the hub needs the same order.
class CContext final : public kv::ComObject<CContext, IDDContext, IDDContextMarshal, IDDContextPointer> {
public:
  CContext()
      : m_Registry(CWrapperRegistry::Create()),
        m_EngineGuard(CWrapperGuard::Token()),
        m_MarshalMode(ReadMarshalMode()) {}

  // Worked through: at a count of 2, SetContext(nullptr) takes back the broadcaster's reference
  // and leaves 1, and the base Release then reaches 0. The test of Context() matters because after
  // a disconnect a count of 2 can mean two clients, and then this is a plain release.
  uint32_t Release() override {
    // The broadcaster's reference is the last one besides the caller's: the client lets go, so
    // the broadcaster lets go too (it would keep the context alive for ever otherwise).
    if (RefCount() == 2 && m_GUI && m_GUI->Broadcast().Context() == static_cast<IDDContext*>(this))
      m_GUI->Broadcast().SetContext(nullptr);
    return ComObject::Release();
  }

  // ---- IDDContext ----
  HRESULT Init(const std::string& deviceName) override;
  HRESULT InitProcessingModel() override;
  HRESULT QueryDisconnect(bool* result) override {
    if (!result) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, QueryDisconnect, result);
    return WithHub([&] {
      *result = m_Hub->QueryDisconnect();
      return S_OK;
    });
  }
  HRESULT Disconnect() override {
    KV_AT_HOME(m_Home, IDDContext, Disconnect);
    return WithHub([&] {
      m_Hub->Disconnect();
      return S_OK;
    });
  }
  HRESULT SetMainCommunicationObject(IDDCommunication* communication) override {
    KV_AT_HOME(m_Home, IDDContext, SetMainCommunicationObject, communication);
    return WithHub([&] {
      m_Bridge->SetMainCommunicationObject(communication);
      return S_OK;
    });
  }
  HRESULT get_TypesFactory(IBRVPBTypesFactory** value) override {
    if (!value) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, get_TypesFactory, value);
    // Detach passes the new object's reference to the caller, so no AddRef follows, unlike in the
    // getters of held objects.
    return WithHub([&] {
      *value = CreateTypesFactory(m_Registry.Get()).Detach();
      return S_OK;
    });
  }
  HRESULT get_ProcessingModel(IDDProcessingModel** value) override {
    if (!value) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, get_ProcessingModel, value);
    // The guard goes along so that the new object can tell when FinalRelease has revoked the
    // engine under it.
    return WithHub([&] {
      *value = NewComProcessingModel(m_Hub->GetProcessingModel(), m_Registry.Get(), m_EngineGuard).Detach();
      return S_OK;
    });
  }
  HRESULT get_DDDTMGUI(IDDGUI** value) override {
    if (!value) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, get_DDDTMGUI, value);
    return WithHub([&] {
      *value = m_GUI ? static_cast<IDDGUI*>(m_GUI.Get()) : nullptr;
      if (*value) (*value)->AddRef();
      return S_OK;
    });
  }
  HRESULT get_ErrorHandler(IDDError** value) override {
    if (!value) return E_POINTER;
    if (!m_Home.IsHere()) return E_NOTIMPL;  // its members carry wrappers, which cannot cross threads
    return WithHub([&] {
      *value = NewComErrorHandler(m_Reporter.get(), m_EngineGuard).Detach();
      return S_OK;
    });
  }
  HRESULT get_Information(IDDInformation** value) override {
    if (!value) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, get_Information, value);
    return WithHub([&] {
      // The cast gives null for a model of another class, and the information object is made all
      // the same.
      auto* model = dynamic_cast<CProcessingModel*>(m_Hub->GetProcessingModel());
      *value = NewComInformation(m_Hub->GetInformation(), model, m_EngineGuard).Detach();
      return S_OK;
    });
  }
  HRESULT get_Status(i_enumDDAccessType mode, IDDStatus** value) override {
    if (!value) return E_POINTER;
    if (!m_Home.IsHere()) return E_NOTIMPL;  // its members carry wrappers, which cannot cross threads
    return WithHub([&] {
      *value = NewComStatus(m_Hub->GetDataSet(mode), m_Registry.Get(), m_EngineGuard).Detach();
      return S_OK;
    });
  }
  HRESULT get_Tracer(IDDTracer** value) override {
    if (!value) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, get_Tracer, value);
    return WithHub([&] {
      *value = m_Tracer ? static_cast<IDDTracer*>(m_Tracer.Get()) : nullptr;
      if (*value) (*value)->AddRef();
      return S_OK;
    });
  }
  HRESULT get_Communication(IDDCommunication** value) override {
    if (!value) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, get_Communication, value);
    return WithHub([&] {
      *value = NewComCommunication(m_Bridge.get(), m_Registry.Get(), m_EngineGuard).Detach();
      return S_OK;
    });
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    KV_AT_HOME(m_Home, IDDContext, put_LanguageIdentifier, language);
    return WithHub([&] {
      m_Hub->SetLanguage(TextIn(language));
      return S_OK;
    });
  }
  HRESULT get_LanguageIdentifier(std::string* language) override {
    if (!language) return E_POINTER;
    KV_AT_HOME(m_Home, IDDContext, get_LanguageIdentifier, language);
    return WithHub([&] {
      *language = TextOut(m_Hub->GetLanguage());
      return S_OK;
    });
  }
  HRESULT get_SDKManager(ISDK2StdCode** value) override {
    if (!value) return E_POINTER;
    // Another thread gets S_OK with null here, where get_Status and get_ErrorHandler answer
    // E_NOTIMPL.
    if (!m_Home.IsHere()) {  // the SDK manager belongs to the context's thread
      *value = nullptr;
      return S_OK;
    }
    return WithHub([&] { return m_SDKManager.CopyTo(value); });
  }

  // ---- IDDContextMarshal ----
  HRESULT Request(int32_t threadId, IDDContext** context) override;
  HRESULT Advise(int32_t threadId, IDDContext* proxy, int32_t* adviseId) override;
  HRESULT Unadvise(int32_t threadId, int32_t adviseId) override;

  // ---- IDDContextPointer ----
  HRESULT GetContextPtr(IEngineContext** hub) override {
    if (!hub) return E_POINTER;
    *hub = m_Hub.get();
    return S_OK;
  }
  HRESULT GetPackageInformation(IPackageInformation** information) override {
    if (!information) return E_POINTER;
    *information = m_Hub ? m_Hub->GetInformation() : nullptr;
    return S_OK;
  }

private:
  // Private, so that clients cannot delete the object; it ends through Release and FinalRelease.
  ~CContext() override = default;
  void FinalRelease() override;

  // Runs work with two protections: keep holds a reference, so a call-back that drops the last
  // client reference cannot end the context in mid-call, and an exception becomes E_FAIL, as none
  // may cross the interface. The context may go when keep is destroyed, so nothing may touch
  // members after work returns.
  template <class Work>
  HRESULT WithHub(Work&& work) noexcept {
    if (!m_Hub) return E_FAIL;
    kv::ComPtr<IUnknown> keep(GetUnknown());
    try {
      return work();
    } catch (...) {
      TraceCaughtFailure();
      return E_FAIL;
    }
  }
  // Null until Init has made the broadcaster, so callers must test the result.
  kv::ComPtr<IDDGUIManage> Manage() const {
    return m_GUI ? kv::QueryAs<IDDGUIManage>(static_cast<IDDGUI*>(m_GUI.Get())) : nullptr;
  }

  // In the order the engine's parts are released.
  std::unique_ptr<IEngineContextControl> m_Hub;
  // The hub receives raw pointers to this and the parts below; ownership stays here.
  std::unique_ptr<CDDCommunicationBridge> m_Bridge;
  std::unique_ptr<IBRVErrorReporter> m_Reporter;
  std::unique_ptr<IDataSet> m_Offline;
  std::unique_ptr<IDataSet> m_Online;
  std::unique_ptr<IProcessingModel> m_Model;
  ComPtr<CWrapperRegistry> m_Registry;
  ComPtr<CWrapperGuard> m_EngineGuard;
  ComPtr<ComGUI> m_GUI;
  ComPtr<CTraceConnector> m_Tracer;
  // Stays null when the SDK manager cannot be created or does not offer ISDK2StdCode.
  ComPtr<ISDK2StdCode> m_SDKManager;
  // The proxies by thread id, each with a counted reference, from Advise until Unadvise or
  // FinalRelease.
  std::map<int32_t, ComPtr<IDDContext>> m_Threads;
  // Read once at construction, so a changed registry value affects only contexts made later.
  int32_t m_MarshalMode;
  kv::context::CThreadHome m_Home;  // where calls of other threads run
};

HRESULT CContext::Init(const std::string& deviceName) {
  if (m_Hub) return kv::ReportError(E_FAIL, kErrorSource, "The context is initialised already.", IDDContext::kIid);
  // Must stay ahead of the engine's creation and of SetDeviceLibrary, so that a refused name
  // leaves the context untouched.
  if (!IsRegisteredPackage(deviceName))
    return kv::ReportError(E_ACCESSDENIED, kErrorSource, "The device package is not registered: " + deviceName,
                           IDDContext::kIid);
  kv::ComPtr<IUnknown> keep(GetUnknown());
  try {
    m_Hub.reset(CreateEngineContext());
    if (!m_Hub) return E_OUTOFMEMORY;
    m_Bridge = std::make_unique<CDDCommunicationBridge>(m_Registry.Get());
    m_Hub->SetCommunication(m_Bridge.get());
    m_Reporter.reset(CreateErrorReporter());
    m_Hub->SetErrorReporter(m_Reporter.get());
    m_Offline.reset(CreateOfflineDataSet());
    m_Hub->SetDataSet(DD_ACCESS_OFFLINE, m_Offline.get());
    m_Online.reset(CreateOnlineDataSet());
    m_Hub->SetDataSet(DD_ACCESS_ONLINE, m_Online.get());
    m_Model.reset(CreateProcessingModel());
    m_Hub->SetProcessingModel(m_Model.get());
    m_Tracer = ComPtr<CTraceConnector>(new CTraceConnector());
    m_Hub->SetTracer(m_Tracer->EngineTracer());
    m_GUI = ComPtr<ComGUI>(new ComGUI());
    m_GUI->Broadcast().SetWrapperRegistry(m_Registry.Get());
    // Gives the broadcaster the reference to this context that Release looks for. A failure here
    // does not fail Init.
    kv::IgnoreFailed(static_cast<IDDGUI*>(m_GUI.Get())->Initialize(this), "Initialize");
    m_Hub->SetGUI(m_GUI->EngineSink());
    ComPtr<ISDKManager> manager;
    // The SDK manager is optional: without it Init still succeeds. It is only created here; its
    // Initialize waits for InitProcessingModel.
    if (SUCCEEDED(kv::CreateInstance(kSdkManagerProgId, &manager)) && manager)
      m_SDKManager = manager.As<ISDK2StdCode>();
    // Comes last so that whatever binding the package reaches through the hub is already set.
    m_Hub->SetDeviceLibrary(TextIn(deviceName));
    return S_OK;
  } catch (...) {
    return EngineFailure("Init");
  }
}

// Catches for itself instead of using WithHub, which would return a bare E_FAIL and lose the
// engine's error text.
HRESULT CContext::InitProcessingModel() {
  if (!m_Hub) return E_FAIL;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  try {
    m_Hub->InitProcessingModel();
  } catch (...) {
    return EngineFailure("InitProcessingModel");
  }
  // The local pointer keeps the manager alive through the call even if the member is cleared
  // meanwhile. Its failure leaves the result at S_OK, since the model itself is built.
  if (ComPtr<ISDK2StdCode> manager = m_SDKManager) {
    bool ignored = false;
    kv::IgnoreFailed(manager->Initialize(this, &ignored), "Initialize");
  }
  return S_OK;
}

HRESULT CContext::Request(int32_t threadId, IDDContext** context) {
  if (!context) return E_FAIL;
  KV_AT_HOME(m_Home, IDDContextMarshal, Request, threadId, context);
  *context = nullptr;
  // After KV_AT_HOME, CurrentThreadId() is the home thread's id, not the caller's. With mode 0 and
  // home thread 100, asking for 100 gives the context and asking for 200 gives the proxy advised
  // for 200, or null; with mode 2, even 100 is looked up in the map.
  if (m_MarshalMode == 1 || (m_MarshalMode != 2 && threadId == CurrentThreadId())) {
    *context = this;
    AddRef();
    return S_OK;
  }
  auto it = m_Threads.find(threadId);
  if (it != m_Threads.end()) kv::IgnoreFailed(it->second.CopyTo(context), "CopyTo");
  return S_OK;
}

HRESULT CContext::Advise(int32_t threadId, IDDContext* proxy, int32_t* adviseId) {
  if (!proxy || !adviseId) return E_FAIL;
  KV_AT_HOME(m_Home, IDDContextMarshal, Advise, threadId, proxy, adviseId);
  *adviseId = -1;
  // emplace does not replace an entry: if thread 200 advises A and then B, the map keeps A, yet
  // B's sink is still advised below and gets an id of its own.
  m_Threads.emplace(threadId, ComPtr<IDDContext>(proxy));  // a thread's first proxy stays
  ComPtr<IDDGUIManage> manage = Manage();
  ComPtr<IDDGUIMarshal> sink = kv::QueryAs<IDDGUIMarshal>(proxy);
  if (manage && sink) {
    int32_t id = -1;
    if (SUCCEEDED(manage->AdviseMarshal(sink.Get(), &id))) *adviseId = id;
  }
  return S_OK;
}

HRESULT CContext::Unadvise(int32_t threadId, int32_t adviseId) {
  KV_AT_HOME(m_Home, IDDContextMarshal, Unadvise, threadId, adviseId);
  auto it = m_Threads.find(threadId);
  if (it == m_Threads.end()) return E_FAIL;
  // Moved out so that the proxy's reference lasts until the function returns: the map entry is
  // gone and the sink unadvised before the proxy can be released. An id of -1 from a failed advise
  // only makes UnAdviseMarshal fail, which is ignored.
  ComPtr<IDDContext> proxy = std::move(it->second);
  m_Threads.erase(it);
  if (ComPtr<IDDGUIManage> manage = Manage()) kv::IgnoreFailed(manage->UnAdviseMarshal(adviseId), "UnAdviseMarshal");
  return S_OK;
}

// Runs when the count reaches 0. The AddRef below raises it to 1, so a sink's AddRef and Release
// pair goes to 2 and back to 1 and never reaches 0 again.
void CContext::FinalRelease() {
  // Calls back into the context while it goes (a sink releasing what it got) must not end it twice.
  AddRef();
  m_SDKManager = nullptr;
  // Must precede the resets, so that objects still held by clients refuse calls instead of
  // reaching freed parts.
  m_EngineGuard->Revoke();
  if (m_Hub) {
    try {
      // The hub disconnects while the parts it points to still exist; an exception must not stop
      // the rest of the teardown.
      m_Hub->Disconnect();
    } catch (...) {
      kv::IgnoreFailure();
    }
    m_Bridge.reset();
    m_Reporter.reset();
    m_Offline.reset();
    m_Online.reset();
    m_Model.reset();  // before the hub: each releases the package module it loaded
    m_Hub.reset();
  }
  if (m_GUI) {
    // A client may still hold the broadcaster from get_DDDTMGUI, so it must forget the context and
    // the registry before they go.
    m_GUI->Broadcast().SetContext(nullptr);
    m_GUI->Broadcast().SetWrapperRegistry(nullptr);
  }
  m_GUI = nullptr;
  // Closed after the bridge is gone and the broadcaster has let go, as both were given this
  // registry.
  m_Registry->Close();
  m_Registry = nullptr;
  m_Tracer = nullptr;
  m_Threads.clear();
  delete this;
}

}  // namespace

// CContext is local to this file, so outside code creates it through this function.
HRESULT CreateContext(IUnknown* outer, REFIID iid, void** object) {
  return kv::CreateComInstance<CContext>(outer, iid, object);
}
