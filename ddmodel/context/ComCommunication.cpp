/*
 * Puts reference-counted interface objects in front of the engine's communication bridge, package
 * information, data set and error reporter. A typical call checks its result slot, enters Guarded
 * with the engine guard, unwraps wrapper arguments with ArgumentModel, calls the engine part and
 * wraps an object result with HandOut. The pointers to the engine parts are raw, so they are to be
 * used only inside Guarded. The communication and information objects also keep a thread home and
 * send calls from other threads there; the status and error objects have none and work on the
 * calling thread.
 */
#include "ddmodel/context/ComCommunication.h"

#include <memory>
#include <optional>
#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/CommunicationBridge.h"
#include "ddmodel/context/ContextObjects.h"
#include "ddmodel/context/ThreadHome.h"
#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/SmallBlockPool.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/variant/Variant.h"

using kv::ComPtr;
using kv::automation::ArgumentModel;
using kv::automation::TextIn;
using kv::automation::TextOut;
using kv::context::Guarded;
using kv::context::HandOut;

namespace {

// ---- communication ----------------------------------------------------------------------------------

class CComCommunication final
    : public kv::ComObject<CComCommunication, IDDCommunication, IDDCommunicationMarshal, IDDCommunicationManage>,
      public PoolAllocated {
public:
  CComCommunication(CDDCommunicationBridge* bridge, CWrapperRegistry* registry, EngineGuard alive)
      : m_Bridge(bridge), m_Registry(registry), m_Alive(std::move(alive)) {}

  // The callback is ignored and the engine is not touched, so the answer stays the same after the
  // engine has gone. It is a success code other than S_OK: callers must test it with SUCCEEDED and
  // not compare it with S_OK.
  HRESULT Initialize(IDDCommunicationCallBack*) override { return kInitializeAnswer; }
  HRESULT QueryDisconnect(bool* result) override {
    // Stands before the first use of the bridge, so that a call from another thread is run at
    // home. The interface, method and arguments listed here must be those of the enclosing method;
    // keep them in step when a signature changes.
    KV_AT_HOME(m_Home, IDDCommunication, QueryDisconnect, result);
    return Flag(result, [&] { return m_Bridge->QueryDisconnect(); });
  }
  HRESULT Disconnect() override {
    KV_AT_HOME(m_Home, IDDCommunication, Disconnect);
    return Guarded(m_Alive, [&] {
      m_Bridge->Disconnect();
      return S_OK;
    });
  }
  HRESULT get_AddressDescription(ICDDNamedVariantSet** value) override {
    if (!value) return E_POINTER;
    // There is no switch to the home thread here, because the result is a wrapper and model
    // objects cross threads only as blobs. Callers on other threads use GetAddressDescription of
    // the marshal interface instead.
    return Guarded(m_Alive, [&] {
      const CDDNamedVariantSet* set = m_Bridge->GetAddressDescription();
      // The wrapper gets a copy of the bridge's set, so changes a client makes to it reach the
      // bridge only through put_AddressDescription.
      return HandOut(set ? new CDDNamedVariantSet(*set) : nullptr, m_Registry, value);
    });
  }
  HRESULT put_AddressDescription(ICDDNamedVariantSet* value) override {
    return Guarded(m_Alive, [&] {
      const CDDNamedVariantSet* set = ArgumentModel(value);
      if (!set) return E_INVALIDARG;
      m_Bridge->PutAddressDescription(*set);
      return S_OK;
    });
  }
  HRESULT ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override {
    if (!result) return E_POINTER;
    return Guarded(m_Alive, [&] {
      // The bridge works directly on the model behind the caller's wrapper, so whatever it changes
      // in the transaction is visible to the caller afterwards. The asynchronous variant below
      // passes a copy instead.
      CDDTransactionDef* model = ArgumentModel(transaction);
      if (!model) return E_INVALIDARG;
      *result = m_Bridge->ExecuteTransaction(access, model);
      return S_OK;
    });
  }
  HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override {
    if (!result) return E_POINTER;
    return Guarded(m_Alive, [&] {
      // Only read here: the copy made from it goes to HandOver, so the bridge can keep that one
      // after this call has returned, whatever the caller does with the original.
      const CDDTransactionDef* model = ArgumentModel(transaction);
      if (!model) return E_INVALIDARG;
      *result = HandOver(access, std::make_unique<CDDTransactionDef>(*model));
      return S_OK;
    });
  }
  HRESULT EstablishConnection(bool* result) override {
    KV_AT_HOME(m_Home, IDDCommunication, EstablishConnection, result);
    return Flag(result, [&] { return m_Bridge->EstablishConnection(); });
  }
  HRESULT DisestablishConnection(bool* result) override {
    KV_AT_HOME(m_Home, IDDCommunication, DisestablishConnection, result);
    return Flag(result, [&] { return m_Bridge->DisestablishConnection(); });
  }
  HRESULT IsOnline(bool* result) override {
    KV_AT_HOME(m_Home, IDDCommunication, IsOnline, result);
    return Flag(result, [&] { return m_Bridge->IsOnline(); });
  }
  HRESULT get_CommunicationMode(i_enumCommunicationMode* mode) override {
    if (!mode) return E_POINTER;
    KV_AT_HOME(m_Home, IDDCommunication, get_CommunicationMode, mode);
    return Guarded(m_Alive, [&] {
      *mode = static_cast<i_enumCommunicationMode>(m_Bridge->GetCommunicationMode());
      return S_OK;
    });
  }
  HRESULT put_CommunicationMode(i_enumCommunicationMode mode) override {
    KV_AT_HOME(m_Home, IDDCommunication, put_CommunicationMode, mode);
    return Guarded(m_Alive, [&] {
      m_Bridge->PutCommunicationMode(mode);
      return S_OK;
    });
  }

  // IDDCommunicationManage
  HRESULT SetMainCommunicationObject(IDDCommunication* communication) override {
    return Guarded(m_Alive, [&] {
      m_Bridge->SetMainCommunicationObject(communication);
      return S_OK;
    });
  }

  // IDDCommunicationMarshal
  HRESULT GetAddressDescription(DDBlob* result) override {
    if (!result) return E_POINTER;
    KV_AT_HOME(m_Home, IDDCommunicationMarshal, GetAddressDescription, result);
    return Guarded(m_Alive, [&] {
      CMarshalBuffer buffer;
      // A null description is written as the absent marker, so a bridge without one still gives
      // S_OK and a blob that the reading side understands.
      buffer.Write(m_Bridge->GetAddressDescription());
      *result = buffer.Release();
      return S_OK;
    });
  }
  HRESULT SetAddressDescription(const DDBlob& addressDescription) override {
    KV_AT_HOME(m_Home, IDDCommunicationMarshal, SetAddressDescription, addressDescription);
    return Guarded(m_Alive, [&] {
      CMarshalObject<CDDNamedVariantSet> set;
      // Read gives false only for the absent marker, which is refused just as
      // put_AddressDescription refuses a null wrapper. A damaged blob raises instead and leaves
      // through Guarded.
      if (!set.Read(addressDescription)) return E_INVALIDARG;
      m_Bridge->PutAddressDescription(*set.Get());
      return S_OK;
    });
  }
  HRESULT ExecuteTransaction(i_enumDDAccessType access, DDBlob* transaction, bool* result) override {
    // The transaction blob is both input and output: it brings the transaction in and carries it
    // back as the bridge left it.
    if (!transaction || !result) return E_POINTER;
    KV_AT_HOME(m_Home, IDDCommunicationMarshal, ExecuteTransaction, access, transaction, result);
    return Guarded(m_Alive, [&] {
      CMarshalObject<CDDTransactionDef> local;
      if (!local.Read(*transaction)) return E_INVALIDARG;
      // The answer is kept in a local until the transaction has been serialized again. If the
      // bridge or the writing throws, the caller's blob and result are both still as they were.
      const bool answer = m_Bridge->ExecuteTransaction(access, local.Get());
      CMarshalBuffer back;
      back.Write(local.Get());
      *transaction = back.Release();
      *result = answer;
      return S_OK;
    });
  }
  HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, const DDBlob& transaction, bool* result) override {
    if (!result) return E_POINTER;
    KV_AT_HOME(m_Home, IDDCommunicationMarshal, AsyncExecuteTransaction, access, transaction, result);
    return Guarded(m_Alive, [&] {
      // The transaction rebuilt here already belongs to this call, so Take can pass it to HandOver
      // without the extra copy that the wrapper variant needs.
      CMarshalObject<CDDTransactionDef> local;
      if (!local.Read(transaction)) return E_INVALIDARG;
      *result = HandOver(access, local.Take());
      return S_OK;
    });
  }

private:
  // Hands the bridge a transaction of its own: true takes it, false gives it back.
  bool HandOver(i_enumDDAccessType access, std::unique_ptr<CDDTransactionDef> transaction) {
    // The unique_ptr stays the owner during the call, so a refusal or an exception frees the
    // transaction here. Ownership is given up only after the bridge has answered true; releasing
    // earlier would leak a refused transaction.
    const bool taken = m_Bridge->AsyncExecuteTransaction(access, transaction.get());
    if (taken) (void)transaction.release();
    return taken;
  }
  // Common body of the members that answer a single bool. The slot is checked before the guard is
  // entered, and it is written only after work has returned, so an exception leaves it unchanged.
  template <class Work>
  HRESULT Flag(bool* result, Work&& work) {
    if (!result) return E_POINTER;
    return Guarded(m_Alive, [&] {
      *result = work();
      return S_OK;
    });
  }

  CDDCommunicationBridge* m_Bridge;
  CWrapperRegistry* m_Registry;
  EngineGuard m_Alive;
  kv::context::CThreadHome m_Home;  // where calls of other threads run
};

// ---- information ------------------------------------------------------------------------------------

class CComInformation final : public kv::ComObject<CComInformation, IDDInformation, IDDOwedToDevice> {
public:
  CComInformation(IPackageInformation* information, CProcessingModel* model, EngineGuard alive)
      : m_Information(information), m_Model(model), m_Alive(std::move(alive)) {}

// Each use defines one getter that runs through Get. For example, KV_INFORMATION_NUMBER(DeviceID,
// int32_t) gives get_DeviceID(int32_t* value), which stores i.DeviceID() cast to int32_t. The name
// must therefore match both the interface's getter and the method of IPackageInformation.
#define KV_INFORMATION_NUMBER(Prop, Type)                                                  \
  HRESULT get_##Prop(Type* value) override {                                               \
    return Get(value, [](IPackageInformation& i) { return static_cast<Type>(i.Prop()); }); \
  }
// Same pattern for texts: the engine's string passes through TextOut before it reaches the
// caller's std::string.
#define KV_INFORMATION_TEXT(Prop)                                                \
  HRESULT get_##Prop(std::string* value) override {                              \
    return Get(value, [](IPackageInformation& i) { return TextOut(i.Prop()); }); \
  }
  KV_INFORMATION_NUMBER(EDDType, i_enumBusType)
  KV_INFORMATION_NUMBER(ManufacturerID, int32_t)
  KV_INFORMATION_NUMBER(ManufacturerIconID, int32_t)
  KV_INFORMATION_NUMBER(ManufacturerLogoID, int32_t)
  KV_INFORMATION_TEXT(ManufacturerName)
  KV_INFORMATION_NUMBER(DeviceID, int32_t)
  KV_INFORMATION_NUMBER(DeviceIconID, int32_t)
  KV_INFORMATION_NUMBER(DeviceIconImage, int32_t)
  KV_INFORMATION_TEXT(DeviceName)
  KV_INFORMATION_TEXT(DeviceDescription)
  KV_INFORMATION_NUMBER(DeviceVersion, int32_t)
  KV_INFORMATION_TEXT(ExternalHelpFile)
  KV_INFORMATION_TEXT(AdditionalMenuEntryList)
  KV_INFORMATION_TEXT(DataPath)
  KV_INFORMATION_TEXT(ServerName)
  KV_INFORMATION_TEXT(CompilerVersion)
  KV_INFORMATION_TEXT(ProductVersion)
  KV_INFORMATION_TEXT(DDLVersion)
  KV_INFORMATION_TEXT(CompilationTime)
  KV_INFORMATION_TEXT(TechnicalDescription)
#undef KV_INFORMATION_NUMBER
#undef KV_INFORMATION_TEXT
  HRESULT get_StandardMenuEntry(i_enumStandardMenu menu, std::string* value) override {
    return Get(value, [menu](IPackageInformation& i) { return TextOut(i.StandardMenuEntry(menu)); });
  }
  HRESULT get_AdditionalMenuEntry(const std::string& name, std::string* value) override {
    // The name is captured by value on purpose: Get may pass this lambda to the home thread, and
    // the lambda then carries its own text instead of a reference into the caller's.
    return Get(value, [name](IPackageInformation& i) { return TextOut(i.AdditionalMenuEntry(TextIn(name))); });
  }
  HRESULT get_StandardAttributeName(i_enumStandardAttributeName name, std::string* value) override {
    return Get(value, [name](IPackageInformation& i) { return TextOut(i.StandardAttributeName(name)); });
  }
  // The processing model binds the items with the package's attribute calculation.
  HRESULT get_OwedItems(std::vector<PackageOwedItem>* items) override {
    // The package argument goes unused, but Get still answers E_FAIL when there is no package
    // information. The span only views the model's storage, so the items are copied into a vector
    // that the caller can keep.
    return Get(items, [this](IPackageInformation&) {
      const std::span<const PackageOwedItem> owed = m_Model ? m_Model->OwedItems() : std::span<const PackageOwedItem>();
      return std::vector<PackageOwedItem>(owed.begin(), owed.end());
    });
  }
  // IDDOwedToDevice
  HRESULT get_OwedValues(std::vector<OwedDeviceValue>* values) override {
    return Get(values, [this](IPackageInformation&) {
      std::vector<OwedDeviceValue> owed;
      if (!m_Model) return owed;
      for (const OwedValue& value : m_Model->Owed().Values()) {
        // Float and double values travel with real set to true; any other type is read with
        // getLong and sent with real false. A double 1.5 becomes {device, true, 1.5} and a long 7
        // becomes {device, false, 7}. get_PutBackRefusal reads the same flag in the other
        // direction.
        const enumVariantType type = value.value.getVariantType();
        const bool real = type == i_vtFloat || type == i_vtDouble;
        owed.push_back({value.device, real, real ? value.value.getDouble() : value.value.getLong()});
      }
      return owed;
    });
  }
  HRESULT get_PutBackMethod(int32_t* id) override {
    // Without a model the answer is S_OK with 0, not a failure; the other owed members likewise
    // answer an empty list, an empty text or false.
    return Get(id, [this](IPackageInformation&) { return m_Model ? m_Model->Owed().PutBackMethod() : 0; });
  }
  HRESULT SettleOwed(int32_t device, bool* settled) override {
    return Get(settled, [this, device](IPackageInformation&) { return m_Model && m_Model->Owed().Settle(device); });
  }
  HRESULT get_PutBackRefusal(int32_t device, bool real, double value, std::string* refusal) override {
    return Get(refusal, [this, device, real, value](IPackageInformation&) {
      if (!m_Model) return std::string();
      // The flag decides which type the model sees. With real false the value is cut towards zero,
      // so 7.9 is tested as the integer 7; it must then lie within the range of int32_t.
      const CDDCommonVariant written =
          real ? CDDCommonVariant(value) : CDDCommonVariant(static_cast<long>(static_cast<int32_t>(value)));
      const std::optional<CStrPP> text = m_Model->PutBackRefusal(device, written);
      // An empty text means that the model does not refuse the value, so a refusal whose own text
      // is empty looks the same to the caller.
      return text ? text->str() : std::string();
    });
  }
  HRESULT get_LoadRefusedValue(bool* refused) override {
    return Get(refused, [this](IPackageInformation&) { return m_Model && m_Model->Owed().LoadRefusedValue(); });
  }

private:
  // Called on another thread, the read runs at home.
  template <class T, class Read>
  HRESULT Get(T* value, Read read) {
    // The slot is tested on the calling thread, before any switch. A call from elsewhere is then
    // sent home together with a reference that keeps this object alive for the run; there Get is
    // entered again with a slot supplied by RunAtHome, finds IsHere true and goes on to the
    // guarded read.
    if (!value) return E_POINTER;
    if (!m_Home.IsHere())
      return kv::context::RunAtHome(
          m_Home, ComPtr<IUnknown>(GetUnknown()), [this, read](T& slot) { return Get(&slot, read); }, value);
    return Guarded(m_Alive, [&] {
      // Tested inside the guard, so a released engine is noticed before the pointer is looked at;
      // read can rely on a valid reference.
      if (!m_Information) return E_FAIL;
      *value = read(*m_Information);
      return S_OK;
    });
  }

  IPackageInformation* m_Information;
  CProcessingModel* m_Model;
  EngineGuard m_Alive;
  kv::context::CThreadHome m_Home;
};

// ---- status -----------------------------------------------------------------------------------------

// What `use` makes of the value the variable's Value gives: the stored value itself when it is set,
// else a filled copy (the stored one stays unset).
template <class Use>
auto WithValue(const CDDVariable& variable, Use&& use) {
  // use must return something that stands on its own, such as a number or a converted Variant: the
  // filled value is a temporary that is gone once this function returns. Both branches must also
  // give the same type, because the return type is deduced.
  const CDDCommonVariant& plain = *variable.getcValuePlain();
  return plain.getVariantType() != i_vtNull ? use(plain) : use(variable.getFilledValue());
}

// A new one is handed out for every request of a data set (a few per device transaction): its
// memory comes from the pool.
class CComStatus final : public kv::ComObject<CComStatus, IDDStatus>, public PoolAllocated {
public:
  CComStatus(IDataSet* dataSet, CWrapperRegistry* registry, EngineGuard alive)
      : m_DataSet(dataSet), m_Registry(registry), m_Alive(std::move(alive)) {}

  HRESULT get_Definition(const std::string& ident, ICDDDefinition** result) override {
    return Object(result, [&] { return m_DataSet->Definition(TextIn(ident)); });
  }
  HRESULT get_DefinitionById(int32_t ident, ICDDDefinition** result) override {
    return Object(result, [&] { return m_DataSet->DefinitionById(ident); });
  }
  HRESULT get_DefinitionSet(int32_t kind, ICDDDefinitionSet** result) override {
    return Object(result, [&] { return m_DataSet->DefinitionSet(kind); });
  }
  HRESULT ReadObject(ICDDDefinition* definition, ICDDObject** result) override {
    const CDDDefinition* model = ArgumentModel(definition);
    // The lambda below dereferences model, so a missing one must be stopped here. If result is
    // null as well, the call goes on to Object, which answers E_POINTER before the lambda is ever
    // run.
    if (result && !model) return E_FAIL;
    return Object(result, [&] { return m_DataSet->ReadObject(*model); });
  }
  HRESULT ReadStoredLong(ICDDDefinition* definition, bool* held, int32_t* value) override {
    if (!held || !value) return E_POINTER;
    return LookedAtVariable(definition, [&](const CDDVariable* variable) {
      // A variable counts as held only when it is available and its type is known and not
      // ddvTUndefined. Otherwise value is left unwritten, so callers must look at held first.
      const CDDType* type = variable && variable->PeekAvailable() ? variable->getcTypeInfo() : nullptr;
      *held = type && type->getKind() != ddvTUndefined;
      if (*held) *value = WithValue(*variable, [](const CDDCommonVariant& v) { return v.getLong(); });
    });
  }
  HRESULT HoldsStoredValue(ICDDDefinition* definition, const Variant& value, bool* holds) override {
    if (!holds) return E_POINTER;
    return LookedAtVariable(definition, [&](const CDDVariable* variable) {
      // No variable, or one that is not available, gives false whatever value is asked for.
      // Otherwise the stored value is converted to a Variant first, so the comparison is made in
      // the form clients see.
      if (!variable || !variable->PeekAvailable()) {
        *holds = false;
        return;
      }
      *holds = WithValue(*variable, [](const CDDCommonVariant& v) { return CDDCommonVariantToVariant(v); }) == value;
    });
  }
  HRESULT HoldsErrorText(ICDDDefinition* definition, bool* holds) override {
    if (!holds) return E_POINTER;
    return LookedAt(definition, [&](CDDObject* object) {
      // A missing object, or an item that is not an object variable, simply has no error text: the
      // call succeeds with false.
      const CDDObjectVariable* item = object ? object->CastToObjectVariable() : nullptr;
      *holds = item && item->getErrorText().Len() > 0;
    });
  }
  HRESULT WriteObject(ICDDObject* object, bool* done) override {
    if (!done) return E_POINTER;
    return Guarded(m_Alive, [&] {
      CDDObject* model = ArgumentModel(object);
      // The object must bring its definition, because the lock is taken by definition and not by
      // object.
      if (!model || !model->getcDefinition()) return E_FAIL;
      // Nothing is stored without the lock, which lives until the lambda ends and so covers
      // StoreObject. A definition that cannot be locked is no error: the call answers S_OK with
      // done false, and callers have to check done.
      DefinitionLockPtr lock(m_DataSet->LockDefinition(*model->getcDefinition()));
      *done = static_cast<bool>(lock);
      if (lock) m_DataSet->StoreObject(lock.get(), model);
      return S_OK;
    });
  }
// Unlike the getters, the setters do not reject a null definition: the pointer goes to the data
// set as it is, and the data set decides what it means.
#define KV_STATUS_FLAG_SET(Name)                                       \
  HRESULT Set##Name(ICDDDefinition* definition, bool value) override { \
    return Guarded(m_Alive, [&] {                                      \
      m_DataSet->Set##Name(value, ArgumentModel(definition));          \
      return S_OK;                                                     \
    });                                                                \
  }
// Adds the matching getter, so KV_STATUS_FLAG(VariableAvailable) defines SetVariableAvailable and
// GetVariableAvailable. VariableToBeWritten uses only the setter macro, because its getter is
// written by hand below for the null case.
#define KV_STATUS_FLAG(Name)                                                                          \
  KV_STATUS_FLAG_SET(Name)                                                                            \
  HRESULT Get##Name(ICDDDefinition* definition, bool* value) override {                               \
    return Query(definition, value, [&](const CDDDefinition& d) { return m_DataSet->Get##Name(d); }); \
  }
  KV_STATUS_FLAG(VariableAvailable)
  KV_STATUS_FLAG(AttributesAvailable)
  KV_STATUS_FLAG(VariableIsChecked)
  KV_STATUS_FLAG_SET(VariableToBeWritten)
#undef KV_STATUS_FLAG
#undef KV_STATUS_FLAG_SET
  HRESULT GetVariableToBeWritten(ICDDDefinition* definition, bool* value) override {
    // A null definition asks about the whole data set, which only a CDataSet can answer; other
    // kinds give E_NOTIMPL. The test is on the interface pointer itself, so a wrapper that yields
    // no model still goes to Query and fails there, as does a null value slot.
    if (definition == nullptr && value != nullptr) {
      return Guarded(m_Alive, [&] {
        auto* own = dynamic_cast<CDataSet*>(m_DataSet);
        if (!own) return E_NOTIMPL;
        *value = own->AnyVariableToBeWritten();
        return S_OK;
      });
    }
    return Query(definition, value, [&](const CDDDefinition& d) { return m_DataSet->GetVariableToBeWritten(d); });
  }
  HRESULT get_IsDirty(bool* value) override {
    if (!value) return E_POINTER;
    return Guarded(m_Alive, [&] {
      *value = false;
      return S_OK;
    });
  }
  HRESULT put_IsDirty(bool) override {
    return Guarded(m_Alive, [] { return S_OK; });
  }
  HRESULT IsDefinitionLocked(ICDDDefinition* definition, bool* locked) override {
    return Query(definition, locked, [&](const CDDDefinition& d) { return m_DataSet->IsDefinitionLocked(d); });
  }
  HRESULT CopyValuesFrom(IDDStatus* source, bool available, bool compare, bool* differed) override {
    if (!differed) return E_POINTER;
    return Guarded(m_Alive, [&] {
      auto* from = dynamic_cast<CComStatus*>(source);
      auto* target = dynamic_cast<CDataSet*>(m_DataSet);
      auto* origin = from ? dynamic_cast<CDataSet*>(from->m_DataSet) : nullptr;
      // dynamic_cast of a null pointer gives null, so a missing source, a foreign status object
      // and a data set of another kind all end here. A set is not copied onto itself, and both
      // sets must belong to the same context.
      if (!target || !origin || origin == target || origin->GetContext() != target->GetContext()) return E_INVALIDARG;
      // Values compare as automation clients see them, a Null value as its default. The source's
      // variable is only looked at: its default is not filled in.
      CDataSet::CopyComparison differs;
      if (compare) {
        // Answers true when the two values differ. The cheap tests come first, and the conversion
        // to Variant is the last resort.
        differs = [&](const CDDVariable& taken, CDDVariable* held) {
          const CDDCommonVariant& takenPlain = *taken.getcValuePlain();
          // The target has no such variable, which counts as an empty Variant: there is a
          // difference unless the source's value also converts to an empty one.
          if (held == nullptr) return !(CDDCommonVariantToVariant(taken.getFilledValue()) == Variant());
          // Both unset with one type: both stand for the same default.
          if (takenPlain.getVariantType() == i_vtNull && held->getcValuePlain()->getVariantType() == i_vtNull &&
              taken.getcTypeInfo() == held->getcTypeInfo())
            return false;
          const CDDCommonVariant& heldValue = *held->getValue();
          // Only a match is final here. Values that are not held alike may still be equal once
          // converted, so they go on to the comparison below.
          if (takenPlain.HoldsSameAs(heldValue)) return false;  // spares the conversions
          return !(CDDCommonVariantToVariant(taken.getFilledValue()) == CDDCommonVariantToVariant(heldValue));
        };
      }
      *differed = target->CopyValuesFrom(*origin, available, differs);
      return S_OK;
    });
  }

private:
  // Hands `look` the variable ReadObject would copy (null for none or another kind of item): the
  // engine's data set is looked at in place, and `look` answers what the copy would, its
  // availability peeked and its value filled without touching the stored one.
  template <class Look>
  HRESULT LookedAtVariable(ICDDDefinition* definition, Look&& look) {
    // look has to cope with null, which it gets both for a missing object and for an item that is
    // not a variable.
    return LookedAt(definition, [&](CDDObject* object) { look(object ? object->CastToVariable() : nullptr); });
  }
  // Hands `look` the object ReadObject would copy (null for none), looked at in place in the
  // engine's data set, to be only looked at.
  template <class Look>
  HRESULT LookedAt(ICDDDefinition* definition, Look&& look) {
    return Guarded(m_Alive, [&] {
      const CDDDefinition* model = ArgumentModel(definition);
      if (!model) return E_FAIL;
      // Declared outside the branch so that a copy lives until look has finished. With a CDataSet
      // it stays empty and object points into the engine's own data, so look must neither change
      // the object nor keep the pointer.
      std::unique_ptr<CDDObject> copy;
      CDDObject* object = nullptr;
      if (auto* own = dynamic_cast<CDataSet*>(m_DataSet)) {
        object = own->InspectObject(*model);
      } else {
        copy.reset(m_DataSet->ReadObject(*model));
        object = copy.get();
      }
      look(object);
      return S_OK;
    });
  }
  // Common body of the members that hand out an object. make runs inside the guard, so the engine
  // is not asked after its release, and what it returns goes to HandOut to be wrapped through the
  // registry.
  template <class Itf, class Make>
  HRESULT Object(Itf** result, Make&& make) {
    if (!result) return E_POINTER;
    return Guarded(m_Alive, [&] { return HandOut(make(), m_Registry, result); });
  }
  // Common body of the yes-or-no questions about one definition. A null slot is reported before a
  // bad definition, and read always gets a valid reference.
  template <class Read>
  HRESULT Query(ICDDDefinition* definition, bool* value, Read&& read) {
    if (!value) return E_POINTER;
    return Guarded(m_Alive, [&] {
      const CDDDefinition* model = ArgumentModel(definition);
      if (!model) return E_FAIL;
      *value = read(*model);
      return S_OK;
    });
  }

  IDataSet* m_DataSet;
  CWrapperRegistry* m_Registry;
  EngineGuard m_Alive;
};

// ---- error handler ----------------------------------------------------------------------------------

class CComErrorHandler final : public kv::ComObject<CComErrorHandler, IDDError> {
public:
  CComErrorHandler(IBRVErrorReporter* reporter, EngineGuard alive) : m_Reporter(reporter), m_Alive(std::move(alive)) {}

  HRESULT ObjectError(ICDDObject* object, int32_t itemIndex, const std::string& message,
                      i_enumHandlerResult* result) override {
    return Report(result, [&] {
      CDDObject* model = ArgumentModel(object);
      // work returns the reporter's answer and has no way to return an HRESULT, so a bad argument
      // leaves as an exception, which Guarded turns into a failure code. The reporter is then not
      // called and result stays unwritten.
      if (!model) throw std::invalid_argument("object");
      return m_Reporter->ObjectError(model, itemIndex, TextIn(message));
    });
  }
  HRESULT ResponseCodeError(ICDDTransactionDef* transaction, ICDDResponseCode* responseCode,
                            i_enumHandlerResult* result) override {
    return Report(result, [&] {
      CDDTransactionDef* t = ArgumentModel(transaction);
      CDDResponseCode* code = ArgumentModel(responseCode);
      // Both arguments are required: if either one is missing, the error is not reported at all.
      if (!t || !code) throw std::invalid_argument("transaction");
      return m_Reporter->ResponseCodeError(t, code);
    });
  }
  HRESULT EvaluationError(const std::string& message, i_enumHandlerResult* result) override {
    return Report(result, [&] { return m_Reporter->EvaluationError(TextIn(message)); });
  }
  HRESULT RuntimeError(int32_t number, const std::string& source, const std::string& description,
                       i_enumHandlerResult* result) override {
    return Report(result, [&] { return m_Reporter->RuntimeError(number, TextIn(source), TextIn(description)); });
  }
  HRESULT put_SilentMode(bool value) override {
    return Guarded(m_Alive, [&] {
      m_Reporter->SetSilentMode(value);
      return S_OK;
    });
  }
  HRESULT get_SilentMode(bool* value) override {
    if (!value) return E_POINTER;
    return Guarded(m_Alive, [&] {
      *value = m_Reporter->GetSilentMode();
      return S_OK;
    });
  }

private:
  // Common body of the reporting members: the handler's decision is cast to the interface's enum
  // and stored only once work has returned normally.
  template <class Work>
  HRESULT Report(i_enumHandlerResult* result, Work&& work) {
    if (!result) return E_POINTER;
    return Guarded(m_Alive, [&] {
      *result = static_cast<i_enumHandlerResult>(work());
      return S_OK;
    });
  }

  IBRVErrorReporter* m_Reporter;
  EngineGuard m_Alive;
};

}  // namespace

ComPtr<IDDCommunication> NewComCommunication(CDDCommunicationBridge* bridge, CWrapperRegistry* registry,
                                             const EngineGuard& alive) {
  // The constructor takes the guard by value, so the new object holds its own reference to it and
  // can still tell that the engine has gone. The manage and marshal interfaces of the same object
  // are reached with QueryInterface.
  return ComPtr<IDDCommunication>(new CComCommunication(bridge, registry, alive));
}

ComPtr<IDDInformation> NewComInformation(IPackageInformation* information, CProcessingModel* model,
                                         const EngineGuard& alive) {
  // model may be null, but a null information makes the interface's members fail, even those that
  // only read the model.
  return ComPtr<IDDInformation>(new CComInformation(information, model, alive));
}

ComPtr<IDDStatus> NewComStatus(IDataSet* dataSet, CWrapperRegistry* registry, const EngineGuard& alive) {
  // Keeps no state of its own about the data set, so several status objects over one set show the
  // same data.
  return ComPtr<IDDStatus>(new CComStatus(dataSet, registry, alive));
}

ComPtr<IDDError> NewComErrorHandler(IBRVErrorReporter* reporter, const EngineGuard& alive) {
  return ComPtr<IDDError>(new CComErrorHandler(reporter, alive));
}
