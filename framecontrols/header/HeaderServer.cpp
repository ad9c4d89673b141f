// The class KvHeaderCtrl registers.
#include "framecontrols/header/HeaderControl.h"
#include "platform/com/ComServer.h"

namespace {

// Ties the control's class identifier to its versioned and version-independent names and to the
// function that creates a CHeaderControl.
const kv::ComClassInfo kClasses[] = {
    {kv::fparts::kHeaderControlClsid,
     "ORVGui.HeaderControl.1",
     kv::dtm::kHeaderControlProgId,
     "DAVUZA.HeaderControl Class",
     &kv::CreateComInstance<kv::fparts::CHeaderControl>,
     {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
