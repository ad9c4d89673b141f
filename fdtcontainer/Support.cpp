/*
 * Connects the container with the desktop, its data files and the device context. GetSdkGuiEntry
 * takes the data path from the context, loads SDKConf.xml through ReadTextFile and leaves the
 * search to SdkGuiEntryOf. ModalFunctionBlocksRelease uses that label to name the function that is
 * still open. Exceptions from the launcher and the file reader end here as false or an empty text.
 */
#include "fdtcontainer/Support.h"

#include <QWidget>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/SdkConfEntries.h"
#include "platform/com/ComServer.h"
#include "platform/gui/GuiServices.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtcontainer {
namespace {
// Does nothing; its address lies inside this library, which lets LibraryFolder ask for the path of
// the module that contains it.
void Anchor() {}

}  // namespace

bool ShellOpen(const std::string& path) {
  try {
    return kv::gui::Launch().OpenDocument(path, {});
  } catch (...) {
    kv::IgnoreFailure();
    return false;
  }
}

int32_t SetTopmost(QWidget* window, bool on) {
  if (!window) return 0;
  // Qt hides a visible window when its flags change, so the caller has to show it again.
  window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  return on ? 1 : 0;
}

std::string LibraryFolder() {
  const std::string path = kv::ModulePathOf(reinterpret_cast<const void*>(&Anchor));
  const std::size_t slash = path.rfind('/');
  // "/a/lib.so" gives "/a"; a path without a slash gives an empty text.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ReadTextFile(const std::string& fileName, const std::string& folder) {
  try {
    return kv::fdtbusiness::FDT12Utils::ReadTextFile(fileName,
                                                     folder.empty() ? LibraryFolder() + "/KvHartFdtBusiness" : folder);
  } catch (...) {
    kv::IgnoreFailure();
    return {};
  }
}

std::string GetSdkGuiEntry(IDDContext* context, int32_t functionId) {
  if (!context) return {};
  kv::ComPtr<IDDInformation> information;
  std::string dataPath;
  if (FAILED(context->get_Information(information.ReleaseAndGetAddressOf())) || !information ||
      FAILED(information->get_DataPath(&dataPath)))
    return {};
  // An unreadable file arrives as an empty text, which SdkGuiEntryOf answers with an empty label.
  return SdkGuiEntryOf(ReadTextFile("SDKConf.xml", dataPath), functionId);
}

bool ModalFunctionBlocksRelease(IDDContext* context, int32_t ownFunctionId) {
  if (!context) return false;
  kv::ComPtr<IDDStatus> status;
  kv::ComPtr<ICDDDefinition> definition;
  // A device description without the reserved variable blocks nothing.
  if (FAILED(context->get_Status(i_ddmaTOffline, status.ReleaseAndGetAddressOf())) || !status ||
      FAILED(status->get_Definition("__BRV__ACTIVEMODALFUNCTIONID", definition.ReleaseAndGetAddressOf())) ||
      !definition)
    return false;
  kv::ComPtr<IDDProcessingModel> model;
  kv::ComPtr<ICDDVariable> variable;
  kv::ComPtr<ICDDCommonVariant> value;
  int32_t active = 0;
  // Each step runs only if the one before succeeded; a break in the chain leaves active at 0,
  // which means no modal function is open.
  if (SUCCEEDED(context->get_ProcessingModel(model.ReleaseAndGetAddressOf())) && model &&
      SUCCEEDED(model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf())) && variable &&
      SUCCEEDED(variable->get_Value(value.ReleaseAndGetAddressOf())) && value)
    kv::IgnoreFailed(value->get_Long(&active), "get_Long");
  if (active == 0 || active == ownFunctionId) return false;
  const std::string label = FilterLanguageText(GetSdkGuiEntry(context, active));
  const std::string text = kv::fdtbusiness::STRING_UTIL::ReplaceAll(GetStdString(29000), "%TITLE%", label);
  kv::ComPtr<IDDGUI> gui;
  i_enumDDBuiltinResponses answer = i_BI_SUCCESS;
  if (SUCCEEDED(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
    kv::IgnoreFailed(gui->ShowUserMessage(i_ddmIExclamation, "Warning", text, nullptr, "", -1, &answer),
                     "ShowUserMessage");
  // The release is blocked whether or not the message could be shown, and the user's answer does
  // not change that.
  return true;
}

}  // namespace kv::fdtcontainer
