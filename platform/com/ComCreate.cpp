/*
 * Turns a class id or ProgID into an object. Class objects registered in the process are tried
 * first; otherwise the registry names a library, which is opened with dlopen and remembered by its
 * path. The library map, the class object map and the cookie counter are shared by all threads and
 * touched only under one recursive mutex. Creation fetches the class object under that lock, then
 * runs its factory outside it.
 */
#include "platform/com/ComCreate.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/registry/Registry.h"

namespace {

constexpr const char* kSource = "ComponentModel";

// A plain copyable view of an open library. The map entry stands for the one dlopen, and copies
// must not be closed separately. In the map both function pointers are non-null.
struct LoadedLibrary {
  void* handle = nullptr;
  KvDllGetClassObjectFn getClassObject = nullptr;
  KvDllCanUnloadNowFn canUnloadNow = nullptr;
};

struct ClassObjectEntry {
  CLSID clsid;
  kv::ComPtr<IUnknown> object;
};

// Recursive: a library's DllGetClassObject may create objects of other classes.
std::recursive_mutex& Mutex() {
  static std::recursive_mutex m;
  return m;
}
std::map<std::string, LoadedLibrary>& Libraries() {
  static auto* m = new std::map<std::string, LoadedLibrary>;
  return *m;
}
// Allocated once and never deleted, so process exit does not release class objects that are still
// registered.
std::map<uint32_t, ClassObjectEntry>& ClassObjects() {
  static auto* m = new std::map<uint32_t, ClassObjectEntry>;
  return *m;
}
uint32_t g_nextCookie = 1;

std::string ClsidKey(REFCLSID clsid) { return "CLSID\\" + kv::GuidToString(clsid); }

// The caller must hold Mutex(). Libraries are keyed by path, so two class ids naming the same file
// share one entry, one dlopen and one later dlclose.
HRESULT LoadLibraryFor(REFCLSID clsid, LoadedLibrary& out) {
  const auto path = kv::CurrentRegistry().GetString(HKEY_CLASSES_ROOT, ClsidKey(clsid) + "\\InprocServer32", "");
  if (!path || path->empty())
    return kv::ReportError(REGDB_E_CLASSNOTREG, kSource, "class " + kv::GuidToString(clsid) + " is not registered");
  // Given a name without a slash, such as "libthing.so", dlopen would search the system's library
  // paths and might load a different file.
  if (path->front() != '/')
    return kv::ReportError(CO_E_DLLNOTFOUND, kSource,
                           "class " + kv::GuidToString(clsid) + " names a library without an absolute path: " + *path);
  auto& libs = Libraries();
  auto it = libs.find(*path);
  if (it != libs.end()) {
    out = it->second;
    return S_OK;
  }
  ::dlerror();
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
  // equally named exports of different libraries from being bound to each other.
  void* h = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = ::dlerror();
    return kv::ReportError(CO_E_DLLNOTFOUND, kSource, "cannot load \"" + *path + "\": " + (e ? e : "unknown error"));
  }
  LoadedLibrary lib;
  lib.handle = h;
  lib.getClassObject = reinterpret_cast<KvDllGetClassObjectFn>(::dlsym(h, "DllGetClassObject"));
  lib.canUnloadNow = reinterpret_cast<KvDllCanUnloadNowFn>(::dlsym(h, "DllCanUnloadNow"));
  // CoFreeUnusedLibraries calls canUnloadNow without a null check, so a library lacking either
  // export must not enter the map.
  if (!lib.getClassObject || !lib.canUnloadNow) {
    ::dlclose(h);
    return kv::ReportError(CO_E_ERRORINDLL, kSource,
                           "\"" + *path + "\" does not export DllGetClassObject and DllCanUnloadNow");
  }
  libs.emplace(*path, lib);
  out = lib;
  return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t clsctx, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Held through the library's own DllGetClassObject, so another thread in CoFreeUnusedLibraries
  // cannot close the library between lookup and call.
  std::lock_guard<std::recursive_mutex> g(Mutex());
  // The map runs in cookie order: if cookies 3 and 7 name the same class, 3 answers. Its
  // QueryInterface result is final, even a failure, and clsctx plays no part here.
  for (const auto& [cookie, e] : ClassObjects())
    if (e.clsid == clsid) return e.object->QueryInterface(iid, ppv);
  // CLSCTX_ALL (0x17) contains the 0x1 bit and passes; CLSCTX_LOCAL_SERVER (0x4) alone does not.
  if (!(clsctx & CLSCTX_INPROC_SERVER))
    return kv::ReportError(REGDB_E_CLASSNOTREG, kSource, "only in-process classes can be created");
  LoadedLibrary lib;
  const HRESULT hr = LoadLibraryFor(clsid, lib);
  if (FAILED(hr)) return hr;
  return lib.getClassObject(clsid, iid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t clsctx, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  kv::ComPtr<IClassFactory> factory;
  // The class object counts as an object of its library, so the library stays
  // loaded while it is used outside the lock.
  HRESULT hr = CoGetClassObject(clsid, clsctx, IClassFactory::kIid, factory.ReleaseAndGetVoidAddressOf());
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, iid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_NULL;
  // A backslash would turn the ProgID into a path to a deeper key.
  if (progId.empty() || progId.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
  const auto text = kv::CurrentRegistry().GetString(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID", "");
  const auto g = text ? kv::GuidFromString(*text) : std::nullopt;
  if (!g) return kv::ReportError(CO_E_CLASSSTRING, kSource, "ProgID \"" + std::string(progId) + "\" is not registered");
  *clsid = *g;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* progId) {
  if (!progId) return E_POINTER;
  progId->clear();
  const auto text = kv::CurrentRegistry().GetString(HKEY_CLASSES_ROOT, ClsidKey(clsid) + "\\ProgID", "");
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  *progId = *text;
  return S_OK;
}

HRESULT CLSIDFromString(std::string_view text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  // The leading brace decides: a malformed braced id fails at once and is not retried as a ProgID.
  if (!text.empty() && text.front() == '{') {
    const auto g = kv::GuidFromString(text);
    *clsid = g ? *g : CLSID_NULL;
    return g ? S_OK : CO_E_CLASSSTRING;
  }
  return CLSIDFromProgID(text, clsid);
}

void CoFreeUnusedLibraries() {
  std::lock_guard<std::recursive_mutex> g(Mutex());
  auto& libs = Libraries();
  for (auto it = libs.begin(); it != libs.end();) {
    // Compared with S_OK because S_FALSE, the answer of a library still in use, is also a success
    // code.
    if (it->second.canUnloadNow() == S_OK) {
      ::dlclose(it->second.handle);
      it = libs.erase(it);
    } else {
      ++it;
    }
  }
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, uint32_t* cookie) {
  if (!classObject || !cookie) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(Mutex());
  *cookie = g_nextCookie++;
  ClassObjects()[*cookie] = ClassObjectEntry{clsid, kv::ComPtr<IUnknown>(classObject)};
  return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
  kv::ComPtr<IUnknown> keep;  // released after the lock
  // Declared after keep, so destroyed before it: the lock is gone when the last reference may run
  // the class object's destructor.
  std::lock_guard<std::recursive_mutex> g(Mutex());
  auto it = ClassObjects().find(cookie);
  if (it == ClassObjects().end()) return E_INVALIDARG;
  keep = std::move(it->second.object);
  ClassObjects().erase(it);
  return S_OK;
}

namespace kv {

std::vector<std::string> LoadedComLibraries() {
  std::lock_guard<std::recursive_mutex> g(Mutex());
  std::vector<std::string> r;
  for (const auto& [path, lib] : Libraries()) r.push_back(path);
  return r;
}

}  // namespace kv
