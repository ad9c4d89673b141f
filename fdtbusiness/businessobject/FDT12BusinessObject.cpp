// The business object's members, its start and end, and the FDT interface members. A member that
// the DTM's state, the user role or the missing communication does not allow answers False or an
// empty text with S_OK.

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/BusMasterPart.h"
#include "fdtbusiness/businessobject/BusinessFace.h"
#include "fdtbusiness/businessobject/FrameServices.h"
#include "fdtbusiness/businessobject/Language.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/fdtxml/InformationDocument.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobCommunication.h"
#include "fdtbusiness/jobs/RegitrySettings.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdttools/Collections.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

namespace {

// Hands out a pointer the object holds as a new reference, which the caller must release. A null
// value is no error: the caller gets null with S_OK, as get_ParentContainer does before a
// container is set.
template <class T>
HRESULT Hand(T* value, T** out) {
  if (!out) return E_POINTER;
  *out = value;
  if (value) value->AddRef();
  return S_OK;
}

}  // namespace

clsFDT12BusinessObject::clsFDT12BusinessObject()
    : openControls_(MakeCom<fdttools::VariantCollection>()),
      handler_(MakeCom<CAsnycDataHandler>()),
      face_(MakeCom<BusinessFace>(this)) {
  kv::SetApartmentLanguage("en");
  // The handler is given the face instead of this object. The face holds no counted reference
  // back, or the destructor that detaches it could not run.
  handler_->SetBusinessObject(face_.Get());
}

clsFDT12BusinessObject::~clsFDT12BusinessObject() {
  // Others may still hold the face after this object is gone, so its way back is cut before
  // anything else is torn down.
  face_->Detach();
  // Without a context just the handler needs unbinding; the remaining references go with the
  // members, last declared first.
  if (!context_) {
    if (handler_) handler_->Unbind();
    return;
  }
  // Has to come before Disconnect, because it still calls the context to take the main
  // communication object away.
  DropModelObjects(false);
  if (context_) kv::IgnoreFailed(context_->Disconnect(), "Disconnect");
  context_ = nullptr;
  catalog_.ClearDisabled();
  container_ = nullptr;
  eventsSink_ = nullptr;
  communication_ = nullptr;
}

// Takes the model's helpers apart from the outside in: the handler stops first, then the context
// and the wrapper lose the communication, and then the pointers go. With keepHandler the handler
// object survives but is unbound all the same. Failed calls are passed over so that the teardown
// reaches its end.
void clsFDT12BusinessObject::DropModelObjects(bool keepHandler) {
  if (handler_) handler_->Unbind();
  if (!keepHandler) handler_ = nullptr;
  if (context_) kv::IgnoreFailed(context_->SetMainCommunicationObject(nullptr), "SetMainCommunicationObject");
  // Clearing wrapper_ gives up just this object's reference. The wrapper's own references are
  // therefore emptied first, so that another holder of the wrapper cannot keep the frame's
  // communication alive through it.
  if (wrapper_) {
    kv::IgnoreFailed(wrapper_->putref_FDTCommunication(nullptr), "putref_FDTCommunication");
    wrapper_->ReleaseReferences();
  }
  wrapperFace_ = nullptr;
  wrapper_ = nullptr;
  converter_ = nullptr;
  modalMessage_ = nullptr;
  dialogProvider_ = nullptr;
}

ComPtr<IDtmEvents> clsFDT12BusinessObject::FrameEvents() const { return QueryAs<IDtmEvents>(container_.Get()); }

// ---- IDtm (the DTM's life cycle, communication and functions are filled by their own parts)

HRESULT clsFDT12BusinessObject::SetLanguage(int32_t languageId, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  bool inUse = false;
  // ComponentModel goes in as a callable, so passing it does not by itself create the context. The
  // result is written from inUse even when the call returns a failure.
  const HRESULT hr = Language::SetLanguage(
      languageId, fdtState_, packagePath_, [this] { return ComponentModel(); }, container_.Get(), systemTag_,
      &language_, &inUse);
  *result = inUse ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT clsFDT12BusinessObject::GetInformation(std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  return Guarded([&] {
    // The document object is made on the first call and kept. Its callbacks capture this, so it
    // must not outlive the business object, which the owning member ensures. The path callback
    // reaches the overload that opens a separate context, not this member.
    if (!informationDocument_)
      informationDocument_ = std::make_unique<DtmInformationDocument>(
          [this](const std::string& path) { return GetInformation(path); },
          [this](IDDInformation* information) { return GetSupportedLanguagesXml(information); },
          &InformationEntryCache::Process());
    *result = informationDocument_->GetInformation(fdtState_, container_.Get(), systemTag_);
    return S_OK;
  });
}

// ---- IFdtCommunicationEvents: to the receiver the communication classes set

HRESULT clsFDT12BusinessObject::OnAbort(const std::string& reference) {
  // The local copy keeps the receiver alive during the call, even if it replaces or clears
  // eventsSink_ from inside. With no receiver set the event counts as accepted. The three
  // responses below work the same way.
  ComPtr<IFdtCommunicationEvents> sink = eventsSink_;
  return sink ? sink->OnAbort(reference) : S_OK;
}
HRESULT clsFDT12BusinessObject::OnConnectResponse(const std::string& invokeId, const std::string& response) {
  ComPtr<IFdtCommunicationEvents> sink = eventsSink_;
  return sink ? sink->OnConnectResponse(invokeId, response) : S_OK;
}
HRESULT clsFDT12BusinessObject::OnDisconnectResponse(const std::string& invokeId, const std::string& response) {
  ComPtr<IFdtCommunicationEvents> sink = eventsSink_;
  return sink ? sink->OnDisconnectResponse(invokeId, response) : S_OK;
}
HRESULT clsFDT12BusinessObject::OnTransactionResponse(const std::string& invokeId, const std::string& response) {
  ComPtr<IFdtCommunicationEvents> sink = eventsSink_;
  return sink ? sink->OnTransactionResponse(invokeId, response) : S_OK;
}

// ---- IFdtEvents

HRESULT clsFDT12BusinessObject::OnChildParameterChanged(const std::string&) { return S_OK; }

// ---- IDtmSDK

HRESULT clsFDT12BusinessObject::PrivateDialogEnabled(bool* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = privateDialogsEnabled_;
  return S_OK;
}
HRESULT clsFDT12BusinessObject::GetSystemTag(std::string* systemTag) {
  if (!systemTag) return E_POINTER;
  *systemTag = systemTag_;
  return S_OK;
}

// ---- audit trails

// ---- IContextProvider

HRESULT clsFDT12BusinessObject::get_ContextObject(IDDContext** context) {
  if (!context) return E_POINTER;
  *context = nullptr;
  return Guarded([&] {
    // May create and configure the whole model on this call. Detach then passes the reference to
    // the caller without another AddRef.
    ComPtr<IDDContext> model = ComponentModel();
    *context = model.Detach();
    return S_OK;
  });
}

// ---- IFdtModelProvider

HRESULT clsFDT12BusinessObject::get_systemTag(std::string* tag) {
  if (!tag) return E_POINTER;
  *tag = systemTag_;
  return S_OK;
}
HRESULT clsFDT12BusinessObject::get_ParentContainer(IFdtContainer** container) {
  return Hand(container_.Get(), container);
}
HRESULT clsFDT12BusinessObject::get_ParentComm(IFdtCommunication** communication) {
  return Hand(communication_.Get(), communication);
}
HRESULT clsFDT12BusinessObject::get_SchemaPath(std::string* path) {
  if (!path) return E_POINTER;
  *path = schemaPath_;
  return S_OK;
}
HRESULT clsFDT12BusinessObject::get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) {
  // VARIANT_TRUE is -1, not 1, so the flag is translated; PrivateDialogEnabled reports the same
  // flag as a plain bool.
  if (!enabled) return E_POINTER;
  *enabled = privateDialogsEnabled_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- IGUIContCallBack, IActiveXCallBack

// ---- IInternalFDT12Util (the private data is filled by the persistence)

// ---- IFdtBusinessObject

HRESULT clsFDT12BusinessObject::putref_CommunicationEventsSink(IFdtCommunicationEvents* sink) {
  // Null ends the forwarding: the four communication events then answer S_OK and go nowhere.
  eventsSink_ = sink;
  return S_OK;
}
HRESULT clsFDT12BusinessObject::get_AsyncDataHandler(IUnknown** handler) {
  // Hand is told IUnknown explicitly because the two arguments would deduce different types. After
  // DropModelObjects(false) the handler is gone and the caller gets null with S_OK.
  return Hand<IUnknown>(handler_ ? static_cast<ITransferJobs*>(handler_.Get()) : nullptr, handler);
}
HRESULT clsFDT12BusinessObject::get_FDTDTMState(int32_t* state) {
  if (!state) return E_POINTER;
  *state = fdtState_;
  return S_OK;
}
HRESULT clsFDT12BusinessObject::get_OpenControls(IVariantCollection** controls) {
  return Hand(openControls_.Get(), controls);
}
// Gives up this object's own hold on the frame, while the context, the wrapper and the job handler
// stay. The wrapper is not told here, unlike in DropModelObjects. Afterwards get_ParentContainer
// and get_ParentComm hand out null.
HRESULT clsFDT12BusinessObject::ReleaseFrameReferences() {
  eventsSink_ = nullptr;
  container_ = nullptr;
  communication_ = nullptr;
  converter_ = nullptr;
  return S_OK;
}
HRESULT clsFDT12BusinessObject::BuildBusMasterConfigurationPart() {
  return Guarded([&] {
    ComPtr<IDDContext> context = ComponentModel();
    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no arguments.
    return kv::fdtbusiness::BuildBusMasterConfigurationPart(context.Get(), &busMasterConfigurationPart_);
  });
}

HRESULT clsFDT12BusinessObject::ParseBusMasterConfigurationPart(const std::string& part) {
  return Guarded([&] {
    ComPtr<IDDContext> context = ComponentModel();
    // Changes the model but not busMasterConfigurationPart_, so BusMasterConfigurationPart()
    // returns the earlier text until the part is built again.
    return kv::fdtbusiness::ParseBusMasterConfigurationPart(context.Get(), part);
  });
}
HRESULT clsFDT12BusinessObject::get_WriteNotAvailableVariablesToDevice(bool* value) {
  if (!value) return E_POINTER;
  // The settings are read anew on each call under the current device name, so a changed value
  // counts from the next call on.
  clsRegitrySettings settings;
  settings.Initialize(deviceName_);
  *value = settings.WriteNotAvailableVariablesToDevice();
  return S_OK;
}

}  // namespace kv::fdtbusiness
