/*
 * Carries numbered errors between C++ exceptions and HRESULTs. RaiseError completes a number with
 * source and description and throws it as a BRVError. The two Report functions turn a caught
 * exception into an HRESULT, with its texts normally left in the error record, from which
 * ThrowIfFailed rebuilds the exception on the calling side.
 */
#include "paramcontrols/BRVErrors.h"

#include <new>

#include "paramcontrols/BRVTypes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/GuiServices.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::brv {

namespace {

constexpr const char* kLibrary = "KvParamControls";

struct NumberText {
  int32_t number;
  const char* text;
};

constexpr NumberText kLibraryTexts[] = {
    {kErrNotInitialized, "Object is not initialized."},
    {kErrAlreadyInitialized, "Object is already initialized."},
    {kErrNotInCollection, "Object not in collection."},
    {kErrSetAtRunTime, "Let/Set not supported at run time."},
    {kErrSetAtDesignTime, "Let/Set not supported at design time."},
    {kErrGetAtRunTime, "Get not supported at run time."},
    {kErrGetAtDesignTime, "Get not supported at design time."},
};

constexpr NumberText kRunTimeTexts[] = {
    {kErrInvalidCall, "Invalid procedure call or argument"},
    {kErrOverflow, "Overflow"},
    {kErrSubscript, "Subscript out of range"},
    {kErrTypeMismatch, "Type mismatch"},
    {kErrObjectNotSet, "Object variable or With block variable not set"},
    {kErrInvalidUseOfNull, "Invalid use of Null"},
    {kErrInvalidPropertyValue, "Invalid property value"},
    {kErrNoArrayElement, "Control array element doesn't exist"},
    {kErrCannotRemove, "Can't unload controls created at design time"},
    {457, "This key is already associated with an element of this collection"},
};

}  // namespace

std::optional<std::string> GetErrorText(int32_t number) {
  for (const NumberText& t : kLibraryTexts)
    if (t.number == number) return std::string(t.text);
  return std::nullopt;
}

std::string RunTimeErrorText(int32_t number) {
  for (const NumberText& t : kRunTimeTexts)
    if (t.number == number) return t.text;
  return "Application-defined or object-defined error";
}

void RaiseError(int32_t number, std::optional<std::string> source, std::optional<std::string> description) {
  // Library texts win over run-time texts. The second lookup ends in a general sentence for
  // unknown numbers, so description is set by the time it is dereferenced.
  if (!description) description = GetErrorText(number);
  if (!description) description = RunTimeErrorText(number);
  throw BRVError(number, source ? std::move(*source) : std::string(kLibrary), std::move(*description));
}

HRESULT HResultOfError(int32_t number) {
  // A negative number already is an HRESULT and passes unchanged. Others keep their low 16 bits: 9
  // becomes 0x800A0009.
  if (number < 0) return number;
  return static_cast<HRESULT>(0x800A0000u | (static_cast<uint32_t>(number) & 0xFFFFu));
}

int32_t ErrorNumberOf(HRESULT hr) {
  // Undoes HResultOfError: 0x800A0009 gives 9. Other codes, such as E_FAIL, stay whole and
  // negative, so they survive another round trip.
  if ((static_cast<uint32_t>(hr) & 0xFFFF0000u) == 0x800A0000u) return int32_t(uint32_t(hr) & 0xFFFFu);
  return hr;
}

void ShowError(const BRVError& error) {
  kv::gui::MessageBoxRequest request;
  request.text = "Error " + std::to_string(error.Number()) + " from " + error.Source() + ": " + error.Description();
  request.style = kv::gui::MB_OK | kv::gui::MB_ICONSTOP;
  kv::Discard(kv::gui::Ui().MessageBox(request));
}

void ThrowIfFailed(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  const auto record = kv::GetErrorInfo();
  const int32_t number = ErrorNumberOf(hr);
  // Without a record both arguments are empty, and RaiseError falls back to the library name and
  // the number's own text.
  RaiseError(number, record ? std::optional<std::string>(record->source) : std::nullopt,
             record ? std::optional<std::string>(record->description) : std::nullopt);
}

namespace detail {

HRESULT ReportBRVError(const BRVError& e) noexcept {
  try {
    // Storing the texts may throw, and an exception leaving a noexcept function ends the process.
    // The caller still gets the number if the texts are lost.
    kv::SetErrorInfo(e.Source(), e.Description());
  } catch (...) {
    kv::IgnoreFailure();
  }
  return HResultOfError(e.Number());
}

HRESULT ReportOtherError(const std::exception* e) noexcept {
  // A null e fails this cast too and is reported below as "unexpected error". Memory exhaustion
  // returns at once, leaving the error record as it was.
  if (dynamic_cast<const std::bad_alloc*>(e)) return E_OUTOFMEMORY;
  try {
    kv::SetErrorInfo(kLibrary, e ? e->what() : "unexpected error");
  } catch (...) {
    kv::IgnoreFailure();
  }
  return E_FAIL;
}

}  // namespace detail

}  // namespace kv::brv
