#include "fdtcontainer/Support.h"

#include <QWidget>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtcontainer/ContainerRules.h"
#include "platform/com/ComServer.h"
#include "platform/gui/GuiServices.h"
#include "platform/xml/XmlDocument.h"

namespace kv::fdtcontainer {
namespace {
void Anchor() {}

bool SameNumber(const std::string& text, int32_t value) {
  std::string work = text;
  const std::string trimmed = SplitOff(work, "\x01", nullptr, true);
  if (trimmed.empty()) return false;
  const std::size_t start = trimmed[0] == '-' ? 1 : 0;
  if (start == trimmed.size() || trimmed.find_first_not_of("0123456789", start) != std::string::npos) return false;
  return trimmed.size() < 12 && std::stoll(trimmed) == value;
}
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

std::string SdkGuiEntryOf(const std::string& configuration, int32_t functionId) {
  if (configuration.empty()) return {};
  try {
    const std::optional<kv::xml::Document> document = kv::xml::Document::Parse(configuration);
    if (!document || !document->Root()) return {};
    for (const kv::xml::Element* gui : document->SelectAll("//GUI")) {
      if (!SameNumber(gui->AttributeOr("functionID"), functionId)) continue;
      std::string label;
      bool modal = false;
      for (const auto& child : gui->Children()) {
        if (child->Name() == "Label") label = child->AttributeOr("value");
        if (child->Name() == "Modal") modal = SameNumber(child->AttributeOr("value"), 1);
      }
      if (modal) return label;
    }
  } catch (...) {
  }
  return {};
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
