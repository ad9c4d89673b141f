#pragma once
// DTM objects: one device-description variable bound to the SDK manager's observers, once per
// access mode (0 the offline data set, 1 the online one), delivering changes of one attribute to
// a call-back. Parameter objects can also pass an edited value to the device inside an edit
// that their user opened.

#include <array>
#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/variant/Variant.h"

namespace kv::dtm {

// The frame's access mode (the index of every per-mode field) ...
enum AccessMode : int32_t { kAccessOffline = 0, kAccessOnline = 1 };
// ... and the SDK manager's access type; GetObjectID takes the offline flag of the latter.
enum SdkAccessType : int32_t { kSdkOnline = 0, kSdkOffline = 1 };
constexpr SdkAccessType ToSdkAccessType(int32_t accessMode) {
  return accessMode == kAccessOffline ? kSdkOffline : kSdkOnline;
}

// One 32-bit status, the base of the DTM objects and of several frame classes.
class QXStatus {
public:
  virtual ~QXStatus();
  int32_t GetStatus() const { return status_; }
  void SetStatus(int32_t status) { status_ = status; }

private:
  int32_t status_ = 0;
};

class CBaseDtmObject : public QXStatus {
public:
  explicit CBaseDtmObject(int32_t observerKind);
  // Copies share the source's attachments (handles and observers); the destructor never detaches.
  CBaseDtmObject(const CBaseDtmObject& other);
  CBaseDtmObject& operator=(const CBaseDtmObject& other);
  ~CBaseDtmObject() override;

  // Stores the id for access mode 0 or 1; any other index is ignored. Returns index.
  int32_t SetCallbackId(int32_t index, int32_t id);
  void SetObserverKind(int32_t kind) { observerKind_ = kind; }
  int32_t GetObserverKind() const { return observerKind_; }

  // S_OK attached; S_FALSE without manager or call-back (or on an exception); E_FAIL when a step
  // failed (the mode's identifier and observers are then released). A mode that is attached
  // already is detached first. Attaching does not enable delivery.
  HRESULT AttachObserver(const std::string& name, ISDKManager* manager, ISDKObserverCallback* callback, int32_t index);
  virtual HRESULT EnableObserver(int32_t index);
  HRESULT DisableObserver(int32_t index);
  HRESULT DisableObservers();
  // Makes index the one enabled mode; nothing when it is enabled already. S_OK.
  virtual HRESULT ActivateAccess(int32_t index);
  // Detaches both modes, releases manager and call-back, clears enabled, kind -1. S_OK.
  virtual HRESULT DetachObservers();

  bool IsAttached(int32_t index) const;
  bool IsEnabled(int32_t index) const;
  int32_t GetHandle(int32_t index) const;
  int32_t GetCallbackId(int32_t index) const;
  ISDKDDObjectID* GetObjectId(int32_t index) const;
  ISDKManager* GetSdkManager() const { return sdkManager_.Get(); }
  const Variant& GetValue() const { return value_; }

protected:
  static bool ValidIndex(int32_t index) { return index == 0 || index == 1; }
  void SetValue(const Variant& value) { value_ = value; }

private:
  struct Binding {
    int32_t callbackId = 0;
    int32_t handle = 0;
    kv::ComPtr<ISDKDDObjectID> objectId;
    kv::ComPtr<ISDKObjectObserver> objectObserver;
    kv::ComPtr<ISDKObserver> observer;
    int32_t enabled = 0;
  };
  void DetachOne(Binding& binding);
  HRESULT Bind(const std::string& name, Binding& binding, int32_t index);

  kv::ComPtr<ISDKObserverCallback> callback_;
  int32_t observerKind_;
  Variant value_;
  kv::ComPtr<ISDKManager> sdkManager_;
  std::array<Binding, 2> bindings_;
};

// The tree's DTM object: remembers which modes a suspension disabled.
class CTreeDtmObject : public CBaseDtmObject {
public:
  explicit CTreeDtmObject(int32_t observerKind = -1) : CBaseDtmObject(observerKind) {}
  CTreeDtmObject(const CTreeDtmObject&) = default;
  CTreeDtmObject& operator=(const CTreeDtmObject&) = default;

  // Disables both modes, marking each that was enabled; the second mode's result.
  virtual HRESULT SuspendObservers();
  // Activates a suspended mode again; S_OK.
  virtual HRESULT ResumeObserver(int32_t index);
  bool IsSuspended(int32_t index) const { return ValidIndex(index) && suspended_[index] != 0; }

private:
  std::array<int32_t, 2> suspended_{};
};

// Parameter objects (observer kind 1): writes inside an edit opened by the object's user.
class CParamDtmObject : public CBaseDtmObject {
public:
  CParamDtmObject() : CBaseDtmObject(1) {}
  CParamDtmObject(const CParamDtmObject&) = default;
  CParamDtmObject& operator=(const CParamDtmObject&) = default;

  // Ends an open edit, releases the menu identifiers, then detaches as the base does.
  HRESULT DetachObservers() override;
  // S_OK when ExecuteMenuObject was queued, S_FALSE when no edit is open for the mode. A status
  // object that answers neither ISDKAsyncStatus nor E_NOINTERFACE throws kv::dtm::ComCallError.
  virtual HRESULT SendValue(const Variant* value, int32_t index, IUnknown* status);
  // Opens an edit: EnterMenuObject with the mode's menu and item identifiers and no sink. S_OK when
  // opened; S_FALSE when one is open already, an identifier or the processing is missing, or the call
  // raised (the edit stays closed).
  HRESULT BeginEdit(int32_t index);
  // S_OK when ExitMenuObject was queued and the edit closed, S_FALSE otherwise.
  HRESULT EndEdit(int32_t index);

  // What a user that opens an edit stores (after its EnterMenuObject request).
  void SetDDProcessing(ISDKDDProcessing* processing) { ddProcessing_ = processing; }
  ISDKDDProcessing* GetDDProcessing() const { return ddProcessing_.Get(); }
  void SetMenuObjectId(int32_t index, ISDKDDObjectID* id);
  void SetEditActive(bool active) { editActive_ = active ? 1 : 0; }
  bool IsEditActive() const { return editActive_ != 0; }
  uint8_t userFlag = 0;  // kept for the object's users

private:
  bool EditOpen(int32_t index) const;

  kv::ComPtr<ISDKDDProcessing> ddProcessing_;
  std::array<kv::ComPtr<ISDKDDObjectID>, 2> menuObjectId_;
  uint8_t editActive_ = 0;
};

// A failing call on another object, raised where the caller decides what to do with it.
class ComCallError {
public:
  explicit ComCallError(HRESULT code) : code_(code) {}
  HRESULT Code() const { return code_; }

private:
  HRESULT code_;
};

}  // namespace kv::dtm
