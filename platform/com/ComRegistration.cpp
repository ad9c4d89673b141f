/*
 * Writes, removes and queries the registry entries through which classes and their categories are
 * found. A class key holds the library path and category subkeys, while ProgID keys point back to
 * the class id; unregistering reads that back link before it deletes a ProgID. Changes that span
 * several keys are grouped in one Edit call, and registry statuses are turned into HRESULTs at the
 * end.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/com/ComServer.h"
#include "platform/dynlib/DynLib.h"
#include "platform/registry/Registry.h"

namespace kv {

namespace {

constexpr const char* kCategories = "Implemented Categories";

// Every status other than success and access denied becomes SELFREG_E_CLASS, so the cause survives
// only where the caller also reports LastError().
HRESULT FromStatus(LSTATUS st) {
  if (st == ERROR_SUCCESS) return S_OK;
  if (st == ERROR_ACCESS_DENIED) return E_ACCESSDENIED;
  return SELFREG_E_CLASS;
}

// A ProgID becomes a key name: refuse separators and empty names.
bool ValidProgId(const char* p) {
  // Null counts as invalid. Registration therefore tests for null first, since a class may have no
  // ProgID, while unregistration relies on this to skip absent ones.
  if (!p || !*p) return false;
  const std::string s(p);
  return s.find('\\') == std::string::npos && s.find('/') == std::string::npos && s.size() <= 255;
}

std::string ClsidKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

}  // namespace

// Gives an empty string when the library is not found or realpath fails; DllRegisterServer takes
// that as failure. Symbolic links are resolved, so the registry names the real file.
std::string ModulePathOf(const void* address) {
  const auto p = DynLib::PathOf(address);
  if (!p) return {};
  char resolved[PATH_MAX];
  if (!::realpath(p->c_str(), resolved)) return {};
  return resolved;
}

HRESULT RegisterComClasses(const std::string& libraryPath, std::span<const ComClassInfo> classes) {
  // Class creation refuses a library path that does not start with a slash, so such an entry could
  // never be loaded.
  if (libraryPath.empty() || libraryPath.front() != '/') return E_INVALIDARG;
  // All classes are checked before the edit begins, so one bad ProgID in the list leaves the
  // registry untouched.
  for (const ComClassInfo& c : classes) {
    if ((c.progId && !ValidProgId(c.progId)) ||
        (c.versionIndependentProgId && !ValidProgId(c.versionIndependentProgId)))
      return ReportError(E_INVALIDARG, "ComRegistration", "invalid ProgID for class " + GuidToString(c.clsid));
  }
  const LSTATUS st = CurrentRegistry().Edit([&](RegTree& t) {
    for (const ComClassInfo& c : classes) {
      const std::string id = GuidToString(c.clsid);
      const std::string desc = c.description ? c.description : "";
      const std::string key = ClsidKey(c.clsid);
      t.SetValue(HKEY_CLASSES_ROOT, key, "", RegValue::Sz(desc));
      if (c.progId) t.SetValue(HKEY_CLASSES_ROOT, key + "\\ProgID", "", RegValue::Sz(c.progId));
      if (c.versionIndependentProgId)
        t.SetValue(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID", "", RegValue::Sz(c.versionIndependentProgId));
      t.SetValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", RegValue::Sz(libraryPath));
      t.SetValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel",
                 RegValue::Sz(c.threadingModel ? c.threadingModel : "Apartment"));
      // Membership is the mere existence of this key, with no value set; ClassesOfCategory tests
      // for exactly that.
      for (const CATID& cat : c.categories)
        t.CreateKey(HKEY_CLASSES_ROOT, key + "\\" + kCategories + "\\" + GuidToString(cat));
      if (c.progId) {
        t.SetValue(HKEY_CLASSES_ROOT, c.progId, "", RegValue::Sz(desc));
        t.SetValue(HKEY_CLASSES_ROOT, std::string(c.progId) + "\\CLSID", "", RegValue::Sz(id));
      }
      if (c.versionIndependentProgId) {
        const std::string vi = c.versionIndependentProgId;
        t.SetValue(HKEY_CLASSES_ROOT, vi, "", RegValue::Sz(desc));
        t.SetValue(HKEY_CLASSES_ROOT, vi + "\\CLSID", "", RegValue::Sz(id));
        // Links the version-independent name to the versioned one, as in "Kv.Thing" to
        // "Kv.Thing.1", so it needs both.
        if (c.progId) t.SetValue(HKEY_CLASSES_ROOT, vi + "\\CurVer", "", RegValue::Sz(c.progId));
      }
    }
    return ERROR_SUCCESS;
  });
  if (st != ERROR_SUCCESS)
    return ReportError(FromStatus(st), "ComRegistration",
                       "cannot write the registry: " + CurrentRegistry().LastError());
  return S_OK;
}

HRESULT UnregisterComClasses(std::span<const ComClassInfo> classes) {
  const LSTATUS st = CurrentRegistry().Edit([&](RegTree& t) {
    for (const ComClassInfo& c : classes) {
      const std::string id = GuidToString(c.clsid);
      for (const char* p : {c.progId, c.versionIndependentProgId}) {
        if (!ValidProgId(p)) continue;
        // Text that is not a class id parses to an empty optional, which equals no clsid, so that
        // ProgID stays too.
        RegValue v;
        // Leave a ProgID alone that another class has taken over since.
        if (t.GetValue(HKEY_CLASSES_ROOT, std::string(p) + "\\CLSID", "", v) == ERROR_SUCCESS && v.type == REG_SZ &&
            GuidFromString(v.text) == c.clsid)
          t.DeleteKey(HKEY_CLASSES_ROOT, p);
      }
      t.DeleteKey(HKEY_CLASSES_ROOT, ClsidKey(c.clsid));
    }
    return ERROR_SUCCESS;
  });
  if (st != ERROR_SUCCESS)
    return ReportError(FromStatus(st), "ComRegistration",
                       "cannot write the registry: " + CurrentRegistry().LastError());
  return S_OK;
}

HRESULT RegisterCategory(const CATID& catid, std::string_view description) {
  const LSTATUS st = CurrentRegistry().SetValue(HKEY_CLASSES_ROOT, "Component Categories\\" + GuidToString(catid),
                                                "409", RegValue::Sz(std::string(description)));
  return FromStatus(st);
}

HRESULT RegisterClassCategories(REFCLSID clsid, std::span<const CATID> catids) {
  const LSTATUS st = CurrentRegistry().Edit([&](RegTree& t) {
    for (const CATID& c : catids)
      t.CreateKey(HKEY_CLASSES_ROOT, ClsidKey(clsid) + "\\" + kCategories + "\\" + GuidToString(c));
    return ERROR_SUCCESS;
  });
  return FromStatus(st);
}

// Removes the given categories and then the container key once it is empty. With categories A and
// B present, removing A leaves the container because B is still listed; removing B as well deletes
// it.
HRESULT UnregisterClassCategories(REFCLSID clsid, std::span<const CATID> catids) {
  const LSTATUS st = CurrentRegistry().Edit([&](RegTree& t) {
    const std::string base = ClsidKey(clsid) + "\\" + kCategories;
    for (const CATID& c : catids) t.DeleteKey(HKEY_CLASSES_ROOT, base + "\\" + GuidToString(c));
    std::vector<std::string> left;
    if (t.SubKeys(HKEY_CLASSES_ROOT, base, left) == ERROR_SUCCESS && left.empty()) t.DeleteKey(HKEY_CLASSES_ROOT, base);
    return ERROR_SUCCESS;
  });
  return FromStatus(st);
}

std::vector<CLSID> ClassesOfCategory(const CATID& catid) {
  std::vector<CLSID> r;
  const std::string cat = GuidToString(catid);
  CurrentRegistry().Read([&](const RegTree& t) {
    std::vector<std::string> ids;
    t.SubKeys(HKEY_CLASSES_ROOT, "CLSID", ids);
    for (const std::string& id : ids) {
      // Subkeys whose names do not parse as class ids are skipped. The lookup below uses the name
      // as listed, not a reformatted id.
      const auto g = GuidFromString(id);
      if (g && t.KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\" + kCategories + "\\" + cat)) r.push_back(*g);
    }
  });
  // Sorted by id value, so the result does not depend on the order in which SubKeys lists the
  // keys.
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace kv
