/*
 * Each interface method packs its arguments into a lambda and gives it to Call, which tests the
 * owner pointer, holds the owner for the length of the call and returns the owner's HRESULT
 * unchanged. Arguments are neither checked nor converted on the way. Interface requests split in
 * two: the face answers for the interfaces it implements, so that their calls keep passing through
 * Call, and sends other ids to the owner. The one piece of state is the owner pointer, which
 * Detach clears for both paths at once.
 */
#pragma once
// The business object as the objects it owns see it (communication wrapper, job handler, SDK
// manager, dialog provider): a small object that forwards to the business object without holding
// a reference to it, so that these owned objects do not keep their owner alive. The business
// object detaches it when it ends; calls after that answer E_UNEXPECTED. Any other interface is
// asked from the business object while it lives.

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"

namespace kv::fdtbusiness {

// The face has its own IUnknown, so comparing identities tells it apart from the business object.
// An interface obtained through it from the business object is an ordinary counted reference: an
// owned object that stores one does keep its owner alive, unlike one that stores the face.
class BusinessFace final
    : public ComObject<BusinessFace, IFdtBusinessObject, IFdtCommunicationEvents, IFdtModelProvider, IDtmSDK> {
public:
  // The owner is not counted here, so it must call Detach before it goes away. A null owner
  // behaves like a detached face.
  explicit BusinessFace(clsFDT12BusinessObject* owner) : owner_(owner) {}
  // A call already running is not disturbed, because Call has passed on the pointer and holds its
  // own reference. The pointer has no lock, so Detach and the calls belong on the same thread.
  void Detach() { owner_ = nullptr; }

  // IFdtBusinessObject
  HRESULT putref_CommunicationEventsSink(IFdtCommunicationEvents* sink) override {
    return Call([&](auto* o) { return o->putref_CommunicationEventsSink(sink); });
  }
  HRESULT get_AsyncDataHandler(IUnknown** handler) override {
    // After Detach the output argument is not written, here as in the other getters, so a caller
    // must test the HRESULT before reading it.
    return Call([&](auto* o) { return o->get_AsyncDataHandler(handler); });
  }
  HRESULT get_FDTDTMState(int32_t* state) override {
    return Call([&](auto* o) { return o->get_FDTDTMState(state); });
  }
  HRESULT put_FDTDTMState(int32_t state) override {
    return Call([&](auto* o) { return o->put_FDTDTMState(state); });
  }
  HRESULT get_StorageState(int32_t* state) override {
    return Call([&](auto* o) { return o->get_StorageState(state); });
  }
  HRESULT put_StorageState(int32_t state) override {
    return Call([&](auto* o) { return o->put_StorageState(state); });
  }
  HRESULT StartOnlineAction(const std::string& invokeId, int32_t kind, bool* started) override {
    return Call([&](auto* o) { return o->StartOnlineAction(invokeId, kind, started); });
  }
  HRESULT EndOnlineAction(const std::string& invokeId, int32_t kind, bool success) override {
    return Call([&](auto* o) { return o->EndOnlineAction(invokeId, kind, success); });
  }
  HRESULT get_OpenControls(IVariantCollection** controls) override {
    return Call([&](auto* o) { return o->get_OpenControls(controls); });
  }
  HRESULT ReleaseFrameReferences() override {
    return Call([&](auto* o) { return o->ReleaseFrameReferences(); });
  }
  HRESULT BuildBusMasterConfigurationPart() override {
    return Call([&](auto* o) { return o->BuildBusMasterConfigurationPart(); });
  }
  HRESULT get_WriteNotAvailableVariablesToDevice(bool* value) override {
    return Call([&](auto* o) { return o->get_WriteNotAvailableVariablesToDevice(value); });
  }
  // IFdtCommunicationEvents
  HRESULT OnAbort(const std::string& reference) override {
    // A communication event that arrives late, after the owner has ended, is answered with
    // E_UNEXPECTED and does not reach a destroyed object.
    return Call([&](auto* o) { return o->OnAbort(reference); });
  }
  HRESULT OnConnectResponse(const std::string& id, const std::string& r) override {
    return Call([&](auto* o) { return o->OnConnectResponse(id, r); });
  }
  HRESULT OnDisconnectResponse(const std::string& id, const std::string& r) override {
    return Call([&](auto* o) { return o->OnDisconnectResponse(id, r); });
  }
  HRESULT OnTransactionResponse(const std::string& id, const std::string& r) override {
    return Call([&](auto* o) { return o->OnTransactionResponse(id, r); });
  }
  // IFdtModelProvider
  HRESULT get_systemTag(std::string* tag) override {
    return Call([&](auto* o) { return o->get_systemTag(tag); });
  }
  HRESULT get_ParentContainer(IFdtContainer** c) override {
    return Call([&](auto* o) { return o->get_ParentContainer(c); });
  }
  HRESULT get_ParentComm(IFdtCommunication** c) override {
    return Call([&](auto* o) { return o->get_ParentComm(c); });
  }
  HRESULT get_SchemaPath(std::string* path) override {
    return Call([&](auto* o) { return o->get_SchemaPath(path); });
  }
  HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) override {
    return Call([&](auto* o) { return o->get_PrivateDialogsEnabled(enabled); });
  }
  // IDtmSDK
  HRESULT StartFunction(int32_t id, bool* started) override {
    return Call([&](auto* o) { return o->StartFunction(id, started); });
  }
  HRESULT GetInstanceRelatedPath(std::string* path) override {
    return Call([&](auto* o) { return o->GetInstanceRelatedPath(path); });
  }
  HRESULT GetProjectRelatedPath(std::string* path) override {
    return Call([&](auto* o) { return o->GetProjectRelatedPath(path); });
  }
  HRESULT OnProgress(const std::string& title, int16_t value, bool enabled) override {
    return Call([&](auto* o) { return o->OnProgress(title, value, enabled); });
  }
  HRESULT OnErrorMessage(const std::string& message) override {
    return Call([&](auto* o) { return o->OnErrorMessage(message); });
  }
  HRESULT UserDialog(const std::string& document, std::string* answer) override {
    return Call([&](auto* o) { return o->UserDialog(document, answer); });
  }
  HRESULT PrivateDialogEnabled(bool* enabled) override {
    return Call([&](auto* o) { return o->PrivateDialogEnabled(enabled); });
  }
  HRESULT CheckConnection(bool* result) override {
    return Call([&](auto* o) { return o->CheckConnection(result); });
  }
  HRESULT DtmDescription(std::string* d) override {
    return Call([&](auto* o) { return o->DtmDescription(d); });
  }
  HRESULT GetSystemTag(std::string* tag) override {
    return Call([&](auto* o) { return o->GetSystemTag(tag); });
  }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    // S_FALSE leaves the id to the base class, which hands out the face itself. The list has to
    // match the interfaces in the base class list: one that is added there but not here would be
    // asked of the owner and bypass Call.
    if (iid == IUnknown::kIid || iid == IFdtBusinessObject::kIid || iid == IFdtCommunicationEvents::kIid ||
        iid == IFdtModelProvider::kIid || iid == IDtmSDK::kIid)
      return S_FALSE;
    // Once detached, the face still answers for its own interfaces, but other ids get
    // E_NOINTERFACE.
    return owner_ ? owner_->QueryInterface(iid, ppv) : E_NOINTERFACE;
  }

private:
  // The lambdas take auto*, so each is compiled against the concrete business object class and F
  // can be any callable that returns an HRESULT.
  template <class F>
  HRESULT Call(F&& f) {
    if (!owner_) return E_UNEXPECTED;
    // The forwarded call may cause the last outside reference to the business object to be
    // released. This reference delays its destruction until the call has returned; after that only
    // locals are touched, so it does not matter if the owner ends right here.
    ComPtr<clsFDT12BusinessObject> keep(owner_);
    return f(owner_);
  }

  // Not counted; null means detached.
  clsFDT12BusinessObject* owner_;
};

}  // namespace kv::fdtbusiness
