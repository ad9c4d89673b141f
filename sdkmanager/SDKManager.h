#pragma once
// The SDK manager (class id {C95B6F86-4648-48FB-8C08-BCA10C6D4E38}, "KvSdkManager.SDKManager"):
// the hub through which SDK modules reach the object model. One per context: the context creates
// it and calls Initialize with itself; the manager reads SDKConf.xml from the package's data
// folder, starts the StartUp modules, starts and closes the user-interface module of a DTM function
// for the container, hands modules to each other, ends them on request and tells them connection
// state and language.
//
// Everything runs on the thread that created the manager. Modules marked for the apartment live on
// the module apartment's thread and are called through proxies (Apartment.h). Pauses between
// consent passes are nested waits on the thread's message loop.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkDtm.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkManagerCfg.h"
#include "platform/sdk/SdkModule.h"
#include "platform/variant/Variant.h"
#include "sdkmanager/BusyLock.h"
#include "sdkmanager/SDKConf.h"

namespace kv {
struct RegValue;
}

namespace kv::sdk {

class CPRXAxApartment;
class CBRVObserverManager;
class TransparentCommServer;
class CSDKDDInformation;
class CSDKDDProcessing;

inline constexpr CLSID kSdkManagerClassId = kv::MakeGuid("{C95B6F86-4648-48FB-8C08-BCA10C6D4E38}");
// The registry key whose device subkey (and, as a fallback, itself) holds the manager's options.
inline constexpr char kSdkOptionsKey[] = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";
inline constexpr char kSdkConfFileName[] = "SDKConf.xml";
inline constexpr char kModulePointerMissed[] = "Module pointer missed!";

// Connection states the manager keeps and sends.
inline constexpr int32_t kStateOnline = 0;
inline constexpr int32_t kStateReleasing = 1;
inline constexpr int32_t kStateOffline = 2;
// Answers of the consent questions.
inline constexpr int32_t kAnswerBusy = 3;
inline constexpr int32_t kModuleEnded = 4;
inline constexpr int32_t kStatusDone = 6;

// One entry of the SDK module table (function id always 0 there).
struct CSDKModuleRecord {
  kv::ComPtr<ISDKModule> module;
  std::string id, progId, initialization, moduleType;
  int32_t functionId = 0;
  bool created = false;
  bool printable = false, sdkPrintable = false, importExport = false;
  bool dataHanded = false;
  Variant persistedData;
  bool apartment = false;
};

// One entry of the GUI function table (not started) or of the running user-interface modules.
struct CSDKGuiRecord {
  kv::ComPtr<ISDKModule> module;
  std::string id, progId, initialization, moduleType, invokeId;
  int32_t functionId = 0;
  bool started = false;
  bool printable = false, sdkPrintable = false, importExport = false;
  kv::ComPtr<ISDKUIContainer> container;
};

class CSDKManager final : public kv::ComObject<CSDKManager, ISDKManager, ISDKManagerCfg, ISDK2StdCode, ISDKManagerUI>,
                          public SDKConfSink {
public:
  // Consent passes: at most this many counted passes, this many immediate repeats per pass while
  // a module answers busy, and this pause between counted passes.
  static constexpr int kCountedPasses = 10;
  static constexpr int kBusyRepeats = 10;
  static constexpr uint32_t kPassPause = 1000;
  static constexpr int kDisconnectQuestions = 10;

  CSDKManager();
  ~CSDKManager() override;

  // ISDKManager
  HRESULT CreateCommunicationObject(ISDKCommServer** server) override;
  HRESULT GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) override;
  HRESULT RequestModule(const std::string& moduleId, ISDKAsyncStatus* status) override;
  HRESULT DestroyModule(const std::string& moduleId, int32_t* state) override;
  HRESULT get_DDInformation(ISDKDDInformation** value) override;
  HRESULT get_DDProcessing(ISDKDDProcessing** value) override;
  HRESULT GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) override;
  HRESULT FdtPrint(const std::string& text, ISDKAsyncStatus* status) override;
  HRESULT Print() override { return E_NOTIMPL; }
  HRESULT GetInstanceRelatedPath(std::string* path) override;
  HRESULT GetProjectRelatedPath(std::string* path) override;
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;

  // ISDKManagerCfg
  HRESULT SetCommModule(ICommunicationSDK* module) override;
  HRESULT SetDtm(IDtmSDK* dtm) override;

  // ISDK2StdCode
  HRESULT GetFunctions(std::string* result, bool* found) override;
  HRESULT GetDocumentation(int32_t functionId, std::string* printData, bool* found) override;
  HRESULT GetPersistentData(Variant* data) override;
  HRESULT SetPersistentData(const Variant& data) override;
  HRESULT Initialize(IDDContext* context, bool* result) override;
  HRESULT StartActiveX(const std::string& moduleProgId, int32_t functionId, const std::string& invokeId,
                       ISDKUIContainer* container) override;
  HRESULT CloseActiveX(int32_t functionId, const std::string& invokeId) override;
  HRESULT Disconnecting() override;

  // ISDKManagerUI
  HRESULT PrivateDialogEnabled(bool* enabled) override;
  HRESULT ErrorMessage(const std::string& source, const std::string& message) override;
  HRESULT MessageBox(const std::string& title, const std::string& text, int32_t messageType, int32_t buttons,
                     int32_t defaultButton, int32_t* answer) override;
  HRESULT InputBox(const std::string& prompt, const std::string& title, const Variant& defaultValue, int32_t x,
                   int32_t y, const std::string& helpFile, std::string* result, int32_t helpContext) override;
  HRESULT ProgressBar(int32_t unused, const std::string& title, int16_t value, bool enabled) override;

  // The configuration reader's entries: true when one was added (and a StartUp module started).
  bool AddModule(const SDKConfEntry& entry) override;
  // Creates the observer manager, the DD information and the DD-processing objects once.
  bool DynActivate();

  // Called by the observer manager for the context's notifications.
  void OnConnectionStatusChange(const std::string& text, int32_t state);
  void OnLanguageIDChange(const std::string& language);
  void OnLock(bool locked);
  // Whether the SDK modules (and then the running user-interface modules) agree to a disconnect.
  bool QueryDisconnect();
  // Disconnects and drops every SDK module, releases the DTM and the communication module.
  bool Disconnect();
  void InvalidateAllVariables();

  bool ObserverExclusiveActive();
  bool RequestExclusive(ISDKCommServer* server, ISDKAsyncStatus* status);
  bool ReleaseExclusive(ISDKCommServer* server);
  // A pass-through server was detached or goes away: its real server's requests and hold end.
  void ForgetExclusive(ISDKCommServer* server);
  void ForgetCommServer(TransparentCommServer* server);
  uint32_t GetExclusiveWaitCycle() const { return m_ExclusiveWaitCycle; }
  bool ExclusiveRefreshDisabled() const { return m_ExclusiveRefreshDisabled; }

  // A DWORD option under the device's key, falling back to the base key (see the .cpp).
  uint32_t ReadRegistryDword(const std::string& name, uint32_t defaultValue);
  // "PROFIBUS", "HART" or "FF" by the context's EDDType.
  std::string GetProtocolName();

  void SendLockGUI();
  void SendUnlockGUI();
  void GetSystemTag(std::string* value);
  void GetDtmDescription(std::string* value);

  // State, for the observer manager, the processing object and tests.
  int32_t ConnectionState() const { return m_ConnectionState; }
  const std::string& ProtocolName() const { return m_ProtocolName; }
  bool Activated() const { return m_Activated; }
  CSDKBusyLock& BusyLock() { return m_BusyLock; }
  IDtmSDK* Dtm() const { return m_Dtm.Get(); }
  CPRXAxApartment& Apartment() { return *m_Apartment; }
  const std::vector<CSDKModuleRecord>& Modules() const { return m_Modules; }
  const std::vector<CSDKGuiRecord>& GuiFunctions() const { return m_GuiFunctions; }
  const std::vector<CSDKGuiRecord>& RunningModules() const { return m_Running; }
  CBRVObserverManager* ObserverManager() const { return m_ObserverManager.Get(); }
  CSDKDDProcessing* DDProcessing() const { return m_DDProcessing.Get(); }
  CSDKDDInformation* DDInformation() const { return m_DDInformation.Get(); }

private:
  using Modules_t = std::vector<kv::ComPtr<ISDKModule>>;
  HRESULT CreateModuleObject(const CSDKModuleRecord& record, kv::ComPtr<ISDKModule>* module);
  // The start sequence: state, language, onCreated (marks the entry), Initialize.
  void StartModule(ISDKModule* module, const std::string& id, int32_t functionId, const std::string& initText,
                   const std::function<void()>& onCreated);
  bool IsOnline();
  std::string Language();
  Modules_t CreatedSdkModules() const;
  Modules_t StartedGuiModules() const;
  // Consent passes over the modules that snapshot() gives each time; true when all were ready.
  bool RunPasses(const std::function<Modules_t()>& snapshot, const std::function<int32_t(ISDKModule*)>& ask);
  void Pause(uint32_t ms);
  // QueryDisconnect while the module answers busy (at most ten questions), then Disconnect.
  static void EndModule(ISDKModule* module);
  void NotifyPrintModules();
  Variant GetSDKPrintableModules() const;
  static void SendPrintableModules(ISDKModule* printModule, const Variant& modules);
  CSDKModuleRecord* FindModule(const std::string& id);
  const CSDKGuiRecord* FindGuiFunction(const std::string& id) const;
  // The first table entry with the import/export flag and that id.
  CSDKModuleRecord* FindImportExportModule(const std::string& id);

  std::unique_ptr<CPRXAxApartment> m_Apartment;  // first member: ends last, after every module
  IDDContext* m_Context = nullptr;               // not counted: the context owns the manager
  kv::ComPtr<IDtmSDK> m_Dtm;
  kv::ComPtr<ICommunicationSDK> m_CommModule;
  kv::ComPtr<CBRVObserverManager> m_ObserverManager;
  kv::ComPtr<CSDKDDInformation> m_DDInformation;
  kv::ComPtr<CSDKDDProcessing> m_DDProcessing;
  bool m_Activated = false;
  int32_t m_ConnectionState = kStateOffline;
  bool m_WasOnline = false;
  std::string m_ProtocolName = "PROFIBUS";
  uint32_t m_ExclusiveWaitCycle = 1;
  bool m_ExclusiveRefreshDisabled = false;
  CSDKBusyLock m_BusyLock;
  std::vector<CSDKModuleRecord> m_Modules;
  std::vector<CSDKGuiRecord> m_GuiFunctions;
  std::vector<CSDKGuiRecord> m_Running;
  std::vector<TransparentCommServer*> m_CommServers;  // live pass-throughs, not counted
  struct PrintRequest {
    std::string text;
    kv::ComPtr<ISDKAsyncStatus> status;
  };
  std::deque<PrintRequest> m_PrintQueue;
};

// The FDT user-message document MessageBox sends to the DTM (title and text escaped), and the
// answer code of the DTM's reply: the first of the buttons OK, Cancel, Abort, Retry, Ignore, Yes
// and No, in this order, whose resultMessage="button..." the reply's text holds; 0 for none.
std::string UserMessageDocument(const std::string& title, const std::string& text, int32_t messageType, int32_t buttons,
                                int32_t defaultButton);
int32_t UserMessageAnswer(const std::string& reply);
// The resultMessage of an answer code (1 to 7: abort, retry, ignore, OK, cancel, yes, no); null for
// any other code.
const char* UserMessageButton(int32_t answer);

// Creation by the class registry (ISDKManager and the other faces).
HRESULT CreateSDKManager(IUnknown* outer, REFIID iid, void** ppv);

// Reads a registry value as at most 4 bytes of data, whatever its type (a string as UTF-16 with
// its terminator, as the registry stores it): the number of data bytes and, when exactly 4, their
// little-endian value.
struct RegistryDwordData {
  size_t size = 0;
  uint32_t value = 0;
};
RegistryDwordData RegistryDataOf(const kv::RegValue& value);

}  // namespace kv::sdk
