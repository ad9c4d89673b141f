// The class KvModuleCtrl registers.
#include "displaycontrols/module/CModuleCtrl.h"
#include "platform/com/ComServer.h"

namespace {

// One entry ties the class ID to its versioned and its version-independent ProgID and to the
// function creating instances.
const kv::ComClassInfo kClasses[] = {
    {kv::display::kModuleCtrlClsid,
     "ORVGui.ModuleCtrl.1",
     kv::display::kModuleCtrlProgId,
     "DAVUZA.ModuleCtrl Class",
     &kv::CreateComInstance<kv::display::CModuleCtrl>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
