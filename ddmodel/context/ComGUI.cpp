/*
 * Fans user-interface calls out to the registered sinks, and offers the same calls to COM clients
 * and other threads. ComGUI checks its arguments, gets the engine object behind a wrapper or
 * rebuilds it from a blob, and hands it to its CGUIBroadcast, which can also be called directly as
 * an engine sink. The broadcaster makes one blob for the marshalled sinks and lends one wrapper to
 * the direct sinks, then CallEach walks the table. Sinks may call back in during a walk, so the
 * walk tolerates table changes, and references to the owner and the current sink are held across
 * calls. Locks share a LockState with the broadcaster, which clears its back pointer when it goes.
 */
#include "ddmodel/context/ComGUI.h"

#include <new>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

using kv::ComPtr;
using kv::automation::ArgumentModel;
using kv::automation::TextIn;
using kv::automation::TextOut;

// ---- locks ------------------------------------------------------------------------------------------

struct CGUIBroadcast::LockState {
  // Locks alive now, engine locks and lock objects together; IsLocked reads this same number.
  int32_t count = 0;
  CGUIBroadcast* broadcast = nullptr;  // null once the broadcaster is gone
  // Tells the user interfaces LockGUI (lock true) or UnlockGUI.
  void Tell(bool lock);
  // Only the step from 0 to 1 is announced: with two locks taken and released, the count goes 0,
  // 1, 2, 1, 0 and the sinks hear one LockGUI and one UnlockGUI. The count changes before Tell
  // runs, so a sink that takes another lock inside LockGUI finds 1, makes it 2 and causes no
  // second announcement.
  void Take() {
    if (count++ == 0) Tell(true);
  }
  // The test for a positive count keeps an unmatched release from driving the number below zero,
  // which would make the next Take miss its 0 to 1 step.
  void Release() {
    if (count > 0 && --count == 0) Tell(false);
  }
};

namespace {

using LockStatePtr = std::shared_ptr<CGUIBroadcast::LockState>;

// The engine-side lock: its lifetime is the lock, taken in the constructor and given back in the
// destructor. The constructor body uses m_State because the parameter has already been moved from.
class BroadcastLock final : public CGUILock {
public:
  explicit BroadcastLock(LockStatePtr state) : m_State(std::move(state)) { m_State->Take(); }
  ~BroadcastLock() override { m_State->Release(); }

private:
  // Shared ownership keeps the count valid for a lock that outlives the broadcaster.
  LockStatePtr m_State;
};

// The COM form of a lock, given back when the last reference to the object goes. Taking is a
// separate step, so that NewLockObject can hold a reference before any sink is called.
class GUILockObject final : public kv::ComObject<GUILockObject, IBRVLockObj> {
public:
  explicit GUILockObject(LockStatePtr state) : m_State(std::move(state)) {}
  void Take() {
    m_State->Take();
    // Set after the state's Take has returned, so an object on which Take was not completed gives
    // nothing back when it is destroyed.
    m_Holding = true;
  }

private:
  ~GUILockObject() override {
    if (m_Holding) m_State->Release();
  }
  LockStatePtr m_State;
  bool m_Holding = false;
};

// Calls each sink of a table over a snapshot of its ids, holding a reference during each call.
template <class Sink, class Call>
void CallEach(const std::map<int32_t, ComPtr<Sink>>& table, Call&& call) {
  // Leaves before any buffer is prepared, so callers may walk an empty table without testing it
  // first.
  if (table.empty()) return;
  // A few sinks are the rule: their ids go on the stack, without an allocation per broadcast.
  constexpr std::size_t kOnStack = 8;
  int32_t onStack[kOnStack];
  std::vector<int32_t> onHeap;
  int32_t* ids = onStack;
  // Up to 8 ids fit on the stack; a ninth sink moves the whole list to the heap.
  if (table.size() > kOnStack) {
    onHeap.resize(table.size());
    ids = onHeap.data();
  }
  std::size_t count = 0;
  // Copying ids instead of iterators lets a sink change the table during the walk. The map is
  // ordered by id and ids only count up, so this is also advising order.
  for (const auto& entry : table) ids[count++] = entry.first;
  for (std::size_t i = 0; i < count; ++i) {
    // Each id is looked up afresh. With sinks 1, 2 and 3, if sink 1 un-advises 2 and advises a new
    // sink 4, the walk goes on to call 3 and neither 2 nor 4.
    auto it = table.find(ids[i]);
    if (it == table.end()) continue;
    // Own reference for the call: a sink that un-advises itself loses its table entry while its
    // method is still running.
    ComPtr<Sink> sink = it->second;
    kv::IgnoreFailed(call(sink.Get()), "a sink's call");
  }
}

// Wrappers lent for one broadcast (the objects shown and the transactions signalled have a kept
// wrapper: LentObject).
ComPtr<ICDDMenu> Lend(CDDMenu* o, CWrapperRegistry* r, const CWrapperLoan& l) { return WrapCDDMenu(o, r, l); }
ComPtr<ICDDEditDisplay> Lend(CDDEditDisplay* o, CWrapperRegistry* r, const CWrapperLoan& l) {
  return WrapCDDEditDisplay(o, r, l);
}
ComPtr<ICDDRecord> Lend(CDDRecord* o, CWrapperRegistry* r, const CWrapperLoan& l) { return WrapCDDRecord(o, r, l); }
ComPtr<ICDDWriteAsOne> Lend(CDDWriteAsOne* o, CWrapperRegistry* r, const CWrapperLoan& l) {
  return WrapCDDWriteAsOne(o, r, l);
}
ComPtr<ICDDDefinition> Lend(CDDDefinition* o, CWrapperRegistry* r, const CWrapperLoan& l) {
  return WrapCDDDefinition(o, r, l);
}
ComPtr<ICDDVariable> Lend(CDDVariable* o, CWrapperRegistry* r, const CWrapperLoan& l) {
  return WrapCDDVariable(o, r, l);
}

// An object lent to the direct sinks for one broadcast: an ordinary loan, or for the objects shown
// and the transactions signalled on every device transaction, one of the broadcaster's kept
// wrappers.
template <class Model>
class LentObject {
public:
  // The lenders are not needed for an ordinary loan; the parameter is there so that SendObject can
  // construct this form and the specializations in the same way.
  LentObject(CGUIBroadcast::Lenders&, Model* object, CWrapperRegistry* registry)
      : m_Wrapper(Lend(object, registry, m_Loan)) {}
  auto* Get() const { return m_Wrapper.Get(); }

private:
  // Must stay declared before m_Wrapper, whose initializer passes it to Lend. Destruction runs the
  // other way round, so the wrapper reference is dropped before the loan ends.
  CWrapperLoan m_Loan;
  // The type follows from the Lend overload chosen for Model: for CDDMenu it is ComPtr<ICDDMenu>.
  // A new model class therefore needs its own Lend overload.
  decltype(Lend(static_cast<Model*>(nullptr), nullptr, std::declval<const CWrapperLoan&>())) m_Wrapper;
};

// Passes on the constructors of the lender's Loan, so each specialization below only has to pick
// its lender.
template <class Itf>
class KeptLentObject : public kv::automation::KeptLoanLender<Itf>::Loan {
public:
  using kv::automation::KeptLoanLender<Itf>::Loan::Loan;
};

}  // namespace

// One lender for each of the two kept kinds. The specializations of LentObject reach into these
// members, so they have to follow this definition.
struct CGUIBroadcast::Lenders {
  kv::automation::KeptLoanLender<ICDDObject> objects;
  kv::automation::KeptLoanLender<ICDDTransactionDef> transactions;
};

namespace {

template <>
class LentObject<CDDObject> : public KeptLentObject<ICDDObject> {
public:
  LentObject(CGUIBroadcast::Lenders& lenders, CDDObject* object, CWrapperRegistry* registry)
      : KeptLentObject(lenders.objects, object, registry) {}
};

template <>
class LentObject<CDDTransactionDef> : public KeptLentObject<ICDDTransactionDef> {
public:
  LentObject(CGUIBroadcast::Lenders& lenders, CDDTransactionDef* object, CWrapperRegistry* registry)
      : KeptLentObject(lenders.transactions, object, registry) {}
};

// Serializes an object with its type for the marshalled sinks; Rebuilt is the reading side.
// ShowUserMessage passes null here when a message has no input variable.
DDBlob TypedBlob(const CDDPersistent* object) {
  CMarshalBuffer buffer;
  buffer.Write(object);
  return buffer.Release();
}

}  // namespace

void CGUIBroadcast::LockState::Tell(bool lock) {
  // A lock released after the broadcaster's end stops here: the count has still been updated, but
  // there is nobody to tell.
  if (!broadcast) return;
  CGUIBroadcast& b = *broadcast;
  // Holds the COM object that owns the broadcaster until both walks are done, since a sink may
  // drop the last outside reference to it. Without an owner this pointer is null and holds
  // nothing.
  ComPtr<IUnknown> keep(b.m_Owner);
  CallEach(b.m_Marshalled, [&](IDDGUIMarshal* s) { return lock ? s->LockGUI() : s->UnlockGUI(); });
  CallEach(b.m_Direct, [&](IDDGUI* s) { return lock ? s->LockGUI() : s->UnlockGUI(); });
}

// ---- CGUIBroadcast ----------------------------------------------------------------------------------

CGUIBroadcast::CGUIBroadcast() : m_Locks(std::make_shared<LockState>()), m_Lenders(std::make_unique<Lenders>()) {
  m_Locks->broadcast = this;
}

// Cuts the back pointer while the locks may still hold the shared state; a later release would
// otherwise reach through a dangling pointer.
CGUIBroadcast::~CGUIBroadcast() { m_Locks->broadcast = nullptr; }

void CGUIBroadcast::SetWrapperRegistry(CWrapperRegistry* registry) {
  m_Registry = registry;
  // The kept wrappers hold the registry they were made with: it may go once its holder lets it go.
  m_Lenders->objects.Forget();
  m_Lenders->transactions.Forget();
}

// The counter is raised before use, so 0 is not handed out as an id. If a direct sink gets 1 and a
// marshalled sink then gets 2, un-advising 2 as a direct sink finds nothing and returns false.
// Un-advising does not lower the counter, so an old id does not come to mean a newer sink.
int32_t CGUIBroadcast::AdviseDirect(IDDGUI* sink) {
  m_Direct[++m_AdviseCounter] = sink;
  return m_AdviseCounter;
}

int32_t CGUIBroadcast::AdviseMarshal(IDDGUIMarshal* sink) {
  m_Marshalled[++m_AdviseCounter] = sink;
  return m_AdviseCounter;
}

bool CGUIBroadcast::UnAdviseDirect(int32_t adviseId) {
  auto it = m_Direct.find(adviseId);
  if (it == m_Direct.end()) return false;
  // Dropping the last reference can run the sink's own destructor, which may call back into this
  // table; by then the map no longer contains the entry.
  ComPtr<IDDGUI> sink = std::move(it->second);  // released after the entry is gone
  m_Direct.erase(it);
  return true;
}

bool CGUIBroadcast::UnAdviseMarshal(int32_t adviseId) {
  auto it = m_Marshalled.find(adviseId);
  if (it == m_Marshalled.end()) return false;
  // Moved out before the erase for the same reason as in UnAdviseDirect.
  ComPtr<IDDGUIMarshal> sink = std::move(it->second);
  m_Marshalled.erase(it);
  return true;
}

kv::ComPtr<IUnknown> CGUIBroadcast::NewLockObject() {
  ComPtr<GUILockObject> lock(new (std::nothrow) GUILockObject(m_Locks));
  // The non-throwing new gives null when memory is short; no lock has been taken at that point, so
  // there is nothing to undo.
  if (!lock) return nullptr;
  lock->Take();
  return ComPtr<IUnknown>(lock->GetUnknown());
}

bool CGUIBroadcast::GetDocumentation(int32_t functionId, const std::string& printType, std::string& printData) {
  ComPtr<IUnknown> keep(m_Owner);
  bool answer = false;
  // Sinks are asked in turn and write into the same printData. The returned flag is that of the
  // last sink offering IDDPrint: true from the first and false from the second gives false. Sinks
  // without IDDPrint are passed over and leave the answer alone.
  CallEach(m_Direct, [&](IDDGUI* s) {
    ComPtr<IDDPrint> print = kv::QueryAs<IDDPrint>(s);
    if (!print) return S_OK;
    bool result = false;
    const HRESULT hr = print->GetDocumentation(functionId, printType, &printData, &result);
    answer = result;
    return hr;
  });
  return answer;
}

bool CGUIBroadcast::QueryDisconnect() {
  ComPtr<IUnknown> keep(m_Owner);
  bool agreed = true;
  // CallEach cannot be stopped early, so the agreed flag does it: after a refusal the remaining
  // sinks are still visited but no longer asked. A sink whose call fails counts as agreeing.
  CallEach(m_Direct, [&](IDDGUI* s) {
    bool answer = true;
    if (agreed && SUCCEEDED(s->QueryDisconnect(&answer)) && !answer) agreed = false;
    return S_OK;
  });
  CallEach(m_Marshalled, [&](IDDGUIMarshal* s) {
    bool answer = true;
    if (agreed && SUCCEEDED(s->QueryGUIDisconnect(&answer)) && !answer) agreed = false;
    return S_OK;
  });
  if (agreed && m_MessageControl) {
    // A local reference, since the control may be replaced or cleared while it is being asked.
    ComPtr<IDDGUI> control = m_MessageControl;
    bool answer = true;
    if (SUCCEEDED(control->QueryDisconnect(&answer)) && !answer) agreed = false;
  }
  return agreed;
}

// The sinks stay in their tables and remain advised afterwards; what is let go here is the message
// control and the context, after the calls have been made.
void CGUIBroadcast::Disconnect() {
  ComPtr<IUnknown> keep(m_Owner);
  bool ignored = false;
  CallEach(m_Direct, [&](IDDGUI* s) { return s->Disconnect(&ignored); });
  CallEach(m_Marshalled, [&](IDDGUIMarshal* s) { return s->GUIDisconnect(&ignored); });
  if (ComPtr<IDDGUI> control = m_MessageControl) kv::IgnoreFailed(control->Disconnect(&ignored), "Disconnect");
  m_MessageControl = nullptr;
  m_Context = nullptr;
}

// Common path of the calls that carry one object. The blob is made once for all marshalled sinks
// and the wrapper once for all direct ones, each only when that table has sinks. objectPointerForm
// must match what the receiver reads: ReadObjectPtrBlob for the pointer form, Rebuilt for the
// typed form.
template <class Model, class MarshalCall, class DirectCall>
void CGUIBroadcast::SendObject(Model* object, bool objectPointerForm, MarshalCall marshalCall, DirectCall directCall) {
  ComPtr<IUnknown> keep(m_Owner);
  if (!m_Marshalled.empty()) {
    const DDBlob blob = objectPointerForm ? WriteObjectPtrBlob(object) : TypedBlob(object);
    CallEach(m_Marshalled, [&](IDDGUIMarshal* s) { return marshalCall(s, blob); });
  }
  // Tested after the marshalled calls have returned, so a direct sink advised during them is still
  // reached.
  if (!m_Direct.empty() && m_Registry) {
    // The loan covers the whole walk and ends with this block, after the last direct sink has
    // returned.
    const LentObject<Model> lent(*m_Lenders, object, m_Registry.Get());
    CallEach(m_Direct, [&](IDDGUI* s) { return directCall(s, lent.Get()); });
  }
}

// Uses the pointer form of the blob, unlike the other object calls; ComGUI::ShowObject reads it
// back with ReadObjectPtrBlob, so the two have to change together.
void CGUIBroadcast::ShowObject(int32_t access, CDDObject* object) {
  SendObject(
      object, true, [&](IDDGUIMarshal* s, const DDBlob& b) { return s->ShowObject(AccessOf(access), b); },
      [&](IDDGUI* s, ICDDObject* w) { return s->ShowObject(AccessOf(access), w); });
}

// The object calls that carry one item of a class in its typed form.
#define KV_BROADCAST_TYPED_OBJECT(Operation, Model, Itf)                                                     \
  void CGUIBroadcast::Operation(int32_t access, Model* object) {                                             \
    SendObject(                                                                                              \
        object, false, [&](IDDGUIMarshal* s, const DDBlob& b) { return s->Operation(AccessOf(access), b); }, \
        [&](IDDGUI* s, Itf* w) { return s->Operation(AccessOf(access), w); });                               \
  }
// Each line needs a method of the same name on both sink interfaces, taking a blob on
// IDDGUIMarshal and the given wrapper interface on IDDGUI.
KV_BROADCAST_TYPED_OBJECT(StartMenu, CDDMenu, ICDDMenu)
KV_BROADCAST_TYPED_OBJECT(StartEditDisplay, CDDEditDisplay, ICDDEditDisplay)
KV_BROADCAST_TYPED_OBJECT(StartRecord, CDDRecord, ICDDRecord)
KV_BROADCAST_TYPED_OBJECT(StartWriteAsOne, CDDWriteAsOne, ICDDWriteAsOne)
KV_BROADCAST_TYPED_OBJECT(UpdateMenu, CDDMenu, ICDDMenu)
KV_BROADCAST_TYPED_OBJECT(UpdateEditDisplay, CDDEditDisplay, ICDDEditDisplay)
#undef KV_BROADCAST_TYPED_OBJECT

void CGUIBroadcast::CommunicationSignal(int32_t signal, CDDTransactionDef* transaction) {
  const auto type = static_cast<i_enumCommunicationSignal>(signal);
  SendObject(
      transaction, false, [&](IDDGUIMarshal* s, const DDBlob& b) { return s->CommunicationSignal(type, b); },
      [&](IDDGUI* s, ICDDTransactionDef* w) { return s->CommunicationSignal(type, w); });
}

// Written out instead of using SendObject because it carries two objects and serves the direct
// sinks first.
void CGUIBroadcast::StopEditItem(CDDDefinition* context, int32_t item, CDDDefinition* itemDefinition) {
  ComPtr<IUnknown> keep(m_Owner);
  if (!m_Direct.empty() && m_Registry) {
    // One loan covers both wrappers, so they end together once the direct sinks have been called.
    CWrapperLoan loan;
    const auto contextWrapper = Lend(context, m_Registry.Get(), loan);
    const auto itemWrapper = Lend(itemDefinition, m_Registry.Get(), loan);
    CallEach(m_Direct, [&](IDDGUI* s) { return s->StopEditItem(contextWrapper.Get(), item, itemWrapper.Get()); });
  }
  if (!m_Marshalled.empty()) {
    const DDBlob contextBlob = TypedBlob(context);
    const DDBlob itemBlob = TypedBlob(itemDefinition);
    CallEach(m_Marshalled, [&](IDDGUIMarshal* s) { return s->StopEditItem(contextBlob, item, itemBlob); });
  }
}

// The caller owns the returned lock, and deleting it gives the lock back.
CGUILock* CGUIBroadcast::Lock() { return new BroadcastLock(m_Locks); }

bool CGUIBroadcast::IsLocked() { return m_Locks->count > 0; }

// The answer starts as i_BI_SUCCESS, which is what the caller gets when nobody is asked or nobody
// writes one. All parties write to the same response, so the last one to write decides.
int32_t CGUIBroadcast::ShowUserMessage(int32_t icon, const CStrPP& title, const CStrPP& prompt,
                                       CDDVariable* inputVariable, const CStrPP& help, int32_t delay) {
  ComPtr<IUnknown> keep(m_Owner);
  auto response = i_BI_SUCCESS;
  const auto iconType = static_cast<i_enumDDMessageIcons>(icon);
  const std::string titleText = TextOut(title);
  const std::string promptText = TextOut(prompt);
  const std::string helpText = TextOut(help);
  if (!m_Marshalled.empty() && !m_MessageControl) {
    // One blob goes through all marshalled sinks in turn, so each sees the value left by the one
    // before it.
    DDBlob variable = TypedBlob(inputVariable);
    CallEach(m_Marshalled, [&](IDDGUIMarshal* s) {
      return s->ShowUserMessage(iconType, titleText, promptText, &variable, helpText, delay, &response);
    });
    // The value a user entered on another thread comes back into the engine's variable; a blob
    // the sinks damaged leaves the variable as it was.
    if (inputVariable) {
      try {
        // The blob is read into a temporary variable and only its value is copied over, so the
        // engine's variable stays the same object. This happens before the direct sinks are asked,
        // whose wrapper therefore already shows the value entered.
        CMarshalObject<CDDVariable> entered;
        if (entered.Read(variable)) inputVariable->putValue(*entered.Get()->getValuePlain());
      } catch (...) {
        kv::IgnoreFailure();
      }
    }
  }
  // Asking the control or the direct sinks takes a registry for the variable's wrapper; without
  // one this part is passed over and the response stays as it is.
  if ((!m_Direct.empty() || m_MessageControl) && m_Registry) {
    CWrapperLoan loan;
    const auto wrapper = Lend(inputVariable, m_Registry.Get(), loan);
    if (ComPtr<IDDGUI> control = m_MessageControl) {
      kv::IgnoreFailed(
          control->ShowUserMessage(iconType, titleText, promptText, wrapper.Get(), helpText, delay, &response),
          "ShowUserMessage");
    } else {
      CallEach(m_Direct, [&](IDDGUI* s) {
        return s->ShowUserMessage(iconType, titleText, promptText, wrapper.Get(), helpText, delay, &response);
      });
    }
  }
  return response;
}

void CGUIBroadcast::NotifyConnectionStatusChange(bool deviceOnline) {
  ComPtr<IUnknown> keep(m_Owner);
  CallEach(m_Marshalled, [&](IDDGUIMarshal* s) { return s->NotifyConnectionStatusChange(deviceOnline); });
  CallEach(m_Direct, [&](IDDGUI* s) { return s->NotifyConnectionStatusChange(deviceOnline); });
}

void CGUIBroadcast::SetLanguageIdentifier(const CStrPP& language) {
  ComPtr<IUnknown> keep(m_Owner);
  // Converted once for both tables. No wrapper is involved, so direct sinks get the language even
  // without a registry.
  const std::string text = TextOut(language);
  CallEach(m_Marshalled, [&](IDDGUIMarshal* s) { return s->put_GUILanguageIdentifier(text); });
  CallEach(m_Direct, [&](IDDGUI* s) { return s->put_LanguageIdentifier(text); });
}

void CGUIBroadcast::SetLockUpdate(bool lockUpdate) {
  ComPtr<IUnknown> keep(m_Owner);
  // Stored before the sinks are told, so one that asks for the value during its call reads the new
  // one.
  m_LockUpdate = lockUpdate;
  CallEach(m_Direct, [&](IDDGUI* s) { return s->put_LockUpdate(lockUpdate); });
  CallEach(m_Marshalled, [&](IDDGUIMarshal* s) { return s->put_LockUpdate(lockUpdate); });
}

void CGUIBroadcast::RefreshView() {
  ComPtr<IUnknown> keep(m_Owner);
  CallEach(m_Direct, [&](IDDGUI* s) {
    bool ignored = false;
    return s->RefreshView(&ignored);
  });
}

// Common path of the calls that carry one text. Direct sinks get these only while a registry is
// set, unlike in SetLanguageIdentifier.
template <class MarshalCall, class DirectCall>
void CGUIBroadcast::SendText(const CStrPP& text, MarshalCall marshalCall, DirectCall directCall) {
  ComPtr<IUnknown> keep(m_Owner);
  const std::string value = TextOut(text);
  CallEach(m_Marshalled, [&](IDDGUIMarshal* s) { return marshalCall(s, value); });
  if (m_Registry) CallEach(m_Direct, [&](IDDGUI* s) { return directCall(s, value); });
}

void CGUIBroadcast::OnLockDataSet(const CStrPP& userName) {
  SendText(
      userName, [](IDDGUIMarshal* s, const std::string& v) { return s->OnLockDataSet(v); },
      [](IDDGUI* s, const std::string& v) { return s->OnLockDataSet(v); });
}

void CGUIBroadcast::OnUnlockDataSet(const CStrPP& userName) {
  SendText(
      userName, [](IDDGUIMarshal* s, const std::string& v) { return s->OnUnlockDataSet(v); },
      [](IDDGUI* s, const std::string& v) { return s->OnUnlockDataSet(v); });
}

// ---- ComGUI -----------------------------------------------------------------------------------------

namespace {

// Runs a COM member: the object stays alive for the call; any exception gives E_FAIL.
template <class Work>
HRESULT Member(IUnknown* self, Work&& work) noexcept {
  // The caller's reference may be released by a sink during the work; this one keeps the object
  // until the result has been returned.
  ComPtr<IUnknown> keep(self);
  // Exceptions must not cross a COM boundary, and the function is noexcept, so one that escaped
  // would end the process.
  try {
    return work();
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

// Rebuilds a typed blob's object; null when the blob holds none (raises when damaged).
template <class T>
std::unique_ptr<T> Rebuilt(const DDBlob& blob) {
  CMarshalObject<T> receiver;
  receiver.Read(blob);
  return receiver.Take();
}

}  // namespace

// The broadcaster keeps the owner as a plain pointer. A counted one would form a cycle, because
// this object owns the broadcaster, and neither would be destroyed.
ComGUI::ComGUI() : m_Broadcast(std::make_unique<CGUIBroadcast>()) { m_Broadcast->SetOwner(GetUnknown()); }

ComGUI::~ComGUI() = default;

// Runs on the calling thread, without KV_AT_HOME. The sink tables have no mutex of their own, so
// registering and broadcasting have to happen on one thread.
HRESULT ComGUI::AdviseMarshal(IDDGUIMarshal* sink, int32_t* adviseId) {
  if (!sink || !adviseId) return E_POINTER;
  return Member(GetUnknown(), [&] {
    *adviseId = m_Broadcast->AdviseMarshal(sink);
    return S_OK;
  });
}

HRESULT ComGUI::AdviseDirect(IDDGUI* sink, int32_t* adviseId) {
  if (!sink || !adviseId) return E_POINTER;
  return Member(GetUnknown(), [&] {
    *adviseId = m_Broadcast->AdviseDirect(sink);
    return S_OK;
  });
}

HRESULT ComGUI::UnAdviseMarshal(int32_t adviseId) {
  // An id that is unknown, already un-advised or from the direct table gives E_FAIL.
  return Member(GetUnknown(), [&] { return m_Broadcast->UnAdviseMarshal(adviseId) ? S_OK : E_FAIL; });
}

HRESULT ComGUI::UnAdviseDirect(int32_t adviseId) {
  return Member(GetUnknown(), [&] { return m_Broadcast->UnAdviseDirect(adviseId) ? S_OK : E_FAIL; });
}

// Null clears the control, after which messages go to the sinks again.
HRESULT ComGUI::put_MessageControl(IDDGUI* control) {
  m_Broadcast->SetMessageControl(control);
  return S_OK;
}

HRESULT ComGUI::GetLockObject(IUnknown** lockObject) {
  if (!lockObject) return E_POINTER;
  return Member(GetUnknown(), [&] {
    // The caller receives the one remaining reference through Detach, and releasing it gives the
    // lock back. On failure the caller's pointer is left unwritten.
    ComPtr<IUnknown> lock = m_Broadcast->NewLockObject();
    if (!lock) return E_FAIL;
    *lockObject = lock.Detach();
    return S_OK;
  });
}

HRESULT ComGUI::IsLocked(bool* locked) {
  if (!locked) return E_POINTER;
  *locked = m_Broadcast->IsLocked();
  return S_OK;
}

// Only stores the context; the sinks are not told, and Disconnect lets it go again.
HRESULT ComGUI::Initialize(IDDContext* context) {
  m_Broadcast->SetContext(context);
  return S_OK;
}

HRESULT ComGUI::QueryDisconnect(bool* result) {
  if (!result) return E_POINTER;
  // Comes before the broadcaster is touched, so that the work below is done on the home thread. A
  // refusal is not an error: the call gives S_OK with a false result.
  KV_AT_HOME(m_Home, IDDGUI, QueryDisconnect, result);
  return Member(GetUnknown(), [&] {
    *result = m_Broadcast->QueryDisconnect();
    return S_OK;
  });
}

HRESULT ComGUI::Disconnect(bool* result) {
  if (!result) return E_POINTER;
  KV_AT_HOME(m_Home, IDDGUI, Disconnect, result);
  return Member(GetUnknown(), [&] {
    m_Broadcast->Disconnect();
    *result = true;
    return S_OK;
  });
}

// Defines both overloads of a call: the wrapper form broadcasts the engine's own object on the
// calling thread, while the blob form goes to the home thread and broadcasts a rebuilt copy that
// is destroyed on return. The parameter is spelled Member_ because plain Member would also replace
// the calls to the Member helper in the body.
#define KV_COMGUI_OBJECT_MEMBER(Member_, Itf, Model)                       \
  HRESULT ComGUI::Member_(i_enumDDAccessType access, Itf* object) {        \
    return Member(GetUnknown(), [&] {                                      \
      Model* model = ArgumentModel(object);                                \
      if (!model) return E_INVALIDARG;                                     \
      m_Broadcast->Member_(access, model);                                 \
      return S_OK;                                                         \
    });                                                                    \
  }                                                                        \
  HRESULT ComGUI::Member_(i_enumDDAccessType access, const DDBlob& blob) { \
    KV_AT_HOME(m_Home, IDDGUIMarshal, Member_, access, blob);              \
    return Member(GetUnknown(), [&] {                                      \
      std::unique_ptr<Model> model = Rebuilt<Model>(blob);                 \
      if (!model) return E_FAIL;                                           \
      m_Broadcast->Member_(access, model.get());                           \
      return S_OK;                                                         \
    });                                                                    \
  }
// This line gives StartMenu for an ICDDMenu pointer and StartMenu for a blob, both ending in
// CGUIBroadcast::StartMenu.
KV_COMGUI_OBJECT_MEMBER(StartMenu, ICDDMenu, CDDMenu)
KV_COMGUI_OBJECT_MEMBER(StartEditDisplay, ICDDEditDisplay, CDDEditDisplay)
KV_COMGUI_OBJECT_MEMBER(StartRecord, ICDDRecord, CDDRecord)
KV_COMGUI_OBJECT_MEMBER(StartWriteAsOne, ICDDWriteAsOne, CDDWriteAsOne)
KV_COMGUI_OBJECT_MEMBER(UpdateMenu, ICDDMenu, CDDMenu)
KV_COMGUI_OBJECT_MEMBER(UpdateEditDisplay, ICDDEditDisplay, CDDEditDisplay)
#undef KV_COMGUI_OBJECT_MEMBER

HRESULT ComGUI::ShowObject(i_enumDDAccessType access, ICDDObject* object) {
  return Member(GetUnknown(), [&] {
    CDDObject* model = ArgumentModel(object);
    if (!model) return E_INVALIDARG;
    m_Broadcast->ShowObject(access, model);
    return S_OK;
  });
}

HRESULT ComGUI::ShowObject(i_enumDDAccessType access, const DDBlob& blob) {
  KV_AT_HOME(m_Home, IDDGUIMarshal, ShowObject, access, blob);
  return Member(GetUnknown(), [&] {
    // The rebuilt object belongs to this call and is destroyed once the broadcast has returned.
    std::unique_ptr<CDDObject> item = ReadObjectPtrBlob(blob);
    if (!item) return E_FAIL;
    m_Broadcast->ShowObject(access, item.get());
    return S_OK;
  });
}

HRESULT ComGUI::ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                                ICDDVariable* inputVariable, const std::string& help, int32_t delay,
                                i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  return Member(GetUnknown(), [&] {
    CDDVariable* variable = ArgumentModel(inputVariable);
    // Tells the two null models apart: no wrapper given means a message without input, whereas a
    // wrapper without a model of this library is refused.
    if (inputVariable && !variable) return E_INVALIDARG;
    *result = static_cast<i_enumDDBuiltinResponses>(
        m_Broadcast->ShowUserMessage(icon, TextIn(title), TextIn(prompt), variable, TextIn(help), delay));
    return S_OK;
  });
}

HRESULT ComGUI::ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                                DDBlob* inputVariable, const std::string& help, int32_t delay,
                                i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  KV_AT_HOME(m_Home, IDDGUIMarshal, ShowUserMessage, icon, title, prompt, inputVariable, help, delay, result);
  return Member(GetUnknown(), [&] {
    // A null pointer and a blob holding no variable both mean a message without input; in the
    // second case the caller's blob is not rewritten.
    std::unique_ptr<CDDVariable> variable = inputVariable ? Rebuilt<CDDVariable>(*inputVariable) : nullptr;
    *result = static_cast<i_enumDDBuiltinResponses>(
        m_Broadcast->ShowUserMessage(icon, TextIn(title), TextIn(prompt), variable.get(), TextIn(help), delay));
    // The variable goes back with what the user interfaces entered.
    if (variable) *inputVariable = TypedBlob(variable.get());
    return S_OK;
  });
}

HRESULT ComGUI::CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) {
  return Member(GetUnknown(), [&] {
    CDDTransactionDef* model = ArgumentModel(transaction);
    // A missing transaction is allowed and replaced by the empty one below, so the broadcaster
    // gets an object to send either way; a foreign wrapper is refused.
    if (transaction && !model) return E_INVALIDARG;
    CDDTransactionDef empty;
    m_Broadcast->CommunicationSignal(signal, model ? model : &empty);
    return S_OK;
  });
}

HRESULT ComGUI::CommunicationSignal(i_enumCommunicationSignal signal, const DDBlob& blob) {
  KV_AT_HOME(m_Home, IDDGUIMarshal, CommunicationSignal, signal, blob);
  return Member(GetUnknown(), [&] {
    // A blob holding no transaction falls back to the empty one, while a damaged blob raises,
    // which Member turns into E_FAIL, and no sink is called.
    std::unique_ptr<CDDTransactionDef> model = Rebuilt<CDDTransactionDef>(blob);
    CDDTransactionDef empty;
    m_Broadcast->CommunicationSignal(signal, model ? model.get() : &empty);
    return S_OK;
  });
}

HRESULT ComGUI::put_LanguageIdentifier(const std::string& language) {
  KV_AT_HOME(m_Home, IDDGUI, put_LanguageIdentifier, language);
  return Member(GetUnknown(), [&] {
    m_Broadcast->SetLanguageIdentifier(TextIn(language));
    return S_OK;
  });
}

HRESULT ComGUI::StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) {
  // Null arguments give E_POINTER here; wrappers that yield no model get E_INVALIDARG further
  // down.
  if (!context || !itemDefinition) return E_POINTER;
  return Member(GetUnknown(), [&] {
    CDDDefinition* contextModel = ArgumentModel(context);
    CDDDefinition* itemModel = ArgumentModel(itemDefinition);
    if (!contextModel || !itemModel) return E_INVALIDARG;
    m_Broadcast->StopEditItem(contextModel, item, itemModel);
    return S_OK;
  });
}

HRESULT ComGUI::StopEditItem(const DDBlob& context, int32_t item, const DDBlob& itemDefinition) {
  KV_AT_HOME(m_Home, IDDGUIMarshal, StopEditItem, context, item, itemDefinition);
  return Member(GetUnknown(), [&] {
    std::unique_ptr<CDDDefinition> contextModel = Rebuilt<CDDDefinition>(context);
    std::unique_ptr<CDDDefinition> itemModel = Rebuilt<CDDDefinition>(itemDefinition);
    // A blob that holds no definition is answered like a null argument, with E_POINTER; a damaged
    // one has already raised in Rebuilt and gives E_FAIL.
    if (!contextModel || !itemModel) return E_POINTER;
    m_Broadcast->StopEditItem(contextModel.get(), item, itemModel.get());
    return S_OK;
  });
}

HRESULT ComGUI::NotifyConnectionStatusChange(bool deviceOnline) {
  KV_AT_HOME(m_Home, IDDGUIMarshal, NotifyConnectionStatusChange, deviceOnline);
  return Member(GetUnknown(), [&] {
    m_Broadcast->NotifyConnectionStatusChange(deviceOnline);
    return S_OK;
  });
}

HRESULT ComGUI::put_LockUpdate(bool value) {
  KV_AT_HOME(m_Home, IDDGUIMarshal, put_LockUpdate, value);
  return Member(GetUnknown(), [&] {
    m_Broadcast->SetLockUpdate(value);
    return S_OK;
  });
}

HRESULT ComGUI::get_LockUpdate(bool* value) {
  if (!value) return E_POINTER;
  // Answers from the value kept by the last SetLockUpdate, false before the first; no sink is
  // asked.
  KV_AT_HOME(m_Home, IDDGUIMarshal, get_LockUpdate, value);
  *value = m_Broadcast->GetLockUpdate();
  return S_OK;
}

HRESULT ComGUI::RefreshView(bool* result) {
  if (!result) return E_POINTER;
  KV_AT_HOME(m_Home, IDDGUIMarshal, RefreshView, result);
  return Member(GetUnknown(), [&] {
    m_Broadcast->RefreshView();
    *result = true;
    return S_OK;
  });
}

HRESULT ComGUI::OnLockDataSet(const std::string& userName) {
  KV_AT_HOME(m_Home, IDDGUIMarshal, OnLockDataSet, userName);
  return Member(GetUnknown(), [&] {
    m_Broadcast->OnLockDataSet(TextIn(userName));
    return S_OK;
  });
}

HRESULT ComGUI::OnUnlockDataSet(const std::string& userName) {
  KV_AT_HOME(m_Home, IDDGUIMarshal, OnUnlockDataSet, userName);
  return Member(GetUnknown(), [&] {
    m_Broadcast->OnUnlockDataSet(TextIn(userName));
    return S_OK;
  });
}

// The caller's string is handed straight to the sinks, so it may have been changed even when the
// result is false.
HRESULT ComGUI::GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                                 bool* result) {
  if (!printData || !result) return E_POINTER;
  return Member(GetUnknown(), [&] {
    *result = m_Broadcast->GetDocumentation(functionId, printType, *printData);
    return S_OK;
  });
}

// Made without an owner, so nothing keeps this broadcaster alive during its calls: the caller must
// not delete it from inside one. A failed allocation is turned into null, because an exception
// should not leave a function with C linkage.
extern "C" IBRVGUISink* GetComGUI() {
  try {
    return new CGUIBroadcast();
  } catch (...) {
    TraceCaughtFailure();
    return nullptr;
  }
}
