/*
 * Carries recalculated item objects from the observer manager to the clients of single attributes,
 * in two levels. An object observer copies the item and notifies its enabled attribute observers,
 * which compute their value from that copy, compare it with the held one and notify their own
 * clients. Enabling runs the other way: the first enabled client of a level enables the level
 * above, and the last one disabled turns it off. The object observer holds its attribute observers
 * and they hold it, so both Release methods detect when just the internal references and the
 * caller's remain, and then detach. Callbacks may attach, detach or release in the middle of a
 * walk, so removals are deferred and objects are kept alive meanwhile.
 */
#include "sdkmanager/Observers.h"

#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/items/CDDMethod.h"
#include "platform/sdk/SdkDD.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "sdkmanager/ObserverKinds.h"

namespace kv::sdk {

namespace {

// Handles are numbered process-wide, one counter per level, and never reused in a run.
int32_t g_ObjectObserverHandles = 0;
int32_t g_AttributeObserverHandles = 0;

// The cast makes the variant a VT_UNKNOWN, the one type CSDKObserver::ObserverNotify accepts. A
// null object is refused there with E_FAIL.
Variant ItemValue(ICDDObject* object) { return Variant(static_cast<IUnknown*>(object)); }

}  // namespace

// An item kind without a row allows no observer at all; a menu, for example, allows kinds 2, 5 and
// 12 and refuses 4.
bool ObserverKindAllowed(int32_t itemKind, int32_t kind) {
  static const std::map<int32_t, std::vector<int32_t>> allowed = {
      {i_ddoKVariableDef, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 20, 21}},
      {i_ddoKMenuDef, {2, 5, 12}},
      {i_ddoKMethodDef, {4, 5, 6, 11}},
      {i_ddoKArrayDef, {4, 5, 16}},
      {i_ddoKCollectionDef, {5, 18, 19}},
      {i_ddoKItemArrayDef, {4, 5, 17}},
  };
  const auto it = allowed.find(itemKind);
  if (it == allowed.end()) return false;
  for (int32_t k : it->second)
    if (k == kind) return true;
  return false;
}

// ---- object observer ------------------------------------------------------------------------------

CSDKObjectObserver::~CSDKObjectObserver() = default;

kv::ComPtr<CSDKObjectObserver> CSDKObjectObserver::Create() { return kv::MakeCom<CSDKObjectObserver>(); }

// An attribute observer is shared: a second request for the same kind returns the one already in
// m_Kinds. The caller receives its own reference.
HRESULT CSDKObjectObserver::GetObserver(int32_t kind, ISDKObserver** observer) {
  if (!observer) return E_POINTER;
  if (const auto it = m_Kinds.find(kind); it != m_Kinds.end()) {
    *observer = kv::QueryAs<ISDKObserver>(it->second.Get()).Detach();
    return S_OK;
  }
  *observer = nullptr;
  if (!ObserverKindAllowed(m_ItemKind, kind)) return E_FAIL;
  kv::ComPtr<CSDKObserver> created = CSDKObserver::Create(kind);
  if (!created) return E_OUTOFMEMORY;
  // This table entry and the client entry made by Initialize are the two internal references that
  // CSDKObserver::Release counts on.
  m_Kinds[kind] = kv::ComPtr<ISDKObserverCallback>(static_cast<ISDKObserverCallback*>(created.Get()));
  kv::IgnoreFailed(created->Initialize(kind, static_cast<ISDKObserver*>(this)), "Initialize");
  *observer = kv::ComPtr<ISDKObserver>(static_cast<ISDKObserver*>(created.Get())).Detach();
  return S_OK;
}

kv::ComPtr<IDDStatus> CSDKObjectObserver::DataSetStatus() const {
  kv::ComPtr<IDDStatus> status;
  if (m_Context)
    kv::IgnoreFailed(
        m_Context->get_Status(m_AccessType != 0 ? i_ddmaTOffline : i_ddmaTOnline, status.ReleaseAndGetAddressOf()),
        "get_Status");
  return status;
}

kv::ComPtr<IDDStatus> CSDKObjectObserver::OnlineStatus() const {
  return m_AccessType == 0 ? DataSetStatus() : kv::ComPtr<IDDStatus>();
}

HRESULT CSDKObjectObserver::Initialize(ISDKDDObjectID* objectId, int32_t parentHandle, ISDKObserverManagerCB* parent,
                                       IDDContext* context) {
  // The first call with a parent wins and later ones change nothing. A call without a parent
  // leaves the object uninitialized, so a later call can still complete it.
  if (m_Initialized || !parent) return S_OK;
  m_Context = context;
  m_Initialized = true;
  if (objectId) {
    kv::IgnoreFailed(objectId->get_ObjectHandle(&m_ObjectHandle), "get_ObjectHandle");
    kv::IgnoreFailed(objectId->get_AccessType(&m_AccessType), "get_AccessType");
  }
  // The item kind found here decides which attribute observers GetObserver will create. The access
  // type must be read before this, as it selects the data set.
  if (kv::ComPtr<IDDStatus> status = DataSetStatus()) {
    kv::ComPtr<ICDDDefinition> definition;
    i_enumDDObjectKind kind = i_ddoKUndefined;
    if (SUCCEEDED(status->get_DefinitionById(m_ObjectHandle, definition.ReleaseAndGetAddressOf())) && definition &&
        SUCCEEDED(definition->get_Kind(&kind)))
      m_ItemKind = kind;
  }
  m_Handle = parentHandle;
  m_Manager = parent;
  kv::IgnoreFailed(m_Manager->Attach(m_Handle, m_AccessType), "Attach");
  return S_OK;
}

void CSDKObjectObserver::Notify(Client& client, const Variant& value) {
  try {
    kv::IgnoreFailed(client.callback->ObserverNotify(client.callbackId, value), "ObserverNotify");
  } catch (...) {
    // An attribute observer that fails leaves the others their update.
    kv::IgnoreFailure();
  }
}

// One copy serves the whole walk, so the attribute observers notified here work from the same
// state of the item. A null object leaves the previous copy in place.
HRESULT CSDKObjectObserver::Update(ICDDObject* object) {
  if (!object) return S_OK;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  m_Copy = nullptr;
  if (FAILED(object->GetCopy(m_Copy.ReleaseAndGetAddressOf()))) m_Copy = nullptr;
  const Variant value = ItemValue(m_Copy.Get());

  // A second reference per callback keeps it alive while others run. It also postpones its
  // leaving: if the caller lets go during the walk, the count falls from 4 to 3 without a detach,
  // and clearing this list then acts as the caller's last release.
  std::vector<kv::ComPtr<ISDKObserverCallback>> extra;
  for (auto& [handle, client] : m_Clients) {
    extra.push_back(client.callback);
    client.held = true;
  }
  m_Updating = true;
  // Status and availability are computed last, from the same copy as every other attribute.
  int32_t statusHandle = 0;
  int32_t availableHandle = 0;
  // Handles only grow, so going on at the next greater handle works whatever a callback did to the
  // table, and a client attached during the walk is still reached.
  for (auto it = m_Clients.begin(); it != m_Clients.end();) {
    const int32_t handle = it->first;
    if (it->second.callbackId == 4) {
      statusHandle = handle;
    } else if (it->second.callbackId == 14) {
      availableHandle = handle;
    } else if (it->second.enabled && !it->second.removalPending) {
      Notify(it->second, value);
    }
    it = m_Clients.upper_bound(handle);  // the call may have changed the table
  }
  // Handle 0 means no such client was met, as handles start at 1. Each is looked up again because
  // the callbacks before it may have changed the table.
  for (int32_t handle : {statusHandle, availableHandle}) {
    const auto it = m_Clients.find(handle);
    if (handle != 0 && it != m_Clients.end() && it->second.enabled) Notify(it->second, value);
  }
  m_Updating = false;
  for (auto& [handle, client] : m_Clients) client.held = false;
  // Releasing the extra references can end an attribute observer, which detaches it from this
  // table: release them after the walk.
  extra.clear();
  // Detach just marks entries while m_Updating is set; they are erased here, once no iterator
  // points into the table.
  if (m_RemovalPending) {
    m_RemovalPending = false;
    std::erase_if(m_Clients, [](const auto& entry) { return entry.second.removalPending; });
  }
  return S_OK;
}

HRESULT CSDKObjectObserver::Attach(int32_t callbackId, ISDKObserverCallback* callback, int32_t* handle) {
  if (!handle) return E_POINTER;
  if (!callback) return E_FAIL;
  const int32_t h = ++g_ObjectObserverHandles;
  Client& client = m_Clients[h];
  client.callback = callback;
  client.callbackId = callbackId;
  *handle = h;
  return S_OK;
}

// A copy that can still name its definition is kept. Otherwise it is dropped, and only variables
// and methods are read anew from the data set; other kinds, or a failed read, leave no copy until
// the next Update.
void CSDKObjectObserver::ReplaceUnusableCopy() {
  kv::ComPtr<ICDDDefinition> definition;
  if (SUCCEEDED(m_Copy->get_Definition(definition.ReleaseAndGetAddressOf()))) return;
  m_Copy = nullptr;
  if (m_ItemKind != i_ddoKVariableDef && m_ItemKind != i_ddoKMethodDef) return;
  kv::ComPtr<IDDStatus> status = DataSetStatus();
  if (!status || FAILED(status->get_DefinitionById(m_ObjectHandle, definition.ReleaseAndGetAddressOf())) || !definition)
    return;
  kv::ComPtr<ICDDObject> fresh;
  if (SUCCEEDED(status->ReadObject(definition.Get(), fresh.ReleaseAndGetAddressOf()))) m_Copy = std::move(fresh);
}

HRESULT CSDKObjectObserver::Enable(int32_t handle) {
  const auto it = m_Clients.find(handle);
  if (it == m_Clients.end() || it->second.enabled) return S_OK;
  it->second.enabled = true;
  // The first enabled client switches on the manager's entry and gets its value from a later
  // Update. Further clients are given the held copy at once, since the item may not change again
  // soon.
  if (m_EnabledCount++ == 0) {
    if (m_Manager) kv::IgnoreFailed(m_Manager->Enable(m_Handle, m_AccessType), "Enable");
    return S_OK;
  }
  kv::ComPtr<IUnknown> keep(GetUnknown());
  if (m_Copy) ReplaceUnusableCopy();
  if (!m_Copy) return S_OK;
  Client client = it->second;  // the call may change the table
  Notify(client, ItemValue(m_Copy.Get()));
  return S_OK;
}

HRESULT CSDKObjectObserver::Disable(int32_t handle) {
  const auto it = m_Clients.find(handle);
  if (it == m_Clients.end() || !it->second.enabled) return S_OK;
  it->second.enabled = false;
  if (--m_EnabledCount == 0) {
    // Without clients the copy would go stale. Dropping it also makes NeedsUpdate answer true when
    // observing starts again.
    m_Copy = nullptr;
    if (m_Manager) kv::IgnoreFailed(m_Manager->Disable(m_Handle, m_AccessType), "Disable");
  }
  return S_OK;
}

// Disabling comes first so that the enabled count and the manager's entry stay right. The client
// is then looked up again, because the call to the manager may have changed the table.
HRESULT CSDKObjectObserver::Detach(int32_t handle) {
  if (!m_Clients.contains(handle)) return S_OK;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  kv::IgnoreFailed(Disable(handle), "Disable");
  const auto it = m_Clients.find(handle);
  if (it == m_Clients.end()) return S_OK;
  // Kept until the table entry is gone: the kind-table entry may hold the last other reference.
  kv::ComPtr<ISDKObserverCallback> callback = it->second.callback;
  const auto kind = m_Kinds.find(it->second.callbackId);
  // The kind entry goes only if it holds this very callback; another client attached under the
  // same number leaves it alone. The next GetObserver for the kind then makes a new observer.
  if (kind != m_Kinds.end() && kind->second.Get() == callback.Get()) m_Kinds.erase(kind);
  if (m_Updating) {
    it->second.removalPending = true;
    m_RemovalPending = true;
  } else {
    m_Clients.erase(it);
  }
  return S_OK;
}

// False only when a copy is held and the object reports its attributes as available; a null or
// failing object counts as needing the update.
bool CSDKObjectObserver::NeedsUpdate(kv::ComPtr<ICDDObject> object) {
  if (!m_Copy) return true;
  bool available = false;
  if (!object || FAILED(object->get_AttributesAvailable(&available))) return true;
  return !available;
}

uint32_t CSDKObjectObserver::Release() {
  // The observer manager's reference and the caller's are the last: leave the manager.
  if (RefCount() == 2 && m_Clients.empty() && m_Manager && m_Handle != 0 && !m_ReleaseGuard) {
    m_ReleaseGuard = true;
    kv::ComPtr<ISDKObserverManagerCB> manager = std::move(m_Manager);
    kv::IgnoreFailed(manager->Detach(m_Handle, m_AccessType), "Detach");
    manager = nullptr;
    m_ReleaseGuard = false;
  }
  return ComObject::Release();
}

// ---- attribute observer ------------------------------------------------------------------------------

CSDKObserver::~CSDKObserver() = default;

// A kind without a row gives null, which GetObserver reports as E_OUTOFMEMORY.
kv::ComPtr<CSDKObserver> CSDKObserver::Create(int32_t kind) {
  const ObserverKindRow* row = FindObserverKind(kind);
  if (!row) return nullptr;
  return kv::MakeCom<CSDKObserver>(*row);
}

int32_t CSDKObserver::Kind() const { return m_Row->kind; }

HRESULT CSDKObserver::Initialize(int32_t, ISDKObserver* parent) {
  if (!parent) return E_FAIL;
  m_Parent = parent;
  // The kind number serves as callback id, and the object observer relies on that: Update picks
  // out 4 and 14 by it, and Detach finds the m_Kinds entry with it.
  return m_Parent->Attach(m_Row->kind, static_cast<ISDKObserverCallback*>(this), &m_ParentHandle);
}

HRESULT CSDKObserver::Attach(int32_t callbackId, ISDKObserverCallback* callback, int32_t* handle) {
  if (!callback || !handle) return E_POINTER;
  const int32_t h = ++g_AttributeObserverHandles;
  if (h == 0) return E_FAIL;
  Client& client = m_Clients[h];
  client.callbackId = callbackId;
  client.callback = callback;
  ++m_ClientCount;
  *handle = h;
  return S_OK;
}

HRESULT CSDKObserver::Enable(int32_t handle) {
  auto it = m_Clients.find(handle);
  if (it == m_Clients.end() || it->second.enabled) return S_OK;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  it->second.enabled = true;
  // The parent may answer with its held copy before this call returns, so the client has to be
  // marked enabled beforehand to receive it.
  if (m_EnabledCount++ == 0 && m_Parent) kv::IgnoreFailed(m_Parent->Enable(m_ParentHandle), "Enable");
  // Replay: the held value to the new client alone.
  it = m_Clients.find(handle);
  if (it == m_Clients.end() || !it->second.enabled || !m_HasValue) return S_OK;
  // A computation can supply a separate value for clients that join later; when it is empty, the
  // value last delivered is replayed.
  const Variant& replay = m_Held.replay.IsEmpty() ? m_Held.value : m_Held.replay;
  if (m_Row->replay == KindReplay::UnlessEmpty && m_Held.value.IsEmpty()) return S_OK;
  const Client client = it->second;
  kv::IgnoreFailed(client.callback->ObserverNotify(client.callbackId, replay), "ObserverNotify");
  return S_OK;
}

HRESULT CSDKObserver::Disable(int32_t handle) {
  const auto it = m_Clients.find(handle);
  if (it == m_Clients.end() || !it->second.enabled) return S_OK;
  it->second.enabled = false;
  if (--m_EnabledCount == 0) {
    if (m_Parent) kv::IgnoreFailed(m_Parent->Disable(m_ParentHandle), "Disable");
    // The next computed value then counts as a first one and is delivered even if it equals the
    // old one, and a client enabled before that gets no outdated replay.
    m_HasValue = false;
  }
  return S_OK;
}

HRESULT CSDKObserver::Detach(int32_t handle) {
  if (!m_Clients.contains(handle)) return S_OK;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  kv::IgnoreFailed(Disable(handle), "Disable");
  const auto it = m_Clients.find(handle);
  if (it == m_Clients.end()) return S_OK;
  it->second.enabled = false;
  // Erasing now would invalidate the iterator in NotifyAll, which removes marked entries and
  // corrects m_ClientCount after its walk.
  if (m_Notifying) {
    it->second.removalPending = true;
    m_RemovalPending = true;
  } else {
    m_Clients.erase(it);
    --m_ClientCount;
  }
  return S_OK;
}

// Callers store the value in m_Held first: with m_HasValue set, a client enabled from within a
// callback is replayed that value.
void CSDKObserver::NotifyAll(const Variant& value) {
  m_HasValue = true;
  m_Notifying = true;
  for (auto it = m_Clients.begin(); it != m_Clients.end();) {
    const int32_t handle = it->first;
    // The copy holds its own reference to the callback, so the call stays valid even if the
    // client's entry is erased meanwhile.
    const Client client = it->second;
    if (client.enabled && !client.removalPending)
      kv::IgnoreFailed(client.callback->ObserverNotify(client.callbackId, value), "ObserverNotify");
    it = m_Clients.find(handle);
    if (it == m_Clients.end()) break;
    ++it;
  }
  m_Notifying = false;
  if (m_RemovalPending) {
    m_RemovalPending = false;
    m_ClientCount -=
        static_cast<int32_t>(std::erase_if(m_Clients, [](const auto& entry) { return entry.second.removalPending; }));
  }
}

HRESULT CSDKObserver::ObserverNotify(int32_t, const Variant& value) {
  kv::ComPtr<ICDDObject> item;
  if (value.Type() == VT_UNKNOWN && value.Unknown()) item = kv::QueryAs<ICDDObject>(value.Unknown());
  if (!item) return E_FAIL;
  kv::ComPtr<ICDDDefinition> definition;
  i_enumDDObjectKind itemKind = i_ddoKUndefined;
  // The range check keeps the shift within 32 bits. An item kind of 3, for example, tests mask bit
  // 8; an item the row does not serve is skipped with S_OK.
  if (FAILED(item->get_Definition(definition.ReleaseAndGetAddressOf())) || !definition ||
      FAILED(definition->get_Kind(&itemKind)) || itemKind < 0 || itemKind >= 32 ||
      (m_Row->servedItemKinds & (1u << itemKind)) == 0)
    return S_OK;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  KindResult result;
  kv::ComPtr<IDDStatus> online;
  // Stays null for an offline object observer, so a computation that needs the online data set
  // must cope without it.
  if (m_Row->needsOnline)
    if (const auto* parent = dynamic_cast<const CSDKObjectObserver*>(m_Parent.Get())) online = parent->OnlineStatus();
  // The computation sees the previously held value and whether there is one. When it returns
  // false, that value stays and nobody is notified.
  if (!m_Row->compute(item.Get(), m_Held, m_HasValue, result, online.Get())) return S_OK;
  // A first value is delivered under every rule. After that, with Changed, a result equal to the
  // held value and with the same special mark is dropped, while Forced also lets it through when
  // the computation sets force. FirstOnly stays silent until the last client is disabled and
  // m_HasValue is reset.
  bool deliver = !m_HasValue;
  switch (m_Row->delivery) {
    case KindDelivery::Always: deliver = true; break;
    case KindDelivery::Forced: deliver = deliver || result.force; [[fallthrough]];
    case KindDelivery::Changed:
      deliver = deliver || result.special != m_Held.special || !HeldValuesEqual(result.value, m_Held.value);
      break;
    case KindDelivery::FirstOnly: break;
  }
  if (!deliver) return S_OK;
  // Stored before notifying, so that a replay started by a callback already uses the new value.
  m_Held.value = result.value;
  m_Held.replay = std::move(result.replay);
  m_Held.special = result.special;
  NotifyAll(result.value);
  return S_OK;
}

uint32_t CSDKObserver::Release() {
  // The object observer's two references and the caller's are the last: leave the object observer.
  if (RefCount() == 3 && m_Parent && m_ParentHandle >= 0 && !m_ReleaseGuard) {
    m_ReleaseGuard = true;
    kv::ComPtr<ISDKObserver> parent = std::move(m_Parent);
    kv::IgnoreFailed(parent->Detach(m_ParentHandle), "Detach");
    // Dropping the parent may in turn bring the object observer down to its last two references
    // and make it leave the manager.
    parent = nullptr;
    m_ParentHandle = -1;
    m_ReleaseGuard = false;
  }
  return ComObject::Release();
}

}  // namespace kv::sdk
