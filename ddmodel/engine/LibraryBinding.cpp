/*
 * Turns library identifiers into function addresses. ResolveLibraryFunction splits the identifier,
 * has the CLibraryModuleCache reuse or load the module, then asks that module for the symbol.
 * LibraryFileOf decides which file a library part stands for; it refuses with an empty string,
 * which Load turns into null and ResolveLibraryFunction into an exception. An address is usable
 * only while the cache still holds its module, so the cache must outlive the last call through it.
 */
#include "ddmodel/engine/LibraryBinding.h"

#include <sys/stat.h>

#include <string>

#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/Exceptions.h"
#include "platform/dynlib/DynLib.h"

namespace {

constexpr const char kSeparator[] = "::";

// Position of the first "::", or -1.
int32_t SeparatorPos(const CStrPP& identifier) { return identifier.Index(CStrPP(kSeparator)); }

[[noreturn]] void ThrowWrongIdentifier(const CStrPP& identifier) {
  CStrPP text("Wrong library identifier \"");
  text << identifier << "\"!";
  throw ECommonException(DD_ENGINE_E_IDENTIFIER, kDdEngineErrorSource, text);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts. A file that is missing or
  // cannot be examined gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithDll(const std::string& name) {
  // Without this check size() - 4 would wrap around for short names and substr would throw.
  if (name.size() < 4) return false;
  const std::string tail = name.substr(name.size() - 4);
  return (tail[0] == '.') && (tail[1] == 'd' || tail[1] == 'D') && (tail[2] == 'l' || tail[2] == 'L') &&
         (tail[3] == 'l' || tail[3] == 'L');
}

// The folder of the object-model library (where the installation keeps its shared libraries).
std::string OwnLibraryFolder() {
  // The function serves here only as an address inside this library, from which PathOf finds the
  // file it was loaded from.
  const auto path = kv::DynLib::PathOf(reinterpret_cast<const void*>(&ResolveLibraryFunction));
  if (!path) return std::string();
  const auto slash = path->rfind('/');
  return slash == std::string::npos ? std::string() : path->substr(0, slash);
}

}  // namespace

CLibraryModuleCache::CLibraryModuleCache() = default;

CLibraryModuleCache::~CLibraryModuleCache() { Clear(); }

std::string CLibraryModuleCache::GetLibraryFolder() const { return m_Folder.empty() ? OwnLibraryFolder() : m_Folder; }

kv::DynLib* CLibraryModuleCache::Find(const CStrPP& libraryPart) const {
  const std::string key = libraryPart.str();
  // The spelling is compared, not the file: "Pkg.dll" and "pkg.dll" are separate entries even if
  // both lead to one library.
  for (const auto& [name, module] : m_Modules) {
    if (name == key) return module.get();
  }
  return nullptr;
}

kv::DynLib* CLibraryModuleCache::Load(const CStrPP& libraryPart) {
  // The cache is asked before the folder is used, so a later SetLibraryFolder does not affect
  // modules already loaded. Failures are not remembered; the next call tries the file again.
  if (kv::DynLib* cached = Find(libraryPart)) return cached;
  const std::string file = LibraryFileOf(libraryPart, GetLibraryFolder());
  if (file.empty()) return nullptr;
  auto module = std::make_unique<kv::DynLib>();
  if (!module->Open(file)) return nullptr;
  m_Modules.emplace_back(libraryPart.str(), std::move(module));
  // The pointer stays valid when the vector grows, since only the unique_ptr moves and not the
  // module.
  return m_Modules.back().second.get();
}

void CLibraryModuleCache::Clear() {
  while (!m_Modules.empty()) m_Modules.pop_back();
}

std::string LibraryFileOf(const CStrPP& libraryPart, const std::string& folder) {
  std::string name = libraryPart.str();
  if (name.empty()) return std::string();
  const auto slash = name.rfind('/');
  std::string dir;
  std::string base;
  if (slash == std::string::npos) {
    if (folder.empty()) return std::string();
    dir = folder;
    base = name;
  } else {
    // A path is taken as it stands, but only an absolute one: a relative path would be resolved
    // against whatever the current folder happens to be.
    if (name[0] != '/') return std::string();
    dir = name.substr(0, slash);
    base = name.substr(slash + 1);
  }
  // "." and ".." name folders and not files; as a bare name, ".." would point above the library
  // folder.
  if (base.empty() || base == "." || base == "..") return std::string();
  // Avoids a doubled slash below. A folder of "/" becomes empty here and still gives "/libPkg.so".
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (!EndsWithDll(base)) return dir + "/" + base;
  const std::string stem = base.substr(0, base.size() - 4);
  if (stem.empty()) return std::string();
  // With folder "/opt/kv/lib", "Pkg.dll" becomes "/opt/kv/lib/libPkg.so" if that is a regular
  // file, else "/opt/kv/lib/Pkg.so". The second is returned unchecked, so opening it decides.
  const std::string withLib = dir + "/lib" + stem + ".so";
  if (IsRegularFile(withLib)) return withLib;
  return dir + "/" + stem + ".so";
}

CStrPP LibraryPartOf(const CStrPP& identifier) {
  const int32_t pos = SeparatorPos(identifier);
  if (pos < 0) ThrowWrongIdentifier(identifier);
  return identifier.Left(pos);
}

CStrPP FunctionPartOf(const CStrPP& identifier) {
  const int32_t pos = SeparatorPos(identifier);
  if (pos < 0) ThrowWrongIdentifier(identifier);
  // Skips both colons: "a::b::c" gives "b::c", and "a::" gives an empty name.
  return identifier.Mid(pos + 2);
}

void* ResolveLibraryFunction(const CStrPP& identifier, CLibraryModuleCache& cache) {
  const CStrPP library = LibraryPartOf(identifier);
  kv::DynLib* module = cache.Load(library);
  if (!module) {
    CStrPP text("Library \"");
    text << library << "\" not found!";
    throw ECommonException(DD_ENGINE_E_NOT_FOUND, kDdEngineErrorSource, text);
  }
  const CStrPP function = FunctionPartOf(identifier);
  // An empty function name is not looked up but reported as a missing export.
  void* address = function.Len() > 0 ? module->Symbol(function.str()) : nullptr;
  if (!address) {
    CStrPP text("Library \"");
    text << library << "\" does not export function \"" << function << "\"!";
    throw ECommonException(DD_ENGINE_E_NO_EXPORT, kDdEngineErrorSource, text);
  }
  return address;
}

// The engine's "not attached" error, shared by every engine object.
void ThrowEngineNotInitialized(const char* className, const char* operation, uint32_t number) {
  CStrPP text("Object of type \"");
  text << className << "\" is not yet initialized for processing call of \"" << operation << "\"!";
  throw ECommonException(number, kDdEngineErrorSource, text);
}

void ThrowNoMember(const CStrPP& name) {
  CStrPP text("\"");
  text << name << "\" is not existent!";
  throw ECommonException(DD_ENGINE_E_NO_MEMBER, kDdEngineErrorSource, text);
}
