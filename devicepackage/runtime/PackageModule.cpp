/*
 * Works out where the module's own file lies, derives the data path from that, serves the table of
 * data categories, and writes or removes the package's registry key. The paths and the table are
 * local statics, made on first use and then kept, and the data path draws on the module path.
 * Registration and its removal each run inside one Edit call, whose status decides between S_OK
 * and an error record made by Failure.
 */
#include "devicepackage/runtime/PackageModule.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "devicepackage/runtime/ItemRecords.h"
#include "platform/com/ErrorInfo.h"
#include "platform/dynlib/DynLib.h"
#include "platform/registry/Registry.h"

namespace devicepackage {
namespace {

const char kSource[] = "KvDevicePackage";

std::string ResolveModulePath() {
  // The address of a function in this library makes the lookup name the library's file rather than
  // the program that loaded it.
  const std::optional<std::string> reported = kv::DynLib::PathOf(reinterpret_cast<const void*>(&ResolveModulePath));
  if (!reported) return std::string();
  char resolved[PATH_MAX];
  if (::realpath(reported->c_str(), resolved)) return std::string(resolved);
  return *reported;  // a path that cannot be resolved stays as the system reported it
}

std::string RegistrationKey() { return std::string(kFamilyKey) + "\\" + kDeviceName; }

std::array<uint16_t, kDataCategoryCount> MakeDataCategories() {
  std::array<uint16_t, kDataCategoryCount> table{};
  // Both ends count, so 15 entries get a 3. The highest index, 419, lies within the 423 entries,
  // and the rest keep the zero from the initializer.
  for (int32_t id = 405; id <= 419; ++id) table[static_cast<size_t>(id)] = 3;
  return table;
}

HRESULT Failure(const std::string& what, LSTATUS status) {
  std::string text = what + " (registry error " + std::to_string(status) + ")";
  const std::string detail = kv::CurrentRegistry().LastError();
  if (!detail.empty()) text += ": " + detail;
  return kv::ReportError(E_FAIL, kSource, text);
}

}  // namespace

const std::string& ModulePath() {
  static const std::string path = ResolveModulePath();
  return path;
}

std::string DataPathOf(const std::string& modulePath) {
  const size_t slash = modulePath.find_last_of('/');
  const size_t dot = modulePath.find_last_of('.');
  // A dot counts only after the last slash. "/opt/v1.2/pack" has its dot in a folder name and
  // gives "/opt/v1.2/pack.data", while "/opt/v1.2/pack.so" gives "/opt/v1.2/pack".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return modulePath + ".data";
  return modulePath.substr(0, dot);
}

const std::string& DataPath() {
  static const std::string path = DataPathOf(ModulePath());
  return path;
}

uint16_t* DataCategoryTable() {
  // Handed out writable, as the engine's binding expects; nobody writes it.
  static std::array<uint16_t, kDataCategoryCount> table = MakeDataCategories();
  return table.data();
}

HRESULT RegisterPackage() {
  const std::string key = RegistrationKey();
  const std::string modulePath = ModulePath();
  const LSTATUS status = kv::CurrentRegistry().Edit([&](kv::RegTree& tree) {
    // Each later step runs only while the status is still ERROR_SUCCESS, so the first failure
    // skips the rest and is the one returned.
    LSTATUS s = tree.CreateKey(kv::RegRoot::LocalMachine, key);
    if (s == ERROR_SUCCESS) s = tree.SetValue(kv::RegRoot::LocalMachine, key, "DLLPATH", kv::RegValue::Sz(modulePath));
    if (s == ERROR_SUCCESS) {
      s = tree.SetValue(kv::RegRoot::LocalMachine, key, "Description", kv::RegValue::Sz(kDeviceDescription));
    }
    if (s == ERROR_SUCCESS) s = tree.SetValue(kv::RegRoot::LocalMachine, key, "BottomBarStyle", kv::RegValue::Dword(1));
    if (s == ERROR_SUCCESS) {
      s = tree.SetValue(kv::RegRoot::LocalMachine, key, "WriteNotAvailableVariablesToDevice", kv::RegValue::Dword(1));
    }
    return s;
  });
  if (status != ERROR_SUCCESS) return Failure("The device package could not be registered under " + key, status);
  return S_OK;
}

HRESULT UnregisterPackage() {
  const std::string key = RegistrationKey();
  const LSTATUS status = kv::CurrentRegistry().Edit([&](kv::RegTree& tree) {
    // A missing key gets its own status, which the check after the edit lets pass, so
    // unregistering twice still ends in S_OK.
    if (!tree.KeyExists(kv::RegRoot::LocalMachine, key)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    return tree.DeleteKey(kv::RegRoot::LocalMachine, key);
  });
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return Failure("The device package could not be unregistered from " + key, status);
  }
  return S_OK;
}

}  // namespace devicepackage
