// KvFdtContainer as a component server: the user-interface container, its status bar, the modal
// message provider, the diagnosis class and the about page.
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerServer.h"

namespace kv::fdtcontainer {
namespace {

const kv::ComClassInfo kClasses[] = {
    {CLSID_ctrlGUIContainer, "KvFdtContainer.ctrlGUIContainer.1", kProgIdGUIContainer, "ctrlGUIContainer Control",
     &CreateGUIContainer, {}},
    {CLSID_ctrlDTMStatus, "KvFdtContainer.ctrlDTMStatus.1", kProgIdDTMStatus, "ctrlDTMStatus Control",
     &CreateStatusBar, {}},
    {CLSID_clsModalMessage, "KvFdtContainer.clsModalMessage.1", kProgIdModalMessage, "clsModalMessage Class",
     &CreateModalMessage, {}},
    {CLSID_clsDiagnosis, "KvFdtContainer.clsDiagnosis.1", kProgIdDiagnosis, "clsDiagnosis Class", &CreateDiagnosis,
     {}},
    {CLSID_ctrlAbout, "KvFdtContainer.ctrlAbout.1", kProgIdAbout, "ctrlAbout Control", &CreateAboutPage, {}},
};

}  // namespace

std::span<const kv::ComClassInfo> ContainerClasses() { return kClasses; }

}  // namespace kv::fdtcontainer

KV_COM_SERVER(kv::fdtcontainer::ContainerClasses())
