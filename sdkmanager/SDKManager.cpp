/*
 * Runs the life of the SDK modules that belong to one device context. Initialize reads the
 * configuration, which comes back through AddModule: StartUp modules are created at once, others
 * wait in the table for RequestModule, and user-interface modules join a separate running list
 * through StartActiveX. Connection, language and lock changes are passed on to these modules, and
 * their data is saved and restored as one block. The observer, information and processing helpers
 * are made by DynActivate when first needed. A module may call back into the manager, so methods
 * keep references, walk copied lists and look records up again after such calls.
 */
#include "sdkmanager/SDKManager.h"
#include "platform/trace/Discard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdttools/FdtXmlWriter.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/loop/MessageLoop.h"
#include "platform/notify/MessageNotifier.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf16.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "sdkmanager/Apartment.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/DDProcessing.h"
#include "sdkmanager/ModuleDataBlock.h"
#include "sdkmanager/ObserverManager.h"
#include "sdkmanager/TransparentCommServer.h"

namespace kv::sdk {
namespace {

// A name from outside may join a registry path only as one plain key name.
bool IsPlainKeyName(const std::string& name) {
  // An empty name is refused too, since the joined path would then end in a bare separator. "Dev1"
  // passes; "a\b", "a/b" and "a..b" do not.
  return !name.empty() && name.find_first_of("\\/") == std::string::npos && name.find("..") == std::string::npos;
}

// The answer for "no module": a null interface pointer, handed to the status object in place of a
// module.
Variant NullModule() { return Variant(static_cast<IUnknown*>(nullptr)); }

// The fields both tables take from a configuration entry.
template <class Record>
Record RecordFrom(const SDKConfEntry& entry) {
  // The launch code is not carried over because AddModule acts on it at once. Fields that exist in
  // one table alone, such as functionId or apartment, are filled in by AddModule.
  Record record;
  record.id = entry.id;
  record.progId = entry.progId;
  record.initialization = entry.initialization;
  record.moduleType = entry.moduleType;
  record.printable = entry.printable;
  record.sdkPrintable = entry.sdkPrintable;
  return record;
}

}  // namespace

// Lays the value out as bytes whatever its type, because ReadRegistryDword decides by length and
// not by type. The text "1" becomes 31 00 00 00, four bytes, and so reads as the number 49; the
// text "12" takes six bytes and does not count as a number.
RegistryDwordData RegistryDataOf(const kv::RegValue& value) {
  std::vector<uint8_t> bytes;
  switch (value.type) {
    case REG_DWORD:
      // Lowest byte first, matching the order in which the bytes are put together again below.
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value.dword >> (8 * i)));
      break;
    case REG_SZ:
    case REG_EXPAND_SZ: {
      const std::u16string wide = kv::Utf16FromUtf8(value.text);
      for (char16_t unit : wide) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
      }
      // The closing zero counts towards the length, so an empty text has two bytes, not none.
      bytes.insert(bytes.end(), {0, 0});
      break;
    }
    case REG_MULTI_SZ: {
      size_t units = 1;
      for (const std::string& s : value.strings) units += kv::Utf16FromUtf8(s).size() + 1;
      bytes.assign(units * 2, 0);  // only the length counts here: never exactly 4 bytes of a number
      break;
    }
    default: bytes = value.bytes;
  }
  RegistryDwordData data;
  data.size = bytes.size();
  // The top byte is widened to unsigned first; shifted as an int, a byte of 0x80 or more would run
  // into the sign bit.
  if (data.size == 4) data.value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
  return data;
}

HRESULT CreateSDKManager(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<CSDKManager>(outer, iid, ppv);
}

CSDKManager::CSDKManager() : m_Apartment(std::make_unique<CPRXAxApartment>()) {}

CSDKManager::~CSDKManager() {
  // The list is emptied before the walk, so a server that calls ForgetCommServer meanwhile cannot
  // erase from the list being iterated.
  for (TransparentCommServer* server : std::exchange(m_CommServers, {})) server->ForgetManager();
  // Others may still hold references to these helpers, so each is told that the manager is going
  // before its reference is dropped.
  if (m_ObserverManager) m_ObserverManager->Shutdown();
  if (m_DDProcessing) m_DDProcessing->ForgetManager();
  if (m_DDInformation) m_DDInformation->ForgetManager();
  m_ObserverManager = nullptr;
  m_DDProcessing = nullptr;
  m_DDInformation = nullptr;
  // Modules still held are released without further calls, before their apartment ends.
  m_Running.clear();
  m_GuiFunctions.clear();
  m_Modules.clear();
  m_Dtm = nullptr;
  m_CommModule = nullptr;
  m_Apartment.reset();
}

// ---- state and helpers ------------------------------------------------------------------------

bool CSDKManager::IsOnline() {
  // A missing context, a missing communication object or a failed call all count as offline.
  if (!m_Context) return false;
  kv::ComPtr<IDDCommunication> communication;
  bool online = false;
  if (SUCCEEDED(m_Context->get_Communication(communication.ReleaseAndGetAddressOf())) && communication)
    kv::IgnoreFailed(communication->IsOnline(&online), "IsOnline");
  return online;
}

// Asks the information helper once it exists and the context before that. If the call fails the
// text stays empty; the other source is not tried.
std::string CSDKManager::Language() {
  std::string language;
  if (m_DDInformation)
    kv::IgnoreFailed(m_DDInformation->get_LanguageIdentifier(&language), "get_LanguageIdentifier");
  else if (m_Context)
    kv::IgnoreFailed(m_Context->get_LanguageIdentifier(&language), "get_LanguageIdentifier");
  return language;
}

// PROFIBUS is also the answer when there is no context or the type cannot be read.
std::string CSDKManager::GetProtocolName() {
  i_enumBusType type = i_brvbTUndefined;
  kv::ComPtr<IDDInformation> information;
  if (m_Context && SUCCEEDED(m_Context->get_Information(information.ReleaseAndGetAddressOf())) && information)
    kv::IgnoreFailed(information->get_EDDType(&type), "get_EDDType");
  if (type == i_brvbTHART) return "HART";
  if (type == i_brvbTFF) return "FF";
  return "PROFIBUS";
}

// The device key is the base key and the context's device name. A device key that exists answers
// with its value or, when that does not read (missing, or more than 4 bytes), with the base key's;
// data that is not exactly 4 bytes gives 1. No device key (or a device name that is no plain key
// name): the default.
uint32_t CSDKManager::ReadRegistryDword(const std::string& name, uint32_t defaultValue) {
  std::string device;
  kv::ComPtr<IDDInformation> information;
  if (m_Context && SUCCEEDED(m_Context->get_Information(information.ReleaseAndGetAddressOf())) && information)
    kv::IgnoreFailed(information->get_DeviceName(&device), "get_DeviceName");
  // This also covers a device name that could not be read, which is still empty here.
  if (!IsPlainKeyName(device)) return defaultValue;
  kv::Registry& registry = kv::CurrentRegistry();
  const std::string deviceKey = std::string(kSdkOptionsKey) + "\\" + device;
  if (!registry.KeyExists(HKEY_LOCAL_MACHINE, deviceKey)) return defaultValue;
  // The device key comes first, then the base key. A value of eight bytes under the device key is
  // passed over, and a four-byte one under the base key then answers; if neither fits, the default
  // does.
  for (const std::string& key : {deviceKey, std::string(kSdkOptionsKey)}) {
    kv::RegValue value;
    if (registry.GetValue(HKEY_LOCAL_MACHINE, key, name, value) != ERROR_SUCCESS) continue;
    const RegistryDwordData data = RegistryDataOf(value);
    if (data.size > 4) continue;
    // A shorter value ends the search as well: an empty text of two bytes gives 1 without a look
    // at the base key.
    return data.size == 4 ? data.value : 1;
  }
  return defaultValue;
}

// The returned list holds its own references. Callers can call the modules in it while the table
// changes, and a module that is removed meanwhile stays alive until the list is gone.
CSDKManager::Modules_t CSDKManager::CreatedSdkModules() const {
  Modules_t modules;
  for (const CSDKModuleRecord& record : m_Modules)
    if (record.created && record.module) modules.push_back(record.module);
  return modules;
}

// Built from the running instances, not from the configured functions, with the same protection
// for the caller.
CSDKManager::Modules_t CSDKManager::StartedGuiModules() const {
  Modules_t modules;
  for (const CSDKGuiRecord& record : m_Running)
    if (record.started && record.module) modules.push_back(record.module);
  return modules;
}

// Treat the pointer as good only until the table next changes. After any call that may reach a
// module, look the id up again.
CSDKModuleRecord* CSDKManager::FindModule(const std::string& id) {
  auto it = std::find_if(m_Modules.begin(), m_Modules.end(), [&](const CSDKModuleRecord& r) { return r.id == id; });
  return it == m_Modules.end() ? nullptr : &*it;
}

// Searches what the configuration offers; running instances are found by their invoke id in
// CloseActiveX.
const CSDKGuiRecord* CSDKManager::FindGuiFunction(const std::string& id) const {
  auto it =
      std::find_if(m_GuiFunctions.begin(), m_GuiFunctions.end(), [&](const CSDKGuiRecord& r) { return r.id == id; });
  return it == m_GuiFunctions.end() ? nullptr : &*it;
}

// The condition is never true, so the wait lasts the full time while the loop goes on serving
// messages. A plain sleep on a loop thread would hold up the very work a module may need to finish
// before it is ready.
void CSDKManager::Pause(uint32_t ms) {
  if (kv::MessageLoop* loop = kv::MessageLoop::Current()) {
    kv::Discard(kv::WaitUntil(
        *loop, [] { return false; }, ms));
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Asks every module in the snapshot until none objects. An answer of kAnswerBusy means ask again,
// 1 or 2 means not ready, and anything else counts as ready. Returns true when all are ready or
// there are none, and false when kCountedPasses passes have been used up.
bool CSDKManager::RunPasses(const std::function<Modules_t()>& snapshot,
                            const std::function<int32_t(ISDKModule*)>& ask) {
  // The pause and the modules can run other code, which might drop the last outside reference to
  // the manager.
  kv::ComPtr<IUnknown> keep(GetUnknown());
  int counted = 0;
  int repeats = 0;
  for (;;) {
    // Taken afresh for each pass, so modules that ended meanwhile are no longer asked and new ones
    // are.
    const Modules_t modules = snapshot();
    if (modules.empty()) return true;
    bool busy = false, notReady = false;
    for (const kv::ComPtr<ISDKModule>& module : modules) {
      const int32_t answer = ask(module.Get());
      if (answer == kAnswerBusy)
        busy = true;
      else if (answer == 1 || answer == 2)
        notReady = true;
    }
    // Once the quick repeats are used up, a busy pass counts like one that is not ready and the
    // repeats start over. With limits of 2 repeats and 3 passes, a module that stays busy would be
    // asked 9 times before the answer is false.
    if (busy && repeats < kBusyRepeats) {
      ++repeats;  // asked again at once, not counted
      continue;
    }
    repeats = 0;
    if (!busy && !notReady) return true;
    if (++counted >= kCountedPasses) return false;
    Pause(kPassPause);
  }
}

// Repeats the question without a pause while the module is busy, at most kDisconnectQuestions
// times, and then disconnects whatever the answer was. The caller must hold a reference to the
// module and take it out of its table afterwards.
void CSDKManager::EndModule(ISDKModule* module) {
  for (int i = 0; i < kDisconnectQuestions; ++i) {
    int32_t answer = 0;
    kv::IgnoreFailed(module->QueryDisconnect(&answer), "QueryDisconnect");
    if (answer != kAnswerBusy) break;
  }
  kv::IgnoreFailed(module->Disconnect(), "Disconnect");
}

// Creates the object either on the module apartment or in process through its ProgID. It is not
// told anything yet; that is left to StartModule.
HRESULT CSDKManager::CreateModuleObject(const CSDKModuleRecord& record, kv::ComPtr<ISDKModule>* module) {
  if (record.apartment) {
    // The start serves the loop: the record may be gone from the table when it returns.
    const std::string progId = record.progId;
    if (FAILED(m_Apartment->StartApartment())) return E_FAIL;
    return m_Apartment->CreateModule(progId, module);
  }
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(record.progId, &clsid);
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ISDKModule::kIid, module->ReleaseAndGetVoidAddressOf());
  // A success without an object is turned into a failure here. The apartment path returns its
  // result unchanged, which is why callers test the pointer as well.
  if (SUCCEEDED(hr) && !*module) hr = E_FAIL;
  return hr;
}

// Tells a new module the connection state and the language before Initialize, so that it starts
// from known values. Failures of these calls do not stop the sequence. The manager's own modules
// get -1 as function id.
void CSDKManager::StartModule(ISDKModule* module, const std::string& id, int32_t functionId,
                              const std::string& initText, const std::function<void()>& onCreated) {
  kv::ComPtr<ISDKModule> keep(module);
  kv::IgnoreFailed(module->OnConnectionStatusChange(m_ProtocolName, IsOnline() ? kStateOnline : kStateOffline),
                   "OnConnectionStatusChange");
  kv::IgnoreFailed(module->OnLanguageIDChange(Language()), "OnLanguageIDChange");
  // Runs before Initialize so that RequestModule can enter the module in the table first. A module
  // that asks for its own id during Initialize then gets this instance and does not cause a second
  // one.
  if (onCreated) onCreated();
  kv::IgnoreFailed(module->Initialize(id, functionId, initText, this), "Initialize");
}

// ---- start-up and configuration ---------------------------------------------------------------

HRESULT CSDKManager::Initialize(IDDContext* context, bool* result) {
  if (!result) return E_POINTER;
  // Once the information or processing helper exists, another call is turned down with S_OK and a
  // false result, and the context stays as it was.
  if (!context || m_DDInformation || m_DDProcessing) {
    *result = false;
    return S_OK;
  }
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // Must come first: the online check, the protocol name and the registry lookup below all read
  // the context.
  m_Context = context;
  if (IsOnline()) {
    m_ConnectionState = kStateOnline;
    m_WasOnline = true;
  } else {
    m_ConnectionState = kStateOffline;
  }
  m_ProtocolName = GetProtocolName();
  m_ExclusiveWaitCycle = ReadRegistryDword("SDKExclusiveCommWaitCycle", 1);
  // Disabled by the value 1 alone; any other number leaves the refresh on.
  m_ExclusiveRefreshDisabled = ReadRegistryDword("SDKExclusiveCommDisableRefresh", 0) == 1;
  std::string dataPath;
  kv::ComPtr<IDDInformation> information;
  if (SUCCEEDED(context->get_Information(information.ReleaseAndGetAddressOf())) && information)
    kv::IgnoreFailed(information->get_DataPath(&dataPath), "get_DataPath");
  if (!dataPath.empty()) {
    if (dataPath.back() != '/') dataPath += '/';
    // Runs AddModule for each entry, which may create and initialise modules before this returns,
    // so the state set above has to be complete by now. The parse result is dropped: a missing or
    // broken file still gives a true result, with the entries read up to then.
    kv::Discard(SDKConfHandler::Parse(dataPath + kSdkConfFileName, *this));
  }
  *result = true;
  return S_OK;
}

// Receives each entry from the configuration reader and refuses an id that its table already has.
// The two tables are checked apart, so a GUI function and a module may share an id.
bool CSDKManager::AddModule(const SDKConfEntry& entry) {
  if (entry.isGui) {
    if (FindGuiFunction(entry.id)) return false;
    CSDKGuiRecord record = RecordFrom<CSDKGuiRecord>(entry);
    record.functionId = entry.functionId;
    m_GuiFunctions.push_back(std::move(record));
    return true;
  }
  if (FindModule(entry.id)) return false;
  CSDKModuleRecord record = RecordFrom<CSDKModuleRecord>(entry);
  record.importExport = entry.importExport;
  record.apartment = entry.apartment;
  // Every launch code except StartUp merely leaves a record behind; the object is made when
  // RequestModule asks for it.
  if (entry.launch != kLaunchStartUp) {
    m_Modules.push_back(std::move(record));
    return true;
  }
  if (!DynActivate()) return false;
  kv::ComPtr<ISDKModule> module;
  // No record is kept on failure, so a later RequestModule does not find the id among the modules.
  if (FAILED(CreateModuleObject(record, &module)) || !module) return false;
  // The callback marks the local record. It joins the table after Initialize has returned, so
  // lookups made by the module during its start do not find it yet.
  StartModule(module.Get(), record.id, -1, record.initialization, [&] { record.created = true; });
  record.created = true;
  record.module = std::move(module);
  m_Modules.push_back(std::move(record));
  return true;
}

// Makes the helpers that are missing. After a failure the ones already made are kept and the next
// call goes on from there, which is why each is tested separately.
bool CSDKManager::DynActivate() {
  if (m_Activated) return true;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  try {
    if (!m_ObserverManager) {
      m_ObserverManager = CBRVObserverManager::Create();
      kv::Discard(m_ObserverManager->SetContext(m_Context, this));
    }
    if (!m_DDInformation) {
      m_DDInformation = CSDKDDInformation::Create();
      m_DDInformation->SetContext(m_Context, this);
    }
    if (!m_DDProcessing) {
      m_DDProcessing = kv::MakeCom<CSDKDDProcessing>();
      m_DDProcessing->SetContext(m_Context);
      m_DDProcessing->SetManager(this);
    }
  } catch (...) {
    kv::IgnoreFailure();
    return false;
  }
  // Set before the observer manager is notified, so a call that comes back here meanwhile returns
  // at once.
  m_Activated = true;
  kv::IgnoreFailed(m_ObserverManager->NotifyConnectionStatusChange(IsOnline()), "NotifyConnectionStatusChange");
  return true;
}

// Until a communication module is set, CreateCommunicationObject fails with E_FAIL.
HRESULT CSDKManager::SetCommModule(ICommunicationSDK* module) {
  m_CommModule = module;
  return S_OK;
}

// May be null. Calls that need the DTM then do nothing or fail, depending on the method.
HRESULT CSDKManager::SetDtm(IDtmSDK* dtm) {
  m_Dtm = dtm;
  return S_OK;
}

// ---- modules ----------------------------------------------------------------------------------

HRESULT CSDKManager::RequestModule(const std::string& moduleId, ISDKAsyncStatus* status) {
  // The return value is S_OK in every case; the outcome travels through the status object, which
  // may be null.
  kv::ComPtr<IUnknown> keep(GetUnknown());
  kv::ComPtr<ISDKAsyncStatus> sink(status);
  // The value goes in before the status, because a caller watching for kStatusDone may read the
  // value as soon as it sees it.
  auto report = [&](const Variant& value) {
    if (!sink) return;
    kv::IgnoreFailed(sink->SetValue(value), "SetValue");
    kv::IgnoreFailed(sink->putStatus(kStatusDone), "putStatus");
  };
  // A configured GUI function is started by the DTM and not created here. Without a DTM the id is
  // looked up in the module table instead.
  if (const CSDKGuiRecord* gui = FindGuiFunction(moduleId); gui && m_Dtm) {
    bool started = false;
    kv::ComPtr<IDtmSDK> dtm = m_Dtm;
    kv::IgnoreFailed(dtm->StartFunction(gui->functionId, &started), "StartFunction");
    if (sink) {
      // A value is set just for a failed start. On success there is no module to hand over at this
      // point, so the status alone is reported.
      if (!started) kv::IgnoreFailed(sink->SetValue(NullModule()), "SetValue");
      kv::IgnoreFailed(sink->putStatus(kStatusDone), "putStatus");
    }
    return S_OK;
  }
  CSDKModuleRecord* record = FindModule(moduleId);
  if (!record) {
    report(NullModule());
    return S_OK;
  }
  // A module that exists is shared: every further request gets the same instance.
  if (record->created) {
    report(Variant(kv::ComPtr<IUnknown>(record->module.Get())));
    return S_OK;
  }
  // Taken before the creation, which serves the loop (the table may change meanwhile).
  const std::string initText = record->initialization;
  kv::ComPtr<ISDKModule> module;
  if (FAILED(CreateModuleObject(*record, &module)) || !module) {
    report(NullModule());
    return S_OK;
  }
  StartModule(module.Get(), moduleId, -1, initText, [&] {
    // Looked up again: the table may have changed while the module was told state and language.
    if (CSDKModuleRecord* again = FindModule(moduleId); again && !again->created) {
      again->module = module;
      again->created = true;
    }
  });
  report(Variant(kv::ComPtr<IUnknown>(module.Get())));
  return S_OK;
}

// Ends a module after giving the others a chance to finish with it. The state is written only if
// the module was really ended; for an unknown or uncreated module the call returns S_OK and leaves
// it untouched.
HRESULT CSDKManager::DestroyModule(const std::string& moduleId, int32_t* state) {
  if (!state) return E_POINTER;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // The result is dropped on purpose: modules that still object can delay the end but not prevent
  // it.
  kv::Discard(RunPasses([this] { return CreatedSdkModules(); },
                        [&](ISDKModule* module) {
                          int32_t answer = 0;
                          kv::IgnoreFailed(module->QueryModuleRelease(moduleId, &answer), "QueryModuleRelease");
                          return answer;
                        }));
  // Looked up after the passes, since they serve the loop and may have changed the table.
  CSDKModuleRecord* record = FindModule(moduleId);
  if (!record || !record->created || !record->module) return S_OK;
  kv::ComPtr<ISDKModule> module = record->module;
  EndModule(module.Get());
  // Compared by id and object: the calls in EndModule may have removed the record or put another
  // instance under the same id. The configuration goes with the record, so the module table no
  // longer knows the id afterwards.
  auto it = std::find_if(m_Modules.begin(), m_Modules.end(),
                         [&](const CSDKModuleRecord& r) { return r.id == moduleId && r.module == module; });
  if (it != m_Modules.end()) m_Modules.erase(it);
  module = nullptr;
  *state = kModuleEnded;
  return S_OK;
}

// Adds a user-interface module that the container creates. All outcomes return S_OK; a container
// that yields no module leads to a message to the user, and nothing is recorded.
HRESULT CSDKManager::StartActiveX(const std::string& moduleProgId, int32_t functionId, const std::string& invokeId,
                                  ISDKUIContainer* container) {
  if (!container) return S_OK;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  if (!DynActivate()) return S_OK;
  kv::ComPtr<ISDKUIContainer> host(container);
  kv::ComPtr<ISDKModule> module;
  kv::IgnoreFailed(host->StartSDKUI(moduleProgId, module.ReleaseAndGetAddressOf()), "StartSDKUI");
  if (!module) {
    kv::NotifyMessage(kv::NotifyIcon::Information, "", kModulePointerMissed);
    return S_OK;
  }
  CSDKGuiRecord record;
  // The first configured function with this number supplies the id, texts and print flags. Without
  // one the number serves as id, so function 42 gets the id "42".
  auto configured = std::find_if(m_GuiFunctions.begin(), m_GuiFunctions.end(),
                                 [&](const CSDKGuiRecord& r) { return r.functionId == functionId; });
  if (configured != m_GuiFunctions.end()) {
    record = *configured;
  } else {
    record.id = std::to_string(functionId);
    record.functionId = functionId;
  }
  record.invokeId = invokeId;
  record.container = host;
  record.module = module;
  record.started = true;
  // Copied now because the record is moved into the list below, and the list may change while the
  // module starts.
  const std::string id = record.id, initText = record.initialization;
  const int32_t recordFunction = record.functionId;
  // Entered before the start, so that changes of state and calls from the module itself already
  // find the instance. StartModule therefore needs no callback here.
  m_Running.push_back(std::move(record));
  m_ProtocolName = GetProtocolName();
  StartModule(module.Get(), id, recordFunction, initText, nullptr);
  // Comes after the start because the new module may be printable or may itself be a print module.
  NotifyPrintModules();
  return S_OK;
}

// The invoke id picks the instance and the function id is ignored, as one function can run several
// times. An unknown invoke id is not an error.
HRESULT CSDKManager::CloseActiveX(int32_t, const std::string& invokeId) {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  auto it =
      std::find_if(m_Running.begin(), m_Running.end(), [&](const CSDKGuiRecord& r) { return r.invokeId == invokeId; });
  if (it == m_Running.end() || !it->started || !it->module) return S_OK;
  kv::ComPtr<ISDKModule> module = it->module;
  EndModule(module.Get());
  // Searched again because the module's calls may have changed the list, which would leave the old
  // iterator invalid.
  it = std::find_if(m_Running.begin(), m_Running.end(),
                    [&](const CSDKGuiRecord& r) { return r.invokeId == invokeId && r.module == module; });
  if (it != m_Running.end()) m_Running.erase(it);  // drops the container and the module
  module = nullptr;
  NotifyPrintModules();
  return S_OK;
}

// Asks whether all modules could end now, without ending any. User-interface modules are not asked
// unless the others have all agreed.
bool CSDKManager::QueryDisconnect() {
  auto ask = [](ISDKModule* module) {
    int32_t answer = 0;
    kv::IgnoreFailed(module->QueryDisconnect(&answer), "QueryDisconnect");
    return answer;
  };
  if (!RunPasses([this] { return CreatedSdkModules(); }, ask)) return false;
  return RunPasses([this] { return StartedGuiModules(); }, ask);
}

// Empties the whole module table, including entries that were not created, and lets go of the DTM
// and the communication module. Running user-interface modules are not touched; CloseActiveX ends
// those.
bool CSDKManager::Disconnect() {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  while (!m_Modules.empty()) {
    // Taken out of the table before its module is called, so that a nested call cannot meet the
    // same record again and the loop is sure to advance.
    CSDKModuleRecord record = std::move(m_Modules.front());
    m_Modules.erase(m_Modules.begin());
    if (record.created && record.module) kv::IgnoreFailed(record.module->Disconnect(), "Disconnect");
  }
  m_Dtm = nullptr;
  m_CommModule = nullptr;
  return true;
}

HRESULT CSDKManager::Disconnecting() {
  // Limits the announcement to one per online period; going online again sets the mark anew.
  // m_ConnectionState is left alone, so the offline change that follows still reaches the modules.
  if (!m_WasOnline) return S_OK;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  m_WasOnline = false;
  for (const Modules_t& modules : {CreatedSdkModules(), StartedGuiModules()})
    for (const kv::ComPtr<ISDKModule>& module : modules)
      kv::IgnoreFailed(module->OnConnectionStatusChange(m_ProtocolName, kStateReleasing), "OnConnectionStatusChange");
  return S_OK;
}

void CSDKManager::OnConnectionStatusChange(const std::string&, int32_t state) {
  // Repeated reports of the same state are dropped. The state is stored before the modules are
  // told, so a nested report of it also ends here.
  if (state == m_ConnectionState) return;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  m_ProtocolName = GetProtocolName();
  m_ConnectionState = state;
  if (state == kStateOnline) m_WasOnline = true;
  // Both lists are copied before the first module is called, so modules started meanwhile are not
  // told in this round.
  for (const Modules_t& modules : {CreatedSdkModules(), StartedGuiModules()})
    for (const kv::ComPtr<ISDKModule>& module : modules)
      kv::IgnoreFailed(module->OnConnectionStatusChange(m_ProtocolName, state), "OnConnectionStatusChange");
  if (m_DDProcessing) m_DDProcessing->SetConnectionState(state);
}

// The language is not kept here; StartModule reads the current one for modules that start later.
void CSDKManager::OnLanguageIDChange(const std::string& language) {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  for (const Modules_t& modules : {CreatedSdkModules(), StartedGuiModules()})
    for (const kv::ComPtr<ISDKModule>& module : modules)
      kv::IgnoreFailed(module->OnLanguageIDChange(language), "OnLanguageIDChange");
}

void CSDKManager::OnLock(bool locked) {
  if (m_DDProcessing) m_DDProcessing->SetLocked(locked);
}

void CSDKManager::InvalidateAllVariables() {
  if (m_ObserverManager) m_ObserverManager->InvalidateAllVariables();
}

bool CSDKManager::ObserverExclusiveActive() { return m_ObserverManager && m_ObserverManager->IsExclusiveActive(); }

bool CSDKManager::RequestExclusive(ISDKCommServer* server, ISDKAsyncStatus* status) {
  return m_ObserverManager && m_ObserverManager->RequestExclusive(server, status);
}

bool CSDKManager::ReleaseExclusive(ISDKCommServer* server) {
  if (!m_ObserverManager) return false;
  const bool released = m_ObserverManager->ReleaseExclusive(server);
  // Values held by observers may be stale after a period of exclusive communication, so they are
  // invalidated unless the registry option turned this off.
  if (released && !m_ExclusiveRefreshDisabled) InvalidateAllVariables();
  return released;
}

void CSDKManager::ForgetExclusive(ISDKCommServer* server) {
  if (m_ObserverManager) m_ObserverManager->ForgetExclusive(server);
}

// The list holds bare pointers, so a server has to be taken out before it is destroyed; the
// destructor calls those that are left.
void CSDKManager::ForgetCommServer(TransparentCommServer* server) { std::erase(m_CommServers, server); }

void CSDKManager::SendLockGUI() {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  for (const kv::ComPtr<ISDKModule>& module : StartedGuiModules()) kv::IgnoreFailed(module->LockGUI(), "LockGUI");
}

void CSDKManager::SendUnlockGUI() {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  for (const kv::ComPtr<ISDKModule>& module : StartedGuiModules()) kv::IgnoreFailed(module->UnlockGUI(), "UnlockGUI");
}

void CSDKManager::GetSystemTag(std::string* value) {
  // The local reference keeps the DTM alive during the call even if SetDtm replaces it meanwhile.
  // Without a DTM the text stays as the caller passed it.
  if (kv::ComPtr<IDtmSDK> dtm = m_Dtm) kv::IgnoreFailed(dtm->GetSystemTag(value), "GetSystemTag");
}

void CSDKManager::GetDtmDescription(std::string* value) {
  if (kv::ComPtr<IDtmSDK> dtm = m_Dtm) kv::IgnoreFailed(dtm->DtmDescription(value), "DtmDescription");
}

// ---- print modules ----------------------------------------------------------------------------

Variant CSDKManager::GetSDKPrintableModules() const {
  // Bare pointers are enough here because no module is called between collecting them and building
  // the array.
  std::vector<IUnknown*> printable;
  for (const CSDKModuleRecord& r : m_Modules)
    if (r.created && r.sdkPrintable && r.module) printable.push_back(r.module.Get());
  for (const CSDKGuiRecord& r : m_Running)
    if (r.started && r.sdkPrintable && r.module) printable.push_back(r.module.Get());
  if (printable.empty()) return Variant();
  // A zero-based array with one element per module: two modules take the indexes 0 and 1.
  SafeArray array(VT_VARIANT, static_cast<uint32_t>(printable.size()), 0);
  for (size_t i = 0; i < printable.size(); ++i)
    kv::IgnoreFailed(array.PutElement(static_cast<int32_t>(i), Variant(printable[i])), "PutElement");
  return Variant(std::move(array));
}

void CSDKManager::SendPrintableModules(ISDKModule* printModule, const Variant& modules) {
  // The configured module type is just a text, so the interface is asked for; a module without it
  // is skipped.
  kv::ComPtr<ISDKPrintModule> print = kv::QueryAs<ISDKPrintModule>(printModule);
  if (print && !modules.IsEmpty()) kv::IgnoreFailed(print->SetPrintableModules(modules), "SetPrintableModules");
}

void CSDKManager::NotifyPrintModules() {
  // Gathered with references first, since a print module may change the tables when it receives
  // the list. All of them get the same list.
  Modules_t printModules;
  for (const CSDKModuleRecord& r : m_Modules)
    if (r.created && r.moduleType == "PrintModule" && r.module) printModules.push_back(r.module);
  for (const CSDKGuiRecord& r : m_Running)
    if (r.started && r.moduleType == "PrintModule" && r.module) printModules.push_back(r.module);
  if (printModules.empty()) return;
  const Variant modules = GetSDKPrintableModules();
  for (const kv::ComPtr<ISDKModule>& module : printModules) SendPrintableModules(module.Get(), modules);
}

// ---- services to modules ----------------------------------------------------------------------

HRESULT CSDKManager::get_DDInformation(ISDKDDInformation** value) {
  if (!value) return E_POINTER;
  *value = m_DDInformation ? static_cast<ISDKDDInformation*>(m_DDInformation.Get()) : nullptr;
  // The caller receives a reference of its own. Before DynActivate has run the result is null,
  // still with S_OK.
  if (*value) (*value)->AddRef();
  return S_OK;
}

HRESULT CSDKManager::get_DDProcessing(ISDKDDProcessing** value) {
  if (!value) return E_POINTER;
  *value = m_DDProcessing ? static_cast<ISDKDDProcessing*>(m_DDProcessing.Get()) : nullptr;
  if (*value) (*value)->AddRef();
  return S_OK;
}

HRESULT CSDKManager::GetInstanceRelatedPath(std::string* path) {
  // Unlike the text queries above, a missing DTM is reported here as E_FAIL.
  if (kv::ComPtr<IDtmSDK> dtm = m_Dtm) return dtm->GetInstanceRelatedPath(path);
  return E_FAIL;
}

HRESULT CSDKManager::GetProjectRelatedPath(std::string* path) {
  if (kv::ComPtr<IDtmSDK> dtm = m_Dtm) return dtm->GetProjectRelatedPath(path);
  return E_FAIL;
}

HRESULT CSDKManager::LockGUI() {
  SendLockGUI();
  return S_OK;
}

HRESULT CSDKManager::UnlockGUI() {
  SendUnlockGUI();
  return S_OK;
}

HRESULT CSDKManager::CreateCommunicationObject(ISDKCommServer** server) {
  if (!server) return E_POINTER;
  *server = nullptr;
  if (!m_CommModule) return E_FAIL;
  // Exclusive requests go through the observer manager: make sure it exists.
  kv::Discard(DynActivate());
  kv::ComPtr<ICommunicationSDK> module = m_CommModule;
  kv::ComPtr<ISDKCommServer> real;
  const HRESULT hr = module->CreateCommServer(real.ReleaseAndGetAddressOf());
  // A success without an object is passed on as E_FAIL, so S_OK means that the caller has a
  // server.
  if (FAILED(hr) || !real) return FAILED(hr) ? hr : E_FAIL;
  kv::ComPtr<TransparentCommServer> passThrough = TransparentCommServer::Create();
  passThrough->Init(m_Context, this, real.Get());
  // The list does not own the server; the only reference goes to the caller through Detach. The
  // entry is there so that the destructor can tell the server that the manager is gone.
  m_CommServers.push_back(passThrough.Get());
  *server = static_cast<ISDKCommServer*>(passThrough.Detach());
  return S_OK;
}

HRESULT CSDKManager::GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) {
  if (!objectId || !observer) return E_POINTER;
  if (!DynActivate() || !m_ObserverManager) return E_FAIL;
  return m_ObserverManager->GetObjectObserver(objectId, observer);
}

// Resolves a name to an id object. A name or data set that cannot be found gives S_OK with a null
// id, so callers must test the pointer.
HRESULT CSDKManager::GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) {
  if (!id) return E_POINTER;
  *id = nullptr;
  kv::ComPtr<IDDStatus> status;
  if (!m_Context ||
      FAILED(m_Context->get_Status(static_cast<i_enumDDAccessType>(offline != 0 ? 1 : 0),
                                   status.ReleaseAndGetAddressOf())) ||
      !status)
    return S_OK;
  kv::ComPtr<ICDDDefinition> definition;
  if (FAILED(status->get_Definition(name, definition.ReleaseAndGetAddressOf())) || !definition) return S_OK;
  // Stays -1 if the definition does not tell its id; the id object is made all the same.
  int32_t handle = -1;
  kv::IgnoreFailed(definition->get_ID(&handle), "get_ID");
  auto made = kv::MakeCom<CSDKDDObjectID>();
  kv::IgnoreFailed(made->put_AccessType(offline), "put_AccessType");
  kv::IgnoreFailed(made->put_ObjectHandle(handle), "put_ObjectHandle");
  *id = made.Detach();
  return S_OK;
}

HRESULT CSDKManager::FdtPrint(const std::string& text, ISDKAsyncStatus* status) {
  // The request waits here with its status object until GetDocumentation is called with 99;
  // requests are finished in the order they came.
  m_PrintQueue.push_back({text, kv::ComPtr<ISDKAsyncStatus>(status)});
  return S_OK;
}

HRESULT CSDKManager::GetFunctions(std::string*, bool*) { return S_OK; }

// Only function 99 does something: the oldest print request is done. No print module exists, so
// neither printData nor found is written.
HRESULT CSDKManager::GetDocumentation(int32_t functionId, std::string*, bool*) {
  if (functionId != 99 || m_PrintQueue.empty()) return S_OK;
  kv::ComPtr<ISDKAsyncStatus> status = std::move(m_PrintQueue.front().status);
  // Removed before the status is set, so that a nested call takes the next request and not this
  // one again.
  m_PrintQueue.pop_front();
  if (status) kv::IgnoreFailed(status->putStatus(5), "putStatus");
  return S_OK;
}

// ---- persistence of the modules' data ---------------------------------------------------------

namespace {

std::vector<uint8_t> TextWithZero(const char* format, int32_t value, bool created) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, format, value, created ? 1 : 0);
  // snprintf returns the length it would have needed, or a negative number on failure. A needed
  // length of 200 is cut to the 159 characters that were stored, and a failure gives no
  // characters, just the closing zero.
  std::vector<uint8_t> bytes(text, text + std::max(0, std::min<int>(n, sizeof text - 1)));
  bytes.push_back(0);
  return bytes;
}

// The bytes of a module's data, or the error text that says why it is unusable.
std::vector<uint8_t> DataPart(const Variant& data, bool created, bool* usable) {
  *usable = false;
  // The error text takes the place of the data, so the reason ends up in the saved block. The
  // unusable mark keeps GetPersistentData from remembering it as the module's data.
  if (data.Type() != (VT_ARRAY | VT_UI1))
    return TextWithZero("Error in CSDKManager::GetPersistentData. Wrong variant type: %d. Started=%d.", data.Type(),
                        created);
  const SafeArray& array = data.Array();
  if (array.Dimensions() != 1)
    return TextWithZero("Error in CSDKManager::GetPersistentData. Wrong dimensions: %d. Started=%d.",
                        static_cast<int32_t>(array.Dimensions()), created);
  *usable = true;
  const auto bytes = array.Bytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Variant BytesVariant(std::span<const uint8_t> bytes) { return Variant(SafeArray::FromBytes(bytes)); }

}  // namespace

CSDKModuleRecord* CSDKManager::FindImportExportModule(const std::string& id) {
  auto it = std::find_if(m_Modules.begin(), m_Modules.end(),
                         [&](const CSDKModuleRecord& r) { return r.importExport && r.id == id; });
  return it == m_Modules.end() ? nullptr : &*it;
}

// Collects one block from all import/export modules. Running ones are asked; for the others the
// data last stored is written again, so data of a module that was not started survives loading and
// saving.
HRESULT CSDKManager::GetPersistentData(Variant* data) {
  if (!data) return E_POINTER;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  std::vector<ModuleDataEntry> entries;
  // By position: a module's call may change the table, so each entry is looked at afresh.
  for (size_t i = 0; i < m_Modules.size(); ++i) {
    if (!m_Modules[i].importExport) continue;
    const std::string id = m_Modules[i].id;
    const bool created = m_Modules[i].created && m_Modules[i].module;
    Variant moduleData;
    if (created) {
      kv::ComPtr<ISDKModule> module = m_Modules[i].module;
      kv::IgnoreFailed(module->GetPersistentData(&moduleData), "GetPersistentData");
    } else {
      moduleData = m_Modules[i].persistedData;
    }
    // A module without data gets no entry. When the block is read back, it is among the modules
    // that receive an empty value.
    if (moduleData.IsEmpty()) continue;
    bool usable = false;
    entries.push_back({id, DataPart(moduleData, created, &usable)});
    // Looked up again because the module's call may have moved or removed its record.
    if (created && usable)
      if (CSDKModuleRecord* record = FindModule(id)) record->persistedData = moduleData;
  }
  *data = BytesVariant(WriteModuleDataBlock(entries));
  return S_OK;
}

// The whole block is checked before any module hears of it: a faulty block changes nothing.
HRESULT CSDKManager::SetPersistentData(const Variant& data) {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // Chooses the running import/export modules, or just those whose data was not in the block, and
  // returns references that stay good while modules are called.
  auto importExportModules = [this](bool onlyUnhanded) {
    Modules_t modules;
    for (const CSDKModuleRecord& r : m_Modules)
      if (r.importExport && r.created && r.module && !(onlyUnhanded && r.dataHanded)) modules.push_back(r.module);
    return modules;
  };
  // An empty value is no faulty block: it tells every running import/export module that there is
  // no data.
  if (data.IsEmpty()) {
    for (const kv::ComPtr<ISDKModule>& module : importExportModules(false))
      kv::IgnoreFailed(module->SetPersistentData(Variant()), "SetPersistentData");
    return S_OK;
  }
  std::vector<ModuleDataEntry> entries;
  if (data.Type() != (VT_ARRAY | VT_UI1) || data.Array().Dimensions() != 1 ||
      !ReadModuleDataBlock(data.Array().Bytes(), &entries))
    return E_FAIL;
  // Clears the marks of the previous call, so that the last step finds the modules this block does
  // not mention.
  for (CSDKModuleRecord& r : m_Modules)
    if (r.importExport && r.created) r.dataHanded = false;
  for (const ModuleDataEntry& entry : entries) {
    CSDKModuleRecord* record = FindImportExportModule(entry.id);
    // A block may name modules that the present configuration lacks; their entries are skipped.
    if (!record) continue;
    Variant moduleData = BytesVariant(entry.data);
    // Stored for modules that are not running as well, where GetPersistentData finds it for the
    // next save.
    record->persistedData = moduleData;
    if (!record->created || !record->module) continue;
    // Marked before the call, and the record is not used after it, since the module may change the
    // table.
    record->dataHanded = true;
    kv::ComPtr<ISDKModule> module = record->module;
    kv::IgnoreFailed(module->SetPersistentData(moduleData), "SetPersistentData");
  }
  // If A and B are running and the block holds A and an unknown X, then A has received its data, X
  // was skipped and B gets an empty value here.
  for (const kv::ComPtr<ISDKModule>& module : importExportModules(true))
    kv::IgnoreFailed(module->SetPersistentData(Variant()), "SetPersistentData");
  return S_OK;
}

// ---- dialogs and progress ---------------------------------------------------------------------

namespace {

struct MessageStyle {
  const char* type;
  const char* buttons;
  const char* defaultButton;
};
// Each column by its own argument (message type, buttons, default button), 1 to 7; any other value
// takes the last row.
constexpr MessageStyle kMessageStyles[] = {
    {"messageExclamation", "buttonsAbortRetryIgnore", "buttonAbort"},
    {"messageInformation", "buttonsOk", "buttonRetry"},
    {"messageQuestion", "buttonsOkCancel", "buttonIgnore"},
    {"messageStop", "buttonsRetryCancel", "buttonOk"},
    {"messageInformation", "buttonsYesNo", "buttonCancel"},
    {"messageInformation", "buttonsYesNoCancel", "buttonYes"},
    {"messageInformation", "buttonsOk", "buttonNo"},
    {"messageInformation", "buttonsOk", "buttonAbort"},
};
// The answer codes 1 to 7 by button name.
constexpr const char* kAnswerButtons[] = {"buttonAbort",  "buttonRetry", "buttonIgnore", "buttonOk",
                                          "buttonCancel", "buttonYes",   "buttonNo"};

}  // namespace

std::string UserMessageDocument(const std::string& title, const std::string& text, int32_t messageType, int32_t buttons,
                                int32_t defaultButton) {
  // Each argument picks its own row. Type 3, buttons 5 and default 6 give messageQuestion,
  // buttonsYesNo and buttonYes; 0 or 9 falls to the last row.
  auto row = [](int32_t argument) -> const MessageStyle& {
    return kMessageStyles[argument >= 1 && argument <= 7 ? argument - 1 : 7];
  };
  // Title and text come from the caller and are escaped because they stand inside attribute
  // values. The table's names are fixed and go in as they are.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
             "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTUserMessage messageType=\"") +
         row(messageType).type + "\" messageButtons=\"" + row(buttons).buttons + "\" messageDefault=\"" +
         row(defaultButton).defaultButton + "\" title=\"SDKModule: " + kv::fdttools::EscapeText(title) +
         "\"><TextLine fdt:string=\"" + kv::fdttools::EscapeText(text) + "\"/></FDTUserMessage> </FDT>";
}

// Null for any number outside 1 to 7, so a caller with an unchecked answer has to test the result.
const char* UserMessageButton(int32_t answer) {
  return answer >= 1 && answer <= static_cast<int32_t>(std::size(kAnswerButtons)) ? kAnswerButtons[answer - 1]
                                                                                  : nullptr;
}

int32_t UserMessageAnswer(const std::string& reply) {
  // The reply's text is searched, not parsed: a reply that is not well-formed still gives its answer.
  static constexpr int32_t kSearchOrder[] = {4, 5, 1, 2, 3, 6, 7};  // OK, Cancel, Abort, Retry, Ignore, Yes, No
  // The order decides if a reply holds more than one result. Each number here has a button name,
  // so the null case cannot occur. A reply with resultMessage="buttonYes" gives 6, and one without
  // a known button gives 0.
  for (const int32_t answer : kSearchOrder) {
    if (reply.find(std::string("resultMessage=\"") + UserMessageButton(answer) + '"') != std::string::npos)
      return answer;
  }
  return 0;
}

HRESULT CSDKManager::PrivateDialogEnabled(bool* enabled) {
  if (!enabled) return E_POINTER;
  kv::ComPtr<IDtmSDK> dtm = m_Dtm;
  // With no DTM the flag is still written, as false, next to the E_FAIL.
  if (!dtm) {
    *enabled = false;
    return E_FAIL;
  }
  kv::IgnoreFailed(dtm->PrivateDialogEnabled(enabled), "PrivateDialogEnabled");
  return S_OK;
}

// The DTM receives a single text: source "Pump" and message "Failed" arrive as "SDKModule: Pump",
// a line break and "Failed".
HRESULT CSDKManager::ErrorMessage(const std::string& source, const std::string& message) {
  if (kv::ComPtr<IDtmSDK> dtm = m_Dtm)
    kv::IgnoreFailed(dtm->OnErrorMessage("SDKModule: " + source + "\n" + message), "OnErrorMessage");
  return S_OK;
}

// Shows a dialog through the DTM by sending an XML request and reading the pressed button from the
// reply. An answer of 0 means that no button is known, be it for want of a DTM, a failed call or
// an unreadable reply.
HRESULT CSDKManager::MessageBox(const std::string& title, const std::string& text, int32_t messageType, int32_t buttons,
                                int32_t defaultButton, int32_t* answer) {
  if (!answer) return E_POINTER;
  *answer = 0;
  kv::ComPtr<IDtmSDK> dtm = m_Dtm;
  if (!dtm) return S_OK;
  std::string reply;
  kv::IgnoreFailed(dtm->UserDialog(UserMessageDocument(title, text, messageType, buttons, defaultButton), &reply),
                   "UserDialog");
  *answer = UserMessageAnswer(reply);
  return S_OK;
}

HRESULT CSDKManager::InputBox(const std::string&, const std::string&, const Variant&, int32_t, int32_t,
                              const std::string&, std::string* result, int32_t) {
  return result ? E_NOTIMPL : E_POINTER;
}

HRESULT CSDKManager::ProgressBar(int32_t, const std::string& title, int16_t value, bool enabled) {
  if (kv::ComPtr<IDtmSDK> dtm = m_Dtm) kv::IgnoreFailed(dtm->OnProgress(title, value, enabled), "OnProgress");
  return S_OK;
}

}  // namespace kv::sdk
