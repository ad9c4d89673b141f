// The test package's attribute calculation: creates the catalog, fills in the attributes of its
// items and runs the compiled bodies of its methods.

#include <memory>
#include <vector>

#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/tests/testpackage/TestPackageInternal.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace testpackage {
namespace {

// The variables: type, size, class flag Local, label, default value.
struct VariableInfo {
  int32_t id;
  enumDDVariableType type;
  // Only the attribute calculation passes this on. The bare variable that Initialize registers has
  // its type but not yet this size.
  int32_t size;
  // True puts the variable in class Local instead of Contained and turns its read handling off;
  // write handling stays on in both cases.
  bool local;
  const char* label;
};

// Each catalog item of kind variable needs a row here, because Initialize and Calculate use the
// row they look up as it is. A hex escape takes in all hex digits that follow it: \xA4 ends
// correctly here because m and h come next, but before a letter from a to f the string would have
// to be split.
const VariableInfo kVariables[] = {
    {kPressure, ddvTFloat, 4, false, "Pressure|de|Druck"},
    {kPressureUnit, ddvTEnumerator, 2, false, "Pressure unit|de|Druckeinheit"},
    {kDamping, ddvTFloat, 4, false, "Damping|de|D\xC3\xA4mpfung"},
    {kTag, ddvTASCII, 32, false, "Tag|de|Messstellenbezeichnung"},
    {kCounter, ddvTUnsigned, 4, false, "Counter|de|Z\xC3\xA4hler"},
    {kRunLog, ddvTASCII, 64, true, "Run log"},
    {kRangeLow, ddvTFloat, 4, false, "Lower range value"},
    {kRangeHigh, ddvTFloat, 4, false, "Upper range value"},
    {kScaleElement, ddvTFloat, 4, false, "Scale"},
};

// A null result also serves as an answer: CalculateVariableValidity uses it to tell that an id
// belongs to no variable, as with 0 or the id of a menu.
const VariableInfo* FindVariable(int32_t id) {
  for (const VariableInfo& v : kVariables) {
    if (v.id == id) {
      return &v;
    }
  }
  return nullptr;
}

// A command's one transaction (number 0): operation, number and the items of its request or reply.
struct CommandInfo {
  int32_t id;
  enumDDCommandOperationType operation;
  int32_t number;
  // An empty list makes Initialize register no content for that direction, while the transaction
  // built in CalculateCommandAttributes still gets an empty item list.
  std::vector<int32_t> request;
  std::vector<int32_t> reply;
};

// The table is built at the first call and lives until the program or library ends, so the
// returned reference stays valid. Initialize and CalculateCommandAttributes both read it, which
// keeps the registered command contents and the items of the transactions in step.
const std::vector<CommandInfo>& Commands() {
  static const std::vector<CommandInfo> commands = {
      {kReadPressure, i_ddcoTRead, 1, {}, {kPressure, kPressureUnit}},
      {kWriteTag, i_ddcoTWrite, 2, {kTag}, {}},
      {kReadRange, i_ddcoTRead, 3, {}, {kRangeLow, kRangeHigh}},
  };
  return commands;
}

const char kIllegalPrefix[] = ":   0,  0 : ";

}  // namespace

// Attributes are filled from the fixed tables above and need no engine. The context is needed for
// Initialize, for running methods and for reporting errors, so Init has to come before those, and
// ResetContext ends their use.
class TestPackageCalculation : public IBRVAttributeCalculation {
public:
  TestPackageCalculation() : m_Definitions(kLastItemId + 1) {
    for (int32_t id = 1; id <= kLastItemId; ++id) {
      // The catalog counts from 0 and the ids from 1, so item 12 is read from index 11. This works
      // only while the catalog stays in id order without gaps.
      const ItemInfo& item = Catalog()[id - 1];
      m_Definitions[static_cast<size_t>(id)] =
          std::make_unique<CDDDefinition>(item.id, CStrPP(item.name), static_cast<enumDDObjectKind>(item.kind));
    }
    // Comes last so that the count of live objects stays balanced: if building a definition
    // throws, the destructor does not run and nothing has been counted yet.
    NoteCreated();
  }
  ~TestPackageCalculation() override {
    // The definitions go before the release is noted, so whoever is told of it finds them already
    // destroyed.
    m_Definitions.clear();
    m_Context = nullptr;
    NoteReleased("calculation");
  }

  // The context is borrowed, not owned. It has to stay alive until ResetContext, another Init or
  // the end of this object.
  void Init(IEngineContext* context) override { m_Context = context; }
  // The definitions are complete once the constructor returns, so there is nothing to wait for,
  // even before Init.
  bool IsReady() override { return true; }
  // From here on ExecuteMethod answers -1 and evaluation errors are dropped, while attributes and
  // validity can still be calculated.
  void ResetContext() override { m_Context = nullptr; }
  // Registers the bare items first and only then the command contents and dependencies that refer
  // to them.
  void Initialize() override;

  // All the callbacks by kind share one path. The id in the object's definition picks the branch,
  // not the callback through which the object came in.
  CDDObject* CalculateArray(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateBlock(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateCollection(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateCommand(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateConnection(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateDomain(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateEditDisplay(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateItemArray(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateMenu(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  bool CalculateMenuValidity(int32_t access, CDDMenu* menu) override;
  CDDObject* CalculateMethod(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  bool CalculateMethodValidity(int32_t access, CDDMethod* method) override;
  int32_t ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object, bool isAbort) override;
  CDDObject* CalculateProgram(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateRecord(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateRefresh(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateUnit(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateVariable(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  bool CalculateVariableValidity(int32_t access, CDDVariable* variable) override;
  CDDObject* CalculateVariableList(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateWriteAsOne(int32_t access, CDDObject* object) override { return Calculate(access, object); }
  CDDObject* CalculateResponseCodes(int32_t access, CDDObject* object) override { return Calculate(access, object); }

private:
  // The id must be from 1 to kLastItemId: entry 0 is null and the index is not checked. Callers
  // pass ItemId constants or have checked the range first.
  const CDDDefinition& Def(int32_t id) const { return *m_Definitions[static_cast<size_t>(id)]; }
  CDDDefinitionList Actions(std::initializer_list<int32_t> ids) const;
  CDDVariableDefinitionSet DefinitionSet(std::initializer_list<int32_t> ids) const;
  // The id of an object's definition, 0 for none.
  static int32_t IdOf(const CDDObject* object);
  IProcessingModel* Model() const;
  void ReportEvaluationError(const CStrPP& text) const;

  // Attribute callbacks by kind.
  CDDObject* Calculate(int32_t access, CDDObject* object);
  void CalculateVariableAttributes(CDDVariable& variable, const VariableInfo& info) const;
  void CalculateArrayAttributes(CDDArray& array) const;
  void CalculateRecordAttributes(CDDRecord& record) const;
  void CalculateCommandAttributes(CDDCommand& command) const;
  void CalculateMenuAttributes(CDDMenu& menu) const;
  void CalculateEditDisplayAttributes(CDDEditDisplay& editDisplay) const;
  void CalculateWriteAsOneAttributes(CDDWriteAsOne& writeAsOne) const;
  void CalculateMethodAttributes(CDDMethod& method) const;

  IEngineContext* m_Context = nullptr;
  // Entry i owns the definition of item i (entry 0 stays empty); made with the object, since the
  // catalog is fixed.
  std::vector<std::unique_ptr<CDDDefinition>> m_Definitions;
};

IBRVAttributeCalculation* CreateCalculation() { return new TestPackageCalculation(); }

// A missing context and a context without a model are treated alike, so Initialize can use the
// result without a check of its own.
IProcessingModel* TestPackageCalculation::Model() const {
  IProcessingModel* model = m_Context ? m_Context->GetProcessingModel() : nullptr;
  if (!model) {
    ThrowPackageError("the test package is not attached to an engine");
  }
  return model;
}

// Without a context or a reporter the text is dropped. AddItemsToDataSets works this way, since
// its context answers null for the reporter.
void TestPackageCalculation::ReportEvaluationError(const CStrPP& text) const {
  if (m_Context && m_Context->GetErrorReporter()) {
    m_Context->GetErrorReporter()->EvaluationError(text);
  }
}

// Negative ids are passed through unchanged. The callers rely on this to tell a system item, which
// they leave to the engine, from 0, which means no object or no definition.
int32_t TestPackageCalculation::IdOf(const CDDObject* object) {
  return object && object->getcDefinition() ? object->getcDefinition()->getID() : 0;
}

// The definitions are added in the order given, so the braces at the call show the sequence of the
// actions.
CDDDefinitionList TestPackageCalculation::Actions(std::initializer_list<int32_t> ids) const {
  CDDDefinitionList list;
  for (int32_t id : ids) {
    list.Add(Def(id));
  }
  return list;
}

CDDVariableDefinitionSet TestPackageCalculation::DefinitionSet(std::initializer_list<int32_t> ids) const {
  CDDVariableDefinitionSet set;
  for (int32_t id : ids) {
    set.Add(Def(id));
  }
  return set;
}

// ---- catalog ----------------------------------------------------------------------------------------

void TestPackageCalculation::Initialize() {
  // Fetched before anything else, so a package that is not attached stops here with no item
  // registered.
  IProcessingModel* model = Model();
  // One bare object per item; variables carry their type and class from the start.
  for (int32_t id = 1; id <= kLastItemId; ++id) {
    const CDDDefinition& def = Def(id);
    std::unique_ptr<CDDObject> object;
    switch (def.getKind()) {
      case i_ddoKVariableDef: {
        const VariableInfo* info = FindVariable(id);
        auto variable = std::make_unique<CDDVariable>(def);
        variable->setTypeInfo(new CDDType(info->type));
        if (info->local) {
          variable->getClass()->putClassInfo(ddvCLocal, true);
        } else {
          variable->getClass()->putClassInfo(ddvCContained, true);
        }
        object = std::move(variable);
        break;
      }
      case i_ddoKArrayDef: object = std::make_unique<CDDArray>(def); break;
      case i_ddoKRecordDef: object = std::make_unique<CDDRecord>(def); break;
      case i_ddoKCommandDef: object = std::make_unique<CDDCommand>(def); break;
      case i_ddoKMenuDef: object = std::make_unique<CDDMenu>(def); break;
      case i_ddoKEditDisplayDef: object = std::make_unique<CDDEditDisplay>(def); break;
      case i_ddoKWriteAsOneDef: object = std::make_unique<CDDWriteAsOne>(def); break;
      case i_ddoKUnitDef: object = std::make_unique<CDDUnit>(def); break;
      case i_ddoKRefreshDef: object = std::make_unique<CDDRefresh>(def); break;
      case i_ddoKMethodDef: object = std::make_unique<CDDMethod>(def); break;
      case i_ddoKProgramDef: object = std::make_unique<CDDProgram>(def); break;
      // A new kind in the catalog needs a case here and one in Calculate. This branch keeps a null
      // object from reaching the model.
      default: ThrowPackageError("the test package has an item of a kind it cannot make");
    }
    // The model gets a plain pointer while this loop keeps ownership. The object is destroyed at
    // the end of the pass, so the receiver must not hold on to the pointer.
    model->AddNewDDObject(object.get());
  }
  // Command contents.
  for (const CommandInfo& command : Commands()) {
    // The 0 is the transaction number and has to match the one that CalculateCommandAttributes
    // gives its transaction.
    CDDTransactionRef transaction(0, Def(command.id));
    // Only directions with items are registered: READ_PRESSURE gets just a reply list, WRITE_TAG
    // just a request list.
    if (!command.request.empty()) {
      CDDDefinitionSet content;
      for (int32_t id : command.request) {
        content.Add(Def(id));
      }
      model->AddCommandRequestContentList(&transaction, &content);
    }
    if (!command.reply.empty()) {
      CDDDefinitionSet content;
      for (int32_t id : command.reply) {
        content.Add(Def(id));
      }
      model->AddCommandReplyContentList(&transaction, &content);
    }
  }
  // Attribute dependencies.
  CDDDefinitionSet dependents;
  dependents.Add(Def(kPressure));
  // A copy is made because the call takes a pointer to a definition that is not const, while Def
  // gives out only a const reference.
  CDDDefinition unit(Def(kPressureUnit));
  model->AddAttributeDependencyList(&unit, &dependents);
}

// ---- attributes -------------------------------------------------------------------------------------

CDDObject* TestPackageCalculation::Calculate(int32_t /*access*/, CDDObject* object) {
  const int32_t id = IdOf(object);
  // This check has to come before Def, which does no range check. With 27 items, an id of 28 or -5
  // returns the object untouched and not marked as available.
  if (id <= 0 || id > kLastItemId) {
    return object;  // a system item (or none): the engine's own calculation answers for it
  }
  // The kind comes from the package's own definition, and the cast in each branch then confirms
  // that the object really is of that class before anything is filled in.
  switch (Def(id).getKind()) {
    case i_ddoKVariableDef:
      if (CDDVariable* variable = object->CastToVariable()) {
        CalculateVariableAttributes(*variable, *FindVariable(id));
      }
      break;
    case i_ddoKArrayDef:
      if (CDDArray* array = object->CastToArray()) {
        CalculateArrayAttributes(*array);
      }
      break;
    case i_ddoKRecordDef:
      if (CDDRecord* record = object->CastToRecord()) {
        CalculateRecordAttributes(*record);
      }
      break;
    case i_ddoKCommandDef:
      if (CDDCommand* command = object->CastToCommand()) {
        CalculateCommandAttributes(*command);
      }
      break;
    case i_ddoKMenuDef:
      if (CDDMenu* menu = object->CastToMenu()) {
        CalculateMenuAttributes(*menu);
      }
      break;
    case i_ddoKEditDisplayDef:
      if (CDDEditDisplay* editDisplay = object->CastToEditDisplay()) {
        CalculateEditDisplayAttributes(*editDisplay);
      }
      break;
    case i_ddoKWriteAsOneDef:
      if (CDDWriteAsOne* writeAsOne = object->CastToWriteAsOne()) {
        CalculateWriteAsOneAttributes(*writeAsOne);
      }
      break;
    case i_ddoKUnitDef:
      if (CDDUnit* unit = object->CastToUnit()) {
        unit->putUnit(Def(kPressureUnit));
        unit->putModified(DefinitionSet({kPressure}));
      }
      break;
    case i_ddoKRefreshDef:
      if (CDDRefresh* refresh = object->CastToRefresh()) {
        refresh->putChanged(DefinitionSet({kDamping}));
        refresh->putReread(DefinitionSet({kPressure}));
      }
      break;
    case i_ddoKMethodDef:
      if (CDDMethod* method = object->CastToMethod()) {
        CalculateMethodAttributes(*method);
      }
      break;
    case i_ddoKProgramDef:
      if (CDDProgram* program = object->CastToProgram()) {
        // The order of the Add calls gives the argument positions: first the constant 4, which
        // equals the element count set in CalculateArrayAttributes, then SCALE_ARRAY, passed by
        // its definition and not by value.
        CDDArgumentList arguments;
        CDDArgument count;
        count.putValue(CDDCommonVariant(static_cast<int>(4)));
        arguments.Add(count);
        CDDArgument target;
        target.putVariableDef(Def(kScaleArray));
        arguments.Add(target);
        program->putArguments(arguments);
      }
      break;
    default: break;
  }
  // Set after the branch has run, so the mark does not appear before the attributes. The object is
  // filled in place, and the same pointer goes back to the caller.
  object->putAttributesAvailable(true);
  return object;
}

void TestPackageCalculation::CalculateVariableAttributes(CDDVariable& variable, const VariableInfo& info) const {
  // All settings of the type are made on this local object before putTypeInfo hands it over, so
  // the variable receives a finished type. PRESSURE, DAMPING and SCALE_ELEMENT get no default
  // value here.
  CDDType type(info.type);
  type.putSize(info.size);
  switch (info.id) {
    case kPressureUnit: {
      CDDEnumeratorSet units;
      const struct {
        int32_t value;
        const char* text;
      } entries[] = {{1130, "Pa"}, {1137, "bar"}, {1141, "psi"}};
      for (const auto& entry : entries) {
        CDDEnumerator enumerator(entry.value);
        enumerator.putDescription(CStrPP(entry.text));
        units.Add(enumerator);
      }
      type.putEnumeratorSet(units);
      // The default has to be one of the values entered above; 1137 selects "bar".
      type.putDefaultValue(CDDCommonVariant(static_cast<long>(1137)));
      break;
    }
    case kTag: type.putDefaultValue(CDDCommonVariant("PT-100")); break;
    case kRunLog: type.putDefaultValue(CDDCommonVariant("")); break;
    // The cast makes the variant start from an unsigned value, as the variable's type asks; a
    // plain 0 would be an int.
    case kCounter: type.putDefaultValue(CDDCommonVariant(static_cast<unsigned long>(0))); break;
    case kRangeLow: type.putDefaultValue(CDDCommonVariant(0.0f)); break;
    case kRangeHigh: type.putDefaultValue(CDDCommonVariant(100.0f)); break;
    default: break;
  }
  // Applies to each Float variable, so the default 100.0 of RANGE_HIGH is shown as 100.00.
  if (info.type == ddvTFloat) {
    type.putDisplayFormat(CStrPP("%.2f"));
  }
  variable.putTypeInfo(type);
  variable.putLabel(CStrPP(info.label));
  variable.putHelp(CStrPP("Help of ") << Def(info.id).getName());
  // Only RUN_LOG is local, so it is the one variable without read handling.
  variable.putHandling(ddvhTRead, !info.local);
  variable.putHandling(ddvhTWrite, true);

  switch (info.id) {
    case kPressure:
      variable.putUnitVariable(Def(kPressureUnit));
      variable.putPreReadActions(Actions({kAppendA}));
      variable.putPostReadActions(Actions({kAppendB}));
      variable.putPreWriteActions(Actions({kAppendA, kAppendB}));
      // The abort stands in the middle so that the trace shows how the engine treats it: RUN_LOG
      // gains "AX" if the list stops at the abort and "AXB" if it goes on.
      variable.putPostWriteActions(Actions({kAppendA, kAbortMethod, kAppendB}));
      break;
    case kTag:
      variable.putPreWriteActions(Actions({kAppendB}));
      variable.putPostWriteActions(Actions({kAppendA}));
      break;
    case kRangeLow:
    // Both range variables share this method, which notes the name of the object it runs for.
    // Reading RANGE_LOW leaves "RANGE_LOW;" in the trace, so a test can tell the two apart.
    case kRangeHigh: variable.putPostReadActions(Actions({kNoteObject})); break;
    default: break;
  }
}

void TestPackageCalculation::CalculateArrayAttributes(CDDArray& array) const {
  array.putLabel(CStrPP("Scale table|de|Skalierungstabelle"));
  array.putType(Def(kScaleElement));
  // This element variable carries just the Float type. Size, label and display format of
  // SCALE_ELEMENT are filled in when that item is calculated itself.
  CDDVariable element(Def(kScaleElement));
  element.setTypeInfo(new CDDType(ddvTFloat));
  array.putTypeVariable(element);
  // When the same array is calculated again, it already has 4 elements and its count is left
  // alone.
  if (array.getNumberOfElements() != 4) {
    array.putNumberOfElements(4);
  }
  array.putPostReadActions(Actions({kAppendB}));
}

void TestPackageCalculation::CalculateRecordAttributes(CDDRecord& record) const {
  record.putLabel(CStrPP("Measuring range|de|Messbereich"));
  CDDMemberList members;
  // The member name is separate from the variable's name: LOW leads to RANGE_LOW. The description
  // is the variable's own label, here "Lower range value", so each id listed must have a row in
  // kVariables.
  const struct {
    const char* ident;
    int32_t id;
  } entries[] = {{"LOW", kRangeLow}, {"HIGH", kRangeHigh}};
  for (const auto& entry : entries) {
    CDDMember member{CStrPP(entry.ident)};
    member.putDefinition(Def(entry.id));
    member.putDescription(CStrPP(FindVariable(entry.id)->label));
    members.Add(member);
  }
  record.putMembers(members);
}

void TestPackageCalculation::CalculateCommandAttributes(CDDCommand& command) const {
  const CommandInfo* info = nullptr;
  for (const CommandInfo& candidate : Commands()) {
    // The search does not stop at a match, which makes no difference while each command has a
    // single row.
    if (candidate.id == IdOf(&command)) {
      info = &candidate;
    }
  }
  // A command without a row gets no operation, number or transaction, so a new command in the
  // catalog also needs a row in Commands().
  if (!info) {
    return;
  }
  command.putOperation(info->operation);
  command.putNumber(info->number);
  // Turns ids into data items that refer to their definitions. An empty id list gives an empty
  // item list, as for the reply of WRITE_TAG.
  auto dataItems = [this](const std::vector<int32_t>& ids) {
    CDDDataItemList list;
    for (int32_t id : ids) {
      CDDDataItem item;
      item.putReference(CDDReference(Def(id)));
      list.Add(item);
    }
    return list;
  };
  // The same transaction number 0 under which Initialize registers the command's contents.
  CDDTransaction transaction(0);
  transaction.putRequest(dataItems(info->request));
  transaction.putReply(dataItems(info->reply));
  CDDTransactionSet transactions;
  transactions.Add(transaction);
  command.putTransactionSet(transactions);
}

void TestPackageCalculation::CalculateMenuAttributes(CDDMenu& menu) const {
  menu.putLabel(CStrPP("Main|de|Haupt"));
  menu.putStyle(ddmsTWindow);
  CDDMenuItemList items;
  // The entries are added in this order. The last one is a method, which goes in by its definition
  // just as the variables do.
  for (int32_t id : {kPressure, kPressureUnit, kTag, kAppendA}) {
    items.Add(CDDMenuItem(Def(id)));
  }
  menu.putMenuItems(items);
}

void TestPackageCalculation::CalculateEditDisplayAttributes(CDDEditDisplay& editDisplay) const {
  editDisplay.putLabel(CStrPP("Edit range|de|Messbereich bearbeiten"));
  CDDEditDisplayItemList editItems;
  // These two can be edited, while PRESSURE below goes into the separate list of items that are
  // only displayed.
  for (int32_t id : {kRangeLow, kRangeHigh}) {
    editItems.Add(CDDEditDisplayItem(Def(id)));
  }
  editDisplay.putEditItems(editItems);
  CDDEditDisplayItemList displayItems;
  displayItems.Add(CDDEditDisplayItem(Def(kPressure)));
  editDisplay.putDisplayItems(displayItems);
}

void TestPackageCalculation::CalculateWriteAsOneAttributes(CDDWriteAsOne& writeAsOne) const {
  CDDVariableItemList variables;
  // The same two variables that EDIT_RANGE offers for editing, here grouped as the ones modified
  // together.
  for (int32_t id : {kRangeLow, kRangeHigh}) {
    CDDVariableItem item;
    item.putDefinition(Def(id));
    variables.Add(item);
  }
  writeAsOne.putModified(variables);
}

void TestPackageCalculation::CalculateMethodAttributes(CDDMethod& method) const {
  const int32_t id = IdOf(&method);
  method.putLabel(CStrPP("Method ") << Def(id).getName());
  // Only ONLINE_METHOD gets online access; each other method is offline, INVALID_METHOD included.
  method.putAccess(id == kOnlineMethod ? i_ddmaTOnline : i_ddmaTOffline);
}

// ---- validity ---------------------------------------------------------------------------------------

bool TestPackageCalculation::CalculateVariableValidity(int32_t /*access*/, CDDVariable* variable) {
  const int32_t id = IdOf(variable);
  // System items get a plain false without a report. An id of 0 is not caught here and ends in the
  // error below.
  if (id < 0) {
    return false;
  }
  // Being in the table is enough: no variable of this package is ever invalid, whatever its value
  // or the access.
  if (FindVariable(id)) {
    return true;
  }
  ReportEvaluationError(CStrPP(kIllegalPrefix) << "illegal object ID (calculate Variable validity) for object "
                                               << (variable ? variable->getDefinition()->getName() : CStrPP()));
  return false;
}

bool TestPackageCalculation::CalculateMenuValidity(int32_t /*access*/, CDDMenu* menu) {
  const int32_t id = IdOf(menu);
  if (id < 0) {
    return false;
  }
  // MAIN_MENU is the only menu in the catalog, so another id that is not negative, such as 16 for
  // EDIT_RANGE, is reported as illegal.
  if (id == kMainMenu) {
    return true;
  }
  ReportEvaluationError(CStrPP(kIllegalPrefix) << "illegal object ID (calculate Menu validity) for object "
                                               << (menu ? menu->getDefinition()->getName() : CStrPP()));
  return false;
}

bool TestPackageCalculation::CalculateMethodValidity(int32_t /*access*/, CDDMethod* method) {
  const int32_t id = IdOf(method);
  if (id < 0) {
    return false;
  }
  const ItemInfo* item = FindItem(id);
  // The kind is checked as well as the id, because FindItem also finds variables, menus and the
  // rest.
  if (item && item->kind == i_ddoKMethodDef) {
    // The false for INVALID_METHOD is a regular answer, so it leaves no evaluation error, unlike
    // an id that is not a method.
    return id != kInvalidMethod;
  }
  ReportEvaluationError(CStrPP(kIllegalPrefix) << "illegal object ID (calculate Method validity) for object "
                                               << (method ? method->getDefinition()->getName() : CStrPP()));
  return false;
}

// ---- methods ----------------------------------------------------------------------------------------

int32_t TestPackageCalculation::ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object, bool isAbort) {
  const int32_t id = IdOf(method);
  if (id < 0) {
    return -1;  // a system method: the engine's own calculation runs it
  }
  const ItemInfo* item = FindItem(id);
  // The body needs the context to work on, so a detached package is refused as well. In that case
  // ReportEvaluationError has no reporter and the -1 is the only sign.
  if (!item || item->kind != i_ddoKMethodDef || !m_Context) {
    ReportEvaluationError(CStrPP(kIllegalPrefix) << "illegal method ID (execute)");
    return -1;
  }
  // Validity is not asked here. A direct call for INVALID_METHOD does reach its body, and the "I"
  // in RUN_LOG then shows that the caller did not check first.
  return RunMethodBody(*m_Context, access, id, method->getcDefinition(), object, isAbort);
}

}  // namespace testpackage
