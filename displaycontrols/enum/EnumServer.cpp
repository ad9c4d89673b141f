// The class KvEnumDisplay registers.
#include "displaycontrols/enum/CEnumDisplayCtrl.h"
#include "platform/com/ComServer.h"

namespace {

using namespace kv::display;

// The versioned program id ending in .1 and the one from the header name the same class id in one
// entry.
const kv::ComClassInfo kClasses[] = {
    {kEnumDisplayCtrlClsid,
     "ORVGui.EnumDisplayCtrl.1",
     kEnumDisplayCtrlProgId,
     "DAVUZA.EnumDisplayCtrl Class",
     &kv::CreateComInstance<CEnumDisplayCtrl>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
