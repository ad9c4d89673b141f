/*
 * Checks the test package, a shared library of items, first as a binary and then as a calculation.
 * The first tests walk its catalog, bind its exported functions by name and watch with
 * PackageLoaded when the library enters and leaves the process. The fixture at the end creates a
 * calculation, initializes it on an engine's hub and has it fill in stored objects, which the
 * tests then read back. Objects made by the package run its code when they are destroyed, so they
 * must be gone before the library is unloaded.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/LibraryBinding.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/engine/tests/testpackage/TestPackageEngine.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/dynlib/DynLib.h"

namespace {

using namespace testpackage;

// Whether the package's shared library is loaded in this process now.
bool PackageLoaded() {
  // RTLD_NOLOAD makes dlopen answer only for a library that is already resident, so asking never
  // loads it. A hit still adds a reference, which the dlclose below gives back; without it the
  // first true answer would keep the library in the process and the later checks for unloading
  // would fail.
  void* handle = dlopen(KV_TEST_PACKAGE_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Joins path and function as path::function, the form in which ResolveLibraryFunctionAs is given a
// function of a library.
CStrPP Identifier(const char* function) {
  CStrPP identifier(KV_TEST_PACKAGE_PATH);
  identifier << "::" << function;
  return identifier;
}

TEST(TestPackageCatalog, IdsCountFromOneWithUniqueNames) {
  std::set<std::string> names;
  for (int32_t id = 1; id <= kLastItemId; ++id) {
    const ItemInfo* item = FindItem(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, id);
    // insert().second is false for a name already in the set, so a duplicate fails at the second
    // item that carries it and prints the name.
    EXPECT_TRUE(names.insert(item->name).second) << item->name;
  }
  EXPECT_EQ(FindItem(0), nullptr);
  EXPECT_EQ(FindItem(kLastItemId + 1), nullptr);
  EXPECT_EQ(FindItem(-3), nullptr);
}

TEST(TestPackageExports, BoundByNameThroughTheEngine) {
  {
    // The cache is declared before the objects, so they are destroyed first and their destructors
    // still find the package's code mapped. The block ends both before the last check.
    CLibraryModuleCache modules;
    auto getInformation = ResolveLibraryFunctionAs<GetInformationFunc>(Identifier("GetInformation"), modules);
    std::unique_ptr<IPackageInformation> information(getInformation());
    EXPECT_EQ(information->DeviceName().str(), kDeviceName);
    EXPECT_EQ(information->StandardAttributeName(DD_STANDARD_ATTRIBUTE_TAG).str(), kTagAttributeName);
    EXPECT_TRUE(information->StandardAttributeName(DD_STANDARD_ATTRIBUTE_BUS_ADDRESS).str().empty());

    auto getCategories =
        ResolveLibraryFunctionAs<GetAttributeCalcDataCategoryFunc>(Identifier("GetAttributeCalcDataCategory"), modules);
    uint16_t* table = nullptr;
    int32_t count = 0;
    // The function hands out its table and the length through the two pointers; the table is
    // indexed by item id.
    getCategories(&table, &count);
    ASSERT_TRUE(table);
    EXPECT_EQ(count, kDataCategoryCount);
    EXPECT_EQ(table[kCounter], 1);
    EXPECT_EQ(table[kTag], 2);
    EXPECT_EQ(table[kPressure], 0);

    auto getCalculation =
        ResolveLibraryFunctionAs<GetAttributeCalculationFunc>(Identifier("GetAttributeCalculation"), modules);
    std::unique_ptr<IBRVAttributeCalculation> calculation(getCalculation());
    EXPECT_TRUE(calculation->IsReady());
    // Three functions were resolved through this cache, yet the library counts as one module.
    EXPECT_EQ(modules.getCount(), 1);
    EXPECT_TRUE(PackageLoaded());
  }
  EXPECT_FALSE(PackageLoaded());
}

// ---- unloading ------------------------------------------------------------------------------------

std::vector<std::pair<std::string, int32_t>> g_Released;
void RecordRelease(const char* what, int32_t liveObjects) {
  // Runs in the package's code: it must still be loaded.
  g_Released.emplace_back(what, liveObjects);
}

TEST(TestPackageLifetime, UnloadedOnlyAfterEveryObjectItMadeIsGone) {
  // The list is global because the hook is a plain function pointer and can carry no state, so it
  // is emptied here in case an earlier run in this process filled it.
  g_Released.clear();
  ASSERT_FALSE(PackageLoaded());
  auto engine = std::make_unique<TestPackageEngine>(KV_TEST_PACKAGE_PATH);
  ASSERT_TRUE(PackageLoaded());
  ASSERT_TRUE(ModelPeer(*engine->model).GetPackageCalculation());
  {
    // A second handle, needed just to reach the hook. It is confined to this block so that it
    // can't be what keeps the library loaded in the checks further down.
    kv::DynLib library;
    ASSERT_TRUE(library.Open(KV_TEST_PACKAGE_PATH));
    TestPackageSetReleaseHookFunc setHook = nullptr;
    ASSERT_TRUE(library.Bind("TestPackageSetReleaseHook", setHook));
    setHook(&RecordRelease);
  }
  // Evaluated objects live in the data sets; they hold no code of the package.
  std::unique_ptr<CDDDefinition> method = engine->Definition(DD_ACCESS_OFFLINE, "APPEND_A");
  delete engine->model->GetMethod(DD_ACCESS_OFFLINE, method.get());

  engine->hub->Disconnect();
  engine->model.reset();  // deletes the calculation, releases the model's module
  // The 1 is the number of package objects still alive after this release: the calculation is gone
  // and the information object remains. When that goes too, the count is 0.
  EXPECT_EQ(g_Released, (std::vector<std::pair<std::string, int32_t>>{{"calculation", 1}}));
  EXPECT_TRUE(PackageLoaded()) << "the information object still needs the package";

  engine->hub.reset();  // deletes the information object, releases the hub's module
  EXPECT_EQ(g_Released, (std::vector<std::pair<std::string, int32_t>>{{"calculation", 1}, {"information", 0}}));
  EXPECT_FALSE(PackageLoaded());
  engine.reset();
}

// ---- the calculation ----------------------------------------------------------------------------------

class TestPackageCalculationTest : public ::testing::Test {
protected:
  TestPackageCalculationTest() : engine(KV_TEST_PACKAGE_PATH), calculation(CreateCalculation()) {
    calculation->Init(engine.hub.get());
  }
  // The body of a destructor runs before the members are destroyed, so the context is reset while
  // the calculation and the hub both still exist.
  ~TestPackageCalculationTest() override { calculation->ResetContext(); }

  // Fetches the stored object by name and passes it to the calculation method of its kind, which
  // must fill it in place and return the same pointer. A kind without a case, such as a method,
  // leaves result null, so the check below fails instead of passing an uncalculated object.
  std::unique_ptr<CDDObject> Calculated(const char* name) {
    std::unique_ptr<CDDObject> object = engine.Stored(DD_ACCESS_OFFLINE, name);
    CDDObject* result = nullptr;
    switch (object->getcDefinition()->getKind()) {
      case i_ddoKVariableDef: result = calculation->CalculateVariable(DD_ACCESS_OFFLINE, object.get()); break;
      case i_ddoKArrayDef: result = calculation->CalculateArray(DD_ACCESS_OFFLINE, object.get()); break;
      case i_ddoKRecordDef: result = calculation->CalculateRecord(DD_ACCESS_OFFLINE, object.get()); break;
      case i_ddoKCommandDef: result = calculation->CalculateCommand(DD_ACCESS_OFFLINE, object.get()); break;
      case i_ddoKMenuDef: result = calculation->CalculateMenu(DD_ACCESS_OFFLINE, object.get()); break;
      case i_ddoKUnitDef: result = calculation->CalculateUnit(DD_ACCESS_OFFLINE, object.get()); break;
      case i_ddoKRefreshDef: result = calculation->CalculateRefresh(DD_ACCESS_OFFLINE, object.get()); break;
      default: break;
    }
    EXPECT_EQ(result, object.get());
    EXPECT_TRUE(object->getAttributesAvailable());
    return object;
  }

  // Must stay declared before calculation: members are built in this order and destroyed in
  // reverse, so the hub exists when Init gets it and the engine outlives the calculation.
  TestPackageEngine engine;
  std::unique_ptr<IBRVAttributeCalculation> calculation;
};

TEST_F(TestPackageCalculationTest, InitializeRegistersEveryItemOfTheCatalog) {
  for (int32_t id = 1; id <= kLastItemId; ++id) {
    for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
      std::unique_ptr<CDDDefinition> definition(engine.DataSet(access).DefinitionById(id));
      ASSERT_TRUE(definition) << id;
      EXPECT_EQ(definition->getName().str(), FindItem(id)->name);
      EXPECT_EQ(definition->getKind(), FindItem(id)->kind);
    }
  }
  // Variables enter with their type and class.
  std::unique_ptr<CDDObject> runLog = engine.Stored(DD_ACCESS_OFFLINE, "RUN_LOG");
  EXPECT_EQ(runLog->CastToVariable()->getcTypeInfo()->getKind(), ddvTASCII);
  EXPECT_TRUE(runLog->CastToVariable()->getcClass()->getClassInfo(ddvCLocal));
}

TEST_F(TestPackageCalculationTest, VariablesCarryTypesRelationsAndActions) {
  std::unique_ptr<CDDObject> pressure = Calculated("PRESSURE");
  CDDVariable* variable = pressure->CastToVariable();
  EXPECT_EQ(variable->getLabel().str(), "Pressure|de|Druck");
  EXPECT_EQ(variable->getcTypeInfo()->getKind(), ddvTFloat);
  ASSERT_TRUE(variable->getcUnitVariable());
  EXPECT_EQ(variable->getcUnitVariable()->getName().str(), "PRESSURE_UNIT");
  ASSERT_TRUE(variable->getcPostWriteActions());
  ASSERT_EQ(variable->getcPostWriteActions()->getCount(), 3);
  EXPECT_EQ(variable->getcPostWriteActions()->getcItem(1)->getID(), kAbortMethod);

  std::unique_ptr<CDDObject> unit = Calculated("PRESSURE_UNIT");
  const CDDType* type = unit->CastToVariable()->getcTypeInfo();
  ASSERT_TRUE(type->getcEnumeratorSet());
  EXPECT_EQ(type->getcEnumeratorSet()->getCount(), 3);
  EXPECT_EQ(unit->CastToVariable()->getValue()->getLong(), 1137);

  std::unique_ptr<CDDObject> relation = Calculated("PRESSURE_UNIT_RELATION");
  // A unit relation names the variable that holds the unit and the set of variables measured in
  // it, here PRESSURE_UNIT and PRESSURE.
  EXPECT_EQ(relation->CastToUnit()->getcUnit()->getID(), kPressureUnit);
  EXPECT_TRUE(relation->CastToUnit()->getcModified()->IsInSet(kPressure));
  std::unique_ptr<CDDObject> refresh = Calculated("DAMPING_REFRESH");
  EXPECT_TRUE(refresh->CastToRefresh()->getcChanged()->IsInSet(kDamping));
  EXPECT_TRUE(refresh->CastToRefresh()->getcReread()->IsInSet(kPressure));
}

TEST_F(TestPackageCalculationTest, AggregatesCommandsAndMenus) {
  std::unique_ptr<CDDObject> array = Calculated("SCALE_ARRAY");
  EXPECT_EQ(array->CastToArray()->getNumberOfElements(), 4);
  EXPECT_EQ(array->CastToArray()->getcType()->getID(), kScaleElement);

  std::unique_ptr<CDDObject> record = Calculated("RANGE_RECORD");
  const CDDMemberList* members = record->CastToRecord()->getcMembers();
  ASSERT_EQ(members->getCount(), 2);
  EXPECT_EQ(members->getcItem(0)->getIdent().str(), "LOW");
  EXPECT_EQ(members->getcItem(1)->getcDefinition()->getID(), kRangeHigh);

  std::unique_ptr<CDDObject> command = Calculated("READ_PRESSURE");
  EXPECT_EQ(command->CastToCommand()->getNumber(), 1);
  EXPECT_EQ(command->CastToCommand()->getOperation(), i_ddcoTRead);
  const CDDTransaction* transaction = command->CastToCommand()->getcTransactionSet()->getcItem(0);
  ASSERT_TRUE(transaction);
  ASSERT_EQ(transaction->getcReply()->getCount(), 2);
  EXPECT_EQ(transaction->getcReply()->getcItem(1)->getKind(), i_dddiTReference);

  std::unique_ptr<CDDObject> menu = Calculated("MAIN_MENU");
  EXPECT_EQ(menu->CastToMenu()->getcMenuItems()->getCount(), 4);
}

TEST_F(TestPackageCalculationTest, ValidityAndExecutionOfItemsThePackageDoesNotOwn) {
  // The ids do not fit the package: the negative ones belong to system items, while kMainMenu and
  // kTag are catalog ids presented as the wrong kind. Validity and execution refuse both alike,
  // with false or -1; the difference is that only the wrong kinds are reported.
  CDDVariable system(CDDDefinition(-5, CStrPP("__BRV__Something"), i_ddoKVariableDef));
  CDDVariable notVariable(CDDDefinition(kMainMenu, CStrPP("MAIN_MENU"), i_ddoKVariableDef));
  CDDMethod systemMethod(CDDDefinition(-39, CStrPP("__BRV__METHOD_REFRESH_DATASET"), i_ddoKMethodDef));
  CDDMethod notMethod(CDDDefinition(kTag, CStrPP("TAG"), i_ddoKMethodDef));
  CDDMenu notMenu(CDDDefinition(kTag, CStrPP("TAG"), i_ddoKMenuDef));

  // System items: no answer of the package's own and nothing reported.
  EXPECT_FALSE(calculation->CalculateVariableValidity(DD_ACCESS_OFFLINE, &system));
  EXPECT_EQ(calculation->ExecuteMethod(DD_ACCESS_OFFLINE, &systemMethod, nullptr, false), -1);
  // The object comes back as it was passed, with its attributes still unavailable, so the caller
  // can see that nothing was calculated.
  EXPECT_EQ(calculation->CalculateVariable(DD_ACCESS_OFFLINE, &system), &system);
  EXPECT_FALSE(system.getAttributesAvailable());
  EXPECT_TRUE(engine.reporter.evaluationErrors.empty());

  EXPECT_FALSE(calculation->CalculateVariableValidity(DD_ACCESS_OFFLINE, &notVariable));
  EXPECT_FALSE(calculation->CalculateMenuValidity(DD_ACCESS_OFFLINE, &notMenu));
  EXPECT_FALSE(calculation->CalculateMethodValidity(DD_ACCESS_OFFLINE, &notMethod));
  EXPECT_EQ(calculation->ExecuteMethod(DD_ACCESS_OFFLINE, &notMethod, nullptr, false), -1);
  // One line for each of the four calls above, in call order. The system items left the list
  // empty, so nothing precedes these lines. The execute line carries no object name.
  EXPECT_EQ(engine.reporter.evaluationErrors,
            (std::vector<std::string>{
                ":   0,  0 : illegal object ID (calculate Variable validity) for object MAIN_MENU",
                ":   0,  0 : illegal object ID (calculate Menu validity) for object TAG",
                ":   0,  0 : illegal object ID (calculate Method validity) for object TAG",
                ":   0,  0 : illegal method ID (execute)",
            }));
}

}  // namespace
