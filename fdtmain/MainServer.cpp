// KvFdtMainOem as a component server: the class object of CFDT12BO and its registration (ProgIDs
// with the description "CFDT12BO-Klasse", apartment threading, the two FDT categories and the
// PROFIBUS bus category). Registration first removes the class key with all its subkeys, so that
// nothing of an earlier registration stays; unregistration removes the class key and the ProgIDs.

#include "fdtmain/CFDT12BO.h"
#include "platform/com/ComServer.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/registry/Registry.h"

namespace {

struct MainServerTag {};
void MainServerAnchor() {}

const kv::ComClassInfo kClasses[] = {
    {kv::fdtmain::kClassId,
     kv::fdtmain::kProgId,
     kv::fdtmain::kVersionIndependentProgId,
     kv::fdtmain::kDescription,
     &kv::CreateComInstance<kv::fdtmain::CFDT12BO>,
     {kv::fdt::kCategoryDtm, kv::fdt::kCategoryDtmDevice, kv::fdt::kCategoryProfibusBus}},
};

}  // namespace

extern "C" [[gnu::visibility("default")]] std::int32_t DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  return kv::ModuleGetClassObject<MainServerTag>(kClasses, clsid, iid, ppv);
}

extern "C" [[gnu::visibility("default")]] std::int32_t DllCanUnloadNow() {
  return kv::ModuleCanUnload() ? S_OK : S_FALSE;
}

extern "C" [[gnu::visibility("default")]] std::int32_t DllRegisterServer() {
  const std::string path = kv::ModulePathOf(reinterpret_cast<const void*>(&MainServerAnchor));
  if (path.empty()) return SELFREG_E_CLASS;
  const LSTATUS st =
      kv::CurrentRegistry().DeleteKey(HKEY_CLASSES_ROOT, "CLSID\\" + kv::GuidToString(kv::fdtmain::kClassId));
  if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND)
    return kv::ReportError(SELFREG_E_CLASS, "KvFdtMainOem",
                           "cannot write the registry: " + kv::CurrentRegistry().LastError());
  return kv::RegisterComClasses(path, kClasses);
}

extern "C" [[gnu::visibility("default")]] std::int32_t DllUnregisterServer() {
  return kv::UnregisterComClasses(kClasses);
}
