// The logbook test package: items, attributes and the compiled method bodies, which work through
// the engine's built-in library as compiled device-description methods do.
#include "logbook/tests/logbookpackage/LogbookPackage.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/items/BuiltinResponses.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDVariable.h"

namespace logbookpackage {
namespace {

// The values index kMethodNames and, added to kFirstMethod, give the definition ids. kMethodCount
// has to stay last, and a new method needs its name at the same position below.
enum Method : int32_t { kStart, kStop, kResume, kReset, kResetCursor, kSingle, kMethodCount };
constexpr const char* kMethodNames[] = {"start_logbook", "stop_logbook",           "resume_logbook",
                                        "reset_logbook", "reset_actual_pr_number", "method_logbook_single"};
// The positions matter: DefaultOf knows the first two by index, and the single-entry method writes
// the four time parts to positions 4 to 7. Insert new names only with both places adjusted.
constexpr const char* kIntegers[] = {"func1_LB_number_of_entries",
                                     "func1_LB_turn_number",
                                     "LB_cursor",
                                     "LB_state",
                                     "func1_LB_post_read_entry_time_1",
                                     "func1_LB_post_read_entry_time_2",
                                     "func1_LB_post_read_entry_time_3",
                                     "func1_LB_post_read_entry_time_4",
                                     "func1_LB_post_read_entry_active",
                                     "func1_LB_post_read_entry_value"};
// Counts twice in the ids, since each message has a text variable and a command that reads it.
constexpr int32_t kMessageCount = static_cast<int32_t>(std::size(kMessages));
constexpr int32_t kIntegerCount = static_cast<int32_t>(std::size(kIntegers));

// Ids: the menu, the methods, the integers, the texts, the commands.
constexpr int32_t kMenuId = 1;
// The ranges follow one another without gaps: 6 methods take ids 2 to 7 and 10 integers take 8 to
// 17, so texts start at 18. With three messages, for example, the texts would be 18 to 20, the
// commands 21 to 23 and kLastId 23. Code below tells the kinds apart by these limits, so the order
// of the ranges must not change.
constexpr int32_t kFirstMethod = 2;
constexpr int32_t kFirstInteger = kFirstMethod + kMethodCount;
constexpr int32_t kFirstText = kFirstInteger + kIntegerCount;
constexpr int32_t kFirstCommand = kFirstText + kMessageCount;
constexpr int32_t kLastId = kFirstCommand + kMessageCount - 1;

// Takes the position in kIntegers, not the id. The cursor, the state and the entry fields start at
// 0.
int32_t DefaultOf(int32_t integer) {
  switch (integer) {
    case 0: return kEntryCount;
    case 1: return kTurnNumber;
    default: return 0;
  }
}

class Information : public IPackageInformation {
public:
  int32_t EDDType() const override { return 1; }
  int32_t ManufacturerID() const override { return 0x2A; }
  int32_t ManufacturerIconID() const override { return 0; }
  int32_t ManufacturerLogoID() const override { return 0; }
  CStrPP ManufacturerName() const override { return CStrPP("KvTest"); }
  int32_t DeviceID() const override { return 0x4713; }
  int32_t DeviceIconID() const override { return 0; }
  int32_t DeviceIconImage() const override { return 0; }
  CStrPP DeviceName() const override { return CStrPP(kDeviceName); }
  CStrPP DeviceDescription() const override { return CStrPP("Pressure"); }
  int32_t DeviceVersion() const override { return 1; }
  CStrPP ExternalHelpFile() const override { return CStrPP(); }
  // One menu number names the logbook page; the others yield an empty text.
  CStrPP StandardMenuEntry(int32_t menu) const override {
    return menu == 11 ? CStrPP("Page_logbook [KvStdControlsExt.ctrlLogbook]") : CStrPP();
  }
  CStrPP AdditionalMenuEntryList() const override { return CStrPP(); }
  CStrPP AdditionalMenuEntry(const CStrPP&) const override { return CStrPP(); }
  CStrPP StandardAttributeName(int32_t) const override { return CStrPP(); }
  CStrPP DataPath() const override { return CStrPP(); }
  CStrPP ServerName() const override { return CStrPP(); }
  CStrPP CompilerVersion() const override { return CStrPP("1.0"); }
  CStrPP ProductVersion() const override { return CStrPP("1.0"); }
  CStrPP DDLVersion() const override { return CStrPP("1.0"); }
  CStrPP TechnicalDescription() const override { return CStrPP("Logbook test package"); }
  CStrPP CompilationTime() const override { return CStrPP("2000-01-01 00:00:00"); }
};

// One run of a method body on the built-in library.
class Run {
public:
  // Each run gets its own library for the given access, bound here to the method and the object it
  // runs for. If the context supplies none, the binding is skipped and Ready() reports it.
  Run(IEngineContext& context, int32_t access, const CDDDefinition* method, CDDObject* object)
      : library_(context.GetBuiltinLibrary(access)) {
    if (library_) library_->Initialize(access, &context, method, object);
  }
  bool Ready() const { return library_ != nullptr; }
  // Int, Set and End use the library unchecked, so Ready() has to be asked first.
  int32_t Int(const char* name) { return library_->IntValue(CStrPP(name)); }
  void Set(const char* name, int32_t value) { (void)library_->AssignInt(CStrPP(name), value); }
  // The assigned values are saved before the result is fetched. A body that throws never gets
  // here, so its values are not saved by this class.
  int32_t End() {
    (void)library_->SaveValues();
    return library_->GetResult();
  }

private:
  std::unique_ptr<IBRVBuiltinLibrary> library_;
};

// The bodies keep their state in the data set's variables and not in C++ objects, so the cursor
// set by one run is found by the next.
void RunBody(Run& run, int32_t method) {
  switch (method) {
    case kStart:
    case kResume: run.Set("LB_state", 1); break;
    case kStop: run.Set("LB_state", 0); break;
    // The turn number is read and raised by one, 2 becoming 3. The fields of the last entry read
    // keep their values.
    case kReset:
      run.Set("func1_LB_number_of_entries", 0);
      run.Set("func1_LB_turn_number", run.Int("func1_LB_turn_number") + 1);
      run.Set("LB_cursor", 0);
      break;
    case kResetCursor: run.Set("LB_cursor", 0); break;
    // Hands out the entry under the cursor and moves on by one. The bound is the fixed table and
    // not the data set's entry count, so after a reset it is the caller who must respect the count
    // of 0. Past the end it writes zeros, and the cursor still advances.
    case kSingle: {
      const int32_t cursor = run.Int("LB_cursor");
      const Entry none{};
      const Entry& entry = cursor >= 0 && cursor < kEntryCount ? kEntries[cursor] : none;
      // Position 4 in kIntegers is the first time part, so k = 0 to 3 fills time_1 to time_4.
      for (int k = 0; k < 4; ++k) run.Set(kIntegers[4 + k], entry.time[k]);
      run.Set("func1_LB_post_read_entry_active", entry.active);
      run.Set("func1_LB_post_read_entry_value", entry.message);
      run.Set("LB_cursor", cursor + 1);
      break;
    }
    default: break;
  }
}

// Supplies the engine with the package's items: the constructor defines them, Initialize puts an
// object for each into the processing model, Calculate fills in the attributes, and ExecuteMethod
// runs the method bodies.
class Calculation : public IBRVAttributeCalculation {
public:
  Calculation() {
    // The index is the item's id. Slot 0 stays null because ids start at 1, so loops over the
    // table must start at 1 as well.
    definitions_.resize(kLastId + 1);
    definitions_[kMenuId] = std::make_unique<CDDDefinition>(kMenuId, CStrPP("Page_logbook"), i_ddoKMenuDef);
    for (int32_t m = 0; m < kMethodCount; ++m)
      definitions_[kFirstMethod + m] =
          std::make_unique<CDDDefinition>(kFirstMethod + m, CStrPP(kMethodNames[m]), i_ddoKMethodDef);
    for (int32_t i = 0; i < kIntegerCount; ++i)
      definitions_[kFirstInteger + i] =
          std::make_unique<CDDDefinition>(kFirstInteger + i, CStrPP(kIntegers[i]), i_ddoKVariableDef);
    // Text t and command t belong to the same message. Calculate and the reply lists rely on this
    // pairing.
    for (int32_t t = 0; t < kMessageCount; ++t) {
      const std::string number = std::to_string(kMessages[t].number);
      definitions_[kFirstText + t] = std::make_unique<CDDDefinition>(
          kFirstText + t, CStrPP(("trans_alarm_bm_" + number + "_text").c_str()), i_ddoKVariableDef);
      definitions_[kFirstCommand + t] = std::make_unique<CDDDefinition>(
          kFirstCommand + t, CStrPP(("read_trans_alarm_bm_" + number).c_str()), i_ddoKCommandDef);
    }
  }

  // The context is borrowed, not owned. It has to be set before Initialize, which uses it
  // unchecked; after ResetContext it is null and ExecuteMethod returns -1.
  void Init(IEngineContext* context) override { context_ = context; }
  bool IsReady() override { return true; }
  void ResetContext() override { context_ = nullptr; }
  void Initialize() override {
    IProcessingModel* model = context_->GetProcessingModel();
    for (int32_t id = 1; id <= kLastId; ++id) {
      const CDDDefinition& def = *definitions_[id];
      std::unique_ptr<CDDObject> object;
      switch (def.getKind()) {
        case i_ddoKMenuDef: object = std::make_unique<CDDMenu>(def); break;
        case i_ddoKMethodDef: object = std::make_unique<CDDMethod>(def); break;
        case i_ddoKCommandDef: object = std::make_unique<CDDCommand>(def); break;
        // What remains is a variable: ids below kFirstText are the local integers, the others the
        // texts contained in the device.
        default: {
          auto variable = std::make_unique<CDDVariable>(def);
          variable->setTypeInfo(new CDDType(id < kFirstText ? ddvTInt : ddvTASCII));
          variable->getClass()->putClassInfo(id < kFirstText ? ddvCLocal : ddvCContained, true);
          // The data set's values start from the defaults, which the page reads without the engine.
          (void)Calculate(variable.get());
          object = std::move(variable);
        }
      }
      // The object stays owned by this loop and is destroyed at the end of each turn; the model is
      // handed only a plain pointer.
      model->AddNewDDObject(object.get());
    }
    // Tells the model which variable each command's reply delivers: transaction 0 of command t
    // brings text t.
    for (int32_t t = 0; t < kMessageCount; ++t) {
      CDDTransactionRef transaction(0, *definitions_[kFirstCommand + t]);
      CDDDefinitionSet content;
      content.Add(*definitions_[kFirstText + t]);
      model->AddCommandReplyContentList(&transaction, &content);
    }
  }

  // Kinds of item that this package does not define are handed back unchanged; menus, methods,
  // commands and variables go through Calculate.
  CDDObject* CalculateArray(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateBlock(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateCollection(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateCommand(int32_t, CDDObject* o) override { return Calculate(o); }
  CDDObject* CalculateConnection(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateDomain(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateEditDisplay(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateItemArray(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateMenu(int32_t, CDDObject* o) override { return Calculate(o); }
  bool CalculateMenuValidity(int32_t, CDDMenu*) override { return true; }
  CDDObject* CalculateMethod(int32_t, CDDObject* o) override { return Calculate(o); }
  bool CalculateMethodValidity(int32_t, CDDMethod*) override { return true; }
  // Returns -1 for a null method, an id outside the method range or a missing context, and
  // BI_ABORT when there is no library or the body throws. Otherwise the library's own result is
  // returned. The id becomes the enum value by subtraction: 6 - 2 = 4 is kResetCursor.
  int32_t ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object, bool) override {
    const int32_t id = method ? method->getcDefinition()->getID() : -1;
    if (id < kFirstMethod || id >= kFirstMethod + kMethodCount || !context_) return -1;
    Run run(*context_, access, method->getcDefinition(), object);
    if (!run.Ready()) return BI_ABORT;
    // No exception may leave this call; whatever the library throws becomes an abort.
    try {
      RunBody(run, id - kFirstMethod);
      return run.End();
    } catch (...) {
      return BI_ABORT;
    }
  }
  CDDObject* CalculateProgram(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateRecord(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateRefresh(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateUnit(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateVariable(int32_t, CDDObject* o) override { return Calculate(o); }
  bool CalculateVariableValidity(int32_t, CDDVariable*) override { return true; }
  CDDObject* CalculateVariableList(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateWriteAsOne(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateResponseCodes(int32_t, CDDObject* o) override { return o; }

private:
  // Fills in the attributes according to the object's kind and returns the same object. Initialize
  // uses it as well, so variables have their defaults before the engine asks for them.
  CDDObject* Calculate(CDDObject* object) {
    const CDDDefinition* definition = object ? object->getcDefinition() : nullptr;
    const int32_t id = definition ? definition->getID() : 0;
    // Null objects and ids outside the table are returned untouched, which also keeps the table
    // lookups below in range.
    if (id <= 0 || id > kLastId) return object;
    if (CDDMenu* menu = object->CastToMenu()) {
      menu->putLabel(CStrPP("Logbook"));
      menu->putStyle(ddmsTWindow);
    } else if (CDDMethod* method = object->CastToMethod()) {
      method->putLabel(definition->getName());
      method->putAccess(i_ddmaTOnline);
    } else if (CDDCommand* command = object->CastToCommand()) {
      // Commands are the last range, so this is the message's index, good for kMessages and for
      // the text's id alike.
      const int32_t t = id - kFirstCommand;
      command->putOperation(i_ddcoTRead);
      command->putNumber(kMessages[t].command);
      CDDDataItemList reply;
      CDDDataItem item;
      // The reply is built from the inside out, each part complete before it goes into the next:
      // the item refers to the text, the reply holds the item, transaction 0 holds the reply, and
      // the set holds the transaction.
      item.putReference(CDDReference(*definitions_[kFirstText + t]));
      reply.Add(item);
      CDDTransaction transaction(0);
      transaction.putReply(reply);
      CDDTransactionSet transactions;
      transactions.Add(transaction);
      command->putTransactionSet(transactions);
    } else if (CDDVariable* variable = object->CastToVariable()) {
      const bool integer = id < kFirstText;
      CDDType type(integer ? ddvTInt : ddvTASCII);
      type.putSize(integer ? 2 : kMessageSize);
      // Id 8 gives index 0 and with it the entry count, id 9 the turn number. Texts start empty,
      // and that is what the page shows when the device does not answer.
      if (integer)
        type.putDefaultValue(CDDCommonVariant(static_cast<long>(DefaultOf(id - kFirstInteger))));
      else
        type.putDefaultValue(CDDCommonVariant(""));
      variable->putTypeInfo(type);
      variable->putLabel(definition->getName());
      // Only the texts get read handling; the integers are changed by the methods alone. Both
      // kinds can be written.
      variable->putHandling(ddvhTRead, !integer);
      variable->putHandling(ddvhTWrite, true);
    }
    // Set last, once the attributes of the object's kind are in place.
    object->putAttributesAvailable(true);
    return object;
  }

  IEngineContext* context_ = nullptr;
  std::vector<std::unique_ptr<CDDDefinition>> definitions_;
};

// One element for each id, with the unused id 0 included so that an id can serve directly as the
// index.
uint16_t g_DataCategories[kLastId + 1] = {};

}  // namespace
}  // namespace logbookpackage

// Keeps the entry points visible even when the library is built with hidden symbols; extern "C"
// keeps their names unmangled, so they can be looked up by name.
#define KV_LOGBOOK_PACKAGE_EXPORT __attribute__((visibility("default")))

extern "C" {
// Every call creates a new object; nothing here keeps or deletes it, so it passes to the caller.
KV_LOGBOOK_PACKAGE_EXPORT IPackageInformation* GetInformation() { return new logbookpackage::Information(); }
KV_LOGBOOK_PACKAGE_EXPORT IBRVAttributeCalculation* GetAttributeCalculation() {
  return new logbookpackage::Calculation();
}
// Either pointer may be null and is then skipped. The table is static and stays the package's; the
// count is one more than the last id because of slot 0.
KV_LOGBOOK_PACKAGE_EXPORT void GetAttributeCalcDataCategory(uint16_t** table, int32_t* count) {
  if (table) *table = logbookpackage::g_DataCategories;
  if (count) *count = logbookpackage::kLastId + 1;
}
}
