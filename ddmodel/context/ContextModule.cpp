// KvDdModel as a component server: its creatable classes and the module entry points.

#include "ddmodel/context/CommSimConnector.h"
#include "ddmodel/context/Context.h"
#include "ddmodel/context/GUIMarshaler.h"
#include "ddmodel/context/ResourceProvider.h"
#include "ddmodel/foundation/Exceptions.h"
#include "platform/com/ComServer.h"
#include "platform/registry/Registry.h"

namespace {

// One row per creatable class: its id, the versioned and version-independent ProgIDs, a display
// name, the factory and the threading model. Lookup, registration and unregistration all read this
// one table, so a new row reaches all three.
const kv::ComClassInfo kClasses[] = {
    {CLSID_Context, "KvDdModel.Context.1", "KvDdModel.Context", "KvDdModel.Context", &CreateContext, {}, "Apartment"},
    {CLSID_DDGUIMarshaler,
     "KvDdModel.DDGUIMarshaler.1",
     "KvDdModel.DDGUIMarshaler",
     "DDGUIMarshaler Class",
     &CreateDDGUIMarshaler,
     {},
     "Apartment"},
    {CLSID_CommSimConnector,
     "KvDdModel.CommSimConnector.1",
     "KvDdModel.CommSimConnector",
     "KvDdModel.CommSimConnector",
     &CreateCommSimConnector,
     {},
     "Apartment"},
    {CLSID_ResourceProvider,
     "KvDdModel.ResourceProvider.1",
     "KvDdModel.ResourceProvider",
     "KvDdModel.ResourceProvider-Klasse",
     &CreateResourceProvider,
     {},
     "Both"},
};

// The marshaller's class key names its ProgID with a double l, as installed clients expect.
constexpr const char kMarshalerClassProgId[] = "KvDdModel.DDGUIMarshaller.1";

// The tag picks this module's own instantiation of ModuleGetClassObject. The empty function exists
// for its address, which lies inside this binary and lets DllRegisterServer ask for the path to
// register.
struct KvComModuleTag {};
void KvComModuleAnchor() {}

}  // namespace

extern "C" [[gnu::visibility("default")]] std::int32_t DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  return ::kv::ModuleGetClassObject<KvComModuleTag>(kClasses, clsid, iid, ppv);
}

extern "C" [[gnu::visibility("default")]] std::int32_t DllCanUnloadNow() {
  // S_FALSE is COM's answer for "still in use" and keeps the library loaded.
  return ::kv::ModuleCanUnload() ? S_OK : S_FALSE;
}

extern "C" [[gnu::visibility("default")]] std::int32_t DllRegisterServer() {
  const std::string path = ::kv::ModulePathOf(reinterpret_cast<const void*>(&KvComModuleAnchor));
  if (path.empty()) return SELFREG_E_CLASS;
  const HRESULT hr = ::kv::RegisterComClasses(path, kClasses);
  if (FAILED(hr)) return hr;
  try {
    // Follows the table registration so that the double-l spelling is the last one written; the
    // table row itself carries the single-l form.
    kv::CurrentRegistry().SetValue(HKEY_CLASSES_ROOT, "CLSID\\" + kv::GuidToString(CLSID_DDGUIMarshaler) + "\\ProgID",
                                   "", kv::RegValue::Sz(kMarshalerClassProgId));
  } catch (...) {
    // The callers of this C entry point expect a status code, so a registry exception is traced
    // and turned into one here.
    TraceCaughtFailure();
    return SELFREG_E_CLASS;
  }
  return hr;
}

extern "C" [[gnu::visibility("default")]] std::int32_t DllUnregisterServer() {
  return ::kv::UnregisterComClasses(kClasses);
}
