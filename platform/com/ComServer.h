// The library side of the component model: a deliverable lists its classes
// and KV_COM_SERVER exports DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer for them.
//
//   const kv::ComClassInfo kClasses[] = {
//       {CLSID_Thing, "Kv.Thing.1", "Kv.Thing", "Thing Class", &kv::CreateComInstance<Thing>, {CATID_X}},
//   };
//   KV_COM_SERVER(kClasses)
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/trace/IgnoredFailure.h"

// The exported entry points have C linkage and give the HRESULT's value as a plain int32_t (C
// knows no classes); the caller takes it as an HRESULT.
extern "C" {
using KvDllGetClassObjectFn = std::int32_t (*)(REFCLSID clsid, REFIID iid, void** ppv);
using KvDllCanUnloadNowFn = std::int32_t (*)();
using KvDllRegisterServerFn = std::int32_t (*)();
using KvDllUnregisterServerFn = std::int32_t (*)();
}

namespace kv {

using ComCreateFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

struct ComClassInfo {
  CLSID clsid;
  const char* progId = nullptr;                    // "Kv.Thing.1", or null for none
  const char* versionIndependentProgId = nullptr;  // "Kv.Thing", or null
  const char* description = nullptr;
  ComCreateFn create = nullptr;
  std::vector<CATID> categories;
  const char* threadingModel = "Apartment";
};

// Creates a T (a ComObject) and queries it; aggregation is not supported.
template <class T>
HRESULT CreateComInstance(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    ComPtr<T> obj(new T());
    return obj->QueryInterface(iid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
}

// Writes the entries of classes under HKEY_CLASSES_ROOT: ProgID and
// version-independent ProgID (description, CLSID, CurVer), and
// CLSID\{clsid} (description, ProgID, VersionIndependentProgID,
// InprocServer32 = the library's absolute path with ThreadingModel,
// Implemented Categories), all in one registry update.
HRESULT RegisterComClasses(const std::string& libraryPath, std::span<const ComClassInfo> classes);
// Removes them again; a ProgID key is removed only while it still names the class.
HRESULT UnregisterComClasses(std::span<const ComClassInfo> classes);

// Class object handed out by a deliverable; Tag makes it the library's own type.
template <class Tag>
class ModuleClassFactory : public ComObject<ModuleClassFactory<Tag>, IClassFactory> {
public:
  explicit ModuleClassFactory(ComCreateFn create) : create_(create) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    return create_(outer, iid, ppv);
  }
  HRESULT LockServer(bool lock) override {
    if (lock)
      ModuleLock();
    else
      ModuleUnlock();
    return S_OK;
  }

private:
  ComCreateFn create_;
};

template <class Tag>
HRESULT ModuleGetClassObject(std::span<const ComClassInfo> classes, REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ComClassInfo& c : classes) {
    if (c.clsid != clsid || !c.create) continue;
    try {
      ComPtr<ModuleClassFactory<Tag>> f(new ModuleClassFactory<Tag>(c.create));
      return f->QueryInterface(iid, ppv);
    } catch (...) {
      kv::IgnoreFailure();
      return E_OUTOFMEMORY;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Path of the library holding address, resolved to an absolute real path.
std::string ModulePathOf(const void* address);

}  // namespace kv

#define KV_COM_SERVER(classes)                                                                                       \
  namespace {                                                                                                        \
  struct KvComModuleTag {};                                                                                          \
  void KvComModuleAnchor() {}                                                                                        \
  }                                                                                                                  \
  extern "C" [[gnu::visibility("default")]] std::int32_t DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) { \
    return ::kv::ModuleGetClassObject<KvComModuleTag>(classes, clsid, iid, ppv);                                     \
  }                                                                                                                  \
  extern "C" [[gnu::visibility("default")]] std::int32_t DllCanUnloadNow() {                                         \
    return ::kv::ModuleCanUnload() ? S_OK : S_FALSE;                                                                 \
  }                                                                                                                  \
  extern "C" [[gnu::visibility("default")]] std::int32_t DllRegisterServer() {                                       \
    const std::string path = ::kv::ModulePathOf(reinterpret_cast<const void*>(&KvComModuleAnchor));                  \
    if (path.empty()) return SELFREG_E_CLASS;                                                                        \
    return ::kv::RegisterComClasses(path, classes);                                                                  \
  }                                                                                                                  \
  extern "C" [[gnu::visibility("default")]] std::int32_t DllUnregisterServer() {                                     \
    return ::kv::UnregisterComClasses(classes);                                                                      \
  }
