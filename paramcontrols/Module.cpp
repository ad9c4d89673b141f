/*
 * Lists the library's creatable component classes in one constant table and hands it, through
 * ParamControlClasses, to the KV_COM_SERVER macro and to other callers. Each row ties a class id
 * to its ProgIDs, a description and the function that creates an instance.
 */
#include "paramcontrols/Module.h"

#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/Editors.h"
#include "paramcontrols/PageControls.h"

namespace kv::brv {

namespace {

// Rows are filled by position, so the order of the values must follow ComClassInfo; a new control
// needs a row here to be found through the table.
const kv::ComClassInfo kClasses[] = {
    {CLSID_BRVEdit, "KvParamControls.BRVEdit.1", kProgIdBRVEdit, "BRVEdit Control", &CreateBRVEdit, {}},
    {CLSID_BRVMenuItem,
     "KvParamControls.BRVMenuItem.1",
     kProgIdBRVMenuItem,
     "BRVMenuItem Control",
     &CreateBRVMenuItem,
     {}},
    {CLSID_BRVArray, "KvParamControls.BRVArray.1", kProgIdBRVArray, "BRVArray Control", &CreateBRVArray, {}},
    {CLSID_BRVCheck, "KvParamControls.BRVCheck.1", kProgIdBRVCheck, "BRVCheck Control", &CreateBRVCheck, {}},
    {CLSID_BRVDropList,
     "KvParamControls.BRVDropList.1",
     kProgIdBRVDropList,
     "BRVDropList Control",
     &CreateBRVDropList,
     {}},
    {CLSID_BRVBitList, "KvParamControls.BRVBitList.1", kProgIdBRVBitList, "BRVBitList Control", &CreateBRVBitList, {}},
    {CLSID_BRVToolTip, "KvParamControls.BRVToolTip.1", kProgIdBRVToolTip, "BRVToolTip Control", &CreateBRVToolTip, {}},
    {CLSID_BRVImageList,
     "KvParamControls.BRVImageList.1",
     kProgIdBRVImageList,
     "BRVImageList Control",
     &CreateBRVImageList,
     {}},
    {CLSID_BRVDisplay, "KvParamControls.BRVDisplay.1", kProgIdBRVDisplay, "BRVDisplay Control", &CreateBRVDisplay, {}},
    {CLSID_BRVDisplayStack,
     "KvParamControls.BRVDisplayStack.1",
     kProgIdBRVDisplayStack,
     "BRVDisplayStack Control",
     &CreateBRVDisplayStack,
     {}},
};

}  // namespace

// The span views static storage: nothing is copied or owned by the caller.
std::span<const kv::ComClassInfo> ParamControlClasses() { return kClasses; }

}  // namespace kv::brv

KV_COM_SERVER(kv::brv::ParamControlClasses())
