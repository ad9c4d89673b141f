// The class KvImageCtrl registers.
#include "displaycontrols/image/CImageCtrl.h"
#include "platform/com/ComServer.h"

namespace {

// CImageCtrl's class entry: its class identifier, versioned and plain program names, description
// and the function that creates an instance.
const kv::ComClassInfo kClasses[] = {
    {kv::display::kImageCtrlClsid,
     "ORVGui.ImageCtrl.1",
     kv::display::kImageCtrlProgId,
     "DAVUZA.ImageCtrl Class",
     &kv::CreateComInstance<kv::display::CImageCtrl>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
