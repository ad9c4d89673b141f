/*
 * Keeps client observers of device description items up to date in short slices on a message loop,
 * and shares the device between those updates and servers that want exclusive use. A timer tick or
 * a posted call enters OnTimer, which runs UpdateSlice on a fiber; the slice walks the queue's
 * ring and UpdateEntry recalculates items or starts one asynchronous read. Results reach observers
 * through PushUpdate, either straight from the recalculation or from the context's notifications
 * by way of ShowObject. The busy lock, the m_Updating counter and the per-access flags of each
 * queue entry let observers be enabled or detached in the middle of this work. SetContext must
 * succeed before updates run, and Shutdown undoes it.
 */
#include "sdkmanager/ObserverManager.h"
#include "platform/trace/Discard.h"

#include <memory>
#include <utility>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/CommSimConnector.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/items/CDDMethod.h"
#include "platform/registry/Registry.h"
#include "platform/sdk/SdkDD.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "sdkmanager/Observers.h"
#include "sdkmanager/SDKManager.h"

namespace kv::sdk {

// Returns 0 on success and 1 on failure. The timer starts last, after the advise has succeeded, so
// a failed call leaves no ticks running, although the context and manager stay stored.
int CBRVObserverManager::SetContext(IDDContext* context, CSDKManager* manager) {
  if (!context) return 1;
  m_Context = context;
  m_Manager = manager;
  kv::ComPtr<IDDCommunication> communication;
  bool online = false;
  if (SUCCEEDED(context->get_Communication(communication.ReleaseAndGetAddressOf())) && communication)
    kv::IgnoreFailed(communication->IsOnline(&online), "IsOnline");
  // With no communication object the flag stays false, so the device counts as offline until
  // NotifyConnectionStatusChange reports otherwise.
  m_DeviceOffline = !online;
  kv::ComPtr<IDDGUI> broadcaster;
  if (FAILED(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf())) || !broadcaster) return 1;
  m_GUIManage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
  if (!m_GUIManage) return 1;
  if (FAILED(m_GUIManage->AdviseDirect(this, &m_AdviseId))) {
    m_GUIManage = nullptr;
    m_AdviseId = -1;
    return 1;
  }
  // The registry's DWORD read as signed: a negative setting counts as one cycle.
  if (manager) SetExclusiveWaitCycles(static_cast<int32_t>(manager->GetExclusiveWaitCycle()));
  // Without the registry value m_ReadTimeout keeps what it held before.
  if (auto ms = kv::CurrentRegistry().GetDword(HKEY_LOCAL_MACHINE, kDeviceTimeoutKey, "Timeout")) m_ReadTimeout = *ms;
  m_Loop = kv::MessageLoop::Current();
  EnableTimer(true);
  return 0;
}

// Index 0 selects the online data set, any other the offline one. The result is null without a
// context or when the lookup yields nothing, so callers check it.
kv::ComPtr<IDDStatus> CBRVObserverManager::Status(int a) const {
  kv::ComPtr<IDDStatus> status;
  if (m_Context)
    kv::IgnoreFailed(m_Context->get_Status(a == 0 ? i_ddmaTOnline : i_ddmaTOffline, status.ReleaseAndGetAddressOf()),
                     "get_Status");
  return status;
}

kv::ComPtr<CBRVObserverManager> CBRVObserverManager::Create() { return kv::MakeCom<CBRVObserverManager>(); }

// Sharing the manager's lock makes slices and the manager's own work exclude each other. Once
// m_Manager is cleared, the manager's lock is no longer used and m_FreeLock takes its place.
CSDKBusyLock& CBRVObserverManager::Lock() { return m_Manager ? m_Manager->BusyLock() : m_FreeLock; }

void CBRVObserverManager::EnableTimer(bool on) {
  if (!m_Loop) return;
  // Stopping the old timer first means that repeated calls with true leave one timer running, not
  // several. The id is zeroed before StopTimer is called.
  if (m_Timer != 0) (void)m_Loop->StopTimer(std::exchange(m_Timer, 0));
  if (!on) return;
  // The timer holds no reference: Shutdown and the destructor stop it.
  m_Timer = m_Loop->StartTimer(100, [this] { OnTimer(); });
}

// Brings the next update forward instead of waiting for the tick. Attach, Enable, Disable, Detach
// and an arrived read use it.
void CBRVObserverManager::PostUpdate() {
  if (!m_Loop || !m_Context) return;
  // A post holds no reference: a loop that never runs it must not keep the manager alive.
  m_Loop->Post([this, alive = std::weak_ptr<int>(m_Alive)] {
    if (alive.lock()) OnTimer();
  });
}

// False while the loop is dispatching a call, where waiting for the device would nest under it.
// True when there is no loop.
bool CBRVObserverManager::MayCommunicate() const { return !(m_Loop && m_Loop->IsDispatching()); }

// Null arguments are accepted, so callers can pass on the empty object of a failed recalculation.
// The extra reference keeps the observer alive if its own Update makes the entry drop it.
void CBRVObserverManager::PushUpdate(ISDKObjectObserverUpdate* update, ICDDObject* object) {
  if (!update || !object) return;
  kv::ComPtr<ISDKObjectObserverUpdate> keep(update);
  try {
    kv::IgnoreFailed(keep->Update(object), "Update");
  } catch (...) {
    // One observer's failure leaves the slice going.
    kv::IgnoreFailure();
  }
}

// Allows one device read at a time: further online work is held back until ShowObject sees the
// item with this id or OnTimer finds the time-out passed. Setting m_StopSlice ends the running
// slice after the current entry.
void CBRVObserverManager::StartPendingRead(ICDDDefinition* definition) {
  m_OnlineReadsAllowed = 0;
  int32_t id = -1;
  if (definition) kv::IgnoreFailed(definition->get_ID(&id), "get_ID");
  m_PendingReadId = id;
  m_PendingReadStart = m_Loop ? m_Loop->GetTickCount() : 0;
  m_StopSlice = true;
}

namespace {

// The processing model's recalculation of an item of `kind` other than variable and array.
HRESULT Recalculate(IDDProcessingModel* model, int32_t kind, i_enumDDAccessType a, ICDDDefinition* d,
                    kv::ComPtr<ICDDObject>& out) {
  // Deduces the interface type from the getter it is given, calls it and converts the result to
  // ICDDObject. `out` stays untouched on failure, while the getter's own HRESULT goes back to the
  // caller.
  auto take = [&]<class Itf>(HRESULT (IDDProcessingModel::*getter)(i_enumDDAccessType, ICDDDefinition*, Itf**)) {
    kv::ComPtr<Itf> object;
    const HRESULT hr = (model->*getter)(a, d, object.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr) && object) out = kv::QueryAs<ICDDObject>(object.Get());
    return hr;
  };
  switch (kind) {
    case i_ddoKVariableDef: return take(&IDDProcessingModel::get_Variable);
    case i_ddoKCommandDef: return take(&IDDProcessingModel::get_Command);
    case i_ddoKMenuDef: return take(&IDDProcessingModel::get_Menu);
    case i_ddoKEditDisplayDef: return take(&IDDProcessingModel::get_EditDisplay);
    case i_ddoKMethodDef: return take(&IDDProcessingModel::get_Method);
    case i_ddoKRefreshDef: return take(&IDDProcessingModel::get_Refresh);
    case i_ddoKUnitDef: return take(&IDDProcessingModel::get_Unit);
    case i_ddoKWriteAsOneDef: return take(&IDDProcessingModel::get_WriteAsOne);
    case i_ddoKCollectionDef: return take(&IDDProcessingModel::get_Collection);
    case i_ddoKItemArrayDef: return take(&IDDProcessingModel::get_ItemArray);
    case i_ddoKConnectionDef: return take(&IDDProcessingModel::get_Connection);
    case i_ddoKBlockDef: return take(&IDDProcessingModel::get_Block);
    case i_ddoKRecordDef: return take(&IDDProcessingModel::get_Record);
    case i_ddoKDomainDef: return take(&IDDProcessingModel::get_Domain);
    case i_ddoKVariableListDef: return take(&IDDProcessingModel::get_VariableList);
    case i_ddoKProgramDef: return take(&IDDProcessingModel::get_Program);
    // Tells UpdateEntry that this kind has no recalculation, arrays included, so that nothing is
    // pushed.
    default: return S_FALSE;
  }
}

}  // namespace

// Handles one entry for one access, in three branches: variables are recalculated and may start a
// read, arrays are only read, and other kinds are recalculated. `entry` must be the queue's own
// element, because calls made from here can change its flags. The result tells whether the slice
// should stop.
bool CBRVObserverManager::UpdateEntry(Entry& entry, int a, IDDProcessingModel* model) {
  kv::ComPtr<IDDStatus> holder = Status(a);
  IDDStatus* status = holder.Get();
  ICDDDefinition* definition = entry.definition.Get();
  const auto access = static_cast<i_enumDDAccessType>(a);
  // An update is wanted if one was requested, if there is no observer object to ask, or if the
  // observer says that the stored object is out of date for it. Without a status it is asked with
  // an empty object.
  bool wanted = entry.updatePending[a] != 0;
  if (!wanted) {
    if (!entry.observer[a]) {
      wanted = true;
    } else {
      kv::ComPtr<ICDDObject> object;
      if (status) kv::IgnoreFailed(status->ReadObject(definition, object.ReleaseAndGetAddressOf()), "ReadObject");
      wanted = entry.observer[a]->NeedsUpdate(std::move(object));
    }
  }
  i_enumDDObjectKind kind = i_ddoKUndefined;
  kv::IgnoreFailed(definition->get_Kind(&kind), "get_Kind");
  if (kind == i_ddoKVariableDef) {
    // While this counter is above zero, Detach only marks an entry instead of erasing it, so the
    // reference held here stays valid through the calls below.
    ++m_Updating;
    // Cleared before the model is called, so that a flag found set afterwards must be a new
    // request made during that call.
    entry.updatePending[a] = 0;
    bool valid = false;
    kv::IgnoreFailed(model->get_VariableValidity(access, definition, &valid), "get_VariableValidity");
    // The validity call can lead back to Detach, so the mark is tested after it.
    if (!entry.detachPending[a]) {
      const bool again = entry.updatePending[a] != 0;
      if (wanted) {
        entry.updatePending[a] = 0;
        kv::ComPtr<ICDDObject> object;
        kv::IgnoreFailed(Recalculate(model, kind, access, definition, object), "Recalculate");
        // Pushes directly only if the update was requested again during the validity call.
        // Otherwise this branch leaves delivery to ShowObject.
        if (again) PushUpdate(entry.update[a].Get(), object.Get());
      }
      // Starts as true, so a missing status or a failed query does not trigger a device read.
      bool available = true;
      if (status) kv::IgnoreFailed(status->GetVariableAvailable(definition, &available), "GetVariableAvailable");
      // A read needs a valid variable without an available value and no new request waiting. It
      // does not depend on `wanted`, which is how variables marked by InvalidateAllVariables get
      // read again.
      if (entry.updatePending[a] == 0 && !available && valid) {
        i_enumDDBuiltinResponses result = i_BI_ERROR;
        if (SUCCEEDED(model->AsyncReadVariable(access, definition, &result)) && result == i_BI_SUCCESS)
          StartPendingRead(definition);
      }
    }
    --m_Updating;
    return m_StopSlice;
  }
  if (kind == i_ddoKArrayDef) {
    // Arrays are read on request only; the observer's NeedsUpdate answer plays no part here.
    if (!entry.updatePending[a]) return false;
    ++m_Updating;
    entry.updatePending[a] = 0;
    i_enumDDBuiltinResponses result = i_BI_ERROR;
    if (SUCCEEDED(model->AsyncReadARRAY(access, definition, &result)) && result == i_BI_SUCCESS)
      StartPendingRead(definition);
    --m_Updating;
    return m_StopSlice;
  }
  bool attributes = false;
  if (status) kv::IgnoreFailed(status->GetAttributesAvailable(definition, &attributes), "GetAttributesAvailable");
  // Once the attributes are available, an explicit request is needed to go on, even if the
  // observer asked for an update.
  if (attributes && !entry.updatePending[a]) return false;
  entry.updatePending[a] = 0;
  ++m_Updating;
  if (wanted) {
    kv::ComPtr<ICDDObject> object;
    // A refresh item is recalculated for its effect and never pushed. A detach during the
    // recalculation also suppresses the push.
    if (Recalculate(model, kind, access, definition, object) != S_FALSE && kind != i_ddoKRefreshDef &&
        !entry.detachPending[a])
      PushUpdate(entry.update[a].Get(), object.Get());
  }
  --m_Updating;
  return false;
}

// Does at most one thing per tick: serves exclusive use, counts down the wait of an idle queue, or
// runs a slice. The time-out check comes first, so it also works while exclusive use is active.
void CBRVObserverManager::OnTimer() {
  if (!m_Context) return;
  // Neither the timer nor a post holds a reference, so this one covers callbacks that release the
  // last outside reference.
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // A pending read whose item never arrives ends after the device time-out.
  if (!m_OnlineReadsAllowed && m_PendingReadId != -1 && m_Loop &&
      m_Loop->GetTickCount() - m_PendingReadStart >= m_ReadTimeout)
    m_OnlineReadsAllowed = 1;
  if (IsExclusiveActive()) {
    kv::Discard(SendExclusiveRequest());
    return;
  }
  if (m_Queue.IsIdle()) {
    // With nothing to update a tick counts as an ended cycle, so that a wait after a release ends.
    if (m_ExclusiveObserversUpdate > 0) --m_ExclusiveObserversUpdate;
    kv::Discard(SendExclusiveRequest());
    return;
  }
  // A slice may wait for the device (a recalculation that reads): it runs on a fiber, so that the
  // wait never nests under the loop's call; while it waits, the ticks start no other.
  if (m_Slices.WouldQueue()) return;
  // The captured reference keeps the manager alive while the fiber waits for the device, after
  // OnTimer itself has returned.
  kv::Discard(m_Slices.Run([this, keep] {
    // UpdateSlice has left the busy lock by now, which SendExclusiveRequest has to enter itself.
    if (UpdateSlice()) kv::Discard(SendExclusiveRequest());
  }));
}

// Returns false only when the processing model can't be had, and then no exclusive request is
// sent. A busy lock skips the work but still returns true.
bool CBRVObserverManager::UpdateSlice() {
  CSDKBusyGuard guard(Lock());
  if (!guard.TryEnter()) return true;
  kv::ComPtr<IDDProcessingModel> model;
  if (FAILED(m_Context->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model) return false;
  // While a read is pending, or the loop is dispatching, the slice looks for its first entry among
  // those of access 1, the offline data set.
  auto position =
      m_OnlineReadsAllowed && MayCommunicate() ? m_Queue.GetFirstObserver() : m_Queue.GetFirstObserverOfAccess(1);
  bool newCycle = m_Queue.Ring().IsAtMarker();
  if (position != m_Queue.End() && !newCycle) {
    const uint32_t start = m_Loop ? m_Loop->GetTickCount() : 0;
    m_StopSlice = false;
    while (position != m_Queue.End()) {
      // The time is checked between entries, so one long entry can overrun the limit. With a start
      // at 1000, an entry that ends at 1031 lets another begin, and one that ends at 1032 ends the
      // slice.
      if ((m_Loop && m_Loop->GetTickCount() - start >= 32) || m_Queue.Ring().IsAtMarker() || m_StopSlice) break;
      // With the device offline, ring items of the online access are handled as offline ones, and
      // the flags tested below are then those of index 1.
      const int a = m_DeviceOffline ? 1 : AccessIndex(m_Queue.Ring().Front().access);
      Entry copy = position->second;  // keeps the definition and observers alive
      if (copy.enabled[a] && copy.update[a]) {
        // Flags live in the queue's entry; the copy only keeps things alive.
        kv::Discard(UpdateEntry(position->second, a, model.Get()));
      }
      // Moving on after the entry is done lets the next slice continue where this one stopped,
      // rather than serving the same items again.
      m_Queue.Advance();
      position = m_Queue.GetFirstObserver();
    }
    m_StopSlice = false;
    // Tested again because the loop may have reached the marker; a cycle that was already at the
    // marker on entry skips the loop altogether.
    newCycle = m_Queue.Ring().IsAtMarker();
  }
  if (newCycle) EndOfCycle();
  // Detaches that came during the slice were only marked. They are carried out here, where no
  // reference into the queue is in use.
  if (m_RemovalPending && m_Updating == 0) {
    m_RemovalPending = 0;
    RemoveObsoleteObservers();
  }
  return true;
}

// Steps over the marker and counts one full pass. If m_ExclusiveObserversUpdate is 2, the
// observers get two passes before SendExclusiveRequest grants again.
void CBRVObserverManager::EndOfCycle() {
  m_Queue.Advance();
  if (m_ExclusiveObserversUpdate > 0) --m_ExclusiveObserversUpdate;
}

// Queues the request with status 2, the value SendExclusiveRequest expects of a request that still
// stands. True does not mean granted, as the request may just be waiting; false means that a grant
// attempt failed, possibly for an earlier request in the queue.
bool CBRVObserverManager::RequestExclusive(ISDKCommServer* server, ISDKAsyncStatus* status) {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  m_ExclusiveRequests.push_back({kv::ComPtr<ISDKCommServer>(server), kv::ComPtr<ISDKAsyncStatus>(status)});
  if (status) kv::IgnoreFailed(status->putStatus(2), "putStatus");
  return SendExclusiveRequest();
}

bool CBRVObserverManager::OnlineActionRunning() const {
  // A missing definition, variable or value, or a failed read, lets the grant go on.
  auto status = Status(0);
  kv::ComPtr<ICDDDefinition> definition;
  if (!status || FAILED(status->get_Definition("__BRV__ONLINEACTIONSTATE", definition.ReleaseAndGetAddressOf())) ||
      !definition)
    return false;
  kv::ComPtr<IDDProcessingModel> model;
  if (!m_Context || FAILED(m_Context->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model) return false;
  kv::ComPtr<ICDDVariable> variable;
  if (FAILED(model->get_Variable(i_ddmaTOnline, definition.Get(), variable.ReleaseAndGetAddressOf())) || !variable)
    return false;
  kv::ComPtr<ICDDCommonVariant> value;
  // The value 1 stands for no running action, and any other value that is read holds the grant
  // back.
  int32_t state = 1;
  if (FAILED(variable->get_Value(value.ReleaseAndGetAddressOf())) || !value || FAILED(value->get_Int(&state)))
    return false;
  return state != 1;
}

// Grants exclusive use to the oldest request still standing, provided that nobody holds it, the
// wait cycles are used up and no online action runs. Calling it at any time is harmless to the
// queue, because a refused condition leaves the requests in place.
bool CBRVObserverManager::SendExclusiveRequest() {
  CSDKBusyGuard guard(Lock());
  if (!guard.TryEnter()) return true;
  if (m_ExclusiveObserversUpdate != 0 || m_ExclusiveHolder || m_ExclusiveRequests.empty()) return true;
  if (OnlineActionRunning()) return true;
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // Bounded by the initial length, so requests added by callbacks during the loop can't prolong
  // it.
  for (std::size_t left = m_ExclusiveRequests.size(); left > 0 && !m_ExclusiveRequests.empty(); --left) {
    ExclusiveRequest request = std::move(m_ExclusiveRequests.front());
    m_ExclusiveRequests.pop_front();
    int32_t code = 2;
    // A status that can't be read counts as withdrawn too. A request without a status can't be
    // withdrawn this way.
    if (request.status && (FAILED(request.status->getStatus(&code)) || code != 2)) continue;  // withdrawn
    // Set before the call, so that a nested SendExclusiveRequest finds the holder taken and grants
    // nothing.
    m_ExclusiveHolder = request.server;
    const HRESULT hr = request.server ? request.server->RequestExclusive(request.status.Get()) : E_POINTER;
    if (SUCCEEDED(hr)) return true;
    // A failed grant leaves nobody holding exclusive use, so later requests are not blocked for good.
    if (m_ExclusiveHolder == request.server) m_ExclusiveHolder = nullptr;
    return false;
  }
  return true;
}

// Only the current holder can release. If its own ReleaseExclusive fails, it stays the holder and
// no wait begins.
bool CBRVObserverManager::ReleaseExclusive(ISDKCommServer* server) {
  if (!m_ExclusiveHolder || m_ExclusiveHolder.Get() != server) return false;
  kv::ComPtr<ISDKCommServer> holder = m_ExclusiveHolder;
  if (FAILED(holder->ReleaseExclusive())) return false;
  // Makes the next grant wait for this many update cycles, so that servers taking turns do not
  // starve the observers.
  m_ExclusiveObserversUpdate = m_WaitCycles;
  m_ExclusiveHolder = nullptr;
  // The update cycle starts again from its first entry.
  if (m_ExclusiveObserversUpdate > 0 && !m_Queue.Ring().IsAtMarker()) {
    while (!m_Queue.Ring().IsAtMarker()) m_Queue.Advance();
    // Steps over the marker without EndOfCycle, so the cut-off cycle is not counted against the
    // wait.
    m_Queue.Advance();
  }
  return true;
}

// Drops the server's requests and its hold without calling it back and without starting wait
// cycles, unlike ReleaseExclusive.
void CBRVObserverManager::ForgetExclusive(ISDKCommServer* server) {
  if (!server) return;
  std::erase_if(m_ExclusiveRequests, [server](const ExclusiveRequest& r) { return r.server.Get() == server; });
  if (m_ExclusiveHolder.Get() == server) m_ExclusiveHolder = nullptr;
}

kv::ComPtr<CSDKObjectObserver> CBRVObserverManager::NewObserver(ISDKDDObjectID* objectId, int32_t key) {
  kv::ComPtr<CSDKObjectObserver> observer = CSDKObjectObserver::Create();
  // The key is the definition's id. The observer manager callbacks such as Attach, Enable and
  // Detach look the entry up by it.
  kv::IgnoreFailed(observer->Initialize(objectId, key, static_cast<ISDKObserverManagerCB*>(this), m_Context),
                   "Initialize");
  return observer;
}

// Hands out one shared observer per definition and access, creating it on first demand. An unknown
// handle gives S_FALSE and leaves `observer` unset.
HRESULT CBRVObserverManager::GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) {
  if (!objectId || !observer) return E_POINTER;
  int32_t handle = 0;
  int32_t access = 0;
  kv::IgnoreFailed(objectId->get_ObjectHandle(&handle), "get_ObjectHandle");
  kv::IgnoreFailed(objectId->get_AccessType(&access), "get_AccessType");
  const int a = AccessIndex(access);
  kv::ComPtr<ICDDDefinition> definition;
  kv::ComPtr<IDDStatus> status = Status(a);
  if (!status || FAILED(status->get_DefinitionById(handle, definition.ReleaseAndGetAddressOf())) || !definition)
    return S_FALSE;
  int32_t key = 0;
  kv::IgnoreFailed(definition->get_ID(&key), "get_ID");
  auto position = m_Queue.Find(key);
  // An observer marked for detaching is not handed out again; a new one takes its place below.
  if (position != m_Queue.End() && position->second.update[a] && !position->second.detachPending[a]) {
    *observer = kv::QueryAs<ISDKObjectObserver>(position->second.update[a].Get()).Detach();
    return S_OK;
  }
  // The entry first (Initialize attaches to it), then the observer.
  if (position == m_Queue.End()) {
    Entry entry;
    entry.definition = definition;
    m_Queue.Insert(key, entry, a);
    position = m_Queue.Find(key);
  } else {
    // The definition already has an entry, made for the other access. One entry holds both
    // accesses, each with its own slots.
    m_Queue.Insert(key, Entry(), a);
  }
  Entry& entry = position->second;
  entry.update[a] = nullptr;
  entry.observer[a] = nullptr;
  // Clears a leftover mark, since RemoveObsoleteObservers would otherwise drop the new observer.
  entry.detachPending[a] = 0;
  entry.updatePending[a] = 1;
  kv::ComPtr<CSDKObjectObserver> created = NewObserver(objectId, key);
  entry.update[a] = kv::ComPtr<ISDKObjectObserverUpdate>(static_cast<ISDKObjectObserverUpdate*>(created.Get()));
  entry.observer[a] = created.Get();
  *observer = kv::ComPtr<ISDKObjectObserver>(static_cast<ISDKObjectObserver*>(created.Get())).Detach();
  return S_OK;
}

HRESULT CBRVObserverManager::Attach(int32_t callbackHandle, int32_t accessType) {
  const auto position = m_Queue.Find(callbackHandle);
  if (position == m_Queue.End()) return S_FALSE;
  const int a = AccessIndex(accessType);
  ++position->second.attachCount[a];
  position->second.updatePending[a] = 1;
  PostUpdate();
  return S_OK;
}

// Moves the entry to the front of the ring and requests an update, so a newly shown item gets its
// value before the rest of the cycle.
HRESULT CBRVObserverManager::Enable(int32_t callbackHandle, int32_t accessType) {
  const auto position = m_Queue.Find(callbackHandle);
  if (position == m_Queue.End()) return S_FALSE;
  const int a = AccessIndex(accessType);
  CSDKBusyGuard guard(Lock());
  // Entering the lock tests whether a slice is at work. It is left again before the update is
  // posted.
  if (guard.TryEnter()) {
    kv::Discard(m_Queue.MoveOnTop(position, a));
    kv::Discard(guard.Leave());
  } else {
    // A slice works on the front item: the enabled one comes right behind it.
    const int32_t frontAccess = m_Queue.Ring().Items().empty() ? -1 : m_Queue.Ring().Front().access;
    const auto current = m_Queue.GetFirstObserver();
    kv::Discard(m_Queue.MoveOnTop(position, a));
    kv::Discard(m_Queue.MoveOnTop(current, frontAccess));
  }
  position->second.enabled[a] = 1;
  position->second.updatePending[a] = 1;
  PostUpdate();
  return S_OK;
}

// Stops the pushes but keeps the observer and its attach count, so Enable can resume it.
HRESULT CBRVObserverManager::Disable(int32_t callbackHandle, int32_t accessType) {
  const auto position = m_Queue.Find(callbackHandle);
  if (position == m_Queue.End()) return S_FALSE;
  position->second.enabled[AccessIndex(accessType)] = 0;
  PostUpdate();
  return S_OK;
}

// Acts on the last detach only: with a count of 2 the first call brings it to 1 and returns, and
// the second goes on to remove the observer.
HRESULT CBRVObserverManager::Detach(int32_t callbackHandle, int32_t accessType) {
  const auto position = m_Queue.Find(callbackHandle);
  if (position == m_Queue.End()) return S_FALSE;
  const int a = AccessIndex(accessType);
  if (--position->second.attachCount[a] != 0) return S_OK;
  CSDKBusyGuard guard(Lock());
  Entry& entry = position->second;
  entry.enabled[a] = 0;
  if (guard.TryEnter() && m_Updating == 0) {
    // Called from the observer's Release: its caller's reference outlives this one.
    entry.update[a] = nullptr;
    entry.observer[a] = nullptr;
    entry.detachPending[a] = 0;
    // The entry goes only when neither access has an observer left.
    if (!entry.update[0] && !entry.update[1]) m_Queue.Erase(position);
  } else {
    // A slice or a push may still be using the entry, so UpdateSlice removes it later.
    entry.detachPending[a] = 1;
    m_RemovalPending = 1;
  }
  PostUpdate();
  return S_OK;
}

void CBRVObserverManager::RemoveObsoleteObservers() {
  if (m_Updating != 0) return;
  auto& entries = m_Queue.Entries();
  for (auto it = entries.begin(); it != entries.end();) {
    Entry& entry = it->second;
    for (int a : {0, 1}) {
      if (!entry.detachPending[a]) continue;
      entry.enabled[a] = 0;
      entry.update[a] = nullptr;
      entry.observer[a] = nullptr;
      entry.detachPending[a] = 0;
    }
    // An entry that still serves the other access stays. Erasing returns the next position, which
    // keeps the walk valid.
    if (!entry.update[0] && !entry.update[1])
      it = entries.erase(it);
    else
      ++it;
  }
}

// Passes an item announced by the context to its observer if that one is enabled, without
// recalculating it.
HRESULT CBRVObserverManager::ShowObject(i_enumDDAccessType access, ICDDObject* object) {
  if (!object) return S_OK;
  kv::ComPtr<ICDDDefinition> definition;
  int32_t id = -1;
  if (SUCCEEDED(object->get_Definition(definition.ReleaseAndGetAddressOf())) && definition)
    kv::IgnoreFailed(definition->get_ID(&id), "get_ID");
  const int a = AccessIndex(access);
  // An update lock suppresses the push, but the arrival of a pending read is still noted below.
  if (!m_UpdateLock) {
    const auto position = m_Queue.Find(id);
    if (position != m_Queue.End() && position->second.enabled[a]) {
      // The entry may lose its observer during the push, so a reference of its own is held, and
      // the counter makes Detach defer the removal.
      kv::ComPtr<ISDKObjectObserverUpdate> update = position->second.update[a];
      ++m_Updating;
      PushUpdate(update.Get(), object);
      --m_Updating;
    }
  }
  if (!m_OnlineReadsAllowed && id == m_PendingReadId && m_Context) {
    m_OnlineReadsAllowed = 1;
    PostUpdate();
  }
  return S_OK;
}

// Locks do not nest: after two calls with true, a single false unlocks. The manager is told only
// of real changes.
HRESULT CBRVObserverManager::put_LockUpdate(bool value) {
  if (value && !m_UpdateLock) {
    m_UpdateLock = 1;
    EnableTimer(false);
    if (m_Manager) m_Manager->OnLock(true);
  } else if (!value && m_UpdateLock) {
    m_UpdateLock = 0;
    EnableTimer(true);
    if (m_Manager) m_Manager->OnLock(false);
  }
  return S_OK;
}

// Recalculates and pushes the enabled variables at once, online ones first, instead of waiting for
// the ring to reach them. It does nothing when the lock is taken, the loop is dispatching or the
// device is offline.
HRESULT CBRVObserverManager::RefreshView(bool*) {
  if (!m_Context) return S_OK;
  CSDKBusyGuard guard(Lock());
  if (!guard.TryEnter() || !MayCommunicate() || m_DeviceOffline) return S_OK;
  kv::ComPtr<IDDProcessingModel> model;
  if (FAILED(m_Context->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model) return S_OK;
  for (int a : {0, 1}) {
    for (auto& [id, live] : m_Queue.Entries()) {
      Entry entry = live;
      i_enumDDObjectKind kind = i_ddoKUndefined;
      if (!entry.enabled[a] || !entry.update[a] || FAILED(entry.definition->get_Kind(&kind)) ||
          kind != i_ddoKVariableDef)
        continue;
      ++m_Updating;
      kv::ComPtr<ICDDObject> object;
      kv::IgnoreFailed(
          Recalculate(model.Get(), kind, static_cast<i_enumDDAccessType>(a), entry.definition.Get(), object),
          "Recalculate");
      if (!entry.detachPending[a]) PushUpdate(entry.update[a].Get(), object.Get());
      --m_Updating;
    }
  }
  return S_OK;
}

// Marks the values of enabled online variables as unavailable. Nothing is read here; UpdateEntry
// starts the reads one by one as the ring reaches them.
void CBRVObserverManager::InvalidateAllVariables() {
  if (!m_Context) return;
  CSDKBusyGuard guard(Lock());
  kv::ComPtr<IDDStatus> status = Status(0);
  if (!guard.TryEnter() || !MayCommunicate() || m_DeviceOffline || !status) return;
  for (auto& [id, entry] : m_Queue.Entries()) {
    i_enumDDObjectKind kind = i_ddoKUndefined;
    if (!entry.enabled[0] || !entry.update[0] || FAILED(entry.definition->get_Kind(&kind)) || kind != i_ddoKVariableDef)
      continue;
    kv::ComPtr<ICDDObject> object;
    kv::ComPtr<ICDDVariable> variable;
    if (FAILED(status->ReadObject(entry.definition.Get(), object.ReleaseAndGetAddressOf())) || !object ||
        FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable)
      continue;
    // Both flags start as false, so a variable whose handling can't be read is left alone. Local
    // variables are left out because their values do not come from the device.
    bool readable = false;
    bool local = false;
    kv::ComPtr<ICDDVariableClass> klass;
    kv::IgnoreFailed(variable->get_Handling(i_ddvhTRead, &readable), "get_Handling");
    if (SUCCEEDED(variable->get_Class(klass.ReleaseAndGetAddressOf())) && klass)
      kv::IgnoreFailed(klass->get_ClassInfo(i_ddvCLocal, &local), "get_ClassInfo");
    if (readable && !local)
      kv::IgnoreFailed(status->SetVariableAvailable(entry.definition.Get(), false), "SetVariableAvailable");
  }
}

HRESULT CBRVObserverManager::QueryDisconnect(bool* result) {
  if (!result) return E_POINTER;
  *result = true;
  if (m_Manager && !m_Manager->QueryDisconnect()) *result = false;
  return S_OK;
}

HRESULT CBRVObserverManager::Disconnect(bool* result) {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  // Clearing the member first keeps a nested Disconnect from calling the manager twice. Without a
  // manager `result` is left as it was.
  if (CSDKManager* manager = std::exchange(m_Manager, nullptr)) {
    const bool done = manager->Disconnect();
    if (result) *result = done;
  }
  Shutdown();
  return S_OK;
}

void CBRVObserverManager::Shutdown() {
  kv::ComPtr<IUnknown> keep(GetUnknown());
  EnableTimer(false);
  m_OnlineReadsAllowed = 0;
  m_ExclusiveRequests.clear();
  m_ExclusiveHolder = nullptr;
  // The object observers hold the context: let them go with it.
  auto entries = std::move(m_Queue.Entries());
  // The entries are destroyed from a local container, so a Detach called by a dying observer finds
  // the queue empty and returns S_FALSE instead of changing a container under destruction.
  m_Queue.Entries().clear();
  entries.clear();
  m_Manager = nullptr;
  if (kv::ComPtr<IDDGUIManage> manage = std::move(m_GUIManage))
    kv::IgnoreFailed(manage->UnAdviseDirect(m_AdviseId), "UnAdviseDirect");
  m_AdviseId = -1;
  // With no context, OnTimer and PostUpdate return at once, so an update posted earlier does
  // nothing.
  m_Context = nullptr;
}

// The timer stops before the manager is told, so no tick starts a slice while clients handle the
// lock.
HRESULT CBRVObserverManager::LockGUI() {
  EnableTimer(false);
  if (m_Manager) m_Manager->SendLockGUI();
  return S_OK;
}

HRESULT CBRVObserverManager::UnlockGUI() {
  EnableTimer(true);
  if (m_Manager) m_Manager->SendUnlockGUI();
  return S_OK;
}

HRESULT CBRVObserverManager::NotifyConnectionStatusChange(bool deviceOnline) {
  // The next slice picks its access by this flag, so no queue entry has to change.
  m_DeviceOffline = !deviceOnline;
  if (m_Manager) m_Manager->OnConnectionStatusChange("<empty>", deviceOnline ? 0 : 2);
  return S_OK;
}

HRESULT CBRVObserverManager::put_LanguageIdentifier(const std::string& language) {
  if (m_Manager) m_Manager->OnLanguageIDChange(language);
  return S_OK;
}

// A menu takes the same path as other announced items: the observer's enabled flag and the update
// lock decide whether it is pushed.
HRESULT CBRVObserverManager::UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) { return ShowObject(access, menu); }

}  // namespace kv::sdk
