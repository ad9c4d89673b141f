// KvFdtBusiness as a component server: the business object "KvFdtBusiness.clsFDT12BusinessObject",
// and the frame dialog provider "KvFdtBusiness.clsFdtDialogProvider", both apartment threaded.

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/FdtDialogProvider.h"
#include "fdtbusiness/fdtxml/Channels.h"
#include "platform/com/ComServer.h"

namespace {

const kv::ComClassInfo kBusinessClasses[] = {
    {kv::fdtbusiness::kBusinessObjectClassId,
     "KvFdtBusiness.clsFDT12BusinessObject.1",
     kv::fdtbusiness::kBusinessObjectProgId,
     "clsFDT12BusinessObject",
     &kv::CreateComInstance<kv::fdtbusiness::clsFDT12BusinessObject>,
     {}},
    {kv::fdtbusiness::kFdtDialogProviderClassId,
     "KvFdtBusiness.clsFdtDialogProvider.1",
     kv::fdtbusiness::kFdtDialogProviderProgId,
     kv::fdtbusiness::kFdtDialogProviderDescription,
     &kv::fdtbusiness::MakeFdtDialogProvider,
     {}},
    {kv::fdtbusiness::kSimpleChannelClassId,
     "KvFdtBusiness.clsFDT12SimpleChannel.1",
     kv::fdtbusiness::kSimpleChannelProgId,
     "clsFDT12SimpleChannel",
     &kv::CreateComInstance<kv::fdtbusiness::clsFDT12SimpleChannel>,
     {}},
    {kv::fdtbusiness::kDummyChannelClassId,
     "KvFdtBusiness.clsDummyChannel.1",
     kv::fdtbusiness::kDummyChannelProgId,
     "clsDummyChannel",
     &kv::CreateComInstance<kv::fdtbusiness::clsDummyChannel>,
     {}},
};

}  // namespace

KV_COM_SERVER(kBusinessClasses)
