// KvFdtContainer as a component server: the user-interface container, its status bar, the modal
// message provider, the diagnosis class, the about page and the compare page with its grid and rows.
#include "fdtcontainer/CompareInterfaces.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerServer.h"

namespace kv::fdtcontainer {
namespace {

const kv::ComClassInfo kClasses[] = {
    {CLSID_ctrlGUIContainer,
     "KvFdtContainer.ctrlGUIContainer.1",
     kProgIdGUIContainer,
     "ctrlGUIContainer Control",
     &CreateGUIContainer,
     {}},
    {CLSID_ctrlDTMStatus,
     "KvFdtContainer.ctrlDTMStatus.1",
     kProgIdDTMStatus,
     "ctrlDTMStatus Control",
     &CreateStatusBar,
     {}},
    {CLSID_clsModalMessage,
     "KvFdtContainer.clsModalMessage.1",
     kProgIdModalMessage,
     "clsModalMessage Class",
     &CreateModalMessage,
     {}},
    {CLSID_clsDiagnosis, "KvFdtContainer.clsDiagnosis.1", kProgIdDiagnosis, "clsDiagnosis Class", &CreateDiagnosis, {}},
    {CLSID_ctrlAbout, "KvFdtContainer.ctrlAbout.1", kProgIdAbout, "ctrlAbout Control", &CreateAboutPage, {}},
    {CLSID_ctrlCompare, "KvFdtContainer.ctrlCompare.1", kProgIdCompare, "ctrlCompare Control", &CreateComparePage, {}},
    {CLSID_ctrlGrid, "KvFdtContainer.ctrlGrid.1", kProgIdGrid, "ctrlGrid Control", &CreateCompareGrid, {}},
    {CLSID_ctrlRow, "KvFdtContainer.ctrlRow.1", kProgIdRow, "ctrlRow Control", &CreateCompareRow, {}},
};

}  // namespace

std::span<const kv::ComClassInfo> ContainerClasses() { return kClasses; }

}  // namespace kv::fdtcontainer

KV_COM_SERVER(kv::fdtcontainer::ContainerClasses())
