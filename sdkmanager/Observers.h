#pragma once
// The observer tree: one object observer per observed item and access type, below it one
// attribute observer per kind (1 to 21), below that the clients. Object observers report to the
// observer manager whether they have enabled clients; attribute observers deliver their kind's
// value to their enabled clients. Re-entrant calls are handled by marks, not locks: detaches that
// arrive during an update or a notification pass are deferred to its end.

#include <cstdint>
#include <map>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/variant/Variant.h"

struct IDDContext;
struct IDDStatus;

namespace kv::sdk {

struct ObserverKindRow;

// Whether an attribute observer of `kind` may be created for an item of `itemKind`.
bool ObserverKindAllowed(int32_t itemKind, int32_t kind);

// Equality of two held values: same type and equal contents; floating-point comparison for reals
// (an undefined number equals nothing); texts byte for byte; interfaces by identity. Any other type
// never compares equal.
bool HeldValuesEqual(const Variant& a, const Variant& b);

class CSDKObjectObserver final
    : public kv::ComObject<CSDKObjectObserver, ISDKObjectObserver, ISDKObjectObserverUpdate, ISDKObserver> {
public:
  ~CSDKObjectObserver() override;
  // Made by the library itself (tests too), so that its objects are counted where they are destroyed.
  static kv::ComPtr<CSDKObjectObserver> Create();

  // ISDKObjectObserver
  HRESULT GetObserver(int32_t kind, ISDKObserver** observer) override;
  // ISDKObjectObserverUpdate
  HRESULT Update(ICDDObject* object) override;
  HRESULT Initialize(ISDKDDObjectID* objectId, int32_t parentHandle, ISDKObserverManagerCB* parent,
                     IDDContext* context) override;
  // ISDKObserver (the attribute observers' face)
  HRESULT Attach(int32_t callbackId, ISDKObserverCallback* callback, int32_t* handle) override;
  HRESULT Enable(int32_t handle) override;
  HRESULT Disable(int32_t handle) override;
  HRESULT Detach(int32_t handle) override;

  // True when no copy of the item is held or `object` says its attributes are not available.
  bool NeedsUpdate(kv::ComPtr<ICDDObject> object);
  uint32_t Release() override;

  int32_t ItemKind() const { return m_ItemKind; }
  int32_t AccessType() const { return m_AccessType; }
  int32_t EnabledClients() const { return m_EnabledCount; }
  // The online data set's status when the observed item is of that data set; null otherwise.
  kv::ComPtr<IDDStatus> OnlineStatus() const;

private:
  struct Client {
    kv::ComPtr<ISDKObserverCallback> callback;
    int32_t callbackId = 0;
    bool enabled = false;
    bool removalPending = false;
    bool held = false;
  };
  kv::ComPtr<IDDStatus> DataSetStatus() const;
  void ReplaceUnusableCopy();
  void Notify(Client& client, const Variant& value);

  std::map<int32_t, kv::ComPtr<ISDKObserverCallback>> m_Kinds;
  std::map<int32_t, Client> m_Clients;
  int32_t m_EnabledCount = 0;
  bool m_Initialized = false;
  bool m_Updating = false;
  bool m_RemovalPending = false;
  bool m_ReleaseGuard = false;
  int32_t m_ItemKind = -1;
  int32_t m_AccessType = 0;
  int32_t m_Handle = 0;
  kv::ComPtr<ISDKObserverManagerCB> m_Manager;
  kv::ComPtr<ICDDObject> m_Copy;
  kv::ComPtr<IDDContext> m_Context;
  int32_t m_ObjectHandle = 0;
};

// An attribute observer of one kind: the common client table and the kind's row (what it reads,
// when it delivers, what it replays).
class CSDKObserver final : public kv::ComObject<CSDKObserver, ISDKObserver, ISDKObserverInit, ISDKObserverCallback> {
public:
  explicit CSDKObserver(const ObserverKindRow& row) : m_Row(&row) {}
  ~CSDKObserver() override;

  // A new attribute observer of `kind` (1 to 21); null for any other kind.
  static kv::ComPtr<CSDKObserver> Create(int32_t kind);

  // ISDKObserver
  HRESULT Attach(int32_t callbackId, ISDKObserverCallback* callback, int32_t* handle) override;
  HRESULT Enable(int32_t handle) override;
  HRESULT Disable(int32_t handle) override;
  HRESULT Detach(int32_t handle) override;
  // ISDKObserverInit
  HRESULT Initialize(int32_t kind, ISDKObserver* parent) override;
  HRESULT Reserved2(int32_t, int32_t) override { return E_NOTIMPL; }
  // ISDKObserverCallback: the object observer's item copy under this kind
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;
  uint32_t Release() override;

  int32_t Kind() const;

  // What a kind keeps between updates.
  struct Held {
    Variant value;                              // the last value delivered (compared by the change rules)
    Variant replay;                             // what a client enabled late receives
    bool special = false;                       // Value: the value was infinite or undefined
    int32_t statusTime = 0;                     // Status: the last set time of a dynamic variable
    kv::ComPtr<ICDDEnumeratorSet> enumerators;  // ValidEnums, ValidEnums2
  };

private:
  struct Client {
    int32_t callbackId = 0;
    kv::ComPtr<ISDKObserverCallback> callback;
    bool enabled = false;
    bool removalPending = false;
  };
  void NotifyAll(const Variant& value);

  const ObserverKindRow* m_Row;
  std::map<int32_t, Client> m_Clients;
  int32_t m_ParentHandle = -1;
  int32_t m_ClientCount = 0;
  int32_t m_EnabledCount = 0;
  bool m_RemovalPending = false;
  bool m_HasValue = false;
  bool m_Notifying = false;
  bool m_ReleaseGuard = false;
  kv::ComPtr<ISDKObserver> m_Parent;
  Held m_Held;
};

}  // namespace kv::sdk
