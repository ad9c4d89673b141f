// KvFdtBusiness as a component server: the business object "KvFdtBusiness.clsFDT12BusinessObject",
// the frame dialog provider "KvFdtBusiness.clsFdtDialogProvider", the channels and the offline
// compare "KvFdtBusiness.clsDiagnosis", all apartment threaded.

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/FdtDialogProvider.h"
#include "fdtbusiness/fdtxml/Channels.h"
#include "fdtbusiness/fdtxml/OfflineCompare.h"
#include "fdtbusiness/fdtxml/VariableChannel.h"
#include "platform/com/ComServer.h"

namespace {

// Each row gives the class id, the ProgID with its version, the ProgID without one, a description
// and the function that creates an instance. Four classes use the general CreateComInstance; the
// dialog provider and the diagnosis bring their own creating functions. The dialog provider's
// function is also called directly when the component model is configured, so a change to it
// affects both ways of creation. A class id must stay unique in the table, and changing an id or
// ProgID breaks clients that create the class by it.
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
    {kv::fdtbusiness::kDiagnosisClassId,
     "KvFdtBusiness.clsDiagnosis.1",
     kv::fdtbusiness::kDiagnosisProgId,
     "clsDiagnosis",
     &kv::fdtbusiness::CreateDiagnosis,
     {}},
    {kv::fdtbusiness::kVariableChannelClassId,
     "KvFdtBusiness.clsFDT12Channel.1",
     kv::fdtbusiness::kVariableChannelProgId,
     "clsFDT12Channel",
     &kv::CreateComInstance<kv::fdtbusiness::clsFDT12Channel>,
     {}},
};

}  // namespace

// The macro takes the table by name, so a class becomes creatable through this server by adding
// its row above.
KV_COM_SERVER(kBusinessClasses)
