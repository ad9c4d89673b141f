// The SDK manager on a recording context: start-up from SDKConf.xml, the module start sequence,
// RequestModule, StartActiveX, CloseActiveX, DestroyModule and the consent passes (on a virtual
// clock), connection state and language, the registry options and the busy lock.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/loop/MessageLoop.h"
#include "platform/notify/MessageNotifier.h"
#include "sdkmanager/BusyLock.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/DDProcessing.h"
#include "sdkmanager/tests/SdkManagerRig.h"

namespace {

using kv::ComPtr;
using kv::sdk::CSDKManager;
using kv::sdktest::CallLog;
using kv::sdktest::RecordingAsyncStatus;
using kv::sdktest::RecordingContainer;
using kv::sdktest::RecordingDtm;
using kv::sdktest::RecordingModule;
using sdkmanagertest::ManagerRig;
using Calls = std::vector<std::string>;

using sdkmanagertest::Conf;
// Builds one SDKModule element. The id and the class letter are separate so that two entries can
// share an id but name different classes: SdkModule("A", "B") gives id A with KvSdkTest.ModuleB.
// The initialization text is derived from the id, "|A|" for A, and turns up in the logged
// Initialize call. The extra text is placed inside the element, as further child elements.
std::string SdkModule(const std::string& id, const std::string& letter, const std::string& launch = "OnDemand",
                      const std::string& extra = "") {
  return "<SDKModule id=\"" + id + "\" launch=\"" + launch + "\"><ProgID value=\"KvSdkTest.Module" + letter +
         "\"/><Initialization value=\"|" + id + "|\"/>" + extra + "</SDKModule>";
}
// Function 20000 has a ProgID and an initialization text, while 20001 has neither, so
// RequestModule can serve 20001 only through the DTM.
const std::string kGuiFunctions =
    R"(<GUI id="GenericSpecialist" functionID="20000"><ProgID value="ORVGui.VQGenericDtmGui"/>
  <Initialization value="|DuvoveName=duvove.xml|"/></GUI><GUI id="GenericParameter" functionID="20001"/>)";

// Scripts module letter's answers: QueryDisconnect and QueryModuleRelease answer `answer` always.
void Answering(const std::string& letter, int32_t disconnect, int32_t release = 4) {
  // The script's first slot, left null here, can make the creation itself fail; the second sets up
  // the created module. The answers are captured by value because the lambdas run long after this
  // function has returned. Call it before the module is created.
  kv::sdktest::SetModuleScript(letter, {nullptr, [=](RecordingModule& m) {
                                          m.queryDisconnect = [=](int) { return disconnect; };
                                          m.queryModuleRelease = [=](int, const std::string&) { return release; };
                                        }});
}

// Compares whole entries, arguments included, so "UI.Disconnect" does not also count
// "UI.QueryDisconnect".
size_t Count(const Calls& calls, const std::string& call) {
  size_t n = 0;
  for (const std::string& c : calls) n += c == call;
  return n;
}

class ManagerTest : public ::testing::Test {
protected:
  // As fixture members, the loop and its current-loop scope outlive each rig, which is a local of
  // the test body. A manager therefore never loses its loop while it is being torn down.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
};

TEST_F(ManagerTest, InitializeTakesTheContextOnce) {
  ManagerRig rig(Conf(SdkModule("A", "A", "StartUp") + kGuiFunctions));
  // Neither this call nor the one with a null context uses up the single Initialize: the proper
  // call after them still succeeds.
  EXPECT_EQ(rig.manager->Initialize(rig.context.Get(), nullptr), E_POINTER);
  // Starts as true so that the false below proves the manager wrote it. A missing context is
  // reported through this value, while the HRESULT stays S_OK.
  bool result = true;
  EXPECT_EQ(rig.manager->Initialize(nullptr, &result), S_OK);
  EXPECT_FALSE(result);
  EXPECT_TRUE(rig.Initialize());
  EXPECT_EQ(rig.manager->GuiFunctions().size(), 2u);
  ASSERT_EQ(rig.manager->Modules().size(), 1u);
  EXPECT_TRUE(rig.manager->Modules()[0].created);
  EXPECT_TRUE(rig.manager->Activated()) << "a StartUp module activates the manager";
  EXPECT_EQ(rig.context->broadcaster->sinks.size(), 1u) << "the observer manager listens to the broadcaster";
  EXPECT_FALSE(rig.Initialize()) << "activated: a second Initialize is refused";
}

TEST_F(ManagerTest, AStartUpModuleLearnsStateAndLanguageBeforeItsManager) {
  ManagerRig rig(Conf(SdkModule("A", "A", "StartUp")));
  rig.context->information->eddType = i_brvbTHART;
  ASSERT_TRUE(rig.Initialize());
  // A module hears the connection state and the language first, so it knows both by the time
  // Initialize hands it the manager. The -1 takes the place of a function id, which an SDK module
  // does not have.
  EXPECT_EQ(rig.Log(), (Calls{"A.OnConnectionStatusChange(HART,2)", "A.OnLanguageIDChange(en)",
                              "A.Initialize(A,-1,|A|,manager)"}));
}

TEST_F(ManagerTest, ProtocolNameByEddType) {
  // The last entry casts 7, a value with no case of its own, to show that an unknown type falls
  // back to PROFIBUS.
  const std::pair<i_enumBusType, const char*> cases[] = {
      {i_brvbTPB, "PROFIBUS"}, {i_brvbTHART, "HART"}, {i_brvbTFF, "FF"}, {static_cast<i_enumBusType>(7), "PROFIBUS"}};
  for (const auto& [type, name] : cases) {
    ManagerRig rig;
    rig.context->information->eddType = type;
    ASSERT_TRUE(rig.Initialize());
    EXPECT_EQ(rig.manager->GetProtocolName(), name);
  }
}

TEST_F(ManagerTest, DuplicatesAndUncreatableStartUpModulesStayOutOfTheTables) {
  // The first entry with an id wins: the second A would have brought KvSdkTest.ModuleB, the second
  // GenericSpecialist function id 5. "Lost" names an unregistered class and is to start at once,
  // so its creation fails during Initialize. That costs only its table entry; Initialize itself
  // still succeeds.
  ManagerRig rig(Conf(SdkModule("A", "A") + SdkModule("A", "B") + kGuiFunctions +
                      R"(<GUI id="GenericSpecialist" functionID="5"/>)" +
                      R"(<SDKModule id="Lost" launch="StartUp"><ProgID value="Kv.NotRegistered"/></SDKModule>)"));
  ASSERT_TRUE(rig.Initialize());
  ASSERT_EQ(rig.manager->Modules().size(), 1u);
  EXPECT_EQ(rig.manager->Modules()[0].progId, "KvSdkTest.ModuleA");
  ASSERT_EQ(rig.manager->GuiFunctions().size(), 2u);
  EXPECT_EQ(rig.manager->GuiFunctions()[0].functionId, 20000);

  ComPtr<RecordingAsyncStatus> status(new RecordingAsyncStatus());
  // RequestModule answers S_OK even for an id it doesn't know. The failure travels in the status:
  // a null object is set as the value, then the final code 6 follows.
  EXPECT_EQ(rig.manager->RequestModule("Lost", status.Get()), S_OK);
  EXPECT_EQ(status->calls, (Calls{"SetValue", "putStatus(6)"}));
  // The type is checked as well as the pointer, because a status that was never given a value
  // would not hold a null object but no object at all.
  EXPECT_EQ(status->value.Type(), VT_UNKNOWN);
  EXPECT_EQ(status->value.Unknown(), nullptr);
}

TEST_F(ManagerTest, RequestModule) {
  // Each case follows one route through RequestModule. A GUI function goes to the DTM, and if that
  // accepts, the status gets only its final code, because no module pointer exists yet. A refusing
  // or absent DTM and an unknown id all end in SetValue with a null object, then 6. A module on
  // demand gives the same two calls, but with a real pointer, which is why gotModule is checked
  // separately.
  struct Case {
    const char* name;
    bool withDtm;
    bool startAnswer;
    const char* id;
    Calls status;
    Calls dtm;
    bool gotModule;
  } cases[] = {
      {"GUI function, DTM starts it",
       true,
       true,
       "GenericParameter",
       {"putStatus(6)"},
       {"Dtm.StartFunction(20001)"},
       false},
      {"GUI function, DTM refuses",
       true,
       false,
       "GenericParameter",
       {"SetValue", "putStatus(6)"},
       {"Dtm.StartFunction(20001)"},
       false},
      {"GUI function without DTM, no module", false, true, "GenericParameter", {"SetValue", "putStatus(6)"}, {}, false},
      {"unknown id", true, true, "Nobody", {"SetValue", "putStatus(6)"}, {}, false},
      {"module on demand", true, true, "A", {"SetValue", "putStatus(6)"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerRig rig(Conf(SdkModule("A", "A") + kGuiFunctions));
    ASSERT_TRUE(rig.Initialize());
    // The DTM gets a log of its own, apart from the one the scripted modules write to.
    auto log = std::make_shared<CallLog>();
    ComPtr<RecordingDtm> dtm(new RecordingDtm(log));
    dtm->startFunctionAnswer = c.startAnswer;
    if (c.withDtm) {
      EXPECT_EQ(rig.manager->SetDtm(dtm.Get()), S_OK);
    }
    ComPtr<RecordingAsyncStatus> status(new RecordingAsyncStatus());
    EXPECT_EQ(rig.manager->RequestModule(c.id, status.Get()), S_OK);
    EXPECT_EQ(status->calls, c.status);
    EXPECT_EQ(log->CallsOf("Dtm.StartFunction"), c.dtm);
    // The type test comes first, so the pointer is read only from a value that holds an object.
    EXPECT_EQ(status->value.Type() == VT_UNKNOWN && status->value.Unknown() != nullptr, c.gotModule);
  }
}

TEST_F(ManagerTest, ANonVisualModuleIsCreatedOnceAndRetriedAfterAFailedCreation) {
  ManagerRig rig(Conf(SdkModule("A", "A")));
  ASSERT_TRUE(rig.Initialize());
  // The creation hook fails before a module exists. The entry stays in the table with created
  // still false, which is what allows a later request to try again.
  kv::sdktest::SetModuleScript("A", {[] { return E_FAIL; }, nullptr});
  ComPtr<RecordingAsyncStatus> failed(new RecordingAsyncStatus());
  EXPECT_EQ(rig.manager->RequestModule("A", failed.Get()), S_OK);
  EXPECT_EQ(failed->calls, (Calls{"SetValue", "putStatus(6)"}));
  EXPECT_FALSE(rig.manager->Modules()[0].created);

  // An empty script removes the failing hook, so the next request can create the module.
  kv::sdktest::SetModuleScript("A", {});
  ComPtr<RecordingAsyncStatus> first(new RecordingAsyncStatus()), second(new RecordingAsyncStatus());
  EXPECT_EQ(rig.manager->RequestModule("A", first.Get()), S_OK);
  EXPECT_EQ(rig.manager->RequestModule("A", second.Get()), S_OK);
  ASSERT_NE(first->value.Unknown(), nullptr);
  // Both requests get the same object, and the log below holds a single start sequence: the second
  // request neither creates nor initializes again.
  EXPECT_EQ(first->value.Unknown(), second->value.Unknown());
  EXPECT_EQ(rig.Log(), (Calls{"A.OnConnectionStatusChange(PROFIBUS,2)", "A.OnLanguageIDChange(en)",
                              "A.Initialize(A,-1,|A|,manager)"}));
  EXPECT_FALSE(rig.manager->Activated()) << "RequestModule does not activate the manager";
}

// Collects notices as title and text joined by a bar, so one with an empty title begins with the
// bar, as in "|Module pointer missed!".
class Notifications final : public kv::MessageNotifier {
public:
  Calls texts;
  void Notify(kv::NotifyIcon, const std::string& title, const std::string& text) override {
    texts.push_back(title + "|" + text);
  }
};

TEST_F(ManagerTest, StartActiveX) {
  // A listed function is initialized with its id and text from the configuration. An unlisted one
  // still starts: for 17 the number serves as the id and the text is empty, giving
  // "UI.Initialize(17,17,,manager)". Without a module the container is still asked, and the user
  // gets a notice instead of an error code.
  struct Case {
    const char* name;
    int32_t functionId;
    bool module;
    Calls log;
    Calls notes;
  } cases[] = {
      {"listed function",
       20000,
       true,
       {"Container.StartSDKUI(ORVGui.VQGenericDtmGui)", "UI.OnConnectionStatusChange(PROFIBUS,2)",
        "UI.OnLanguageIDChange(en)", "UI.Initialize(GenericSpecialist,20000,|DuvoveName=duvove.xml|,manager)"},
       {}},
      {"unlisted function",
       17,
       true,
       {"Container.StartSDKUI(ORVGui.VQGenericDtmGui)", "UI.OnConnectionStatusChange(PROFIBUS,2)",
        "UI.OnLanguageIDChange(en)", "UI.Initialize(17,17,,manager)"},
       {}},
      {"no module", 20000, false, {"Container.StartSDKUI(ORVGui.VQGenericDtmGui)"}, {"|Module pointer missed!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerRig rig(Conf(kGuiFunctions));
    ASSERT_TRUE(rig.Initialize());
    // Declared before its scope object, so the notifier is still alive when the scope ends.
    Notifications notes;
    kv::ScopedMessageNotifier scope(&notes);
    auto log = kv::sdktest::TestModuleLog();
    ComPtr<RecordingContainer> container(new RecordingContainer(log));
    // Left unset, the container has no module to return, which is the third case.
    if (c.module)
      container->make = [&](const std::string&) { return ComPtr<ISDKModule>(new RecordingModule("UI", log)); };
    EXPECT_EQ(rig.manager->StartActiveX("ORVGui.VQGenericDtmGui", c.functionId, "invoke-1", container.Get()), S_OK);
    EXPECT_EQ(rig.Log(), c.log);
    EXPECT_EQ(notes.texts, c.notes);
    EXPECT_EQ(rig.manager->RunningModules().size(), c.module ? 1u : 0u);
    // Holds for the case without a module too: once a container is given, the attempt alone
    // activates the manager.
    EXPECT_TRUE(rig.manager->Activated());
  }
  ManagerRig rig(Conf(kGuiFunctions));
  ASSERT_TRUE(rig.Initialize());
  EXPECT_EQ(rig.manager->StartActiveX("X", 1, "i", nullptr), S_OK);
  EXPECT_FALSE(rig.manager->Activated()) << "no container: nothing happens";
}

TEST_F(ManagerTest, CloseActiveX) {
  // The answer steers how often the module is asked: 4 means ready, 3 means busy and is asked
  // again up to ten times, and another answer such as 1 ends the questions at once. In all three
  // cases the module is closed, so a module can delay its closing but not prevent it.
  struct Case {
    const char* name;
    const char* invokeId;
    int32_t answer;
    size_t questions;
    bool closed;
  } cases[] = {
      {"ready at once", "invoke-1", 4, 1, true},
      {"busy for ever: ten questions, closed anyway", "invoke-1", 3, 10, true},
      {"not ready: asked once, closed anyway", "invoke-1", 1, 1, true},
      {"unknown invoke id", "other", 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerRig rig(Conf(kGuiFunctions));
    ASSERT_TRUE(rig.Initialize());
    auto log = kv::sdktest::TestModuleLog();
    ComPtr<RecordingModule> ui(new RecordingModule("UI", log));
    ui->queryDisconnect = [&](int) { return c.answer; };
    ComPtr<RecordingContainer> container(new RecordingContainer(log));
    container->make = [&](const std::string&) { return ComPtr<ISDKModule>(ui.Get()); };
    ASSERT_EQ(rig.manager->StartActiveX("P", 20000, "invoke-1", container.Get()), S_OK);
    // Function id 99 doesn't match the 20000 the module was started with, and it is closed all the
    // same: the invoke id alone selects the module.
    EXPECT_EQ(rig.manager->CloseActiveX(99, c.invokeId), S_OK);
    const Calls calls = rig.Log();
    EXPECT_EQ(Count(calls, "UI.QueryDisconnect"), c.questions);
    EXPECT_EQ(Count(calls, "UI.Disconnect"), c.closed ? 1u : 0u);
    EXPECT_EQ(rig.manager->RunningModules().empty(), c.closed);
    if (c.closed) {
      // The one reference left is the test's own pointer.
      EXPECT_EQ(ui->RefCount(), 1u) << "the manager dropped the module";
    }
  }
}

TEST_F(ManagerTest, DestroyModuleWaitsBoundedlyForAModuleThatStaysBusy) {
  ManagerRig rig(Conf(SdkModule("A", "A") + SdkModule("B", "B")));
  Answering("B", 4, 3);  // B answers QueryModuleRelease with 3 for ever
  ASSERT_TRUE(rig.Initialize());
  // Both modules are on demand, so they must be requested before there is anything to ask or to
  // disconnect. The null status shows that a caller may do without an answer.
  for (const char* id : {"A", "B"}) ASSERT_EQ(rig.manager->RequestModule(id, nullptr), S_OK);
  const uint64_t start = loop.Elapsed();
  int32_t state = 0;
  // The other module, B, is asked whether A may go. B never agrees, yet the request ends with A
  // disconnected and state 4, because the number of passes is limited.
  EXPECT_EQ(rig.manager->DestroyModule("A", &state), S_OK);
  EXPECT_EQ(state, 4);
  // Ten counted passes of eleven questions each (one and ten immediate repeats), nine pauses.
  EXPECT_EQ(Count(rig.Log(), "B.QueryModuleRelease(A)"), 110u);
  // Nine pauses of 1000 each make 9000. No pause follows the tenth pass, and the immediate repeats
  // take no virtual time.
  EXPECT_EQ(loop.Elapsed() - start, 9000u);
  EXPECT_EQ(Count(rig.Log(), "A.Disconnect"), 1u);
  // Ending a module also removes its table entry, so it can't be created again on demand: the
  // request for A below finds an unknown id.
  ASSERT_EQ(rig.manager->Modules().size(), 1u);
  EXPECT_EQ(rig.manager->Modules()[0].id, "B");

  ComPtr<RecordingAsyncStatus> status(new RecordingAsyncStatus());
  EXPECT_EQ(rig.manager->RequestModule("A", status.Get()), S_OK);
  EXPECT_EQ(status->value.Unknown(), nullptr) << "an ended module's id is unknown";
  // Preset to 7 to show that an unknown id leaves the caller's state alone, while the call still
  // answers S_OK.
  state = 7;
  EXPECT_EQ(rig.manager->DestroyModule("Nobody", &state), S_OK);
  EXPECT_EQ(state, 7);
}

TEST_F(ManagerTest, AModuleEndedInsideThePauseIsLookedUpAgain) {
  ManagerRig rig(Conf(SdkModule("A", "A") + SdkModule("B", "B")));
  // B is not ready at first; during the pause that follows, A is ended by a nested request.
  kv::sdktest::SetModuleScript("B", {nullptr, [](RecordingModule& m) {
                                       // The 2 of the first call makes the outer request pause.
                                       // The nested request then asks as the second call, gets 4
                                       // and can end A straight away.
                                       m.queryModuleRelease = [](int call, const std::string&) {
                                         return call == 1 ? 2 : 4;
                                       };
                                     }});
  ASSERT_TRUE(rig.Initialize());
  for (const char* id : {"A", "B"}) ASSERT_EQ(rig.manager->RequestModule(id, nullptr), S_OK);
  CSDKManager* manager = rig.manager.Get();
  int32_t nestedState = 0;
  // Posted but not run yet: the task starts only when the outer DestroyModule lets the loop run in
  // its pause. Because such a nested call can change the module table, the outer one must look its
  // module up again after the pause and not keep a pointer or index across it.
  loop.Post([&] { EXPECT_EQ(manager->DestroyModule("A", &nestedState), S_OK); });
  int32_t state = 0;
  EXPECT_EQ(rig.manager->DestroyModule("A", &state), S_OK);
  EXPECT_EQ(nestedState, 4);
  EXPECT_EQ(state, 0) << "gone by phase 2: the outer request leaves the state alone";
  EXPECT_EQ(Count(rig.Log(), "A.Disconnect"), 1u);
  EXPECT_EQ(rig.manager->Modules().size(), 1u);
}

TEST_F(ManagerTest, ConnectionStateAndLanguageReachSdkModulesThenUserInterfaces) {
  ManagerRig rig(Conf(SdkModule("A", "A", "StartUp") + kGuiFunctions));
  // Set before Initialize, so the manager begins in state 0, online. The call with 0 below is
  // therefore no change, and the later false from the broadcaster is a step from 0 to 2.
  rig.context->communication->online = true;
  ASSERT_TRUE(rig.Initialize());
  auto log = kv::sdktest::TestModuleLog();
  ComPtr<RecordingContainer> container(new RecordingContainer(log));
  container->make = [&](const std::string&) { return ComPtr<ISDKModule>(new RecordingModule("UI", log)); };
  ASSERT_EQ(rig.manager->StartActiveX("P", 20000, "i", container.Get()), S_OK);
  // Drops the start sequences of both modules, so only the changes that follow are compared.
  log->Clear();

  rig.manager->OnConnectionStatusChange("x", 0);
  EXPECT_TRUE(log->Calls().empty()) << "the current state changes nothing";
  // This is the observer manager, which passes broadcaster events on to the manager. Going through
  // it covers the whole path from context to module.
  IDDGUI* sink = rig.context->broadcaster->Sink();
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->NotifyConnectionStatusChange(false), S_OK);
  EXPECT_EQ(sink->put_LanguageIdentifier("de"), S_OK);
  EXPECT_EQ(rig.manager->Disconnecting(), S_OK);
  // The second call adds nothing to the log: the modules hear state 1 once.
  EXPECT_EQ(rig.manager->Disconnecting(), S_OK);
  EXPECT_EQ(log->Calls(), (Calls{"A.OnConnectionStatusChange(PROFIBUS,2)", "UI.OnConnectionStatusChange(PROFIBUS,2)",
                                 "A.OnLanguageIDChange(de)", "UI.OnLanguageIDChange(de)",
                                 "A.OnConnectionStatusChange(PROFIBUS,1)", "UI.OnConnectionStatusChange(PROFIBUS,1)"}));
  // Disconnecting tells the modules 1, but the state kept in the processing object is still the 2
  // from the broadcaster's change.
  EXPECT_EQ(rig.manager->DDProcessing()->ConnectionState(), 2);
  EXPECT_EQ(sink->LockGUI(), S_OK);
  EXPECT_EQ(log->CallsOf("A.LockGUI").size(), 0u) << "non-visual modules are not locked";
  EXPECT_EQ(log->CallsOf("UI.LockGUI").size(), 1u);
}

TEST_F(ManagerTest, QueryDisconnectAsksUserInterfacesOnceTheSdkModulesAgree) {
  // SDK modules come first, and one refusal settles the result without a question to the user
  // interfaces. A user interface that answers 1 is asked ten times here, whereas CloseActiveX
  // gives up on the same answer after one question.
  struct Case {
    const char* name;
    int32_t sdkAnswer, uiAnswer;
    bool result;
    size_t uiQuestions;
  } cases[] = {
      {"all ready", 4, 4, true, 1},
      {"an SDK module refuses: user interfaces are not asked", 2, 4, false, 0},
      {"a user interface refuses", 4, 1, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerRig rig(Conf(SdkModule("A", "A", "StartUp") + kGuiFunctions));
    Answering("A", c.sdkAnswer);
    ASSERT_TRUE(rig.Initialize());
    auto log = kv::sdktest::TestModuleLog();
    ComPtr<RecordingModule> ui(new RecordingModule("UI", log));
    ui->queryDisconnect = [&](int) { return c.uiAnswer; };
    ComPtr<RecordingContainer> container(new RecordingContainer(log));
    container->make = [&](const std::string&) { return ComPtr<ISDKModule>(ui.Get()); };
    ASSERT_EQ(rig.manager->StartActiveX("P", 20000, "i", container.Get()), S_OK);
    // Starts as the opposite of the expected value, so a result that was never written fails the
    // check.
    bool result = !c.result;
    // The call answers S_OK for a refusal as well; the decision is only in the result.
    EXPECT_EQ(rig.context->broadcaster->Sink()->QueryDisconnect(&result), S_OK);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Count(rig.Log(), "UI.QueryDisconnect"), c.uiQuestions);
  }
}

TEST_F(ManagerTest, PrintModulesLearnThePrintableModulesWhenUserInterfacesStartAndClose) {
  // Module A is marked as printable. The GUI function is both the print module that receives the
  // list and printable itself, so it finds itself in its own list.
  ManagerRig rig(Conf(SdkModule("A", "A", "StartUp", R"(<IsSDKPrintable value="1"/>)") +
                      R"(<GUI id="Print" functionID="30"><ModuleType value="PrintModule"/>
                         <IsSDKPrintable value="1"/></GUI>)"));
  ASSERT_TRUE(rig.Initialize());
  auto log = kv::sdktest::TestModuleLog();
  ComPtr<RecordingModule> printer(new RecordingModule("UI", log));
  ComPtr<RecordingContainer> container(new RecordingContainer(log));
  container->make = [&](const std::string&) { return ComPtr<ISDKModule>(printer.Get()); };
  ASSERT_EQ(rig.manager->StartActiveX("P", 30, "i", container.Get()), S_OK);
  EXPECT_EQ(log->CallsOf("UI.SetPrintableModules").size(), 1u);
  ASSERT_TRUE(printer->lastPrintable.IsArray());
  const SafeArray& modules = printer->lastPrintable.Array();
  ASSERT_EQ(modules.Count(), 2u) << "the SDK-printable SDK module, then the running one";
  Variant second;
  ASSERT_EQ(modules.GetElement(1, second), S_OK);
  // The cast goes through ISDKModule because a pointer comparison only holds when both sides use
  // the same IUnknown base of the object.
  EXPECT_EQ(second.Unknown(), static_cast<IUnknown*>(static_cast<ISDKModule*>(printer.Get())));
  printer->lastPrintable.Clear();  // it holds the printer itself
}

TEST_F(ManagerTest, DisconnectEndsEverySdkModuleButNoUserInterface) {
  // B is never requested, so it has an entry but no object. The table must come out empty all the
  // same, with B's entry gone as well as A's.
  ManagerRig rig(Conf(SdkModule("A", "A", "StartUp") + SdkModule("B", "B") + kGuiFunctions));
  ASSERT_TRUE(rig.Initialize());
  auto log = kv::sdktest::TestModuleLog();
  ComPtr<RecordingContainer> container(new RecordingContainer(log));
  container->make = [&](const std::string&) { return ComPtr<ISDKModule>(new RecordingModule("UI", log)); };
  ASSERT_EQ(rig.manager->StartActiveX("P", 20000, "i", container.Get()), S_OK);
  ComPtr<RecordingDtm> dtm(new RecordingDtm(log));
  EXPECT_EQ(rig.manager->SetDtm(dtm.Get()), S_OK);
  bool result = false;
  // Disconnect arrives through the broadcaster, as the context would send it, and also makes the
  // manager give up its DTM and leave the broadcaster.
  EXPECT_EQ(rig.context->broadcaster->Sink()->Disconnect(&result), S_OK);
  EXPECT_TRUE(result);
  EXPECT_TRUE(rig.manager->Modules().empty());
  EXPECT_EQ(log->CallsOf("A.Disconnect").size(), 1u);
  // The user interface was started through the container and stays untouched here; CloseActiveX is
  // what ends it.
  EXPECT_TRUE(log->CallsOf("UI.Disconnect").empty());
  EXPECT_EQ(dtm->RefCount(), 1u) << "the DTM was released";
  EXPECT_TRUE(rig.context->broadcaster->sinks.empty()) << "the observer manager left the broadcaster";
}

TEST_F(ManagerTest, RegistryOptionsFallBackToTheBaseKey) {
  // The device key lies directly below the base key and is named after the device.
  const std::string base = kv::sdk::kSdkOptionsKey, device = base + "\\TestDevice";
  // The set-up functions take the registry as a parameter because each case gets a fresh rig, so
  // no value leaks from one case into the next. The base key is read only if the device key exists
  // but gives no readable value. Without a device key even a base value of 5 is passed over, and
  // the caller's default of 42 comes back.
  struct Case {
    const char* name;
    std::function<void(kv::Registry&)> setUp;
    std::string deviceName;
    uint32_t expected;
  } cases[] = {
      {"device value", [&](kv::Registry& r) { r.SetValue(HKEY_LOCAL_MACHINE, device, "V", kv::RegValue::Dword(7)); },
       "TestDevice", 7},
      {"device key without the value: the base key's",
       [&](kv::Registry& r) {
         r.CreateKey(HKEY_LOCAL_MACHINE, device);
         r.SetValue(HKEY_LOCAL_MACHINE, base, "V", kv::RegValue::Dword(5));
       },
       "TestDevice", 5},
      {"no device key: the default",
       [&](kv::Registry& r) { r.SetValue(HKEY_LOCAL_MACHINE, base, "V", kv::RegValue::Dword(5)); }, "TestDevice", 42},
      {"a 2-byte value gives 1",
       [&](kv::Registry& r) {
         // The two bytes are not read as a number: the result is 1, whatever they hold.
         r.SetValue(HKEY_LOCAL_MACHINE, device, "V", kv::RegValue::Binary({9, 9}));
       },
       "TestDevice", 1},
      {"a longer value does not read: the base key's",
       [&](kv::Registry& r) {
         // Too long for a DWORD, so it is treated like an absent value and the base key's 5 is
         // used.
         r.SetValue(HKEY_LOCAL_MACHINE, device, "V", kv::RegValue::Sz("long text"));
         r.SetValue(HKEY_LOCAL_MACHINE, base, "V", kv::RegValue::Dword(5));
       },
       "TestDevice", 5},
      {"a device name that is no plain key name: the default",
       [&](kv::Registry& r) { r.SetValue(HKEY_LOCAL_MACHINE, base + "\\..", "V", kv::RegValue::Dword(7)); }, "..", 42},
      {"a device name with a separator: the default",
       [&](kv::Registry& r) { r.SetValue(HKEY_LOCAL_MACHINE, device, "V", kv::RegValue::Dword(7)); }, "x\\TestDevice",
       42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerRig rig;
    c.setUp(rig.registry);
    // Set before Initialize, like the registry values, so the manager meets the case's device name
    // from the start.
    rig.context->information->deviceName = c.deviceName;
    ASSERT_TRUE(rig.Initialize());
    EXPECT_EQ(rig.manager->ReadRegistryDword("V", 42), c.expected);
  }
}

TEST_F(ManagerTest, InitializeReadsTheExclusiveCommunicationOptions) {
  ManagerRig rig;
  const std::string device = std::string(kv::sdk::kSdkOptionsKey) + "\\TestDevice";
  // Both options go under the device's key. The wait cycle count is taken over as a number, while
  // the refresh option acts as a switch that 1 alone turns on, so the 2 below leaves it off.
  rig.registry.SetValue(HKEY_LOCAL_MACHINE, device, "SDKExclusiveCommWaitCycle", kv::RegValue::Dword(3));
  rig.registry.SetValue(HKEY_LOCAL_MACHINE, device, "SDKExclusiveCommDisableRefresh", kv::RegValue::Dword(2));
  ASSERT_TRUE(rig.Initialize());
  EXPECT_EQ(rig.manager->GetExclusiveWaitCycle(), 3u);
  EXPECT_FALSE(rig.manager->ExclusiveRefreshDisabled()) << "only 1 disables the refresh";
}

TEST(BusyLockTest, ANestedGuardBacksOffAndChangesNothing) {
  kv::sdk::CSDKBusyLock lock;
  {
    // A guard does not take the lock when it is built; TryEnter does, and its result has to be
    // checked.
    kv::sdk::CSDKBusyGuard outer(lock);
    EXPECT_TRUE(outer.TryEnter());
    {
      kv::sdk::CSDKBusyGuard nested(lock);
      EXPECT_FALSE(nested.TryEnter());
      // Leave answers false for a guard that never entered. The guard's destructor follows the
      // same rule, otherwise the nested guard would free a lock that the outer one still holds.
      EXPECT_FALSE(nested.Leave());
    }
    EXPECT_TRUE(lock.IsBusy()) << "the nested guard left the lock to its owner";
    // Leaving early is allowed. The lock is free from here, and the outer guard's destructor has
    // nothing left to release.
    EXPECT_TRUE(outer.Leave());
    EXPECT_FALSE(lock.IsBusy());
    // A new guard can enter once the lock is free. It never calls Leave, so the check after the
    // block shows its destructor doing that.
    kv::sdk::CSDKBusyGuard next(lock);
    EXPECT_TRUE(next.TryEnter());
  }
  EXPECT_FALSE(lock.IsBusy()) << "a guard that entered frees the lock when it goes";
}

TEST(DDInformationTest, MembersAnswerFromTheContextAndTheDtm) {
  ManagerRig rig;
  ComPtr<kv::sdk::CSDKDDInformation> hold = kv::sdk::CSDKDDInformation::Create();
  kv::sdk::CSDKDDInformation& info = *hold;
  // The presets make an untouched output visible, because several getters answer S_OK without
  // writing anything.
  std::string text = "untouched";
  int32_t number = -5;
  // The two getters differ without a context: the language fails with E_FAIL, while the
  // manufacturer id answers S_OK and leaves the number alone. A caller can't tell from S_OK alone
  // that a value was delivered.
  EXPECT_EQ(info.get_LanguageIdentifier(&text), E_FAIL) << "no context yet";
  EXPECT_EQ(info.get_ManufacturerID(&number), S_OK);
  EXPECT_EQ(number, -5) << "no information object: untouched";
  EXPECT_EQ(info.get_DataPath(nullptr), E_POINTER);

  ASSERT_TRUE(rig.Initialize());
  // The context supplies the device data and the language; the manager is the way to the DTM, so a
  // DTM set later is found without another SetContext.
  info.SetContext(rig.context.Get(), rig.manager.Get());
  EXPECT_EQ(info.get_ManufacturerID(&number), S_OK);
  EXPECT_EQ(number, 0x1A);
  EXPECT_EQ(info.get_LanguageIdentifier(&text), S_OK);
  EXPECT_EQ(text, "en");
  EXPECT_EQ(info.get_DtmDescription(&text), S_OK);
  // The "en" is left over from the language call just above.
  EXPECT_EQ(text, "en") << "no DTM: untouched";
  auto log = std::make_shared<CallLog>();
  ComPtr<RecordingDtm> dtm(new RecordingDtm(log));
  EXPECT_EQ(rig.manager->SetDtm(dtm.Get()), S_OK);
  EXPECT_EQ(info.get_SystemTag(&text), S_OK);
  EXPECT_EQ(text, "TAG1");
  // The query for the base interface must lead to the same object, seen through its base, and not
  // to a separate helper.
  EXPECT_EQ(kv::QueryAs<ISDKDDInformationBase>(static_cast<ISDKDDInformation*>(&info)).Get(),
            static_cast<ISDKDDInformationBase*>(&info));

  ComPtr<kv::sdk::CSDKDDObjectID> id = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
  // The presets differ from the defaults of a new object, access type 0 and handle -1, so the
  // checks prove that both were written.
  int32_t access = -1, handle = 0;
  EXPECT_EQ(id->get_AccessType(&access), S_OK);
  EXPECT_EQ(id->get_ObjectHandle(&handle), S_OK);
  EXPECT_EQ(access, 0);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(id->put_AccessType(1), S_OK);
  EXPECT_EQ(id->get_AccessType(&access), S_OK);
  EXPECT_EQ(access, 1);
  // Setting the access type leaves the handle at its default: the two fields are independent.
  EXPECT_EQ(id->get_ObjectHandle(&handle), S_OK);
  EXPECT_EQ(handle, -1);
}

}  // namespace
