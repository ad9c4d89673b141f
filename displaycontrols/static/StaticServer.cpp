// The classes KvStaticDisplay registers.
#include "displaycontrols/static/CStaticDisplayCtrl.h"
#include "displaycontrols/static/StaticCallbacks.h"
#include "displaycontrols/static/StaticClasses.h"
#include "platform/com/ComServer.h"

namespace {

using namespace kv::display;

// Each row ties a class id and its two ProgIDs to the function that creates the class; a row with
// mismatched entries would hand out a different object than the id names. The rows are positional,
// so entries must keep the order of ComClassInfo.
const kv::ComClassInfo kClasses[] = {
    {kStaticDisplayCtrlClsid,
     "ORVGui.StaticDisplayCtrl.1",
     kStaticDisplayCtrlProgId,
     "DAVUZA.StaticDisplayCtrl Class",
     &kv::CreateComInstance<CStaticDisplayCtrl>,
     {}},
    {kStaticUnitCallbackClsid,
     "ORVGui.StaticUnitCallback.1",
     kStaticUnitCallbackProgId,
     "DAVUZA.StaticUnitCallback Class",
     &kv::CreateComInstance<CStaticUnitCallback>,
     {}},
    {kStaticStatusCallbackClsid,
     "ORVGui.StaticStatusCallback.1",
     kStaticStatusCallbackProgId,
     "DAVUZA.StaticStatusCallback Class",
     &kv::CreateComInstance<CStaticStatusCallback>,
     {}},
    {kStaticValidityCallbackClsid,
     "ORVGui.StaticValidityCallback.1",
     kStaticValidityCallbackProgId,
     "DAVUZA.StaticValidityCallback Class",
     &kv::CreateComInstance<CStaticValidityCallback>,
     {}},
    {kStaticAvailableCallbackClsid,
     "ORVGui.StaticAvailableCallback.1",
     kStaticAvailableCallbackProgId,
     "DAVUZA.StaticAvailableCallback Class",
     &kv::CreateComInstance<CStaticAvailableCallback>,
     {}},
};

}  // namespace

// The span refers to the static array above, so it stays valid after the call and nobody frees it.
std::span<const kv::ComClassInfo> kv::display::StaticDisplayClasses() { return kClasses; }

// Uses the same table as StaticDisplayClasses, so both list the same classes.
KV_COM_SERVER(kClasses)
