// Creating objects by class id or ProgID through the class registry, class
// objects, loaded-library bookkeeping and component categories.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComBase.h"

struct IClassFactory : IUnknown {
  KV_INTERFACE_ID("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) = 0;
  // Keeps the library loaded while locked.
  virtual HRESULT LockServer(bool lock) = 0;
};

inline constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr uint32_t CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr uint32_t CLSCTX_ALL = 0x17;

// The class object of clsid: one registered in this process by
// CoRegisterClassObject, else the one the registered library hands out. The
// library is the file named by HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32
// (an absolute path; nothing else is ever loaded); it is loaded on first use and
// stays loaded until CoFreeUnusedLibraries finds it unused.
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t clsctx, REFIID iid, void** ppv);
// Creates an object of class clsid and queries it for iid. Only in-process
// classes exist; a context without CLSCTX_INPROC_SERVER gives REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t clsctx, REFIID iid, void** ppv);
// HKEY_CLASSES_ROOT\<progId>\CLSID; CO_E_CLASSSTRING when not registered.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);
// HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID; REGDB_E_CLASSNOTREG when missing.
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* progId);
// A braced class id, or else a ProgID.
HRESULT CLSIDFromString(std::string_view text, CLSID* clsid);
// Unloads every loaded library whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
// Makes a class object known to this process for clsid (ahead of the registry).
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, uint32_t* cookie);
HRESULT CoRevokeClassObject(uint32_t cookie);

namespace kv {

// Creates by ProgID or braced class id, and queries for T.
template <class T>
HRESULT CreateInstance(std::string_view progIdOrClsid, ComPtr<T>* out) {
  if (!out) return E_POINTER;
  out->Reset();
  CLSID clsid;
  const HRESULT hr = CLSIDFromString(progIdOrClsid, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<T>(), out->ReleaseAndGetVoidAddressOf());
}
template <class T>
HRESULT CreateInstance(REFCLSID clsid, ComPtr<T>* out) {
  if (!out) return E_POINTER;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<T>(), out->ReleaseAndGetVoidAddressOf());
}

// Paths of the libraries loaded for class creation, for diagnostics and tests.
std::vector<std::string> LoadedComLibraries();

// Component categories, kept as Windows keeps them:
// HKEY_CLASSES_ROOT\Component Categories\{catid} "409"=description and
// HKEY_CLASSES_ROOT\CLSID\{clsid}\Implemented Categories\{catid}.
HRESULT RegisterCategory(const CATID& catid, std::string_view description);
HRESULT RegisterClassCategories(REFCLSID clsid, std::span<const CATID> catids);
HRESULT UnregisterClassCategories(REFCLSID clsid, std::span<const CATID> catids);
// Registered classes that implement catid, in class id order.
std::vector<CLSID> ClassesOfCategory(const CATID& catid);

}  // namespace kv
