// The class KvEditDisplay registers.
#include "displaycontrols/edit/CEditDisplayCtrl.h"
#include "platform/com/ComServer.h"

namespace {

// Holds what COM registration needs: the class id, the versioned and the version-independent
// ProgID, the description and the creating function.
const kv::ComClassInfo kClasses[] = {
    {kv::display::kEditDisplayCtrlClsid,
     "ORVGui.EditDisplayCtrl.1",
     kv::display::kEditDisplayCtrlProgId,
     "DAVUZA.EditDisplayCtrl Class",
     &kv::CreateComInstance<kv::display::CEditDisplayCtrl>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
