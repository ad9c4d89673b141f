// KvStdControls as a component server: the standard parameter page, the in-page message box and the
// trend page.
#include "stdpages/Module.h"

#include "platform/com/ComServer.h"
#include "stdpages/StdControls.h"
#include "stdpages/StdParamPage.h"
#include "stdpages/StdTrend.h"

namespace kv::stdpages {
namespace {

const kv::ComClassInfo kClasses[] = {
    {CLSID_ctrlStdParam,
     "KvStdControls.ctrlStdParam.1",
     kProgIdStdParam,
     "ctrlStdParam Control",
     &CreateStdParamPage,
     {}},
    {CLSID_clsMsgBox, "KvStdControls.clsMsgBox.1", kProgIdMsgBox, "clsMsgBox Class", &CreateMsgBox, {}},
    {CLSID_ctrlStdTrend,
     "KvStdControls.ctrlStdTrend.1",
     kProgIdStdTrend,
     "ctrlStdTrend Control",
     &CreateStdTrendPage,
     {}},
};

}  // namespace

std::span<const kv::ComClassInfo> StdControlClasses() { return kClasses; }

}  // namespace kv::stdpages

KV_COM_SERVER(kv::stdpages::StdControlClasses())
