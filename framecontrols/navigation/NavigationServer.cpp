// The class KvNavigation registers.
#include "framecontrols/navigation/NavigationCtrl.h"
#include "platform/com/ComServer.h"

namespace {

// Describes NavigationCtrl to COM by its class id, two program ids and a creation function, then
// hands that table to the server macro.
const kv::ComClassInfo kClasses[] = {
    {kv::fparts::kNavigationCtrlClsid,
     "ORVGui.NavigationCtrl.1",
     kv::dtm::kNavigationCtrlProgId,
     "DAVUZA.NavigationCtrl Class",
     &kv::CreateComInstance<kv::fparts::NavigationCtrl>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
