// KvStdControls as a component server: the standard parameter page and the in-page message box.
#include "stdpages/Module.h"

#include "platform/com/ComServer.h"
#include "stdpages/StdControls.h"
#include "stdpages/StdParamPage.h"

namespace kv::stdpages {
namespace {

const kv::ComClassInfo kClasses[] = {
    {CLSID_ctrlStdParam, "KvStdControls.ctrlStdParam.1", kProgIdStdParam, "ctrlStdParam Control", &CreateStdParamPage,
     {}},
    {CLSID_clsMsgBox, "KvStdControls.clsMsgBox.1", kProgIdMsgBox, "clsMsgBox Class", &CreateMsgBox, {}},
};

}  // namespace

std::span<const kv::ComClassInfo> StdControlClasses() { return kClasses; }

}  // namespace kv::stdpages

KV_COM_SERVER(kv::stdpages::StdControlClasses())
