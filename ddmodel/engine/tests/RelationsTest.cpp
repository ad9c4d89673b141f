// Refresh and unit relations of the processing model, pending relations and the conversion of
// values to a new unit, on a small in-test device: a unit variable whose text gives the unit of a
// float, an integer and an array, and a refresh relation that rereads the float.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/tests/ItemTestEngine.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/engine/tests/testpackage/TestPackageEngine.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDType.h"

namespace {

// RegisterItems hands the items to the model while it initializes, and the fixture then adds the
// array to the unit relation already stored in each data set. Most tests write a new unit text or
// trigger value to the status, run relations through the model or its test peer, and compare the
// stored values, unit texts and availability. Where a definition lock blocks a relation or its
// target, the postponed work is looked up among the pending relations. The later tests call the
// unit conversion directly on variables outside any data set, which isolates its rules from the
// relations. The last ones use a model that was never initialized and an engine with a device
// option set.
enum : int32_t {
  kUnitVar = 1,
  kPressure = 2,
  kCount = 3,
  kTable = 4,
  kElement = 5,
  kUnitRelation = 6,
  kDamping = 7,
  kDampingRefresh = 8,
};

// Registered items and the relations that refer to them share these definitions. An unknown id
// gives a default-constructed one.
CDDDefinition Def(int32_t id) {
  switch (id) {
    case kUnitVar: return CDDDefinition(id, CStrPP("UNIT_VAR"), i_ddoKVariableDef);
    case kPressure: return CDDDefinition(id, CStrPP("PRESSURE"), i_ddoKVariableDef);
    case kCount: return CDDDefinition(id, CStrPP("COUNT"), i_ddoKVariableDef);
    case kTable: return CDDDefinition(id, CStrPP("TABLE"), i_ddoKArrayDef);
    case kElement: return CDDDefinition(id, CStrPP("ELEMENT"), i_ddoKVariableDef);
    case kUnitRelation: return CDDDefinition(id, CStrPP("UNIT_RELATION"), i_ddoKUnitDef);
    case kDamping: return CDDDefinition(id, CStrPP("DAMPING"), i_ddoKVariableDef);
    case kDampingRefresh: return CDDDefinition(id, CStrPP("DAMPING_REFRESH"), i_ddoKRefreshDef);
    default: return CDDDefinition();
  }
}

CDDVariableDefinitionSet Set(std::initializer_list<int32_t> ids) {
  CDDVariableDefinitionSet set;
  for (int32_t id : ids) set.Add(Def(id));
  return set;
}

// The type kind and the variant type of the value are set independently, so callers pass a value
// that matches the kind, such as a float literal for ddvTFloat. No unit is set here; a variable
// gets one from the relation or from the test.
std::unique_ptr<CDDVariable> MakeVariable(int32_t id, enumDDVariableType kind, const CDDCommonVariant& value) {
  auto variable = std::make_unique<CDDVariable>(Def(id));
  variable->setTypeInfo(new CDDType(kind));
  variable->putValue(value);
  variable->putValidity(true);
  return variable;
}

// The device's items, registered as a device package registers them.
void RegisterItems(IProcessingModel& model) {
  // Several callers pass a temporary that is destroyed at the end of the statement, so the model
  // can keep no pointer to the object it is given.
  auto add = [&model](CDDObject& object) { model.AddNewDDObject(&object); };
  add(*MakeVariable(kUnitVar, ddvTASCII, CDDCommonVariant("bar")));
  add(*MakeVariable(kPressure, ddvTFloat, CDDCommonVariant(2.5f)));
  add(*MakeVariable(kCount, ddvTInt, CDDCommonVariant(3000)));
  add(*MakeVariable(kElement, ddvTFloat, CDDCommonVariant(0.0f)));
  add(*MakeVariable(kDamping, ddvTFloat, CDDCommonVariant(1.0f)));

  CDDArray table(Def(kTable));
  table.putType(Def(kElement));
  table.putNumberOfElements(2);
  table.putItem(0, CDDCommonVariant(1.0f));
  table.putItem(1, CDDCommonVariant(2.0f));
  table.putValidity(true);
  // The array is given its unit variable and unit text by hand, because it is not yet in the
  // relation when the catalog build hands these to the reread variables.
  table.putUnitVariable(Def(kUnitVar));
  table.putVariableUnit(CStrPP("bar"));
  add(table);

  // The array joins the relation after the catalog build (AddArrayToUnitRelation).
  CDDUnit unit(Def(kUnitRelation));
  unit.putUnit(Def(kUnitVar));
  unit.putReread(Set({kPressure, kCount}));
  add(unit);

  CDDRefresh refresh(Def(kDampingRefresh));
  // A change of DAMPING asks for PRESSURE to be read again. COUNT is left out, so tests can show
  // that it stays available.
  refresh.putChanged(Set({kDamping}));
  refresh.putReread(Set({kPressure}));
  add(refresh);
}

// Records the variable reads that relations make.
class RelationsModel : public itemtest::ItemTestModel {
public:
  // The call is noted before it is forwarded, so a read made from within another read is listed
  // after the outer one. The base class still does the real work.
  CDDVariable* ReadVariable(int32_t access, CDDDefinition* definition) override {
    calls.push_back(itemtest::Describe("ReadVariable", access, definition));
    return CProcessingModel::ReadVariable(access, definition);
  }
};

class RelationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine.Build();
    engine.model = std::make_unique<RelationsModel>();
    // The model has just been replaced, so the hub must be given the new pointer before the engine
    // is attached.
    engine.hub->SetProcessingModel(engine.model.get());
    engine.AttachWithoutLibrary();
    auto* calculation = new itemtest::PassThroughCalculation();
    // The callback has to be in place before InitializeWithCalculation, since the items are
    // registered during that call.
    calculation->onInitialize = RegisterItems;
    ASSERT_TRUE(ModelPeer(*engine.model).InitializeWithCalculation(calculation, CStrPP()));
    // Online variables start out available, so an unavailable one seen later is the effect of a
    // relation.
    engine.online.SetVariableAvailable(true, nullptr);
    AddArrayToUnitRelation();
  }

  // The catalog build evaluates every reread item as a variable, so the array is added to the
  // stored relations afterwards.
  void AddArrayToUnitRelation() {
    // Each data set holds its own stored relation, so both need the array.
    for (IDataSet* dataSet : {static_cast<IDataSet*>(&engine.online), static_cast<IDataSet*>(&engine.offline)}) {
      std::unique_ptr<CDDObject> unit(dataSet->ReadObject(Def(kUnitRelation)));
      ASSERT_TRUE(unit && unit->CastToUnit());
      // The object read belongs to this function, so the added entry takes effect in the data set
      // only through the store below, which needs the lock token. The token goes out of scope at
      // the end of each pass and does not block later relation runs.
      unit->CastToUnit()->getReread()->Add(Def(kTable));
      DefinitionLockPtr token(dataSet->LockDefinition(Def(kUnitRelation)));
      ASSERT_TRUE(token);
      dataSet->StoreObject(token.get(), unit.get());
    }
  }

  CProcessingModel& Model() { return *engine.model; }
  // Any access other than online selects the offline data set.
  IDataSet& DataSet(int32_t access) {
    return access == DD_ACCESS_ONLINE ? static_cast<IDataSet&>(engine.online) : engine.offline;
  }

  // Gives null when the item is missing or is neither a variable nor an array. The cast is checked
  // before the release, so an object of the wrong kind is still freed.
  std::unique_ptr<CDDObjectVariable> Stored(int32_t access, int32_t id) {
    std::unique_ptr<CDDObject> object(DataSet(access).ReadObject(Def(id)));
    if (!object || !object->CastToObjectVariable()) return nullptr;
    return std::unique_ptr<CDDObjectVariable>(object.release()->CastToObjectVariable());
  }
  // The value is returned by copy because the object it was read from is destroyed on return. The
  // item must exist and be a plain variable; the array is read through Stored and CastToArray
  // instead.
  CDDCommonVariant ValueOf(int32_t access, int32_t id) {
    std::unique_ptr<CDDObjectVariable> stored = Stored(access, id);
    return *stored->CastToVariable()->getValuePlain();
  }
  std::string UnitOf(int32_t access, int32_t id) { return Stored(access, id)->getVariableUnit().str(); }
  // This changes the text in the status and nothing else. Values and units of the related
  // variables stay as they are until a test runs the relation.
  void SetUnitText(int32_t access, const char* text) {
    CDDDefinition unitVar = Def(kUnitVar);
    ModelPeer(Model()).writeValueToStatus(access, &unitVar, CDDCommonVariant(text));
  }
  // Counts how often the item was shown in the GUI, which tests use to see whether a relation
  // stored it again.
  int ShownCount(const std::string& name) {
    int count = 0;
    for (const auto& shown : engine.gui.shown) count += shown.operation == "ShowObject" && shown.name == name;
    return count;
  }
  // Null means that nothing is pending for that id. The id may be a target variable or a relation,
  // depending on which of them was locked.
  const CDDDefinitionSet* Pending(int32_t id) { return ModelPeer(Model()).GetPendingRelations()->getItem(id); }

  itemtest::ItemTestEngine engine;
};

// MakeVariable sets neither a unit text nor a unit variable, so both must come from the catalog
// build, and they must be present in both data sets.
TEST_F(RelationsTest, CatalogGivesEveryRereadVariableTheUnit) {
  for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    for (int32_t id : {kPressure, kCount}) {
      std::unique_ptr<CDDObjectVariable> stored = Stored(access, id);
      EXPECT_EQ(stored->getVariableUnit().str(), "bar") << id;
      ASSERT_NE(stored->getcUnitVariable(), nullptr);
      EXPECT_EQ(stored->getcUnitVariable()->getID(), kUnitVar);
    }
  }
}

// A unit variable changing from "bar" to "mbar" converts every variable of the relation.
// How a case runs the relations of a variable.
using RelationRun = bool (*)(CProcessingModel&, int32_t, CDDDefinition*);
// Runs refresh relations as well as unit relations, unlike RunUnitRelation below.
bool RunAllRelations(CProcessingModel& model, int32_t access, CDDDefinition* variable) {
  return model.ExecuteRelations(access, variable);
}
// Runs the unit relations alone. It goes through the peer but has the same signature, so a case
// can hold either function.
bool RunUnitRelation(CProcessingModel& model, int32_t access, CDDDefinition* variable) {
  return ModelPeer(model).ExecuteUnitRelation(access, variable);
}

struct UnitChangeCase {
  // The label becomes part of the test name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* label;
  int32_t access;
  RelationRun run;
};

class UnitChangeTest : public RelationsTest, public ::testing::WithParamInterface<UnitChangeCase> {};

TEST_P(UnitChangeTest, ConvertsValuesAndUnitTexts) {
  const UnitChangeCase& c = GetParam();
  // The new text must be written first, because the relation takes the target unit from the unit
  // variable's stored value.
  SetUnitText(c.access, "mbar");
  CDDDefinition unitVar = Def(kUnitVar);
  EXPECT_TRUE(c.run(Model(), c.access, &unitVar));

  const CDDCommonVariant pressure = ValueOf(c.access, kPressure);
  EXPECT_EQ(pressure.getVariantType(), i_vtFloat);
  // 2.5 bar is 2500 mbar, and the float stays a float.
  EXPECT_FLOAT_EQ(pressure.getFloat(), 2500.0f);
  EXPECT_EQ(UnitOf(c.access, kPressure), "mbar");
  // Online the converted value is read again from the device.
  EXPECT_EQ(DataSet(c.access).GetVariableAvailable(Def(kPressure)), c.access == DD_ACCESS_OFFLINE);

  const CDDCommonVariant count = ValueOf(c.access, kCount);
  EXPECT_EQ(count.getVariantType(), i_vtInteger);  // an integer stays an integer
  // 3000 bar times 1000 gives 3000000 mbar.
  EXPECT_EQ(count.getInt(), 3000000);
  EXPECT_EQ(UnitOf(c.access, kCount), "mbar");

  std::unique_ptr<CDDObjectVariable> table = Stored(c.access, kTable);
  CDDArray* array = table->CastToArray();
  // Each element is converted by itself, while the array carries one unit text for all of them.
  EXPECT_FLOAT_EQ(array->getcItem(0)->getFloat(), 1000.0f);
  EXPECT_FLOAT_EQ(array->getcItem(1)->getFloat(), 2000.0f);
  EXPECT_EQ(array->getVariableUnit().str(), "mbar");

  // Running the relation again changes and stores nothing.
  const int shown = ShownCount("PRESSURE");
  // The unit text already reads mbar, so no conversion is due. Were the factor applied twice, 2500
  // would turn into 2500000.
  EXPECT_TRUE(c.run(Model(), c.access, &unitVar));
  EXPECT_EQ(ShownCount("PRESSURE"), shown);
  EXPECT_FLOAT_EQ(ValueOf(c.access, kPressure).getFloat(), 2500.0f);
}

// The two entry points must give the same conversion offline; online it is checked through the
// full set of relations.
const UnitChangeCase kUnitChanges[] = {
    {"RelationsOffline", DD_ACCESS_OFFLINE, &RunAllRelations},
    {"RelationsOnline", DD_ACCESS_ONLINE, &RunAllRelations},
    {"UnitRelationOffline", DD_ACCESS_OFFLINE, &RunUnitRelation},
};
INSTANTIATE_TEST_SUITE_P(Relations, UnitChangeTest, ::testing::ValuesIn(kUnitChanges),
                         [](const ::testing::TestParamInfo<UnitChangeCase>& info) { return info.param.label; });

// The order of the cases matters. Once the refresh has made PRESSURE unavailable nothing here
// makes it available again, so the run that must leave it alone comes first.
TEST_F(RelationsTest, RefreshMakesRereadVariablesUnavailableOnlyOnRelations) {
  struct Case {
    RelationRun run;
    bool pressureAvailable;
  } const cases[] = {
      {&RunUnitRelation, true},  // units only: the refresh does not fire
      {&RunAllRelations, false},
  };
  CDDDefinition damping = Def(kDamping);
  ModelPeer(Model()).writeValueToStatus(DD_ACCESS_ONLINE, &damping, CDDCommonVariant(2.0f));
  for (const Case& c : cases) {
    EXPECT_TRUE(c.run(Model(), DD_ACCESS_ONLINE, &damping));
    EXPECT_EQ(engine.online.GetVariableAvailable(Def(kPressure)), c.pressureAvailable);
    // COUNT is not in the refresh relation, so it stays available after both runs.
    EXPECT_TRUE(engine.online.GetVariableAvailable(Def(kCount)));
  }
}

TEST_F(RelationsTest, RefreshOfAnotherVariableChangesNothing) {
  CDDDefinition count = Def(kCount);
  CDDDefinition refresh = Def(kDampingRefresh);
  // COUNT is not among the relation's changed variables. That counts as success with nothing to
  // do, not as an error.
  EXPECT_TRUE(Model().ExecuteRefresh(DD_ACCESS_ONLINE, &refresh, &count));
  EXPECT_TRUE(engine.online.GetVariableAvailable(Def(kPressure)));
}

TEST_F(RelationsTest, LockedRelationRefusesAndWaits) {
  CDDDefinition refresh = Def(kDampingRefresh);
  CDDDefinition damping = Def(kDamping);
  // The token holds the lock until the end of the test, so the refresh finds its own definition
  // locked, returns false and leaves PRESSURE available.
  DefinitionLockPtr token(engine.online.LockDefinition(refresh));
  ASSERT_TRUE(token);
  EXPECT_FALSE(Model().ExecuteRefresh(DD_ACCESS_ONLINE, &refresh, &damping));
  EXPECT_TRUE(engine.online.GetVariableAvailable(Def(kPressure)));
}

// A variable under evaluation further up gets the unit when its evaluation ends.
TEST_F(RelationsTest, LockedTargetWaitsForItsEvaluationToEnd) {
  SetUnitText(DD_ACCESS_OFFLINE, "mbar");
  CDDDefinition unitVar = Def(kUnitVar);
  CDDDefinition pressure = Def(kPressure);
  {
    // The inner braces bound the lock, which must be gone before the pending relations are run
    // below.
    DefinitionLockPtr token(engine.offline.LockDefinition(pressure));
    ASSERT_TRUE(token);
    // The run still reports success although PRESSURE was skipped, because the skipped part is
    // postponed and not lost.
    EXPECT_TRUE(Model().ExecuteRelations(DD_ACCESS_OFFLINE, &unitVar));
    EXPECT_FLOAT_EQ(ValueOf(DD_ACCESS_OFFLINE, kPressure).getFloat(), 2.5f);
    EXPECT_EQ(UnitOf(DD_ACCESS_OFFLINE, kPressure), "bar");
    EXPECT_EQ(ValueOf(DD_ACCESS_OFFLINE, kCount).getInt(), 3000000);  // the others go on
    // Here the entry is kept under the blocked target and names the relation still to be applied
    // to it.
    ASSERT_NE(Pending(kPressure), nullptr);
    EXPECT_TRUE(Pending(kPressure)->IsInSet(kUnitRelation));
  }
  // With the lock released, the postponed relation takes 2.5 bar to 2500 mbar, and the entry is
  // removed.
  ModelPeer(Model()).RunPendingRelations(DD_ACCESS_OFFLINE, &pressure);
  EXPECT_FLOAT_EQ(ValueOf(DD_ACCESS_OFFLINE, kPressure).getFloat(), 2500.0f);
  EXPECT_EQ(UnitOf(DD_ACCESS_OFFLINE, kPressure), "mbar");
  EXPECT_EQ(Pending(kPressure), nullptr);
}

// A unit relation under evaluation keeps the unit variable pending and applies it on its next run.
TEST_F(RelationsTest, LockedUnitRelationKeepsTheVariablePending) {
  SetUnitText(DD_ACCESS_OFFLINE, "mbar");
  CDDDefinition unitVar = Def(kUnitVar);
  CDDDefinition relation = Def(kUnitRelation);
  CDDDefinition damping = Def(kDamping);
  {
    DefinitionLockPtr token(engine.offline.LockDefinition(relation));
    ASSERT_TRUE(token);
    // A locked relation makes the call fail, whereas a locked target does not. The entry is also
    // the other way round: it is kept under the relation and names the unit variable.
    EXPECT_FALSE(Model().ExecuteUnit(DD_ACCESS_OFFLINE, &relation, &unitVar));
    ASSERT_NE(Pending(kUnitRelation), nullptr);
    EXPECT_TRUE(Pending(kUnitRelation)->IsInSet(kUnitVar));
    EXPECT_FLOAT_EQ(ValueOf(DD_ACCESS_OFFLINE, kPressure).getFloat(), 2.5f);
  }
  // Run for another variable: the pending unit variable (available) is applied.
  EXPECT_TRUE(Model().ExecuteUnit(DD_ACCESS_OFFLINE, &relation, &damping));
  // DAMPING has no part in this relation, so the conversion can come only from the pending
  // UNIT_VAR.
  EXPECT_FLOAT_EQ(ValueOf(DD_ACCESS_OFFLINE, kPressure).getFloat(), 2500.0f);
  EXPECT_EQ(Pending(kUnitRelation), nullptr);
}

// The first case has a target that cannot carry a unit, the second a unit source that is no
// variable. Both are refused with the same error.
TEST_F(RelationsTest, SetUnitRefusesWrongKinds) {
  CDDDefinition menu(40, CStrPP("MENU"), i_ddoKMenuDef);
  CDDDefinition variable = Def(kPressure);
  CDDDefinition unitVar = Def(kUnitVar);
  struct Case {
    CDDDefinition* target;
    CDDDefinition* unit;
  } const cases[] = {{&menu, &unitVar}, {&variable, &menu}};
  for (const Case& c : cases) {
    try {
      ModelPeer(Model()).SetUnit(DD_ACCESS_OFFLINE, c.target, c.unit);
      ADD_FAILURE() << "no error";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
      EXPECT_EQ(e.getErrorSource().str(), "CProcessingModel.SetUnit");
      EXPECT_EQ(e.getErrorDescription().str(), "The Object has the wrong kind for that action!");
    }
  }
}

struct RecalcCase {
  const char* label;
  enumDDVariableType kind;
  CDDCommonVariant value;
  const char* from;
  const char* to;
  // The expected value is a double for each kind, since the test reads the result through
  // getDouble and checks the variant type separately.
  double expected;
  enumVariantType expectedType;
  const char* expectedUnit;
};

TEST_F(RelationsTest, RecalcToUnitConvertsOrKeepsValueAndUnit) {
  // The integer case shows rounding: 7 bar is about 101.53 psi, which is stored as 102 and not cut
  // to 101. The double case needs an offset as well as a factor: 100 * 1.8 + 32 = 212. In the last
  // four cases no conversion is possible, and then both the value and the old unit text stay, so
  // the two keep matching.
  const RecalcCase cases[] = {
      {"float", ddvTFloat, CDDCommonVariant(2.5f), "bar", "mbar", 2500.0, i_vtFloat, "mbar"},
      {"integer rounded", ddvTInt, CDDCommonVariant(7), "bar", "psi", 102.0, i_vtInteger, "psi"},
      {"unsigned", ddvTUnsigned, CDDCommonVariant(static_cast<unsigned long>(1)), "bar", "mbar", 1000.0,
       i_vtUnsignedLong, "mbar"},
      {"double", ddvTDouble, CDDCommonVariant(100.0), "degC", "degF", 212.0, i_vtDouble, "degF"},
      {"other quantity", ddvTFloat, CDDCommonVariant(1.0f), "mbar", "degF", 1.0, i_vtFloat, "mbar"},
      {"unknown unit", ddvTFloat, CDDCommonVariant(5.0f), "bar", "furlong", 5.0, i_vtFloat, "bar"},
      {"factor 0 target", ddvTFloat, CDDCommonVariant(5.0f), "bar", "%", 5.0, i_vtFloat, "bar"},
      {"factor 0 source", ddvTFloat, CDDCommonVariant(5.0f), "%", "bar", 5.0, i_vtFloat, "%"},
  };
  for (const RecalcCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<CDDVariable> variable = MakeVariable(kPressure, c.kind, c.value);
    variable->putVariableUnit(CStrPP(c.from));
    ModelPeer(Model()).RecalcToUnit(CStrPP(c.to), variable.get());
    const CDDCommonVariant* value = variable->getValuePlain();
    // The variant type must survive the calculation, so an integer does not come back as a double.
    EXPECT_EQ(value->getVariantType(), c.expectedType);
    EXPECT_NEAR(value->getDouble(), c.expected, 1e-3);
    EXPECT_EQ(variable->getVariableUnit().str(), c.expectedUnit);
  }
}

// With an element type that is not a variable the element keeps its 3.0, yet the unit text
// changes. This differs from an unknown target unit, where the text is kept too.
TEST_F(RelationsTest, RecalcToUnitOfArrayOfNonVariablesOnlyTakesTheUnit) {
  CDDArray array(Def(kTable));
  array.putType(CDDDefinition(41, CStrPP("NOT_A_VARIABLE"), i_ddoKMenuDef));
  array.putNumberOfElements(1);
  array.putItem(0, CDDCommonVariant(3.0f));
  array.putVariableUnit(CStrPP("bar"));
  ModelPeer(Model()).RecalcToUnit(CStrPP("mbar"), &array);
  EXPECT_FLOAT_EQ(array.getcItem(0)->getFloat(), 3.0f);
  EXPECT_EQ(array.getVariableUnit().str(), "mbar");
}

TEST_F(RelationsTest, UnitTableFilledByMethodsReplacesTheBuiltInTable) {
  // A conversion multiplies by the target factor and divides by the source factor. With these
  // records 2 bar becomes 2 * 0.01 / 1e-5 = 2000 mbar.
  Model().AddUnitConversion(7, 1e-5, 0.0, CStrPP("bar"), CStrPP("Bar"));
  Model().AddUnitConversion(8, 0.01, 0.0, CStrPP("mbar"), CStrPP("Millibar"));
  Model().AddUnitConversion(9, 99.0, 0.0, CStrPP("bar"), CStrPP("again"));  // the first record stays
  ASSERT_NE(ModelPeer(Model()).GetUnitTable().Find(CStrPP("bar")), nullptr);
  // The factor is still the one from the first record for bar, so the later 99 was ignored.
  EXPECT_EQ(ModelPeer(Model()).GetUnitTable().Find(CStrPP("bar"))->factor, 1e-5);
  EXPECT_DOUBLE_EQ(ModelPeer(Model()).ConvertUnitValue(2.0, CStrPP("bar"), CStrPP("mbar")), 2000.0);

  std::unique_ptr<CDDVariable> variable = MakeVariable(kPressure, ddvTFloat, CDDCommonVariant(2.0f));
  variable->putVariableUnit(CStrPP("bar"));
  ModelPeer(Model()).RecalcToUnit(CStrPP("mbar"), variable.get());
  EXPECT_FLOAT_EQ(variable->getValuePlain()->getFloat(), 2000.0f);
  // "psi" is known only to the built-in table, which is no longer consulted.
  ModelPeer(Model()).RecalcToUnit(CStrPP("psi"), variable.get());
  // An unknown target leaves the variable as the previous conversion left it, at 2000 mbar.
  EXPECT_FLOAT_EQ(variable->getValuePlain()->getFloat(), 2000.0f);
  EXPECT_EQ(variable->getVariableUnit().str(), "mbar");
}

// These run without the fixture because they need a model that was never initialized.
TEST(RelationsNotAttached, OperationsRefuseWithTheirNames) {
  CProcessingModel model;
  CDDDefinition definition = Def(kPressure);
  CDDVariable variable(definition);
  struct Case {
    const char* name;
    std::function<void()> call;
  } const cases[] = {
      {"RecalcToUnit", [&] { ModelPeer(model).RecalcToUnit(CStrPP("bar"), &variable); }},
      {"ExecuteRelations", [&] { model.ExecuteRelations(DD_ACCESS_OFFLINE, &definition); }},
      {"ExecuteAttributeDependecies", [&] { model.ExecuteAttributeDependecies(DD_ACCESS_OFFLINE, &definition); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name;
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED);
      // The description must contain the name of the refused operation in double quotes, which
      // tells the cases apart although they share one error number.
      EXPECT_NE(e.getErrorDescription().str().find(std::string("\"") + c.name + "\""), std::string::npos);
    }
  }
}

}  // namespace

namespace {

// The per-device option keeps every value and only records the new unit text.
TEST(RelationsDeviceOption, DisabledRecalculationOnlyTakesTheUnitText) {
  // The registry and its scope are declared before the engine, so they are still in place when the
  // engine is built and outlive it on the way out.
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  // The option sits under a key named after the device, so it applies to that device and not to
  // others.
  std::string deviceKey = std::string(kDeviceOptionsBaseKey) + "\\" + testpackage::kDeviceName;
  // The value has to be written before the engine is built, because the model already reports the
  // option right after construction.
  registry.SetValue(HKEY_LOCAL_MACHINE, deviceKey, "DisableUnitRecalculation", kv::RegValue::Dword(1));
  testpackage::TestPackageEngine engine(KV_TEST_PACKAGE_PATH);
  ASSERT_TRUE(ModelPeer(*engine.model).GetDisableUnitRecalculation());

  std::unique_ptr<CDDVariable> variable = MakeVariable(kPressure, ddvTFloat, CDDCommonVariant(2.5f));
  variable->putVariableUnit(CStrPP("bar"));
  ModelPeer(*engine.model).RecalcToUnit(CStrPP("mbar"), variable.get());
  // Without the option the same call would give 2500. With it the number stays 2.5 and just the
  // unit text moves to mbar.
  EXPECT_FLOAT_EQ(variable->getValuePlain()->getFloat(), 2.5f);
  EXPECT_EQ(variable->getVariableUnit().str(), "mbar");
}

}  // namespace
