#pragma once
// clsFdtDialogProvider: carries the object model's user messages to the frame while the DTM must
// not open dialogs of its own. A message becomes an FDT user-message document (template
// FdtDialogMessage.xml) that the frame shows through IDtmDialog; a value entered there is written
// back into the input variable when the user confirmed with OK. Error messages go to
// IDtmEvents::OnErrorMessage instead. Answers IFdtDialogProvider and IDDGUI (of which only
// ShowUserMessage and Disconnect do work).

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

[[gnu::visibility("hidden")]] inline constexpr CLSID kFdtDialogProviderClassId =
    ::kv::MakeGuid("{6B0E2C1D-5F3A-4E8B-9C47-2D81A6F0B3E5}");
inline constexpr const char* kFdtDialogProviderProgId = "KvFdtBusiness.clsFdtDialogProvider";
inline constexpr const char* kFdtDialogProviderDescription = "clsFdtDialogProvider";
// The template of the user-message document, in the library's template folder.
inline constexpr const char* kFdtDialogTemplate = "FdtDialogMessage.xml";
inline constexpr const char* kNoDtmDialogMessage = "Parent Container doesn't support IDtmDialog interface";

// The frame's answer to a user-message document, as the dialog provider reads it.
struct DialogAnswer {
  bool confirmed = false;        // the user closed the dialog with OK
  std::optional<Variant> value;  // the value entered, when asked for and confirmed
};
// Reads an answer document (one that does not parse reads as no answer). Without an element
// FDTUserMessage the answer is not confirmed; one without resultMessage, or (with `readValue` and
// confirmed) one without the elements the value is read from, raises an AutomationError.
DialogAnswer ReadDialogAnswer(std::string_view answerText, const std::string& schemaPath, bool readValue);

// Creates a clsFdtDialogProvider and queries it for iid (the class factory's create function;
// no aggregation).
HRESULT MakeFdtDialogProvider(IUnknown* outer, REFIID iid, void** ppv);

}  // namespace kv::fdtbusiness
