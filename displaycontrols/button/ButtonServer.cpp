// The class KvButtonDisplay registers.
#include "displaycontrols/button/CButtonDisplayCtrl.h"
#include "platform/com/ComServer.h"

namespace {

using namespace kv::display;

// The versioned ProgID comes before the plain one from the header; swapped, the strings would
// still compile but register under exchanged roles.
const kv::ComClassInfo kClasses[] = {
    {kButtonDisplayCtrlClsid,
     "ORVGui.ButtonDisplayCtrl.1",
     kButtonDisplayCtrlProgId,
     "DAVUZA.ButtonDisplayCtrl Class",
     &kv::CreateComInstance<CButtonDisplayCtrl>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
