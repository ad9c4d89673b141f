/*
 * Presents the engine's IProcessingModel as a COM object whose methods answer with an HRESULT. A
 * typical call checks the result pointer, lets Run test that the engine is there, takes the model
 * objects out of the interface arguments, runs the engine operation and casts or wraps its answer.
 * Signatures that repeat share function templates, and macros stamp the overrides from member
 * lists; members that fit no pattern are written out at the end. The blob twins reuse the direct
 * members. The object holds no model data of its own, only the engine and registry pointers, the
 * engine's guard and its home thread.
 */
#include "ddmodel/context/ProcessingModelFacade.h"

#include <memory>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/context/ContextObjects.h"
#include "ddmodel/context/ProcessingModelMarshal.h"
#include "ddmodel/context/ProcessingModelTwin.h"
#include "ddmodel/context/ThreadHome.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/SmallBlockPool.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "platform/variant/Variant.h"

using kv::ComPtr;
using kv::automation::ArgumentModel;
using kv::automation::ModelOf;
using kv::context::HandOut;

namespace {

// ---- forwarding forms -------------------------------------------------------------------------------
// Each takes the facade (Engine(), Registry(), Run(work)) and the engine operation.

template <class Self, class R, class Itf>
HRESULT ItemMember(Self& self, R* (IProcessingModel::*op)(int32_t, CDDDefinition*), i_enumDDAccessType access,
                   ICDDDefinition* definition, Itf** result) {
  // The order of the checks decides which error wins: a null result gives E_POINTER even without
  // an engine, and a missing engine gives E_FAIL before a bad definition could give E_INVALIDARG.
  if (!result) return E_POINTER;
  return self.Run([&] {
    CDDDefinition* d = ArgumentModel(definition);
    // An argument with no model object behind it stops here, so the engine operation is not run
    // with a null definition. *result is not written on this path.
    if (!d) return E_INVALIDARG;
    return HandOut<Itf>((self.Engine()->*op)(access, d), self.Registry(), result);
  });
}

// For answers that are plain values and need no wrapper. One template serves both the flag and the
// response macros: R comes from the engine operation, Out from the caller's result pointer, and
// the cast joins them, for example from an integer response to i_enumDDBuiltinResponses.
template <class Self, class R, class Out>
HRESULT ItemValueMember(Self& self, R (IProcessingModel::*op)(int32_t, CDDDefinition*), i_enumDDAccessType access,
                        ICDDDefinition* definition, Out* result) {
  if (!result) return E_POINTER;
  return self.Run([&] {
    CDDDefinition* d = ArgumentModel(definition);
    // On failure *result keeps whatever the caller had in it, so the HRESULT must be looked at
    // before the value.
    if (!d) return E_INVALIDARG;
    *result = static_cast<Out>((self.Engine()->*op)(access, d));
    return S_OK;
  });
}

// In is the interface type of the container, and ModelOf<In> the model class the engine operation
// must take. A list entry that pairs a container with an operation for another class therefore
// fails to compile.
template <class Self, class In, class R, class Itf>
HRESULT ElementMember(Self& self, R* (IProcessingModel::*op)(int32_t, ModelOf<In>*, int32_t), i_enumDDAccessType access,
                      In* container, int32_t index, Itf** result) {
  if (!result) return E_POINTER;
  return self.Run([&] {
    auto* c = ArgumentModel(container);
    if (!c) return E_INVALIDARG;
    // The index goes to the engine exactly as given. No range is checked here, so a negative or
    // too large index is the engine operation's to answer.
    return HandOut<Itf>((self.Engine()->*op)(access, c, index), self.Registry(), result);
  });
}

template <class Self, class In>
HRESULT MemberMember(Self& self, CDDObject* (IProcessingModel::*op)(int32_t, ModelOf<In>*, const CStrPP&),
                     i_enumDDAccessType access, In* container, const std::string& ident, ICDDObject** result) {
  if (!result) return E_POINTER;
  return self.Run([&] {
    auto* c = ArgumentModel(container);
    if (!c) return E_INVALIDARG;
    // The text made by TextIn is a temporary that lives until HandOut has returned, so the engine
    // may read it during the call but must not keep a reference to it.
    return HandOut<ICDDObject>((self.Engine()->*op)(access, c, kv::automation::TextIn(ident)), self.Registry(), result);
  });
}

template <class Self, class In>
HRESULT ElementFlagMember(Self& self, bool (IProcessingModel::*op)(int32_t, ModelOf<In>*, int32_t),
                          i_enumDDAccessType access, In* container, int32_t index, bool* result) {
  if (!result) return E_POINTER;
  return self.Run([&] {
    auto* c = ArgumentModel(container);
    if (!c) return E_INVALIDARG;
    *result = (self.Engine()->*op)(access, c, index);
    return S_OK;
  });
}

// Runs an engine operation on one item at a place in a container. Container and item must both
// have a model object; a missing item is refused here, whereas ExecuteMethod accepts a null
// object.
template <class Self, class In>
HRESULT ElementExecuteMember(Self& self, bool (IProcessingModel::*op)(int32_t, ModelOf<In>*, CDDObject*, int32_t),
                             i_enumDDAccessType access, In* container, ICDDObject* item, int32_t index, bool* result) {
  if (!result) return E_POINTER;
  return self.Run([&] {
    auto* c = ArgumentModel(container);
    CDDObject* o = ArgumentModel(item);
    if (!c || !o) return E_INVALIDARG;
    *result = (self.Engine()->*op)(access, c, o, index);
    return S_OK;
  });
}

// Steps from one transaction of a definition to the next. The previous transaction is optional,
// the definition is not.
template <class Self>
HRESULT NextTransactionMember(Self& self,
                              CDDTransactionDef* (IProcessingModel::*op)(int32_t, CDDDefinition*, CDDTransactionDef*),
                              i_enumDDAccessType access, ICDDDefinition* definition, ICDDTransactionDef* previous,
                              ICDDTransactionDef** result) {
  if (!result) return E_POINTER;
  return self.Run([&] {
    CDDDefinition* d = ArgumentModel(definition);
    CDDTransactionDef* p = ArgumentModel(previous);
    // Testing the interface pointer as well as the model keeps two cases apart: a null previous
    // reaches the engine as null, while a previous that was given but has no model object is an
    // error and is not taken for "no previous".
    if (!d || (previous && !p)) return E_INVALIDARG;
    return HandOut<ICDDTransactionDef>((self.Engine()->*op)(access, d, p), self.Registry(), result);
  });
}

template <class Self>
HRESULT ListResponseMember(Self& self, int32_t (IProcessingModel::*op)(int32_t, CDDDataItemList*),
                           i_enumDDAccessType access, ICDDDataItemList* items, i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  return self.Run([&] {
    // The list pointer goes to the engine without a copy being made here.
    CDDDataItemList* list = ArgumentModel(items);
    if (!list) return E_INVALIDARG;
    *result = static_cast<i_enumDDBuiltinResponses>((self.Engine()->*op)(access, list));
    return S_OK;
  });
}

template <class Self>
HRESULT PairFlagMember(Self& self, bool (IProcessingModel::*op)(int32_t, CDDDefinition*, CDDDefinition*),
                       i_enumDDAccessType access, ICDDDefinition* relation, ICDDDefinition* definition, bool* result) {
  // Both arguments have the same type, so the compiler cannot notice a swap: the relation comes
  // first and the definition second, here, in the macro and in the engine operation.
  if (!result) return E_POINTER;
  return self.Run([&] {
    CDDDefinition* r = ArgumentModel(relation);
    CDDDefinition* d = ArgumentModel(definition);
    if (!r || !d) return E_INVALIDARG;
    *result = (self.Engine()->*op)(access, r, d);
    return S_OK;
  });
}

}  // namespace

// In these macros, name is the interface member to override and op the engine operation behind it.
// The parameter lists must match the interface exactly, since override turns any difference into a
// compile error.
#define KV_DEFINE_Item(name, Itf, op)                                                          \
  HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, Itf** result) override { \
    return ItemMember(*this, &IProcessingModel::op, access, definition, result);               \
  }
#define KV_DEFINE_ItemFlag(name, op)                                                           \
  HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, bool* result) override { \
    return ItemValueMember(*this, &IProcessingModel::op, access, definition, result);          \
  }
// Has the same body as the flag form; only the type of the result pointer differs, and that picks
// the cast in ItemValueMember.
#define KV_DEFINE_ItemResponse(name, op)                                                                           \
  HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, i_enumDDBuiltinResponses* result) override { \
    return ItemValueMember(*this, &IProcessingModel::op, access, definition, result);                              \
  }
#define KV_DEFINE_Element(name, In, Itf, op)                                                     \
  HRESULT name(i_enumDDAccessType access, In* container, int32_t index, Itf** result) override { \
    return ElementMember(*this, &IProcessingModel::op, access, container, index, result);        \
  }
#define KV_DEFINE_Member(name, In, op)                                                                             \
  HRESULT name(i_enumDDAccessType access, In* container, const std::string& ident, ICDDObject** result) override { \
    return MemberMember(*this, &IProcessingModel::op, access, container, ident, result);                           \
  }
#define KV_DEFINE_ElementFlag(name, In, op)                                                      \
  HRESULT name(i_enumDDAccessType access, In* container, int32_t index, bool* result) override { \
    return ElementFlagMember(*this, &IProcessingModel::op, access, container, index, result);    \
  }
#define KV_DEFINE_ElementExecute(name, In, op)                                                                     \
  HRESULT name(i_enumDDAccessType access, In* container, ICDDObject* item, int32_t index, bool* result) override { \
    return ElementExecuteMember(*this, &IProcessingModel::op, access, container, item, index, result);             \
  }
#define KV_DEFINE_NextTransaction(name, op)                                                           \
  HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, ICDDTransactionDef* previous,   \
               ICDDTransactionDef** result) override {                                                \
    return NextTransactionMember(*this, &IProcessingModel::op, access, definition, previous, result); \
  }
#define KV_DEFINE_ListResponse(name, op)                                                                        \
  HRESULT name(i_enumDDAccessType access, ICDDDataItemList* items, i_enumDDBuiltinResponses* result) override { \
    return ListResponseMember(*this, &IProcessingModel::op, access, items, result);                             \
  }
#define KV_DEFINE_PairFlag(name, op)                                                                          \
  HRESULT name(i_enumDDAccessType access, ICDDDefinition* relation, ICDDDefinition* definition, bool* result) \
      override {                                                                                              \
    return PairFlagMember(*this, &IProcessingModel::op, access, relation, definition, result);                \
  }
// Only declares the member. Its body has to be written by hand below, so a new list entry of this
// form without one fails at link time. The parameters arrive as one list with its parentheses and
// are pasted behind the name.
#define KV_DEFINE_Method(name, parameters) HRESULT name parameters override;
// Picks the macro by the entry's first argument: an entry that starts with Item becomes
// KV_DEFINE_Item with the remaining arguments. A new form needs a KV_DEFINE_ macro of the same
// ending.
#define KV_MEMBER_DEFINE(form, ...) KV_DEFINE_##form(__VA_ARGS__)
// The list is itself a macro that takes a macro and applies it to its entries, so the same list
// can be expanded for other purposes with another argument.
#define KV_DEFINE_MEMBERS(list) list(KV_MEMBER_DEFINE)
// The blob twin of a member: at home, the direct member with the blobs' objects lent to it.
#define KV_DEFINE_ENGINE_TWIN(twin, direct, n, types)                                                       \
  HRESULT twin(KV_TWIN_BLOB_##n types) override {                                                           \
    KV_AT_HOME(m_Home, IDDProcessingModelMarshal, twin, KV_TWIN_ARGS_##n);                                  \
    return kv::context::EngineTwin<KV_TWIN_TYPES types>(static_cast<IDDProcessingModel*>(this), m_Registry, \
                                                        &IDDProcessingModel::direct, KV_TWIN_ARGS_##n);     \
  }

namespace {

// Also the engine side of IDDProcessingModelMarshal: its twins and the five members without twin
// run on the thread the object was made on. A new one is handed out for every request of the
// context's processing model (a few per device transaction): its memory comes from the pool.
class CComProcessingModel final
    : public kv::ComObject<CComProcessingModel, IDDProcessingModel, IDDProcessingModelMarshal>,
      public PoolAllocated {
public:
  // Takes ownership of neither pointer. The guard comes by value and is moved into place, so this
  // object has a guard of its own.
  CComProcessingModel(IProcessingModel* engine, CWrapperRegistry* registry, EngineGuard alive)
      : m_Engine(engine), m_Registry(registry), m_Alive(std::move(alive)) {}

  // The first list yields the direct members, which carry no thread change in the template forms
  // and run on the calling thread. The second yields the twins, which go to the home thread first
  // and then call the direct member on this same object, so a change to a direct member changes
  // its twin too.
  KV_DEFINE_MEMBERS(KV_IDDProcessingModel_MEMBERS)
  KV_IDDProcessingModelMarshal_MEMBERS(KV_DEFINE_ENGINE_TWIN)

      IProcessingModel* Engine() const {
    return m_Engine;
  }
  // Public, like Engine and Run, because the forwarding templates are free functions outside the
  // class.
  CWrapperRegistry* Registry() const { return m_Registry; }
  // E_FAIL without an engine, once the engine is gone, and for any exception.
  template <class Work>
  HRESULT Run(Work&& work) {
    // Tested before any work runs, so the works may use m_Engine without a null test of their own.
    // An object built with a null engine is therefore allowed and simply answers E_FAIL from here.
    if (!m_Engine) return E_FAIL;
    // Lookups, copies and engine calls belong inside the work: whatever throws there becomes an
    // HRESULT, while an exception thrown outside it would leave a COM method.
    return kv::context::Guarded(m_Alive, std::forward<Work>(work));
  }

private:
  // A variable's value written by `write` (the engine's WriteVariableValue or ::StoreLocalValue).
  template <class Write>
  HRESULT WriteValue(Write write, ICDDDefinition* definition, ICDDCommonVariant* value,
                     i_enumDDBuiltinResponses* result) {
    // Shared by WriteVariableValue and StoreLocalValue, which differ only in the function that
    // does the writing. The null test stays outside Run, as in the templates.
    if (!result) return E_POINTER;
    return Run([&] {
      CDDDefinition* d = ArgumentModel(definition);
      const CDDCommonVariant* v = ArgumentModel(value);
      // The value is required as well as the definition, because write takes it by reference and
      // *v needs an object.
      if (!d || !v) return E_INVALIDARG;
      *result = static_cast<i_enumDDBuiltinResponses>(write(d, *v));
      return S_OK;
    });
  }
  // A copy of the argument's transaction, handed to the engine.
  template <class Op>
  HRESULT HandTransactionCopy(Op op, i_enumDDAccessType access, ICDDTransactionDef* transaction,
                              i_enumDDBuiltinResponses* result) {
    // Used by both asynchronous members. The copy is made on the heap and only after the argument
    // has proved valid; it does not end with this call, so the engine can go on using it after the
    // caller has let go of its own transaction.
    if (!result) return E_POINTER;
    return Run([&] {
      const CDDTransactionDef* t = ArgumentModel(transaction);
      if (!t) return E_INVALIDARG;
      *result = static_cast<i_enumDDBuiltinResponses>((m_Engine->*op)(access, new CDDTransactionDef(*t)));
      return S_OK;
    });
  }

  // Borrowed, and may be null. Use it only inside the work given to Run, which tests both the
  // pointer and the guard first.
  IProcessingModel* m_Engine;
  // Borrowed too: it is passed to HandOut for results and to the twins, so it has to outlive this
  // object.
  CWrapperRegistry* m_Registry;
  // Tells Run whether the engine behind m_Engine still exists, which the raw pointer cannot show.
  EngineGuard m_Alive;
  // Belongs to the thread this object is created on, so the object must be created on the thread
  // where the engine is to be called.
  kv::context::CThreadHome m_Home;
};

}  // namespace

// ---- the members written by hand --------------------------------------------------------------------

HRESULT CComProcessingModel::get_Modified(bool* modified) {
  // A null pointer is refused on the calling thread, before any change to the home thread.
  if (!modified) return E_POINTER;
  // Has to come before Run, so that the engine and its guard are used on the home thread and not
  // on the caller's.
  KV_AT_HOME(m_Home, IDDProcessingModel, get_Modified, modified);
  return Run([&] {
    *modified = m_Engine->GetModified();
    return S_OK;
  });
}

HRESULT CComProcessingModel::put_Modified(bool modified) {
  KV_AT_HOME(m_Home, IDDProcessingModel, put_Modified, modified);
  return Run([&] {
    m_Engine->PutModified(modified);
    return S_OK;
  });
}

HRESULT CComProcessingModel::SerializePersistentData(Variant* buffer) {
  if (!buffer) return E_POINTER;
  KV_AT_HOME(m_Home, IDDProcessingModel, SerializePersistentData, buffer);
  return Run([&] {
    // The two constants set the buffer's first size and the step of its growth; they do not limit
    // how much the engine can write.
    CDDOMemoryStream stream(kPersistentDataInitialSize, kPersistentDataGrowth);
    m_Engine->SerializePersistentData(stream);
    // Flushed before str and pcount are read, so that output still held back by the stream is
    // counted.
    stream.flush();
    // The length comes from pcount and not from a terminating zero, so data such as 01 00 02 gives
    // three bytes and is not cut after the first.
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.str());
    *buffer = Variant(SafeArray::FromBytes(std::span<const uint8_t>(bytes, static_cast<size_t>(stream.pcount()))));
    return S_OK;
  });
}

HRESULT CComProcessingModel::DeSerializePersistentData(const Variant& buffer) {
  // Only a one-dimensional type tag of VT_ARRAY with VT_UI1 passes, 0x2000 | 0x11 = 0x2011, the
  // form SerializePersistentData produces. An empty variant or an array of another element type is
  // refused before the thread change, and Array() is then read only from a variant that holds
  // bytes.
  if (buffer.Type() != (VT_ARRAY | VT_UI1)) return E_INVALIDARG;
  KV_AT_HOME(m_Home, IDDProcessingModel, DeSerializePersistentData, buffer);
  return Run([&] {
    const std::span<const uint8_t> bytes = buffer.Array().Bytes();
    // Reads from the array with its explicit size, so zero bytes inside the data do not end it.
    CDDIMemoryStream stream(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    m_Engine->DeSerializePersistentData(stream);
    return S_OK;
  });
}

HRESULT CComProcessingModel::get_CollectionMember(i_enumDDAccessType access, ICDDDefinition* definition,
                                                  const std::string& ident, ICDDObject** result) {
  if (!result) return E_POINTER;
  return Run([&] {
    const CDDDefinition* d = ArgumentModel(definition);
    if (!d) return E_INVALIDARG;
    // The engine operation wants a collection while the caller has only a definition, so one is
    // built from it for this call. It lives on the stack until the work ends; the engine must not
    // keep its address.
    CDDCollection collection(*d);
    return HandOut<ICDDObject>(m_Engine->GetCollectionMember(access, &collection, kv::automation::TextIn(ident)),
                               m_Registry, result);
  });
}

HRESULT CComProcessingModel::FindCommand(i_enumDDAccessType access, int32_t commandNumber, ICDDDefinition** result) {
  if (!result) return E_POINTER;
  return Run([&] {
    // The engine's definition stays the engine's: the caller gets a copy.
    const CDDDefinition* found = m_Engine->FindCommand(access, commandNumber);
    // The test avoids copying from a null pointer when no command has the number; HandOut then
    // receives null. Otherwise it receives a fresh object, separate from the engine's.
    return HandOut<ICDDDefinition>(found ? new CDDDefinition(*found) : nullptr, m_Registry, result);
  });
}

HRESULT CComProcessingModel::ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                                i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  return Run([&] {
    // Passes the transaction behind the argument itself, with no copy made here, unlike the two
    // asynchronous members below.
    CDDTransactionDef* t = ArgumentModel(transaction);
    if (!t) return E_INVALIDARG;
    *result = static_cast<i_enumDDBuiltinResponses>(m_Engine->ExecuteTransaction(access, t));
    return S_OK;
  });
}

HRESULT CComProcessingModel::AsyncExecuteTransactionStart(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                                          i_enumDDBuiltinResponses* result) {
  // The member pointer selects the engine operation; checks and copying are the same for start and
  // end. Start and end each make their own copy, so the engine cannot match the two by object
  // address.
  return HandTransactionCopy(&IProcessingModel::AsyncExecuteTransactionStart, access, transaction, result);
}

HRESULT CComProcessingModel::AsyncExecuteTransactionEnd(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                                        i_enumDDBuiltinResponses* result) {
  return HandTransactionCopy(&IProcessingModel::AsyncExecuteTransactionEnd, access, transaction, result);
}

// The engine decides itself what an exit keeps (its ExitEditDisplay takes no such flag).
HRESULT CComProcessingModel::ExitEditDisplay(i_enumDDAccessType access, ICDDDefinition* definition,
                                             bool /*keepChanges*/, bool* result) {
  if (!result) return E_POINTER;
  return Run([&] {
    CDDDefinition* d = ArgumentModel(definition);
    if (!d) return E_INVALIDARG;
    *result = m_Engine->ExitEditDisplay(access, d);
    return S_OK;
  });
}

HRESULT CComProcessingModel::RecalcMenuObjects(i_enumDDAccessType access, ICDDMenu* menu, ICDDMenu** result) {
  if (!result) return E_POINTER;
  return Run([&] {
    CDDMenu* m = ArgumentModel(menu);
    if (!m) return E_INVALIDARG;
    // The engine's menu goes to HandOut as it is, without the extra copy that FindCommand makes.
    return HandOut<ICDDMenu>(m_Engine->RecalcMenuObjects(access, m), m_Registry, result);
  });
}

HRESULT CComProcessingModel::ExecuteMethod(i_enumDDAccessType access, ICDDDefinition* method, ICDDObject* object,
                                           bool isAbort, i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  return Run([&] {
    CDDDefinition* m = ArgumentModel(method);
    CDDObject* o = ArgumentModel(object);
    // A null object is allowed, but an object that was given and has no model is refused, so that
    // the method is not quietly run on the empty menu instead.
    if (!m || (object && !o)) return E_INVALIDARG;
    // Gives the engine a non-null object in every case. It exists only until the work ends, so the
    // engine must not hold on to it.
    CDDMenu standIn;  // the object of a method run for nothing
    *result = static_cast<i_enumDDBuiltinResponses>(m_Engine->ExecuteMethod(access, m, o ? o : &standIn, isAbort));
    return S_OK;
  });
}

HRESULT CComProcessingModel::ExecuteActions(i_enumDDAccessType access, ICDDDefinitionList* actions, ICDDObject* object,
                                            i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  return Run([&] {
    CDDDefinitionList* list = ArgumentModel(actions);
    CDDObject* o = ArgumentModel(object);
    // Unlike ExecuteMethod, the object is required here: null is not replaced by an empty menu.
    if (!list || !o) return E_INVALIDARG;
    *result = static_cast<i_enumDDBuiltinResponses>(m_Engine->ExecuteActions(access, list, o));
    return S_OK;
  });
}

HRESULT CComProcessingModel::WriteVariableValue(i_enumDDAccessType access, ICDDDefinition* definition,
                                                ICDDCommonVariant* value, i_enumDDBuiltinResponses* result) {
  // The lambda captures by reference and is called within WriteValue, after Run has tested
  // m_Engine, so the pointer is not followed any earlier.
  return WriteValue(
      [&](CDDDefinition* d, const CDDCommonVariant& v) { return m_Engine->WriteVariableValue(access, d, v); },
      definition, value, result);
}

HRESULT CComProcessingModel::StoreLocalValue(i_enumDDAccessType access, ICDDDefinition* definition,
                                             ICDDCommonVariant* value, i_enumDDBuiltinResponses* result) {
  // The leading :: is needed: without it the name would find this member instead of the free
  // function, which works on the engine from outside. *m_Engine is evaluated only when the lambda
  // runs inside Run.
  return WriteValue(
      [&](CDDDefinition* d, const CDDCommonVariant& v) { return ::StoreLocalValue(*m_Engine, access, d, v); },
      definition, value, result);
}

// Takes no access type, which is why it fits none of the forms. The signed category keeps its bits
// in the cast to the engine's unsigned type: -1 arrives as 65535, and 0 to 32767 stay the same.
HRESULT CComProcessingModel::CheckDataCategory(ICDDDefinition* definition, int16_t category, bool* result) {
  if (!result) return E_POINTER;
  return Run([&] {
    CDDDefinition* d = ArgumentModel(definition);
    if (!d) return E_INVALIDARG;
    *result = m_Engine->CheckDataCategory(d, static_cast<uint16_t>(category));
    return S_OK;
  });
}

HRESULT CComProcessingModel::StopUserEdit() {
  // StopUserEdit has no blob twin, so the change to the home thread is made here, as in the other
  // members without one.
  KV_AT_HOME(m_Home, IDDProcessingModel, StopUserEdit);
  return Run([&] {
    m_Engine->StopUserEdit();
    return S_OK;
  });
}

// The one way to make the object from outside, since its class is local to this file. Nothing is
// checked: a null engine still gives an object, whose calls then fail in Run. Call it on the
// engine's thread, because the new object takes the current thread as its home.
ComPtr<IDDProcessingModel> NewComProcessingModel(IProcessingModel* engine, CWrapperRegistry* registry,
                                                 const EngineGuard& alive) {
  return ComPtr<IDDProcessingModel>(new CComProcessingModel(engine, registry, alive));
}
