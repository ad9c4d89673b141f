#pragma once
// The processing model as the device package and the engine's parts see it: every question about
// a device-description item (evaluate it, read it from the device, write it, run it, edit it)
// goes through these operations.
//
// The declaration order of the virtual operations is a binary contract with every device package:
// add nothing in between, change no signature.
//
// Conventions of every operation:
// - access is an access type (DD_ACCESS_ONLINE 0, DD_ACCESS_OFFLINE 1);
// - objects, definitions and lists passed in stay the caller's;
// - objects returned are new copies owned by the caller, unless stated otherwise;
// - results named "BI_*" are enumDDBuiltinResponses values;
// - errors are ECommonException; an operation called before the model is attached to its engine
//   context raises 1001 naming the operation.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include "ddmodel/items/BuiltinResponses.h"

class CStrPP;
class CDDObject;
class CDDDefinition;
class CDDDefinitionSet;
class CDDDefinitionList;
class CDDCommonVariant;
class CDDTransactionRef;
class CDDTransactionDef;
class CDDDataItemList;
class CDDArray;
class CDDBlock;
class CDDCollection;
class CDDConnection;
class CDDCommand;
class CDDDomain;
class CDDEditDisplay;
class CDDItemArray;
class CDDMenu;
class CDDMethod;
class CDDProgram;
class CDDRecord;
class CDDRefresh;
class CDDUnit;
class CDDVariable;
class CDDVariableList;
class CDDWriteAsOne;
class CDDResponseCodes;
class IEngineContext;

class IProcessingModel {
public:
  // slot 0
  virtual ~IProcessingModel() = default;

  // ---- frame: attaching, binding the package, releasing (slots 1-4) ----
  // Keeps the engine context (not owned) and reads the per-device options.
  virtual void AttachContext(IEngineContext* context) = 0;
  // Binds the device package's attribute calculation (from "<library>::GetAttributeCalculation")
  // and builds the item catalog; true when the catalog was built.
  virtual bool InitializeAttributeCalculation(const CStrPP& deviceLibrary) = 0;
  // True when the model can be released; ends an entered element (and answers false then).
  virtual bool QueryDisconnect() = 0;
  virtual void Disconnect() = 0;

  // ---- catalog registration (slots 5-8); the registrations keep copies ----
  virtual void AddNewDDObject(CDDObject* newObject) = 0;
  virtual void AddCommandRequestContentList(CDDTransactionRef* transactionRef, CDDDefinitionSet* contentList) = 0;
  virtual void AddCommandReplyContentList(CDDTransactionRef* transactionRef, CDDDefinitionSet* contentList) = 0;
  virtual void AddAttributeDependencyList(CDDDefinition* definition, CDDDefinitionSet* contentList) = 0;

  // ---- modified flag and persistence (slots 9-13) ----
  // The offline data set's modified flag.
  virtual bool GetModified() = 0;
  virtual void PutModified(bool modified) = 0;
  // The online data set's stream followed by the offline data set's.
  virtual void SerializePersistentData(std::ostream& stream) = 0;
  virtual void DeSerializePersistentData(std::istream& stream) = 0;
  // Ends the element being edited.
  virtual void StopUserEdit() = 0;

  // ---- arrays (slots 14-19) ----
  [[nodiscard]] virtual CDDArray* GetArray(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDArray* ReadArray(int32_t access, CDDDefinition* definition) = 0;
  virtual int32_t AsyncReadARRAY(int32_t access, CDDDefinition* definition) = 0;
  // The element's value (new), or null when the index is out of range.
  [[nodiscard]] virtual CDDCommonVariant* GetArrayElement(int32_t access, CDDArray* array, int32_t index) = 0;
  virtual void SetArrayElement(int32_t access, CDDDefinition* definition, int32_t index,
                               const CDDCommonVariant& value) = 0;
  virtual int32_t WriteArray(int32_t access, CDDDefinition* definition) = 0;

  // ---- blocks, collections, connections, commands (slots 20-28) ----
  [[nodiscard]] virtual CDDBlock* GetBlock(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDCollection* GetCollection(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDObject* GetCollectionMember(int32_t access, CDDCollection* collection,
                                                       const CStrPP& ident) = 0;
  [[nodiscard]] virtual CDDConnection* GetConnection(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDCommand* GetCommand(int32_t access, CDDDefinition* definition) = 0;
  // GetCommand with the error reporter silent while the command is evaluated.
  [[nodiscard]] virtual CDDCommand* GetSafeCommand(int32_t access, CDDDefinition* definition) = 0;
  // The next transaction after `previous` (null: the first) that reads (writes) the item; null
  // when there is none.
  [[nodiscard]] virtual CDDTransactionDef* FindReadCommand(int32_t access, CDDDefinition* definition,
                                                           CDDTransactionDef* previous) = 0;
  [[nodiscard]] virtual CDDTransactionDef* FindWriteCommand(int32_t access, CDDDefinition* definition,
                                                            CDDTransactionDef* previous) = 0;
  // The definition of the command with that number (not owned by the caller), or null.
  virtual CDDDefinition* FindCommand(int32_t access, int32_t commandNumber) = 0;

  // ---- transactions (slots 29-31) ----
  virtual int32_t ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) = 0;
  // The transaction is handed to the communication side.
  virtual int32_t AsyncExecuteTransactionStart(int32_t access, CDDTransactionDef* transaction) = 0;
  // Takes over and releases the transaction; answers its communication result.
  virtual int32_t AsyncExecuteTransactionEnd(int32_t access, CDDTransactionDef* transaction) = 0;

  // ---- domains and edit displays (slots 32-38) ----
  [[nodiscard]] virtual CDDDomain* GetDomain(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDEditDisplay* GetEditDispaly(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDEditDisplay* StartEditDisplay(int32_t access, CDDDefinition* definition) = 0;
  virtual bool EnterEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, int32_t index) = 0;
  virtual bool ExecuteEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, CDDObject* object,
                                        int32_t index) = 0;
  virtual bool ExitEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, int32_t index) = 0;
  virtual bool ExitEditDisplay(int32_t access, CDDDefinition* definition) = 0;

  // ---- item arrays and menus (slots 39-48) ----
  [[nodiscard]] virtual CDDItemArray* GetItemArray(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDObject* GetItemArrayElement(int32_t access, CDDItemArray* itemArray, int32_t index) = 0;
  [[nodiscard]] virtual CDDMenu* GetMenu(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDMenu* RecalcMenuObjects(int32_t access, CDDMenu* menu) = 0;
  virtual bool GetMenuValidity(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDMenu* StartMenu(int32_t access, CDDDefinition* definition) = 0;
  virtual bool EnterMenuObject(int32_t access, CDDMenu* menu, int32_t index) = 0;
  virtual bool ExecuteMenuObject(int32_t access, CDDMenu* menu, CDDObject* object, int32_t index) = 0;
  virtual bool ExitMenuObject(int32_t access, CDDMenu* menu, int32_t index) = 0;
  virtual bool ExitMenu(int32_t access, CDDDefinition* definition) = 0;

  // ---- methods and actions (slots 49-57) ----
  [[nodiscard]] virtual CDDMethod* GetMethod(int32_t access, CDDDefinition* definition) = 0;
  virtual bool GetMethodValidity(int32_t access, CDDDefinition* definition) = 0;
  // Runs the method for `object` (may be null); isAbort tells the body it runs as an abort method.
  virtual int32_t ExecuteMethod(int32_t access, CDDDefinition* method, CDDObject* object, bool isAbort) = 0;
  // Runs every method of the action list for `object`.
  virtual int32_t ExecuteActions(int32_t access, CDDDefinitionList* actions, CDDObject* object) = 0;
  // The pre/post actions of every item a transaction's data-item list carries.
  virtual int32_t ExecutePreWrites(int32_t access, CDDDataItemList* request) = 0;
  virtual int32_t ExecutePostWrites(int32_t access, CDDDataItemList* request) = 0;
  virtual int32_t ExecutePreReads(int32_t access, CDDDataItemList* request) = 0;
  virtual int32_t ExecutePostReads(int32_t access, CDDDataItemList* request) = 0;
  [[nodiscard]] virtual CDDProgram* GetProgram(int32_t access, CDDDefinition* definition) = 0;

  // ---- records (slots 58-64) ----
  [[nodiscard]] virtual CDDRecord* GetRecord(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDObject* GetRecordMember(int32_t access, CDDRecord* record, const CStrPP& ident) = 0;
  [[nodiscard]] virtual CDDRecord* StartRecord(int32_t access, CDDDefinition* definition) = 0;
  virtual bool EnterRecordObject(int32_t access, CDDRecord* record, int32_t index) = 0;
  virtual bool ExecuteRecordObject(int32_t access, CDDRecord* record, CDDObject* item, int32_t index) = 0;
  virtual bool ExitRecordObject(int32_t access, CDDRecord* record, int32_t index) = 0;
  virtual bool ExitRecord(int32_t access, CDDDefinition* definition) = 0;

  // ---- refresh and unit relations (slots 65-69) ----
  [[nodiscard]] virtual CDDRefresh* GetRefresh(int32_t access, CDDDefinition* definition) = 0;
  virtual bool ExecuteRefresh(int32_t access, CDDDefinition* relation, CDDDefinition* variable) = 0;
  [[nodiscard]] virtual CDDUnit* GetUnit(int32_t access, CDDDefinition* definition) = 0;
  virtual bool ExecuteUnit(int32_t access, CDDDefinition* relation, CDDDefinition* variable) = 0;
  virtual bool ExecuteRelations(int32_t access, CDDDefinition* variable) = 0;

  // ---- variables and variable lists (slots 70-77) ----
  [[nodiscard]] virtual CDDVariable* GetVariable(int32_t access, CDDDefinition* definition) = 0;
  virtual bool GetVariableValidity(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDVariable* ReadVariable(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDCommonVariant* ReadVariableValue(int32_t access, CDDDefinition* definition) = 0;
  virtual int32_t AsyncReadVariable(int32_t access, CDDDefinition* definition) = 0;
  virtual int32_t WriteVariableValue(int32_t access, CDDDefinition* definition, const CDDCommonVariant& value) = 0;
  [[nodiscard]] virtual CDDVariableList* GetVariableList(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDObject* GetVariableListMember(int32_t access, CDDVariableList* variableList,
                                                         const CStrPP& ident) = 0;

  // ---- write-as-one relations (slots 78-83) ----
  [[nodiscard]] virtual CDDWriteAsOne* GetWriteAsOne(int32_t access, CDDDefinition* definition) = 0;
  [[nodiscard]] virtual CDDWriteAsOne* StartWriteAsOne(int32_t access, CDDDefinition* definition) = 0;
  virtual bool EnterWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, int32_t index) = 0;
  virtual bool ExecuteWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, CDDObject* item, int32_t index) = 0;
  virtual bool ExitWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, int32_t index) = 0;
  virtual bool ExitWriteAsOne(int32_t access, CDDDefinition* definition) = 0;

  // ---- response codes, dependencies, data category (slots 84-86) ----
  [[nodiscard]] virtual CDDResponseCodes* GetResponseCodes(int32_t access, CDDDefinition* definition) = 0;
  virtual bool ExecuteAttributeDependecies(int32_t access, CDDDefinition* definition) = 0;
  // True when the item is a variable whose data-category entry has every bit of `bits` set.
  virtual bool CheckDataCategory(CDDDefinition* definition, uint16_t bits) = 0;

  // ---- what the package's write actions owe the device (slots 87-88; OwedToDevice.h) ----
  // The value the device is owed for the device variable `device`; false when it is owed nothing.
  virtual bool GetOwedValue(int32_t device, CDDCommonVariant* value) = 0;
  // The device is owed `value` for the variable (one of the package's owed items); false, and
  // nothing owed, for another variable or a value the device cannot hold (NaN).
  virtual bool OweValue(int32_t device, const CDDCommonVariant& value) = 0;
};

// AddNewDDObject of an object the caller drops afterwards: the engine's own processing model keeps
// the object itself in one data set instead of a copy. Other models, and classes derived from the
// engine's, get AddNewDDObject(object).
void AdoptNewDDObject(IProcessingModel& model, std::unique_ptr<CDDObject> object);

// AsyncExecuteTransactionEnd of a transaction the caller keeps, `ended`, whose parts the caller had
// moved out of `started`, the transaction the start was given: the engine's own processing model
// ends `ended` in place and `started` is released here, so the channel that ran `ended` still finds
// it whole; other models, and classes derived from the engine's, get `started` with `ended` copied
// into it.
int32_t EndKeptAsyncTransaction(IProcessingModel& model, int32_t access, CDDTransactionDef& ended,
                                std::unique_ptr<CDDTransactionDef> started);

// WriteVariableValue of a value the engine keeps for itself (the DTM's progress): the engine's own
// processing model stores a Local, valid variable whose attributes are calculated, without a unit
// variable, without the write path's evaluation and copies: the value is stored, mirrored, its
// relations and dependents run, and the user interfaces are shown the stored variable after the
// store (not also before it, as the write path's evaluation shows it). Every other variable, a
// traced engine and other models get WriteVariableValue.
int32_t StoreLocalValue(IProcessingModel& model, int32_t access, CDDDefinition* definition,
                        const CDDCommonVariant& value);
