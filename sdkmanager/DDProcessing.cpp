/*
 * Turns a module's calls on edit displays, menus, write-as-one relations and records into numbered
 * requests and carries them out one at a time on the message loop. A public call just queues a
 * request and posts OnRequest, which a timer also calls. OnRequest starts RunStep on a fiber when
 * nothing stands in the way, and RunStep takes the front request, resolves its ids and hands it to
 * Carry. Started constructs stay in m_Open, counted by handle, until they are exited, and most
 * item requests need that entry. The outcome reaches the module through its status sink.
 */
#include "sdkmanager/DDProcessing.h"

#include <functional>
#include <type_traits>
#include <utility>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/ModelAccess.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkDtm.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "sdkmanager/SDKManager.h"
#include "sdkmanager/Scaling.h"

namespace kv::sdk {

namespace {

using Lenient = kv::automation::LenientModelCalls;

// All 16 bits set, which is how COM automation writes TRUE in a 16-bit boolean.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;
constexpr int32_t kKindVariable = 0;
constexpr int32_t kKindMethod = 4;
constexpr int32_t kAccessOnline = 0;
constexpr int32_t kLastNumericType = 3;  // float, double, integer and unsigned scale

i_enumDDAccessType AccessOf(int32_t access) { return static_cast<i_enumDDAccessType>(access); }

// The value is set before the status, so a sink that shows the final status already has its
// result. A request without a sink is carried out just the same, and its result is dropped.
void Report(ISDKAsyncStatus* sink, int16_t result, int32_t status = kProcessingDone) {
  if (!sink) return;
  kv::IgnoreFailed(sink->SetValue(Variant(result)), "SetValue");
  kv::IgnoreFailed(sink->putStatus(status), "putStatus");
}

int16_t Flag(bool value) { return value ? kTrue : kFalse; }

// A missing definition or a failed call gives -1.
int32_t IdOf(ICDDDefinition* definition) {
  int32_t id = -1;
  if (definition) kv::IgnoreFailed(definition->get_ID(&id), "get_ID");
  return id;
}

// A null source or a failed getter gives null, so calls can be chained and the result tested once
// at the end.
template <class T, class Source, class Getter>
kv::ComPtr<T> Get(Source* source, Getter getter) {
  kv::ComPtr<T> result;
  if (source) kv::IgnoreFailed((source->*getter)(result.ReleaseAndGetAddressOf()), "a getter");
  return result;
}

// One item of a construct's item list: its position, definition and object.
struct Found {
  int32_t index = -1;
  kv::ComPtr<ICDDDefinition> definition;
  kv::ComPtr<ICDDObject> object;
};

kv::ComPtr<ICDDObject> ObjectOf(ICDDEditDisplayItem* item) {
  return Get<ICDDObject>(item, &ICDDEditDisplayItem::get_Object);
}
kv::ComPtr<ICDDObject> ObjectOf(ICDDMenuItem* item) { return Get<ICDDObject>(item, &ICDDMenuItem::get_Object); }
// Variable items and record members hand out an ICDDVariable, which is passed on through its
// ICDDObject base so that all four item kinds fit Found.
kv::ComPtr<ICDDObject> ObjectOf(ICDDVariableItem* item) {
  return kv::ComPtr<ICDDObject>(Get<ICDDVariable>(item, &ICDDVariableItem::get_Variable).Get());
}
kv::ComPtr<ICDDObject> ObjectOf(ICDDMember* item) {
  return kv::ComPtr<ICDDObject>(Get<ICDDVariable>(item, &ICDDMember::get_Variable).Get());
}

// Walks a list from position 0 and calls `visit` for every item whose definition's ID is
// `handle`, until it answers false.
template <class Elem, class List>
void ForEachItem(List* list, int32_t handle, const std::function<bool(const Found&)>& visit) {
  int32_t count = 0;
  if (!list || FAILED(list->get_Count(&count))) return;
  for (int32_t i = 0; i < count; ++i) {
    kv::ComPtr<Elem> element;
    // An unreadable element is skipped but still counts as a position. With IDs 7, unreadable, 7
    // and handle 7, the visits get indexes 0 and 2, the positions the model's item calls expect.
    if (FAILED(list->get_Item(i, element.ReleaseAndGetAddressOf())) || !element) continue;
    Found found;
    found.definition = Get<ICDDDefinition>(element.Get(), &Elem::get_Definition);
    if (IdOf(found.definition.Get()) != handle) continue;
    found.index = i;
    found.object = ObjectOf(element.Get());
    if (!visit(found)) return;
  }
}

// The engine's operations on one kind of construct, the construct given as the stored object.
struct ConstructOps {
  HRESULT (*start)(IDDProcessingModel&, i_enumDDAccessType, ICDDDefinition*, kv::ComPtr<ICDDObject>*);
  void (*items)(ICDDObject*, int32_t, const std::function<bool(const Found&)>&);
  HRESULT (*enter)(IDDProcessingModel&, i_enumDDAccessType, ICDDObject*, int32_t, bool*);
  HRESULT (*execute)(IDDProcessingModel&, i_enumDDAccessType, ICDDObject*, ICDDObject*, int32_t, bool*);
  HRESULT (*exitItem)(IDDProcessingModel&, i_enumDDAccessType, ICDDObject*, int32_t, bool*);
  HRESULT (*exit)(IDDProcessingModel&, i_enumDDAccessType, ICDDDefinition*, bool*);
};

// The list type a getter hands out.
template <class C, class L>
L* ListTypeOf(HRESULT (C::*)(L**));

// The operations of one construct class C (cast from the stored object by Cast), whose items are
// Elem elements of the list Items gives.
template <class C, auto Cast, class Elem, auto Items, auto Start, auto Enter, auto Execute, auto ExitItem>
struct OpsOf {
  // The cast is made anew in each call, because the table and m_Open know a construct as a plain
  // ICDDObject. An object of another class gives null.
  static kv::ComPtr<C> As(ICDDObject* construct) { return Get<C>(construct, Cast); }
  static HRESULT start(IDDProcessingModel& m, i_enumDDAccessType a, ICDDDefinition* d, kv::ComPtr<ICDDObject>* out) {
    kv::ComPtr<C> construct;
    // The object is handed out whatever the HRESULT says, so callers judge a start by whether they
    // got an object.
    const HRESULT hr = (m.*Start)(a, d, construct.ReleaseAndGetAddressOf());
    *out = kv::ComPtr<ICDDObject>(construct.Get());
    return hr;
  }
  // The list is fetched from the construct on each walk and its type is deduced from the getter,
  // so a new construct kind needs no separate list parameter.
  static void items(ICDDObject* construct, int32_t handle, const std::function<bool(const Found&)>& visit) {
    using List = std::remove_pointer_t<decltype(ListTypeOf(Items))>;
    ForEachItem<Elem>(Get<List>(As(construct).Get(), Items).Get(), handle, visit);
  }
  static HRESULT enter(IDDProcessingModel& m, i_enumDDAccessType a, ICDDObject* c, int32_t i, bool* r) {
    return (m.*Enter)(a, As(c).Get(), i, r);
  }
  static HRESULT execute(IDDProcessingModel& m, i_enumDDAccessType a, ICDDObject* c, ICDDObject* o, int32_t i,
                         bool* r) {
    return (m.*Execute)(a, As(c).Get(), o, i, r);
  }
  static HRESULT exitItem(IDDProcessingModel& m, i_enumDDAccessType a, ICDDObject* c, int32_t i, bool* r) {
    return (m.*ExitItem)(a, As(c).Get(), i, r);
  }
};

// The exit function is passed separately because the four exits of the model do not share one
// signature.
template <class Ops>
constexpr ConstructOps Construct(HRESULT (*exit)(IDDProcessingModel&, i_enumDDAccessType, ICDDDefinition*, bool*)) {
  return {&Ops::start, &Ops::items, &Ops::enter, &Ops::execute, &Ops::exitItem, exit};
}

template <auto Exit>
HRESULT ExitBy(IDDProcessingModel& m, i_enumDDAccessType a, ICDDDefinition* d, bool* r) {
  return (m.*Exit)(a, d, r);
}
// ExitEditDisplay takes one argument more than the other exits, so it needs this wrapper to fit
// the table; the extra argument is true for every request.
HRESULT ExitEditDisplayKeepingChanges(IDDProcessingModel& m, i_enumDDAccessType a, ICDDDefinition* d, bool* r) {
  return m.ExitEditDisplay(a, d, true, r);
}

using M = IDDProcessingModel;
// The four kinds in request order: edit display, menu, write-as-one, record.
const ConstructOps kConstructs[] = {
    Construct<OpsOf<ICDDEditDisplay, &ICDDObject::get_CastToEditDisplay, ICDDEditDisplayItem,
                    &ICDDEditDisplay::get_EditItems, &M::StartEditDisplay, &M::EnterEditDisplayObject,
                    &M::ExecuteEditDisplayObject, &M::ExitEditDisplayObject>>(&ExitEditDisplayKeepingChanges),
    Construct<OpsOf<ICDDMenu, &ICDDObject::get_CastToMenu, ICDDMenuItem, &ICDDMenu::get_MenuItems, &M::StartMenu,
                    &M::EnterMenuObject, &M::ExecuteMenuObject, &M::ExitMenuObject>>(&ExitBy<&M::ExitMenu>),
    Construct<
        OpsOf<ICDDWriteAsOne, &ICDDObject::get_CastToWriteAsOne, ICDDVariableItem, &ICDDWriteAsOne::get_Modified,
              &M::StartWriteAsOne, &M::EnterWriteAsOneObject, &M::ExecuteWriteAsOneObject, &M::ExitWriteAsOneObject>>(
        &ExitBy<&M::ExitWriteAsOne>),
    Construct<OpsOf<ICDDRecord, &ICDDObject::get_CastToRecord, ICDDMember, &ICDDRecord::get_Members, &M::StartRecord,
                    &M::EnterRecordObject, &M::ExecuteRecordObject, &M::ExitRecordObject>>(&ExitBy<&M::ExitRecord>),
};

// The first item of a construct with the handle (index -1 when there is none).
Found FindItem(const ConstructOps& ops, ICDDObject* construct, int32_t handle) {
  Found result;
  // Answering false ends the walk at the first match, so later items with the same ID are not
  // looked at.
  ops.items(construct, handle, [&](const Found& found) {
    result = found;
    return false;
  });
  return result;
}

// The request's operation within its construct, by the code's position in its group of five.
enum class Operation { Start, Enter, Execute, ExitItem, Exit };

// Gives an empty Variant when there is no variable or its value cannot be read.
Variant CurrentValue(ICDDVariable* variable) {
  Variant value;
  if (auto current = Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value))
    kv::IgnoreFailed(current->get_ValueAsVariant(&value), "get_ValueAsVariant");
  return value;
}

// The DTM's audit trail with an open transaction (null when the trail is off, the DTM has none
// or does not start one).
kv::ComPtr<IDtmSDKAuditTrailEvents> StartTransaction(CSDKManager* manager) {
  // The DTM is asked for the audit interface on every call, so a DTM without it yields null and
  // the callers skip their events. A trail that is handed out has an open transaction, which the
  // caller must close with EndTransaction.
  kv::ComPtr<IDtmSDKAuditTrailEvents> trail =
      manager ? kv::QueryAs<IDtmSDKAuditTrailEvents>(manager->Dtm()) : kv::ComPtr<IDtmSDKAuditTrailEvents>();
  bool started = false;
  if (!trail || FAILED(trail->OnStartTransaction(&started)) || !started) return nullptr;
  return trail;
}

void EndTransaction(IDtmSDKAuditTrailEvents* trail) {
  bool ended = false;
  if (trail) kv::IgnoreFailed(trail->OnEndTransaction(&ended), "OnEndTransaction");
}

}  // namespace

// Converts the value a user sees into the one the variable holds. Numeric kinds go through
// ScaleForWrite with the variable's scaling factor, and its answer decides whether the value may
// be stored. Other kinds, and variables whose type or factor cannot be read, take the value
// unchanged.
bool ValueToStore(ICDDVariable* variable, const Variant& shown, Variant* stored) {
  kv::ComPtr<ICDDType> type = Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  i_enumDDVariableType kind = i_ddvTUndefined;
  double factor = 0;
  if (type && SUCCEEDED(type->get_Kind(&kind)) && kind >= i_ddvTFloat && kind <= kLastNumericType &&
      SUCCEEDED(type->get_ScalingFactor(&factor)))
    return ScaleForWrite(shown, factor, stored);
  *stored = shown;
  return true;
}

// Holds the request by reference, so a Step must not outlive the request that RunStep keeps on its
// stack.
struct CSDKDDProcessing::Step {
  const CSDKDDRequest& request;
  Resolved first, second;
  const ConstructOps& ops;
  Operation operation;
  ISDKAsyncStatus* sink() const { return request.status.Get(); }
};

CSDKDDProcessing::CSDKDDProcessing() = default;

CSDKDDProcessing::~CSDKDDProcessing() {
  // The timer's callback uses a bare this, so it must be stopped before the members go. Posted
  // calls are covered separately by m_Alive.
  if (m_Loop && m_Timer != 0) (void)m_Loop->StopTimer(m_Timer);
}

// The pointer is borrowed from the table. It holds until the entry is erased or a menu restart
// puts another object in its place, so a caller that keeps it longer needs its own reference.
ICDDObject* CSDKDDProcessing::OpenObject(int32_t handle) const {
  auto it = m_Open.find(handle);
  return it == m_Open.end() ? nullptr : it->second.object.Get();
}

void CSDKDDProcessing::SetContext(IDDContext* context) {
  // The first context stays for the life of this object; later calls and null are ignored.
  if (m_Context || !context) return;
  m_Context = context;
  kv::IgnoreFailed(context->get_ProcessingModel(m_Model.ReleaseAndGetAddressOf()), "get_ProcessingModel");
  kv::IgnoreFailed(context->get_Status(AccessOf(1), m_Offline.ReleaseAndGetAddressOf()), "get_Status");
  kv::IgnoreFailed(context->get_Status(AccessOf(kAccessOnline), m_Online.ReleaseAndGetAddressOf()), "get_Status");
}

// Null detaches the manager: the timer goes on, but OnRequest and RunStep then return at once and
// the queue stands still.
void CSDKDDProcessing::SetManager(CSDKManager* manager) {
  m_Manager = manager;
  if (!manager) return;
  m_AuditTrail = manager->ReadRegistryDword("AuditTrailEnabled", 0) != 0;
  // One timer is enough, so a second call with a manager just refreshes the audit setting.
  if (m_Timer != 0) return;
  // The loop is that of the calling thread, so this must be called on the thread that is to run
  // the steps.
  m_Loop = kv::MessageLoop::Current();
  // The timer stops with this object; a step only runs while the object lives.
  if (m_Loop) m_Timer = m_Loop->StartTimer(kProcessingTimerInterval, [this] { OnRequest(); });
}

int32_t CSDKDDProcessing::UseCount(int32_t handle) const {
  auto it = m_Open.find(handle);
  return it == m_Open.end() ? 0 : it->second.uses;
}

// ---- queuing ------------------------------------------------------------------------------------

HRESULT CSDKDDProcessing::QueueRequest(int32_t code, Id first, Id second, Sink status, const Variant* value) {
  // S_OK means queued, not done; success or failure of the operation comes later through the
  // status sink. The ids are read when the step runs, not here.
  if (!m_Context) return E_FAIL;
  CSDKDDRequest request;
  request.code = code;
  request.first = first;
  request.second = second;
  request.status = status;
  if (value) request.value = *value;
  m_Queue.push_back(std::move(request));
  PostRequest();
  return S_OK;
}

void CSDKDDProcessing::PostRequest() {
  if (!m_Loop) m_Loop = kv::MessageLoop::Current();
  if (!m_Loop) return;
  // The object may be destroyed before the loop gets to this call. The weak pointer shows that
  // without keeping the object alive, and the call then does nothing.
  m_Loop->Post([this, alive = std::weak_ptr<int>(m_Alive)] {
    if (!alive.expired()) OnRequest();
  });
}

// Codes run from 1 to 20 in groups of five, ordered start, enter item, execute item, exit item,
// exit. The groups follow the order of kConstructs, and RunStep computes both from the code, so
// neither order can change alone.
HRESULT CSDKDDProcessing::EditDisplay(Id d, Sink s) { return QueueRequest(1, d, nullptr, s, nullptr); }
HRESULT CSDKDDProcessing::EditDisplayObject(Id d, Id i, Sink s) { return QueueRequest(2, d, i, s, nullptr); }
HRESULT CSDKDDProcessing::ExecuteEditDisplayObject(Id d, Id i, const Variant& v, Sink s) {
  return QueueRequest(3, d, i, s, &v);
}
HRESULT CSDKDDProcessing::ExitEditDisplayObject(Id d, Id i, Sink s) { return QueueRequest(4, d, i, s, nullptr); }
HRESULT CSDKDDProcessing::ExitEditDisplay(Id d, Sink s) { return QueueRequest(5, d, nullptr, s, nullptr); }
// A null menu id is refused right here, whereas the other starts queue it and the step reports
// FALSE.
HRESULT CSDKDDProcessing::StartMenu(Id m, Sink s) { return m ? QueueRequest(6, m, nullptr, s, nullptr) : E_FAIL; }
HRESULT CSDKDDProcessing::EnterMenuObject(Id m, Id i, Sink s) { return QueueRequest(7, m, i, s, nullptr); }
HRESULT CSDKDDProcessing::ExecuteMenuObject(Id m, Id i, const Variant& v, Sink s) {
  return QueueRequest(8, m, i, s, &v);
}
HRESULT CSDKDDProcessing::ExitMenuObject(Id m, Id i, Sink s) { return QueueRequest(9, m, i, s, nullptr); }
HRESULT CSDKDDProcessing::ExitMenu(Id m, Sink s) { return QueueRequest(10, m, nullptr, s, nullptr); }
HRESULT CSDKDDProcessing::StartWriteAsOne(Id w, Sink s) { return QueueRequest(11, w, nullptr, s, nullptr); }
HRESULT CSDKDDProcessing::EnterWriteAsOneObject(Id w, Id i, Sink s) { return QueueRequest(12, w, i, s, nullptr); }
HRESULT CSDKDDProcessing::ExecuteWriteAsOneObject(Id w, Id i, const Variant& v, Sink s) {
  return QueueRequest(13, w, i, s, &v);
}
HRESULT CSDKDDProcessing::ExitWriteAsOneObject(Id w, Id i, Sink s) { return QueueRequest(14, w, i, s, nullptr); }
HRESULT CSDKDDProcessing::ExitWriteAsOne(Id w, Sink s) { return QueueRequest(15, w, nullptr, s, nullptr); }
HRESULT CSDKDDProcessing::StartRecord(Id r, Sink s) { return QueueRequest(16, r, nullptr, s, nullptr); }
HRESULT CSDKDDProcessing::EnterRecordObject(Id r, Id m, Sink s) { return QueueRequest(17, r, m, s, nullptr); }
HRESULT CSDKDDProcessing::ExecuteRecordObject(Id r, Id m, const Variant& v, Sink s) {
  return QueueRequest(18, r, m, s, &v);
}
HRESULT CSDKDDProcessing::ExitRecordObject(Id r, Id m, Sink s) { return QueueRequest(19, r, m, s, nullptr); }
HRESULT CSDKDDProcessing::ExitRecord(Id r, Sink s) { return QueueRequest(20, r, nullptr, s, nullptr); }

// ---- one step -----------------------------------------------------------------------------------

// A step may wait for the device (a menu's start reads what it shows, an execute writes): it runs on
// a fiber, so that the wait never nests under the loop's call (a frame waiting nested on the DTM
// would hold it until its own time-out). While a step waits, no other starts; the step posts the
// next one when it ends.
void CSDKDDProcessing::OnRequest() {
  // Each of these conditions leaves the queue untouched, and the timer tries again later.
  if (!m_Manager || m_Locked || (m_Loop && m_Loop->IsDispatching()) || m_Manager->ObserverExclusiveActive()) return;
  // A step that is under way may be waiting on its fiber. Starting here would line up a second one
  // behind it, although the running step posts the next call itself.
  if (m_Queue.empty() || m_Steps.WouldQueue()) return;
  // Both stay alive through the step, whatever a nested call releases.
  kv::Discard(m_Steps.Run([this, keep = kv::ComPtr<IUnknown>(GetUnknown()),
                           keepManager = kv::ComPtr<IUnknown>(m_Manager->GetUnknown())] { RunStep(); }));
}

void CSDKDDProcessing::RunStep() {
  if (!m_Manager) return;
  CSDKBusyGuard guard(m_Manager->BusyLock());
  // When something else holds the busy lock, the request stays at the front for a later timer
  // tick. Taking it off the queue before this test would lose it.
  if (!guard.TryEnter()) return;
  if (m_Queue.empty()) return;
  // The request is moved out before it is carried out, so a nested call may queue more without
  // disturbing the one in hand.
  const CSDKDDRequest request = std::move(m_Queue.front());
  m_Queue.pop_front();
  // Code 8 gives group (8 - 1) / 5 = 1, the menu, and operation (8 - 1) % 5 = 2, Execute.
  const int32_t group = (request.code - 1) / 5;
  if (m_Model && group >= 0 && group < 4) {
    Step step{request, Resolve(request.first.Get()), Resolve(request.second.Get()), kConstructs[group],
              static_cast<Operation>((request.code - 1) % 5)};
    // While offline, a request that names online data in either id is answered FALSE without
    // reaching the model.
    if (m_ConnectionState == kStateOffline &&
        (step.first.access == kAccessOnline || step.second.access == kAccessOnline))
      Report(step.sink(), kFalse);
    else
      Carry(step);
  }
  // Each loop call handles one request, which lets other messages in between. With an empty queue
  // the posted call simply returns.
  PostRequest();
}

// Reads an id into access, handle and definition. Lookup failures are not reported here: the
// definition stays null and the operations test for it where they need it.
CSDKDDProcessing::Resolved CSDKDDProcessing::Resolve(ISDKDDObjectID* id) {
  Resolved resolved;
  if (!id) return resolved;
  int32_t access = 0;
  kv::IgnoreFailed(id->get_AccessType(&access), "get_AccessType");
  // Any access type other than 0 counts as offline, so 5 becomes 1. This keeps the value within
  // what StatusOf knows.
  resolved.access = access != 0 ? 1 : 0;
  kv::IgnoreFailed(id->get_ObjectHandle(&resolved.handle), "get_ObjectHandle");
  if (IDDStatus* status = StatusOf(resolved.access))
    kv::IgnoreFailed(status->get_DefinitionById(resolved.handle, resolved.definition.ReleaseAndGetAddressOf()),
                     "get_DefinitionById");
  return resolved;
}

IDDStatus* CSDKDDProcessing::StatusOf(int32_t access) const {
  if (access == kAccessOnline) return m_Online.Get();
  return access == 1 ? m_Offline.Get() : nullptr;
}

// Menus are recognised by their place in kConstructs, as start, enter and execute differ for them.
// Exiting an item and exiting the construct follow the common path.
void CSDKDDProcessing::Carry(const Step& step) {
  const bool menu = &step.ops == &kConstructs[1];
  switch (step.operation) {
    case Operation::Start: return menu ? StartMenuRequest(step) : Start(step);
    case Operation::Enter: return menu ? EnterMenuItem(step) : ItemRequest(step);
    case Operation::Execute: return menu ? ExecuteMenuItem(step) : ItemRequest(step);
    case Operation::ExitItem: return ItemRequest(step);
    case Operation::Exit: return Exit(step);
  }
}

void CSDKDDProcessing::Open(int32_t handle, ICDDObject* construct) {
  // A handle that is open already keeps its first object and gains a use. Two starts of handle 42
  // leave one entry with uses 2, and it takes two exits to remove it.
  auto [it, added] = m_Open.try_emplace(handle, OpenConstruct{kv::ComPtr<ICDDObject>(construct), 1});
  if (!added) ++it->second.uses;
}

void CSDKDDProcessing::Start(const Step& step) {
  kv::ComPtr<ICDDObject> construct;
  if (step.first.definition)
    kv::IgnoreFailed(
        step.ops.start(*m_Model.Get(), AccessOf(step.first.access), step.first.definition.Get(), &construct), "start");
  // The start counts as failed when no object came back, even if the call itself succeeded.
  if (!construct) return Report(step.sink(), kFalse);
  Open(step.first.handle, construct.Get());
  Report(step.sink(), kTrue);
}

void CSDKDDProcessing::StartMenuRequest(const Step& step) {
  const i_enumDDAccessType access = AccessOf(step.first.access);
  ICDDDefinition* definition = step.first.definition.Get();
  bool valid = false;
  // The menu's validity is asked before the start, so an invalid menu is not started at all. A
  // missing definition or a failed query counts as not valid.
  if (definition) kv::IgnoreFailed(m_Model->get_MenuValidity(access, definition, &valid), "get_MenuValidity");
  kv::ComPtr<ICDDObject> menu;
  if (valid) kv::IgnoreFailed(step.ops.start(*m_Model.Get(), access, definition, &menu), "start");
  if (!menu) {
    // The error text tells a menu that was valid but did not start from one that was not valid. It
    // is set before the final status, so it is there when the module sees the request is done.
    if (ISDKAsyncStatus* sink = step.sink()) {
      kv::IgnoreFailed(sink->SetValue(Variant(kFalse)), "SetValue");
      kv::IgnoreFailed(sink->SetErrorText(valid ? kStartMenuFailed : kMenuNotValid), "SetErrorText");
      kv::IgnoreFailed(sink->putStatus(kProcessingDone), "putStatus");
    }
    return;
  }
  Open(step.first.handle, menu.Get());
  Report(step.sink(), kTrue);
}

// Serves all item requests of edit displays, write-as-one relations and records, and the exit of
// menu items. The construct must have been started and must contain the item; otherwise the module
// hears FALSE and the model is not called.
void CSDKDDProcessing::ItemRequest(const Step& step) {
  auto open = m_Open.find(step.first.handle);
  if (open == m_Open.end()) return Report(step.sink(), kFalse);
  kv::ComPtr<ICDDObject> construct = open->second.object;  // kept through nested calls
  const Found item = FindItem(step.ops, construct.Get(), step.second.handle);
  if (item.index < 0) return Report(step.sink(), kFalse);
  const i_enumDDAccessType access = AccessOf(step.first.access);
  // Stays false when the model's call fails, so a failed call and a refusal look the same to the
  // module.
  bool result = false;
  if (step.operation == Operation::Enter)
    kv::IgnoreFailed(step.ops.enter(*m_Model.Get(), access, construct.Get(), item.index, &result), "enter");
  else if (step.operation == Operation::Execute)
    kv::IgnoreFailed(step.ops.execute(*m_Model.Get(), access, construct.Get(), item.object.Get(), item.index, &result),
                     "execute");
  else
    kv::IgnoreFailed(step.ops.exitItem(*m_Model.Get(), access, construct.Get(), item.index, &result), "exitItem");
  Report(step.sink(), Flag(result));
}

// Tries the open menu first. If the item is not in it or the model refuses it, the menu is exited
// and started anew, since the fresh one may hold other items.
void CSDKDDProcessing::EnterMenuItem(const Step& step) {
  auto open = m_Open.find(step.first.handle);
  if (open == m_Open.end()) return Report(step.sink(), kFalse);
  kv::ComPtr<ICDDObject> menu = open->second.object;
  const i_enumDDAccessType access = AccessOf(step.first.access);
  const Found item = FindItem(step.ops, menu.Get(), step.second.handle);
  bool entered = false;
  if (item.index >= 0)
    kv::IgnoreFailed(step.ops.enter(*m_Model.Get(), access, menu.Get(), item.index, &entered), "enter");
  if (entered) return Report(step.sink(), kTrue);

  // The menu is restarted and the item entered in the new one.
  bool exited = false;
  kv::IgnoreFailed(step.ops.exit(*m_Model.Get(), access, step.first.definition.Get(), &exited), "exit");
  kv::ComPtr<ICDDObject> restarted;
  if (step.first.definition)
    kv::IgnoreFailed(step.ops.start(*m_Model.Get(), access, step.first.definition.Get(), &restarted), "start");
  open = m_Open.find(step.first.handle);  // nested steps cannot run, but the table is looked up again
  if (!restarted) {
    // Without a new menu the old one is gone: the entry goes, and the module hears FALSE.
    if (open != m_Open.end()) m_Open.erase(open);
    return Report(step.sink(), kFalse);
  }
  // The new object takes over the entry while its use count stays, so the exits the module still
  // owes match its starts.
  if (open != m_Open.end()) open->second.object = restarted;
  // In the restarted menu every item with the handle is entered, not just the first, and the
  // results are ignored. The TRUE below therefore tells of the restart, not of the item.
  step.ops.items(restarted.Get(), step.second.handle, [&](const Found& found) {
    bool ignored = false;
    kv::IgnoreFailed(step.ops.enter(*m_Model.Get(), access, restarted.Get(), found.index, &ignored), "enter");
    return true;
  });
  Report(step.sink(), kTrue);
}

// A variable gets the new value stored and marked before the model executes it; other kinds are
// executed directly. Without an open menu the item is handled on its own.
void CSDKDDProcessing::ExecuteMenuItem(const Step& step) {
  auto open = m_Open.find(step.first.handle);
  if (open == m_Open.end()) return ExecuteWithoutMenu(step);
  kv::ComPtr<ICDDObject> menu = open->second.object;
  const Found item = FindItem(step.ops, menu.Get(), step.second.handle);
  if (item.index < 0) return Report(step.sink(), kFalse);
  const int32_t accessNumber = step.first.access;
  const i_enumDDAccessType access = AccessOf(accessNumber);
  // A kind that cannot be read stays 0, which equals kKindVariable. The item then takes the
  // variable path, where the cast to a variable decides whether it can go on.
  i_enumDDObjectKind kind{};
  if (item.definition) kv::IgnoreFailed(item.definition->get_Kind(&kind), "get_Kind");
  const std::string name = Lenient::NameOf(item.definition.Get());
  bool result = false;

  if (static_cast<int32_t>(kind) == kKindVariable) {
    kv::ComPtr<ICDDVariable> variable = Get<ICDDVariable>(item.object.Get(), &ICDDObject::get_CastToVariable);
    Variant value;
    // The value is checked and converted before anything is changed, so a value that cannot be
    // stored leaves the variable as it was.
    if (!variable || !ValueToStore(variable.Get(), step.request.value, &value)) return Report(step.sink(), kFalse);
    Variant oldValue;
    // The old value for the audit trail comes from the online data and must be read before the
    // write below. Without online data it stays empty.
    if (m_Online) {
      kv::ComPtr<ICDDObject> online;
      kv::IgnoreFailed(m_Online->ReadObject(item.definition.Get(), online.ReleaseAndGetAddressOf()), "ReadObject");
      oldValue = CurrentValue(Get<ICDDVariable>(online.Get(), &ICDDObject::get_CastToVariable).Get());
    }
    // The value must be in the variable before it is marked and executed, because the model is
    // given the variable and not the value.
    if (FAILED(variable->put_ValueAsVariant(value))) return Report(step.sink(), kFalse);
    if (IDDStatus* status = StatusOf(accessNumber))
      kv::IgnoreFailed(status->SetVariableToBeWritten(step.second.definition.Get(), true), "SetVariableToBeWritten");
    kv::IgnoreFailed(step.ops.execute(*m_Model.Get(), access, menu.Get(), variable.Get(), item.index, &result),
                     "execute");
    // The transaction opens after the write, so it does not span the wait for the device. A write
    // that failed leaves a transaction without an event.
    if (m_AuditTrail) {
      kv::ComPtr<IDtmSDKAuditTrailEvents> trail = StartTransaction(m_Manager);
      if (trail && result) kv::IgnoreFailed(trail->OnAuditTrailVarEvent(name, oldValue, value), "OnAuditTrailVarEvent");
      EndTransaction(trail.Get());
    }
    return Report(step.sink(), Flag(result));
  }

  kv::ComPtr<IDtmSDKAuditTrailEvents> trail;
  std::string text;
  if (m_AuditTrail) {
    std::string menuLabel, methodLabel;
    if (auto asMenu = Get<ICDDMenu>(menu.Get(), &ICDDObject::get_CastToMenu))
      kv::IgnoreFailed(asMenu->get_Label(&menuLabel), "get_Label");
    if (auto method = Get<ICDDMethod>(item.object.Get(), &ICDDObject::get_CastToMethod))
      kv::IgnoreFailed(method->get_Label(&methodLabel), "get_Label");
    // With the labels Setup and Self test the trail reads "Method: Setup\Self test started", and
    // later the same with "finished".
    text = menuLabel + "\\" + methodLabel;
    // Just methods run online are recorded. Here the transaction opens before the run, because the
    // start is an event of its own.
    if (static_cast<int32_t>(kind) == kKindMethod && accessNumber == kAccessOnline) {
      trail = StartTransaction(m_Manager);
      if (trail)
        kv::IgnoreFailed(trail->OnAuditTrailMthEvent(name, "Method: " + text + " started"), "OnAuditTrailMthEvent");
    }
  }
  kv::IgnoreFailed(step.ops.execute(*m_Model.Get(), access, menu.Get(), item.object.Get(), item.index, &result),
                   "execute");
  if (trail) {
    if (result)
      kv::IgnoreFailed(trail->OnAuditTrailMthEvent(name, "Method: " + text + " finished"), "OnAuditTrailMthEvent");
    EndTransaction(trail.Get());  // a started transaction always ends, also after a failed run
  }
  Report(step.sink(), Flag(result));
}

// Runs an item whose menu was not started. Access and status come from the item's own id, and the
// model is called directly with the definition instead of a menu position.
void CSDKDDProcessing::ExecuteWithoutMenu(const Step& step) {
  ICDDDefinition* definition = step.second.definition.Get();
  IDDStatus* status = StatusOf(step.second.access);
  if (!definition || !status) return Report(step.sink(), kFalse);
  const i_enumDDAccessType access = AccessOf(step.second.access);
  i_enumDDObjectKind kind{};
  kv::IgnoreFailed(definition->get_Kind(&kind), "get_Kind");
  // Starts at -1 so that a call that fails without setting a response is not taken for a success.
  i_enumDDBuiltinResponses response = static_cast<i_enumDDBuiltinResponses>(-1);
  if (static_cast<int32_t>(kind) != kKindVariable) {
    kv::IgnoreFailed(m_Model->ExecuteMethod(access, definition, nullptr, false, &response), "ExecuteMethod");
    if (response == i_BI_SUCCESS) return Report(step.sink(), kTrue);
    // A method that ran without success ends with a status of its own, which sets it apart from a
    // request that could not be tried.
    return Report(step.sink(), kFalse, kProcessingMethodFailed);
  }
  kv::ComPtr<ICDDObject> object;
  kv::IgnoreFailed(status->ReadObject(definition, object.ReleaseAndGetAddressOf()), "ReadObject");
  kv::ComPtr<ICDDVariable> variable = Get<ICDDVariable>(object.Get(), &ICDDObject::get_CastToVariable);
  Variant value;
  if (!variable || !ValueToStore(variable.Get(), step.request.value, &value) ||
      FAILED(variable->put_ValueAsVariant(value)))
    return Report(step.sink(), kFalse);
  // Fetched after the new value was put, since this is what WriteVariableValue is given to write.
  kv::ComPtr<ICDDCommonVariant> plain = Get<ICDDCommonVariant>(variable.Get(), &ICDDVariable::get_ValuePlain);
  kv::IgnoreFailed(status->SetVariableToBeWritten(definition, true), "SetVariableToBeWritten");
  kv::IgnoreFailed(m_Model->WriteVariableValue(access, definition, plain.Get(), &response), "WriteVariableValue");
  Report(step.sink(), response == i_BI_SUCCESS ? 1 : 0);
}

void CSDKDDProcessing::Exit(const Step& step) {
  auto open = m_Open.find(step.first.handle);
  if (open == m_Open.end()) return Report(step.sink(), kFalse);
  bool result = false;
  // The model is told of every exit, also while further uses of the construct remain.
  kv::IgnoreFailed(step.ops.exit(*m_Model.Get(), AccessOf(step.first.access), step.first.definition.Get(), &result),
                   "exit");
  // The table is searched again because the model's call may have led to nested calls, which could
  // make the earlier iterator stale.
  open = m_Open.find(step.first.handle);
  // A use is given back even when the model's exit failed. With two starts the count goes from 2
  // to 1 and then to 0, where the entry and its reference go.
  if (open != m_Open.end() && --open->second.uses <= 0) m_Open.erase(open);
  Report(step.sink(), Flag(result));
}

}  // namespace kv::sdk
