#pragma once
// IDDProcessingModelMarshal: the blob twin of IDDProcessingModel, for a client on another thread.
// One rule maps a member to its twin (TwinParam): every model-object argument becomes a blob (the
// object-pointer form for ICDDObject, the typed form of its class otherwise), every object result
// a blob slot; every other parameter keeps its type and place. ExecuteTransaction's transaction
// comes back (an in/out blob) with the results, which the proxy copies into the caller's object. An absent object (a
// null argument, a null result) travels as the absent marker, so each twin gives the direct member's answer. A null
// result slot gives E_POINTER.
//
// The engine side (CComProcessingModel) rebuilds the arguments, calls its direct member with
// wrappers lent for the call, and writes the result. CProcessingModelProxy, the IDDProcessingModel
// face of the user-interface marshaller, writes the client's arguments, calls the twin and wraps
// a copy of the result for its own thread; the five members without twin (Modified,
// SerializePersistentData, DeSerializePersistentData, StopUserEdit) it calls through the engine
// side's IDDProcessingModel.

#include <type_traits>

#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/ProcessingModelInterface.h"

class CWrapperRegistry;

namespace kv::context {

template <class T>
struct TwinParamOf {
  using type = T;
};
template <class Itf>
requires std::is_class_v<Itf>
struct TwinParamOf<Itf*> {
  using type = const DDBlob&;
};
template <class Itf>
requires std::is_class_v<Itf>
struct TwinParamOf<Itf**> {
  using type = DDBlob*;
};
// A model-object argument that comes back with what the engine changed in it (the transaction of
// ExecuteTransaction: its communication result, response code and reply values): an in/out blob.
template <class Itf>
struct Returned {};
template <class Itf>
struct TwinParamOf<Returned<Itf>> {
  using type = DDBlob*;
};
// The twin's parameter for a parameter of the direct member.
template <class T>
using TwinParam = typename TwinParamOf<T>::type;

template <class T>
struct DirectParamOf {
  using type = T;
};
template <class Itf>
struct DirectParamOf<Returned<Itf>> {
  using type = Itf*;
};
// The direct member's own parameter.
template <class T>
using DirectParam = typename DirectParamOf<T>::type;

}  // namespace kv::context

// Parameter lists from the direct member's parameter types: DIRECT as they are, TWIN mapped.
#define KV_TWIN_DIRECT_3(T1, T2, T3) \
  kv::context::DirectParam<T1> p1, kv::context::DirectParam<T2> p2, kv::context::DirectParam<T3> p3
#define KV_TWIN_DIRECT_4(T1, T2, T3, T4) KV_TWIN_DIRECT_3(T1, T2, T3), kv::context::DirectParam<T4> p4
#define KV_TWIN_DIRECT_5(T1, T2, T3, T4, T5) KV_TWIN_DIRECT_4(T1, T2, T3, T4), kv::context::DirectParam<T5> p5
#define KV_TWIN_BLOB_3(T1, T2, T3) \
  kv::context::TwinParam<T1> p1, kv::context::TwinParam<T2> p2, kv::context::TwinParam<T3> p3
#define KV_TWIN_BLOB_4(T1, T2, T3, T4) KV_TWIN_BLOB_3(T1, T2, T3), kv::context::TwinParam<T4> p4
#define KV_TWIN_BLOB_5(T1, T2, T3, T4, T5) KV_TWIN_BLOB_4(T1, T2, T3, T4), kv::context::TwinParam<T5> p5
#define KV_TWIN_TYPES(...) __VA_ARGS__
#define KV_TWIN_ARGS_3 p1, p2, p3
#define KV_TWIN_ARGS_4 p1, p2, p3, p4
#define KV_TWIN_ARGS_5 p1, p2, p3, p4, p5

// The twins in slot order: X(twin, direct member, parameter count, (direct parameter types)).
#define KV_ACC i_enumDDAccessType
#define KV_RSP i_enumDDBuiltinResponses
#define KV_IDDProcessingModelMarshal_MEMBERS(X)                                                                     \
  X(Array, get_Array, 3, (KV_ACC, ICDDDefinition*, ICDDArray**))                                                    \
  X(ReadArray, get_ReadArray, 3, (KV_ACC, ICDDDefinition*, ICDDArray**))                                            \
  X(AsyncReadARRAY, AsyncReadARRAY, 3, (KV_ACC, ICDDDefinition*, KV_RSP*))                                          \
  X(ArrayElement, get_ArrayElement, 4, (KV_ACC, ICDDArray*, int32_t, ICDDCommonVariant**))                          \
  X(WriteArray, WriteArray, 3, (KV_ACC, ICDDDefinition*, KV_RSP*))                                                  \
  X(Block, get_Block, 3, (KV_ACC, ICDDDefinition*, ICDDBlock**))                                                    \
  X(Collection, get_Collection, 3, (KV_ACC, ICDDDefinition*, ICDDCollection**))                                     \
  X(CollectionMember, get_CollectionMember, 4, (KV_ACC, ICDDDefinition*, const std::string&, ICDDObject**))         \
  X(Connection, get_Connection, 3, (KV_ACC, ICDDDefinition*, ICDDConnection**))                                     \
  X(Command, get_Command, 3, (KV_ACC, ICDDDefinition*, ICDDCommand**))                                              \
  X(SafeCommand, get_SafeCommand, 3, (KV_ACC, ICDDDefinition*, ICDDCommand**))                                      \
  X(FindReadCommand, FindReadCommand, 4, (KV_ACC, ICDDDefinition*, ICDDTransactionDef*, ICDDTransactionDef**))      \
  X(FindWriteCommand, FindWriteCommand, 4, (KV_ACC, ICDDDefinition*, ICDDTransactionDef*, ICDDTransactionDef**))    \
  X(FindCommand, FindCommand, 3, (KV_ACC, int32_t, ICDDDefinition**))                                               \
  X(ExecuteTransaction, ExecuteTransaction, 3, (KV_ACC, kv::context::Returned<ICDDTransactionDef>, KV_RSP*))        \
  X(AsyncExecuteTransactionStart, AsyncExecuteTransactionStart, 3, (KV_ACC, ICDDTransactionDef*, KV_RSP*))          \
  X(AsyncExecuteTransactionEnd, AsyncExecuteTransactionEnd, 3, (KV_ACC, ICDDTransactionDef*, KV_RSP*))              \
  X(Domain, get_Domain, 3, (KV_ACC, ICDDDefinition*, ICDDDomain**))                                                 \
  X(EditDisplay, get_EditDisplay, 3, (KV_ACC, ICDDDefinition*, ICDDEditDisplay**))                                  \
  X(StartEditDisplay, StartEditDisplay, 3, (KV_ACC, ICDDDefinition*, ICDDEditDisplay**))                            \
  X(EnterEditDisplayObject, EnterEditDisplayObject, 4, (KV_ACC, ICDDEditDisplay*, int32_t, bool*))                  \
  X(ExecuteEditDisplayObject, ExecuteEditDisplayObject, 5, (KV_ACC, ICDDEditDisplay*, ICDDObject*, int32_t, bool*)) \
  X(ExitEditDisplayObject, ExitEditDisplayObject, 4, (KV_ACC, ICDDEditDisplay*, int32_t, bool*))                    \
  X(ExitEditDisplay, ExitEditDisplay, 4, (KV_ACC, ICDDDefinition*, bool, bool*))                                    \
  X(ItemArray, get_ItemArray, 3, (KV_ACC, ICDDDefinition*, ICDDItemArray**))                                        \
  X(ItemArrayElement, get_ItemArrayElement, 4, (KV_ACC, ICDDItemArray*, int32_t, ICDDObject**))                     \
  X(Menu, get_Menu, 3, (KV_ACC, ICDDDefinition*, ICDDMenu**))                                                       \
  X(MenuValidity, get_MenuValidity, 3, (KV_ACC, ICDDDefinition*, bool*))                                            \
  X(StartMenu, StartMenu, 3, (KV_ACC, ICDDDefinition*, ICDDMenu**))                                                 \
  X(EnterMenuObject, EnterMenuObject, 4, (KV_ACC, ICDDMenu*, int32_t, bool*))                                       \
  X(ExecuteMenuObject, ExecuteMenuObject, 5, (KV_ACC, ICDDMenu*, ICDDObject*, int32_t, bool*))                      \
  X(ExitMenuObject, ExitMenuObject, 4, (KV_ACC, ICDDMenu*, int32_t, bool*))                                         \
  X(ExitMenu, ExitMenu, 3, (KV_ACC, ICDDDefinition*, bool*))                                                        \
  X(RecalcMenuObjects, RecalcMenuObjects, 3, (KV_ACC, ICDDMenu*, ICDDMenu**))                                       \
  X(Method, get_Method, 3, (KV_ACC, ICDDDefinition*, ICDDMethod**))                                                 \
  X(MethodValidity, get_MethodValidity, 3, (KV_ACC, ICDDDefinition*, bool*))                                        \
  X(ExecuteMethod, ExecuteMethod, 5, (KV_ACC, ICDDDefinition*, ICDDObject*, bool, KV_RSP*))                         \
  X(ExecuteActions, ExecuteActions, 4, (KV_ACC, ICDDDefinitionList*, ICDDObject*, KV_RSP*))                         \
  X(ExecutePreWrites, ExecutePreWrites, 3, (KV_ACC, ICDDDataItemList*, KV_RSP*))                                    \
  X(ExecutePostWrites, ExecutePostWrites, 3, (KV_ACC, ICDDDataItemList*, KV_RSP*))                                  \
  X(ExecutePreReads, ExecutePreReads, 3, (KV_ACC, ICDDDataItemList*, KV_RSP*))                                      \
  X(ExecutePostReads, ExecutePostReads, 3, (KV_ACC, ICDDDataItemList*, KV_RSP*))                                    \
  X(Program, get_Program, 3, (KV_ACC, ICDDDefinition*, ICDDProgram**))                                              \
  X(Record, get_Record, 3, (KV_ACC, ICDDDefinition*, ICDDRecord**))                                                 \
  X(RecordMember, get_RecordMember, 4, (KV_ACC, ICDDRecord*, const std::string&, ICDDObject**))                     \
  X(StartRecord, StartRecord, 3, (KV_ACC, ICDDDefinition*, ICDDRecord**))                                           \
  X(EnterRecordObject, EnterRecordObject, 4, (KV_ACC, ICDDRecord*, int32_t, bool*))                                 \
  X(ExecuteRecordObject, ExecuteRecordObject, 5, (KV_ACC, ICDDRecord*, ICDDObject*, int32_t, bool*))                \
  X(ExitRecordObject, ExitRecordObject, 4, (KV_ACC, ICDDRecord*, int32_t, bool*))                                   \
  X(ExitRecord, ExitRecord, 3, (KV_ACC, ICDDDefinition*, bool*))                                                    \
  X(Refresh, get_Refresh, 3, (KV_ACC, ICDDDefinition*, ICDDRefresh**))                                              \
  X(ExecuteRefresh, ExecuteRefresh, 4, (KV_ACC, ICDDDefinition*, ICDDDefinition*, bool*))                           \
  X(Unit, get_Unit, 3, (KV_ACC, ICDDDefinition*, ICDDUnit**))                                                       \
  X(ExecuteUnit, ExecuteUnit, 4, (KV_ACC, ICDDDefinition*, ICDDDefinition*, bool*))                                 \
  X(ExecuteRelations, ExecuteRelations, 3, (KV_ACC, ICDDDefinition*, bool*))                                        \
  X(Variable, get_Variable, 3, (KV_ACC, ICDDDefinition*, ICDDVariable**))                                           \
  X(VariableValidity, get_VariableValidity, 3, (KV_ACC, ICDDDefinition*, bool*))                                    \
  X(ReadVariable, ReadVariable, 3, (KV_ACC, ICDDDefinition*, ICDDVariable**))                                       \
  X(ReadVariableValue, ReadVariableValue, 3, (KV_ACC, ICDDDefinition*, ICDDCommonVariant**))                        \
  X(AsyncReadVariable, AsyncReadVariable, 3, (KV_ACC, ICDDDefinition*, KV_RSP*))                                    \
  X(WriteVariableValue, WriteVariableValue, 4, (KV_ACC, ICDDDefinition*, ICDDCommonVariant*, KV_RSP*))              \
  X(VariableList, get_VariableList, 3, (KV_ACC, ICDDDefinition*, ICDDVariableList**))                               \
  X(VariableListMember, get_VariableListMember, 4, (KV_ACC, ICDDVariableList*, const std::string&, ICDDObject**))   \
  X(WriteAsOne, get_WriteAsOne, 3, (KV_ACC, ICDDDefinition*, ICDDWriteAsOne**))                                     \
  X(StartWriteAsOne, StartWriteAsOne, 3, (KV_ACC, ICDDDefinition*, ICDDWriteAsOne**))                               \
  X(EnterWriteAsOneObject, EnterWriteAsOneObject, 4, (KV_ACC, ICDDWriteAsOne*, int32_t, bool*))                     \
  X(ExecuteWriteAsOneObject, ExecuteWriteAsOneObject, 5, (KV_ACC, ICDDWriteAsOne*, ICDDObject*, int32_t, bool*))    \
  X(ExitWriteAsOneObject, ExitWriteAsOneObject, 4, (KV_ACC, ICDDWriteAsOne*, int32_t, bool*))                       \
  X(ExitWriteAsOne, ExitWriteAsOne, 3, (KV_ACC, ICDDDefinition*, bool*))                                            \
  X(CheckDataCategory, CheckDataCategory, 3, (ICDDDefinition*, int16_t, bool*))                                     \
  X(StoreLocalValue, StoreLocalValue, 4, (KV_ACC, ICDDDefinition*, ICDDCommonVariant*, KV_RSP*))

#define KV_DECLARE_TWIN(twin, direct, n, types) virtual HRESULT twin(KV_TWIN_BLOB_##n types) = 0;

struct IDDProcessingModelMarshal : IUnknown {
  KV_INTERFACE_ID("{D6752DC5-07F1-404A-B35A-63A341E616D8}");
  KV_IDDProcessingModelMarshal_MEMBERS(KV_DECLARE_TWIN)

      protected : ~IDDProcessingModelMarshal() = default;
};

// CProcessingModelProxy: IDDProcessingModel over an engine side's twin, for the marshaller's thread.
// Without an engine side every member answers E_FAIL. Result objects are copies owned by their
// wrappers through the registry; arguments must be this library's wrappers (a foreign one:
// E_INVALIDARG).
#define KV_DECLARE_PROXY_TWIN(twin, direct, n, types) HRESULT direct(KV_TWIN_DIRECT_##n types) override;

class CProcessingModelProxy : public IDDProcessingModel {
public:
  KV_IDDProcessingModelMarshal_MEMBERS(KV_DECLARE_PROXY_TWIN)

      HRESULT get_Modified(bool* modified) override;
  HRESULT put_Modified(bool modified) override;
  HRESULT SerializePersistentData(Variant* buffer) override;
  HRESULT DeSerializePersistentData(const Variant& buffer) override;
  HRESULT StopUserEdit() override;

protected:
  ~CProcessingModelProxy() = default;
  // The engine side (null until the proxy context asked for it) and the registry of the results.
  virtual IDDProcessingModelMarshal* EngineSide() = 0;
  virtual CWrapperRegistry* ProxyRegistry() = 0;

private:
  kv::ComPtr<IDDProcessingModel> DirectEngineSide();
};
