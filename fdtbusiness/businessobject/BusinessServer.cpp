// KvFdtBusiness as a component server: the business object "KvFdtBusiness.clsFDT12BusinessObject",
// apartment threaded. The dialog provider class joins the table when it is in the library.

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "platform/com/ComServer.h"

namespace {

const kv::ComClassInfo kBusinessClasses[] = {
    {kv::fdtbusiness::kBusinessObjectClassId,
     "KvFdtBusiness.clsFDT12BusinessObject.1",
     kv::fdtbusiness::kBusinessObjectProgId,
     "clsFDT12BusinessObject",
     &kv::CreateComInstance<kv::fdtbusiness::clsFDT12BusinessObject>,
     {}},
};

}  // namespace

KV_COM_SERVER(kBusinessClasses)
