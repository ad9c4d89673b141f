/*
 * Carries a user message from the object model to the frame container and turns the frame's XML
 * answer into a response code and, where wanted, a new variable value. ShowUserMessage enters
 * Show, which needs the model provider given by Initialize and asks it for the container, system
 * tag and schema path on each call. Critical messages leave Show early as an event; the others are
 * filled into the template and sent to the dialog, and ReadDialogAnswer judges the reply.
 * Disconnect releases the provider, after which Show throws until Initialize is called again.
 */
#include "fdtbusiness/businessobject/FdtDialogProvider.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/DDGUIDefaults.h"
#include "fdtbusiness/fdtxml/ParameterValues.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComServer.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"
#include "platform/xml/XmlDocument.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kSource = "clsFdtDialogProvider";

struct DialogKind {
  std::string_view type, buttons, defaultButton;
};

// The placeholders' texts for an icon; nullopt leaves them as they stand (acknowledgements and
// icons without a dialog of their own).
std::optional<DialogKind> KindOfIcon(i_enumDDMessageIcons icon) {
  // 32 and 80 give the same question dialog. Cancel is the default button there and for 48, while
  // 64 defaults to OK. For other values Show puts each placeholder's own name back into the
  // document.
  switch (static_cast<int32_t>(icon)) {
    case 32:
    case 80: return DialogKind{"messageQuestion", "buttonsOkCancel", "buttonCancel"};
    case 48: return DialogKind{"messageExclamation", "buttonsOkCancel", "buttonCancel"};
    case 64: return DialogKind{"messageInformation", "buttonsOkCancel", "buttonOk"};
    default: return std::nullopt;
  }
}

template <class Itf>
ComPtr<Itf> Ask(IUnknown* object) {
  // A null object and a refused interface both come back as null, so callers test only the
  // pointer.
  ComPtr<Itf> result;
  if (!object || FAILED(object->QueryInterface(Itf::kIid, result.ReleaseAndGetVoidAddressOf()))) return nullptr;
  return result;
}

// The value the answer's first fdt:Variant carries for the input variable. The bit-enumeration
// entries are read from the form the variable converter writes, else from an fdt:Variable element.
Variant AnsweredValue(const clsXml& answer) {
  const std::vector<const xml::Element*> variants = answer.FindElements("fdt:Variant");
  if (variants.empty()) throw AutomationError(E_FAIL, kSource, "The answer holds no fdt:Variant element");
  const xml::Element& variant = *variants.front();
  if (auto value = ReadFdtVariantValue(variant)) return std::move(*value);
  const std::string type = variant.AttributeOr("dataType");
  if (type == "bitEnumerator") {
    if (const xml::Element* entries = variant.Select(".//fdt:Variable")) {
      // Each entry's index is a bit mask and the masks are combined with OR, so 1 and 4 give 5.
      // Text without leading digits converts to 0 and adds nothing; 2147483648 sets bit 31 and
      // makes the returned int32_t negative.
      uint32_t bits = 0;
      for (const auto& entry : entries->Children())
        bits |= static_cast<uint32_t>(std::strtoll(entry->AttributeOr("index").c_str(), nullptr, 10));
      return Variant(static_cast<int32_t>(bits));
    }
  }
  if (type == "enumerator" || type == "bitEnumerator")
    throw AutomationError(E_FAIL, kSource, "The answer holds no fdt:Variable element");
  // For other data types an empty Variant is returned; it still counts as a value in DialogAnswer.
  return Variant();
}

class FdtDialogProvider final : public ComObject<FdtDialogProvider, IFdtDialogProvider, DDGUIDefaults> {
public:
  // IFdtDialogProvider
  HRESULT Initialize(IFdtModelProvider* modelProvider) override {
    modelProvider_ = modelProvider;
    return S_OK;
  }
  // The detached copy gives the caller a reference of its own to release, while the member keeps
  // its reference. With no provider set the caller gets null and S_OK.
  HRESULT get_ModelProvider(IFdtModelProvider** modelProvider) override {
    if (!modelProvider) return E_POINTER;
    *modelProvider = ComPtr<IFdtModelProvider>(modelProvider_).Detach();
    return S_OK;
  }
  // Private dialogs count as enabled while no provider is set; with one, its answer and its
  // HRESULT are passed on.
  HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) override {
    if (!enabled) return E_POINTER;
    *enabled = VARIANT_TRUE;
    return modelProvider_ ? modelProvider_->get_PrivateDialogsEnabled(enabled) : S_OK;
  }

  // IDDGUI
  HRESULT Initialize(IDDContext*) override { return S_OK; }
  HRESULT QueryDisconnect(bool* result) override { return Answer(result, true); }
  HRESULT Disconnect(bool* result) override {
    // The provider is released before the out pointer is checked, so even a call that returns
    // E_POINTER disconnects.
    modelProvider_ = nullptr;
    return Answer(result, true);
  }
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* inputVariable, const std::string&, int32_t,
                          i_enumDDBuiltinResponses* result) override {
    if (!result) return E_POINTER;
    // The result is assigned only after Show has returned, so an exception leaves the caller's
    // value untouched.
    return Guarded([&] {
      *result = Show(icon, title, prompt, inputVariable);
      return S_OK;
    });
  }

private:
  static HRESULT Answer(bool* out, bool value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }

  i_enumDDBuiltinResponses Show(i_enumDDMessageIcons icon, const std::string& rawTitle, const std::string& rawPrompt,
                                ICDDVariable* inputVariable) {
    if (!modelProvider_) throw AutomationError(E_UNEXPECTED, kSource, "The dialog provider has no model provider");
    const ComPtr<IFdtModelProvider> provider = modelProvider_;  // kept through nested calls
    const std::string title = modStdResources::FilterLanguageText(rawTitle);
    const std::string prompt = modStdResources::FilterLanguageText(rawPrompt);
    const std::string pattern = FDT12Utils::ReadTextFile(kFdtDialogTemplate);

    ComPtr<IFdtContainer> container;
    Check(provider->get_ParentContainer(container.ReleaseAndGetAddressOf()));
    const ComPtr<IDtmEvents> events = Ask<IDtmEvents>(container.Get());
    // A critical message is a one-way notice, so success means only that the event call succeeded.
    // IDtmEvents is mandatory here but optional in the fallback further down.
    if (icon == i_ddmICritical) {
      if (!events) throw AutomationError(E_NOINTERFACE, kSource, "The frame container has no IDtmEvents");
      Check(events->OnErrorMessage(SystemTag(provider.Get()), prompt));
      return i_BI_SUCCESS;
    }

    std::string body = "<TextLine " + clsXmlConverter::xmlConvertAttribute("fdt:string", Variant(prompt)) + "/>";
    if (inputVariable) body += clsXmlConverter::xmlConvertDtmVariable(inputVariable);
    const std::optional<DialogKind> kind = KindOfIcon(icon);
    // The title is plain text and must be escaped before it enters the XML. The body is already
    // markup built above, so escaping it would destroy its elements.
    const std::string escapedTitle = xmlTools::EscapeXmlText(title);
    const std::string document =
        STRING_UTIL::FillTemplate(pattern, {{"$(TYPE)", kind ? kind->type : "$(TYPE)"},
                                            {"$(BUTTONS)", kind ? kind->buttons : "$(BUTTONS)"},
                                            {"$(BUTTON_DEFAULT)", kind ? kind->defaultButton : "$(BUTTON_DEFAULT)"},
                                            {"$(TITLE)", escapedTitle},
                                            {"$(BODY)", body}});

    std::string answerText;
    const ComPtr<IDtmDialog> dialog = Ask<IDtmDialog>(container.Get());
    std::string tag;
    const bool tagRead = SUCCEEDED(provider->get_systemTag(&tag));
    // UserDialog runs only when both the interface and the system tag were obtained. If any of the
    // three fails, the frame is told where it can be, and the error information is cleared because
    // the method ends normally with an abort response.
    if (!dialog || !tagRead || FAILED(dialog->UserDialog(tag, document, &answerText))) {
      if (events) kv::IgnoreFailed(events->OnErrorMessage(tag, kNoDtmDialogMessage), "OnErrorMessage");
      ClearErrorInfo();
      return i_BI_ABORT;
    }

    std::string schemaPath;
    // An unavailable schema path is no failure: the empty text makes ReadDialogAnswer load the
    // answer without setting one.
    if (FAILED(provider->get_SchemaPath(&schemaPath))) schemaPath.clear();
    const DialogAnswer answer = ReadDialogAnswer(answerText, schemaPath, inputVariable != nullptr);
    // Only a confirmed answer changes the input variable.
    if (!answer.confirmed) return i_BI_ABORT;
    if (inputVariable && answer.value) {
      // A password goes out masked; the mask coming back leaves the secret as it was.
      if (!(IsPasswordVariable(inputVariable) && IsMaskedPassword(*answer.value)))
        Check(inputVariable->put_ValueAsVariant(*answer.value));
    }
    return i_BI_SUCCESS;
  }

  // Throws when the tag cannot be read, unlike the dialog path in Show, which treats that as an
  // abort.
  static std::string SystemTag(IFdtModelProvider* provider) {
    std::string tag;
    Check(provider->get_systemTag(&tag));
    return tag;
  }

  // Null before Initialize and after Disconnect.
  ComPtr<IFdtModelProvider> modelProvider_;
};

}  // namespace

DialogAnswer ReadDialogAnswer(std::string_view answerText, const std::string& schemaPath, bool readValue) {
  clsXml answer;
  if (!schemaPath.empty()) answer.SetSchemaPath(schemaPath);
  kv::Discard(answer.TryLoad(answerText));
  DialogAnswer read;
  const std::vector<const xml::Element*> messages = answer.FindElements("FDTUserMessage");
  if (messages.empty()) return read;
  const std::string* resultMessage = messages.front()->FindAttribute("resultMessage");
  if (!resultMessage) throw AutomationError(E_FAIL, kSource, "The answer has no resultMessage");
  // The match is exact: any other text, such as buttonCancel, leaves the answer unconfirmed and
  // the value unread.
  read.confirmed = *resultMessage == "buttonOk";
  if (read.confirmed && readValue) read.value = AnsweredValue(answer);
  return read;
}

HRESULT MakeFdtDialogProvider(IUnknown* outer, REFIID iid, void** ppv) {
  return CreateComInstance<FdtDialogProvider>(outer, iid, ppv);
}

}  // namespace kv::fdtbusiness
