#pragma once
// Binding of functions exported by other modules (the device package's entry functions) through
// library identifiers: a library file, "::" and a function name, e.g. "/opt/kv/lib/libPkg.so::GetInformation".
//
// The library part names a file of the installation:
// - a path with a folder is used as it stands (it must be absolute);
// - a bare file name is looked up in the installation's library folder, beside the device
//   package (by default the folder of the object-model library itself; see CLibraryModuleCache);
// - a Windows name ending in ".dll" (any case) stands for the shared library of the same base
//   name: lib<base>.so, or <base>.so when no lib<base>.so exists.
// A relative path with a folder is refused, so an identifier never reaches outside that folder.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddmodel/foundation/CStrPP.h"

namespace kv {
class DynLib;
}

// The modules loaded to bind identifiers, keyed by the identifier's library part as written (case
// matters). Owned by the hub or the processing model; every module is released when the cache is
// destroyed or cleared, never before.
class CLibraryModuleCache {
public:
  CLibraryModuleCache();
  ~CLibraryModuleCache();
  CLibraryModuleCache(const CLibraryModuleCache&) = delete;
  CLibraryModuleCache& operator=(const CLibraryModuleCache&) = delete;

  // The folder in which bare library names are looked up. Empty (the default) means the folder
  // of the object-model library.
  void SetLibraryFolder(const std::string& folder) { m_Folder = folder; }
  std::string GetLibraryFolder() const;

  // The module cached under a library part, or null.
  kv::DynLib* Find(const CStrPP& libraryPart) const;
  // Loads the library part (by the naming rule above) and caches it; null when it cannot be
  // loaded, nothing cached then.
  kv::DynLib* Load(const CStrPP& libraryPart);
  int32_t getCount() const { return static_cast<int32_t>(m_Modules.size()); }
  // Releases every module, newest first.
  void Clear();

private:
  std::string m_Folder;
  // In load order (a few modules per engine), so that Clear can release in reverse.
  std::vector<std::pair<std::string, std::unique_ptr<kv::DynLib>>> m_Modules;
};

// The text before the first "::"; error 2001 when there is none.
CStrPP LibraryPartOf(const CStrPP& identifier);
// All text after the first "::"; error 2001 when there is none.
CStrPP FunctionPartOf(const CStrPP& identifier);

// The address of the exported function named by the identifier, loading its library on first use
// and caching the module. Errors (ECommonException, source "KvDdModelStd.DLL"):
//   2001 "Wrong library identifier "<identifier>"!"          no "::" (nothing is loaded)
//   2002 "Library "<library>" not found!"                    the library cannot be loaded
//   2003 "Library "<library>" does not export function "<function>"!"  (the module stays cached)
void* ResolveLibraryFunction(const CStrPP& identifier, CLibraryModuleCache& cache);

// The same, cast to the function type the caller expects.
template <class F>
F ResolveLibraryFunctionAs(const CStrPP& identifier, CLibraryModuleCache& cache) {
  return reinterpret_cast<F>(ResolveLibraryFunction(identifier, cache));
}

// The file name a library part is loaded from (the naming rule above), or empty when the part is
// refused. Exposed for tests and diagnostics.
std::string LibraryFileOf(const CStrPP& libraryPart, const std::string& folder);
