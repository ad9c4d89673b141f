// The standard attribute calculation inside a small engine: real data sets, a processing model that
// stores what is registered and reads variables from the data sets, a hub with an information
// object, and recording fakes of the user-interface sink.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/StandardAttributeCalculation.h"
#include "ddmodel/engine/SystemItems.h"
#include "ddmodel/engine/tests/DataSetTestSupport.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

namespace {

// Registers items in both data sets, as the catalog does, and records the order.
class CatalogModel : public DataSetTestModel {
public:
  // Identifiers of the accepted objects in call order. A refused call adds nothing, so the size is
  // also the 0-based index of the next call.
  std::vector<int32_t> added;
  int failAt = -1;  // the call (0-based) that throws

  void AddNewDDObject(CDDObject* object) override {
    // The check comes before the push: with failAt = 3 three objects are registered and the fourth
    // call throws, leaving neither an entry here nor an object in the data sets. The default -1
    // matches no size, so nothing is refused.
    if (static_cast<int>(added.size()) == failAt) throw ECommonException(0x80004005u, "test", "refused");
    added.push_back(object->getcDefinition()->getID());
    // The data sets are reached through the context, not held here, so a test that points the hub
    // at other data sets also redirects what gets registered.
    context->GetDataSet(DD_ACCESS_ONLINE)->AddNewObject(object);
    context->GetDataSet(DD_ACCESS_OFFLINE)->AddNewObject(object);
  }
};

// The hub with its control face, so that the information object is reachable.
class TestHub : public IEngineContextControl, public TestHubInternal<TestHub> {
public:
  // Borrowed pointers: the hub frees none of them. Tests change them directly, and one that points
  // them at local objects has to put the fixture's own back before those objects end.
  IDataSet* online = nullptr;
  IDataSet* offline = nullptr;
  IProcessingModel* model = nullptr;
  IBRVGUISink* gui = nullptr;
  IPackageInformation* information = nullptr;
  CStrPP language{"en"};
  CStrPP builtinName;

  IBRVBuiltinLibrary* GetBuiltinLibrary(int32_t) override { return nullptr; }
  IProcessingModel* GetProcessingModel() override { return model; }
  // Zero selects the online data set and every other value the offline one.
  IDataSet* GetDataSet(int32_t access) override { return access != 0 ? offline : online; }
  CCommunicationBridge* GetCommunication() override { return nullptr; }
  IBRVGUISink* GetGUI() override { return gui; }
  IBRVErrorReporter* GetErrorReporter() override { return nullptr; }
  IBRVTracer* GetTracer() override { return nullptr; }
  const CStrPP& GetLanguage() override { return language; }
  void SetLanguage(const CStrPP& l) override { language = l; }
  void SetDeviceLibrary(const CStrPP&) override {}
  bool InitProcessingModel() override { return false; }
  bool QueryDisconnect() override { return true; }
  void Disconnect() override {}
  void SetBuiltinLibraryName(const CStrPP& name) override { builtinName = name; }
  const CStrPP& GetBuiltinLibraryName() override { return builtinName; }
  void SetProcessingModel(IProcessingModel* m) override { model = m; }
  // The conditional yields the member itself, not a copy of the pointer, so the assignment changes
  // the selected data set.
  void SetDataSet(int32_t access, IDataSet* d) override { (access == 1 ? offline : online) = d; }
  void SetCommunication(CCommunicationBridge*) override {}
  void SetGUI(IBRVGUISink* g) override { gui = g; }
  void SetErrorReporter(IBRVErrorReporter*) override {}
  void SetTracer(IBRVTracer*) override {}
  IPackageInformation* GetInformation() override { return information; }
};

// Throws a plain std::runtime_error and not the engine's ECommonException, so the refresh method
// has to handle foreign exceptions too for its abort result to appear.
class ThrowingGUISink : public FakeGUISink {
public:
  void ShowObject(int32_t, CDDObject*) override { throw std::runtime_error("display failed"); }
};

// Wires hub, model, data sets and sink together but does not start the calculation. Each test
// calls Start, or Init and Initialize itself, after it has added package items or altered the hub,
// because Initialize acts on what it finds at that moment.
class StandardCalculationTest : public ::testing::Test {
protected:
  StandardCalculationTest() {
    hub.online = &online;
    hub.offline = &offline;
    hub.model = &model;
    hub.gui = &gui;
    hub.information = &information;
    model.context = &hub;
    online.AttachContext(&hub);
    offline.AttachContext(&hub);
  }

  // A package item in both data sets.
  void AddPackageVariable(int32_t id, const char* name, const CDDCommonVariant& value, bool local = false,
                          bool valid = true) {
    CDDVariable variable = MakeVariable(id, name, value);
    // Class flag and validity are set before the variable is handed to the data sets, so both sets
    // receive the finished state.
    variable.getClass()->putClassInfo(ddvCLocal, local);
    variable.putValidity(valid);
    online.AddNewObject(&variable);
    offline.AddNewObject(&variable);
  }

  // The order matters: Init supplies the context, and Initialize throws the not-initialized error
  // without one. Package items that should count as pre-existing have to be added before this
  // call.
  void Start() {
    calculation.Init(&hub);
    calculation.Initialize();
  }

  // Looks the name up first and then reads the object by its definition. Both results are owned
  // here, and an unknown name gives null.
  std::unique_ptr<CDDObject> ReadOffline(const char* name) {
    std::unique_ptr<CDDDefinition> definition(offline.Definition(CStrPP(name)));
    if (!definition) return nullptr;
    return std::unique_ptr<CDDObject>(offline.ReadObject(*definition));
  }

  std::vector<std::string> MenuEntries(CDDMenu& menu) {
    std::vector<std::string> names;
    // A menu may have no item list at all; the loop condition then yields an empty result instead
    // of dereferencing null.
    const CDDMenuItemList* items = menu.getcMenuItems();
    for (int32_t i = 0; items && i < items->getCount(); ++i)
      names.push_back(items->getcItem(i)->getcDefinition()->getName().str());
    return names;
  }

  // Declaration order matters: scope is built from registry, so registry comes first and, since
  // members are destroyed in reverse, outlives it.
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  CDataSet online{DD_ACCESS_ONLINE};
  CDataSet offline{DD_ACCESS_OFFLINE};
  CatalogModel model;
  FakeGUISink gui;
  FakePackageInformation information;
  TestHub hub;
  // Declared last and so destroyed first, while the hub, model and data sets it got through Init
  // still exist.
  StandardAttributeCalculation calculation;
};

// Passes when the call throws an ECommonException with the engine's number and source. Any other
// exception type is not caught here and fails the test in the framework.
void ExpectEngineError1001(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED);
    EXPECT_EQ(e.getErrorSource().str(), kDdEngineErrorSource);
  }
}

// ---- creation -----------------------------------------------------------------------------------------

TEST_F(StandardCalculationTest, InitializeCreatesEveryItemInOrder) {
  Start();
  // An identifier is the negated item number. The first eight are out of numeric order, the loop
  // adds -13 to -38, and the menu (-4) and the refresh method (-39) close the list: 8 + 26 + 2 =
  // 36 registrations.
  std::vector<int32_t> expectedOrder = {-9, -8, -1, -2, -3, -5, -6, -7};
  for (int32_t n = 13; n <= 38; ++n) expectedOrder.push_back(-n);
  expectedOrder.push_back(-4);
  expectedOrder.push_back(-39);
  EXPECT_EQ(model.added, expectedOrder);

  for (const SystemItem& item : GetSystemItems()) {
    SCOPED_TRACE(item.name);
    auto object = ReadOffline(item.name);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getcDefinition()->getID(), -item.number);
    EXPECT_EQ(object->getcDefinition()->getKind(), item.kind);
    // Bare: attributes come with the first evaluation.
    EXPECT_FALSE(object->getAttributesAvailable());
    // The cast gives null for the menu and the method, so the local flag is checked for variables
    // alone.
    if (CDDVariable* variable = object->CastToVariable()) {
      EXPECT_TRUE(variable->getcClass()->getClassInfo(ddvCLocal));
    }
    // Stops the test on null, since the next line dereferences the definition.
    ASSERT_NE(calculation.GetSystemDefinition(item.number), nullptr);
    EXPECT_EQ(calculation.GetSystemDefinition(item.number)->getName().str(), item.name);
  }
  // The lookup takes the positive item number. The gap from 10 to 12, the values just outside the
  // range and an identifier such as -3 all find nothing.
  for (int32_t number : {0, 10, 11, 12, 40, -3}) EXPECT_EQ(calculation.GetSystemDefinition(number), nullptr);
}

TEST_F(StandardCalculationTest, InitializeNeedsTheContext) {
  // Covers both ways to lack a context: Init not yet called, and the context withdrawn by
  // ResetContext. The empty list at the end shows that the error comes before the first
  // registration.
  ExpectEngineError1001([&] { calculation.Initialize(); });
  calculation.Init(&hub);
  calculation.ResetContext();
  ExpectEngineError1001([&] { calculation.Initialize(); });
  EXPECT_TRUE(model.added.empty());
}

TEST_F(StandardCalculationTest, RegistrationFailureReachesTheCaller) {
  // Registration starts with -9, -8, -1, -2, so the fourth call, the one for item 2, is refused
  // and three identifiers remain recorded.
  model.failAt = 3;
  calculation.Init(&hub);
  EXPECT_THROW(calculation.Initialize(), ECommonException);
  EXPECT_EQ(model.added.size(), 3u);
  // The definitions made so far stay with the calculation (and are freed with it).
  EXPECT_NE(calculation.GetSystemDefinition(2), nullptr);
  // Item 2 has a definition although its registration was refused, so the definition is made
  // before the object is handed to the model. Item 38 comes later in the order and is not reached.
  EXPECT_EQ(calculation.GetSystemDefinition(38), nullptr);
}

TEST_F(StandardCalculationTest, PackageItemOfTheSameNameMakesTheSystemItemPreExisting) {
  // The package variable has its own identifier, 17; it is the name alone that collides with
  // system item 3.
  AddPackageVariable(17, "__BRV__BusAddress", CDDCommonVariant(5));
  Start();
  EXPECT_EQ(std::count(model.added.begin(), model.added.end(), -3), 0);
  EXPECT_EQ(model.added.size(), GetSystemItems().size() - 1);
  // The query goes by identifier: the definition is named "x" and still counts as pre-existing.
  EXPECT_TRUE(calculation.IsPreExisting(CDDDefinition(-3, CStrPP("x"), i_ddoKVariableDef)));

  // Objects with the pre-existing identifier pass every per-kind slot unchanged.
  CDDVariable variable(CDDDefinition(-3, CStrPP("__BRV__BusAddress"), i_ddoKVariableDef));
  variable.putValidity(false);
  // Taken after the validity was cleared, so the comparison in the loop detects any change a slot
  // makes, including to the validity.
  const CDDVariable before(variable);
  using Slot = CDDObject* (IBRVAttributeCalculation::*)(int32_t, CDDObject*);
  // Member pointers let one loop drive every per-kind calculation with the same variable, whatever
  // kind the slot is meant for.
  const Slot slots[] = {
      &IBRVAttributeCalculation::CalculateArray,       &IBRVAttributeCalculation::CalculateBlock,
      &IBRVAttributeCalculation::CalculateCollection,  &IBRVAttributeCalculation::CalculateCommand,
      &IBRVAttributeCalculation::CalculateConnection,  &IBRVAttributeCalculation::CalculateDomain,
      &IBRVAttributeCalculation::CalculateEditDisplay, &IBRVAttributeCalculation::CalculateItemArray,
      &IBRVAttributeCalculation::CalculateMenu,        &IBRVAttributeCalculation::CalculateMethod,
      &IBRVAttributeCalculation::CalculateProgram,     &IBRVAttributeCalculation::CalculateRecord,
      &IBRVAttributeCalculation::CalculateRefresh,     &IBRVAttributeCalculation::CalculateUnit,
      &IBRVAttributeCalculation::CalculateVariable,    &IBRVAttributeCalculation::CalculateVariableList,
      &IBRVAttributeCalculation::CalculateWriteAsOne,  &IBRVAttributeCalculation::CalculateResponseCodes,
  };
  IBRVAttributeCalculation& face = calculation;
  for (Slot slot : slots) {
    EXPECT_EQ((face.*slot)(DD_ACCESS_OFFLINE, &variable), &variable);
    EXPECT_TRUE(variable == before);
  }
  // Without the package item, identifier -3 would be valid whatever the object says, as
  // VariableValidityByIdentifier shows. Being pre-existing, the object's own validity, false here,
  // counts.
  EXPECT_FALSE(calculation.CalculateVariableValidity(DD_ACCESS_OFFLINE, &variable));
}

// ---- per-kind slots -------------------------------------------------------------------------------------

// Device items, and identifiers without a routine, pass untouched; system items are filled in
// whatever the slot (the slot's kind is not checked).
TEST_F(StandardCalculationTest, OnlySystemIdentifiersAreCalculated) {
  Start();
  struct Case {
    int32_t id;
    bool calculated;
  };
  // The uncalculated rows are package identifiers, zero, the numbering gap and values beyond the
  // last item. INT32_MIN is the extreme case: it has no positive counterpart in 32 bits, so it
  // cannot simply be negated into an item number.
  const Case cases[] = {{17, false},  {1, false},     {0, false},         {-10, false}, {-11, false}, {-12, false},
                        {-40, false}, {-1000, false}, {INT32_MIN, false}, {-3, true},   {-38, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CDDVariable variable(CDDDefinition(c.id, CStrPP("Item"), i_ddoKVariableDef));
    const CDDVariable before(variable);
    // The block slot is used on a variable on purpose: -3 and -38 are still filled in, which shows
    // that the identifier selects the routine.
    EXPECT_EQ(calculation.CalculateBlock(DD_ACCESS_ONLINE, &variable), &variable);
    EXPECT_EQ(variable.getAttributesAvailable(), c.calculated);
    if (!c.calculated) {
      EXPECT_TRUE(variable == before);
    }
  }
  // Null is handed back as null and not treated as an error.
  EXPECT_EQ(calculation.CalculateVariable(DD_ACCESS_ONLINE, nullptr), nullptr);
}

TEST_F(StandardCalculationTest, CommunicationMenuListsTheCommunicationSettings) {
  struct Case {
    const char* label;
    const char* tagName;  // the package's tag variable
    bool tagKnown;        // the data sets hold it
    std::vector<std::string> entries;
  };
  const std::vector<std::string> settings = {"__BRV__BusAddress", "__BRV__DynAvailability",
                                             "__BRV__StaticAvailability"};
  std::vector<std::string> withTag = {"TAG_DESC"};
  // The expected order has the tag in front of the settings, not after them.
  withTag.insert(withTag.end(), settings.begin(), settings.end());
  const Case cases[] = {
      {"no tag", "", false, settings},
      {"tag named but unknown", "TAG_DESC", false, settings},
      {"tag", "TAG_DESC", true, withTag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets empty data sets; otherwise the tag and the system items of one case would
    // still be found in the next. The model follows, as it reaches the data sets through the hub.
    CDataSet freshOnline{DD_ACCESS_ONLINE}, freshOffline{DD_ACCESS_OFFLINE};
    hub.online = &freshOnline;
    hub.offline = &freshOffline;
    freshOnline.AttachContext(&hub);
    freshOffline.AttachContext(&hub);
    information.tagName = c.tagName;
    if (c.tagKnown) {
      CDDVariable tag = MakeVariable(100, c.tagName, CDDCommonVariant("PT-101"));
      // Only the offline set receives the tag, yet the menu evaluated with online access below has
      // to list it.
      freshOffline.AddNewObject(&tag);
    }
    StandardAttributeCalculation fresh;
    fresh.Init(&hub);
    fresh.Initialize();

    CDDMenu menu(CDDDefinition(-sysCommunicationMenu, CStrPP("__BRV__CommunicationMenu"), i_ddoKMenuDef));
    // Starts invalid, so the validity expected at the end of the case cannot simply be the state
    // set up here.
    menu.putValidity(false);
    EXPECT_EQ(fresh.CalculateMenu(DD_ACCESS_ONLINE, &menu), &menu);
    EXPECT_EQ(MenuEntries(menu), c.entries);
    // The menu's access is offline although the evaluation was requested for the online data set.
    EXPECT_EQ(menu.getAccess(), i_ddmaTOffline);
    EXPECT_EQ(FilterLanguageText(menu.getLabel(), CStrPP("de")).str(), "Kommunikation");
    EXPECT_EQ(FilterLanguageText(menu.getLabel(), CStrPP("en")).str(), "Communication");
    EXPECT_EQ(menu.getHelp().str(), "Help");
    EXPECT_TRUE(menu.getAttributesAvailable());
    // Evaluating again rebuilds the list instead of extending it.
    fresh.CalculateMenu(DD_ACCESS_ONLINE, &menu);
    EXPECT_EQ(MenuEntries(menu), c.entries);
    EXPECT_TRUE(fresh.CalculateMenuValidity(DD_ACCESS_ONLINE, &menu));
    fresh.ResetContext();
  }
  // The data sets of the loop no longer exist, so the hub must point at the fixture's own again
  // before teardown.
  hub.online = &online;
  hub.offline = &offline;
}

TEST_F(StandardCalculationTest, CommunicationMenuWithoutInformationObjectListsTheSettings) {
  // Without an information object there is no tag name to ask for; the menu then falls back to the
  // three settings instead of failing.
  hub.information = nullptr;
  Start();
  CDDMenu menu(CDDDefinition(-sysCommunicationMenu, CStrPP("__BRV__CommunicationMenu"), i_ddoKMenuDef));
  calculation.CalculateMenu(DD_ACCESS_OFFLINE, &menu);
  EXPECT_EQ(MenuEntries(menu),
            (std::vector<std::string>{"__BRV__BusAddress", "__BRV__DynAvailability", "__BRV__StaticAvailability"}));
}

TEST_F(StandardCalculationTest, CommunicationMenuNeedsTheContext) {
  // Init accepts a null context. The error appears when the menu routine needs the hub, unlike the
  // variable routines, which run without one.
  calculation.Init(nullptr);
  CDDMenu menu(CDDDefinition(-sysCommunicationMenu, CStrPP("__BRV__CommunicationMenu"), i_ddoKMenuDef));
  ExpectEngineError1001([&] { calculation.CalculateMenu(DD_ACCESS_OFFLINE, &menu); });
}

// ---- validity -------------------------------------------------------------------------------------------

TEST_F(StandardCalculationTest, VariableValidityByIdentifier) {
  Start();
  struct Case {
    int32_t id;
    bool ownValidity;
    bool expected;
  };
  // Among these rows -1, -3, -10 and -38 are valid even when the object says otherwise; -10 is
  // included although no item has number 10. The menu's number (-4), the method's (-39) and
  // everything outside the range keep the object's own validity.
  const Case cases[] = {
      {17, false, false},  {17, true, true},    {-1, false, true},  {-3, false, true},
      {-10, false, true},  {-38, false, true},  {-4, false, false}, {-4, true, true},
      {-39, false, false}, {-40, false, false}, {0, false, false},  {INT32_MIN, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CDDVariable variable(CDDDefinition(c.id, CStrPP("Item"), i_ddoKVariableDef));
    variable.putValidity(c.ownValidity);
    EXPECT_EQ(calculation.CalculateVariableValidity(DD_ACCESS_OFFLINE, &variable), c.expected);
  }
  EXPECT_FALSE(calculation.CalculateVariableValidity(DD_ACCESS_OFFLINE, nullptr));
}

TEST_F(StandardCalculationTest, RefreshOnConnectIsValidForInterfaceVersionOne) {
  struct Case {
    const char* label;
    bool present;
    CDDCommonVariant value;
    bool valid;
    bool expected;
  };
  // The variable has to exist, be valid and hold the number 1. The text "1" does not count, so the
  // value is not converted before the comparison.
  const Case cases[] = {
      {"version 1", true, CDDCommonVariant(1), true, true},
      {"version 2", true, CDDCommonVariant(2), true, false},
      {"absent", false, CDDCommonVariant(1), true, false},
      {"invalid variable", true, CDDCommonVariant(1), false, false},
      {"text value", true, CDDCommonVariant("1"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CDataSet freshOnline{DD_ACCESS_ONLINE}, freshOffline{DD_ACCESS_OFFLINE};
    hub.online = &freshOnline;
    hub.offline = &freshOffline;
    freshOnline.AttachContext(&hub);
    freshOffline.AttachContext(&hub);
    if (c.present) {
      CDDVariable version = MakeVariable(5, "INTERFACEVERSION", c.value);
      version.putValidity(c.valid);
      freshOnline.AddNewObject(&version);
      freshOffline.AddNewObject(&version);
    }
    StandardAttributeCalculation fresh;
    // Initialize is left out, so the data sets hold at most the version variable and the read
    // count below is not disturbed by system items.
    fresh.Init(&hub);
    CDDVariable refresh(CDDDefinition(-sysRefreshOnConnect, CStrPP("__BRV__RefreshOnConnect"), i_ddoKVariableDef));
    const int readsBefore = model.readCount;
    EXPECT_EQ(fresh.CalculateVariableValidity(DD_ACCESS_ONLINE, &refresh), c.expected);
    // One read when the variable exists, even if it is invalid or holds text, and none when it is
    // absent: the lookup by name comes first and does not read.
    EXPECT_EQ(model.readCount - readsBefore, c.present ? 1 : 0);
  }
  hub.online = &online;
  hub.offline = &offline;
}

TEST_F(StandardCalculationTest, MenuAndMethodValidity) {
  Start();
  CDDMenu systemMenu(CDDDefinition(-sysCommunicationMenu, CStrPP("__BRV__CommunicationMenu"), i_ddoKMenuDef));
  systemMenu.putValidity(false);
  EXPECT_TRUE(calculation.CalculateMenuValidity(DD_ACCESS_OFFLINE, &systemMenu));
  CDDMenu packageMenu(CDDDefinition(300, CStrPP("MainMenu"), i_ddoKMenuDef));
  // Package menus keep their own validity, so both states must come back unchanged; the system
  // menu above turns valid although it was set invalid.
  for (bool own : {false, true}) {
    packageMenu.putValidity(own);
    EXPECT_EQ(calculation.CalculateMenuValidity(DD_ACCESS_OFFLINE, &packageMenu), own);
  }
  CDDMethod systemMethod(
      CDDDefinition(-sysMethodRefreshDataSet, CStrPP("__BRV__METHOD_REFRESH_DATASET"), i_ddoKMethodDef));
  systemMethod.putValidity(false);
  EXPECT_TRUE(calculation.CalculateMethodValidity(DD_ACCESS_OFFLINE, &systemMethod));
  CDDMethod packageMethod(CDDDefinition(301, CStrPP("Reset"), i_ddoKMethodDef));
  for (bool own : {false, true}) {
    packageMethod.putValidity(own);
    EXPECT_EQ(calculation.CalculateMethodValidity(DD_ACCESS_OFFLINE, &packageMethod), own);
  }
  EXPECT_FALSE(calculation.CalculateMenuValidity(DD_ACCESS_OFFLINE, nullptr));
  EXPECT_FALSE(calculation.CalculateMethodValidity(DD_ACCESS_OFFLINE, nullptr));
}

// ---- the refresh method -----------------------------------------------------------------------------------

class RefreshMethodTest : public StandardCalculationTest {
protected:
  // Sets both flags on both variables in both data sets. A flag found false after the refresh was
  // therefore cleared by the method, and a true one shows that the method left the variable alone.
  void SetUp() override {
    AddPackageVariable(10, "PV", CDDCommonVariant(1.5));
    AddPackageVariable(11, "LOCAL_SETTING", CDDCommonVariant(7), /*local=*/true);
    Start();
    for (const char* name : {"PV", "LOCAL_SETTING"}) {
      std::unique_ptr<CDDDefinition> d(online.Definition(CStrPP(name)));
      online.SetVariableAvailable(true, d.get());
      online.SetVariableToBeWritten(true, d.get());
      offline.SetVariableAvailable(true, d.get());
      offline.SetVariableToBeWritten(true, d.get());
    }
  }
  // The identifier stays that of the refresh method and just the name varies, so the tests can
  // show that the name decides whether the method runs.
  CDDMethod Method(const char* name = "__BRV__METHOD_REFRESH_DATASET") {
    return CDDMethod(CDDDefinition(-sysMethodRefreshDataSet, CStrPP(name), i_ddoKMethodDef));
  }
  // The name must exist in the set, as the definition is dereferenced unchecked.
  bool Available(CDataSet& set, const char* name) {
    std::unique_ptr<CDDDefinition> d(set.Definition(CStrPP(name)));
    return set.GetVariableAvailable(*d);
  }
  bool ToBeWritten(CDataSet& set, const char* name) {
    std::unique_ptr<CDDDefinition> d(set.Definition(CStrPP(name)));
    return set.GetVariableToBeWritten(*d);
  }
};

TEST_F(RefreshMethodTest, OnlineMarksNonLocalVariablesAndShowsEveryVariable) {
  CDDMethod method = Method();
  EXPECT_EQ(calculation.ExecuteMethod(DD_ACCESS_ONLINE, &method, nullptr, false), BI_SUCCESS);
  EXPECT_FALSE(Available(online, "PV"));
  EXPECT_FALSE(ToBeWritten(online, "PV"));
  EXPECT_TRUE(Available(online, "LOCAL_SETTING"));
  EXPECT_TRUE(ToBeWritten(online, "LOCAL_SETTING"));
  // The offline data set is left alone.
  EXPECT_TRUE(Available(offline, "PV"));
  EXPECT_TRUE(ToBeWritten(offline, "PV"));

  std::map<std::string, int> shown;
  for (const auto& s : gui.shown) {
    EXPECT_EQ(s.operation, "ShowObject");
    EXPECT_EQ(s.access, DD_ACCESS_ONLINE);
    ++shown[s.name];
  }
  // The package's two variables and every system variable, each once.
  size_t systemVariables = 0;
  // Menu and method are left out of the count: 36 items give 34 variables, and the two package
  // variables make 36 names. Comparing the map's size and then each count detects both omissions
  // and repeats.
  for (const SystemItem& item : GetSystemItems()) systemVariables += item.kind == i_ddoKVariableDef ? 1 : 0;
  EXPECT_EQ(shown.size(), systemVariables + 2);
  for (const auto& [name, count] : shown) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(shown.count("__BRV__CommunicationMenu"), 0u);
}

TEST_F(RefreshMethodTest, OfflineChangesNothing) {
  CDDMethod method = Method();
  // The offline call still reports success; it just leaves the flags and the display untouched.
  EXPECT_EQ(calculation.ExecuteMethod(DD_ACCESS_OFFLINE, &method, nullptr, false), BI_SUCCESS);
  EXPECT_TRUE(Available(online, "PV"));
  EXPECT_TRUE(ToBeWritten(online, "PV"));
  EXPECT_TRUE(gui.shown.empty());
}

TEST_F(RefreshMethodTest, FailureWhileRefreshingAborts) {
  ThrowingGUISink failing;
  hub.gui = &failing;
  CDDMethod method = Method();
  // The sink's exception must not leave ExecuteMethod; it is turned into the abort result.
  EXPECT_EQ(calculation.ExecuteMethod(DD_ACCESS_ONLINE, &method, nullptr, false), BI_ABORT);
  hub.gui = &gui;
}

TEST_F(RefreshMethodTest, OtherMethodsAreNotRun) {
  // The comparison is exact: the lower-case spelling is as foreign as an empty name. Such calls
  // return -1, which tells the caller that nothing was run, and a null method does the same.
  for (const char* name : {"Reset", "__brv__method_refresh_dataset", ""}) {
    CDDMethod method = Method(name);
    EXPECT_EQ(calculation.ExecuteMethod(DD_ACCESS_ONLINE, &method, nullptr, false), -1) << name;
  }
  EXPECT_EQ(calculation.ExecuteMethod(DD_ACCESS_ONLINE, nullptr, nullptr, false), -1);
  EXPECT_TRUE(gui.shown.empty());
  EXPECT_TRUE(Available(online, "PV"));
}

TEST_F(RefreshMethodTest, RunNeedsTheContext) {
  calculation.ResetContext();
  CDDMethod method = Method();
  ExpectEngineError1001([&] { calculation.ExecuteMethod(DD_ACCESS_ONLINE, &method, nullptr, false); });
  CDDMethod other = Method("Reset");
  // A foreign name is turned down before the context is looked at, so this call returns -1 where
  // the refresh method throws.
  EXPECT_EQ(calculation.ExecuteMethod(DD_ACCESS_ONLINE, &other, nullptr, false), -1);
}

// ---- the export -----------------------------------------------------------------------------------------

TEST(StandardCalculationExport, GetAttributeCalculationMakesAFreshStandardCalculation) {
  // Each call makes a new object that the caller owns and has to delete, hence the unique_ptr.
  std::unique_ptr<IBRVAttributeCalculation> first(GetAttributeCalculation());
  std::unique_ptr<IBRVAttributeCalculation> second(GetAttributeCalculation());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(dynamic_cast<StandardAttributeCalculation*>(first.get()), nullptr);
  // Readiness does not depend on Init, which has not been called here.
  EXPECT_TRUE(first->IsReady());
}

// The library's export carries its types in its symbol; the plain name stays free for the device
// package's own export.
TEST(StandardCalculationExport, SymbolDoesNotTakeThePlainName) {
  // In the Itanium C++ ABI the symbol spells out the length of the name, 23, and "v" for an empty
  // parameter list. dlsym searches the libraries loaded in the process and gives null for an
  // unknown symbol.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_Z23GetAttributeCalculationv"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GetAttributeCalculation"), nullptr);
}

}  // namespace
