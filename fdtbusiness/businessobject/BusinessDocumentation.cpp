// IDtmDocumentation: the documentation of one function - the device menus behind it, or a print
// of the DTM's user interfaces (the logbook among them) or of an SDK module.

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/MemberAnswers.h"
#include "fdtbusiness/fdtxml/Documentation.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

// Function 11 is swapped for this number before the printer is asked, and the same number later
// selects the logbook step on the printed text.
constexpr int32_t kLogbookPrint = 10008;
constexpr const char* kPrintType = "BMP,640,480";

// In a state not listed here the caller gets S_OK with an empty text, not an error.
bool ServesDocumentation(int32_t state) {
  return state == fdtConfigured || state == fdtGoingOffline || state == fdtOnline || state == fdtGoingOnline ||
         state == fdtCommunicationSet;
}

// Shows a message through the context's error handler. Without a handler the message is dropped,
// the handler's answer is not used, and a failing call raises, so callers run this inside Guarded.
void EvaluationError(IDDContext* context, const std::string& message) {
  ComPtr<IDDError> handler;
  Check(context->get_ErrorHandler(handler.ReleaseAndGetAddressOf()));
  i_enumHandlerResult answer{};
  if (handler) Check(handler->EvaluationError(message, &answer));
}

}  // namespace

// Tries three sources in turn: the menus collected for the function, then the printer behind the
// context's GUI, then the SDK manager. Collected menus end the search even when building their
// document fails. An empty result means the request was not accepted; "<FDT/>" is the starting
// answer once it was.
HRESULT clsFDT12BusinessObject::GetDocumentation(const std::string& functionCall, std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  if (!ServesDocumentation(fdtState_)) return S_OK;

  // Which function, whether it prints, and its menus; any failure here answers the empty text.
  int16_t functionId = 0;
  std::vector<ComPtr<ICDDMenu>> menus;
  ComPtr<IDDContext> context;
  try {
    const std::optional<std::string> text = FunctionIdText(functionCall);
    if (!text) return S_OK;
    std::size_t used = 0;
    const int number = std::stoi(*text, &used);
    // The range is tested before the cast to 16 bits, so "70000" is refused instead of wrapping to
    // 4464. Trailing blanks are allowed: "12  " gives used = 2 and passes, while "12a" is refused.
    if (number < INT16_MIN || number > INT16_MAX || text->find_first_not_of(' ', used) != std::string::npos)
      return S_OK;
    functionId = static_cast<int16_t>(number);
    context = ComponentModel();
    // The check sees the number the frame asked for, so it has to come before 11 is replaced.
    if (!IsFunctionPrintable(functionId)) return S_OK;
    IDDInformation* information = GetContextObject();
    // An object that is missing or is no menu adds nothing; if no menu is left at the end, the
    // request goes on to the printer.
    auto collect = [&](int32_t access, const std::string& name) {
      ComPtr<ICDDObject> object = GetMenuObject(access, name);
      ComPtr<ICDDMenu> menu;
      if (object) Check(object->get_CastToMenu(menu.ReleaseAndGetAddressOf()));
      if (menu) menus.push_back(menu);
    };
    auto standardMenu = [&](int32_t id) {
      std::string entry;
      if (information) Check(information->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(id), &entry));
      return modStdResources::StripBracketSuffix(entry);
    };
    switch (functionId) {
      case 2:
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
      case 12:
      case 13: collect(kOnline, standardMenu(functionId)); break;
      case 4:
        // The connection menu is collected first and so precedes the standard menu in the list
        // given to the builder.
        if (useConnectionMenu_) collect(kOffline, "__BRV__CommunicationMenu");
        collect(kOffline, standardMenu(4));
        break;
      // No menu is collected here, which is what leads the logbook to the printer.
      case 11: functionId = kLogbookPrint; break;
      default: break;
    }
  } catch (const std::exception&) {
    // Text that is no number ends here too, since std::stoi throws on it.
    kv::IgnoreFailure();
    return S_OK;
  }

  *result = "<FDT/>";
  if (!menus.empty()) {
    try {
      clsDocumentation builder;
      builder.ComponentModel(context.Get());
      builder.ModelProvider(this);
      *result = builder.GetDocumentation(menus);
    } catch (const std::exception&) {
      // The exception comes before the assignment, so the result is still "<FDT/>".
      kv::IgnoreFailure();
    }
    return S_OK;
  }

  return Guarded([&] {
    ComPtr<IDDGUI> gui;
    ComPtr<IDDPrint> printer;
    // A context without a GUI, or a GUI that cannot print, is no error: the SDK manager is asked
    // next.
    if (SUCCEEDED(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui) printer = QueryAs<IDDPrint>(gui.Get());
    bool printed = false;
    if (printer) Check(printer->GetDocumentation(functionId, kPrintType, result, &printed));
    if (printed) {
      if (functionId != kLogbookPrint) return S_OK;
      try {
        clsDocumentation builder;
        builder.ComponentModel(ComponentModel().Get());
        builder.ModelProvider(this);
        *result = builder.GetLogbookDocumentation(*result);
      } catch (const std::exception& e) {
        // The result keeps the printer's text when the logbook step fails; the user gets the
        // message and the frame still gets S_OK.
        EvaluationError(context.Get(), modStdResources::FilterLanguageText(
                                           "Error On Printing: |de|Fehler beim Drucken: |fr|Erreur d'impression : ") +
                                           e.what());
      }
      return S_OK;
    }
    ComPtr<ISDK2StdCode> sdk;
    if (FAILED(context->get_SDKManager(sdk.ReleaseAndGetAddressOf()))) sdk = nullptr;
    if (!sdk) return S_OK;
    bool found = false;
    Check(sdk->GetDocumentation(functionId, result, &found));
    if (!found) EvaluationError(context.Get(), "Function for Print not found " + std::to_string(functionId));
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness
