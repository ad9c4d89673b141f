/*
 * Routes the engine's transactions to a main channel supplied from outside or to a simulator
 * channel created on demand, chosen by the communication mode. A synchronous transaction is lent
 * to the channel in a wrapper and its results land in it directly. An asynchronous one is moved
 * into a transaction of the channel's own and listed in m_Pending until the channel reports its
 * end through an AsyncCallBack, which passes it to the engine. AttachContext has to come first,
 * since most operations do nothing without an engine; Disconnect ends the link and clears the
 * pending list.
 */
#include "ddmodel/context/CommunicationBridge.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/context/FrameCodec.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/com/ComCreate.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"

using kv::ComPtr;
using kv::automation::ArgumentModel;

namespace {

constexpr const char kBusAddressEntry[] = "BusAddress";

// The outcome a channel leaves in a transaction.
struct Outcome {
  // Both fields are copied by value when the object is made, so a second channel that overwrites
  // the transaction does not affect them.
  enumDDBuiltinResponses result;
  int32_t responseCode;
  explicit Outcome(const CDDTransactionDef& t)
      : result(t.getCommunicationResult()), responseCode(t.getCommandResponseCode()) {}
  void RestoreInto(CDDTransactionDef& t) const {
    t.putCommunicationResult(result);
    t.putCommandResponseCode(responseCode);
  }
};

}  // namespace

// Without a registry from the caller the bridge creates one and remembers that it has to close it;
// a registry passed in is left open for its owner.
CDDCommunicationBridge::CDDCommunicationBridge(CWrapperRegistry* registry)
    : m_Registry(registry ? ComPtr<CWrapperRegistry>(registry) : CWrapperRegistry::Create()),
      m_OwnsRegistry(!registry) {
  m_CallBacks[kSimulator] = ComPtr<AsyncCallBack>(new AsyncCallBack(this, kSimulator));
  m_CallBacks[kMain] = ComPtr<AsyncCallBack>(new AsyncCallBack(this, kMain));
}

// Disconnect returns early when no engine is attached, so call-backs and channels are dealt with
// here once more. Call-backs are reference counted and a channel may hold one longer than the
// bridge lives, so they are detached from it. The registry is closed last, after the channels that
// were given its wrappers have been let go.
CDDCommunicationBridge::~CDDCommunicationBridge() {
  Disconnect();
  for (auto& callBack : m_CallBacks) {
    if (callBack) callBack->Detach();
  }
  m_Channels[kSimulator] = nullptr;
  m_Channels[kMain] = nullptr;
  if (m_OwnsRegistry) m_Registry->Close();
}

void CDDCommunicationBridge::AttachContext(IEngineContext* context) {
  m_Hub = context;
  auto* set = new CDDNamedVariantSet();
  m_Address = WrapCDDNamedVariantSet(set, m_Registry.Get(), set);
  // m_AddressSet is a plain pointer to the set behind m_Address and is valid only as long as that
  // wrapper is held, so both are cleared together. Only when no wrapper could be made is the set
  // deleted here.
  m_AddressSet = m_Address ? set : nullptr;
  if (!m_Address) delete set;
}

// The main channel is never created here, only found. A failed attempt to create the simulator is
// not remembered, so the next call tries again.
bool CDDCommunicationBridge::EnsureChannel(int32_t channel) {
  if (m_Channels[channel]) return true;
  if (channel != kSimulator) return false;
  ComPtr<IDDCommunication> simulator;
  if (FAILED(kv::CreateInstance(kCommSimConnectorProgId, &simulator)) || !simulator) return false;
  m_Channels[kSimulator] = simulator;
  // Disconnect drops the call-backs, so a channel made after it needs a new one. The channel gets
  // its call-back before the address.
  if (!m_CallBacks[kSimulator]) m_CallBacks[kSimulator] = ComPtr<AsyncCallBack>(new AsyncCallBack(this, kSimulator));
  kv::IgnoreFailed(simulator->Initialize(m_CallBacks[kSimulator].Get()), "Initialize");
  kv::IgnoreFailed(simulator->put_AddressDescription(m_Address.Get()), "put_AddressDescription");
  return true;
}

void CDDCommunicationBridge::SetMainCommunicationObject(IDDCommunication* communication) {
  // Holds the former channel until the function ends, so that its release runs when m_Channels
  // already names the new one. Passing null just removes the main channel.
  ComPtr<IDDCommunication> former = std::move(m_Channels[kMain]);
  m_Channels[kMain] = communication;
  if (!communication) return;
  if (!m_CallBacks[kMain]) m_CallBacks[kMain] = ComPtr<AsyncCallBack>(new AsyncCallBack(this, kMain));
  kv::IgnoreFailed(communication->Initialize(m_CallBacks[kMain].Get()), "Initialize");
  kv::IgnoreFailed(communication->put_AddressDescription(m_Address.Get()), "put_AddressDescription");
}

// Looks up the definition of the bus address variable once and keeps it until a disconnect. When
// the engine, its package information, the offline data set or the attribute name is missing,
// nothing is kept and a later call searches again.
bool CDDCommunicationBridge::FindBusAddressVariable() {
  if (m_BusAddress) return true;
  auto* control = dynamic_cast<IEngineContextControl*>(m_Hub);
  IPackageInformation* information = control ? control->GetInformation() : nullptr;
  IDataSet* offline = m_Hub ? m_Hub->GetDataSet(DD_ACCESS_OFFLINE) : nullptr;
  if (!information || !offline) return false;
  const CStrPP name = information->StandardAttributeName(i_brvsaNBusAddress);
  if (name.Len() == 0) return false;
  m_BusAddress.reset(offline->Definition(name));
  return static_cast<bool>(m_BusAddress);
}

// Puts the current offline bus address into the shared set before returning it. Without such a
// variable the set is returned as it stands. The pointer remains the bridge's: it must not be
// deleted or used after Disconnect.
CDDNamedVariantSet* CDDCommunicationBridge::GetAddressDescription() {
  if (!Attached()) return nullptr;
  if (FindBusAddressVariable()) {
    if (IProcessingModel* model = m_Hub->GetProcessingModel()) {
      std::unique_ptr<CDDVariable> variable(model->GetVariable(DD_ACCESS_OFFLINE, m_BusAddress.get()));
      if (variable) m_AddressSet->Insert(CDDNamedVariant(CStrPP(kBusAddressEntry), *variable->getValue()));
    }
  }
  return m_AddressSet;
}

void CDDCommunicationBridge::PutAddressDescription(const CDDNamedVariantSet& set) {
  if (!Attached() || !FindBusAddressVariable()) return;
  m_AddressSet->Union(set);
  if (const CDDNamedVariant* address = m_AddressSet->getItem(CStrPP(kBusAddressEntry))) {
    // The offline value has to follow the set, because GetAddressDescription reads that value back
    // into the set; without this write the next call would bring the old address back.
    if (IProcessingModel* model = m_Hub->GetProcessingModel())
      model->WriteVariableValue(DD_ACCESS_OFFLINE, m_BusAddress.get(), *address);
  }
  PublishAddressDescription();
}

void CDDCommunicationBridge::PublishAddressDescription() {
  const CDDNamedVariant* address = m_AddressSet->getItem(CStrPP(kBusAddressEntry));
  if (address && FindBusAddressVariable()) {
    IProcessingModel* model = m_Hub->GetProcessingModel();
    IDataSet* online = m_Hub->GetDataSet(DD_ACCESS_ONLINE);
    std::unique_ptr<CDDVariable> variable(model ? model->GetVariable(DD_ACCESS_ONLINE, m_BusAddress.get()) : nullptr);
    if (variable && online) {
      // The address is known without asking the device, so the online variable is stored as
      // available and not waiting to be written. It is stored only when the lock on its definition
      // was obtained.
      variable->putValue(*address);
      variable->putAvailable(true);
      variable->putToBeWritten(false);
      DefinitionLockPtr lock(online->LockDefinition(*m_BusAddress));
      if (lock) online->StoreObject(lock.get(), variable.get());
    }
  }
  if (EnsureChannel(kSimulator)) {
    kv::IgnoreFailed(m_Channels[kSimulator]->put_AddressDescription(m_Address.Get()), "put_AddressDescription");
  } else if (m_Channels[kMain]) {
    kv::IgnoreFailed(m_Channels[kMain]->put_AddressDescription(m_Address.Get()), "put_AddressDescription");
  }
}

// Stands in for a real exchange: no data moves, but the variables of the reply become available as
// if it had arrived. The reply is taken from the entry with the same number in the transaction
// set, not from the passed object. Items that are no references, are marked as info or do not lead
// to a variable are passed over.
void CDDCommunicationBridge::Reflect(CDDTransactionDef& transaction) {
  CDDTransactionSet* set = transaction.getTransactionSet();
  CDDTransaction* own = set ? set->getItem(transaction.getTransNumber()) : nullptr;
  CDDDataItemList* reply = own ? own->getReply() : nullptr;
  if (!reply) return;
  for (CDDDataItem& item : *reply) {
    if (item.getKind() != i_dddiTReference || item.getInfo()) continue;
    CDDObject* object = item.getReferencedObject();
    if (!object || !object->getcDefinition() || object->getcDefinition()->getKind() != i_ddoKVariableDef) continue;
    if (CDDVariable* variable = object->CastToVariable()) variable->putAvailable(true);
  }
}

// Reflects in the default and reflect-only modes, asks only the main channel in communicate mode,
// and in monitor mode asks the main channel first and the simulator after it. Communicate and
// monitor modes without a main channel go to the simulator, and if that cannot be created the
// transaction is reflected.
bool CDDCommunicationBridge::ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) {
  if (!Attached() || !transaction) return false;
  transaction->putCommunicationResult(BI_SUCCESS);
  // PutCommunicationMode stores any number it is given, so the range is checked where the mode is
  // used.
  if (m_Mode < i_brvMDefault || m_Mode > i_brvMMonitor) return false;
  if (m_Mode == i_brvMDefault || m_Mode == i_brvMReflectOnly) {
    Reflect(*transaction);
    return true;
  }
  // The transaction stays the engine's and is only lent to the wrapper. The loan is declared first
  // so that it is destroyed after the wrapper.
  CWrapperLoan loan;
  const ComPtr<ICDDTransactionDef> wrapper = WrapCDDTransactionDef(transaction, m_Registry.Get(), loan);
  bool mainAnswer = true;
  if ((m_Mode == i_brvMCommunicate || m_Mode == i_brvMMonitor) && m_Channels[kMain]) {
    // A synchronous call may serve messages while it waits, and one of them may replace or drop
    // the channel. The local reference keeps it alive until the call returns.
    ComPtr<IDDCommunication> main = m_Channels[kMain];
    bool answer = false;
    if (FAILED(main->ExecuteTransaction(AccessOf(access), wrapper.Get(), &answer))) answer = false;
    if (m_Mode == i_brvMCommunicate) return answer;
    mainAnswer = answer;
  }
  if (!EnsureChannel(kSimulator)) {
    Reflect(*transaction);
    return true;
  }
  // The main object's results stay when it failed the transaction.
  const Outcome mainOutcome(*transaction);
  ComPtr<IDDCommunication> simulator = m_Channels[kSimulator];
  bool answer = false;
  if (FAILED(simulator->ExecuteTransaction(AccessOf(access), wrapper.Get(), &answer))) answer = false;
  // Example: in monitor mode the main channel fails with i_BI_COMM_ERR and response code 5, then
  // the simulator runs and leaves code 0. The transaction gets i_BI_COMM_ERR and 5 back.
  if (!mainAnswer) mainOutcome.RestoreInto(*transaction);
  return answer;
}

// On true the transaction is no longer the caller's; on false it still is, though its parts have
// been moved out. The channel must exist already, which AsyncExecuteTransaction checks before it
// calls this.
bool CDDCommunicationBridge::StartOnChannel(int32_t channel, int32_t access, CDDTransactionDef* transaction) {
  // The channel works on a transaction of its own that takes over the engine's parts instead of
  // copying them: the engine looks at its transaction only for its numbers until the end, which the
  // engine applies to the channel's transaction, and a caller drops a transaction that was refused.
  auto* copy = new CDDTransactionDef(std::move(*transaction));
  ComPtr<ICDDTransactionDef> wrapper = WrapCDDTransactionDef(copy, m_Registry.Get(), copy);
  if (!wrapper) {
    delete copy;
    return false;
  }
  // Entered before the start, because the channel may report the end while AsyncExecuteTransaction
  // is still running, and that end has to find its entry. The starting flag tells Disconnect that
  // the transaction still belongs to the caller.
  m_Pending.push_back({copy, transaction, true});
  ComPtr<IDDCommunication> target = m_Channels[channel];
  bool started = false;
  if (FAILED(target->AsyncExecuteTransaction(AccessOf(access), wrapper.Get(), &started))) started = false;
  wrapper = nullptr;  // the channel keeps the copy alive through its own references
  // Searched anew, since the list may have changed during the call. Only the address of the copy
  // is compared; the copy itself may be gone by now.
  auto it = std::find_if(m_Pending.begin(), m_Pending.end(), [&](const Pending& p) { return p.channelCopy == copy; });
  if (it == m_Pending.end()) return true;  // ended during the start: the engine has it already
  if (!started) {
    m_Pending.erase(it);  // refused: the transaction stays the caller's, to be dropped
    return false;
  }
  // From here on the bridge owns the handed-over transaction: its end or Disconnect deletes it.
  it->starting = false;
  return true;
}

bool CDDCommunicationBridge::AsyncExecuteTransaction(int32_t access, CDDTransactionDef* transaction) {
  if (!Attached() || !transaction || m_Mode < i_brvMDefault || m_Mode > i_brvMMonitor) return false;
  if ((m_Mode == i_brvMCommunicate || m_Mode == i_brvMMonitor) && m_Channels[kMain])
    return StartOnChannel(kMain, access, transaction);
  if (m_Mode != i_brvMDefault && m_Mode != i_brvMReflectOnly && EnsureChannel(kSimulator))
    return StartOnChannel(kSimulator, access, transaction);
  // Nobody to talk to: the reply is taken as given and the transaction ends at once.
  Reflect(*transaction);
  // The model takes over the transaction together with its end. Without a model it is deleted
  // here, so a caller that gets true must not touch it again in either case.
  if (IProcessingModel* model = m_Hub->GetProcessingModel()) {
    model->AsyncExecuteTransactionEnd(access, transaction);
  } else {
    delete transaction;
  }
  return true;
}

// Called by a channel's call-back when an asynchronous transaction is done. It either passes the
// transaction on to the second channel or lets the engine end it, and it returns the engine's
// answer or BI_ERROR.
int32_t CDDCommunicationBridge::AsyncExecuteTransactionEnd(int32_t channel, int32_t access,
                                                           ICDDTransactionDef* transaction) {
  if (!Attached()) return BI_ERROR;
  CDDTransactionDef* ended = ArgumentModel(transaction);
  if (!ended) return BI_ERROR;
  // In monitor mode the end on the main channel is only half the way: the same wrapper now goes to
  // the simulator. Its entry stays in m_Pending, and as the simulator reports the same object, the
  // second end finds that entry and reaches the engine.
  if (channel == kMain && m_Mode == i_brvMMonitor && m_Channels[kMain]) {
    if (!EnsureChannel(kSimulator)) return BI_ERROR;
    ComPtr<IDDCommunication> simulator = m_Channels[kSimulator];
    bool started = false;
    if (FAILED(simulator->AsyncExecuteTransaction(AccessOf(access), transaction, &started))) started = false;
    return started ? BI_SUCCESS : BI_ERROR;
  }
  IProcessingModel* model = m_Hub->GetProcessingModel();
  if (!model) return BI_ERROR;
  auto it = std::find_if(m_Pending.begin(), m_Pending.end(), [&](const Pending& p) { return p.channelCopy == ended; });
  if (it != m_Pending.end()) {
    // The engine ends the channel's transaction in place, which holds the parts moved out of the
    // handed-over one: the channel may still look at it after its end (it signals the stop of a
    // refused or timed-out transaction with it). It is kept alive here while the engine works on it,
    // whatever the channel releases meanwhile; the handed-over one goes after the end.
    std::unique_ptr<CDDTransactionDef> original(it->transaction);
    // Taken off the list before the engine works on it, so that a Disconnect during that work
    // cannot delete the original a second time. The pointer had to be saved first, as the entry
    // goes with the erase.
    m_Pending.erase(it);
    const ComPtr<ICDDTransactionDef> kept(transaction);
    return EndKeptAsyncTransaction(*model, access, *ended, std::move(original));
  }
  // A transaction that is not on the list was not started by StartOnChannel. The engine gets a
  // copy of its own, and the channel keeps its object.
  return model->AsyncExecuteTransactionEnd(access, new CDDTransactionDef(*ended));
}

void CDDCommunicationBridge::CommunicationSignal(int32_t signal, ICDDTransactionDef* transaction) {
  if (!Attached()) return;
  if (IBRVGUISink* gui = m_Hub->GetGUI()) gui->CommunicationSignal(signal, ArgumentModel(transaction));
}

bool CDDCommunicationBridge::EstablishConnection() {
  if (!Attached()) return false;
  // Called only for its effect: it brings the offline address into the set, which is then
  // published, so the channels know the address before they connect.
  kv::Discard(GetAddressDescription());
  PublishAddressDescription();
  // Preset to true so that a simulator that cannot be created does not count as a refusal. The
  // same holds below for a missing main channel.
  bool simulatorAnswer = true;
  if (EnsureChannel(kSimulator) && FAILED(m_Channels[kSimulator]->EstablishConnection(&simulatorAnswer)))
    simulatorAnswer = false;
  bool mainAnswer = true;
  if (ComPtr<IDDCommunication> main = m_Channels[kMain]) {
    if (FAILED(main->EstablishConnection(&mainAnswer))) mainAnswer = false;
  } else if (IBRVGUISink* gui = m_Hub->GetGUI()) {
    // The bridge reports the connection status itself only when there is no main channel.
    gui->NotifyConnectionStatusChange(simulatorAnswer);
  }
  return simulatorAnswer && mainAnswer;
}

bool CDDCommunicationBridge::DisestablishConnection() {
  if (!Attached()) return false;
  bool simulatorAnswer = true;
  if (EnsureChannel(kSimulator) && FAILED(m_Channels[kSimulator]->DisestablishConnection(&simulatorAnswer)))
    simulatorAnswer = false;
  bool mainAnswer = true;
  if (ComPtr<IDDCommunication> main = m_Channels[kMain]) {
    if (FAILED(main->DisestablishConnection(&mainAnswer))) mainAnswer = false;
  } else if (IBRVGUISink* gui = m_Hub->GetGUI()) {
    // The status is the reverse of the answer: a simulator that agreed to disconnect gives false,
    // meaning not connected.
    gui->NotifyConnectionStatusChange(!simulatorAnswer);
  }
  return simulatorAnswer && mainAnswer;
}

// Modes up to reflect-only have no partner and count as offline. The simulator mode passes over
// the main channel even when one is set; the other modes prefer it.
bool CDDCommunicationBridge::IsOnline() {
  if (!Attached() || m_Mode <= i_brvMReflectOnly || m_Mode > i_brvMMonitor) return false;
  bool online = false;
  IDDCommunication* channel = nullptr;
  if (m_Mode != i_brvMUseSimulator && m_Channels[kMain])
    channel = m_Channels[kMain].Get();
  else if (EnsureChannel(kSimulator))
    channel = m_Channels[kSimulator].Get();
  if (channel && FAILED(channel->IsOnline(&online))) online = false;
  return online;
}

// The mode is stored even if a channel refuses it, since the bridge routes by its own m_Mode.
void CDDCommunicationBridge::PutCommunicationMode(int32_t mode) {
  if (!Attached()) return;
  const auto value = static_cast<i_enumCommunicationMode>(mode);
  if (ComPtr<IDDCommunication> main = m_Channels[kMain])
    kv::IgnoreFailed(main->put_CommunicationMode(value), "put_CommunicationMode");
  if (EnsureChannel(kSimulator))
    kv::IgnoreFailed(m_Channels[kSimulator]->put_CommunicationMode(value), "put_CommunicationMode");
  m_Mode = mode;
}

// Reading can change the routing: the mode reported by the main channel, or by the simulator when
// there is no main one, is taken over into m_Mode. If the channel fails, the stored mode stays and
// is returned.
int32_t CDDCommunicationBridge::GetCommunicationMode() {
  if (!Attached()) return m_Mode;
  i_enumCommunicationMode mode = static_cast<i_enumCommunicationMode>(m_Mode);
  if (ComPtr<IDDCommunication> main = m_Channels[kMain]) {
    if (SUCCEEDED(main->get_CommunicationMode(&mode))) m_Mode = mode;
  } else if (EnsureChannel(kSimulator)) {
    if (SUCCEEDED(m_Channels[kSimulator]->get_CommunicationMode(&mode))) m_Mode = mode;
  }
  return m_Mode;
}

// Asks only channels that exist and creates none. One refusal or failed call is enough for false.
// On agreement the bus address definition is let go; it is looked up again if the bridge is used
// further.
bool CDDCommunicationBridge::QueryDisconnect() {
  if (!Attached()) return false;
  for (int32_t channel : {kSimulator, kMain}) {
    if (ComPtr<IDDCommunication> c = m_Channels[channel]) {
      bool agreed = false;
      if (FAILED(c->QueryDisconnect(&agreed)) || !agreed) return false;
    }
  }
  m_BusAddress.reset();
  return true;
}

void CDDCommunicationBridge::Disconnect() {
  if (!Attached()) return;
  // Cleared first, so that calls arriving while the channels disconnect no longer find an engine.
  // Each channel is likewise taken out of the array before its own Disconnect runs.
  m_Hub = nullptr;
  for (int32_t channel : {kSimulator, kMain}) {
    if (ComPtr<IDDCommunication> c = std::move(m_Channels[channel])) kv::IgnoreFailed(c->Disconnect(), "Disconnect");
  }
  for (auto& callBack : m_CallBacks) {
    if (callBack) callBack->Detach();
    callBack = nullptr;
  }
  // Transactions that never ended are the bridge's own once their start returned.
  for (const Pending& pending : m_Pending) {
    // An entry still starting belongs to the caller of StartOnChannel, so deleting it here would
    // free it twice. The channel's copy is not deleted either, because it lives by the references
    // to its wrapper.
    if (!pending.starting) delete pending.transaction;
  }
  m_Pending.clear();
  m_Address = nullptr;
  m_AddressSet = nullptr;
  m_BusAddress.reset();
}

// ---- AsyncCallBack ----------------------------------------------------------------------------------

AsyncCallBack::AsyncCallBack(CDDCommunicationBridge* bridge, int32_t channel) : m_Bridge(bridge), m_Channel(channel) {}

// The result is preset to an error, so a call-back without a bridge answers S_OK with i_BI_ERROR.
// Exceptions end here and become E_FAIL, because they must not cross the COM boundary.
HRESULT AsyncCallBack::AsyncExecuteTransactionEnd(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                                  i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  *result = i_BI_ERROR;
  if (!m_Bridge || m_Channel < 0) return S_OK;
  try {
    *result =
        static_cast<i_enumDDBuiltinResponses>(m_Bridge->AsyncExecuteTransactionEnd(m_Channel, access, transaction));
    return S_OK;
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

HRESULT AsyncCallBack::CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) {
  if (!m_Bridge) return S_OK;
  try {
    m_Bridge->CommunicationSignal(signal, transaction);
    return S_OK;
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

// Common path of the four frame operations. The codec's yes or no goes into result, while the
// return code tells of a missing bridge, bad arguments or an exception. Without a bridge it is
// S_FALSE, and frame and result are left untouched.
HRESULT AsyncCallBack::Frame(ICDDTransactionDef* transaction, bool build, bool request, std::string* out,
                             const std::string& in, bool* result) {
  if (!m_Bridge) return S_FALSE;
  if (!result || (build && !out)) return E_POINTER;
  CDDTransactionDef* model = ArgumentModel(transaction);
  if (!model) return E_INVALIDARG;
  try {
    CFrameCodec codec(m_Bridge->Hub());
    // A party that builds replies or reads requests answers requests.
    const FrameParty party = build != request ? FrameParty::Responder : FrameParty::Requester;
    if (build) {
      // Built in a local string, so the caller's string keeps its content if the codec throws.
      std::string frame;
      *result = codec.BuildFrame(*model, request, frame, party);
      *out = std::move(frame);
    } else {
      *result = codec.ParseFrame(*model, request, in, party);
    }
    return S_OK;
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

HRESULT AsyncCallBack::GetRequestFrame(ICDDTransactionDef* transaction, std::string* frame, bool* result) {
  return Frame(transaction, true, true, frame, std::string(), result);
}

HRESULT AsyncCallBack::SetRequestFrame(ICDDTransactionDef* transaction, const std::string& frame, bool* result) {
  return Frame(transaction, false, true, nullptr, frame, result);
}

HRESULT AsyncCallBack::GetReplyFrame(ICDDTransactionDef* transaction, std::string* frame, bool* result) {
  return Frame(transaction, true, false, frame, std::string(), result);
}

HRESULT AsyncCallBack::SetReplyFrame(ICDDTransactionDef* transaction, const std::string& frame, bool* result) {
  // Works on a copy, as the frame is the caller's. Only a to z are changed, independent of the
  // locale: "0a1f" is parsed as "0A1F".
  std::string upper = frame;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return Frame(transaction, false, false, nullptr, upper, result);
}

// The new bridge belongs to the caller and has no engine until AttachContext. With C linkage no
// exception may leave, so a failed construction gives null.
extern "C" CCommunicationBridge* GetCommunication() {
  try {
    return new CDDCommunicationBridge();
  } catch (...) {
    TraceCaughtFailure();
    return nullptr;
  }
}
