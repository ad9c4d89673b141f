// The classes KvMenuCtrl registers.
#include "framecontrols/menubar/MenubarControl.h"
#include "platform/com/ComServer.h"

namespace {

// Each row ties a class identifier and its program identifiers to the function that creates the
// object. The server macro below is given this table, so a new class needs its row here.
const kv::ComClassInfo kClasses[] = {
    {kv::fparts::kMenuBarCtrlClsid,
     "ORVGui.MenuBarCtrl.1",
     kv::dtm::kMenuBarCtrlProgId,
     "DAVUZA.MenuBarCtrl Class",
     &kv::CreateComInstance<kv::fparts::CMenubarControl>,
     {}},
    {kv::fparts::kQXMenuClsid,
     "ORVGui.QXMenu.1",
     kv::fparts::kQXMenuProgId,
     "REZADOroz Ctrl",
     &kv::CreateComInstance<kv::fparts::CQXMenu>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
