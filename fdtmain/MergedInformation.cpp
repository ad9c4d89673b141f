// IDtmInformation::GetInformation. Once a sub device type is known the call goes to the
// instance's business object; before, the main object creates a temporary business object of every
// family in turn, asks it for its information document and joins the device types of all of them:
// the first document's head, the fdt:DtmDeviceType elements of every document in family order, and
// the last joined document's tail.

#include <string_view>

#include "fdtmain/CFDT12BO.h"
#include "fdtmain/FamilyRegistry.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtmain {

namespace {

constexpr std::string_view kOpeningMark = "<fdt:DtmDeviceType";
constexpr std::string_view kClosingMark = "</fdt:DtmDeviceType>";

// Joins `document` into `merged` (none while nothing was joined).
void Join(std::optional<std::string>& merged, const std::string& document) {
  if (!merged || merged->empty()) {
    merged = document;
    return;
  }
  const std::size_t opening = document.find(kOpeningMark);
  const std::size_t closing = merged->rfind(kClosingMark);
  if (opening == std::string::npos || closing == std::string::npos) return;  // left out
  merged->resize(closing + kClosingMark.size());
  merged->append(document, opening);
}

// A family's business object, asked for the first twelve places of the set. True when it exists.
bool CreateFamilyObject(const std::string& progId, BusinessInterfaces& family) {
  if (progId.empty()) return false;
  CLSID clsid;
  ComPtr<IDtm> dtm;
  if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDtm::kIid, dtm.ReleaseAndGetVoidAddressOf())) || !dtm) {
    ClearErrorInfo();
    return false;
  }
  family.Cache(dtm.Get(), kFamilyInterfaceCount);
  return true;
}

}  // namespace

HRESULT CFDT12BO::GetInformation(std::string* result) {
  if (!result) return E_POINTER;
  if (!subDeviceType_ || subDeviceType_->empty()) return GetMergedInformation(result);
  IDtmInformation* information = business_.Get<IDtmInformation>();
  if (!information) return S_OK;
  try {
    return information->GetInformation(result);
  } catch (...) {
    kv::IgnoreFailure();
    return S_OK;
  }
}

HRESULT CFDT12BO::GetMergedInformation(std::string* result) {
  HRESULT answer = E_FAIL;
  // The instance's own business object stays alive through this reference while its set is empty.
  ComPtr<IDtm> own(business_.Get<IDtm>());
  const std::optional<std::string> className = fdtClassName_;
  business_.Release();

  std::optional<std::string> merged;
  for (const Family& f : Families()) {
    BusinessInterfaces family;
    if (!CreateFamilyObject(f.progId, family) || environmentAccepted_ == VARIANT_FALSE) continue;
    std::string document;
    bool answered = false;
    if (IDtmInformation* information = family.Get<IDtmInformation>()) {
      try {
        answer = information->GetInformation(&document);
        answered = true;
      } catch (...) {
        kv::IgnoreFailure();
      }
    }
    if (IInternalFDT12Util* util = family.Get<IInternalFDT12Util>()) {
      try {
        kv::IgnoreFailed(util->PrepareForcedDestruction(), "PrepareForcedDestruction");
      } catch (...) {
        kv::IgnoreFailure();
      }
    }
    family.Release();
    if (answered) Join(merged, document);
  }

  if (merged)
    *result = std::move(*merged);
  else
    result->clear();
  fdtClassName_ = className;
  business_.Cache(own.Get());
  return answer;
}

}  // namespace kv::fdtmain
