#pragma once
// IDDProcessingModel: the automation face of the processing engine, declared from one member
// list in slot order (the mechanism of ddmodel/automation/MemberForms.h). Its implementation
// (ProcessingModelFacade.cpp) and, between threads, its blob twin are driven by the same list.
//
// Every member but the first four, CheckDataCategory and StopUserEdit takes the access type
// first (i_ddmaTOnline 0, i_ddmaTOffline 1), passed to the engine unchanged. Object results are
// new wrappers that own a new model object (null when the engine gives none); flags are bool;
// responses are the engine's i_enumDDBuiltinResponses. Item arguments must be this library's
// wrappers: a null or foreign one gives E_INVALIDARG, except the previous transaction of
// FindReadCommand and FindWriteCommand (null: search from the start) and the object of
// ExecuteMethod (null: an empty menu stands in). A null result slot gives E_POINTER, an error of
// the engine E_FAIL, and the result slot is then left alone. StoreLocalValue is WriteVariableValue
// of a value the engine keeps for itself, without the write path where it needs none
// (::StoreLocalValue, IProcessingModel.h).
//
// The forms of the list (besides Method, a member written by hand):
//   Item(name, Itf, op)              name(access, ICDDDefinition*, Itf**)            the item op(access, definition)
//   gives ItemFlag(name, op)               name(access, ICDDDefinition*, bool*) ItemResponse(name, op) name(access,
//   ICDDDefinition*, i_enumDDBuiltinResponses*) Element(name, In, Itf, op)       name(access, In*, int32_t index,
//   Itf**)         the element op(access, in, index) gives Member(name, In, op)             name(access, In*, const
//   std::string& ident, ICDDObject**) ElementFlag(name, In, op)        name(access, In*, int32_t index, bool*) enter
//   and exit of an element ElementExecute(name, In, op)     name(access, In*, ICDDObject* item, int32_t index, bool*)
//   NextTransaction(name, op)        name(access, ICDDDefinition*, ICDDTransactionDef* previous, ICDDTransactionDef**)
//   ListResponse(name, op)           name(access, ICDDDataItemList*, i_enumDDBuiltinResponses*)
//   PairFlag(name, op)               name(access, ICDDDefinition* relation, ICDDDefinition* item, bool*)

#include <cstdint>
#include <string>

#include "ddmodel/automation/AutomationClasses.h"
#include "ddmodel/automation/AutomationEnums.h"
#include "ddmodel/automation/MemberForms.h"
#include "platform/com/ComBase.h"

class Variant;

#define KV_DECLARE_Item(name, Itf, op) \
  virtual HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, Itf** result) = 0;
#define KV_DECLARE_ItemFlag(name, op) \
  virtual HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, bool* result) = 0;
#define KV_DECLARE_ItemResponse(name, op) \
  virtual HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, i_enumDDBuiltinResponses* result) = 0;
#define KV_DECLARE_Element(name, In, Itf, op) \
  virtual HRESULT name(i_enumDDAccessType access, In* container, int32_t index, Itf** result) = 0;
#define KV_DECLARE_Member(name, In, op) \
  virtual HRESULT name(i_enumDDAccessType access, In* container, const std::string& ident, ICDDObject** result) = 0;
#define KV_DECLARE_ElementFlag(name, In, op) \
  virtual HRESULT name(i_enumDDAccessType access, In* container, int32_t index, bool* result) = 0;
#define KV_DECLARE_ElementExecute(name, In, op) \
  virtual HRESULT name(i_enumDDAccessType access, In* container, ICDDObject* item, int32_t index, bool* result) = 0;
#define KV_DECLARE_NextTransaction(name, op)                                                                \
  virtual HRESULT name(i_enumDDAccessType access, ICDDDefinition* definition, ICDDTransactionDef* previous, \
                       ICDDTransactionDef** result) = 0;
#define KV_DECLARE_ListResponse(name, op) \
  virtual HRESULT name(i_enumDDAccessType access, ICDDDataItemList* items, i_enumDDBuiltinResponses* result) = 0;
#define KV_DECLARE_PairFlag(name, op)                                                                   \
  virtual HRESULT name(i_enumDDAccessType access, ICDDDefinition* relation, ICDDDefinition* definition, \
                       bool* result) = 0;

// The members in slot order.
#define KV_IDDProcessingModel_MEMBERS(X)                                                                               \
  X(Method, get_Modified, (bool* modified))                                                                            \
  X(Method, put_Modified, (bool modified))                                                                             \
  X(Method, SerializePersistentData, (Variant * buffer))                                                               \
  X(Method, DeSerializePersistentData, (const Variant& buffer))                                                        \
  X(Item, get_Array, ICDDArray, GetArray)                                                                              \
  X(Item, get_ReadArray, ICDDArray, ReadArray)                                                                         \
  X(ItemResponse, AsyncReadARRAY, AsyncReadARRAY)                                                                      \
  X(Element, get_ArrayElement, ICDDArray, ICDDCommonVariant, GetArrayElement)                                          \
  X(ItemResponse, WriteArray, WriteArray)                                                                              \
  X(Item, get_Block, ICDDBlock, GetBlock)                                                                              \
  X(Item, get_Collection, ICDDCollection, GetCollection)                                                               \
  X(Method, get_CollectionMember,                                                                                      \
    (i_enumDDAccessType access, ICDDDefinition * definition, const std::string& ident, ICDDObject** result))           \
  X(Item, get_Connection, ICDDConnection, GetConnection)                                                               \
  X(Item, get_Command, ICDDCommand, GetCommand)                                                                        \
  X(Item, get_SafeCommand, ICDDCommand, GetSafeCommand)                                                                \
  X(NextTransaction, FindReadCommand, FindReadCommand)                                                                 \
  X(NextTransaction, FindWriteCommand, FindWriteCommand)                                                               \
  X(Method, FindCommand, (i_enumDDAccessType access, int32_t commandNumber, ICDDDefinition * *result))                 \
  X(Method, ExecuteTransaction,                                                                                        \
    (i_enumDDAccessType access, ICDDTransactionDef * transaction, i_enumDDBuiltinResponses * result))                  \
  X(Method, AsyncExecuteTransactionStart,                                                                              \
    (i_enumDDAccessType access, ICDDTransactionDef * transaction, i_enumDDBuiltinResponses * result))                  \
  X(Method, AsyncExecuteTransactionEnd,                                                                                \
    (i_enumDDAccessType access, ICDDTransactionDef * transaction, i_enumDDBuiltinResponses * result))                  \
  X(Item, get_Domain, ICDDDomain, GetDomain)                                                                           \
  X(Item, get_EditDisplay, ICDDEditDisplay, GetEditDispaly)                                                            \
  X(Item, StartEditDisplay, ICDDEditDisplay, StartEditDisplay)                                                         \
  X(ElementFlag, EnterEditDisplayObject, ICDDEditDisplay, EnterEditDisplayObject)                                      \
  X(ElementExecute, ExecuteEditDisplayObject, ICDDEditDisplay, ExecuteEditDisplayObject)                               \
  X(ElementFlag, ExitEditDisplayObject, ICDDEditDisplay, ExitEditDisplayObject)                                        \
  X(Method, ExitEditDisplay, (i_enumDDAccessType access, ICDDDefinition * definition, bool keepChanges, bool* result)) \
  X(Item, get_ItemArray, ICDDItemArray, GetItemArray)                                                                  \
  X(Element, get_ItemArrayElement, ICDDItemArray, ICDDObject, GetItemArrayElement)                                     \
  X(Item, get_Menu, ICDDMenu, GetMenu)                                                                                 \
  X(Item, StartMenu, ICDDMenu, StartMenu)                                                                              \
  X(ElementFlag, EnterMenuObject, ICDDMenu, EnterMenuObject)                                                           \
  X(ElementExecute, ExecuteMenuObject, ICDDMenu, ExecuteMenuObject)                                                    \
  X(ElementFlag, ExitMenuObject, ICDDMenu, ExitMenuObject)                                                             \
  X(ItemFlag, ExitMenu, ExitMenu)                                                                                      \
  X(ItemFlag, get_MenuValidity, GetMenuValidity)                                                                       \
  X(Method, RecalcMenuObjects, (i_enumDDAccessType access, ICDDMenu * menu, ICDDMenu * *result))                       \
  X(Item, get_Method, ICDDMethod, GetMethod)                                                                           \
  X(ItemFlag, get_MethodValidity, GetMethodValidity)                                                                   \
  X(Method, ExecuteMethod,                                                                                             \
    (i_enumDDAccessType access, ICDDDefinition * method, ICDDObject * object, bool isAbort,                            \
     i_enumDDBuiltinResponses* result))                                                                                \
  X(Method, ExecuteActions,                                                                                            \
    (i_enumDDAccessType access, ICDDDefinitionList * actions, ICDDObject * object, i_enumDDBuiltinResponses * result)) \
  X(ListResponse, ExecutePreWrites, ExecutePreWrites)                                                                  \
  X(ListResponse, ExecutePostWrites, ExecutePostWrites)                                                                \
  X(ListResponse, ExecutePreReads, ExecutePreReads)                                                                    \
  X(ListResponse, ExecutePostReads, ExecutePostReads)                                                                  \
  X(Item, get_Program, ICDDProgram, GetProgram)                                                                        \
  X(Item, get_Record, ICDDRecord, GetRecord)                                                                           \
  X(Member, get_RecordMember, ICDDRecord, GetRecordMember)                                                             \
  X(Item, get_Refresh, ICDDRefresh, GetRefresh)                                                                        \
  X(PairFlag, ExecuteRefresh, ExecuteRefresh)                                                                          \
  X(Item, get_Unit, ICDDUnit, GetUnit)                                                                                 \
  X(PairFlag, ExecuteUnit, ExecuteUnit)                                                                                \
  X(ItemFlag, ExecuteRelations, ExecuteRelations)                                                                      \
  X(Item, get_Variable, ICDDVariable, GetVariable)                                                                     \
  X(ItemFlag, get_VariableValidity, GetVariableValidity)                                                               \
  X(Item, ReadVariable, ICDDVariable, ReadVariable)                                                                    \
  X(Item, ReadVariableValue, ICDDCommonVariant, ReadVariableValue)                                                     \
  X(ItemResponse, AsyncReadVariable, AsyncReadVariable)                                                                \
  X(Method, WriteVariableValue,                                                                                        \
    (i_enumDDAccessType access, ICDDDefinition * definition, ICDDCommonVariant * value,                                \
     i_enumDDBuiltinResponses * result))                                                                               \
  X(Item, get_VariableList, ICDDVariableList, GetVariableList)                                                         \
  X(Member, get_VariableListMember, ICDDVariableList, GetVariableListMember)                                           \
  X(Item, get_WriteAsOne, ICDDWriteAsOne, GetWriteAsOne)                                                               \
  X(Item, StartWriteAsOne, ICDDWriteAsOne, StartWriteAsOne)                                                            \
  X(ElementFlag, EnterWriteAsOneObject, ICDDWriteAsOne, EnterWriteAsOneObject)                                         \
  X(ElementExecute, ExecuteWriteAsOneObject, ICDDWriteAsOne, ExecuteWriteAsOneObject)                                  \
  X(ElementFlag, ExitWriteAsOneObject, ICDDWriteAsOne, ExitWriteAsOneObject)                                           \
  X(ItemFlag, ExitWriteAsOne, ExitWriteAsOne)                                                                          \
  X(Item, StartRecord, ICDDRecord, StartRecord)                                                                        \
  X(ElementFlag, EnterRecordObject, ICDDRecord, EnterRecordObject)                                                     \
  X(ElementExecute, ExecuteRecordObject, ICDDRecord, ExecuteRecordObject)                                              \
  X(ElementFlag, ExitRecordObject, ICDDRecord, ExitRecordObject)                                                       \
  X(ItemFlag, ExitRecord, ExitRecord)                                                                                  \
  X(Method, CheckDataCategory, (ICDDDefinition * definition, int16_t category, bool* result))                          \
  X(Method, StopUserEdit, ())                                                                                          \
  X(Method, StoreLocalValue,                                                                                           \
    (i_enumDDAccessType access, ICDDDefinition * definition, ICDDCommonVariant * value,                                \
     i_enumDDBuiltinResponses * result))

KV_AUTOMATION_INTERFACE(IDDProcessingModel, IUnknown, "{B21EAE5A-00E9-4310-A894-8978C332BEF2}",
                        KV_IDDProcessingModel_MEMBERS)
