#include "fdtmain/CFDT12BO.h"

#include "fdtmain/DtmDataText.h"
#include "fdtmain/FamilyRegistry.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/Utf16.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"
#include "platform/xml/XmlDocument.h"

namespace kv::fdtmain {

namespace {

// A text as the puts keep it: up to its first zero character.
std::string UpToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::optional<std::string> SubDeviceTypeOf(std::string_view document) {
  const std::size_t name = document.find("subDeviceType");
  if (name == std::string_view::npos) return std::nullopt;
  const std::size_t equals = document.find('=', name);
  if (equals == std::string_view::npos) return std::nullopt;
  const std::size_t quote = document.find_first_of("'\"", equals + 1);
  if (quote == std::string_view::npos) return std::nullopt;
  const std::size_t close = document.find(document[quote], quote + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(document.substr(quote + 1, close - quote - 1));
}

CFDT12BO::CFDT12BO() {
  // The information and the business object's configuration are XML read within the frame's next
  // calls: the parser's one-time set-up runs meanwhile.
  xml::PrepareInBackground();
}

CFDT12BO::~CFDT12BO() {
  xml::FinishPreparation();
  business_.Release();
  IFdtContainer* container = container_.Detach();
  if (container) {
    try {
      container->Release();
    } catch (...) {
      kv::IgnoreFailure();
    }
  }
}

HRESULT CFDT12BO::OnQueryInterface(REFIID iid, void** ppv) {
  if (iid == IUnknown::kIid) {
    *ppv = GetUnknown();
    AddRef();
    return S_OK;
  }
  if (iid == kIidDispatch) {
    *ppv = static_cast<IFDT12BO*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IPersist::kIid) {
    *ppv = static_cast<IPersist*>(static_cast<IPersistPropertyBag*>(this));
    AddRef();
    return S_OK;
  }
  // The private-data interface is the main object's way to its business object, not one of the
  // DTM's: the frame never gets it, so the object's identity and interface set stay its own.
  if (iid == IInternalFDT12Util::kIid) return E_NOINTERFACE;
  const bool held = EnsureBusinessObject();
  // The own table answers alone while no business object is held, and always for its own ids.
  if (!held || MainObjectInterfaces::Contains(iid)) return S_FALSE;
  ComPtr<IUnknown> fromBusiness;
  HRESULT hr = E_NOINTERFACE;
  try {
    hr = business_.Get<IDtm>()->QueryInterface(iid, fromBusiness.ReleaseAndGetVoidAddressOf());
  } catch (...) {
    kv::IgnoreFailure();
    hr = E_NOINTERFACE;
  }
  if (FAILED(hr) || !fromBusiness || iid == IPersistStream::kIid) return E_NOINTERFACE;
  *ppv = fromBusiness.Detach();
  return S_OK;
}

// ---------------------------------------------------------------- the business object

void CFDT12BO::LookupProgId() {
  if (!subDeviceType_ || subDeviceType_->empty()) return;
  if (auto progId = FindBusinessProgId(*subDeviceType_)) fdtClassName_ = std::move(*progId);
}

bool CFDT12BO::EnsureBusinessObject() {
  if (!business_.Held()) {
    LookupProgId();
    if (fdtClassName_ && !fdtClassName_->empty()) {
      CLSID clsid;
      ComPtr<IDtm> dtm;
      if (SUCCEEDED(CLSIDFromProgID(*fdtClassName_, &clsid)) &&
          SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDtm::kIid, dtm.ReleaseAndGetVoidAddressOf())) &&
          dtm) {
        business_.Cache(dtm.Get());
        if (container_) {
          VARIANT_BOOL accepted = environmentAccepted_;
          try {
            const HRESULT hr =
                business_.Get<IDtm>()->Environment(systemTag_.value_or(std::string()), container_.Get(), &accepted);
            if (FAILED(hr)) kv::IgnoreFailure("the business object's Environment failed: " + std::to_string(hr));
          } catch (...) {
            kv::IgnoreFailure();
          }
          environmentAccepted_ = accepted;
        }
      } else {
        ClearErrorInfo();  // a family that cannot be created is not reported
      }
    }
  }
  return business_.Held() && environmentAccepted_ != VARIANT_FALSE;
}

bool CFDT12BO::ParseSubDeviceType(const std::string& deviceType) {
  auto found = SubDeviceTypeOf(deviceType);
  if (!found) return false;
  subDeviceType_ = std::move(*found);
  return true;
}

bool CFDT12BO::TellFrame(const std::function<HRESULT(IDtmEvents*)>& send) {
  if (!container_) return false;
  const auto events = QueryAs<IDtmEvents>(container_.Get());
  if (events) {
    try {
      kv::IgnoreFailed(send(events.Get()), "the event");
    } catch (...) {
      kv::IgnoreFailure();
    }
  }
  return true;
}

void CFDT12BO::TellRestoreFailure() {
  const std::string message = RestoreFailureMessage();
  const auto tell = [&](IDtmEvents* events) {
    return events->OnErrorMessage(systemTag_.value_or(std::string()), message);
  };
  restoreFailureUntold_ = !TellFrame(tell);
}

std::string CFDT12BO::RestoreFailureMessage() const {
  return restoreFailureReason_.empty() ? std::string(kRestoreFailedMessage)
                                       : std::string(kRestoreFailedMessage) + "\r\n" + restoreFailureReason_;
}

HRESULT CFDT12BO::RefuseLoad(REFIID iid, HRESULT hr, const std::string& reason) {
  restoreFailureReason_ = reason;
  TellRestoreFailure();
  return ReportError(hr, kVersionIndependentProgId, RestoreFailureMessage(), iid);
}

// ---------------------------------------------------------------- IDtm::Environment

HRESULT CFDT12BO::Environment(const std::string& systemTag, IFdtContainer* container, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  systemTag_ = systemTag;
  container_ = container;
  if (restoreFailureUntold_) {
    // The load came before the container: the frame hears of its failure now, and this DTM has
    // nothing to run.
    TellRestoreFailure();
    return S_OK;
  }
  if (!EnsureBusinessObject()) {
    *result = VARIANT_TRUE;
    return S_OK;
  }
  try {
    return business_.Get<IDtm>()->Environment(systemTag, container, result);
  } catch (...) {
    kv::IgnoreFailure();
    return S_OK;
  }
}

// ---------------------------------------------------------------- IFDT12BO

HRESULT CFDT12BO::get_MajorVersion(int32_t* value) {
  if (!value) return E_POINTER;
  *value = majorVersion_;
  return S_OK;
}

HRESULT CFDT12BO::put_MajorVersion(int32_t value) {
  majorVersion_ = value;
  return S_OK;
}

HRESULT CFDT12BO::get_MinorVersion(int32_t* value) {
  if (!value) return E_POINTER;
  *value = minorVersion_;
  return S_OK;
}

HRESULT CFDT12BO::put_MinorVersion(int32_t value) {
  minorVersion_ = value;
  return S_OK;
}

HRESULT CFDT12BO::get_FDTClassName(std::string* value) {
  if (!value) return E_POINTER;
  *value = fdtClassName_.value_or(std::string());
  return S_OK;
}

HRESULT CFDT12BO::put_FDTClassName(const std::string& value) {
  fdtClassName_ = UpToZero(value);
  return S_OK;
}

HRESULT CFDT12BO::get_SubDeviceType(std::string* value) {
  if (!value) return E_POINTER;
  *value = subDeviceType_.value_or(std::string());
  return S_OK;
}

HRESULT CFDT12BO::put_SubDeviceType(const std::string& value) {
  subDeviceType_ = UpToZero(value);
  return S_OK;
}

HRESULT CFDT12BO::get_InternalDtmData(std::string* value) {
  if (!value) return E_POINTER;
  value->clear();
  if (!business_.Held()) {
    *value = Utf8FromUtf16(EncodeDtmData({}).substr(0, 1), Surrogates::Keep);  // the header alone
    return S_OK;
  }
  IInternalFDT12Util* util = business_.Get<IInternalFDT12Util>();
  if (!util) return S_OK;
  Variant buffer;
  try {
    // A business object that fails to give its data fails the save: an empty text in its place
    // would be a saved DTM that can never load.
    if (const HRESULT hr = util->GetPersistentData(&buffer); FAILED(hr)) return hr;
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
  if (buffer.Type() != (VT_ARRAY | VT_UI1)) return S_OK;
  const auto bytes = buffer.Array().Bytes();
  *value = Utf8FromUtf16(EncodeDtmData(bytes), Surrogates::Keep);
  return S_OK;
}

std::optional<std::vector<uint8_t>> PrivateDataOf(const std::string& dtmDataText) {
  // Every unit travels as its code point; a sequence that would not come back the same is damage,
  // not a unit to guess at: a byte that starts no sequence, or a high and a low surrogate each in
  // its own three-byte form (written, they become one four-byte sequence).
  std::u16string units;
  units.reserve(dtmDataText.size());
  const auto isHigh = [](char32_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  for (std::size_t i = 0; i < dtmDataText.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8At(dtmDataText, i, cp, Surrogates::Keep);
    if (length == 0) return std::nullopt;
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      if (cp >= 0xDC00 && cp <= 0xDFFF && !units.empty() && isHigh(units.back())) return std::nullopt;
      units.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return DecodeDtmData(units);
}

HRESULT CFDT12BO::RestorePrivateData(const std::optional<std::vector<uint8_t>>& data, REFIID iid) {
  if (!data) return RefuseLoad(iid);
  const bool held = business_.Held();
  const std::optional<std::string> progId = fdtClassName_;  // the family search may replace it
  const VARIANT_BOOL accepted = environmentAccepted_;
  HRESULT hr = E_FAIL;
  if (EnsureBusinessObject()) {
    if (IInternalFDT12Util* util = business_.Get<IInternalFDT12Util>()) {
      try {
        hr = util->SetPersistentData(Variant(SafeArray::FromBytes(*data)));
      } catch (...) {
        kv::IgnoreFailure();
        hr = E_FAIL;
      }
    }
  }
  if (hr == S_OK) {
    restoreFailureUntold_ = false;
    return S_OK;
  }
  // A reason the business object gives goes to the frame with the message.
  std::string reason;
  if (hr == IInternalFDT12Util::kRefusedWithReason)
    if (const std::optional<ErrorRecord> record = GetErrorInfo()) reason = record->description;
  // Refused: what was before comes back. A business object made for this restore goes again; one
  // held before stays, and the business object changes nothing when it refuses.
  if (!held) {
    business_.Release();
    environmentAccepted_ = accepted;
  }
  fdtClassName_ = progId;
  if (hr == E_UNEXPECTED) return ReportError(E_UNEXPECTED, kVersionIndependentProgId, kAlreadyInitialisedMessage, iid);
  return RefuseLoad(iid, E_FAIL, reason);
}

HRESULT CFDT12BO::put_InternalDtmData(const std::string& value) {
  return RestorePrivateData(PrivateDataOf(value), IFDT12BO::kIid);
}

}  // namespace kv::fdtmain
