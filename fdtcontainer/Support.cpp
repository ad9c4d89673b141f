#include "fdtcontainer/Support.h"

#include <QWidget>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtcontainer/ContainerRules.h"
#include "platform/com/ComServer.h"
#include "platform/gui/GuiServices.h"
#include "fdtcontainer/SdkConfEntries.h"

namespace kv::fdtcontainer {
namespace {
void Anchor() {}

}  // namespace

bool ShellOpen(const std::string& path) {
  try {
    return kv::gui::Launch().OpenDocument(path, {});
  } catch (...) {
    return false;
  }
}

int32_t SetTopmost(QWidget* window, bool on) {
  if (!window) return 0;
  window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  return on ? 1 : 0;
}

std::string LibraryFolder() {
  const std::string path = kv::ModulePathOf(reinterpret_cast<const void*>(&Anchor));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ReadTextFile(const std::string& fileName, const std::string& folder) {
  try {
    return kv::fdtbusiness::FDT12Utils::ReadTextFile(fileName,
                                                     folder.empty() ? LibraryFolder() + "/KvHartFdtBusiness" : folder);
  } catch (...) {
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
  return SdkGuiEntryOf(ReadTextFile("SDKConf.xml", dataPath), functionId);
}

}  // namespace kv::fdtcontainer
