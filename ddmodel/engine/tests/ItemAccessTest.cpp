/*
 * Runs the item getters of the processing model against an engine started in process and checks
 * how an item is evaluated, stored, shown and locked. A recording calculation stands around the
 * one from the test package; it writes each call to a log and offers hooks through which a test
 * can look at the engine, call back into it or throw in the middle of an evaluation. The tests
 * then compare that log, the objects shown by the GUI, the trace lines and the state of the
 * offline and online data sets. Start has to run before a test uses the model of the fixture,
 * because it creates the recorder and adds the extra items. Objects returned by the getters belong
 * to the caller, hence the unique_ptr or delete around the calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/tests/ItemTestEngine.h"
#include "ddmodel/engine/tests/testpackage/TestPackage.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"

using namespace itemtest;

namespace {

// Items the test package lacks, added to both data sets after the catalog is built.
constexpr int32_t kCollectionId = 101, kItemArrayId = 102, kConnectionId = 103, kUnitArrayId = 104;

class ItemAccessTest : public ::testing::Test {
protected:
  // Has to stay a void function, since ASSERT_TRUE leaves it with a plain return. Tracing is
  // switched on before the engine starts and only on request; the tests that read trace lines pass
  // true.
  void Start(bool trace = false) {
    if (trace) engine.TraceOn(0);
    recorder = new RecordingCalculation(testpackage::CreateCalculation());
    recorder->log = &log;
    ASSERT_TRUE(engine.StartInProcess(recorder));
    // The extra items refer to catalog items by name, so they can be added only once the engine
    // has started.
    AddExtraItems();
    // What startup and the added items recorded is dropped here, so the counts in the tests begin
    // at zero.
    log.clear();
    engine.gui.shown.clear();
  }
  // Looks the name up in the offline data set, also for tests that work online. An unknown name
  // yields a definition with id 999 and undefined kind instead of a failure, which lets the
  // refusal test hand a missing item to a getter.
  CDDDefinition Def(const char* name) {
    std::unique_ptr<CDDDefinition> d(engine.offline.Definition(CStrPP(name)));
    return d ? *d : CDDDefinition(999, CStrPP(name), i_ddoKUndefined);
  }
  int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }
  // Counts ShowObject calls only; other GUI operations recorded for the same name are left out.
  int Shown(const std::string& name) const {
    return static_cast<int>(std::count_if(engine.gui.shown.begin(), engine.gui.shown.end(), [&](const auto& s) {
      return s.operation == "ShowObject" && s.name == name;
    }));
  }
  void AddExtraItems() {
    CDDCollection collection(CDDDefinition(kCollectionId, CStrPP("COLL"), i_ddoKCollectionDef));
    CDDMemberSet members;
    CDDMember member(CStrPP("M1"));
    member.putDefinition(Def("READ_PRESSURE"));
    members.Add(member);
    collection.putMemberSet(members);
    engine.model->AddNewDDObject(&collection);

    CDDItemArray itemArray(CDDDefinition(kItemArrayId, CStrPP("IA"), i_ddoKItemArrayDef));
    // Index 3 is the only element, given both as key and inside the element. The element test
    // reads 3 as present and 7 as missing.
    itemArray.putItem(3, CDDElement(3, Def("MAIN_MENU")));
    engine.model->AddNewDDObject(&itemArray);

    CDDConnection connection(CDDDefinition(kConnectionId, CStrPP("CONN"), i_ddoKConnectionDef));
    engine.model->AddNewDDObject(&connection);

    CDDArray array(CDDDefinition(kUnitArrayId, CStrPP("UNIT_ARRAY"), i_ddoKArrayDef));
    array.putUnitVariable(Def("PRESSURE_UNIT"));
    engine.model->AddNewDDObject(&array);
  }

  ItemTestEngine engine;
  RecordingCalculation* recorder = nullptr;  // owned by the model
  std::vector<std::string> log;
};

using GetFunction = std::function<CDDObject*(CProcessingModel&, int32_t, CDDDefinition*)>;

// One row per getter, so that a test can run the same checks over getters with different return
// types. The caller owns the object that get returns.
struct GetterCase {
  const char* operation;
  GetFunction get;
  const char* calculation;  // the calculation's record
};

// GetCommand and GetSafeCommand share the record CalculateCommand, so a test that counts
// evaluations must give the two different items or the counts would add up.
std::vector<GetterCase> Getters() {
  return {
      {"GetCommand", [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetCommand(a, d); },
       "CalculateCommand"},
      {"GetSafeCommand",
       [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetSafeCommand(a, d); },
       "CalculateCommand"},
      {"GetMenu", [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetMenu(a, d); },
       "CalculateMenu"},
      {"GetEditDispaly",
       [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetEditDispaly(a, d); },
       "CalculateEditDisplay"},
      {"GetCollection",
       [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetCollection(a, d); },
       "CalculateCollection"},
      {"GetItemArray",
       [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetItemArray(a, d); },
       "CalculateItemArray"},
      {"GetConnection",
       [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetConnection(a, d); },
       "CalculateConnection"},
      {"GetBlock", [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetBlock(a, d); },
       "CalculateBlock"},
      {"GetDomain", [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetDomain(a, d); },
       "CalculateDomain"},
      {"GetArray", [](CProcessingModel& m, int32_t a, CDDDefinition* d) -> CDDObject* { return m.GetArray(a, d); },
       "CalculateArray"},
  };
}

// The operation must be one of the names in Getters(), as the search result is dereferenced
// directly. The table is static, which keeps the returned reference valid after the call.
const GetterCase& FindGetter(const char* operation) {
  static const std::vector<GetterCase> all = Getters();
  return *std::find_if(all.begin(), all.end(),
                       [&](const GetterCase& c) { return std::string(c.operation) == operation; });
}

// ---- the lazy evaluation pattern ----

TEST_F(ItemAccessTest, EvaluatesOnceStoresAndShowsThenAnswersFromTheDataSet) {
  Start();
  const struct {
    const char* operation;
    const char* item;
    int32_t access;
  } cases[] = {
      {"GetCommand", "READ_PRESSURE", DD_ACCESS_OFFLINE}, {"GetSafeCommand", "WRITE_TAG", DD_ACCESS_ONLINE},
      {"GetMenu", "MAIN_MENU", DD_ACCESS_ONLINE},         {"GetEditDispaly", "EDIT_RANGE", DD_ACCESS_OFFLINE},
      {"GetCollection", "COLL", DD_ACCESS_OFFLINE},       {"GetItemArray", "IA", DD_ACCESS_ONLINE},
      {"GetConnection", "CONN", DD_ACCESS_OFFLINE},
  };
  // The log is not cleared between the cases. The counts of 1 hold because each case uses an item
  // of its own. The last check reaches the other data set with 1 - access, which relies on the two
  // access constants being 0 and 1.
  for (const auto& c : cases) {
    const GetterCase& getter = FindGetter(c.operation);
    CDDDefinition d = Def(c.item);
    const std::string record = std::string(getter.calculation) + ":" + c.item;
    IDataSet& dataSet = *engine.hub->GetDataSet(c.access);

    std::unique_ptr<CDDObject> first(getter.get(*engine.model, c.access, &d));
    ASSERT_TRUE(first) << c.operation;
    EXPECT_TRUE(first->getAttributesAvailable()) << c.operation;
    EXPECT_TRUE(dataSet.GetAttributesAvailable(d)) << c.operation;
    EXPECT_FALSE(dataSet.IsDefinitionLocked(d)) << c.operation;
    EXPECT_EQ(Count(record), 1) << c.operation;
    EXPECT_EQ(Shown(c.item), 1) << c.operation;

    // The second get must return an equal object while both counts stay at 1. A second evaluation
    // would raise the calculation count to 2, and a second display the shown count.
    std::unique_ptr<CDDObject> second(getter.get(*engine.model, c.access, &d));
    EXPECT_TRUE(*second == *first) << c.operation;
    EXPECT_EQ(Count(record), 1) << c.operation << ": evaluated again";
    EXPECT_EQ(Shown(c.item), 1) << c.operation;

    // The other data set evaluates on its own.
    EXPECT_FALSE(engine.hub->GetDataSet(1 - c.access)->GetAttributesAvailable(d)) << c.operation;
  }
}

TEST_F(ItemAccessTest, PackageCalculatesFirstAndTheStandardCalculationLast) {
  Start();
  // Starts with a non-empty text so that the length check below also fails if the hook never ran:
  // "unset" has length 5, the label expected in the hook has length 0.
  CStrPP labelSeenByPackage("unset");
  recorder->onCalculate = [&](const std::string& operation, CDDObject* object) {
    if (operation == "CalculateMenu") labelSeenByPackage = object->CastToMenu()->getLabel();
  };
  CDDDefinition d = Def("__BRV__CommunicationMenu");
  std::unique_ptr<CDDMenu> menu(engine.model->GetMenu(DD_ACCESS_OFFLINE, &d));
  EXPECT_EQ(Count("CalculateMenu:__BRV__CommunicationMenu"), 1);
  EXPECT_EQ(labelSeenByPackage.Len(), 0);  // the bare system item reached the package
  EXPECT_GT(menu->getLabel().Len(), 0);    // the standard calculation filled it in afterwards
  EXPECT_EQ(menu->getAccess(), i_ddmaTOffline);
}

TEST_F(ItemAccessTest, MenuThatIsNotValidKeepsItsStoredAttributes) {
  Start();
  recorder->menuValidity = [](CDDMenu*) { return false; };
  CDDDefinition d = Def("MAIN_MENU");
  std::unique_ptr<CDDMenu> menu(engine.model->GetMenu(DD_ACCESS_OFFLINE, &d));
  EXPECT_FALSE(menu->getValidity());
  EXPECT_EQ(menu->getAccess(), i_ddmaTOffline);
  EXPECT_EQ(menu->getLabel().Len(), 0);
  EXPECT_EQ(Count("CalculateMenu:MAIN_MENU"), 0);
  // The refused menu still counts as evaluated and is stored, although CalculateMenu was not
  // called for it.
  EXPECT_TRUE(engine.offline.GetAttributesAvailable(d));
}

TEST_F(ItemAccessTest, MenuValidityIsAnsweredWithoutStoringOrShowing) {
  Start();
  bool answer = false;
  recorder->menuValidity = [&](CDDMenu*) { return answer; };
  CDDDefinition d = Def("MAIN_MENU");
  // False comes first, then true for the same menu. An answer kept from the first call would make
  // the second comparison fail, and the count of 2 confirms that the calculation was asked both
  // times.
  for (const bool valid : {false, true}) {
    answer = valid;
    EXPECT_EQ(engine.model->GetMenuValidity(DD_ACCESS_ONLINE, &d), valid);
  }
  EXPECT_EQ(Count("CalculateMenuValidity:MAIN_MENU"), 2);
  EXPECT_FALSE(engine.online.GetAttributesAvailable(d));
  EXPECT_EQ(Shown("MAIN_MENU"), 0);
}

TEST_F(ItemAccessTest, SafeCommandSilencesTheErrorReporterWhileCalculating) {
  Start();
  std::vector<bool> silentDuring;
  recorder->onCalculate = [&](const std::string&, CDDObject*) { silentDuring.push_back(engine.reporter.silent); };
  CDDDefinition read = Def("READ_PRESSURE"), write = Def("WRITE_TAG");
  // Runs once from a reporter that speaks and once from one already silent, so restoring the
  // earlier state is told apart from simply switching silence off. The first pass evaluates
  // WRITE_TAG offline, the second READ_PRESSURE online. Neither is stored yet in that data set, so
  // the hook runs in both passes.
  for (const bool before : {false, true}) {
    engine.reporter.silent = before;
    std::unique_ptr<CDDCommand>(
        engine.model->GetSafeCommand(before ? DD_ACCESS_ONLINE : DD_ACCESS_OFFLINE, before ? &read : &write));
    EXPECT_EQ(engine.reporter.silent, before);
  }
  EXPECT_EQ(silentDuring, (std::vector<bool>{true, true}));

  // GetCommand leaves the reporter as it is.
  silentDuring.clear();
  engine.reporter.silent = false;
  // READ_PRESSURE was evaluated online only, so this offline get still calculates and the hook
  // adds exactly one entry.
  std::unique_ptr<CDDCommand>(engine.model->GetCommand(DD_ACCESS_OFFLINE, &read));
  EXPECT_EQ(silentDuring, std::vector<bool>{false});
}

// ---- re-entry and failures ----

TEST_F(ItemAccessTest, NestedGetOfTheItemUnderEvaluationReturnsTheStoredCopy) {
  Start(/*trace=*/true);
  std::unique_ptr<CDDObject> nested;
  // Asks for the same command from inside its own calculation, while the outer call holds the
  // lock. The test on nested limits this to one inner call.
  recorder->onCalculate = [&](const std::string& operation, CDDObject* object) {
    if (operation == "CalculateCommand" && !nested)
      nested.reset(engine.model->GetCommand(DD_ACCESS_ONLINE, object->getDefinition()));
  };
  CDDDefinition d = Def("READ_PRESSURE");
  std::unique_ptr<CDDCommand> command(engine.model->GetCommand(DD_ACCESS_ONLINE, &d));
  ASSERT_TRUE(nested);
  // The inner call returns the object as stored before the evaluation, so its attributes are not
  // yet available, while the outer result is complete. A count of 1 shows that the inner call
  // started no second calculation.
  EXPECT_FALSE(nested->getAttributesAvailable());
  EXPECT_TRUE(command->getAttributesAvailable());
  EXPECT_EQ(Count("CalculateCommand:READ_PRESSURE"), 1);

  // The nested call left at its "lock refused" return, the outer one after the evaluation.
  const auto& lines = engine.tracer.lines;
  const auto inner = std::find(lines.begin(), lines.end(), "Release:GetCommand: Exit(2)");
  const auto outer = std::find(lines.begin(), lines.end(), "Release:GetCommand: Exit(3)");
  ASSERT_NE(inner, lines.end());
  ASSERT_NE(outer, lines.end());
  EXPECT_LT(inner, outer);
  // Depth 0 means that method entries and exits balance, also on the early return of the inner
  // call.
  EXPECT_EQ(engine.tracer.depth, 0);
}

TEST_F(ItemAccessTest, FailedCalculationReleasesTheLockAndStoresNothing) {
  Start(/*trace=*/true);
  bool fail = true;
  // Throws from within the calculation, that is, after the getter has locked the definition. The
  // lock must be released on this path too, or the retry below would be answered like the nested
  // call above, with attributes not available.
  recorder->onCalculate = [&](const std::string&, CDDObject*) {
    if (fail) throw ECommonException(DD_E_FAIL, CStrPP("package"), CStrPP("calculation failed"));
  };
  CDDDefinition d = Def("READ_PRESSURE");
  EXPECT_THROW(delete engine.model->GetCommand(DD_ACCESS_OFFLINE, &d), ECommonException);
  EXPECT_FALSE(engine.offline.IsDefinitionLocked(d));
  EXPECT_FALSE(engine.offline.GetAttributesAvailable(d));
  EXPECT_NE(std::find(engine.tracer.lines.begin(), engine.tracer.lines.end(), "Stack:Method left unexpected!"),
            engine.tracer.lines.end());

  fail = false;
  std::unique_ptr<CDDCommand> command(engine.model->GetCommand(DD_ACCESS_OFFLINE, &d));
  EXPECT_TRUE(command->getAttributesAvailable());
  // The failed attempt counts as well, since the call is logged although the hook throws: one
  // record from the failure and one from the retry.
  EXPECT_EQ(Count("CalculateCommand:READ_PRESSURE"), 2);
}

// Covers the ten getters, mostly with an item of another kind, such as the item array IA requested
// as a collection. A missing item and a wrong kind give the same error number and text, so a
// caller cannot tell them apart.
TEST_F(ItemAccessTest, MissingItemOrItemOfAnotherKindIsRefused) {
  Start();
  const struct {
    const char* operation;
    const char* item;
    const char* kindWord;
  } cases[] = {
      {"GetCommand", "PRESSURE", "COMMAND"},  {"GetSafeCommand", "MAIN_MENU", "COMMAND"},
      {"GetMenu", "READ_PRESSURE", "MENU"},   {"GetEditDispaly", "NOT_THERE", "EDIT_DISPLAY"},
      {"GetCollection", "IA", "COLLECTION"},  {"GetItemArray", "COLL", "ITEM_ARRAY"},
      {"GetConnection", "TAG", "CONNECTION"}, {"GetBlock", "MAIN_MENU", "BLOCK"},
      {"GetDomain", "PRESSURE", "DOMAIN"},    {"GetArray", "RANGE_RECORD", "ARRAY"},
  };
  for (const auto& c : cases) {
    CDDDefinition d = Def(c.item);
    try {
      std::unique_ptr<CDDObject>(FindGetter(c.operation).get(*engine.model, DD_ACCESS_OFFLINE, &d));
      ADD_FAILURE() << c.operation << " of " << c.item << " must be refused";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_FOUND) << c.operation;
      EXPECT_EQ(e.getErrorSource().str(), kDdEngineErrorSource);
      EXPECT_EQ(e.getErrorDescription().str(),
                std::string("\"") + c.item + " is not of type \"" + c.kindWord + "\" or is not existent!");
    }
    EXPECT_FALSE(engine.offline.IsDefinitionLocked(d)) << c.operation;
  }
  CDDDefinition variable = Def("PRESSURE");
  EXPECT_THROW(engine.model->GetMenuValidity(DD_ACCESS_OFFLINE, &variable), ECommonException);
  EXPECT_THROW(delete engine.model->GetCommand(DD_ACCESS_OFFLINE, nullptr), ECommonException);
}

// The model here is created without Start and has no context. The definition is of the command
// kind for each getter, so GetMenu and the others must report the missing context before they look
// at the kind. The text names the operation called, which means GetSafeCommand has to report
// itself and not GetCommand.
TEST_F(ItemAccessTest, GettersNeedTheEngineContext) {
  ItemTestModel model;
  CDDDefinition d(1, CStrPP("X"), i_ddoKCommandDef);
  for (const auto& c : Getters()) {
    try {
      std::unique_ptr<CDDObject>(c.get(model, DD_ACCESS_OFFLINE, &d));
      ADD_FAILURE() << c.operation;
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED) << c.operation;
      EXPECT_EQ(e.getErrorDescription().str(),
                std::string("Object of type \"CProcessingModel\" is not yet initialized for processing call of \"") +
                    c.operation + "\"!");
    }
  }
}

// ---- members, elements and arrays ----

TEST_F(ItemAccessTest, CollectionMemberAndItemArrayElementAreEvaluatedByTheirKind) {
  Start();
  CDDDefinition coll = Def("COLL"), ia = Def("IA");
  std::unique_ptr<CDDCollection> collection(engine.model->GetCollection(DD_ACCESS_OFFLINE, &coll));
  std::unique_ptr<CDDItemArray> itemArray(engine.model->GetItemArray(DD_ACCESS_OFFLINE, &ia));

  std::unique_ptr<CDDObject> member(
      engine.model->GetCollectionMember(DD_ACCESS_OFFLINE, collection.get(), CStrPP("M1")));
  ASSERT_TRUE(member && member->CastToCommand());
  EXPECT_TRUE(member->getAttributesAvailable());
  std::unique_ptr<CDDObject> element(engine.model->GetItemArrayElement(DD_ACCESS_OFFLINE, itemArray.get(), 3));
  ASSERT_TRUE(element && element->CastToMenu());
  EXPECT_TRUE(element->getAttributesAvailable());

  // The text shows how the missing part was addressed: a dot before a member name, brackets around
  // an index. A null item array is refused with the same error, and its name is left empty, which
  // gives "[3]".
  const struct {
    std::function<CDDObject*()> call;
    const char* text;
  } missing[] = {
      {[&] { return engine.model->GetCollectionMember(DD_ACCESS_OFFLINE, collection.get(), CStrPP("M2")); },
       "\"COLL.M2\" is not existent!"},
      {[&] { return engine.model->GetItemArrayElement(DD_ACCESS_OFFLINE, itemArray.get(), 7); },
       "\"IA[7]\" is not existent!"},
      {[&] { return engine.model->GetItemArrayElement(DD_ACCESS_OFFLINE, nullptr, 3); }, "\"[3]\" is not existent!"},
  };
  for (const auto& c : missing) {
    try {
      std::unique_ptr<CDDObject>(c.call());
      ADD_FAILURE() << c.text;
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NO_MEMBER);
      EXPECT_EQ(e.getErrorSource().str(), kDdEngineErrorSource);
      EXPECT_EQ(e.getErrorDescription().str(), c.text);
    }
  }
}

TEST_F(ItemAccessTest, ArrayTakesTheUnitTextOfItsUnitVariableIntoTheReturnedCopyOnly) {
  Start();
  CDDDefinition array = Def("UNIT_ARRAY"), unit = Def("PRESSURE_UNIT");
  // Makes the unit variable unavailable so that the array has something to take over: the returned
  // array must then be unavailable too.
  engine.online.SetVariableAvailable(false, &unit);
  std::unique_ptr<CDDVariable> unitVariable(engine.model->GetVariable(DD_ACCESS_ONLINE, &unit));
  ASSERT_FALSE(unitVariable->getAvailable());

  std::unique_ptr<CDDArray> result(engine.model->GetArray(DD_ACCESS_ONLINE, &array));
  EXPECT_FALSE(result->getAvailable());
  EXPECT_EQ(result->getVariableUnit().str(), unitVariable->getDisplayString().str());
  // Without this check the comparison above would also pass if both texts were empty.
  EXPECT_GT(result->getVariableUnit().Len(), 0);
  EXPECT_EQ(Shown("UNIT_ARRAY"), 1);
  EXPECT_FALSE(engine.online.IsDefinitionLocked(array));

  // Reads the array back past the getter. The stored object is marked as evaluated but has no unit
  // text, so the text has to be fetched for the returned copy and must not be expected in the data
  // set.
  std::unique_ptr<CDDObject> stored(engine.online.ReadObject(array));
  EXPECT_EQ(stored->CastToArray()->getVariableUnit().Len(), 0);
  EXPECT_TRUE(stored->getAttributesAvailable());
}

}  // namespace
