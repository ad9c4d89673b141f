/*
 * Provides COM classes whose modules record their calls and behave as a test has scripted them. A
 * test stores a script under a module's name; when the class is created, CreateModule copies that
 * script, notes the thread, lets the script refuse or set up the module and hands out the
 * requested interface. Scripts, log and creation records sit in one shared state behind a mutex
 * and outlast a single test, so ResetTestModules has to run between tests that must not affect
 * each other.
 */
#include "sdkmanager/tests/modules/SdkTestModules.h"

#include <map>
#include <mutex>

#include "platform/com/ComServer.h"

namespace kv::sdktest {
namespace {

struct State {
  std::mutex mutex;
  std::map<std::string, ModuleScript> scripts;
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::vector<std::pair<std::string, std::thread::id>> creations;
};

State& Shared() {
  static State* state = new State();  // used from the apartment thread until the process ends
  return *state;
}

class NotAModule final : public kv::ComObject<NotAModule, ISDKCommClient> {
public:
  HRESULT OnCommServerReleased() override { return S_OK; }
  HRESULT OnPreparedToReleaseCommServer() override { return S_OK; }
};

// The class table holds a plain function pointer without room for a name, so the letter is a
// template argument and each class gets a function of its own.
template <char Name>
HRESULT CreateModule(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  const std::string name(1, Name);
  // Script and log are copied out under the lock and used after it is released: a call-back that
  // calls SetModuleScript would otherwise lock the same mutex twice.
  ModuleScript script;
  std::shared_ptr<CallLog> log;
  {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    if (auto it = Shared().scripts.find(name); it != Shared().scripts.end()) script = it->second;
    // Recorded before onCreate runs, so a refused creation is listed as well.
    Shared().creations.emplace_back(name, std::this_thread::get_id());
    log = Shared().log;
  }
  if (script.onCreate) {
    const HRESULT hr = script.onCreate();
    if (FAILED(hr)) return hr;
  }
  kv::ComPtr<RecordingModule> module(new RecordingModule(name, log));
  if (script.configure) script.configure(*module);
  return module->QueryInterface(iid, ppv);
}

const kv::ComClassInfo kClasses[] = {
    {kv::MakeGuid("{6C1E0B6A-2F55-4C1B-9E0F-3D1A7B2C4E01}"),
     "KvSdkTest.ModuleA.1",
     "KvSdkTest.ModuleA",
     "SDK test module A",
     &CreateModule<'A'>,
     {},
     "Apartment"},
    {kv::MakeGuid("{6C1E0B6A-2F55-4C1B-9E0F-3D1A7B2C4E02}"),
     "KvSdkTest.ModuleB.1",
     "KvSdkTest.ModuleB",
     "SDK test module B",
     &CreateModule<'B'>,
     {},
     "Apartment"},
    {kv::MakeGuid("{6C1E0B6A-2F55-4C1B-9E0F-3D1A7B2C4E03}"),
     "KvSdkTest.ModuleC.1",
     "KvSdkTest.ModuleC",
     "SDK test module C",
     &CreateModule<'C'>,
     {},
     "Apartment"},
    {kv::MakeGuid("{6C1E0B6A-2F55-4C1B-9E0F-3D1A7B2C4E04}"),
     "KvSdkTest.NotAModule.1",
     "KvSdkTest.NotAModule",
     "Not an SDK module",
     &kv::CreateComInstance<NotAModule>,
     {},
     "Apartment"},
};

}  // namespace

void SetModuleScript(const std::string& name, ModuleScript script) {
  std::lock_guard<std::mutex> lock(Shared().mutex);
  Shared().scripts[name] = std::move(script);
}

void ResetTestModules() {
  std::lock_guard<std::mutex> lock(Shared().mutex);
  Shared().scripts.clear();
  // The log is emptied, not replaced, so pointers handed out earlier still refer to the log that
  // new modules write into.
  Shared().log->Clear();
  Shared().creations.clear();
}

std::shared_ptr<CallLog> TestModuleLog() {
  std::lock_guard<std::mutex> lock(Shared().mutex);
  return Shared().log;
}

std::vector<std::pair<std::string, std::thread::id>> TestModuleCreations() {
  std::lock_guard<std::mutex> lock(Shared().mutex);
  return Shared().creations;
}

HRESULT RegisterTestModules() {
  const std::string path = kv::ModulePathOf(reinterpret_cast<const void*>(&RegisterTestModules));
  if (path.empty()) return SELFREG_E_CLASS;
  return kv::RegisterComClasses(path, kClasses);
}

int32_t LiveTestModuleObjects() { return kv::ModuleObjectCount(); }

}  // namespace kv::sdktest

KV_COM_SERVER(kv::sdktest::kClasses)
