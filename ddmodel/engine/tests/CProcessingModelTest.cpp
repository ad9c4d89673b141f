/*
 * Exercises the processing model against a hub whose tracer, GUI and error reporter record what
 * reaches them, while the data sets are real. A test fills an in-memory registry, builds and
 * attaches the model, drives it directly or through a peer that opens its inner operations, and
 * then compares return values, recorded lines and stored objects. The order matters: trace and
 * device options have to be in the registry before the model is attached, and the recorders are
 * shared by the whole test, so lines from earlier calls stay until they are cleared. Covered are
 * the refusal of calls while unattached, call tracing, data categories, object errors, entered
 * elements, relations, storing and persistence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "platform/registry/Registry.h"

namespace {

// ---- a hub for one processing model, with recording parts and real data sets ----

class TestHub : public IEngineContextControl, public TestHubInternal<TestHub> {
public:
  // Parts these tests do not use come back as null, and the setters for the fixed parts do
  // nothing, so the hub's own data sets, GUI, reporter and tracer stay in place as long as the hub
  // lives.
  IBRVBuiltinLibrary* GetBuiltinLibrary(int32_t) override { return nullptr; }
  IProcessingModel* GetProcessingModel() override { return model; }
  // Any access value other than 0 selects the offline set. DD_ACCESS_OFFLINE is 1, as the trace
  // line "Access = 1" further down shows.
  IDataSet* GetDataSet(int32_t access) override { return access != 0 ? &offline : &online; }
  CCommunicationBridge* GetCommunication() override { return nullptr; }
  IBRVGUISink* GetGUI() override { return &gui; }
  IBRVErrorReporter* GetErrorReporter() override { return &reporter; }
  IBRVTracer* GetTracer() override { return &tracer; }
  const CStrPP& GetLanguage() override { return m_Language; }
  void SetLanguage(const CStrPP& language) override { m_Language = language; }
  void SetDeviceLibrary(const CStrPP&) override {}
  bool InitProcessingModel() override { return false; }
  bool QueryDisconnect() override { return true; }
  void Disconnect() override {}
  void SetBuiltinLibraryName(const CStrPP&) override {}
  const CStrPP& GetBuiltinLibraryName() override { return m_Language; }
  void SetProcessingModel(IProcessingModel* m) override { model = m; }
  void SetDataSet(int32_t, IDataSet*) override {}
  void SetCommunication(CCommunicationBridge*) override {}
  void SetGUI(IBRVGUISink*) override {}
  void SetErrorReporter(IBRVErrorReporter*) override {}
  void SetTracer(IBRVTracer*) override {}
  IPackageInformation* GetInformation() override { return information.get(); }

  // Not owned by the hub: the fixture's unique_ptr holds the model, and Build sets this pointer
  // again for each new model.
  IProcessingModel* model = nullptr;
  CDataSet online{DD_ACCESS_ONLINE};
  CDataSet offline{DD_ACCESS_OFFLINE};
  FakeGUISink gui;
  FakeErrorReporter reporter;
  FakeTracer tracer;
  // Held by pointer so that a test can reset it and let GetInformation return null. The name given
  // here has to match the device subkey used in the registry test.
  std::unique_ptr<IPackageInformation> information = std::make_unique<FakePackageInformation>("PT-100");

private:
  CStrPP m_Language{"en"};
};

std::string Text(const CStrPP& s) { return s.str(); }

// Builds an integer variable unless another kind is given. The id matters to the tests: it is the
// index into the category table, and negative ids stand for the engine's own variables.
CDDVariable MakeVariable(int32_t id, const char* name, enumDDVariableType kind = ddvTInt) {
  CDDVariable variable(CDDDefinition(id, CStrPP(name), i_ddoKVariableDef));
  variable.setTypeInfo(new CDDType(kind));
  return variable;
}

// A model attached to a test hub; the registry in force while it is built and attached is an
// in-memory one that each test fills first.
class ProcessingModelTest : public ::testing::Test {
protected:
  // The tracer's connected flag is set before the attach because the model's trace switch follows
  // it. The hub learns of the model, and both data sets of the hub, before the model itself is
  // attached, so everything the model may ask the hub for is in place by then.
  void Build(bool traceConnected = false) {
    hub.tracer.connected = traceConnected;
    model = std::make_unique<CProcessingModel>();
    hub.model = model.get();
    hub.online.AttachContext(&hub);
    hub.offline.AttachContext(&hub);
    model->AttachContext(&hub);
  }
  // Must be called before Build, because the levels are read from the registry while the model is
  // built and attached. A change made later would not be seen by the tests' model.
  void SetTrace(uint32_t level, uint32_t infoLevel) {
    registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceLevel", kv::RegValue::Dword(level));
    registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceInfoLevel", kv::RegValue::Dword(infoLevel));
  }
  // Gives each data set a copy of its own, so a later store into one cannot show up in the other
  // through a shared object. The copies made here are destroyed when the function returns.
  void AddToBoth(const CDDObject& object) {
    std::unique_ptr<CDDObject> a(object.GetObjectCopy()), b(object.GetObjectCopy());
    hub.offline.AddNewObject(a.get());
    hub.online.AddNewObject(b.get());
  }

  // Members are destroyed in reverse order: first the model, then the hub it is attached to, then
  // the scope, and the registry last. Moving the model above the hub would leave it attached to a
  // destroyed hub while its destructor runs.
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  TestHub hub;
  std::unique_ptr<CProcessingModel> model;
};

// ---- the not-attached guard ----

using Call = std::function<void(CProcessingModel&)>;
// The name is compared with the text the model puts in its error description, so it must have
// exactly the spelling the model reports, as in "GetEditDispaly". An operation that gets the guard
// needs an entry here to be covered.
struct GuardCase {
  const char* name;
  Call call;
};

// The definition and the value are static because the returned lambdas use them after this
// function has ended. Many calls pass null for objects they would otherwise need, so an operation
// that touched its arguments before checking the guard would fail here. The delete frees a result
// should a call return one instead of throwing.
std::vector<GuardCase> GuardCases() {
  static CDDDefinition d(1, CStrPP("V"), i_ddoKVariableDef);
  static CDDCommonVariant v(1);
  auto* def = &d;
  return {
      {"InitializeAttributeCalculation", [](CProcessingModel& m) { m.InitializeAttributeCalculation(CStrPP("x")); }},
      {"QueryDisconnect", [](CProcessingModel& m) { m.QueryDisconnect(); }},
      {"AddNewDDObject", [](CProcessingModel& m) { m.AddNewDDObject(nullptr); }},
      {"AddCommandRequestContentList", [](CProcessingModel& m) { m.AddCommandRequestContentList(nullptr, nullptr); }},
      {"AddCommandReplyContentList", [](CProcessingModel& m) { m.AddCommandReplyContentList(nullptr, nullptr); }},
      {"AddAttributeDependencyList", [](CProcessingModel& m) { m.AddAttributeDependencyList(nullptr, nullptr); }},
      {"GetArray", [def](CProcessingModel& m) { delete m.GetArray(0, def); }},
      {"ReadArray", [def](CProcessingModel& m) { delete m.ReadArray(0, def); }},
      {"AsyncReadARRAY", [def](CProcessingModel& m) { m.AsyncReadARRAY(0, def); }},
      {"GetArrayElement", [](CProcessingModel& m) { delete m.GetArrayElement(0, nullptr, 0); }},
      {"SetArrayElement", [def](CProcessingModel& m) { m.SetArrayElement(0, def, 0, v); }},
      {"WriteArray", [def](CProcessingModel& m) { m.WriteArray(0, def); }},
      {"GetBlock", [def](CProcessingModel& m) { delete m.GetBlock(0, def); }},
      {"GetCollection", [def](CProcessingModel& m) { delete m.GetCollection(0, def); }},
      {"GetCollectionMember", [](CProcessingModel& m) { delete m.GetCollectionMember(0, nullptr, CStrPP("a")); }},
      {"GetConnection", [def](CProcessingModel& m) { delete m.GetConnection(0, def); }},
      {"GetCommand", [def](CProcessingModel& m) { delete m.GetCommand(0, def); }},
      {"GetSafeCommand", [def](CProcessingModel& m) { delete m.GetSafeCommand(0, def); }},
      {"FindReadCommand", [def](CProcessingModel& m) { delete m.FindReadCommand(0, def, nullptr); }},
      {"FindWriteCommand", [def](CProcessingModel& m) { delete m.FindWriteCommand(0, def, nullptr); }},
      {"FindCommand", [](CProcessingModel& m) { m.FindCommand(0, 1); }},
      {"ExecuteTransaction", [](CProcessingModel& m) { m.ExecuteTransaction(0, nullptr); }},
      {"AsyncExecuteTransactionStart", [](CProcessingModel& m) { m.AsyncExecuteTransactionStart(0, nullptr); }},
      {"AsyncExecuteTransactionEnd", [](CProcessingModel& m) { m.AsyncExecuteTransactionEnd(0, nullptr); }},
      {"GetDomain", [def](CProcessingModel& m) { delete m.GetDomain(0, def); }},
      {"GetEditDispaly", [def](CProcessingModel& m) { delete m.GetEditDispaly(0, def); }},
      {"StartEditDisplay", [def](CProcessingModel& m) { delete m.StartEditDisplay(0, def); }},
      {"EnterEditDisplayObject", [](CProcessingModel& m) { m.EnterEditDisplayObject(0, nullptr, 0); }},
      {"ExecuteEditDisplayObject", [](CProcessingModel& m) { m.ExecuteEditDisplayObject(0, nullptr, nullptr, 0); }},
      {"ExitEditDisplayObject", [](CProcessingModel& m) { m.ExitEditDisplayObject(0, nullptr, 0); }},
      {"ExitEditDisplay", [def](CProcessingModel& m) { m.ExitEditDisplay(0, def); }},
      {"GetItemArray", [def](CProcessingModel& m) { delete m.GetItemArray(0, def); }},
      {"GetItemArrayElement", [](CProcessingModel& m) { delete m.GetItemArrayElement(0, nullptr, 0); }},
      {"GetMenu", [def](CProcessingModel& m) { delete m.GetMenu(0, def); }},
      {"RecalcMenuObjects", [](CProcessingModel& m) { delete m.RecalcMenuObjects(0, nullptr); }},
      {"GetMenuValidity", [def](CProcessingModel& m) { m.GetMenuValidity(0, def); }},
      {"StartMenu", [def](CProcessingModel& m) { delete m.StartMenu(0, def); }},
      {"EnterMenuObject", [](CProcessingModel& m) { m.EnterMenuObject(0, nullptr, 0); }},
      {"ExecuteMenuObject", [](CProcessingModel& m) { m.ExecuteMenuObject(0, nullptr, nullptr, 0); }},
      {"ExitMenuObject", [](CProcessingModel& m) { m.ExitMenuObject(0, nullptr, 0); }},
      {"ExitMenu", [def](CProcessingModel& m) { m.ExitMenu(0, def); }},
      {"GetMethod", [def](CProcessingModel& m) { delete m.GetMethod(0, def); }},
      {"GetMethodValidity", [def](CProcessingModel& m) { m.GetMethodValidity(0, def); }},
      {"ExecuteMethod", [def](CProcessingModel& m) { m.ExecuteMethod(0, def, nullptr, false); }},
      {"ExecuteActions", [](CProcessingModel& m) { m.ExecuteActions(0, nullptr, nullptr); }},
      {"ExecutePreWrites", [](CProcessingModel& m) { m.ExecutePreWrites(0, nullptr); }},
      {"ExecutePostWrites", [](CProcessingModel& m) { m.ExecutePostWrites(0, nullptr); }},
      {"ExecutePreReads", [](CProcessingModel& m) { m.ExecutePreReads(0, nullptr); }},
      {"ExecutePostReads", [](CProcessingModel& m) { m.ExecutePostReads(0, nullptr); }},
      {"GetProgram", [def](CProcessingModel& m) { delete m.GetProgram(0, def); }},
      {"GetRecord", [def](CProcessingModel& m) { delete m.GetRecord(0, def); }},
      {"GetRecordMember", [](CProcessingModel& m) { delete m.GetRecordMember(0, nullptr, CStrPP("a")); }},
      {"StartRecord", [def](CProcessingModel& m) { delete m.StartRecord(0, def); }},
      {"EnterRecordObject", [](CProcessingModel& m) { m.EnterRecordObject(0, nullptr, 0); }},
      {"ExecuteRecordObject", [](CProcessingModel& m) { m.ExecuteRecordObject(0, nullptr, nullptr, 0); }},
      {"ExitRecordObject", [](CProcessingModel& m) { m.ExitRecordObject(0, nullptr, 0); }},
      {"ExitRecord", [def](CProcessingModel& m) { m.ExitRecord(0, def); }},
      {"GetRefresh", [def](CProcessingModel& m) { delete m.GetRefresh(0, def); }},
      {"ExecuteRefresh", [def](CProcessingModel& m) { m.ExecuteRefresh(0, def, def); }},
      {"GetUnit", [def](CProcessingModel& m) { delete m.GetUnit(0, def); }},
      {"ExecuteUnit", [def](CProcessingModel& m) { m.ExecuteUnit(0, def, def); }},
      {"ExecuteRelations", [def](CProcessingModel& m) { m.ExecuteRelations(0, def); }},
      {"GetVariable", [def](CProcessingModel& m) { delete m.GetVariable(0, def); }},
      {"GetVariableValidity", [def](CProcessingModel& m) { m.GetVariableValidity(0, def); }},
      {"ReadVariable", [def](CProcessingModel& m) { delete m.ReadVariable(0, def); }},
      {"ReadVariableValue", [def](CProcessingModel& m) { delete m.ReadVariableValue(0, def); }},
      {"AsyncReadVariable", [def](CProcessingModel& m) { m.AsyncReadVariable(0, def); }},
      {"WriteVariableValue", [def](CProcessingModel& m) { m.WriteVariableValue(0, def, v); }},
      {"GetVariableList", [def](CProcessingModel& m) { delete m.GetVariableList(0, def); }},
      {"GetVariableListMember", [](CProcessingModel& m) { delete m.GetVariableListMember(0, nullptr, CStrPP("a")); }},
      {"GetWriteAsOne", [def](CProcessingModel& m) { delete m.GetWriteAsOne(0, def); }},
      {"StartWriteAsOne", [def](CProcessingModel& m) { delete m.StartWriteAsOne(0, def); }},
      {"EnterWriteAsOneObject", [](CProcessingModel& m) { m.EnterWriteAsOneObject(0, nullptr, 0); }},
      {"ExecuteWriteAsOneObject", [](CProcessingModel& m) { m.ExecuteWriteAsOneObject(0, nullptr, nullptr, 0); }},
      {"ExitWriteAsOneObject", [](CProcessingModel& m) { m.ExitWriteAsOneObject(0, nullptr, 0); }},
      {"ExitWriteAsOne", [def](CProcessingModel& m) { m.ExitWriteAsOne(0, def); }},
      {"GetResponseCodes", [def](CProcessingModel& m) { delete m.GetResponseCodes(0, def); }},
      {"ExecuteAttributeDependecies", [def](CProcessingModel& m) { m.ExecuteAttributeDependecies(0, def); }},
      {"ReadRecord", [def](CProcessingModel& m) { delete m.ReadRecord(0, def); }},
      {"WriteRecord", [def](CProcessingModel& m) { m.WriteRecord(0, def); }},
      {"getObject", [def](CProcessingModel& m) { ModelPeer(m).getObject(0, def); }},
      {"getVariableBody",
       [def](CProcessingModel& m) {
         // The inner operation takes the lock holder by reference, so the lambda has to supply
         // one. It is still empty when the guard throws.
         std::unique_ptr<CDefinitionLock> t;
         ModelPeer(m).getVariableBody(0, def, t);
       }},
      {"getArrayBody",
       [def](CProcessingModel& m) {
         std::unique_ptr<CDefinitionLock> t;
         ModelPeer(m).getArrayBody(0, def, t);
       }},
      {"writeValueToStatus", [def](CProcessingModel& m) { ModelPeer(m).writeValueToStatus(0, def, v); }},
  };
}

// Passes when the call throws ECommonException with the right number, source and full description.
// For "GetBlock" the text must end in: processing call of "GetBlock"! A call that returns is
// recorded with ADD_FAILURE, which does not stop the loop, so one run names all the operations
// that lack the guard. Exceptions of other types are not caught here and fail the test.
void ExpectNotInitialized(CProcessingModel& model, const GuardCase& c) {
  try {
    c.call(model);
    ADD_FAILURE() << c.name << " did not throw";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED) << c.name;
    EXPECT_EQ(Text(e.getErrorSource()), "KvDdModelStd.DLL") << c.name;
    EXPECT_EQ(Text(e.getErrorDescription()), std::string("Object of type \"CProcessingModel\" is not yet initialized "
                                                         "for processing call of \"") +
                                                 c.name + "\"!");
  }
}

// The model is never attached here, so the refusal has to work without a hub. The count of 0 at
// the end shows that a refused call does not stay registered as running.
TEST(ProcessingModelGuard, EveryTracedOperationRefusesBeforeAttach) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  CProcessingModel model;
  for (const GuardCase& c : GuardCases()) ExpectNotInitialized(model, c);
  EXPECT_EQ(ModelPeer(model).GetTracedCallCount(), 0);
}

TEST_F(ProcessingModelTest, EveryTracedOperationRefusesAfterDisconnect) {
  SetTrace(0x41, 1);
  Build(true);
  // Disconnecting has to bring the guard back even though tracing was on. The recorded lines are
  // cleared after it, so that whatever building and disconnecting wrote cannot be taken for output
  // of the refused calls.
  model->Disconnect();
  hub.tracer.lines.clear();
  for (const GuardCase& c : GuardCases()) ExpectNotInitialized(*model, c);
  EXPECT_TRUE(hub.tracer.lines.empty());  // refused before any tracing
}

// Attaching the same hub a second time passes as long as no package calculation is bound. The
// standard calculation does not depend on a package and exists right after the attach.
TEST_F(ProcessingModelTest, AttachRefusesASecondPackageBindingOnlyWhenOneIsBound) {
  Build();
  EXPECT_NO_THROW(model->AttachContext(&hub));  // no package calculation bound yet
  EXPECT_EQ(ModelPeer(*model).GetPackageCalculation(), nullptr);
  EXPECT_NE(ModelPeer(*model).GetStandardCalculation(), nullptr);
}

// ---- registry options at attach ----

TEST_F(ProcessingModelTest, AttachReadsThePerDeviceOptionsOfTheHubsDevice) {
  // The device subkey exists but holds no RereadAllItemsInMenu, and the 1 from the base key still
  // applies. A stored 2 does not switch DisableUnitRecalculation on, and an option found in
  // neither key reads as false.
  const std::string base = kDeviceOptionsBaseKey;
  registry.CreateKey(HKEY_LOCAL_MACHINE, base + "\\PT-100");
  registry.SetValue(HKEY_LOCAL_MACHINE, base, "RereadAllItemsInMenu", kv::RegValue::Dword(1));
  registry.SetValue(HKEY_LOCAL_MACHINE, base + "\\PT-100", "DisableUnitRecalculation", kv::RegValue::Dword(2));
  Build();
  EXPECT_TRUE(ModelPeer(*model).GetRereadAllItemsInMenu());
  EXPECT_FALSE(ModelPeer(*model).GetRereadAllItemsAfterEnter());
  EXPECT_FALSE(ModelPeer(*model).GetDisableUnitRecalculation());

  // The base key still holds the 1, yet the option falls back to false on the next attach. Options
  // are therefore worked out afresh at each attach, and values from an earlier attach do not
  // linger.
  hub.information.reset();  // no information object: defaults only
  model->AttachContext(&hub);
  EXPECT_FALSE(ModelPeer(*model).GetRereadAllItemsInMenu());
}

// ---- call tracing ----

struct TraceCase {
  // One row of the tracing table. The expected lines are compared as a whole, so their order and
  // number count as well as their text.
  const char* what;
  bool connected;
  uint32_t level;
  uint32_t infoLevel;
  std::vector<std::string> expected;
};

class ProcessingModelTracing : public ProcessingModelTest, public ::testing::WithParamInterface<TraceCase> {};

// The trace switch follows the viewer connection and not the level: with a viewer and level 1 it
// is on, although no line is written. The call must return true whatever the level is, and the
// count of running calls must be back at 0 afterwards.
TEST_P(ProcessingModelTracing, WritesStackEntriesAndLinesByLevel) {
  const TraceCase& c = GetParam();
  SetTrace(c.level, c.infoLevel);
  Build(c.connected);
  EXPECT_EQ(ModelPeer(*model).GetTraceOn(), c.connected);
  EXPECT_TRUE(model->QueryDisconnect());
  EXPECT_EQ(hub.tracer.lines, c.expected) << c.what;
  EXPECT_EQ(ModelPeer(*model).GetTracedCallCount(), 0);
}

// Both levels that produce entries, 0x41 and 0x40, contain 0x40. Level 1 alone writes nothing,
// even with info level 5. The info level decides on the "Stack:" lines between entry and release:
// with 0 the result line is absent, with 1 it appears. Without a viewer the same levels write
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessingModelTracing,
    ::testing::Values(
        TraceCase{"calls without lines", true, 0x41, 0, {"Add:QueryDisconnect", "Release:QueryDisconnect: Exit(1)"}},
        TraceCase{"calls with lines",
                  true,
                  0x40,
                  1,
                  {"Add:QueryDisconnect", "Stack:Out: result = 1", "Release:QueryDisconnect: Exit(1)"}},
        TraceCase{"default level: nothing", true, 1, 5, {}},
        TraceCase{"no trace viewer: nothing", false, 0x41, 1, {}}));

TEST_F(ProcessingModelTest, AnExceptionLeavesTheMethodLeftUnexpectedLine) {
  SetTrace(0x41, 1);
  Build(true);
  // The path does not exist, so loading the package fails and the exception leaves through the
  // traced call.
  EXPECT_THROW(model->InitializeAttributeCalculation(CStrPP("/nonexistent/libNoPackage.so")), ECommonException);
  // The call ends without reaching one of its numbered exits, so a line saying so is written and
  // the "Release:" entry carries no exit text. The entry must still be released, or the trace
  // stack would stay one call too deep.
  EXPECT_EQ(hub.tracer.lines, (std::vector<std::string>{"Add:InitializeAttributeCalculation",
                                                        "Stack:In: strDeviceLibrary = /nonexistent/libNoPackage.so",
                                                        "Stack:Method left unexpected!", "Release:"}));
  // The count is taken back while the exception passes through, and the failed load leaves no
  // package calculation bound.
  EXPECT_EQ(ModelPeer(*model).GetTracedCallCount(), 0);
  EXPECT_EQ(ModelPeer(*model).GetPackageCalculation(), nullptr);
}

TEST_F(ProcessingModelTest, ObjectLinesAndExitNumbersOfTheInnerOperations) {
  SetTrace(0x41, 1);
  Build(true);
  hub.tracer.traceLevel = 1;  // ToString level of objects in lines
  CDDDefinition transaction(9, CStrPP("T"), i_ddoKTransactionDefDef);
  // No object was added to the data sets, and a definition of this kind yields null rather than an
  // exception. The trace shows it as a regular exit: the result line says NULL and the exit number
  // is 3, which tells this way out from others such as Exit(1).
  EXPECT_EQ(ModelPeer(*model).getObject(DD_ACCESS_OFFLINE, &transaction), nullptr);
  EXPECT_EQ(hub.tracer.lines,
            (std::vector<std::string>{"Add:getObject", "Stack:In: Access = 1", "Stack:In: *pDef = DEFINITION{Name:T}",
                                      "Stack:Out: *pObj = NULL", "Release:getObject: Exit(3)"}));
}

TEST_F(ProcessingModelTest, TracerFailuresDoNotDisturbTheCall) {
  SetTrace(0x41, 1);
  Build(true);
  // Switched on after Build, so the attach itself runs with a working tracer. From here on a
  // throwing tracer must neither change the result nor leave the call counted as running.
  hub.tracer.throwOnTrace = true;
  EXPECT_TRUE(model->QueryDisconnect());
  EXPECT_EQ(ModelPeer(*model).GetTracedCallCount(), 0);
}

TEST_F(ProcessingModelTest, PasswordValuesNeverReachTheTrace) {
  SetTrace(0x41, 1);
  Build(true);
  // Asks for more object detail than the level 1 used in the test above, so that a value would
  // have the chance to show up in the lines.
  hub.tracer.traceLevel = 3;
  CDDVariable secret = MakeVariable(5, "PIN", ddvTPassword);
  // The old and the new value both contain "secret", so one search covers the stored object and
  // the value being written. It also means that the mask itself must not contain that word.
  secret.putValue(CDDCommonVariant("old-secret"));
  AddToBoth(secret);

  // The new value is passed as a plain string variant that does not say it is a password. That it
  // must be hidden follows from the type of the variable it is written to.
  ModelPeer(*model).writeValueToStatus(DD_ACCESS_OFFLINE, secret.getDefinition(), CDDCommonVariant("new-secret"));

  // Makes sure the masked line was really written. Without this check the test would also pass if
  // nothing had been traced at all.
  bool valueLine = false;
  for (const std::string& line : hub.tracer.lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    if (line == std::string("Stack:In: Value = ") + kTraceSecretMask) valueLine = true;
  }
  EXPECT_TRUE(valueLine);
  // The value itself was stored.
  std::unique_ptr<CDDObject> stored(hub.offline.ReadObject(*secret.getDefinition()));
  // The plain text form still shows the value, while the trace text of the same object hides it
  // even at level 3. Masking is thus a matter of the trace and leaves the stored data unchanged.
  EXPECT_EQ(Text(stored->CastToVariable()->getValuePlain()->ToString(1)).find("new-secret") != std::string::npos, true);
  EXPECT_EQ(Text(TraceTextOf(stored.get(), 3)).find("new-secret"), std::string::npos);
}

// ---- data category ----

TEST_F(ProcessingModelTest, DataCategoryWithAShortPackageTable) {
  Build();
  // Exactly three entries on the heap: a read past them is caught by the address sanitizer.
  std::unique_ptr<uint16_t[]> table(new uint16_t[3]{0, 1, 3});
  // The table is passed as a pointer and a length and stays owned by the test. The id of a
  // definition is its index, so with length 3 the ids 0 to 2 have entries.
  ModelPeer(*model).SetPackageDataCategoryTable(table.get(), 3);
  EXPECT_TRUE(ModelPeer(*model).IsCategoryTableFromPackage());

  // Id 2 has the entry 3, which holds the bits 1 and 2: asking for 3 succeeds and asking for 4
  // fails. Ids 3 and 70000 lie past the table and answer false. An array with id 1 has no category
  // although a variable with that id has one. Negative ids do not use this table; -38 still has
  // categories and -39 does not.
  struct Case {
    int32_t id;
    enumDDObjectKind kind;
    uint16_t bits;
    bool expected;
  } cases[] = {
      {0, i_ddoKVariableDef, 1, false},   {1, i_ddoKVariableDef, 1, true},   {2, i_ddoKVariableDef, 3, true},
      {2, i_ddoKVariableDef, 4, false},   {3, i_ddoKVariableDef, 1, false},  {70000, i_ddoKVariableDef, 1, false},
      {1, i_ddoKArrayDef, 1, false},      {-5, i_ddoKVariableDef, 1, true},  {-5, i_ddoKVariableDef, 2, false},
      {-1, i_ddoKVariableDef, 6, true},   {-4, i_ddoKVariableDef, 1, false}, {-38, i_ddoKVariableDef, 3, true},
      {-39, i_ddoKVariableDef, 1, false},
  };
  for (const Case& c : cases) {
    CDDDefinition def(c.id, CStrPP("X"), c.kind);
    EXPECT_EQ(model->CheckDataCategory(&def, c.bits), c.expected) << c.id << " bits " << c.bits;
  }
  // A null definition is answered with false and not with an exception.
  EXPECT_FALSE(model->CheckDataCategory(nullptr, 1));
}

// Without any table the device variable has no category, while the system variable with id -3
// does, so the system categories do not come from the package. After a table of the model's own is
// set, id 1 finds the entry 3, and the table is not reported as the package's.
TEST(ProcessingModelCategory, WithoutATableOnlySystemVariablesHaveCategories) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  CProcessingModel model;  // works unattached: it reads no data set
  CDDDefinition device(1, CStrPP("X"), i_ddoKVariableDef);
  CDDDefinition system(-3, CStrPP("__BRV__BusAddress"), i_ddoKVariableDef);
  EXPECT_FALSE(model.CheckDataCategory(&device, 1));
  EXPECT_TRUE(model.CheckDataCategory(&system, 3));
  ModelPeer(model).SetOwnDataCategoryTable({0, 3});
  EXPECT_FALSE(ModelPeer(model).IsCategoryTableFromPackage());
  EXPECT_TRUE(model.CheckDataCategory(&device, 3));
}

// ---- the object-error report ----

TEST_F(ProcessingModelTest, ObjectErrorReport) {
  // Code 1 is returned as it is, without asking the reporter: the reporter would have answered 8,
  // but the result is 1 and no error is recorded. For the codes 7, 0 and 13 the result is the
  // reporter's answer, 4, 2 and 0, and not the code.
  Build();
  struct Case {
    int32_t code;
    int32_t reporterAnswer;
    int32_t expected;
    bool reported;
  } cases[] = {{1, 8, 1, false}, {7, 4, 4, true}, {0, 2, 2, true}, {13, 0, 0, true}};
  for (const Case& c : cases) {
    hub.reporter.objectErrors.clear();
    hub.reporter.answer = c.reporterAnswer;
    // The code is added to the id, giving 21, 27, 20 and 33, so each case works on a fresh item
    // and finds no value left by the one before.
    CDDVariable variable = MakeVariable(20 + c.code, "Level");
    AddToBoth(variable);
    // Set after the variable was added to both data sets, so neither of them holds 55 yet. If the
    // online set has it later, the report must have stored it.
    variable.putValue(CDDCommonVariant(55));

    EXPECT_EQ(ModelPeer(*model).ReportObjectError(&hub, DD_ACCESS_ONLINE, &variable, c.code), c.expected) << c.code;
    // Fatal on purpose: the lines below read element 0, which must not happen with an empty list.
    ASSERT_EQ(hub.reporter.objectErrors.size(), c.reported ? 1u : 0u) << c.code;
    if (c.reported) {
      EXPECT_EQ(hub.reporter.objectErrors[0].errorType, c.code);
      EXPECT_EQ(hub.reporter.objectErrors[0].message, Text(LoadObjectErrorCode(c.code)));
      EXPECT_EQ(hub.reporter.objectErrors[0].name, "Level");
    }
    // The object is stored in the data set of the access type in every case.
    std::unique_ptr<CDDObject> stored(hub.online.ReadObject(*variable.getDefinition()));
    EXPECT_TRUE(*stored->CastToVariable()->getValuePlain() == CDDCommonVariant(55)) << c.code;
    std::unique_ptr<CDDObject> offline(hub.offline.ReadObject(*variable.getDefinition()));
    // Reporting for online access must not touch the offline copy, which still has the value it
    // was added with.
    EXPECT_FALSE(*offline->CastToVariable()->getValuePlain() == CDDCommonVariant(55)) << c.code;
  }
}

TEST_F(ProcessingModelTest, ObjectErrorReportLeavesALockedItemAlone) {
  Build();
  CDDVariable variable = MakeVariable(30, "Busy");
  AddToBoth(variable);
  // Held until the end of the test, so the report finds the item locked by someone else. It then
  // returns 0 and gives up storing, and the 9 does not reach the data set. Waiting for the lock
  // here would hang, as the holder is this same test.
  DefinitionLockPtr outer(hub.online.LockDefinition(*variable.getDefinition()));
  ASSERT_TRUE(outer);
  variable.putValue(CDDCommonVariant(9));
  EXPECT_EQ(ModelPeer(*model).ReportObjectError(&hub, DD_ACCESS_ONLINE, &variable, 3), 0);
  std::unique_ptr<CDDObject> stored(hub.online.ReadObject(*variable.getDefinition()));
  EXPECT_FALSE(*stored->CastToVariable()->getValuePlain() == CDDCommonVariant(9));
}

// ---- the entered-object record ----

TEST_F(ProcessingModelTest, QueryDisconnectEndsAnEnteredElementAndRefuses) {
  Build();
  CDDVariable element = MakeVariable(40, "Edited");
  CDDVariable holder = MakeVariable(41, "Holder");
  // Records element 40 as being edited at index 2 of its holder, just as if a user were still in
  // the field.
  ModelPeer(*model).GetEnteredObject()->Enter(DD_ACCESS_OFFLINE, element, 2, holder);

  // The first request is refused, but it also ends the edit: the GUI is told to stop editing index
  // 2 of "Holder" and the record is emptied. A second request therefore succeeds, so a caller that
  // is refused can simply ask again.
  EXPECT_FALSE(model->QueryDisconnect());
  ASSERT_EQ(hub.gui.shown.size(), 1u);
  EXPECT_EQ(hub.gui.shown[0].operation, "StopEditItem");
  EXPECT_EQ(hub.gui.shown[0].access, 2);  // the element's index
  EXPECT_EQ(hub.gui.shown[0].name, "Holder");
  EXPECT_TRUE(ModelPeer(*model).GetEnteredObject()->IsEmpty());
  EXPECT_TRUE(model->QueryDisconnect());
}

// Fills the record in the order of the ids given, so the position in the list is the index that
// FindElement takes and returns. Id 12 becomes a member named "m12" whose variable is defined as
// "M12".
CDDRecord MakeRecord(std::initializer_list<int32_t> memberIds) {
  CDDRecord record;
  record.putDefinition(CDDDefinition(50, CStrPP("Rec"), i_ddoKRecordDef));
  CDDMemberList members;
  for (int32_t id : memberIds) {
    CDDMember member(CStrPP("m") << id);
    CDDDefinition def(id, CStrPP("M") << id, i_ddoKVariableDef);
    member.putDefinition(def);
    member.setVariable(new CDDVariable(def));
    members.Add(member);
  }
  *record.getMembers() = members;
  return record;
}

TEST_F(ProcessingModelTest, FindElementLocatesTheEnteredElementInItsContext) {
  Build();
  // A reference to the model's own record. The element is entered once and then looked up in four
  // different contexts, which works because a lookup leaves the record filled.
  CEnteredObject& entered = *ModelPeer(*model).GetEnteredObject();
  CDDRecord record = MakeRecord({11, 12, 13});
  CDDVariable element(CDDDefinition(12, CStrPP("M12"), i_ddoKVariableDef));
  entered.Enter(DD_ACCESS_OFFLINE, element, 1, record);

  struct Case {
    std::initializer_list<int32_t> members;
    int32_t index;
    int32_t expectedIndex;
    bool copy;
  } cases[] = {
      {{11, 12, 13}, 1, 1, false},  // at the given index
      {{12, 11}, 1, 0, false},      // moved: found from the start
      {{11, 12}, 7, 1, false},      // index out of range: found from the start
      {{11, 13}, 1, -1, true},      // gone: a copy of the entered element
  };
  for (const Case& c : cases) {
    CDDRecord context = MakeRecord(c.members);
    // The index goes in as a guess and comes back as the place where the element was found, or as
    // -1 if it is gone.
    int32_t index = c.index;
    std::unique_ptr<CDDObject> copy;
    CDDObject* found = entered.FindElement(DD_ACCESS_OFFLINE, context, index, copy);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(index, c.expectedIndex);
    // Ownership depends on the outcome. A found element belongs to the context, so the pointer is
    // valid as long as the context is; if the element is gone, the result belongs to the holder
    // passed in and the caller frees it through that.
    EXPECT_EQ(found == copy.get(), c.copy);
    // The element is recognised by its id and not by its position. With members 12 and 11 and
    // index 1, the member at that index is 11, so the search goes on and returns index 0.
    EXPECT_EQ(found->getDefinition()->getID(), 12);
    if (!c.copy) {
      EXPECT_EQ(found, context.getMembers()->getItem(index)->getVariable());
    }
  }
}

TEST_F(ProcessingModelTest, FindElementWithNothingEnteredReportsToTheTracer) {
  Build();
  CDDRecord record = MakeRecord({11});
  int32_t index = 4;
  std::unique_ptr<CDDObject> copy;
  // With nothing entered a record gives null, and the problem goes to the tracer as a runtime
  // error instead of being thrown. Callers therefore have to check the result.
  EXPECT_EQ(ModelPeer(*model).GetEnteredObject()->FindElement(DD_ACCESS_ONLINE, record, index, copy), nullptr);
  ASSERT_EQ(hub.tracer.errors.size(), 1u);
  EXPECT_EQ(hub.tracer.errors[0],
            "RuntimeError:2006:KvDdModelStd.DLL:ExitObject called for Element 4in Object \"Rec\" but no object was "
            "entered!");
}

TEST_F(ProcessingModelTest, FindElementEntersASubmenuOfAMenu) {
  Build();
  CDDMenu menu;
  // The outer menu has id 60. Its one item and the menu placed in that item share id 61, so the
  // entered element can be told from its parent below.
  menu.putDefinition(CDDDefinition(60, CStrPP("Main"), i_ddoKMenuDef));
  CDDMenuItem item(CDDDefinition(61, CStrPP("Sub"), i_ddoKMenuDef));
  CDDMenu sub;
  sub.putDefinition(CDDDefinition(61, CStrPP("Sub"), i_ddoKMenuDef));
  item.putObject(sub);
  CDDMenuItemList items;
  items.Add(item);
  *menu.getMenuItems() = items;

  int32_t index = 0;
  std::unique_ptr<CDDObject> copy;
  // Nothing was entered before, which is an error for a record but not for a submenu: the lookup
  // enters the submenu at the index by itself. The result points to the object inside the menu's
  // item list and is not a copy.
  CDDObject* found = ModelPeer(*model).GetEnteredObject()->FindElement(DD_ACCESS_ONLINE, menu, index, copy);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, menu.getMenuItems()->getItem(0)->getObject());
  EXPECT_FALSE(ModelPeer(*model).GetEnteredObject()->IsEmpty());
  EXPECT_EQ(ModelPeer(*model).GetEnteredObject()->getElement()->getcDefinition()->getID(), 61);
  // The lookup above filled the record as a side effect, so it has to be released like one filled
  // by Enter.
  ModelPeer(*model).GetEnteredObject()->Release();
  EXPECT_TRUE(ModelPeer(*model).GetEnteredObject()->IsEmpty());
}

// ---- relation registration ----

TEST_F(ProcessingModelTest, RegisteredRelationsLeaveTheDependencyList) {
  Build();
  CDDDefinition variable(70, CStrPP("P"), i_ddoKVariableDef);
  CDDDefinition refresh(71, CStrPP("R"), i_ddoKRefreshDef);
  // The lists are keyed by the id of the variable, and each holds the ids of the relations that
  // depend on it: list 70 now contains 71.
  ModelPeer(*model).AddDependency(variable, refresh);
  ASSERT_NE(ModelPeer(*model).GetDependencyLists(), nullptr);
  EXPECT_TRUE(ModelPeer(*model).GetDependencyLists()->getItem(70)->IsInSet(71));

  // A relation is kept in one of two places, either as a pending dependency or as registered.
  // Registering moves it: 71 leaves list 70, while the list itself remains and can still be read.
  ModelPeer(*model).RegisterRelation(variable, refresh);
  EXPECT_TRUE(ModelPeer(*model).IsRelationRegistered(variable, refresh));
  EXPECT_FALSE(ModelPeer(*model).GetDependencyLists()->getItem(70)->IsInSet(71));
  ModelPeer(*model).AddDependency(variable, refresh);  // registered: not added again
  EXPECT_FALSE(ModelPeer(*model).GetDependencyLists()->getItem(70)->IsInSet(71));
}

// ---- storing ----

TEST_F(ProcessingModelTest, StoringAChangedValueInvalidatesTheOtherItemsAttributes) {
  Build();
  CDDVariable a = MakeVariable(80, "A");
  CDDVariable b = MakeVariable(81, "B");
  a.putAttributesAvailable(true);
  b.putAttributesAvailable(true);
  AddToBoth(a);
  AddToBoth(b);
  // Sets a known starting state. Without it a false for B at the end could simply be the value it
  // started with.
  hub.offline.SetAttributesAvailable(true, nullptr);

  a.putValue(CDDCommonVariant(123));
  DefinitionLockPtr token(hub.offline.LockDefinition(*a.getDefinition()));
  // Storing needs the lock on the item, passed as the token. The result 1 tells that the value
  // changed; an unchanged value gives another result, as the test for local variables shows.
  EXPECT_EQ(model->StoreObjectInDataSet(&hub.offline, token.get(), &a), 1);
  EXPECT_TRUE(hub.offline.GetAttributesAvailable(*a.getDefinition()));
  // Any attribute of another item might depend on the new value, so B has to be calculated again.
  // A, the item being stored, keeps its attributes.
  EXPECT_FALSE(hub.offline.GetAttributesAvailable(*b.getDefinition()));
}

// The engine's own state variables (the DTM's progress, online state, ...) change often; their
// calculations' readers are recorded, so only those calculate again.
TEST_F(ProcessingModelTest, StoringAChangedSystemVariableInvalidatesOnlyTheItemsThatReadIt) {
  Build();
  CDDVariable progress = MakeVariable(-5, "__BRV__ProgressValue");
  CDDVariable reader = MakeVariable(82, "Reader");
  CDDVariable other = MakeVariable(83, "Other");
  for (CDDVariable* v : {&progress, &reader, &other}) {
    v->putAttributesAvailable(true);
    AddToBoth(*v);
  }
  hub.offline.SetAttributesAvailable(true, nullptr);
  // The reading item comes first and the item it reads second. Swapping them would record that the
  // progress variable reads "Reader", and the store below would not find its reader.
  hub.offline.AddValueDependency(*reader.getDefinition(), *progress.getDefinition());

  progress.putValue(CDDCommonVariant(40));
  DefinitionLockPtr token(hub.offline.LockDefinition(*progress.getDefinition()));
  EXPECT_EQ(model->StoreObjectInDataSet(&hub.offline, token.get(), &progress), 1);
  EXPECT_TRUE(hub.offline.GetAttributesAvailable(*progress.getDefinition()));
  EXPECT_FALSE(hub.offline.GetAttributesAvailable(*reader.getDefinition()));
  // This is the difference from an ordinary variable: "Other" has no recorded dependency on the
  // progress variable and stays valid, where the store in the test above made the unrelated item B
  // invalid.
  EXPECT_TRUE(hub.offline.GetAttributesAvailable(*other.getDefinition()));
}

// The flag is raised both in the data set and on the variable being stored, and the value is the
// one already there. The flag must still be cleared, so this step cannot be tied to whether the
// value changed.
TEST_F(ProcessingModelTest, StoringALocalVariableClearsItsToBeWrittenFlag) {
  Build();
  CDDVariable local = MakeVariable(90, "L");
  CDDVariableClass cls;
  cls.putClassInfo(ddvCLocal, true);
  local.putClass(cls);
  AddToBoth(local);
  hub.offline.SetVariableToBeWritten(true, local.getDefinition());

  local.putToBeWritten(true);
  DefinitionLockPtr token(hub.offline.LockDefinition(*local.getDefinition()));
  EXPECT_NE(model->StoreObjectInDataSet(&hub.offline, token.get(), &local), 1);  // value unchanged
  EXPECT_FALSE(hub.offline.GetVariableToBeWritten(*local.getDefinition()));
}

// ---- persistence ----

TEST_F(ProcessingModelTest, PersistentDataRestoresBothDataSetsAndAlignsCategoryOneItems) {
  Build();
  const std::vector<uint16_t> table{0, 0, 0, 1, 0};  // id 3 is held equal in both data sets
  ModelPeer(*model).SetPackageDataCategoryTable(table.data(), static_cast<int32_t>(table.size()));
  CDDVariable aligned = MakeVariable(3, "Aligned");
  CDDVariable plain = MakeVariable(4, "Plain");
  AddToBoth(aligned);
  AddToBoth(plain);
  // Takes the variable by value, so the new value does not leak into the caller's object. The lock
  // is released at the end of each call, which lets the next store lock the same item again.
  auto store = [&](IDataSet& dataSet, CDDVariable v, int value) {
    v.putValue(CDDCommonVariant(value));
    DefinitionLockPtr token(dataSet.LockDefinition(*v.getDefinition()));
    model->StoreObjectInDataSet(&dataSet, token.get(), &v);
  };
  // ReadObject hands over an object that the caller has to free, hence the unique_ptr. The number
  // is read out before the object is destroyed.
  auto value = [&](IDataSet& dataSet, const CDDVariable& v) {
    std::unique_ptr<CDDObject> o(dataSet.ReadObject(*v.getcDefinition()));
    return o->CastToVariable()->getValuePlain()->getInt();
  };
  store(hub.offline, aligned, 77);
  store(hub.offline, plain, 5);
  // Storing marks the model as modified and writing the persistent data takes the mark away, so
  // the flag tells whether there is anything left to save.
  EXPECT_TRUE(model->GetModified());

  std::stringstream stream;
  model->SerializePersistentData(stream);
  EXPECT_FALSE(model->GetModified());

  // Every value is overwritten with one that differs from the saved state and between the two data
  // sets. Whatever reads 77 or 5 afterwards must have come from the load.
  store(hub.offline, aligned, 1);
  store(hub.online, aligned, 2);
  store(hub.offline, plain, 6);
  store(hub.online, plain, 8);
  model->DeSerializePersistentData(stream);
  EXPECT_EQ(value(hub.offline, aligned), 77);
  // The online set was never given 77. It gets the value on loading because id 3 has category 1,
  // so the offline value is carried over.
  EXPECT_EQ(value(hub.online, aligned), 77);
  EXPECT_EQ(value(hub.offline, plain), 5);
  // Id 4 has category 0 and is not aligned: the offline value returns to the saved 5, while the
  // online one keeps the 8 stored after saving.
  EXPECT_EQ(value(hub.online, plain), 8);
}

// A data set skips a stream of a version it does not know; the persistent data as a whole is then
// refused, so that a saved state is never taken as loaded when it was not.
TEST_F(ProcessingModelTest, PersistentDataADataSetSkipsIsRefused) {
  Build();
  std::stringstream written;
  model->SerializePersistentData(written);
  std::string bytes = written.str();
  // Makes sure that byte 12 exists before it is overwritten.
  ASSERT_GT(bytes.size(), 16u);
  bytes[12] = 99;  // the offline data set's version, after the online version and availabilities
  std::stringstream damaged(bytes);
  EXPECT_THROW(model->DeSerializePersistentData(damaged), ECommonException);
  // Reads the unaltered bytes through a new stream, since the damaged stream worked on a copy. The
  // same model loads them, so a refused load does not block a later one.
  std::stringstream good(written.str());
  EXPECT_NO_THROW(model->DeSerializePersistentData(good));
}

}  // namespace
