// The FDT methods of the main object: each makes sure the business object exists and hands the
// frame's call, arguments and out pointer unchanged, to the same method of the business object.
// One table says, per method, how its out is prepared and what it answers without a business
// object; one forwarder applies it.

#include <tuple>
#include <type_traits>

#include "fdtmain/CFDT12BO.h"
#include "platform/text/CountedText.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtmain {

namespace {

// Applied by Forward before it asks for the business object, so the early exits after that leave
// the out in this state.
enum class OutKind {
  Cleared,  // set to False (a text to empty) before anything else
  Kept,     // left as the frame passed it until the business object writes it
  None,     // the method has no out
};

// Read only when EnsureBusinessObject fails. A business object that lacks the wanted interface is
// a different case, which Forward answers with an error code of its own.
enum class Without {
  Ok,          // S_OK, the out as prepared
  OkTrue,      // S_OK with the out True
  Unexpected,  // E_UNEXPECTED
};

}  // namespace

// One row of the table. It has no effect on the call itself: once the business object is reached,
// its HRESULT and whatever it writes to the out are the answer.
struct CFDT12BO::Rule {
  OutKind out;
  Without without;
};

namespace {

using Rule = CFDT12BO::Rule;

// IDtm (Environment, InitNew and PrepareToRelease have steps of their own)
constexpr Rule kInitNew{OutKind::Cleared, Without::Unexpected};
// As with InitNew, the frame gets an error code here and not just False.
constexpr Rule kConfig{OutKind::Cleared, Without::Unexpected};
// S_OK with False: the frame can tell from the out alone that nothing was done.
constexpr Rule kSetCommunication{OutKind::Cleared, Without::Ok};
// PrepareToRelease checks for the business object itself first, so this answer counts only if the
// second check, inside Forward, fails.
constexpr Rule kPrepareToRelease{OutKind::Cleared, Without::Ok};
constexpr Rule kPrepareToReleaseCommunication{OutKind::Cleared, Without::Ok};
constexpr Rule kReleaseCommunication{OutKind::Cleared, Without::Ok};
// The only rule that reports success without a business object: the out is cleared to False first
// and then set to True.
constexpr Rule kPrepareToDelete{OutKind::Cleared, Without::OkTrue};
constexpr Rule kSetLanguage{OutKind::Cleared, Without::Ok};
// The out is a text here, so without a business object the frame gets S_OK and an empty string.
constexpr Rule kGetFunctions{OutKind::Cleared, Without::Ok};
constexpr Rule kInvokeFunctionRequest{OutKind::Cleared, Without::Ok};
constexpr Rule kPrivateDialogEnabled{OutKind::Cleared, Without::Ok};
// IDtmActiveXInformation
constexpr Rule kGetActiveXGuid{OutKind::Kept, Without::Ok};
// Kept means that S_OK does not prove the text was written: without a business object the frame
// finds its own old value in it.
constexpr Rule kGetActiveXProgId{OutKind::Kept, Without::Ok};
// IDtmChannel
constexpr Rule kGetChannels{OutKind::Kept, Without::Ok};
// IDtmDiagnosis
constexpr Rule kVerify{OutKind::Cleared, Without::Ok};
constexpr Rule kInitCompare{OutKind::Cleared, Without::Ok};
constexpr Rule kCompare{OutKind::Cleared, Without::Ok};
constexpr Rule kReleaseCompare{OutKind::Cleared, Without::Ok};
// IDtmDocumentation
constexpr Rule kGetDocumentation{OutKind::Kept, Without::Ok};
// IDtmImportExport (the header steps come first)
constexpr Rule kImportExport{OutKind::Cleared, Without::Ok};
// IDtmOnlineDiagnosis
constexpr Rule kOnlineCompare{OutKind::Kept, Without::Ok};
constexpr Rule kGetDeviceStatus{OutKind::Kept, Without::Ok};
// IDtmOnlineParameter
constexpr Rule kCancelAction{OutKind::Cleared, Without::Ok};
constexpr Rule kDownloadRequest{OutKind::Cleared, Without::Ok};
constexpr Rule kUploadRequest{OutKind::Cleared, Without::Ok};
// IDtmParameter
constexpr Rule kGetParameters{OutKind::Kept, Without::Ok};
// Unlike GetParameters, whose text is kept, this out is a flag and starts as False.
constexpr Rule kSetParameters{OutKind::Cleared, Without::Ok};
// IFdtEvents
constexpr Rule kFdtEvent{OutKind::None, Without::Ok};
// The one method of IFdtEvents that has an out, hence a rule apart from kFdtEvent.
constexpr Rule kOnUnlockDataSet{OutKind::Cleared, Without::Ok};
// IFdtCommunicationEvents
constexpr Rule kCommunicationEvent{OutKind::None, Without::Unexpected};

// Handles flags and texts only; any other out type is left untouched, so Cleared would have no
// effect on the pointer out of GetChannels. The constexpr branches also let Forward compile for
// calls without an out.
template <class Out>
void Clear(Out* out) {
  if constexpr (std::is_same_v<Out, VARIANT_BOOL>)
    *out = VARIANT_FALSE;
  else if constexpr (std::is_same_v<Out, std::string>)
    out->clear();
}

// Calls that have no out pass this.
constexpr std::nullptr_t* kNoOut = nullptr;

}  // namespace

template <class I, class Out, class Call>
HRESULT CFDT12BO::Forward(const Rule& rule, Out* out, Call&& call) {
  // Tested first, so a call with a null out neither asks for a business object nor changes
  // anything.
  if (rule.out != OutKind::None && !out) return E_POINTER;
  if (rule.out == OutKind::Cleared) Clear(out);
  if (!EnsureBusinessObject()) {
    switch (rule.without) {
      case Without::Ok: return S_OK;
      case Without::OkTrue:
        // Compiled only for a flag; with a pointer or nullptr_t as Out the assignment would not
        // compile.
        if constexpr (std::is_same_v<Out, VARIANT_BOOL>) *out = VARIANT_TRUE;
        return S_OK;
      case Without::Unexpected: return E_UNEXPECTED;
    }
  }
  // Null when the business object does not offer the interface. The rule's Without does not apply
  // then: PrepareToDelete ends with E_FAIL and False, not with S_OK and True, and the
  // communication events answer E_NOTIMPL.
  I* target = business_.Get<I>();
  if (!target) return std::is_same_v<I, IFdtCommunicationEvents> ? E_NOTIMPL : E_FAIL;
  try {
    return call(target);
  } catch (...) {
    // No C++ exception from the call may pass on to the frame, so it ends here as E_FAIL. The out
    // keeps what was written to it before the throw.
    kv::IgnoreFailure();
    return E_FAIL;
  }
}

// ---------------------------------------------------------------- IDtm

HRESULT CFDT12BO::InitNew(const std::string& deviceType, VARIANT_BOOL* result) {
  // Checked here as well as in Forward, because the out is written before Forward runs.
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Parsing comes first, so a device type that cannot be parsed gives S_OK with False and asks for
  // no business object. One that parses but finds no business object gives E_UNEXPECTED.
  if (!ParseSubDeviceType(deviceType)) return S_OK;  // nothing is forwarded
  return Forward<IDtm>(kInitNew, result, [&](IDtm* bo) { return bo->InitNew(deviceType, result); });
}

HRESULT CFDT12BO::Config(const std::string& userInformation, VARIANT_BOOL* result) {
  return Forward<IDtm>(kConfig, result, [&](IDtm* bo) { return bo->Config(userInformation, result); });
}

// The communication pointer is passed on as it comes, null included; no reference to it is taken
// or kept here.
HRESULT CFDT12BO::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) {
  return Forward<IDtm>(kSetCommunication, result,
                       [&](IDtm* bo) { return bo->SetCommunication(communication, result); });
}

HRESULT CFDT12BO::PrepareToRelease(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Checked ahead of Forward because this answer needs a call back to the frame, which no Without
  // value can express. A missing system tag is reported as an empty text, and the result stays
  // False when the frame could not be told.
  if (!EnsureBusinessObject()) {
    // Without a business object the main object is ready at once, when the frame is there to hear it.
    if (TellFrame([&](IDtmEvents* events) { return events->OnPreparedToRelease(systemTag_.value_or(std::string())); }))
      *result = VARIANT_TRUE;
    return S_OK;
  }
  // Forward clears the out and checks for the business object once more; only the call itself is
  // new.
  return Forward<IDtm>(kPrepareToRelease, result, [&](IDtm* bo) { return bo->PrepareToRelease(result); });
}

HRESULT CFDT12BO::PrepareToReleaseCommunication(VARIANT_BOOL* result) {
  return Forward<IDtm>(kPrepareToReleaseCommunication, result,
                       [&](IDtm* bo) { return bo->PrepareToReleaseCommunication(result); });
}

HRESULT CFDT12BO::ReleaseCommunication(VARIANT_BOOL* result) {
  return Forward<IDtm>(kReleaseCommunication, result, [&](IDtm* bo) { return bo->ReleaseCommunication(result); });
}

// True has two sources: the business object's own consent, or the absence of any business object.
HRESULT CFDT12BO::PrepareToDelete(VARIANT_BOOL* result) {
  return Forward<IDtm>(kPrepareToDelete, result, [&](IDtm* bo) { return bo->PrepareToDelete(result); });
}

HRESULT CFDT12BO::SetLanguage(int32_t languageId, VARIANT_BOOL* result) {
  return Forward<IDtm>(kSetLanguage, result, [&](IDtm* bo) { return bo->SetLanguage(languageId, result); });
}

HRESULT CFDT12BO::GetFunctions(const std::string& operationState, std::string* result) {
  return Forward<IDtm>(kGetFunctions, result, [&](IDtm* bo) { return bo->GetFunctions(operationState, result); });
}

HRESULT CFDT12BO::InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                        VARIANT_BOOL* result) {
  return Forward<IDtm>(kInvokeFunctionRequest, result,
                       [&](IDtm* bo) { return bo->InvokeFunctionRequest(invokeId, functionCall, result); });
}

HRESULT CFDT12BO::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) {
  return Forward<IDtm>(kPrivateDialogEnabled, result,
                       [&](IDtm* bo) { return bo->PrivateDialogEnabled(enabled, result); });
}

// ---------------------------------------------------------------- IDtmActiveXInformation, IDtmChannel

HRESULT CFDT12BO::GetActiveXGuid(const std::string& functionCall, std::string* result) {
  return Forward<IDtmActiveXInformation>(
      kGetActiveXGuid, result, [&](IDtmActiveXInformation* bo) { return bo->GetActiveXGuid(functionCall, result); });
}

HRESULT CFDT12BO::GetActiveXProgId(const std::string& functionCall, std::string* result) {
  return Forward<IDtmActiveXInformation>(kGetActiveXProgId, result, [&](IDtmActiveXInformation* bo) {
    return bo->GetActiveXProgId(functionCall, result);
  });
}

// The collection pointer goes from the business object straight to the frame; no reference is
// added or released on the way.
HRESULT CFDT12BO::GetChannels(ChannelCollectionFdtView** channels) {
  return Forward<IDtmChannel>(kGetChannels, channels, [&](IDtmChannel* bo) { return bo->GetChannels(channels); });
}

// ---------------------------------------------------------------- IDtmDiagnosis, IDtmDocumentation

HRESULT CFDT12BO::Verify(VARIANT_BOOL* result) {
  return Forward<IDtmDiagnosis>(kVerify, result, [&](IDtmDiagnosis* bo) { return bo->Verify(result); });
}

HRESULT CFDT12BO::InitCompare(const std::string& systemTag, VARIANT_BOOL* result) {
  return Forward<IDtmDiagnosis>(kInitCompare, result,
                                [&](IDtmDiagnosis* bo) { return bo->InitCompare(systemTag, result); });
}

// Shares its name with the online Compare, which takes a text. The out type picks the overload,
// and the interface given to Forward picks the matching method of the business object.
HRESULT CFDT12BO::Compare(VARIANT_BOOL* result) {
  return Forward<IDtmDiagnosis>(kCompare, result, [&](IDtmDiagnosis* bo) { return bo->Compare(result); });
}

HRESULT CFDT12BO::ReleaseCompare(VARIANT_BOOL* result) {
  return Forward<IDtmDiagnosis>(kReleaseCompare, result, [&](IDtmDiagnosis* bo) { return bo->ReleaseCompare(result); });
}

HRESULT CFDT12BO::GetDocumentation(const std::string& functionCall, std::string* result) {
  return Forward<IDtmDocumentation>(kGetDocumentation, result,
                                    [&](IDtmDocumentation* bo) { return bo->GetDocumentation(functionCall, result); });
}

// ---------------------------------------------------------------- IDtmImportExport

HRESULT CFDT12BO::Import(IStream* stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // A null stream is no error: the frame gets S_OK with False, and no business object is asked
  // for.
  if (!stream) return S_OK;
  uint32_t major = 0, minor = 0;
  std::optional<std::string> subDeviceType, className;
  // The order must mirror Export: major, minor, sub device type, class name. Each step runs only
  // after an exact S_OK, so S_FALSE from a short read also stops the chain and is returned as it
  // is.
  HRESULT hr = ReadUInt32(stream, &major);
  if (hr == S_OK) hr = ReadUInt32(stream, &minor);
  if (hr == S_OK) hr = ReadCountedText(stream, &subDeviceType);
  // Read although its value is dropped, because the stream must stand behind it when the business
  // object starts to read its own part.
  if (hr == S_OK) hr = ReadCountedText(stream, &className);
  if (hr != S_OK) return hr;  // a header cut short changes nothing
  // The header's values stand while the business object imports (the family is looked up again
  // from the imported sub device type, the imported ProgID is dropped); they stay only when it
  // takes the import. Otherwise the object is as it was, a business object made for it released.
  const bool held = business_.Held();
  // Saved along with the fields, since the flag belongs to the business object in use and must go
  // back if one made during this import is released.
  const VARIANT_BOOL accepted = environmentAccepted_;
  auto before = std::make_tuple(majorVersion_, minorVersion_, subDeviceType_, fdtClassName_);
  std::tie(majorVersion_, minorVersion_, subDeviceType_, fdtClassName_) =
      std::make_tuple(static_cast<int32_t>(major), static_cast<int32_t>(minor), std::move(subDeviceType), std::nullopt);
  hr = Forward<IDtmImportExport>(kImportExport, result,
                                 [&](IDtmImportExport* bo) { return bo->Import(stream, result); });
  // Anything but S_OK with a result other than False is a refusal. That includes finding no
  // business object for the imported type, which Forward reports as S_OK with False. The stream is
  // not wound back.
  if (hr == S_OK && *result != VARIANT_FALSE) return hr;
  std::tie(majorVersion_, minorVersion_, subDeviceType_, fdtClassName_) = std::move(before);
  // Only a business object that came into being during this import is released; one held before
  // stays in place with its flag.
  if (!held) {
    business_.Release();
    environmentAccepted_ = accepted;
  }
  return hr;
}

HRESULT CFDT12BO::Export(IStream* stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!stream) return S_OK;
  // The cast keeps the bits, and Import casts back: a version of -1 is written as 0xFFFFFFFF and
  // read as -1 again.
  HRESULT hr = WriteUInt32(stream, static_cast<uint32_t>(majorVersion_));
  if (hr == S_OK) hr = WriteUInt32(stream, static_cast<uint32_t>(minorVersion_));
  if (hr == S_OK) hr = WriteCountedText(stream, subDeviceType_);
  if (hr == S_OK) hr = WriteCountedText(stream, fdtClassName_);
  // The business object must append its data behind a complete header, so it is not called after a
  // failed write. What was already written stays in the stream.
  if (hr != S_OK) return hr;
  // Without a business object this gives S_OK with False, though the header is already in the
  // stream; the frame has to look at the result.
  return Forward<IDtmImportExport>(kImportExport, result,
                                   [&](IDtmImportExport* bo) { return bo->Export(stream, result); });
}

// ---------------------------------------------------------------- IDtmOnlineDiagnosis, IDtmOnlineParameter,
// IDtmParameter

HRESULT CFDT12BO::Compare(std::string* result) {
  return Forward<IDtmOnlineDiagnosis>(kOnlineCompare, result,
                                      [&](IDtmOnlineDiagnosis* bo) { return bo->Compare(result); });
}

// The text is kept, so on E_FAIL too it may still hold what the frame passed in.
HRESULT CFDT12BO::GetDeviceStatus(std::string* result) {
  return Forward<IDtmOnlineDiagnosis>(kGetDeviceStatus, result,
                                      [&](IDtmOnlineDiagnosis* bo) { return bo->GetDeviceStatus(result); });
}

HRESULT CFDT12BO::CancelAction(const std::string& invokeId, VARIANT_BOOL* result) {
  return Forward<IDtmOnlineParameter>(kCancelAction, result,
                                      [&](IDtmOnlineParameter* bo) { return bo->CancelAction(invokeId, result); });
}

// The invoke id is handed on and not recorded here; matching it to a later answer is left to the
// business object and the frame.
HRESULT CFDT12BO::DownloadRequest(const std::string& invokeId, const std::string& parameterPath, VARIANT_BOOL* result) {
  return Forward<IDtmOnlineParameter>(kDownloadRequest, result, [&](IDtmOnlineParameter* bo) {
    return bo->DownloadRequest(invokeId, parameterPath, result);
  });
}

HRESULT CFDT12BO::UploadRequest(const std::string& invokeId, const std::string& parameterPath, VARIANT_BOOL* result) {
  return Forward<IDtmOnlineParameter>(kUploadRequest, result, [&](IDtmOnlineParameter* bo) {
    return bo->UploadRequest(invokeId, parameterPath, result);
  });
}

HRESULT CFDT12BO::GetParameters(const std::string& parameterPath, std::string* result) {
  return Forward<IDtmParameter>(kGetParameters, result,
                                [&](IDtmParameter* bo) { return bo->GetParameters(parameterPath, result); });
}

HRESULT CFDT12BO::SetParameters(const std::string& parameterPath, const std::string& xmlDocument,
                                VARIANT_BOOL* result) {
  return Forward<IDtmParameter>(
      kSetParameters, result, [&](IDtmParameter* bo) { return bo->SetParameters(parameterPath, xmlDocument, result); });
}

// ---------------------------------------------------------------- IFdtEvents, IFdtCommunicationEvents

HRESULT CFDT12BO::OnChildParameterChanged(const std::string& systemTag) {
  // With no out there is neither a null check nor a clearing. Without a business object the event
  // is dropped and answered with S_OK.
  return Forward<IFdtEvents>(kFdtEvent, kNoOut, [&](IFdtEvents* bo) { return bo->OnChildParameterChanged(systemTag); });
}

HRESULT CFDT12BO::OnParameterChanged(const std::string& systemTag, const std::string& parameter) {
  return Forward<IFdtEvents>(kFdtEvent, kNoOut,
                             [&](IFdtEvents* bo) { return bo->OnParameterChanged(systemTag, parameter); });
}

HRESULT CFDT12BO::OnLockDataSet(const std::string& systemTag, const std::string& userName) {
  return Forward<IFdtEvents>(kFdtEvent, kNoOut, [&](IFdtEvents* bo) { return bo->OnLockDataSet(systemTag, userName); });
}

// False with S_OK can mean either that the business object answered so or that there is none.
HRESULT CFDT12BO::OnUnlockDataSet(const std::string& systemTag, const std::string& userName, VARIANT_BOOL* result) {
  return Forward<IFdtEvents>(kOnUnlockDataSet, result,
                             [&](IFdtEvents* bo) { return bo->OnUnlockDataSet(systemTag, userName, result); });
}

// This and the three responses below have no out to carry a False, so a missing business object
// shows only as E_UNEXPECTED, and one without this interface as E_NOTIMPL.
HRESULT CFDT12BO::OnAbort(const std::string& communicationReference) {
  return Forward<IFdtCommunicationEvents>(
      kCommunicationEvent, kNoOut, [&](IFdtCommunicationEvents* bo) { return bo->OnAbort(communicationReference); });
}

HRESULT CFDT12BO::OnConnectResponse(const std::string& invokeId, const std::string& response) {
  return Forward<IFdtCommunicationEvents>(kCommunicationEvent, kNoOut, [&](IFdtCommunicationEvents* bo) {
    return bo->OnConnectResponse(invokeId, response);
  });
}

HRESULT CFDT12BO::OnDisconnectResponse(const std::string& invokeId, const std::string& response) {
  return Forward<IFdtCommunicationEvents>(kCommunicationEvent, kNoOut, [&](IFdtCommunicationEvents* bo) {
    return bo->OnDisconnectResponse(invokeId, response);
  });
}

// The response text is passed on unparsed, and the HRESULT of the business object goes back to the
// caller unchanged.
HRESULT CFDT12BO::OnTransactionResponse(const std::string& invokeId, const std::string& response) {
  return Forward<IFdtCommunicationEvents>(kCommunicationEvent, kNoOut, [&](IFdtCommunicationEvents* bo) {
    return bo->OnTransactionResponse(invokeId, response);
  });
}

}  // namespace kv::fdtmain
