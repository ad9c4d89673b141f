// IDtmDiagnosis: the offline compare with a second DTM of the project, obtained through the
// frame's topology and held from InitCompare to ReleaseCompare, and the verify of the data set.

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/MemberAnswers.h"
#include "fdtbusiness/fdtxml/Diagnosis.h"
#include "fdtbusiness/fdtxml/OfflineCompare.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

namespace {

// Gives the second DTM back to the frame unless the compare took it over.
class ObtainedDtm {
public:
  ObtainedDtm(IFdtTopology* topology, std::string tag) : topology_(topology), tag_(std::move(tag)) {}
  ~ObtainedDtm() {
    // Runs on every way out of InitCompare, also when an error is thrown, so a failing release is
    // only noted and the first result stands.
    if (!kept_) {
      VARIANT_BOOL released = VARIANT_FALSE;
      kv::IgnoreFailed(topology_->ReleaseDtmForSystemTag(tag_, &released), "ReleaseDtmForSystemTag");
    }
  }
  ObtainedDtm(const ObtainedDtm&) = delete;
  ObtainedDtm& operator=(const ObtainedDtm&) = delete;
  void Keep() { kept_ = true; }

private:
  // Not counted here: InitCompare declares its own reference before the ObtainedDtm, so that
  // reference is released after this destructor has run.
  IFdtTopology* topology_;
  std::string tag_;
  bool kept_ = false;
};

}  // namespace

// Gets the second DTM from the frame, finds the compare menu of both devices and hands both
// contexts and menus to a new diagnosis component. A call that is not allowed, a compare already
// held or a DTM that cannot be used gives S_OK with a false result; failures after that return
// their HRESULT.
HRESULT clsFDT12BusinessObject::InitCompare(const std::string& systemTag, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!IsDiagnosisAllowed(fdtState_, userRole_, container_.Get(), systemTag_) || diagnosis_) return S_OK;
  ComPtr<IFdtTopology> topology = QueryAs<IFdtTopology>(container_.Get());
  if (!topology) return S_OK;
  ComPtr<IUnknown> dtm;
  if (FAILED(topology->GetDtmForSystemTag(systemTag, dtm.ReleaseAndGetAddressOf())) || !dtm) return S_OK;
  // Set up directly after the DTM was obtained, so that each return below gives it back to the
  // frame.
  ObtainedDtm obtained(topology.Get(), systemTag);
  ComPtr<IContextProvider> provider = QueryAs<IContextProvider>(dtm.Get());
  if (!provider) return S_OK;
  return Guarded([&] {
    ComPtr<IDDContext> own = ComponentModel();
    ComPtr<ICDDMenu> ownMenu = OfflineCompareMenu(own.Get(), GetContextObject());
    if (!ownMenu) RaiseError(E_FAIL);
    ComPtr<IDDContext> other;
    Check(provider->get_ContextObject(other.ReleaseAndGetAddressOf()));
    if (!other) RaiseError(E_FAIL);
    ComPtr<IDDInformation> otherInformation;
    Check(other->get_Information(otherInformation.ReleaseAndGetAddressOf()));
    ComPtr<ICDDMenu> otherMenu = OfflineCompareMenu(other.Get(), otherInformation.Get());
    if (!otherMenu) RaiseError(E_FAIL);

    ComPtr<IDiagnosisComponent> diagnosis;
    Check(CreateDiagnosis(nullptr, IDiagnosisComponent::kIid, diagnosis.ReleaseAndGetVoidAddressOf()));
    if (switches_.compareShowWrongVariables)
      if (ComPtr<IDtmEvents> events = FrameEvents()) Check(diagnosis->putref_DtmEvents(events.Get()));
    Check(diagnosis->InitCompare(systemTag, own.Get(), other.Get(), ownMenu.Get(), otherMenu.Get()));
    // The component is held only after its InitCompare succeeded, and Keep follows at once. From
    // here on ReleaseCompare must return the DTM; without Keep the frame would get it back while
    // the compare still uses it.
    diagnosis_ = diagnosis;
    obtained.Keep();
    return Answer(result, true);
  });
}

// A false result with S_OK means unequal data, a call that is not allowed or no compare held. A
// failing compare returns its own HRESULT and leaves the result false.
HRESULT clsFDT12BusinessObject::Compare(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!IsDiagnosisAllowed(fdtState_, userRole_, container_.Get(), systemTag_)) return S_OK;
  ComPtr<IDiagnosisComponent> diagnosis = QueryAs<IDiagnosisComponent>(diagnosis_.Get());
  if (!diagnosis) return S_OK;
  bool equal = false;
  const HRESULT hr = diagnosis->Compare(&equal);
  if (FAILED(hr)) return hr;
  return Answer(result, equal);
}

HRESULT clsFDT12BusinessObject::ReleaseCompare(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!IsDiagnosisAllowed(fdtState_, userRole_, container_.Get(), systemTag_)) return S_OK;
  ComPtr<IFdtTopology> topology = QueryAs<IFdtTopology>(container_.Get());
  ComPtr<IDiagnosisComponent> diagnosis = QueryAs<IDiagnosisComponent>(diagnosis_.Get());
  if (!topology || !diagnosis) return S_OK;
  return Guarded([&] {
    std::string tag;
    // The tag comes from the component, which was given it in InitCompare, so the caller need not
    // pass it again.
    Check(diagnosis->get_SystemTag(&tag));
    VARIANT_BOOL released = VARIANT_FALSE;
    Check(topology->ReleaseDtmForSystemTag(tag, &released));
    // When the frame declines the release, the diagnosis stays held and the call can be repeated.
    // Only after the frame agreed is the component released and dropped, which lets InitCompare
    // start a new compare.
    if (released == VARIANT_FALSE) return S_OK;
    Check(diagnosis->ReleaseCompare());
    diagnosis_ = nullptr;
    return Answer(result, true);
  });
}

HRESULT clsFDT12BusinessObject::Verify(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!IsDiagnosisAllowed(fdtState_, userRole_, container_.Get(), systemTag_)) return S_OK;
  return Guarded([&] {
    ComPtr<IDDContext> context = ComponentModel();
    // Without the frame's IDtmEvents the failing variables are not reported, for this call only.
    ComPtr<IDtmEvents> events = FrameEvents();
    VerifySettings settings;
    settings.verifyMode = switches_.verifyMode;
    // The callback below uses the events without a null check and so relies on this flag being
    // false when the frame has none.
    settings.showInvalidVariables = switches_.showInvalidVariables && events;
    // The callback's own failures are ignored, so a frame that rejects a message does not change
    // the outcome of the verify.
    const bool legal = VerifyDataSet(context.Get(), GetContextObject(), settings, [&](const std::string& message) {
      kv::IgnoreFailed(events->OnErrorMessage(systemTag_, message), "OnErrorMessage");
    });
    return Answer(result, legal);
  });
}

}  // namespace kv::fdtbusiness
