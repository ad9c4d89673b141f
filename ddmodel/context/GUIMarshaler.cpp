/*
 * Carries user-interface, context and communication calls between the engine's side and a
 * user-interface thread by turning model objects into blobs and rebuilding them on the other side.
 * DDGUIMarshaler is the thread's end: Init registers it with the real context, deliveries arrive
 * as blobs and go to the sinks in m_Sinks as wrapped copies. It also acts as the thread's own
 * context, handing out CGUIProxy and CCommunicationProxy for calls in the other direction and
 * itself as the processing model. The copies and wrappers made here are tied to one registry,
 * which the destructor closes last. Init has to come before the context members, which fail while
 * no context is held.
 */
#include "ddmodel/context/GUIMarshaler.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/ContextObjects.h"
#include "ddmodel/context/ProcessingModelMarshal.h"
#include "ddmodel/context/ThreadHome.h"
#include "ddmodel/context/TwinModels.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "platform/com/ComServer.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"

using kv::ComPtr;
using kv::automation::ArgumentModel;
using kv::context::HandOut;

namespace {

// The typed blob of a wrapper's model object; null or foreign wrappers raise (the caller answers
// E_FAIL). Null gives the absent marker where `absentAllowed`.
template <class Itf>
DDBlob BlobOf(Itf* wrapper, bool absentAllowed = false) {
  if (!wrapper && absentAllowed) return AbsentObjectBlob();
  auto* model = ArgumentModel(wrapper);
  // Raised rather than returned, because the result is a blob; the Trying around the caller turns
  // it into E_FAIL.
  if (!model) throw std::invalid_argument("not a model object of this library");
  CMarshalBuffer buffer;
  buffer.Write(model);
  return buffer.Release();
}

// Runs the body of an interface member and turns any exception into E_FAIL, since none may leave a
// COM method. The work must return an HRESULT itself, which is passed on unchanged.
template <class Work>
HRESULT Trying(Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

// ---- the GUI proxy ----------------------------------------------------------------------------------

// IDDGUI of a user-interface thread over the broadcaster's IDDGUIMarshal: each call goes back to the
// broadcaster with its model object as a blob and fans out to every user interface of every thread.
class CGUIProxy final : public kv::ComObject<CGUIProxy, IDDGUI> {
public:
  explicit CGUIProxy(ComPtr<IDDGUIMarshal> target) : m_Target(std::move(target)) {}

  // The proxy is bound to its broadcaster when it is constructed, so there is nothing to
  // initialize through it.
  HRESULT Initialize(IDDContext*) override { return E_FAIL; }
  HRESULT QueryDisconnect(bool* result) override { return m_Target->QueryGUIDisconnect(result); }
  HRESULT Disconnect(bool* result) override { return m_Target->GUIDisconnect(result); }
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override {
    return Trying([&] {
      // The argument may be any kind of model object, so it travels in the form that
      // ReadObjectPtrBlob rebuilds in the marshaller's ShowObject, not as the typed blob the other
      // members use. A null or foreign object is answered with E_FAIL before the broadcaster is
      // called.
      CDDObject* model = ArgumentModel(object);
      if (!model) return E_FAIL;
      return m_Target->ShowObject(access, WriteObjectPtrBlob(model));
    });
  }
  HRESULT StartMenu(i_enumDDAccessType access, ICDDMenu* menu) override {
    return Trying([&] { return m_Target->StartMenu(access, BlobOf(menu)); });
  }
  HRESULT StartEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override {
    return Trying([&] { return m_Target->StartEditDisplay(access, BlobOf(editDisplay)); });
  }
  HRESULT LockGUI() override { return m_Target->LockGUI(); }
  HRESULT UnlockGUI() override { return m_Target->UnlockGUI(); }
  // The variable goes as a blob (the absent marker for none) and comes back with what was entered.
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* inputVariable, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    return Trying([&] {
      // Passed by address below: the same blob carries the variable out and the entered value
      // back.
      DDBlob variable = BlobOf(inputVariable, true);
      const HRESULT hr = m_Target->ShowUserMessage(icon, title, prompt, &variable, help, delay, result);
      if (SUCCEEDED(hr) && inputVariable) {
        CMarshalObject<CDDVariable> entered;
        // Assigns into the caller's existing model object instead of replacing it, so wrappers and
        // pointers to it stay valid. If the call failed or the blob holds no variable, the
        // caller's object is left untouched.
        if (entered.Read(variable)) *ArgumentModel(inputVariable) = *entered.Get();
      }
      return hr;
    });
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override {
    // A signal may come without a transaction; the absent marker then reaches the sinks as a null
    // pointer.
    return Trying([&] { return m_Target->CommunicationSignal(signal, BlobOf(transaction, true)); });
  }
  HRESULT NotifyConnectionStatusChange(bool deviceOnline) override {
    return m_Target->NotifyConnectionStatusChange(deviceOnline);
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    return m_Target->put_GUILanguageIdentifier(language);
  }
  HRESULT StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) override {
    // Both definitions are required: a null one makes BlobOf raise, and the broadcaster is not
    // called.
    return Trying([&] { return m_Target->StopEditItem(BlobOf(context), item, BlobOf(itemDefinition)); });
  }
  HRESULT put_LockUpdate(bool value) override { return m_Target->put_LockUpdate(value); }
  HRESULT get_LockUpdate(bool* value) override { return m_Target->get_LockUpdate(value); }
  HRESULT RefreshView(bool* result) override { return m_Target->RefreshView(result); }
  HRESULT StartRecord(i_enumDDAccessType access, ICDDRecord* record) override {
    return Trying([&] { return m_Target->StartRecord(access, BlobOf(record)); });
  }
  HRESULT StartWriteAsOne(i_enumDDAccessType access, ICDDWriteAsOne* writeAsOne) override {
    return Trying([&] { return m_Target->StartWriteAsOne(access, BlobOf(writeAsOne)); });
  }
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) override {
    return Trying([&] { return m_Target->UpdateMenu(access, BlobOf(menu)); });
  }
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override {
    return Trying([&] { return m_Target->UpdateEditDisplay(access, BlobOf(editDisplay)); });
  }
  HRESULT OnLockDataSet(const std::string& userName) override { return m_Target->OnLockDataSet(userName); }
  HRESULT OnUnlockDataSet(const std::string& userName) override { return m_Target->OnUnlockDataSet(userName); }

private:
  ComPtr<IDDGUIMarshal> m_Target;
};

// ---- the communication proxy ------------------------------------------------------------------------

// IDDCommunication of a user-interface thread over the bridge's automation object: members without
// model objects go to it as they are, the others through its IDDCommunicationMarshal as blobs.
class CCommunicationProxy final : public kv::ComObject<CCommunicationProxy, IDDCommunication> {
public:
  CCommunicationProxy(ComPtr<IDDCommunication> real, CWrapperRegistry* registry)
      : m_Real(std::move(real)), m_Registry(registry) {}

  HRESULT Initialize(IDDCommunicationCallBack* callBack) override { return m_Real->Initialize(callBack); }
  HRESULT QueryDisconnect(bool* result) override { return m_Real->QueryDisconnect(result); }
  HRESULT Disconnect() override { return m_Real->Disconnect(); }
  // A copy that this thread owns: changing it changes nothing until it is put back.
  HRESULT get_AddressDescription(ICDDNamedVariantSet** value) override {
    if (!value) return E_POINTER;
    return WithMarshal([&](IDDCommunicationMarshal& real) {
      DDBlob blob;
      const HRESULT hr = real.GetAddressDescription(&blob);
      if (FAILED(hr)) return hr;
      CMarshalObject<CDDNamedVariantSet> set;
      // The result of Read is dropped on purpose: what the set holds afterwards is handed out
      // either way.
      kv::Discard(set.Read(blob));
      // Take gives up the set, so ownership goes to the new wrapper under this thread's registry
      // and not to the local marshal object.
      return HandOut<ICDDNamedVariantSet>(set.Take().release(), m_Registry.Get(), value);
    });
  }
  HRESULT put_AddressDescription(ICDDNamedVariantSet* value) override {
    return WithMarshal([&](IDDCommunicationMarshal& real) {
      // Tested before BlobOf, whose exception would come back as E_FAIL and hide that the argument
      // was at fault.
      if (!ArgumentModel(value)) return E_INVALIDARG;
      return real.SetAddressDescription(BlobOf(value));
    });
  }
  // The results (communication result, response code, reply values) come back into the caller's
  // transaction, as the direct call leaves them.
  HRESULT ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override {
    // Checked before any marshalling, so a missing result pointer never starts a transaction.
    if (!result) return E_POINTER;
    return WithMarshal([&](IDDCommunicationMarshal& real) {
      CDDTransactionDef* model = ArgumentModel(transaction);
      if (!model) return E_INVALIDARG;
      // Serialized before the call and overwritten by it: the blob is both the request and the
      // carrier of the results.
      DDBlob blob = BlobOf(transaction);
      const HRESULT hr = real.ExecuteTransaction(access, &blob, result);
      // On failure the caller's transaction keeps the state it had before the call; results are
      // copied back only after success.
      if (FAILED(hr)) return hr;
      CMarshalObject<CDDTransactionDef> done;
      // Copies the results into the object the caller already holds, so the caller's wrapper shows
      // them without being replaced.
      if (done.Read(blob)) *model = *done.Get();
      return hr;
    });
  }
  // The bridge gets a copy; the caller's transaction stays as it is.
  HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override {
    if (!result) return E_POINTER;
    return WithMarshal([&](IDDCommunicationMarshal& real) {
      if (!ArgumentModel(transaction)) return E_INVALIDARG;
      return real.AsyncExecuteTransaction(access, BlobOf(transaction), result);
    });
  }
  HRESULT EstablishConnection(bool* result) override { return m_Real->EstablishConnection(result); }
  HRESULT DisestablishConnection(bool* result) override { return m_Real->DisestablishConnection(result); }
  HRESULT IsOnline(bool* result) override { return m_Real->IsOnline(result); }
  HRESULT get_CommunicationMode(i_enumCommunicationMode* mode) override { return m_Real->get_CommunicationMode(mode); }
  HRESULT put_CommunicationMode(i_enumCommunicationMode mode) override { return m_Real->put_CommunicationMode(mode); }

private:
  // Looks up the marshalling interface of the real object for each call and holds it while the
  // work runs. An object that lacks the interface gives E_FAIL, and so does an exception from the
  // work.
  template <class Work>
  HRESULT WithMarshal(Work&& work) {
    return Trying([&] {
      ComPtr<IDDCommunicationMarshal> real = kv::QueryAs<IDDCommunicationMarshal>(m_Real.Get());
      if (!real) return E_FAIL;
      return work(*real);
    });
  }

  ComPtr<IDDCommunication> m_Real;
  // Counted, so the registry object outlives the marshaller if a client keeps the communication
  // proxy longer.
  ComPtr<CWrapperRegistry> m_Registry;
};

// ---- the marshaller ---------------------------------------------------------------------------------

class DDGUIMarshaler final
    : public kv::ComObject<DDGUIMarshaler, IDDGUIMarshalManage, IDDGUIMarshal, IDDContext, CProcessingModelProxy> {
public:
  // The registry exists from construction on, because deliveries and proxies pass it along without
  // testing for null.
  DDGUIMarshaler() : m_Registry(CWrapperRegistry::Create()) {}
  // The processing model's members that share their names with the GUI's stay callable beside them.
  using CProcessingModelProxy::StartEditDisplay;
  using CProcessingModelProxy::StartMenu;
  using CProcessingModelProxy::StartRecord;
  using CProcessingModelProxy::StartWriteAsOne;

  // ---- IDDGUIMarshalManage ----
  HRESULT Init(IDDContext* context, int32_t threadId) override {
    if (!context) return E_POINTER;
    // The context and thread id are stored before registering, as Unadvise needs both to undo the
    // registration.
    m_Context = context;
    m_ThreadId = threadId;
    ComPtr<IDDContextMarshal> marshal = kv::QueryAs<IDDContextMarshal>(context);
    if (!marshal) return E_FAIL;
    // The cast picks one of the several interfaces this object implements; the context gets this
    // thread's proxy context under its thread id. The advise id written here is needed again when
    // the last sink leaves.
    return marshal->Advise(threadId, static_cast<IDDContext*>(this), &m_BroadcastAdviseId);
  }
  HRESULT Advise(IDDGUI* sink, int32_t* adviseId) override {
    if (!sink || !adviseId) return E_POINTER;
    *adviseId = ++m_AdviseCounter;
    // The counter is raised before use, so the first id is 1, and an id is not given out again
    // after its sink has gone. A round in ForEachSink can therefore not mistake a new sink for a
    // removed one.
    m_Sinks.emplace(*adviseId, ComPtr<IDDGUI>(sink));
    return S_OK;
  }
  HRESULT Unadvise(int32_t adviseId) override {
    auto it = m_Sinks.find(adviseId);
    if (it == m_Sinks.end()) return E_FAIL;
    // Moved out of the table first, so the reference is dropped only on return, when the table is
    // already consistent. Releasing a sink may run its own code, which could call back into this
    // object.
    ComPtr<IDDGUI> gone = std::move(it->second);
    m_Sinks.erase(it);
    if (!m_Sinks.empty()) return S_OK;
    // The last sink went: the thread is no longer bound to the context.
    ComPtr<IDDContext> context = std::move(m_Context);
    // The member was emptied above, so from here on the context members fail for this thread, even
    // though the object itself may live on.
    ComPtr<IDDContextMarshal> marshal = context ? kv::QueryAs<IDDContextMarshal>(context.Get()) : nullptr;
    // The sink is already gone from the table at this point; the error tells only that the
    // broadcaster could not be informed.
    if (!marshal) return E_FAIL;
    kv::IgnoreFailed(marshal->Unadvise(m_ThreadId, m_BroadcastAdviseId), "Unadvise");
    return S_OK;
  }

  // ---- IDDGUIMarshal: deliveries to the thread's sinks ----
  HRESULT QueryGUIDisconnect(bool* result) override {
    // Each delivery passes its own interface, name and arguments to KV_AT_HOME before it touches
    // the sinks. Keep them in step with the signature when a member changes.
    KV_AT_HOME(m_Home, IDDGUIMarshal, QueryGUIDisconnect, result);
    return AllAgree(result, [](IDDGUI* sink, bool* answer) { return sink->QueryDisconnect(answer); });
  }
  HRESULT GUIDisconnect(bool* result) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, GUIDisconnect, result);
    return AllAgree(result, [](IDDGUI* sink, bool* answer) { return sink->Disconnect(answer); });
  }
  HRESULT ShowObject(i_enumDDAccessType access, const DDBlob& object) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, ShowObject, access, object);
    return Trying([&] {
      std::unique_ptr<CDDObject> item = ReadObjectPtrBlob(object);
      // Nothing could be rebuilt from the blob, so no sink is called; the typed deliveries differ
      // here and call their sinks with null.
      if (!item) return E_FAIL;
      ComPtr<ICDDObject> wrapper;
      // The rebuilt object is given up to HandOut, which yields a wrapper tied to this thread's
      // registry. The one wrapper then serves all the sinks of the round.
      if (FAILED(HandOut<ICDDObject>(item.release(), m_Registry.Get(), wrapper.ReleaseAndGetAddressOf())) || !wrapper)
        return E_FAIL;
      ForEachSink([&](IDDGUI* sink) { kv::IgnoreFailed(sink->ShowObject(access, wrapper.Get()), "ShowObject"); });
      return S_OK;
    });
  }
  HRESULT StartMenu(i_enumDDAccessType access, const DDBlob& menu) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, StartMenu, access, menu);
    return DeliverCopy<ICDDMenu>(menu, [access](IDDGUI* sink, ICDDMenu* m) { return sink->StartMenu(access, m); });
  }
  // Every sink answers in turn; the variable goes back with what they entered.
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          DDBlob* inputVariable, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    // Only the pointer test stands ahead of the home step; the variable is rebuilt after it,
    // together with the calls to the sinks.
    if (!result) return E_POINTER;
    KV_AT_HOME(m_Home, IDDGUIMarshal, ShowUserMessage, icon, title, prompt, inputVariable, help, delay, result);
    return Trying([&] {
      ComPtr<ICDDVariable> variable;
      // Without an input variable the sinks get a null pointer. That holds for a missing blob, for
      // the absent marker and for a blob that CopyOf cannot read.
      if (inputVariable && !IsAbsentObjectBlob(*inputVariable) &&
          FAILED(CopyOf<ICDDVariable>(*inputVariable, variable)))
        return E_FAIL;
      // The sinks share one variable and one result: a later sink sees what an earlier one
      // entered, and the last one to write the result decides it.
      ForEachSink([&](IDDGUI* sink) {
        kv::IgnoreFailed(sink->ShowUserMessage(icon, title, prompt, variable.Get(), help, delay, result),
                         "ShowUserMessage");
      });
      // Writes the entered value into the caller's blob, which ShowUserMessage of CGUIProxy reads
      // back. Without a variable the blob stays as it came.
      if (variable) *inputVariable = BlobOf(variable.Get());
      return S_OK;
    });
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, const DDBlob& transaction) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, CommunicationSignal, signal, transaction);
    return DeliverCopy<ICDDTransactionDef>(
        transaction, [signal](IDDGUI* sink, ICDDTransactionDef* t) { return sink->CommunicationSignal(signal, t); });
  }
  HRESULT StartEditDisplay(i_enumDDAccessType access, const DDBlob& editDisplay) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, StartEditDisplay, access, editDisplay);
    return DeliverCopy<ICDDEditDisplay>(
        editDisplay, [access](IDDGUI* sink, ICDDEditDisplay* e) { return sink->StartEditDisplay(access, e); });
  }
  HRESULT StartRecord(i_enumDDAccessType access, const DDBlob& record) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, StartRecord, access, record);
    return DeliverCopy<ICDDRecord>(record,
                                   [access](IDDGUI* sink, ICDDRecord* r) { return sink->StartRecord(access, r); });
  }
  HRESULT StartWriteAsOne(i_enumDDAccessType access, const DDBlob& writeAsOne) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, StartWriteAsOne, access, writeAsOne);
    return DeliverCopy<ICDDWriteAsOne>(
        writeAsOne, [access](IDDGUI* sink, ICDDWriteAsOne* w) { return sink->StartWriteAsOne(access, w); });
  }
  HRESULT UpdateMenu(i_enumDDAccessType access, const DDBlob& menu) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, UpdateMenu, access, menu);
    return DeliverCopy<ICDDMenu>(menu, [access](IDDGUI* sink, ICDDMenu* m) { return sink->UpdateMenu(access, m); });
  }
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, const DDBlob& editDisplay) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, UpdateEditDisplay, access, editDisplay);
    return DeliverCopy<ICDDEditDisplay>(
        editDisplay, [access](IDDGUI* sink, ICDDEditDisplay* e) { return sink->UpdateEditDisplay(access, e); });
  }
  HRESULT LockGUI() override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, LockGUI);
    return Tell([](IDDGUI* sink) { return sink->LockGUI(); });
  }
  HRESULT UnlockGUI() override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, UnlockGUI);
    return Tell([](IDDGUI* sink) { return sink->UnlockGUI(); });
  }
  HRESULT NotifyConnectionStatusChange(bool deviceOnline) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, NotifyConnectionStatusChange, deviceOnline);
    return Tell([deviceOnline](IDDGUI* sink) { return sink->NotifyConnectionStatusChange(deviceOnline); });
  }
  // The name differs from the sinks' put_LanguageIdentifier because this class also implements
  // that member for IDDContext, where it sets the language of the real context instead of telling
  // the sinks.
  HRESULT put_GUILanguageIdentifier(const std::string& language) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, put_GUILanguageIdentifier, language);
    return Tell([&language](IDDGUI* sink) { return sink->put_LanguageIdentifier(language); });
  }
  // Both definitions are rebuilt into temporaries, lent to the sinks for the call.
  HRESULT StopEditItem(const DDBlob& context, int32_t item, const DDBlob& itemDefinition) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, StopEditItem, context, item, itemDefinition);
    return Trying([&] {
      CMarshalObject<CDDDefinition> contextModel, itemModel;
      // A blob that cannot be read leaves its model empty, and the sinks then get a null
      // definition instead of the call failing.
      kv::Discard(contextModel.Read(context));
      kv::Discard(itemModel.Read(itemDefinition));
      ComPtr<CWrapperGuard> lending = CWrapperGuard::Token();
      // No registry-owned copy is made here: the wrappers point at the two local models and are
      // tied to the lending token.
      const kv::automation::WrapperLink lent{m_Registry, nullptr, lending};
      ComPtr<ICDDDefinition> contextWrapper =
          contextModel.Get() ? kv::automation::Wrap<ICDDDefinition>(contextModel.Get(), lent) : nullptr;
      ComPtr<ICDDDefinition> itemWrapper =
          itemModel.Get() ? kv::automation::Wrap<ICDDDefinition>(itemModel.Get(), lent) : nullptr;
      ForEachSink([&](IDDGUI* sink) {
        kv::IgnoreFailed(sink->StopEditItem(contextWrapper.Get(), item, itemWrapper.Get()), "StopEditItem");
      });
      // Has to come before the lambda returns, because the models are its locals and die with it,
      // while a sink may still hold a reference to a wrapper.
      lending->Revoke();
      return S_OK;
    });
  }
  HRESULT put_LockUpdate(bool value) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, put_LockUpdate, value);
    return Tell([value](IDDGUI* sink) { return sink->put_LockUpdate(value); });
  }
  HRESULT get_LockUpdate(bool* value) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, get_LockUpdate, value);
    // Reports locked only if no sink answers false; with no sinks at all the answer is true.
    return AllAgree(value, [](IDDGUI* sink, bool* answer) { return sink->get_LockUpdate(answer); });
  }
  HRESULT RefreshView(bool* result) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, RefreshView, result);
    return AllAgree(result, [](IDDGUI* sink, bool* answer) { return sink->RefreshView(answer); });
  }
  HRESULT OnLockDataSet(const std::string& userName) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, OnLockDataSet, userName);
    return Tell([&userName](IDDGUI* sink) { return sink->OnLockDataSet(userName); });
  }
  HRESULT OnUnlockDataSet(const std::string& userName) override {
    KV_AT_HOME(m_Home, IDDGUIMarshal, OnUnlockDataSet, userName);
    return Tell([&userName](IDDGUI* sink) { return sink->OnUnlockDataSet(userName); });
  }

  // ---- IDDContext: the proxy context of this thread ----
  HRESULT Init(const std::string&) override { return E_FAIL; }
  // Setting up and taking down belong to the real context; a user-interface thread that calls
  // these members on its proxy gets E_FAIL and changes nothing.
  HRESULT InitProcessingModel() override { return E_FAIL; }
  HRESULT QueryDisconnect(bool*) override { return E_FAIL; }
  HRESULT Disconnect() override { return E_FAIL; }
  HRESULT SetMainCommunicationObject(IDDCommunication*) override { return E_FAIL; }
  HRESULT get_TypesFactory(IBRVPBTypesFactory** value) override {
    if (!value || !m_Context) return E_FAIL;
    // Made on first use with this thread's registry and then kept, so repeated calls give the same
    // factory.
    if (!m_TypesFactory) m_TypesFactory = CreateTypesFactory(m_Registry.Get());
    return m_TypesFactory.CopyTo(value);
  }
  HRESULT get_ProcessingModel(IDDProcessingModel** value) override {
    if (!value || !m_Context) return E_FAIL;
    // The engine's side is fetched once. A failed attempt leaves the member null, so the next call
    // tries again.
    if (!m_EngineSide) {
      ComPtr<IDDProcessingModel> real;
      if (FAILED(m_Context->get_ProcessingModel(real.ReleaseAndGetAddressOf())) || !real) return E_FAIL;
      m_EngineSide = kv::QueryAs<IDDProcessingModelMarshal>(real.Get());
      if (!m_EngineSide) return E_FAIL;
    }
    *value = static_cast<CProcessingModelProxy*>(this);
    // The pointer handed out is this object itself, so the caller's reference has to be counted by
    // hand.
    AddRef();
    return S_OK;
  }
  HRESULT get_DDDTMGUI(IDDGUI** value) override {
    if (!m_Context) return E_FAIL;
    ComPtr<IDDGUI> broadcaster;
    // Asked on each call, even when the proxy exists, so a context that no longer has a user
    // interface still shows its error to the caller.
    const HRESULT hr = m_Context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // The proxy is made once and stays with the broadcaster found at that time.
    if (!m_GUIProxy) {
      ComPtr<IDDGUIMarshal> target = kv::QueryAs<IDDGUIMarshal>(broadcaster.Get());
      if (!target) return E_FAIL;
      m_GUIProxy = ComPtr<IDDGUI>(new CGUIProxy(std::move(target)));
    }
    // A null value is allowed: the call then only makes sure that the proxy can be had.
    if (value) kv::IgnoreFailed(m_GUIProxy.CopyTo(value), "CopyTo");
    return S_OK;
  }
  // This interface and the others sent through Forward come from the real context unwrapped,
  // without a proxy of this thread.
  HRESULT get_ErrorHandler(IDDError** value) override { return Forward(value, &IDDContext::get_ErrorHandler); }
  HRESULT get_Information(IDDInformation** value) override { return Forward(value, &IDDContext::get_Information); }
  HRESULT get_Status(i_enumDDAccessType mode, IDDStatus** value) override {
    if (!value) return E_POINTER;
    // The access type is an extra argument that the member pointer of Forward has no room for, so
    // its two checks are repeated here.
    return m_Context ? m_Context->get_Status(mode, value) : E_FAIL;
  }
  HRESULT get_Tracer(IDDTracer** value) override { return Forward(value, &IDDContext::get_Tracer); }
  HRESULT get_Communication(IDDCommunication** value) override {
    if (!value || !m_Context) return E_FAIL;
    ComPtr<IDDCommunication> real;
    const HRESULT hr = m_Context->get_Communication(real.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // A success without an object is turned into a failure, since the proxy forwards to its target
    // without testing it.
    if (!real) return E_FAIL;
    *value = ComPtr<IDDCommunication>(new CCommunicationProxy(std::move(real), m_Registry.Get())).Detach();
    return S_OK;
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    return m_Context ? m_Context->put_LanguageIdentifier(language) : E_POINTER;
  }
  HRESULT get_LanguageIdentifier(std::string* language) override {
    if (!language) return E_POINTER;
    return m_Context ? m_Context->get_LanguageIdentifier(language) : E_FAIL;
  }
  HRESULT get_SDKManager(ISDK2StdCode** value) override { return Forward(value, &IDDContext::get_SDKManager); }

protected:
  // ---- CProcessingModelProxy ----
  IDDProcessingModelMarshal* EngineSide() override { return m_EngineSide.Get(); }
  CWrapperRegistry* ProxyRegistry() override { return m_Registry.Get(); }

private:
  ~DDGUIMarshaler() override {
    // The sinks, the proxy and the factory go before the registry is closed, because the factory
    // was made with it and the sinks may hold wrappers from it. Keep Close as the last step.
    m_Sinks.clear();
    m_GUIProxy = nullptr;
    m_TypesFactory = nullptr;
    m_EngineSide = nullptr;
    m_Context = nullptr;
    m_Registry->Close();
  }

  // Calls each sink of a snapshot of the table that is still advised, holding it for the call.
  template <class Call>
  void ForEachSink(Call&& call) {
    // The ids are copied because a sink may advise or unadvise during its call, which would upset
    // a loop over the map itself. Sinks added during a round are not called until the next one.
    std::vector<int32_t> ids;
    ids.reserve(m_Sinks.size());
    for (const auto& entry : m_Sinks) ids.push_back(entry.first);
    // A sink may drop the last outside reference to this object; the extra one keeps the table
    // alive until the loop ends.
    ComPtr<IUnknown> keep(GetUnknown());
    for (int32_t id : ids) {
      // Looked up again for each id, as an earlier sink of the same round may have removed this
      // one.
      auto it = m_Sinks.find(id);
      if (it == m_Sinks.end()) continue;
      // A reference of its own, so the sink survives its call even if it unadvises itself
      // meanwhile.
      ComPtr<IDDGUI> sink = it->second;
      call(sink.Get());
    }
  }
  // Calls the sinks one after the other and answers S_OK whatever they return: a failing sink
  // neither stops the round nor reaches the broadcaster. Only an exception ends the round, with
  // E_FAIL.
  template <class Call>
  HRESULT Tell(Call&& call) {
    return Trying([&] {
      ForEachSink([&](IDDGUI* sink) { kv::IgnoreFailed(call(sink), "a sink's call"); });
      return S_OK;
    });
  }
  // True unless a sink answers false; every sink is asked.
  template <class Ask>
  HRESULT AllAgree(bool* result, Ask&& ask) {
    if (!result) return E_POINTER;
    return Trying([&] {
      bool all = true;
      ForEachSink([&](IDDGUI* sink) {
        // Starts as true, so a sink that fails without writing an answer counts as agreeing. With
        // answers true, failed and false the result is false; with true and failed it is true.
        bool answer = true;
        kv::IgnoreFailed(ask(sink, &answer), "a sink's answer");
        if (!answer) all = false;
      });
      *result = all;
      return S_OK;
    });
  }
  // A wrapper of a copy of the blob's object, owning it through the registry (null for absent).
  template <class Itf>
  HRESULT CopyOf(const DDBlob& blob, ComPtr<Itf>& wrapper) {
    CMarshalObject<kv::automation::ModelOf<Itf>> local;
    // Still a success: callers test the wrapper, not the result, to learn whether there is an
    // object.
    if (!local.Read(blob)) {
      wrapper = nullptr;
      return S_OK;
    }
    // The copy is separate from the local marshal object, so the wrapper stays usable after this
    // function returns.
    return HandOut<Itf>(local.Copy().release(), m_Registry.Get(), wrapper.ReleaseAndGetAddressOf());
  }
  // Rebuilds the object once and shows the same wrapper to each sink in turn. Changes a sink makes
  // are seen by the sinks after it but do not travel back, since the blob is read only.
  template <class Itf, class Call>
  HRESULT DeliverCopy(const DDBlob& blob, Call&& call) {
    return Trying([&] {
      ComPtr<Itf> wrapper;
      if (FAILED(CopyOf<Itf>(blob, wrapper))) return E_FAIL;
      ForEachSink([&](IDDGUI* sink) { kv::IgnoreFailed(call(sink, wrapper.Get()), "a sink's call"); });
      return S_OK;
    });
  }
  // Fetches an interface from the real context through a member pointer, with the same two checks
  // each time: E_POINTER without a place for the result, E_FAIL while no context is held.
  template <class Itf>
  HRESULT Forward(Itf** value, HRESULT (IDDContext::*member)(Itf**)) {
    if (!value) return E_POINTER;
    return m_Context ? (m_Context.Get()->*member)(value) : E_FAIL;
  }

  // The sinks of this thread by advise id; the ordered map makes each round call them in the order
  // they were advised.
  std::map<int32_t, ComPtr<IDDGUI>> m_Sinks;
  int32_t m_AdviseCounter = 0;
  ComPtr<IDDContext> m_Context;
  int32_t m_ThreadId = 0;
  // Written by the context in Init and given back to it in Unadvise; -1 until then.
  int32_t m_BroadcastAdviseId = -1;
  ComPtr<CWrapperRegistry> m_Registry;
  ComPtr<IBRVPBTypesFactory> m_TypesFactory;
  ComPtr<IDDGUI> m_GUIProxy;
  // The engine's processing model, to which the inherited proxy members get access through
  // EngineSide.
  ComPtr<IDDProcessingModelMarshal> m_EngineSide;
  kv::context::CThreadHome m_Home;
};

}  // namespace

// The new object holds no context yet: call Init before using its context members, which fail
// until then.
HRESULT CreateDDGUIMarshaler(IUnknown* outer, REFIID iid, void** object) {
  return kv::CreateComInstance<DDGUIMarshaler>(outer, iid, object);
}
