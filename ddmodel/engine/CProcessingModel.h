#pragma once
// CProcessingModel: the engine's processing model. Every question about a device-description item
// reaches it; it works on the online and offline data sets through the engine context hub and
// evaluates attributes through the device package's and the library's attribute calculations.
//
// This header holds the class with all of its virtual operations in slot order (the first 87 are
// those of IProcessingModel), the frame they share (attaching, binding the package, releasing,
// persistence, the data category, the not-attached guard, call tracing), the inner evaluation
// operations, relation registration and the entered-object record of element-by-element editing.
//
// Every traced operation starts with the not-attached guard: before AttachContext (and after
// Disconnect) it raises ECommonException 1001, source "KvDdModelStd.DLL", naming the operation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/LibraryBinding.h"
#include "ddmodel/engine/OwedToDevice.h"
#include "ddmodel/engine/TraceScope.h"
#include "ddmodel/engine/UnitConversion.h"
#include "ddmodel/foundation/CStrPP.h"

namespace kv {
class FiberQueue;
}

class CDDPersistent;
class HeldVariable;
class IEngineInternal;
class CDDMemberSet;
class CDDObjectVariable;
class CDDObjectSet;
class CDDResponseCode;
class CDDResponseCodeSpecifier;
class CDDDefinitionSetSet;
class CDDDefinitionSetSetSet;
class CDefinitionLock;
class IBRVAttributeCalculation;
class IBRVGUISink;
class IBRVTracer;
class IDataSet;
class CProcessingModel;
class CCommandFinder;
class CDDUnit;
class CDataSet;

// Throws ECommonException 2002, source "KvDdModelStd.DLL": the data set holds no item of the
// definition's name (empty for null) as `kindWord`. The text opens the name with a double quote;
// `closeNameQuote` also closes it (the text of methods and programs).
[[noreturn]] void ThrowNotOfKind(const CDDDefinition* definition, const char* kindWord, bool closeNameQuote = false);

// The text of an object in a trace line: its ToString at the level. Values of PASSWORD variables
// (also as members of a record, or referred to by the data items of a command's or transaction
// definition's transactions) are replaced by a mask. Null gives "NULL".
CStrPP TraceTextOf(const CDDPersistent* object, int32_t level);

// ---- call tracing ----------------------------------------------------------------------------------
// Operations trace through CTraceScope (TraceScope.h) with the model's context and trace settings.

// ---- entered-object record --------------------------------------------------------------------------
// Menus, edit displays, write-as-one relations and records are edited one element at a time; the
// record remembers which element of which object is being edited (owned copies of both).
class CEnteredObject {
public:
  CEnteredObject(IEngineContext* context, CProcessingModel* model);
  ~CEnteredObject();
  CEnteredObject(const CEnteredObject&) = delete;
  CEnteredObject& operator=(const CEnteredObject&) = delete;

  // Keeps copies of the element and of the context that holds it, replacing earlier ones.
  void Enter(int32_t access, const CDDObject& element, int32_t index, const CDDObject& context);
  // Ends the edit of the entered element: StopEditItem to the user interfaces, then the exit
  // operation of the context's kind.
  void ExitCurrent();
  // The entered element as `context` holds it now (index set to its position), or a copy of it
  // (index -1) when the context no longer holds it; the copy is handed over in `copy`. With nothing
  // entered, an element of a menu or edit display that is itself a container is entered and
  // returned; otherwise error 2006 goes to the tracer and the answer is null. A non-null answer
  // that is not `copy.get()` points into `context`.
  CDDObject* FindElement(int32_t access, CDDObject& context, int32_t& index, std::unique_ptr<CDDObject>& copy);
  bool IsEmpty() const { return !m_Element; }
  // Forgets the entered element without telling anybody.
  void Release();

  const CDDObject* getElement() const { return m_Element.get(); }
  const CDDObject* getContext() const { return m_Context.get(); }
  int32_t getIndex() const { return m_Index; }
  int32_t getAccess() const { return m_Access; }

private:
  int32_t m_Index = -1;
  int32_t m_Access = -1;
  std::unique_ptr<CDDObject> m_Element;
  std::unique_ptr<CDDObject> m_Context;
  CProcessingModel* m_Model;
  IEngineContext* m_EngineContext;
};

// ---- the processing model ---------------------------------------------------------------------------
class CProcessingModel : public IProcessingModel {
public:
  // Creates the standard attribute calculation and reads the trace settings.
  CProcessingModel();
  // Deletes the package calculation first (its code lives in the package), then everything owned,
  // then releases the modules loaded to bind the package.
  ~CProcessingModel() override;
  CProcessingModel(const CProcessingModel&) = delete;
  CProcessingModel& operator=(const CProcessingModel&) = delete;

  // ---- IProcessingModel, slots 1-86 ----
  void AttachContext(IEngineContext* context) override;
  bool InitializeAttributeCalculation(const CStrPP& deviceLibrary) override;
  bool QueryDisconnect() override;
  void Disconnect() override;
  void AddNewDDObject(CDDObject* newObject) override;
  // The same for an object handed over: the offline data set takes a copy, the online one the
  // object itself.
  void AddNewDDObject(std::unique_ptr<CDDObject> newObject);
  void AddCommandRequestContentList(CDDTransactionRef* transactionRef, CDDDefinitionSet* contentList) override;
  void AddCommandReplyContentList(CDDTransactionRef* transactionRef, CDDDefinitionSet* contentList) override;
  void AddAttributeDependencyList(CDDDefinition* definition, CDDDefinitionSet* contentList) override;
  bool GetModified() override;
  void PutModified(bool modified) override;
  void SerializePersistentData(std::ostream& stream) override;
  void DeSerializePersistentData(std::istream& stream) override;
  void StopUserEdit() override;
  [[nodiscard]] CDDArray* GetArray(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDArray* ReadArray(int32_t access, CDDDefinition* definition) override;
  int32_t AsyncReadARRAY(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDCommonVariant* GetArrayElement(int32_t access, CDDArray* array, int32_t index) override;
  void SetArrayElement(int32_t access, CDDDefinition* definition, int32_t index,
                       const CDDCommonVariant& value) override;
  int32_t WriteArray(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDBlock* GetBlock(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDCollection* GetCollection(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDObject* GetCollectionMember(int32_t access, CDDCollection* collection, const CStrPP& ident) override;
  [[nodiscard]] CDDConnection* GetConnection(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDCommand* GetCommand(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDCommand* GetSafeCommand(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDTransactionDef* FindReadCommand(int32_t access, CDDDefinition* definition,
                                                   CDDTransactionDef* previous) override;
  [[nodiscard]] CDDTransactionDef* FindWriteCommand(int32_t access, CDDDefinition* definition,
                                                    CDDTransactionDef* previous) override;
  CDDDefinition* FindCommand(int32_t access, int32_t commandNumber) override;
  int32_t ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) override;
  int32_t AsyncExecuteTransactionStart(int32_t access, CDDTransactionDef* transaction) override;
  int32_t AsyncExecuteTransactionEnd(int32_t access, CDDTransactionDef* transaction) override;
  // The same for a transaction the caller keeps: the end is applied to `transaction` in place, and
  // `started` is the transaction the start was given (the caller moved its parts into `transaction`).
  int32_t EndAsyncTransaction(int32_t access, CDDTransactionDef* transaction, const CDDTransactionDef* started);
  [[nodiscard]] CDDDomain* GetDomain(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDEditDisplay* GetEditDispaly(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDEditDisplay* StartEditDisplay(int32_t access, CDDDefinition* definition) override;
  bool EnterEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, int32_t index) override;
  bool ExecuteEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, CDDObject* object, int32_t index) override;
  bool ExitEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, int32_t index) override;
  bool ExitEditDisplay(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDItemArray* GetItemArray(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDObject* GetItemArrayElement(int32_t access, CDDItemArray* itemArray, int32_t index) override;
  [[nodiscard]] CDDMenu* GetMenu(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDMenu* RecalcMenuObjects(int32_t access, CDDMenu* menu) override;
  bool GetMenuValidity(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDMenu* StartMenu(int32_t access, CDDDefinition* definition) override;
  bool EnterMenuObject(int32_t access, CDDMenu* menu, int32_t index) override;
  bool ExecuteMenuObject(int32_t access, CDDMenu* menu, CDDObject* object, int32_t index) override;
  bool ExitMenuObject(int32_t access, CDDMenu* menu, int32_t index) override;
  bool ExitMenu(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDMethod* GetMethod(int32_t access, CDDDefinition* definition) override;
  bool GetMethodValidity(int32_t access, CDDDefinition* definition) override;
  int32_t ExecuteMethod(int32_t access, CDDDefinition* method, CDDObject* object, bool isAbort) override;
  int32_t ExecuteActions(int32_t access, CDDDefinitionList* actions, CDDObject* object) override;
  int32_t ExecutePreWrites(int32_t access, CDDDataItemList* request) override;
  int32_t ExecutePostWrites(int32_t access, CDDDataItemList* request) override;
  int32_t ExecutePreReads(int32_t access, CDDDataItemList* request) override;
  int32_t ExecutePostReads(int32_t access, CDDDataItemList* request) override;
  [[nodiscard]] CDDProgram* GetProgram(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDRecord* GetRecord(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDObject* GetRecordMember(int32_t access, CDDRecord* record, const CStrPP& ident) override;
  [[nodiscard]] CDDRecord* StartRecord(int32_t access, CDDDefinition* definition) override;
  bool EnterRecordObject(int32_t access, CDDRecord* record, int32_t index) override;
  bool ExecuteRecordObject(int32_t access, CDDRecord* record, CDDObject* item, int32_t index) override;
  bool ExitRecordObject(int32_t access, CDDRecord* record, int32_t index) override;
  bool ExitRecord(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDRefresh* GetRefresh(int32_t access, CDDDefinition* definition) override;
  bool ExecuteRefresh(int32_t access, CDDDefinition* relation, CDDDefinition* variable) override;
  [[nodiscard]] CDDUnit* GetUnit(int32_t access, CDDDefinition* definition) override;
  bool ExecuteUnit(int32_t access, CDDDefinition* relation, CDDDefinition* variable) override;
  bool ExecuteRelations(int32_t access, CDDDefinition* variable) override;
  [[nodiscard]] CDDVariable* GetVariable(int32_t access, CDDDefinition* definition) override;
  bool GetVariableValidity(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDVariable* ReadVariable(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDCommonVariant* ReadVariableValue(int32_t access, CDDDefinition* definition) override;
  int32_t AsyncReadVariable(int32_t access, CDDDefinition* definition) override;
  int32_t WriteVariableValue(int32_t access, CDDDefinition* definition, const CDDCommonVariant& value) override;
  // See ::StoreLocalValue (IProcessingModel.h).
  int32_t StoreLocalValue(int32_t access, CDDDefinition* definition, const CDDCommonVariant& value);
  [[nodiscard]] CDDVariableList* GetVariableList(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDObject* GetVariableListMember(int32_t access, CDDVariableList* variableList,
                                                 const CStrPP& ident) override;
  [[nodiscard]] CDDWriteAsOne* GetWriteAsOne(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDWriteAsOne* StartWriteAsOne(int32_t access, CDDDefinition* definition) override;
  bool EnterWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, int32_t index) override;
  bool ExecuteWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, CDDObject* item, int32_t index) override;
  bool ExitWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, int32_t index) override;
  bool ExitWriteAsOne(int32_t access, CDDDefinition* definition) override;
  [[nodiscard]] CDDResponseCodes* GetResponseCodes(int32_t access, CDDDefinition* definition) override;
  bool ExecuteAttributeDependecies(int32_t access, CDDDefinition* definition) override;
  bool CheckDataCategory(CDDDefinition* definition, uint16_t bits) override;
  bool GetOwedValue(int32_t device, CDDCommonVariant* value) override;
  bool OweValue(int32_t device, const CDDCommonVariant& value) override;

  // ---- what the package's write actions owe the device (OwedToDevice.h) ----
  // The package's owed items, bound with the package; none before.
  std::span<const PackageOwedItem> OwedItems() const { return m_Owed.Items(); }
  OwedToDevice& Owed() { return m_Owed; }
  const OwedToDevice& Owed() const { return m_Owed; }
  // The refusal of a device write of `device` with `value` that would put a block back in service
  // while a value of it is still owed (OwedToDevice::PutBackWaitsFor), in the session's language and
  // naming what is owed; nothing when the write may go. Every device write passes here: the
  // model's own transactions and the SDK modules' writes by slot and index.
  std::optional<CStrPP> PutBackRefusal(int32_t device, const CDDCommonVariant& value);

  // ---- slots 89-91: the processing model's own ----
  [[nodiscard]] virtual CDDRecord* ReadRecord(int32_t access, CDDDefinition* definition);
  virtual int32_t WriteRecord(int32_t access, CDDDefinition* definition);
  // Stores under the lock token; a changed value of a description item marks every object's
  // attributes of that data set unavailable except the stored one's. A changed value of one of the
  // engine's own system items (negative ids) reaches calculations only through their reads, whose
  // items the data set has marked already: nothing else is marked. Answers the data set's store result.
  virtual int32_t StoreObjectInDataSet(IDataSet* dataSet, CDefinitionLock* token, CDDObject* object);

  // ---- what the engine's other parts use ----
  // The engine context the model is attached to (null before AttachContext and after Disconnect).
  IEngineContext* GetEngineContext() const { return m_EngineContext; }
  // The unit table that device methods fill (through the built-in AddUnitConversion).
  void AddUnitConversion(int32_t code, double factor, double offset, const CStrPP& unitText, const CStrPP& secondText);

private:
  // Tests reach the internals below through this one peer (tests/ProcessingModelTestPeer.h).
  friend class CProcessingModelTestPeer;
  friend class CTraceScope;
  // AddNewDDObject; with `owned` (holding newObject) the online data set keeps the object itself.
  void RegisterNewObject(CDDObject* newObject, std::unique_ptr<CDDObject> owned);

  // ---- inner evaluation operations ----
  // A new item object of the definition's kind with its attributes evaluated; null for kinds
  // without a getter (transaction definitions).
  CDDObject* getObject(int32_t access, CDDDefinition* definition);
  // The stored variable (array), evaluated when its attributes are not available; the definition
  // lock taken for it is handed to the caller in `token` (empty when the lock was refused).
  // 2002 when the data set holds no such item of that kind.
  CDDVariable* getVariableBody(int32_t access, CDDDefinition* definition, std::unique_ptr<CDefinitionLock>& token);
  // getVariableBody without a copy while none is needed: the stored variable in place when its
  // attributes are available or the lock was refused (and the data set is the engine's own).
  HeldVariable FindVariableBody(int32_t access, CDDDefinition* definition, std::unique_ptr<CDefinitionLock>& token);
  // GetVariable's steps with the variable held (see HeldVariable): `look` is handed the variable as
  // GetVariable hands it out, before the user interfaces are shown it; it looks (or takes it with
  // HeldVariable::Take) and calls nothing of the engine.
  using VariableLook = std::function<void(HeldVariable&)>;
  void LookAtVariable(int32_t access, CDDDefinition* definition, const VariableLook& look);
  // The held variable shown to the user interfaces; the stored one is lent for the call.
  void ShowHeld(int32_t access, HeldVariable& variable);
  // Whether relations wait to run for the variable (RunPendingRelations).
  bool HasPendingRelations(const CDDDefinition& variable) const;
  // GetVariableValidity on `stored`, a copy of the variable the data set holds, whose validity the
  // package's answer may replace; null: such a copy is read here (and then dropped).
  bool VariableValidity(int32_t access, CDDDefinition* definition, CDDVariable* stored);
  CDDArray* getArrayBody(int32_t access, CDDDefinition* definition, std::unique_ptr<CDefinitionLock>& token);
  // A value into the data set without device access, then shown to the user interfaces.
  void writeValueToStatus(int32_t access, CDDDefinition* definition, const CDDCommonVariant& value);
  // Code 1 answers 1 and tells nobody; other codes go to the error reporter, whose answer is the
  // result. In every case the object is then stored (when its definition can be locked).
  int32_t ReportObjectError(IEngineContext* context, int32_t access, CDDObject* object, int32_t code);

  // ---- variable reads and writes: the built-in library's store ----
  // Stores the variable under a lock of its definition (nothing when the lock is refused); a
  // reserved availability variable also sets the online data set's time. Always 0.
  int32_t StoreVariable(int32_t access, CDDVariable* variable);

  // ---- menu, edit-display, record and write-as-one editing ----
  // A menu (by definition, or the menu's own definition) with the object of every item set by the
  // item's kind, evaluated with the menu's access type; the caller owns it.
  CDDMenu* ConstructMenuObjects(int32_t access, CDDDefinition* definition);
  CDDMenu* ConstructMenuObjects(int32_t access, CDDMenu* menu);
  // Marks the menu's arrays and non-local variables not available and shows them.
  void InvalidateMenuItems(int32_t access, CDDMenu* menu);
  // Whether the items of the menu changed (count, definitions, validity) between two constructions.
  bool MenuItemsChanged(CDDMenu* oldMenu, CDDMenu* newMenu);
  // Constructs the menu again; when its items changed, the user interfaces get UpdateMenu with the
  // new menu and the answer is true.
  bool RecalcMenuIfChanged(int32_t access, CDDMenu* menu);
  // Runs the package's methods of an edit action list for the variable; results are not examined.
  int32_t ExecutePrePostEdits(int32_t access, CDDDefinitionList* actions, CDDObject* variable);
  // Error 2009 to the tracer, never thrown: the executed item is not the entered one. `operation`
  // extends the source ("KvDdModelStd.DLL: CProcesingModel::<operation>"); null keeps it plain.
  void TraceNotEnteredElement(const char* operation, const CDDObject* executed, const CDDObject* entered);

  // ---- relations and unit conversion run by the reads and writes ----
  enum class RelationFilter { All, UnitsOnly };
  // The relations registered for the variable, then those of its dependency list, each in
  // identifier order; other kinds in the dependency list are passed over.
  void RunRelationsOf(int32_t access, CDDDefinition& variable, RelationFilter filter);
  // Passes the unit of the relation on to every variable of its reread set; a variable that is
  // being evaluated further up the call chain gets the relation when its evaluation ends.
  void ApplyUnitRelation(IDataSet& dataSet, int32_t access, CDDUnit& unit);
  // A read object with a unit variable. Without a unit text it takes the unit variable's when that
  // is available (otherwise it loses the unit variable and is not available); with one, a unit
  // variable showing another text converts its value to that unit.
  void TakeUnitOnRead(int32_t access, IDataSet& dataSet, CDDObjectVariable& object, CDDDefinition& unitDefinition);
  // Applies the unit relations that waited for the variable's evaluation to end.
  void RunPendingRelations(int32_t access, CDDDefinition* variable);
  // Runs only the unit relations of the variable (a write or read that left its value unchanged).
  bool ExecuteUnitRelation(int32_t access, CDDDefinition* unitVariable);
  // Converts the value of a variable (or the elements of an array) to the new unit and stores
  // the unit text on it. A conversion that is refused (unknown unit, factor 0, another quantity)
  // leaves value and unit text as they are; a converted value keeps its type.
  void RecalcToUnit(const CStrPP& newUnit, CDDObjectVariable* object);
  // Gives the target (variable, array or record) the unit of the unit variable (E_INVALIDARG for
  // other kinds).
  void SetUnit(int32_t access, CDDDefinition* target, CDDDefinition* unitVariable);
  // The value converted between two units of the unit table; unchanged when refused.
  double ConvertUnitValue(double value, const CStrPP& from, const CStrPP& to) const;
  const CUnitTable& GetUnitTable() const { return m_UnitTable; }

  // ---- relation registration ----
  void AddDependency(const CDDDefinition& item, const CDDDefinition& relation);
  void RegisterRelation(const CDDDefinition& item, const CDDDefinition& relation);
  bool IsRelationRegistered(const CDDDefinition& item, const CDDDefinition& relation) const;
  void RegisterRelations(int32_t access, CDDObject* object);

  // ---- data-category table ----
  // The device package's table (not owned; `count` entries, indexed by item id).
  void SetPackageDataCategoryTable(const uint16_t* table, int32_t count);
  // A table built by the engine (owned).
  void SetOwnDataCategoryTable(std::vector<uint16_t> table);
  bool IsCategoryTableFromPackage() const { return m_CategoryTableFromPackage; }
  // The package's owed items, for a package bound in process (its export binds them otherwise).
  void SetOwedItems(std::span<const PackageOwedItem> items, int32_t putBackMethod = 0) {
    m_Owed.Bind(items, putBackMethod);
  }
  // The built-in entry of a system variable (by its number), 0 when there is none.
  static uint16_t SystemDataCategory(int32_t systemNumber);

  // ---- state seen by the other operation families ----
  CEnteredObject* GetEnteredObject() const { return m_EnteredObject.get(); }
  IBRVAttributeCalculation* GetPackageCalculation() const { return m_PackageCalculation.get(); }
  IBRVAttributeCalculation* GetStandardCalculation() const { return m_StandardCalculation.get(); }
  CLibraryModuleCache& GetLoadedModules() { return m_LoadedModules; }
  bool GetTraceOn() const { return m_TraceOn; }
  uint32_t GetTraceLevel() const { return m_TraceLevel; }
  uint32_t GetTraceInfoLevel() const { return m_TraceInfoLevel; }
  int32_t GetTracedCallCount() const { return *m_TracedCallCount; }
  bool GetRereadAllItemsInMenu() const { return m_RereadAllItemsInMenu; }
  bool GetRereadAllItemsAfterEnter() const { return m_RereadAllItemsAfterEnter; }
  bool GetDisableUnitRecalculation() const { return m_DisableUnitRecalculation; }
  int32_t GetEvaluationCounter() const { return m_EvaluationCounter; }
  // Advances the evaluation counter (every variable read does), wrapping to 0 past 2000000000.
  void AdvanceEvaluationCounter();
  const CDDDefinition* GetObjectUnderEvaluation() const { return m_ObjectUnderEvaluation; }
  CDDDefinitionSetSet* GetDependencyLists() const { return m_DependencyLists.get(); }
  CDDDefinitionSetSet* GetRegisteredRelations() const { return m_RegisteredRelations.get(); }
  CDDDefinitionSet* GetReadingSet() const { return m_ReadingSet.get(); }
  CDDDefinitionSet* GetMenusBeingRecalculated() const { return m_MenusBeingRecalculated.get(); }
  CDDDefinitionSetSet* GetPendingRelations() const { return m_PendingRelations.get(); }

  // ---- item catalog (CProcessingModelItems.cpp) ----
  // Binds an attribute calculation made in process (taken over, also on failure) instead of the
  // device package's export, then builds the catalog as InitializeAttributeCalculation does. The
  // data-category table is taken from `deviceLibrary` when it names a library that exports one.
  bool InitializeWithCalculation(IBRVAttributeCalculation* calculation, const CStrPP& deviceLibrary);
  // The offline definitions by kind, taken when the catalog was built (null before).
  CDDDefinitionSet* GetVariableDefinitions() const { return m_VariableDefinitions.get(); }
  CDDDefinitionSet* GetCommandDefinitions() const { return m_CommandDefinitions.get(); }
  CDDDefinitionSet* GetRefreshDefinitions() const { return m_RefreshDefinitions.get(); }
  CDDDefinitionSet* GetUnitDefinitions() const { return m_UnitDefinitions.get(); }
  // Command id -> transaction number -> items carried by the request (reply).
  CDDDefinitionSetSetSet* GetRequestContents() const { return m_RequestContents.get(); }
  CDDDefinitionSetSetSet* GetReplyContents() const { return m_ReplyContents.get(); }
  // Item id -> commands whose request (reply) carries the item.
  CDDDefinitionSetSet* GetRequestIndex() const { return m_RequestIndex.get(); }
  CDDDefinitionSetSet* GetReplyIndex() const { return m_ReplyIndex.get(); }
  CDDDefinitionSet* GetCommandsWithoutRequest() const { return m_CommandsWithoutRequest.get(); }
  CDDDefinitionSet* GetCommandsWithoutReply() const { return m_CommandsWithoutReply.get(); }
  // Ids of __BRV__DynAvailability and __BRV__StaticAvailability (0 before the catalog exists).
  int32_t GetDynamicAvailabilityId() const { return m_DynamicAvailabilityId; }
  int32_t GetStaticAvailabilityId() const { return m_StaticAvailabilityId; }

  // ---- transaction execution and error information (CProcessingModelTransactions.cpp) ----
  using CommandSearch = CDDTransactionDef* (CCommandFinder::*)(CDDDefinition*, CDDTransactionDef*);
  // One search of FindReadCommand or FindWriteCommand, traced in `trace`: a variable or a record
  // is found by the content indexes, then among the commands without content; an array by the
  // indexes, then among all commands. Other kinds have no command.
  CDDTransactionDef* FindCommandTransaction(CTraceScope& trace, int32_t access, CDDDefinition* definition,
                                            CDDTransactionDef* previous, CommandSearch find);
  // Binds every request and reply item to a current object and runs the pre-actions; then
  // stores request and reply whole, runs post-actions and relations and shows what changed
  // (fromDevice: the device answered the transaction, an online bus call that went through).
  bool PrepareTransaction(int32_t access, CDDTransactionDef* transaction);
  bool ApplyTransaction(int32_t access, CDDTransactionDef* transaction, bool fromDevice);
  // A failed bus call, or an asynchronous transaction ended by a failure: every variable and array
  // of the transaction keeps its stored value, gets the error and is marked available in the data
  // set, so that a reading loop stops at the error. The ids of the items so marked (one that an
  // outer operation holds is left as it is).
  std::vector<int32_t> HandleTransactionFailure(int32_t access, CDDTransactionDef* transaction);
  // A write the device took, as stored: each owed item whose device variable the request carried
  // without an error is settled.
  void SettleOwedItems(CDDDataItemList& request);
  // A device write whose request would put a block back in service while a value of it is owed
  // (PutBackRefusal): not sent, its variable carries the refusal. True when refused.
  bool RefusePutBackWhileOwed(int32_t access, CDDTransactionDef& transaction);
  // The block (type, number) that the write command of a device variable addresses, if any.
  std::optional<std::pair<int32_t, int32_t>> WriteBlockOf(int32_t device);
  bool MarkTransactionError(int32_t access, CDDObjectVariable* object, int32_t code);
  bool MarkTransactionError(int32_t access, const CStrPP& text, int32_t code, CDDObjectVariable* object);
  // ShowObject of a fresh stored copy of each item, in id order (the ids are sorted).
  void ShowStoredObjects(IBRVGUISink& gui, int32_t access, std::span<int32_t> ids);
  // The FDT state of the DTM (__BRV__FDTDTMState of the access type's data set); 0 when unknown.
  int32_t GetFDTDTMState(int32_t access);
  // A reply object whose unit variable is carried by the same reply takes its display text.
  void UpdateReplyUnits(CDDDataItemList* reply);
  // Puts the response codes of a finished transaction on its variables and reports an error code
  // to the trace (the error reporter in silent mode).
  void SetErrorInformation(int32_t access, CDDTransactionDef* transaction);
  // The code of that value in the specifier's set (a referenced set among the response-code
  // objects); null when there is none.
  static const CDDResponseCode* FindResponseCode(int32_t value, const CDDResponseCodeSpecifier* specifier,
                                                 const CDDObjectSet* responseCodeObjects);
  // Describes a DP-V1 error answer (the code's value) and makes the code a MISC_ERROR.
  void DescribeCommandError(int32_t operation, CDDResponseCode& responseCode);
  // A string-table text reduced to the engine's language.
  CStrPP LoadEngineText(uint32_t number);

private:
  // Asynchronous starts in progress (a chain on the stack), so that an end that arrives before
  // the start returns is noticed.
  struct AsyncStartRecord;
  AsyncStartRecord* m_AsyncStarts = nullptr;

  // The asynchronous reads' starts (a start may wait on a fiber for its unit variable), run one at
  // a time in call order; see StartInCallOrder.
  std::unique_ptr<kv::FiberQueue> m_AsyncStartQueue;
  // A start's phase: run now; queued (the refusals checked and the value marked to be read again,
  // as a start run now does first); or run after it was queued (a value read meanwhile by the
  // starts before it is not read again: it ends as a started read does, by its object shown).
  enum class StartPhase { Now, Queue, Queued };
  using InOrderStart = std::function<int32_t(CDDDefinition*, StartPhase)>;
  // Runs `start` on a fiber of the thread's loop, or after the starts called before it that still
  // run; answers its result, or BI_SUCCESS for a start that waits or is queued.
  int32_t StartInCallOrder(CDDDefinition* definition, const InOrderStart& start);

  // Makes a definition the object under evaluation while a calculation runs; the one before is
  // restored when the scope ends, also by an exception.
  class EvaluationScope {
  public:
    EvaluationScope(CProcessingModel& model, CDDDefinition* definition);
    ~EvaluationScope();
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;
    // No variable was read while the scope was open.
    bool CounterUnchanged() const;

  private:
    CProcessingModel& m_Model;
    CDDDefinition* m_Saved;
    int32_t m_Counter;
  };

  // ---- members of collections, records, variable lists and item arrays ----
  // The Get...Member calls: traces the call (`containerLabel` names the container, `ident` the
  // member, or `index` an item array's element when ident is null) and gives the object of the
  // member's `definition`, which the caller found in the container; null when the container holds
  // none is DD_ENGINE_E_NO_MEMBER naming "<container>.<ident>" or "<container>[<index>]". Reads
  // through a copy of the definition, since reading may rebuild the container.
  CDDObject* MemberObject(const char* operation, const char* containerLabel, int32_t access, const CDDObject* container,
                          const CDDDefinition* definition, const CStrPP* ident, int32_t index = 0);
  // The same for a container whose members are a set (null when it has none).
  CDDObject* MemberObject(const char* operation, const char* containerLabel, int32_t access, const CDDObject* container,
                          CDDMemberSet* members, const CStrPP& ident);

  // ---- element editing of menus, edit displays, records and write-as-one relations ----
  // The common start of the element operations: traces the arguments (`containerLabel` names the
  // container), then finds the entered element in the container (which may move `index`). Null,
  // with the failed result traced as exit 1, when the container does not hold it.
  CDDObject* FindEnteredElement(CTraceScope& trace, int32_t access, const char* containerLabel, CDDObject* container,
                                int32_t& index, std::unique_ptr<CDDObject>& copy);
  // Whether the executed item is the entered element and `fits` the operation; otherwise error 2009
  // goes to the tracer (see TraceNotEnteredElement) and the failed result is traced as exit 2.
  bool IsExecutedElement(CTraceScope& trace, const char* operation, const CDDObject* executed, const CDDObject* entered,
                         bool fits = true);
  // Enters a record's or write-as-one group's member variable as element `index` of `container`,
  // marks it checked and reads it afresh (the read finds the variable to be written and leaves the
  // device alone). The fresh copy, already shown, or null.
  std::unique_ptr<CDDVariable> EnterMemberVariable(int32_t access, CDDVariable& variable, int32_t index,
                                                   const CDDObject& container);

  // ---- methods and actions ----
  enum class ActionListSelector { PreWrite, PostWrite, PreRead, PostRead };
  // The method (isMethod) or program of the definition with its attributes evaluated, a new copy;
  // writes the result and the exit line of `trace`. 2002 when there is no such item.
  CDDObject* GetEvaluatedItem(int32_t access, CDDDefinition* definition, CTraceScope& trace, const char* kindWord,
                              bool isMethod);
  // The selected action list of every item a request references; writes the result and exit line.
  int32_t RunRequestActions(int32_t access, CDDDataItemList* request, CTraceScope& trace, ActionListSelector which,
                            bool stopOnAbort);

  // The not-attached guard (error 1001 naming the operation).
  void RequireAttached(const char* operation) const;
  // The attached context's engine side, taken once when it is attached (the cross-cast costs as
  // much as a small store); the not-initialized error naming the operation for another context.
  IEngineInternal& EngineInternal(const char* operation) const;
  IDataSet& DataSetOf(int32_t access) const;
  // The item catalog of a freshly bound package; its result is InitializeAttributeCalculation's.
  bool BuildCatalog(const CStrPP& deviceLibrary);
  void DeleteCatalog();
  [[noreturn]] static void ThrowAlreadyInitialized();
  // Both calculations for one kind: the package's first (with the definition as the object under
  // evaluation), then the standard one with the package's result. Relations are registered after
  // the package's calculation when no variable was read meanwhile. A calculation that answers
  // another object replaces (and deletes) the one held in `object`; null keeps it.
  CDDObject* CalculateBoth(int32_t access, std::unique_ptr<CDDObject>& object, CDDDefinition* definition,
                           CDDObject* (IBRVAttributeCalculation::*calculate)(int32_t, CDDObject*));
  // Both calculations' readiness (a calculation that is not bound has nothing pending).
  bool CalculationsReady();
  void DeleteCalculations();

  // ---- variable reads and writes (CProcessingModelReadWrite.cpp) ----
  // An offline change of an ordinary variable (or the bus address) marks the offline data set
  // transient and modified.
  void ApplyChangeMarks(CDDDefinition* definition);
  // What StoreObjectInDataSet does after the data set's store answered `result`: the marks of a
  // stored change, or a Local variable's or an array's to-be-written flag cleared
  // (`clearToBeWritten`) when nothing changed.
  int32_t AfterStore(IDataSet& dataSet, int32_t result, CDDDefinition* definition, bool clearToBeWritten);
  // The write of a Local or read-only variable's value: `v` (the variable as evaluated) takes the
  // value and is stored under a lock of its own, its relations run, and it is marked checked;
  // without the lock the write is refused (BI_ERROR). With `adopting` (the engine's own data set
  // behind `dataSet`) the data set keeps `v` itself, which is then null.
  int32_t StoreWithoutDevice(int32_t access, IDataSet& dataSet, CDDDefinition* definition,
                             std::unique_ptr<CDDVariable>& v, const CDDCommonVariant& value, CDataSet* adopting);
  // StoreWithoutDevice with `adopting` of a copy of `held` (the engine data set's stored variable,
  // found as InspectObject finds it), made in `held` itself (CDataSet::StoreValueInPlace). Null, with
  // nothing done, when the data set cannot store it in place: the caller stores a copy then.
  std::optional<int32_t> StoreLocalInPlace(int32_t access, CDataSet& dataSet, CDDDefinition* definition,
                                           CDDVariable& held, const CDDCommonVariant& value);
  // What StoreWithoutDevice does once the store's lock is gone: the change marks, the relations and
  // the checked mark.
  int32_t AfterStoreWithoutDevice(int32_t access, IDataSet& dataSet, CDDDefinition* definition,
                                  const CDDCommonVariant& old, const CDDCommonVariant& value);
  // ExecuteRelations after a change of value, ExecuteUnitRelation otherwise.
  void RunValueRelations(int32_t access, CDDDefinition* definition, bool changed);
  // A reserved availability variable sets the online data set's availability time.
  void SetAvailabilityTime(const CDDDefinition& definition, const CDDCommonVariant& value);
  // Whether the definition is one of the reserved availability variables.
  bool IsAvailabilityTime(const CDDDefinition& definition) const;
  // After a failed online write the stored value is again the one from before the write.
  void RestoreAfterFailedWrite(int32_t access, CDDDefinition* definition, const CDDVariable& before);
  // Object error 5 for the written variable as the refused request carried it.
  void ReportWriteRefused(CDDTransactionDef& command, const CDDDefinition& definition);
  // The steps of a queued start after its refusals (see StartPhase): the start's answer when its
  // phase ends it here, nothing when it goes on as a start run now.
  std::optional<int32_t> QueuedStartStep(StartPhase phase, int32_t access, IDataSet& dataSet, CDDDefinition* definition,
                                         std::unique_ptr<CDefinitionLock>& token, CDDObjectVariable& object);
  // The refusals both asynchronous reads begin with, after the evaluation under the definition's
  // lock: 0 when the read goes on (an object that is not valid reported), otherwise the exit of the
  // refusal (no lock; offline or already being read, the lock released).
  int32_t AsyncReadRefusal(int32_t access, CDDDefinition* definition, std::unique_ptr<CDefinitionLock>& token,
                           CDDObjectVariable& object);
  // An asynchronous read that starts no transaction, with the fresh stored copy: an available copy
  // ends with exit 3; otherwise the copy reports that it cannot be read (exit 4). The lock and the
  // command are released and the copy is shown.
  int32_t AsyncReadNotStarted(CTraceScope& trace, int32_t access, std::unique_ptr<CDefinitionLock>& token,
                              std::unique_ptr<CDDTransactionDef>& command, CDDObjectVariable& copy);

  // ---- steps of ApplyTransaction (CProcessingModelTransactions.cpp) ----
  // The items a transaction stores and the values their variables held before.
  struct AppliedItems;
  // The relations of the variables and arrays the post-actions' list carries.
  void RunAppliedRelations(int32_t access, const AppliedItems& items, CDDDataItemList& actionList);

  // ---- item catalog and item access (CProcessingModelItems.cpp) ----
  // One registration of command contents into the request or reply contents.
  void AddContentList(const char* operation, CDDDefinitionSetSetSet* contents, CDDTransactionRef* transactionRef,
                      CDDDefinitionSet* contentList);
  // The package's data-category table, or one built by the engine.
  void BuildDataCategoryTable(const CStrPP& deviceLibrary);
  // The package's owed items ("<library>::GetOwedItems") and put-back method
  // ("<library>::GetPutBackMethod"), none when it has no such export.
  void BindOwedItems(const CStrPP& deviceLibrary);
  // The system items, the availability times of the data sets and the unlocked data-set state.
  bool InitializeHostVariables();
  // Every unit relation, online then offline, passes its unit on.
  void InitUnitRelations();
  // How one item getter follows the lazy evaluation pattern.
  enum class ItemGetMode { Plain, Silent, Menu };
  struct ItemGetSpec {
    const char* operation;  // also the trace name
    int32_t kind;           // enumDDObjectKind
    const char* kindWord;   // in the 2002 text
    CDDObject* (IBRVAttributeCalculation::*calculate)(int32_t, CDDObject*);
    int32_t exitAvailable = 1;
    int32_t exitLocked = 2;
    int32_t exitEvaluated = 3;
    ItemGetMode mode = ItemGetMode::Plain;  // Silent: error reporter silent; Menu: validity first
    bool closeNameQuote = false;            // the 2002 text also closes the name's quote
  };
  // The stored object of the definition as the kind that `spec` names (2002 otherwise), evaluated by both
  // calculations, stored and shown unless its attributes are available or its definition is locked
  // further up the call chain (then returned as stored). The caller owns the result.
  CDDObject* GetItemObject(int32_t access, CDDDefinition* definition, const ItemGetSpec& spec);

  std::unique_ptr<int32_t> m_TracedCallCount;  // a cell of its own: trace scopes keep a pointer to it
  IEngineContext* m_EngineContext = nullptr;
  IEngineInternal* m_EngineInternal = nullptr;  // the same context's engine side; null for another kind
  std::unique_ptr<IBRVAttributeCalculation> m_PackageCalculation;
  std::unique_ptr<IBRVAttributeCalculation> m_StandardCalculation;
  std::unique_ptr<CDDDefinitionSet> m_VariableDefinitions;
  std::unique_ptr<CDDDefinitionSet> m_CommandDefinitions;
  std::unique_ptr<CDDDefinitionSet> m_RefreshDefinitions;
  std::unique_ptr<CDDDefinitionSet> m_UnitDefinitions;
  std::unique_ptr<CDDDefinitionSetSet> m_DependencyLists;
  std::unique_ptr<CDDDefinitionSetSetSet> m_RequestContents;
  std::unique_ptr<CDDDefinitionSetSetSet> m_ReplyContents;
  std::unique_ptr<CDDDefinitionSetSet> m_ReplyIndex;
  std::unique_ptr<CDDDefinitionSetSet> m_RequestIndex;
  std::unique_ptr<CDDDefinitionSet> m_CommandsWithoutReply;
  std::unique_ptr<CDDDefinitionSet> m_CommandsWithoutRequest;
  std::unique_ptr<CEnteredObject> m_EnteredObject;
  std::unique_ptr<CDDDefinitionSet> m_MenusBeingRecalculated;
  bool m_TraceOn = false;
  int32_t m_DynamicAvailabilityId = 0;
  int32_t m_StaticAvailabilityId = 0;
  CLibraryModuleCache m_LoadedModules;
  std::unique_ptr<CDDDefinitionSet> m_ReadingSet;
  uint32_t m_TraceLevel = 1;
  uint32_t m_TraceInfoLevel = 0;
  bool m_CategoryTableFromPackage = false;
  const uint16_t* m_DataCategoryTable = nullptr;  // the package's, or m_OwnCategoryTable's data
  int32_t m_DataCategoryCount = 0;
  std::vector<uint16_t> m_OwnCategoryTable;
  OwedToDevice m_Owed;
  bool m_RereadAllItemsInMenu = false;
  bool m_RereadAllItemsAfterEnter = false;
  bool m_DisableUnitRecalculation = false;
  int32_t m_EvaluationCounter = 0;
  CDDDefinition* m_ObjectUnderEvaluation = nullptr;  // not owned
  bool m_RegisterAfterCalculation = true;
  bool m_RecordDependencies = true;
  bool m_RegisterByKind = true;
  std::unique_ptr<CDDDefinitionSetSet> m_RegisteredRelations;
  std::unique_ptr<CDDDefinitionSetSet> m_PendingRelations;
  CUnitTable m_UnitTable;  // relations and units: filled by device methods
};

// A new processing model; the caller owns it. Null when it cannot be allocated.
[[nodiscard]] IProcessingModel* CreateProcessingModel();

inline CTraceScope::CTraceScope(CProcessingModel& model, const char* name) {
  if (model.m_TraceOn)
    Begin(model.m_EngineContext, name, model.m_TracedCallCount.get(), model.m_TraceLevel, model.m_TraceInfoLevel);
}
