// The package in the real engine: loading by the registered path, the catalog in both data sets,
// unloading, a catalog build stopped by the engine, relations, dispatch edges and the chain.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "devicepackage/runtime/PackageModule.h"
#include "devicepackage/runtime/PackageTexts.h"
#include "devicepackage/runtime/TemporaryObjectChain.h"
#include "devicepackage/tests/PackagePath.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "platform/com/ComServer.h"
#include "platform/dynlib/DynLib.h"
#include "platform/registry/Registry.h"

namespace {

using namespace devicepackage;
using packagetest::PackageEngine;

// RTLD_NOLOAD makes dlopen return a handle only when the library is already resident, so asking
// the question never loads it.
bool PackageLoaded() {
  void* handle = dlopen(packagetest::PackageLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  // A successful probe takes a reference of its own. Without this dlclose the library would stay
  // mapped after the first positive answer, and the final unload check could not pass.
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Registers the shared library in the engine's registry and reads its path back, as an installer
// and the business object do.
std::string RegisteredPath(kv::Registry& registry) {
  kv::DynLib library;
  EXPECT_TRUE(library.Open(packagetest::PackageLibraryPath()));
  KvDllRegisterServerFn reg = nullptr;
  EXPECT_TRUE(library.Bind("DllRegisterServer", reg));
  EXPECT_EQ(reg(), S_OK);
  // A missing entry becomes an empty string, so the caller's comparison with the library path
  // fails with a readable message instead of an access to an empty optional.
  return registry.GetString(kv::RegRoot::LocalMachine, std::string(kFamilyKey) + "\\" + kDeviceName, "DLLPATH")
      .value_or(std::string());
}

// The steps build on each other: the library must be absent at the start, gets loaded through the
// registered path, has its catalog read back from both data sets, and is then released part by
// part until it is unmapped again.
TEST(PackageInEngine, LoadedFromTheRegisteredPathBuildsEveryItemInBothDataSets) {
  auto engine = std::make_unique<PackageEngine<>>();
  // Precondition for the rest: if something in the process already held the library, the loaded
  // check after the start would prove nothing.
  ASSERT_FALSE(PackageLoaded());
  const std::string path = RegisteredPath(engine->registry);
  ASSERT_EQ(path, packagetest::PackageLibraryPath());
  ASSERT_TRUE(engine->StartFromLibrary(path));
  ASSERT_TRUE(PackageLoaded());

  for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    // Counts the entries really read back in this data set. The loop's own checks would pass on an
    // empty catalog, so the total is compared afterwards.
    int32_t count = 0;
    for (const CatalogEntry& entry : Catalog()) {
      SCOPED_TRACE(entry.name);
      std::unique_ptr<CDDDefinition> definition = engine->Definition(entry.id, access);
      ASSERT_TRUE(definition);
      EXPECT_EQ(definition->getName().str(), entry.name);
      EXPECT_EQ(definition->getKind(), entry.kind);
      std::unique_ptr<CDDObject> object(engine->DataSet(access).ReadObject(*definition));
      ASSERT_TRUE(object);
      ++count;
      if (CDDVariable* variable = object->CastToVariable()) {
        EXPECT_EQ(variable->getTypeInfo()->getKind(), entry.type);
        for (int32_t flag = 0; flag <= ddvCMax; ++flag) {
          // Bit n of the entry's mask stands for class flag n, and clear bits are checked as well
          // as set ones: a mask of binary 101 requires flags 0 and 2 to be true and the others to
          // be false.
          EXPECT_EQ(variable->getClass()->getClassInfo(static_cast<enumDDVariableClassType>(flag)),
                    ((entry.classMask >> flag) & 1u) != 0);
        }
      } else if (CDDBlock* block = object->CastToBlock()) {
        EXPECT_EQ(block->getBlockKind(), i_ddbKPB);
      } else {
        // Reached when the object casts to neither variable nor block. An entry catalogued as one
        // of those kinds must not end up here, which would mean an object of the wrong class was
        // made for it.
        EXPECT_EQ(entry.kind == i_ddoKVariableDef || entry.kind == i_ddoKBlockDef, false);
      }
    }
    EXPECT_EQ(count, 422);
  }
  // The two data sets' variables are made to share their type: a type stored into one data set
  // leaves the other's as made.
  {
    std::unique_ptr<CDDDefinition> definition = engine->Definition(3, DD_ACCESS_OFFLINE);
    ASSERT_TRUE(definition);
    std::unique_ptr<CDDObject> offline(engine->DataSet(DD_ACCESS_OFFLINE).ReadObject(*definition));
    ASSERT_TRUE(offline && offline->CastToVariable());
    const int32_t size = offline->CastToVariable()->getTypeInfo()->getSize();
    // Adding to the size found, rather than storing a fixed number, guarantees that the new size
    // differs from the one made, so the two data sets can be told apart below.
    offline->CastToVariable()->getTypeInfo()->putSize(size + 7);
    {
      // Storing needs the token of a locked definition. The inner scope lets go of the lock
      // pointer before the object is read again.
      DefinitionLockPtr token(engine->DataSet(DD_ACCESS_OFFLINE).LockDefinition(*definition));
      ASSERT_TRUE(token);
      engine->DataSet(DD_ACCESS_OFFLINE).StoreObject(token.get(), offline.get());
    }
    // Both objects are read afresh, so the comparison is between what the data sets hold and not
    // with the copy edited above.
    std::unique_ptr<CDDObject> stored(engine->DataSet(DD_ACCESS_OFFLINE).ReadObject(*definition));
    std::unique_ptr<CDDObject> online(engine->DataSet(DD_ACCESS_ONLINE).ReadObject(*definition));
    ASSERT_TRUE(stored && online && online->CastToVariable());
    EXPECT_EQ(stored->CastToVariable()->getTypeInfo()->getSize(), size + 7);
    EXPECT_EQ(online->CastToVariable()->getTypeInfo()->getSize(), size);
    EXPECT_EQ(online->CastToVariable()->getTypeInfo()->getKind(), ddvTEnumerator);
  }
  // The data categories come from the package's table.
  EXPECT_TRUE(engine->model->CheckDataCategory(engine->Definition(405).get(), 3));
  EXPECT_FALSE(engine->model->CheckDataCategory(engine->Definition(404).get(), 1));
  // The hub keeps the package's information object.
  ASSERT_TRUE(engine->hub->GetInformation());
  EXPECT_EQ(engine->hub->GetInformation()->DeviceName().str(), kDeviceName);

  // Unloaded only once every object the package made is gone.
  engine->hub->Disconnect();
  // The model goes first while the hub stays. The hub's information object was made by the
  // package, so the library has to remain mapped at this point.
  engine->model.reset();
  EXPECT_TRUE(PackageLoaded()) << "the information object still needs the package";
  // Calls into the information object after the model is gone, which works only while the
  // package's code is still mapped.
  EXPECT_EQ(engine->hub->GetInformation()->ServerName().str(), path);
  // Dropping the hub gives up the information object it kept, the last thing holding the package
  // in this test.
  engine->hub.reset();
  EXPECT_FALSE(PackageLoaded());
}

// A processing model that refuses an item, as an engine error in the middle of the catalog build.
class RefusingModel : public CProcessingModel {
public:
  // Zero is outside the catalog's IDs, so nothing from the catalog is refused until a test sets
  // another ID.
  int32_t refuseId = 0;
  void AddNewDDObject(CDDObject* object) override {
    // The throw comes before the base class is called, so the refused object never reaches the
    // data sets. Objects that are null or have no definition go straight on to the base class.
    if (object && object->getcDefinition() && object->getcDefinition()->getID() == refuseId) {
      throw ECommonException(DD_E_FAIL, CStrPP("test"), CStrPP("refused"));
    }
    CProcessingModel::AddNewDDObject(object);
  }
};

// Shows the build order through an interruption: blocks come before variables, and variables are
// made in ascending ID. With 50 refused, variable 49 is in place, 50 is known to the calculation
// but not stored, and 51 is never reached.
TEST(PackageInEngine, AnEngineErrorDuringTheVariablesKeepsWhatWasMade) {
  PackageEngine<RefusingModel> engine;
  engine.Build();
  engine.AttachParts();
  engine.model->refuseId = 50;
  auto* calculation = static_cast<PackageAttributeCalculation*>(CreateAttributeCalculation());
  EXPECT_ANY_THROW(ModelPeer(*engine.model).InitializeWithCalculation(calculation, CStrPP()));
  // The calculation stays attached to the model although initializing threw, so the pointer can
  // still be questioned below.
  ASSERT_EQ(ModelPeer(*engine.model).GetPackageCalculation(), calculation);
  for (const CatalogEntry& entry : Catalog()) {
    // Blocks count as made whatever their ID, because they were finished before the variables
    // began.
    const bool made = entry.kind == i_ddoKBlockDef || (entry.kind == i_ddoKVariableDef && entry.id < 50);
    // The refused item is the one entry where the two lookups differ: its definition was entered
    // in the calculation before the model was asked to take the object, so it is found here but
    // not in the data set.
    EXPECT_EQ(calculation->FindDefinition(entry.id) != nullptr, made || entry.id == 50) << entry.name;
    std::unique_ptr<CDDDefinition> stored(engine.offline.DefinitionById(entry.id));
    EXPECT_EQ(stored != nullptr, made) << entry.name;
  }
}

// A new engine is started in process for each test, so the reported errors begin empty and then
// add up over the calls within one test.
class PackageDispatch : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(engine.StartInProcess()); }
  PackageEngine<> engine;
  PackageAttributeCalculation& package() { return engine.Package(); }
  std::vector<std::string>& reports() { return engine.reporter.evaluationErrors; }
};

// The first run checks the relation as the model hands it out, then calculates it again; the
// second run checks that result. A calculation that appended its members again would turn {91}
// into {91, 91} and fail.
TEST_F(PackageDispatch, RelationsHoldTheirMembersOnceAfterTwoCalculations) {
  const struct {
    int32_t id;
    int32_t unit;
    std::vector<int32_t> reread, changed;
  } cases[] = {
      {161, 75, {72, 73, 74}, {}},
      {162, 94, {91}, {}},
      {163, 124, {69, 70, 71, 76, 81, 122, 123, 159}, {}},
      {164, 128, {120, 126, 127, 133, 134, 135, 136, 137, 142, 147, 152, 157}, {}},
      {396, 0, {158, 159, 160}, {34}},
  };
  // Lists the IDs in the set's own iteration order, so the expected lists must be in that order
  // too. A null set gives an empty list and therefore equals an expected {}.
  auto ids = [](CDDVariableDefinitionSet* set) {
    std::vector<int32_t> out;
    if (set) {
      for (auto& entry : *set) out.push_back(entry.second.getID());
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
      std::unique_ptr<CDDDefinition> definition = engine.Definition(c.id, access);
      // A unit of 0 in the table marks a refresh relation, which has a changed list instead of a
      // unit variable.
      if (c.unit) {
        std::unique_ptr<CDDUnit> unit(engine.model->GetUnit(access, definition.get()));
        for (int run = 0; run < 2; ++run) {
          ASSERT_TRUE(unit->getUnit());
          EXPECT_EQ(unit->getUnit()->getID(), c.unit);
          std::vector<int32_t> expected = c.reread;
          EXPECT_EQ(ids(unit->getReread()), expected);
          package().CalculateUnit(access, unit.get());
        }
      } else {
        std::unique_ptr<CDDRefresh> refresh(engine.model->GetRefresh(access, definition.get()));
        for (int run = 0; run < 2; ++run) {
          EXPECT_EQ(ids(refresh->getReread()), c.reread);
          EXPECT_EQ(ids(refresh->getChanged()), c.changed);
          package().CalculateRefresh(access, refresh.get());
        }
      }
    }
  }
}

// Items with negative IDs and "__BRV__" names get the same answers as illegal ones, false and -1,
// but silently. The variable comes back as the same pointer with the same serialized bytes.
TEST_F(PackageDispatch, SystemItemsPassUntouchedAndUnreported) {
  CDDVariable system(CDDDefinition(-5, CStrPP("__BRV__something"), i_ddoKVariableDef));
  CDDMethod method(CDDDefinition(-6, CStrPP("__BRV__method"), i_ddoKMethodDef));
  CDDMenu menu(CDDDefinition(-7, CStrPP("__BRV__menu"), i_ddoKMenuDef));
  std::stringstream before;
  system.Serialize(before);
  EXPECT_EQ(package().CalculateVariable(DD_ACCESS_OFFLINE, &system), &system);
  std::stringstream after;
  system.Serialize(after);
  EXPECT_EQ(before.str(), after.str());
  EXPECT_FALSE(package().CalculateVariableValidity(DD_ACCESS_OFFLINE, &system));
  EXPECT_FALSE(package().CalculateMenuValidity(DD_ACCESS_OFFLINE, &menu));
  EXPECT_FALSE(package().CalculateMethodValidity(DD_ACCESS_OFFLINE, &method));
  EXPECT_EQ(package().ExecuteMethod(DD_ACCESS_ONLINE, &method, nullptr, false), -1);
  EXPECT_TRUE(reports().empty());
}

TEST_F(PackageDispatch, IdsOfAnotherKindOrOutsideTheCatalogAreReportedInTheirWords) {
  const std::string prefix = ":   0,  0 : ";
  // The three objects carry IDs that exist in the catalog under a different kind: 165 is a menu
  // posing as a variable, 1 a variable posing as a menu, and 396 a refresh posing as a method.
  CDDVariable asMenu(CDDDefinition(165, CStrPP("Menu_Main_Specialist"), i_ddoKVariableDef));
  EXPECT_FALSE(package().CalculateVariableValidity(DD_ACCESS_OFFLINE, &asMenu));
  CDDMenu asVariable(CDDDefinition(1, CStrPP("dummy_word"), i_ddoKMenuDef));
  EXPECT_FALSE(package().CalculateMenuValidity(DD_ACCESS_OFFLINE, &asVariable));
  CDDMethod notAMethod(CDDDefinition(396, CStrPP("sim_refresh"), i_ddoKMethodDef));
  EXPECT_FALSE(package().CalculateMethodValidity(DD_ACCESS_OFFLINE, &notAMethod));
  EXPECT_EQ(package().ExecuteMethod(DD_ACCESS_ONLINE, &notAMethod, nullptr, false), -1);
  // Stops the test on a wrong count, because the lines below index the reports directly.
  ASSERT_EQ(reports().size(), 4u);
  EXPECT_EQ(reports()[0], prefix + "illegal object ID (calculate Variable validity) for object Menu_Main_Specialist");
  EXPECT_EQ(reports()[1], prefix + "illegal object ID (calculate Menu validity) for object dummy_word");
  EXPECT_EQ(reports()[2], prefix + "illegal object ID (calculate Method validity) for object sim_refresh");
  EXPECT_EQ(reports()[3], prefix + "illegal method ID (execute)");

  // IDs past either end of the tables: the object comes back, validity false, execute -1.
  for (int32_t id : {0, 423, 100000}) {
    CDDVariable variable(CDDDefinition(id, CStrPP("outside"), i_ddoKVariableDef));
    CDDMethod outside(CDDDefinition(id, CStrPP("outside"), i_ddoKMethodDef));
    EXPECT_EQ(package().CalculateVariable(DD_ACCESS_OFFLINE, &variable), &variable);
    EXPECT_FALSE(package().CalculateVariableValidity(DD_ACCESS_OFFLINE, &variable));
    EXPECT_EQ(package().ExecuteMethod(DD_ACCESS_ONLINE, &outside, nullptr, false), -1);
  }
  // Three IDs with three reporting calls each add 9 to the 4 reports above, giving 13.
  // CalculateVariable therefore reports too, even though it returns the object.
  EXPECT_EQ(reports().size(), 13u);
  // Without a context nothing is reported, and nothing breaks.
  package().ResetContext();
  EXPECT_FALSE(package().CalculateVariableValidity(DD_ACCESS_OFFLINE, &asMenu));
  EXPECT_EQ(package().ExecuteMethod(DD_ACCESS_ONLINE, &notAMethod, nullptr, false), -1);
  // The count is unchanged from before the context was reset, while the answers stay false and -1.
  EXPECT_EQ(reports().size(), 13u);
  package().Init(engine.hub.get());
}

// Serializes each object before and after its validity is asked and compares the bytes, so a
// calculation that alters the object it is asked about is caught.
TEST_F(PackageDispatch, EveryVariableMenuAndMethodIsValidAndUntouchedByTheQuestion) {
  for (const CatalogEntry& entry : Catalog()) {
    if (entry.kind != i_ddoKVariableDef && entry.kind != i_ddoKMenuDef && entry.kind != i_ddoKMethodDef) continue;
    for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
      std::unique_ptr<CDDDefinition> definition = engine.Definition(entry.id, access);
      std::unique_ptr<CDDObject> object(engine.DataSet(access).ReadObject(*definition));
      std::stringstream before;
      object->Serialize(before);
      // Starts as false, so an object that fits none of the three casts fails the check instead of
      // passing unasked.
      bool valid = false;
      if (CDDVariable* v = object->CastToVariable()) valid = package().CalculateVariableValidity(access, v);
      if (CDDMenu* m = object->CastToMenu()) valid = package().CalculateMenuValidity(access, m);
      if (CDDMethod* m = object->CastToMethod()) valid = package().CalculateMethodValidity(access, m);
      EXPECT_TRUE(valid) << entry.name;
      std::stringstream after;
      object->Serialize(after);
      EXPECT_EQ(before.str(), after.str()) << entry.name;
    }
  }
  EXPECT_TRUE(reports().empty());
}

// The output unit's percent entry follows the value the unit holds when its attributes are
// calculated: the device's own code 1342 while it holds 1342, the description's 57 otherwise.
TEST_F(PackageDispatch, TheOutputUnitOffersThePercentCodeItHolds) {
  // Holding 7 or 9999 covers values that are neither percent code: both must offer 57 and leave
  // out 1342, just as holding 57 does.
  const struct {
    int32_t held;
    int32_t percent;  // the code offered for percent
    int32_t absent;   // the code not offered
  } cases[] = {{1342, 1342, 57}, {57, 57, 1342}, {7, 57, 1342}, {9999, 57, 1342}};
  for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "access " << access << ", holding " << c.held);
      // The value has to be in the data set before the attributes are calculated, since the
      // calculation picks the percent code from it.
      engine.SetValue(access, 128, CDDCommonVariant(c.held));
      std::unique_ptr<CDDDefinition> definition = engine.Definition(128, access);
      // Marks the attributes as not yet available, so that GetVariable calculates them for the
      // value just set. Otherwise the enumerators from the previous case could be handed out
      // again.
      engine.DataSet(access).SetAttributesAvailable(false, definition.get());
      std::unique_ptr<CDDVariable> unit(engine.model->GetVariable(access, definition.get()));
      const CDDEnumeratorSet* offered = unit->getcTypeInfo()->getcEnumeratorSet();
      ASSERT_NE(offered, nullptr);
      // The total is the same in all cases because one percent code replaces the other; offering
      // both would give one more.
      EXPECT_EQ(offered->getCount(), 160);
      ASSERT_NE(offered->getcItem(c.percent), nullptr);
      EXPECT_EQ(std::string(SplitText(offered->getcItem(c.percent)->getDescription().str()).english), "%");
      EXPECT_EQ(offered->getcItem(c.absent), nullptr);
      // Choosing the percent code must not change the held value: a unit holding 7 still holds 7
      // afterwards.
      EXPECT_EQ(unit->getValue()->getLong(), c.held);
    }
  }
  EXPECT_TRUE(reports().empty());
}

// A value that notes when it is deleted.
struct NotedValue : CDDCommonVariant {
  // The log is kept as a plain pointer and written by the destructor, so it must outlive the
  // value.
  NotedValue(int v, std::vector<int>* log) : CDDCommonVariant(v), log(log) {}
  // Runs before the base class is destroyed, so getInt can still read the number. The destructor
  // overrides a virtual one, which means deletion through a base pointer is noted as well.
  ~NotedValue() override { log->push_back(getInt()); }
  std::vector<int>* log;
};

// The log is declared outside the inner scope and so is still there when the chain is destroyed.
// Values held as 1, 2, 3 must be noted as 3, 2, 1.
TEST(TemporaryObjectChainTest, DeletesNewestFirst) {
  std::vector<int> deleted;
  {
    TemporaryObjectChain chain;
    NotedValue* first = new NotedValue(1, &deleted);
    // Hold hands back the pointer it was given, which lets a caller create an object and use it in
    // one expression.
    EXPECT_EQ(chain.Hold(first), first);
    chain.Hold(new NotedValue(2, &deleted));
    chain.Hold(new NotedValue(3, &deleted));
  }
  EXPECT_EQ(deleted, (std::vector<int>{3, 2, 1}));
  { TemporaryObjectChain empty; }
}

}  // namespace
