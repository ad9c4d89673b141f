/*
 * Tests the item catalog that the processing model builds, from its helper functions up to a fully
 * assembled engine. The first tests call the helpers for GSD names, data categories and the
 * content index with hand-made definition sets. PackageCatalogTest then loads a test package by
 * path and reads the result back through the offline and online data sets and through ModelPeer.
 * RegistrationTest swaps the package for an in-process calculation whose Initialize registers
 * items, so each test controls exactly what the catalog receives. The order is build, attach, then
 * initialize; the last test stops between those stages to check the refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/ItemCatalog.h"
#include "ddmodel/engine/tests/DataSetTestSupport.h"
#include "ddmodel/engine/tests/ItemTestEngine.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/engine/tests/TestDefinition.h"
#include "ddmodel/engine/tests/testpackage/TestPackageInternal.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"

using namespace itemtest;

namespace {

// Definitions are keyed by their id, so the list order given here does not identify an entry;
// callers look entries up by id.
CDDDefinitionSet SetOf(std::initializer_list<CDDDefinition> definitions) {
  CDDDefinitionSet set;
  for (const auto& d : definitions) set.Add(d);
  return set;
}

// Flattens a set to its keys in iteration order, so comparisons against a literal vector check the
// order as well as the content.
std::vector<int32_t> IdsOf(const CDDDefinitionSet* set) {
  std::vector<int32_t> ids;
  // The index returns null for an id without an entry. Treating that as an empty list turns a
  // missing entry into a readable mismatch instead of a crash.
  if (set) {
    for (const auto& entry : *set) ids.push_back(entry.first);
  }
  return ids;
}

// ---- GSD names and the engine's own data-category table ----

TEST(GsdVariableName, FixedNamesAndPrefixes) {
  // Two rules are covered: some names must match whole, others are prefixes that may carry a
  // suffix. "_BRVGSD_ChannelSetup7" passes by prefix, while "_BRVGSD_userPrmX" fails because
  // userPrm is a fixed name.
  const struct {
    const char* name;
    bool gsd;
  } cases[] = {
      {"_BRVGSD_SIFlag", true},
      {"_BRVGSD_userPrm", true},
      {"_BRVGSD_MaxModule", true},
      {"_BRVGSD_ChannelSetup", true},
      {"_BRVGSD_ChannelSetup7", true},
      {"_BRVGSD_ChannelProtectionSlot12", true},
      {"_BRVGSD_userPrmX", false},     // a fixed name must match whole
      {"_brvgsd_userPrm", false},      // byte-wise, case matters
      {"_BRVGSD_ChannelSetu", false},  // a prefix cut short
      {"_BRVGSD_", false},
      {"", false},
      {"PRESSURE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGsdVariableName(CStrPP(c.name)), c.gsd) << c.name;
}

// Each definition exercises one rule of the table, whose index is the item id and whose value is
// the category, with 0 for items that get none.
TEST(OwnDataCategoryTable, GsdVariablesGetCategoryThree) {
  const CDDDefinitionSet variables = SetOf({
      Def(1, "_BRVGSD_ChannelSetup1", i_ddoKVariableDef),
      Def(2, "_BRVGSD_userPrm", i_ddoKVariableDef),
      Def(3, "_BRVGSD_userPrmX", i_ddoKVariableDef),
      Def(4, "PRESSURE", i_ddoKVariableDef),
      Def(-30, "_BRVGSD_SIFlag", i_ddoKVariableDef),  // a system variable: the built-in table's
      Def(9, "_BRVGSD_AddTab", i_ddoKVariableDef),    // beyond itemCount + 1 entries
      Def(kMaxOwnDataCategoryId + 1, "_BRVGSD_SlaveType", i_ddoKVariableDef),
  });
  // An item count of 5 asks for 6 entries (0 to 5), but the GSD variable with id 9 extends the
  // table to 10. The id above kMaxOwnDataCategoryId must not extend it, and the negative id has no
  // slot, so neither leaves a trace in the expected vector.
  const std::vector<uint16_t> table = BuildOwnDataCategoryTable(5, &variables);
  ASSERT_EQ(table.size(), 10u);
  const std::vector<uint16_t> expected = {0, 3, 3, 0, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(table, expected);

  // Without variables the table still has its itemCount + 1 entries, here 0 + 1 = 1, holding 0.
  EXPECT_EQ(BuildOwnDataCategoryTable(0, nullptr), std::vector<uint16_t>{0});
}

// The index inverts the contents: input is command to transaction to carried items, output is
// carried item to commands. Commands that appear in no content go to a separate set.
TEST(ContentIndex, CommandsByCarriedItemAndCommandsWithoutContent) {
  const CDDDefinition v1 = Def(1, "V1", i_ddoKVariableDef), v2 = Def(2, "V2", i_ddoKVariableDef);
  const CDDDefinitionSet commands =
      SetOf({Def(10, "C10", i_ddoKCommandDef), Def(11, "C11", i_ddoKCommandDef), Def(12, "C12", i_ddoKCommandDef)});
  CDDDefinitionSetSetSet contents;
  CDDDefinitionSetSet c10;
  c10.Add(0, SetOf({v1, v2}));
  c10.Add(1, SetOf({v2}));  // the same item in a second transaction
  contents.Add(10, c10);
  CDDDefinitionSetSet c12;
  c12.Add(0, SetOf({v1}));
  contents.Add(12, c12);

  CDDDefinitionSet without;
  // The builder returns a raw pointer that the caller must delete, hence the unique_ptr. The set
  // of commands without content is filled through the reference argument.
  std::unique_ptr<CDDDefinitionSetSet> index(BuildContentIndex(commands, contents, without));
  ASSERT_TRUE(index);
  // V1 is carried by C10 and C12, V2 by C10 alone. V2 occurs in two transactions of C10, yet 10 is
  // listed once. C11 has no contents entry, so it ends up in the other set.
  EXPECT_EQ(index->getCount(), 2);
  EXPECT_EQ(IdsOf(index->getItem(1)), (std::vector<int32_t>{10, 12}));
  EXPECT_EQ(IdsOf(index->getItem(2)), (std::vector<int32_t>{10}));
  EXPECT_EQ(IdsOf(&without), (std::vector<int32_t>{11}));
}

// ---- the catalog of the test device package, loaded by path ----

class PackageCatalogTest : public ::testing::Test {
protected:
  // The library path has to be set before InitProcessingModel, which loads the package and builds
  // the catalog. A fatal failure here makes GoogleTest skip the test body, so the tests may rely
  // on a finished catalog.
  void SetUp() override {
    engine.Build();
    engine.hub->SetDeviceLibrary(CStrPP(KV_TEST_PACKAGE_PATH));
    ASSERT_TRUE(engine.hub->InitProcessingModel());
  }
  // Definition hands out an object the caller owns; the result is null when the data set does not
  // know the name, which callers check where that can matter.
  std::unique_ptr<CDDDefinition> Find(IDataSet& dataSet, const char* name) {
    return std::unique_ptr<CDDDefinition>(dataSet.Definition(CStrPP(name)));
  }
  // The name must denote an existing variable with a value: the definition, the object and the
  // cast are all used without a null check.
  int32_t ValueOf(IDataSet& dataSet, const char* name) {
    std::unique_ptr<CDDDefinition> d = Find(dataSet, name);
    std::unique_ptr<CDDObject> o(dataSet.ReadObject(*d));
    return o->CastToVariable()->getValue()->getLong();
  }

  ItemTestEngine engine;
};

// Looks up the same names in both data sets, because the catalog build has to fill each of them.
// The system flag is checked through the sign of the id: built-in items have negative ids, package
// items do not.
TEST_F(PackageCatalogTest, HoldsPackageAndSystemItemsInBothDataSets) {
  const struct {
    const char* name;
    enumDDObjectKind kind;
    bool system;
  } items[] = {
      {"PRESSURE", i_ddoKVariableDef, false},
      {"READ_PRESSURE", i_ddoKCommandDef, false},
      {"MAIN_MENU", i_ddoKMenuDef, false},
      {"__BRV__DynAvailability", i_ddoKVariableDef, true},
      {"__BRV__StaticAvailability", i_ddoKVariableDef, true},
      {"__BRV__DATASETLOCKSTATE", i_ddoKVariableDef, true},
      {"__BRV__CommunicationMenu", i_ddoKMenuDef, true},
      {"__BRV__METHOD_REFRESH_DATASET", i_ddoKMethodDef, true},
  };
  // The casts give both members the common interface type, which the braced list needs in order to
  // deduce one element type.
  for (IDataSet* dataSet : {static_cast<IDataSet*>(&engine.offline), static_cast<IDataSet*>(&engine.online)}) {
    for (const auto& item : items) {
      std::unique_ptr<CDDDefinition> d = Find(*dataSet, item.name);
      ASSERT_TRUE(d) << item.name;
      EXPECT_EQ(d->getKind(), item.kind) << item.name;
      EXPECT_EQ(d->getID() < 0, item.system) << item.name;
    }
  }
  // The catalog's definitions by kind are those of the offline data set.
  std::unique_ptr<CDDDefinition> pressure = Find(engine.offline, "PRESSURE");
  EXPECT_TRUE(ModelPeer(*engine.model).GetVariableDefinitions()->IsInSet(pressure->getID()));
  EXPECT_EQ(ModelPeer(*engine.model).GetCommandDefinitions()->getCount(), 3);
}

TEST_F(PackageCatalogTest, LeavesOfflineUnmodifiedWithAvailabilityTimesAndUnlockedDataSet) {
  EXPECT_FALSE(engine.offline.GetModified());
  // The online times must equal the values held by the two built-in variables, so the numbers are
  // read from the data set rather than written here. The offline data set reports the fixed value
  // -1000 for both.
  EXPECT_EQ(engine.online.GetDynamicAvailability(), ValueOf(engine.offline, "__BRV__DynAvailability"));
  EXPECT_EQ(engine.online.GetStaticAvailability(), ValueOf(engine.offline, "__BRV__StaticAvailability"));
  EXPECT_EQ(engine.offline.GetDynamicAvailability(), -1000);
  EXPECT_EQ(engine.offline.GetStaticAvailability(), -1000);
  EXPECT_EQ(ValueOf(engine.offline, "__BRV__DATASETLOCKSTATE"), 0);
  EXPECT_EQ(ValueOf(engine.online, "__BRV__DATASETLOCKSTATE"), 0);

  // Every offline variable is available.
  for (const char* name : {"PRESSURE", "TAG", "__BRV__DynAvailability"}) {
    EXPECT_TRUE(engine.offline.GetVariableAvailable(*Find(engine.offline, name))) << name;
  }
}

TEST_F(PackageCatalogTest, IndexesTheCommandContents) {
  // Ids are resolved by name at run time, so the test does not depend on the numbers the package
  // assigns to its items.
  auto id = [&](const char* name) { return Find(engine.offline, name)->getID(); };
  ItemTestModel& model = *engine.model;
  // An index entry goes from an item to the commands whose reply or request carries it: PRESSURE
  // leads to READ_PRESSURE, TAG to WRITE_TAG. The lists of commands without content complement
  // this: WRITE_TAG has no reply, and the two read commands have no request.
  EXPECT_EQ(IdsOf(ModelPeer(model).GetReplyIndex()->getItem(id("PRESSURE"))),
            std::vector<int32_t>{id("READ_PRESSURE")});
  EXPECT_EQ(IdsOf(ModelPeer(model).GetRequestIndex()->getItem(id("TAG"))), std::vector<int32_t>{id("WRITE_TAG")});
  EXPECT_EQ(IdsOf(ModelPeer(model).GetCommandsWithoutReply()), std::vector<int32_t>{id("WRITE_TAG")});
  EXPECT_EQ(IdsOf(ModelPeer(model).GetCommandsWithoutRequest()),
            (std::vector<int32_t>{id("READ_PRESSURE"), id("READ_RANGE")}));
  // The dependency list is keyed by the item that is depended on: a change of PRESSURE_UNIT
  // affects PRESSURE.
  EXPECT_EQ(IdsOf(ModelPeer(model).GetDependencyLists()->getItem(id("PRESSURE_UNIT"))),
            std::vector<int32_t>{id("PRESSURE")});
}

TEST_F(PackageCatalogTest, TakesThePackagesDataCategoriesAndInitialisesRelations) {
  EXPECT_TRUE(ModelPeer(*engine.model).IsCategoryTableFromPackage());
  std::unique_ptr<CDDDefinition> counter = Find(engine.offline, "COUNTER"), tag = Find(engine.offline, "TAG");
  // TAG is asked about two categories, so a check that answered true for every category would not
  // pass.
  EXPECT_TRUE(engine.model->CheckDataCategory(counter.get(), 1));
  EXPECT_TRUE(engine.model->CheckDataCategory(tag.get(), 2));
  EXPECT_FALSE(engine.model->CheckDataCategory(tag.get(), 1));

  // The unit relation online, then offline, each passing its unit variable on; the refresh
  // relation evaluated once offline; no unit-table method in this package.
  EXPECT_EQ(engine.model->Calls("GetUnit"),
            (std::vector<std::string>{"GetUnit(0,PRESSURE_UNIT_RELATION)", "GetUnit(1,PRESSURE_UNIT_RELATION)"}));
  EXPECT_EQ(engine.model->Calls("ExecuteUnit"),
            (std::vector<std::string>{"ExecuteUnit(0,PRESSURE_UNIT_RELATION):PRESSURE_UNIT",
                                      "ExecuteUnit(1,PRESSURE_UNIT_RELATION):PRESSURE_UNIT"}));
  EXPECT_EQ(engine.model->Calls("GetRefresh"), std::vector<std::string>{"GetRefresh(1,DAMPING_REFRESH)"});
  EXPECT_TRUE(engine.model->Calls("ExecuteMethod").empty());
}

// The catalog is already bound by SetUp, so binding again, even with the same path, must throw.
// The command count afterwards shows that the refused attempt neither added to the catalog nor
// emptied it.
TEST_F(PackageCatalogTest, IsBuiltOnlyOnce) {
  try {
    engine.model->InitializeAttributeCalculation(CStrPP(KV_TEST_PACKAGE_PATH));
    FAIL() << "a second binding must be refused";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_IDENTIFIER);
  }
  EXPECT_EQ(ModelPeer(*engine.model).GetCommandDefinitions()->getCount(), 3);
}

// ---- registrations of an in-process package ----

class RegistrationTest : public ::testing::Test {
protected:
  // The number is the transaction within the command. Contents are stored per command and then per
  // transaction, so two references with the same pair address the same slot.
  static testpackage::TransactionRefPtr Ref(int32_t number, const CDDDefinition& command) {
    return testpackage::MakeTransactionRef(number, command);
  }

  // A package calculation whose Initialize runs `registrations`.
  PassThroughCalculation* Package(std::function<void(IProcessingModel&)> registrations) {
    // Ownership goes to the caller, who passes the pointer on to StartInProcess, which takes it
    // over. The registrations run later, inside Initialize, so whatever they capture by reference
    // must still be alive then.
    auto* calculation = new PassThroughCalculation();
    calculation->onInitialize = std::move(registrations);
    return calculation;
  }
  // The variable lives on the stack for this call only, so this overload of AddNewDDObject must
  // not keep the pointer.
  static void AddVariable(IProcessingModel& model, int32_t id, const char* name) {
    CDDVariable variable(Def(id, name, i_ddoKVariableDef));
    variable.setTypeInfo(new CDDType(ddvTInt));
    model.AddNewDDObject(&variable);
  }
  static void AddCommand(IProcessingModel& model, int32_t id, const char* name) {
    CDDCommand command(Def(id, name, i_ddoKCommandDef));
    model.AddNewDDObject(&command);
  }

  ItemTestEngine engine;
};

// Contrasts two ways of registering twice. C10 gets two reply contents for the same transaction 0,
// so the second replaces the first; C11 gets request contents for transactions 0 and 1, so both
// stay.
TEST_F(RegistrationTest, LaterContentReplacesEarlierAndCommandsWithoutContentAreListedOnce) {
  const CDDDefinition v1 = Def(1, "V1", i_ddoKVariableDef), v2 = Def(2, "V2", i_ddoKVariableDef);
  const CDDDefinition c10 = Def(10, "C10", i_ddoKCommandDef), c11 = Def(11, "C11", i_ddoKCommandDef);
  ASSERT_TRUE(engine.StartInProcess(Package([&](IProcessingModel& model) {
    AddVariable(model, 1, "V1");
    AddVariable(model, 2, "V2");
    AddCommand(model, 10, "C10");
    AddCommand(model, 11, "C11");
    // C10 never gets a request and C11 never gets a reply, which puts each in exactly one of the
    // lists of commands without content.
    auto r10 = Ref(0, c10), r11a = Ref(0, c11), r11b = Ref(1, c11);
    CDDDefinitionSet first = SetOf({v1}), second = SetOf({v2});
    model.AddCommandReplyContentList(r10.get(), &first);
    model.AddCommandReplyContentList(r10.get(), &second);
    model.AddCommandRequestContentList(r11a.get(), &first);
    model.AddCommandRequestContentList(r11b.get(), &second);
  })));
  ItemTestModel& model = *engine.model;
  EXPECT_EQ(IdsOf(ModelPeer(model).GetReplyContents()->getItem(10)->getItem(0)), std::vector<int32_t>{2});
  // The index has to follow the replacement: V1 was only in the replaced list {V1}, so it has no
  // entry at all, while V2 from the second list leads to C10.
  EXPECT_EQ(ModelPeer(model).GetReplyIndex()->getItem(1), nullptr);
  EXPECT_EQ(IdsOf(ModelPeer(model).GetReplyIndex()->getItem(2)), std::vector<int32_t>{10});
  EXPECT_EQ(IdsOf(ModelPeer(model).GetCommandsWithoutReply()), std::vector<int32_t>{11});
  EXPECT_EQ(IdsOf(ModelPeer(model).GetCommandsWithoutRequest()), std::vector<int32_t>{10});
  EXPECT_EQ(IdsOf(ModelPeer(model).GetRequestIndex()->getItem(1)), std::vector<int32_t>{11});
}

// Items handed over (the online data set keeps the object) are held as copied ones are, in both
// data sets, through the catalog build.
TEST_F(RegistrationTest, HandedOverItemsAreHeldAsCopiedOnes) {
  // Builds identical items for both runs, so the way of registering them is the only difference
  // between the two engines.
  const auto items = [](IProcessingModel& model, bool handOver) {
    std::unique_ptr<CDDObject> objects[3];
    auto variable = std::make_unique<CDDVariable>(Def(1, "V1", i_ddoKVariableDef));
    variable->setTypeInfo(new CDDType(ddvTInt));
    variable->putValue(CDDCommonVariant(4L));
    objects[0] = std::move(variable);
    auto array = std::make_unique<CDDArray>(Def(2, "ARR", i_ddoKArrayDef));
    array->putNumberOfElements(2);
    objects[1] = std::move(array);
    objects[2] = std::make_unique<CDDCommand>(Def(10, "C10", i_ddoKCommandDef));
    for (std::unique_ptr<CDDObject>& object : objects) {
      // The cast reaches the overload that takes a unique_ptr, called here on the concrete model.
      // In the other branch the local array keeps ownership and deletes the objects after they
      // were registered.
      if (handOver)
        static_cast<CProcessingModel&>(model).AddNewDDObject(std::move(object));
      else
        model.AddNewDDObject(object.get());
    }
  };
  ItemTestEngine handedOver;
  ASSERT_TRUE(engine.StartInProcess(Package([&](IProcessingModel& model) { items(model, false); })));
  ASSERT_TRUE(handedOver.StartInProcess(Package([&](IProcessingModel& model) { items(model, true); })));
  // One variable with a value, one array and one command are compared by their descriptions, data
  // set by data set, with the copying engine as the reference.
  const std::vector<int32_t> ids{1, 2, 10};
  EXPECT_EQ(DescribeHeld(handedOver.offline, ids), DescribeHeld(engine.offline, ids));
  EXPECT_EQ(DescribeHeld(handedOver.online, ids), DescribeHeld(engine.online, ids));
  EXPECT_NE(handedOver.online.FindStoredObjectById(1), nullptr);
}

// The package supplies no category table here, so the model has to derive one from the registered
// variable names. The third name adds one letter to a fixed name and must stay outside category 3.
TEST_F(RegistrationTest, WithoutPackageTableTheEngineBuildsItsOwn) {
  ASSERT_TRUE(engine.StartInProcess(Package([&](IProcessingModel& model) {
    AddVariable(model, 1, "_BRVGSD_ChannelSetup3");
    AddVariable(model, 2, "_BRVGSD_userPrm");
    AddVariable(model, 3, "_BRVGSD_userPrmA");
  })));
  EXPECT_FALSE(ModelPeer(*engine.model).IsCategoryTableFromPackage());
  const struct {
    int32_t id;
    const char* name;
    bool category3;
  } cases[] = {{1, "_BRVGSD_ChannelSetup3", true}, {2, "_BRVGSD_userPrm", true}, {3, "_BRVGSD_userPrmA", false}};
  for (const auto& c : cases) {
    CDDDefinition d = Def(c.id, c.name, i_ddoKVariableDef);
    EXPECT_EQ(engine.model->CheckDataCategory(&d, 3), c.category3) << c.name;
  }
}

TEST_F(RegistrationTest, RunsTheUnitTableMethodWhenThePackageHasOne) {
  ASSERT_TRUE(engine.StartInProcess(Package([&](IProcessingModel& model) {
    CDDMethod method(Def(5, "__BRV__init_unit_table", i_ddoKMethodDef));
    model.AddNewDDObject(&method);
  })));
  // The method object first, then its run (which may look the method up again).
  const std::vector<std::string> calls = engine.model->Calls("GetMethod(1,__BRV__init_unit_table)");
  // Guards the search below: without a recorded GetMethod call there would be no order to compare.
  ASSERT_FALSE(calls.empty());
  const std::vector<std::string>& all = engine.model->calls;
  const auto firstGet = std::find(all.begin(), all.end(), "GetMethod(1,__BRV__init_unit_table)");
  const auto run = std::find(all.begin(), all.end(), "ExecuteMethod(1,__BRV__init_unit_table)");
  // Both iterators come from the same recorded vector, so comparing them compares call order. A
  // missing run would leave its iterator at end() and still satisfy this, which is why the next
  // expectation demands exactly one run.
  EXPECT_LT(firstGet, run);
  EXPECT_EQ(engine.model->Calls("ExecuteMethod"), std::vector<std::string>{"ExecuteMethod(1,__BRV__init_unit_table)"});
  // Running the initialisation method must not leave the offline data set marked as modified.
  EXPECT_FALSE(engine.offline.GetModified());
}

// The reread set of a unit relation may mix kinds. Evaluating an array or a record through
// GetVariable would be the wrong kind of access, so the test looks at the recorded calls as well
// as at the stored result.
TEST_F(RegistrationTest, UnitRelationsTakeArraysAndRecordsInTheirRereadSet) {
  const CDDDefinition unitVariable = Def(1, "UNIT_VAR", i_ddoKVariableDef), level = Def(2, "LEVEL", i_ddoKVariableDef),
                      table = Def(3, "TABLE", i_ddoKArrayDef), range = Def(4, "RANGE", i_ddoKRecordDef),
                      relation = Def(5, "UNIT_REL", i_ddoKUnitDef);
  ASSERT_TRUE(engine.StartInProcess(Package([&](IProcessingModel& model) {
    AddVariable(model, 1, "UNIT_VAR");
    AddVariable(model, 2, "LEVEL");
    CDDArray array(table);
    CDDVariable element(Def(6, "ELEMENT", i_ddoKVariableDef));
    element.setTypeInfo(new CDDType(ddvTFloat));
    array.putTypeVariable(element);
    array.putNumberOfElements(2);
    model.AddNewDDObject(&array);
    CDDRecord record;
    record.putDefinition(range);
    model.AddNewDDObject(&record);
    CDDUnit unit(relation);
    unit.putUnit(unitVariable);
    CDDVariableDefinitionSet reread;
    // One member of each kind: a variable, an array and a record. UNIT_VAR stays out of the set
    // because it is the unit itself, set by putUnit.
    for (const CDDDefinition* member : {&level, &table, &range}) reread.Add(*member);
    unit.putReread(reread);
    model.AddNewDDObject(&unit);
  })));
  // Variables are evaluated as variables; the array and the record never as one.
  for (const char* call : {"GetVariable(0,LEVEL)", "GetVariable(1,LEVEL)"})
    EXPECT_FALSE(engine.model->Calls(call).empty()) << call;
  EXPECT_TRUE(engine.model->Calls("GetVariable(0,TABLE)").empty());
  EXPECT_TRUE(engine.model->Calls("GetVariable(0,RANGE)").empty());
  // Access 0 is the online data set and 1 the offline one. The relation runs once in each, and the
  // part after the colon is the unit variable passed along.
  EXPECT_EQ(engine.model->Calls("ExecuteUnit"),
            (std::vector<std::string>{"ExecuteUnit(0,UNIT_REL):UNIT_VAR", "ExecuteUnit(1,UNIT_REL):UNIT_VAR"}));
  // The relation ran in both data sets: the variable and the array know their unit variable.
  for (IDataSet* dataSet : {static_cast<IDataSet*>(&engine.online), static_cast<IDataSet*>(&engine.offline)}) {
    for (const CDDDefinition* target : {&level, &table}) {
      // ReadObject returns an object the caller owns. CastToObjectVariable accepts both the
      // variable and the array, so one check serves the two targets.
      std::unique_ptr<CDDObject> stored(dataSet->ReadObject(*target));
      ASSERT_TRUE(stored && stored->CastToObjectVariable()) << target->getName().str();
      const CDDDefinition* unitOf = stored->CastToObjectVariable()->getcUnitVariable();
      ASSERT_NE(unitOf, nullptr) << target->getName().str();
      EXPECT_EQ(unitOf->getID(), 1);
    }
  }
}

// Unlike command contents, where a later list replaces the earlier one, a dependency list may be
// registered only once per item. The error comes from the underlying set's unique-key check and
// travels out of Initialize through StartInProcess to the test.
TEST_F(RegistrationTest, SecondDependencyListOfAnItemIsRefused) {
  try {
    engine.StartInProcess(Package([&](IProcessingModel& model) {
      CDDDefinition item = Def(1, "V1", i_ddoKVariableDef);
      CDDDefinitionSet list = SetOf({Def(2, "V2", i_ddoKVariableDef)});
      model.AddAttributeDependencyList(&item, &list);
      model.AddAttributeDependencyList(&item, &list);
    }));
    FAIL() << "a second list must be refused";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
    EXPECT_EQ(e.getErrorSource().str(), "DDCommonSet.Add");
    EXPECT_EQ(e.getErrorDescription().str(), "Set Required unique key value!");
  }
}

// Walks the model through two incomplete stages. After Build alone it has no hub and refuses every
// registration; once attached but without a catalog, it refuses those that need the catalog, with
// a different error code.
TEST_F(RegistrationTest, RegistrationsBeforeTheCatalogOrTheHubAreRefused) {
  engine.Build();
  CDDDefinition command = Def(10, "C10", i_ddoKCommandDef), item = Def(1, "V1", i_ddoKVariableDef);
  auto ref = Ref(0, command);
  CDDDefinitionSet list = SetOf({item});
  CDDVariable variable(item);
  const struct {
    const char* name;
    std::function<void(CProcessingModel&)> call;
    bool needsCatalog;
  } cases[] = {
      {"AddNewDDObject", [&](CProcessingModel& m) { m.AddNewDDObject(&variable); }, false},
      {"AddCommandRequestContentList", [&](CProcessingModel& m) { m.AddCommandRequestContentList(ref.get(), &list); },
       true},
      {"AddCommandReplyContentList", [&](CProcessingModel& m) { m.AddCommandReplyContentList(ref.get(), &list); },
       true},
      {"AddAttributeDependencyList", [&](CProcessingModel& m) { m.AddAttributeDependencyList(&item, &list); }, true},
  };
  const std::string text = "Object of type \"CProcessingModel\" is not yet initialized for processing call of \"";
  // The message ends with the name of the refused call, for example AddNewDDObject followed by a
  // quote and an exclamation mark. ADD_FAILURE is not fatal, so the remaining cases are still
  // checked.
  auto expectRefused = [&](const char* name, const std::function<void(CProcessingModel&)>& call, uint32_t code) {
    try {
      call(*engine.model);
      ADD_FAILURE() << name << " must be refused";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), code) << name;
      EXPECT_EQ(e.getErrorSource().str(), kDdEngineErrorSource);
      EXPECT_EQ(e.getErrorDescription().str(), text + name + "\"!");
    }
  };
  // This loop has to run before the attach below, since it depends on the model not yet being
  // connected to a hub.
  for (const auto& c : cases) expectRefused(c.name, c.call, DD_ENGINE_E_NOT_INITIALIZED);
  engine.AttachWithoutLibrary();
  for (const auto& c : cases) {
    // AddNewDDObject is left out at this stage because it does not depend on the catalog.
    if (c.needsCatalog) expectRefused(c.name, c.call, DD_ENGINE_E_NO_EXPORT);
  }
}

}  // namespace
