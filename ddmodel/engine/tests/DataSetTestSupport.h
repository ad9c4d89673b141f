/*
 * Gives data-set tests a small working environment and a text form of what a data set holds. The
 * constructor of DataSetPairOf connects the parts: the context hands out both data sets, the
 * model, the sink and the tracer, and the model gets back to the data sets through the context. A
 * variable or array read on the model thus ends in ReadObject of the data set for the requested
 * access. MakeVariable and MakeArray supply items, and DescribeHeld turns stored state into one
 * string that can be compared.
 */
#pragma once
// Test support of the data-set tests: a small engine context hub and a processing model whose
// data categories, reads and array writes a test controls.

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/TestDefinition.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDVariable.h"

// A processing model that answers the data category from a set of mirrored ids, reads variables
// and arrays as copies from the data set of the access type, and records array writes and
// attribute-dependency runs. Every other operation does nothing.
class DataSetTestModel : public IProcessingModel {
public:
  // Not owned, and needed before the first read, since ReadVariable and ReadArray go through it.
  // AttachContext does not set it, so it has to be assigned directly, as DataSetPairOf does.
  IEngineContext* context = nullptr;
  std::set<int32_t> mirroredIds;        // items whose data category has bit 1
  std::set<int32_t> unsynchronizedIds;  // items whose data category has bit 4
  std::vector<int32_t> writtenArrays;   // ids passed to WriteArray
  std::vector<int32_t> dependencyRuns;  // ids passed to ExecuteAttributeDependecies
  // Shared by ReadVariable and ReadArray; it counts attempts, including those that return null.
  int readCount = 0;

  // Null and anything but a variable have no category. A request for exactly 4 looks in
  // unsynchronizedIds; any other request succeeds only for a mirrored id and only without bits
  // besides bit 1. So 1, and also 0, give true for an id in mirroredIds, while 5 gives false even
  // for an id in both sets, because 4 remains once bit 1 is masked out.
  bool CheckDataCategory(CDDDefinition* definition, uint16_t bits) override {
    if (definition == nullptr || definition->getKind() != i_ddoKVariableDef) return false;
    const int32_t id = definition->getID();
    if (bits == 4) return unsynchronizedIds.count(id) != 0;
    return (bits & ~1u) == 0 && mirroredIds.count(id) != 0;
  }
  // Returns false without setting the variant, so a caller finds no owed value; OweValue likewise
  // takes none on.
  bool GetOwedValue(int32_t, CDDCommonVariant*) override { return false; }
  bool OweValue(int32_t, const CDDCommonVariant&) override { return false; }
  // Fetches the object from the data set that the hub gives for this access and passes ownership
  // to the caller. An object of another kind is deleted here, because the null result would leave
  // nobody able to release it. The definition must not be null.
  CDDVariable* ReadVariable(int32_t access, CDDDefinition* definition) override {
    ++readCount;
    CDDObject* o = context->GetDataSet(access)->ReadObject(*definition);
    if (o != nullptr && o->CastToVariable() == nullptr) {
      delete o;
      return nullptr;
    }
    return o != nullptr ? o->CastToVariable() : nullptr;
  }
  // Same path and ownership as ReadVariable, with the kind check made for arrays.
  CDDArray* ReadArray(int32_t access, CDDDefinition* definition) override {
    ++readCount;
    CDDObject* o = context->GetDataSet(access)->ReadObject(*definition);
    if (o != nullptr && o->CastToArray() == nullptr) {
      delete o;
      return nullptr;
    }
    return o != nullptr ? o->CastToArray() : nullptr;
  }
  // Notes the id and reports 0 but changes no data set, so a test can see that a write was
  // requested, not its effect. The access type is not recorded.
  int32_t WriteArray(int32_t, CDDDefinition* definition) override {
    writtenArrays.push_back(definition->getID());
    return 0;
  }
  // Reports success without calculating anything; ids are kept in call order, repeats included.
  bool ExecuteAttributeDependecies(int32_t, CDDDefinition* definition) override {
    dependencyRuns.push_back(definition->getID());
    return true;
  }

  // From here on calls have no effect and leave no trace: pointer results are null, flags false
  // and numbers 0. A test that needs one of them to act can derive its own model and use it in
  // DataSetPairOf.
  void AttachContext(IEngineContext*) override {}
  bool InitializeAttributeCalculation(const CStrPP&) override { return false; }
  bool QueryDisconnect() override { return false; }
  void Disconnect() override {}
  void AddNewDDObject(CDDObject*) override {}
  void AddCommandRequestContentList(CDDTransactionRef*, CDDDefinitionSet*) override {}
  void AddCommandReplyContentList(CDDTransactionRef*, CDDDefinitionSet*) override {}
  void AddAttributeDependencyList(CDDDefinition*, CDDDefinitionSet*) override {}
  bool GetModified() override { return false; }
  void PutModified(bool) override {}
  void SerializePersistentData(std::ostream&) override {}
  void DeSerializePersistentData(std::istream&) override {}
  void StopUserEdit() override {}
  // Null even for an array that the data set holds, as only ReadArray looks there. GetVariable
  // differs from ReadVariable in the same way.
  CDDArray* GetArray(int32_t, CDDDefinition*) override { return nullptr; }
  int32_t AsyncReadARRAY(int32_t, CDDDefinition*) override { return 0; }
  CDDCommonVariant* GetArrayElement(int32_t, CDDArray*, int32_t) override { return nullptr; }
  void SetArrayElement(int32_t, CDDDefinition*, int32_t, const CDDCommonVariant&) override {}
  CDDBlock* GetBlock(int32_t, CDDDefinition*) override { return nullptr; }
  CDDCollection* GetCollection(int32_t, CDDDefinition*) override { return nullptr; }
  CDDObject* GetCollectionMember(int32_t, CDDCollection*, const CStrPP&) override { return nullptr; }
  CDDConnection* GetConnection(int32_t, CDDDefinition*) override { return nullptr; }
  CDDCommand* GetCommand(int32_t, CDDDefinition*) override { return nullptr; }
  CDDCommand* GetSafeCommand(int32_t, CDDDefinition*) override { return nullptr; }
  CDDTransactionDef* FindReadCommand(int32_t, CDDDefinition*, CDDTransactionDef*) override { return nullptr; }
  CDDTransactionDef* FindWriteCommand(int32_t, CDDDefinition*, CDDTransactionDef*) override { return nullptr; }
  CDDDefinition* FindCommand(int32_t, int32_t) override { return nullptr; }
  int32_t ExecuteTransaction(int32_t, CDDTransactionDef*) override { return 0; }
  int32_t AsyncExecuteTransactionStart(int32_t, CDDTransactionDef*) override { return 0; }
  int32_t AsyncExecuteTransactionEnd(int32_t, CDDTransactionDef*) override { return 0; }
  CDDDomain* GetDomain(int32_t, CDDDefinition*) override { return nullptr; }
  CDDEditDisplay* GetEditDispaly(int32_t, CDDDefinition*) override { return nullptr; }
  CDDEditDisplay* StartEditDisplay(int32_t, CDDDefinition*) override { return nullptr; }
  bool EnterEditDisplayObject(int32_t, CDDEditDisplay*, int32_t) override { return false; }
  bool ExecuteEditDisplayObject(int32_t, CDDEditDisplay*, CDDObject*, int32_t) override { return false; }
  bool ExitEditDisplayObject(int32_t, CDDEditDisplay*, int32_t) override { return false; }
  bool ExitEditDisplay(int32_t, CDDDefinition*) override { return false; }
  CDDItemArray* GetItemArray(int32_t, CDDDefinition*) override { return nullptr; }
  CDDObject* GetItemArrayElement(int32_t, CDDItemArray*, int32_t) override { return nullptr; }
  CDDMenu* GetMenu(int32_t, CDDDefinition*) override { return nullptr; }
  CDDMenu* RecalcMenuObjects(int32_t, CDDMenu*) override { return nullptr; }
  bool GetMenuValidity(int32_t, CDDDefinition*) override { return false; }
  CDDMenu* StartMenu(int32_t, CDDDefinition*) override { return nullptr; }
  bool EnterMenuObject(int32_t, CDDMenu*, int32_t) override { return false; }
  bool ExecuteMenuObject(int32_t, CDDMenu*, CDDObject*, int32_t) override { return false; }
  bool ExitMenuObject(int32_t, CDDMenu*, int32_t) override { return false; }
  bool ExitMenu(int32_t, CDDDefinition*) override { return false; }
  CDDMethod* GetMethod(int32_t, CDDDefinition*) override { return nullptr; }
  bool GetMethodValidity(int32_t, CDDDefinition*) override { return false; }
  int32_t ExecuteMethod(int32_t, CDDDefinition*, CDDObject*, bool) override { return 0; }
  int32_t ExecuteActions(int32_t, CDDDefinitionList*, CDDObject*) override { return 0; }
  int32_t ExecutePreWrites(int32_t, CDDDataItemList*) override { return 0; }
  int32_t ExecutePostWrites(int32_t, CDDDataItemList*) override { return 0; }
  int32_t ExecutePreReads(int32_t, CDDDataItemList*) override { return 0; }
  int32_t ExecutePostReads(int32_t, CDDDataItemList*) override { return 0; }
  CDDProgram* GetProgram(int32_t, CDDDefinition*) override { return nullptr; }
  CDDRecord* GetRecord(int32_t, CDDDefinition*) override { return nullptr; }
  CDDObject* GetRecordMember(int32_t, CDDRecord*, const CStrPP&) override { return nullptr; }
  CDDRecord* StartRecord(int32_t, CDDDefinition*) override { return nullptr; }
  bool EnterRecordObject(int32_t, CDDRecord*, int32_t) override { return false; }
  bool ExecuteRecordObject(int32_t, CDDRecord*, CDDObject*, int32_t) override { return false; }
  bool ExitRecordObject(int32_t, CDDRecord*, int32_t) override { return false; }
  bool ExitRecord(int32_t, CDDDefinition*) override { return false; }
  CDDRefresh* GetRefresh(int32_t, CDDDefinition*) override { return nullptr; }
  bool ExecuteRefresh(int32_t, CDDDefinition*, CDDDefinition*) override { return false; }
  CDDUnit* GetUnit(int32_t, CDDDefinition*) override { return nullptr; }
  bool ExecuteUnit(int32_t, CDDDefinition*, CDDDefinition*) override { return false; }
  bool ExecuteRelations(int32_t, CDDDefinition*) override { return false; }
  CDDVariable* GetVariable(int32_t, CDDDefinition*) override { return nullptr; }
  bool GetVariableValidity(int32_t, CDDDefinition*) override { return false; }
  CDDCommonVariant* ReadVariableValue(int32_t, CDDDefinition*) override { return nullptr; }
  int32_t AsyncReadVariable(int32_t, CDDDefinition*) override { return 0; }
  // The value is dropped without a note; of the writes, only those through WriteArray are
  // recorded.
  int32_t WriteVariableValue(int32_t, CDDDefinition*, const CDDCommonVariant&) override { return 0; }
  CDDVariableList* GetVariableList(int32_t, CDDDefinition*) override { return nullptr; }
  CDDObject* GetVariableListMember(int32_t, CDDVariableList*, const CStrPP&) override { return nullptr; }
  CDDWriteAsOne* GetWriteAsOne(int32_t, CDDDefinition*) override { return nullptr; }
  CDDWriteAsOne* StartWriteAsOne(int32_t, CDDDefinition*) override { return nullptr; }
  bool EnterWriteAsOneObject(int32_t, CDDWriteAsOne*, int32_t) override { return false; }
  bool ExecuteWriteAsOneObject(int32_t, CDDWriteAsOne*, CDDObject*, int32_t) override { return false; }
  bool ExitWriteAsOneObject(int32_t, CDDWriteAsOne*, int32_t) override { return false; }
  bool ExitWriteAsOne(int32_t, CDDDefinition*) override { return false; }
  CDDResponseCodes* GetResponseCodes(int32_t, CDDDefinition*) override { return nullptr; }
};

// The hub as the data sets see it.
class DataSetTestContext : public IEngineContext, public TestHubInternal<DataSetTestContext> {
public:
  // The hub owns none of the objects it points to. A test may set just those it needs, and the
  // getters return null for the rest.
  CDataSet* online = nullptr;
  CDataSet* offline = nullptr;
  IProcessingModel* model = nullptr;
  IBRVGUISink* gui = nullptr;
  IBRVTracer* tracer = nullptr;
  CStrPP language{"en"};

  IBRVBuiltinLibrary* GetBuiltinLibrary(int32_t) override { return nullptr; }
  IProcessingModel* GetProcessingModel() override { return model; }
  // Access 0 gives the online set and every other value the offline one; null if that set was not
  // assigned.
  IDataSet* GetDataSet(int32_t access) override { return access != 0 ? offline : online; }
  CCommunicationBridge* GetCommunication() override { return nullptr; }
  IBRVGUISink* GetGUI() override { return gui; }
  IBRVErrorReporter* GetErrorReporter() override { return nullptr; }
  IBRVTracer* GetTracer() override { return tracer; }
  const CStrPP& GetLanguage() override { return language; }
  // GetLanguage returns a reference to this member, so a reference taken earlier shows the new
  // language as well.
  void SetLanguage(const CStrPP& l) override { language = l; }
  IPackageInformation* GetInformation() override { return nullptr; }
};

// An online and an offline data set attached to one hub with a test model, a user-interface sink
// and a tracer.
template <class Model>
struct DataSetPairOf {
  CDataSet online{DD_ACCESS_ONLINE};
  CDataSet offline{DD_ACCESS_OFFLINE};
  // Has to be default-constructible, convertible to an IProcessingModel pointer and equipped with
  // an accessible context member that the constructor can assign.
  Model model;
  FakeGUISink gui;
  FakeTracer tracer;
  DataSetTestContext context;

  DataSetPairOf() {
    // All pointers in the hub are set before either data set is attached, so whatever a data set
    // asks for while attaching is already there. They lead to members of this very object, so the
    // pair has to be used where it was constructed: a copy would still refer to the first one's
    // members.
    context.online = &online;
    context.offline = &offline;
    context.model = &model;
    context.gui = &gui;
    context.tracer = &tracer;
    model.context = &context;
    online.AttachContext(&context);
    offline.AttachContext(&context);
  }
  CDataSet& Of(int32_t access) { return access == DD_ACCESS_ONLINE ? online : offline; }
};
using DataSetPair = DataSetPairOf<DataSetTestModel>;

// Items for the tests.
inline CDDVariable MakeVariable(int32_t id, const char* name, const CDDCommonVariant& value) {
  // The variable kind matters beyond labelling: CheckDataCategory answers false for any other
  // kind.
  CDDVariable v(CDDDefinition(id, CStrPP(name), i_ddoKVariableDef));
  v.putValue(value);
  return v;
}

inline CDDArray MakeArray(int32_t id, const char* name, int32_t count) {
  CDDArray a(CDDDefinition(id, CStrPP(name), i_ddoKArrayDef));
  // The size comes first so that each index exists when it is filled. Element i holds i: a count
  // of 3 gives 0, 1, 2, and a count of 0 leaves the array empty.
  a.putNumberOfElements(count);
  for (int32_t i = 0; i < count; ++i) a.putItem(i, CDDCommonVariant(static_cast<long>(i)));
  return a;
}

// What the data set holds of the items: per id its kind, attribute flag, the value item's flags,
// times and error, the value (an array's elements), and (variables, arrays) whether the object equals
// the one `reference` holds ("-" without reference). An item the data set lacks is "none".
inline std::string DescribeHeld(CDataSet& ds, const std::vector<int32_t>& ids, CDataSet* reference = nullptr) {
  std::ostringstream out;
  // Entries follow the order of ids, and an unset flag prints a dash in its place, so two
  // descriptions made with the same ids can be compared as whole strings.
  for (const int32_t id : ids) {
    out << id << ":";
    CDDObject* object = ds.FindStoredObjectById(id);
    if (object == nullptr) {
      out << "none;";
      continue;
    }
    out << object->getDefinitionKind() << (object->getAttributesAvailable() ? " attr" : " -");
    // An object that is not an object variable skips this block and goes from the attribute flag
    // straight to the comparison.
    if (const CDDObjectVariable* item = object->CastToObjectVariable()) {
      out << (item->getAvailablePlain() ? " avail" : " -") << (item->getIsChecked() ? " checked" : " -")
          << (item->getToBeWritten() ? " write" : " -") << " t" << item->getDynamicAvailability() << "/"
          << item->getStaticAvailability() << "/" << item->getAvailability() << " e" << item->getErrorCode() << " "
          << item->getErrorText().str();
    }
    // A null value prints as -1. If getLong throws, the catch puts a question mark instead, so one
    // value without a number does not break off the whole description.
    const auto number = [&](const CDDCommonVariant* value) {
      try {
        out << " " << (value != nullptr ? value->getLong() : -1);
      } catch (...) {
        out << " ?";
      }
    };
    if (const CDDVariable* v = object->CastToVariable()) {
      number(v->getcValuePlain());
    } else if (const CDDArray* a = object->CastToArray()) {
      // The count precedes the elements: a two-element array from MakeArray prints as [2 0 1].
      out << " [" << a->getNumberOfElements();
      for (int32_t i = 0; i < a->getNumberOfElements(); ++i) number(a->getcItem(i));
      out << "]";
    }
    // A dash covers both a missing reference and a reference that lacks this id. If the other set
    // holds a different kind under the id, the cast check fails before the comparison could
    // dereference null, and the result is "differs". An object that is neither variable nor array
    // gets no word when a counterpart exists.
    CDDObject* other = reference != nullptr ? reference->FindStoredObjectById(id) : nullptr;
    if (other == nullptr) {
      out << " -";
    } else if (const CDDVariable* v = object->CastToVariable()) {
      out << (other->CastToVariable() != nullptr && *v == *other->CastToVariable() ? " same" : " differs");
    } else if (const CDDArray* a = object->CastToArray()) {
      out << (other->CastToArray() != nullptr && *a == *other->CastToArray() ? " same" : " differs");
    }
    out << ";";
  }
  return out.str();
}
