#pragma once
// clsDocumentation: the FDT documentation document of a function, built from the template
// Documentation.XML - the device's variables of a list of menus (walked recursively, with value,
// unit, ranges and state), or a printed logbook wrapped as is. A long menu build reports its
// progress to the frame. One object serves one request.

#include <cstdint>
#include <string>
#include <vector>

#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "platform/com/ComBase.h"

struct IDDContext;
struct IDDProcessingModel;
struct IDtmEvents;
struct IFdtModelProvider;
struct ICDDMenu;
struct ICDDVariable;

namespace kv::fdtbusiness {

inline constexpr const char* kDocumentationTemplate = "Documentation.XML";
// The title of the progress the frame shows while the document is built.
inline constexpr const char* kDocumentationProgressTitle = "Preparing|de|Vorbereiten|fr|Préparation";

class clsDocumentation {
public:
  // Keeps the context and hands it to the converter.
  void ComponentModel(IDDContext* context);
  // Keeps the provider; the frame events are its container's IDtmEvents (none without a
  // container; a container without them raises E_NOINTERFACE).
  void ModelProvider(IFdtModelProvider* provider);

  // The document of the menus. Model failures raise AutomationError, except those tolerated
  // (response-code look-ups, bit values, sub-menus, ranges).
  std::string GetDocumentation(const std::vector<ComPtr<ICDDMenu>>& menus);
  // The document around a printed logbook (the text taken unchanged).
  std::string GetLogbookDocumentation(const std::string& logbookText);

  // The parts of a variable's element, for one variable.
  std::string BuildDocumentVariable(ICDDVariable* variable, const std::string& label, const std::string& help);
  std::string BuildBitEnumVariables(ICDDVariable* variable, const std::string& label, const std::string& help);
  static std::string StatusFlag(ICDDVariable* variable);
  static std::string BuildStatusInformation(ICDDVariable* variable);

private:
  // The template with the device's header placeholders filled. Without the device's registry
  // subkey raises 0x80004005 ("Unbekannter Fehler").
  std::string FillDocumentHeader();
  std::string BuildVersionInformation();
  std::string BuildMenuVariables(ICDDMenu* menu);
  int32_t CountMenuItems(ICDDMenu* menu);
  void ReportProgress(int32_t percent, bool show);
  void CountItem();

  ComPtr<IDDContext> context_;
  ComPtr<IFdtModelProvider> provider_;
  ComPtr<IDtmEvents> events_;
  clsXmlConverter converter_;
  int32_t itemTotal_ = 0;
  int32_t itemCount_ = 0;
};

}  // namespace kv::fdtbusiness
