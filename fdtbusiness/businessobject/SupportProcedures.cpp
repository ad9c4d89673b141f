// Procedures several FDT members share: whether communication is available, a menu by name, the
// per-device switch UseConnectionMenu, whether a function is printable, and the supported-languages
// element of the information and parameter documents.

#include <cstdlib>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/Language.h"
#include "fdtbusiness/businessobject/SupportProcedures.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

// An attribute read as a number, as the run time converts a text; nullopt when it is none.
std::optional<int32_t> Number(const std::string& text) {
  Variant value(text);  // a text as the run time converts it
  // An empty text is turned away before the conversion is tried, so it gives nullopt and not a
  // number. Callers compare the optional with an identifier or fall back to 0, so a text that is
  // no number needs no error path.
  if (text.empty() || FAILED(value.ChangeType(VT_I4))) return std::nullopt;
  return value.I4();
}

}  // namespace

// Judges by the stored state alone and asks no communication object, so the answer is already true
// in fdtGoingOnline. IsFunctionPrintable uses the stricter test of the communication itself.
bool clsFDT12BusinessObject::IsCommunicationAvailable() const {
  return fdtState_ == fdtOnline || fdtState_ == fdtGoingOnline || fdtState_ == fdtCommunicationSet;
}

// Works in two stages: the offline status turns the name into a definition and reads its object,
// then the processing model gives the menu of that object's definition for the requested access.
// An empty name, an unknown definition or an unreadable object gives null. The access applies to
// the menu only, since the lookup by name is made offline in every case.
ComPtr<ICDDObject> clsFDT12BusinessObject::GetMenuObject(int32_t access, const std::string& menuName) {
  if (menuName.empty()) return nullptr;
  ComPtr<IDDContext> context = ComponentModel();
  ComPtr<IDDStatus> status;
  Check(context->get_Status(kOffline, status.ReleaseAndGetAddressOf()));
  ComPtr<ICDDDefinition> definition;
  Check(status->get_Definition(menuName, definition.ReleaseAndGetAddressOf()));
  ComPtr<ICDDObject> object;
  if (definition) Check(status->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
  // Also covers a missing definition, because the object is then not read and stays null.
  if (!object) return nullptr;
  ComPtr<ICDDDefinition> objectDefinition;
  Check(object->get_Definition(objectDefinition.ReleaseAndGetAddressOf()));
  ComPtr<IDDProcessingModel> model;
  Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  ComPtr<ICDDMenu> menu;
  Check(
      model->get_Menu(static_cast<i_enumDDAccessType>(access), objectDefinition.Get(), menu.ReleaseAndGetAddressOf()));
  ComPtr<ICDDMenu> cast;
  if (menu) Check(menu->get_CastToMenu(cast.ReleaseAndGetAddressOf()));
  return QueryAs<ICDDObject>(cast.Get());
}

bool clsFDT12BusinessObject::ReadUseConnectionMenu() const {
  // The device name becomes part of the key path below, so a name that is not plain is refused
  // before the path is put together.
  if (!DeviceNameIsPlain()) return false;
  Variant value =
      RegUtil::GetKeyValue(std::string(RegUtil::kDtmKey) + "\\" + deviceName_, "UseConnectionMenu", Variant());
  // A missing value comes back as the empty default and counts as off, as does one that cannot be
  // converted to a number. A stored 1 gives true, a stored 0 false.
  return !value.IsEmpty() && SUCCEEDED(value.ChangeType(VT_I4)) && value.I4() != 0;
}

bool clsFDT12BusinessObject::IsFunctionPrintable(int16_t functionId) {
  if (activeModalFunction_ != 0) return false;
  bool online = false;
  if (context_) {
    ComPtr<IDDCommunication> communication;
    Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
    if (communication) Check(communication->IsOnline(&online));
  }
  if (context_) {
    // Corrects what IsOnline reported: state 1 raises it to online only in fdtCommunicationSet,
    // states 2 and 3 force it to offline, and other values leave it as it was.
    const int32_t onlineState = GetOnlineState(0);
    if (fdtState_ == fdtCommunicationSet && onlineState == 1)
      online = true;
    else if (onlineState == 2 || onlineState == 3)
      online = false;
  }
  auto hasMenuEntry = [&] {
    if (!context_) return false;
    IDDInformation* information = GetContextObject();
    std::string entry;
    if (information) Check(information->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(functionId), &entry));
    return !entry.empty();
  };
  switch (functionId) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13: return online && hasMenuEntry();
    case 4:
    case 10: return hasMenuEntry();
    case 5: return false;
    default:
      // Answered here without consulting SDKConf.xml. Other identifiers fall through, and
      // GetSdkConfPrintable refuses those outside its own range, such as 10008.
      if (functionId >= 10000 && functionId <= 10007) return false;
      const auto [found, printable] = GetSdkConfPrintable(functionId);
      return found && printable;
  }
}

std::pair<bool, bool> SdkConfPrintable(std::string_view fileText, int32_t functionId) {
  bool found = false;
  bool printable = false;
  if (functionId < 20000 || functionId > 23000 || fileText.empty()) return {false, false};
  try {
    clsXml xml;
    if (!xml.TryLoad(fileText) || !xml.Document().Root()) return {false, false};
    for (const auto& node : xml.Document().Root()->Children()) {
      // A functionID that is no number gives nullopt, which equals no identifier, so such a node
      // is passed over.
      if (node->Name() != "GUI" || Number(node->AttributeOr("functionID")) != functionId) continue;
      found = true;
      // Reset for each match, so the last node decides alone: a node with value 1 followed by one
      // without IsPrintable gives found but not printable.
      printable = false;
      if (const xml::Element* flag = node->Child("IsPrintable"))
        printable = Number(flag->AttributeOr("value")).value_or(0) != 0;
    }
  } catch (...) {
    kv::IgnoreFailure();
    // Drops whatever the loop had found so far, so a failure halfway gives no partial answer.
    return {false, false};
  }
  return {found, printable};
}

std::pair<bool, bool> clsFDT12BusinessObject::GetSdkConfPrintable(int32_t functionId) const {
  // Tested here as well as in SdkConfPrintable, so that an identifier out of range costs no file
  // access.
  if (functionId < 20000 || functionId > 23000) return {false, false};
  try {
    // The folder lookup and the file reading run before SdkConfPrintable enters its own try block,
    // so their failures are caught here.
    return SdkConfPrintable(FDT12Utils::ReadTextFile("SDKConf.xml", DataPathOf(information_.Get())), functionId);
  } catch (...) {
    kv::IgnoreFailure();
    return {false, false};
  }
}

std::string clsFDT12BusinessObject::GetSupportedLanguagesXml(IDDInformation* information) const {
  return Language::GetSupportedLanguagesXml(information);
}

}  // namespace kv::fdtbusiness
