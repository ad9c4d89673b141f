/*
 * Drives a CEngineContext, the hub into which seven parts are plugged, and checks what it stores,
 * which parts it calls and in what order. The parts share one call log and append entries of the
 * form "Name.Method", so a test proves an order by comparing the whole log with an expected list.
 * The usual path is to plug the parts, bind a real test library with SetDeviceLibrary, then
 * initialize, query and disconnect. A missing part makes the binding and disconnect calls fail
 * before any part is reached. The last test also watches the library's information objects through
 * a callback that writes to a namespace-level list.
 */
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/LibraryBinding.h"
#include "ddmodel/engine/tests/DataSetTestSupport.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/LibraryTestSupport.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

namespace {

// The real processing model and data sets, with the component protocol recorded and stubbed.
class RecordingProcessingModel : public CProcessingModel, public FakePartBase {
public:
  // The name handed to FakePartBase becomes the prefix of this part's log entries, so the expected
  // lists below depend on this exact spelling.
  explicit RecordingProcessingModel(EngineCallLog* log) : FakePartBase("ProcessingModel", log) {}
  bool initAnswer = true;
  std::vector<std::string> initLibraries;

  void AttachContext(IEngineContext* c) override { DoAttach(c); }
  bool InitializeAttributeCalculation(const CStrPP& library) override {
    Record("InitializeAttributeCalculation");
    // Keeps one entry per call, so a test can check both the name passed in and how often the hub
    // asked.
    initLibraries.push_back(library.str());
    return initAnswer;
  }
  bool QueryDisconnect() override { return DoQueryDisconnect(); }
  void Disconnect() override { DoDisconnect(); }
};

// The name tells the two instances apart in the shared log, since both have the same type.
// Deriving from CDataSet lets the hub's engine-internal face hand them out as the engine's own
// data sets.
class RecordingDataSet : public CDataSet, public FakePartBase {
public:
  RecordingDataSet(int32_t access, const char* name, EngineCallLog* log) : CDataSet(access), FakePartBase(name, log) {}
  void AttachContext(IEngineContext* c) override { DoAttach(c); }
  bool QueryDisconnect() override { return DoQueryDisconnect(); }
  void Disconnect() override { DoDisconnect(); }
};

using librarytest::CatchError;
using librarytest::FolderOf;
using librarytest::IsMapped;

// What the test library's information objects report: the event and whether the library was
// still loaded at that moment.
std::vector<std::pair<std::string, bool>> g_InformationEvents;
// The observer is a plain function pointer and cannot capture a fixture, hence the namespace-level
// list. The event text is copied into a std::string, so the entries stay readable after the
// library that supplied the text has been unloaded.
void ObserveInformation(const char* event) { g_InformationEvents.emplace_back(event, IsMapped(kTestLibrary)); }

class EngineContextTest : public ::testing::Test {
protected:
  // The plugging order deliberately matches none of the call orders expected below, so an order
  // found in the log comes from the hub and not from the sequence of setters.
  void PlugAll() {
    hub.SetCommunication(&communication);
    hub.SetErrorReporter(&errorReporter);
    hub.SetDataSet(DD_ACCESS_OFFLINE, &offline);
    hub.SetDataSet(DD_ACCESS_ONLINE, &online);
    hub.SetProcessingModel(&model);
    hub.SetTracer(&tracer);
    hub.SetGUI(&gui);
  }

  // Declared first because every part below takes its address. Members are destroyed in reverse,
  // so the log outlives the parts.
  EngineCallLog log;
  FakeTracer tracer{&log};
  FakeErrorReporter errorReporter{&log};
  FakeCommunicationBridge communication{&log};
  FakeGUISink gui{&log};
  RecordingDataSet offline{DD_ACCESS_OFFLINE, "Offline", &log};
  RecordingDataSet online{DD_ACCESS_ONLINE, "Online", &log};
  RecordingProcessingModel model{&log};
  // Declared last and therefore destroyed first, while the parts it points to still exist.
  CEngineContext hub;
};

TEST_F(EngineContextTest, NewHubHasDefaultsAndNoParts) {
  // The unique_ptr takes ownership of the hub made by the factory; the loop then holds it to the
  // same defaults as one constructed directly.
  std::unique_ptr<IEngineContextControl> made(CreateEngineContext());
  ASSERT_NE(made, nullptr);
  for (IEngineContextControl* h : {static_cast<IEngineContextControl*>(&hub), made.get()}) {
    EXPECT_EQ(h->GetLanguage().str(), "en");
    EXPECT_EQ(h->GetBuiltinLibraryName().str(), "KvDdModelStd.DLL::GetBuiltinLibrary");
    EXPECT_EQ(h->GetProcessingModel(), nullptr);
    EXPECT_EQ(h->GetDataSet(0), nullptr);
    EXPECT_EQ(h->GetDataSet(1), nullptr);
    EXPECT_EQ(h->GetCommunication(), nullptr);
    EXPECT_EQ(h->GetGUI(), nullptr);
    EXPECT_EQ(h->GetErrorReporter(), nullptr);
    EXPECT_EQ(h->GetTracer(), nullptr);
    EXPECT_EQ(h->GetInformation(), nullptr);
  }
  hub.SetBuiltinLibraryName("Other.dll::Make");
  EXPECT_EQ(hub.GetBuiltinLibraryName().str(), "Other.dll::Make");
}

TEST_F(EngineContextTest, SettersStoreAndGettersReturnTheParts) {
  PlugAll();
  EXPECT_EQ(hub.GetProcessingModel(), &model);
  EXPECT_EQ(hub.GetCommunication(), &communication);
  EXPECT_EQ(hub.GetGUI(), &gui);
  EXPECT_EQ(hub.GetErrorReporter(), &errorReporter);
  EXPECT_EQ(hub.GetTracer(), &tracer);
  EXPECT_TRUE(log.calls.empty());  // plugging in calls nothing
}

TEST_F(EngineContextTest, DataSetAccessTypes) {
  // SetDataSet stores the offline set for exactly 1, GetDataSet returns it for every non-zero value.
  struct Case {
    int32_t setAccess;
    bool storedAsOffline;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
    // A fresh hub for each row keeps the other slot null. With access 2 the set lands in the
    // online slot: GetDataSet(0) returns it, while GetDataSet(1) returns null.
    CEngineContext h;
    h.SetDataSet(c.setAccess, &offline);
    EXPECT_EQ(h.GetDataSet(1), c.storedAsOffline ? &offline : nullptr) << c.setAccess;
    EXPECT_EQ(h.GetDataSet(0), c.storedAsOffline ? nullptr : &offline) << c.setAccess;
  }
  PlugAll();
  for (int32_t access : {1, 2, -1, 100}) EXPECT_EQ(hub.GetDataSet(access), &offline) << access;
  EXPECT_EQ(hub.GetDataSet(0), &online);
}

// The engine's parts reach each other through the hub's engine-internal face: the hub hands out
// its own data sets and processing model, and refuses loudly (1001) what is of another make.
TEST_F(EngineContextTest, EngineInternalFaceHandsOutOwnPartsOnly) {
  PlugAll();
  IEngineInternal& internal = EngineInternalOf(&hub, "test");
  EXPECT_EQ(&internal.GetEngineDataSet(DD_ACCESS_ONLINE), &online);
  EXPECT_EQ(&internal.GetEngineDataSet(DD_ACCESS_OFFLINE), &offline);
  EXPECT_EQ(&internal.GetEngineProcessingModel(), &model);

  CEngineContext other;
  // A processing model that the hub accepts through the public setter but that is not the engine's
  // own class, so only the engine-internal getter rejects it.
  DataSetTestModel foreignModel;
  other.SetProcessingModel(&foreignModel);
  EXPECT_EQ(CatchError([&] { other.GetEngineProcessingModel(); }).getErrorNumber(), 1001u);
  // No data set was plugged into this hub, so an empty slot gives the same 1001 as a foreign part.
  EXPECT_EQ(CatchError([&] { other.GetEngineDataSet(DD_ACCESS_ONLINE); }).getErrorNumber(), 1001u);
  // A null context is also reported as 1001, and the second argument is quoted in the description
  // to tell which call failed.
  const ECommonException e = CatchError([] { EngineInternalOf(nullptr, "RegisterRelations"); });
  EXPECT_EQ(e.getErrorNumber(), 1001u);
  EXPECT_NE(e.getErrorDescription().str().find("\"RegisterRelations\""), std::string::npos);
}

TEST_F(EngineContextTest, SetLanguageReachesThePluggedSink) {
  hub.SetLanguage("de");
  EXPECT_EQ(hub.GetLanguage().str(), "de");
  // Nothing is plugged in yet, so "de" is only stored. Plugging the sink in later does not replay
  // it, which is why the sink ends up with "fr" alone.
  EXPECT_TRUE(gui.languages.empty());
  hub.SetGUI(&gui);
  hub.SetLanguage("fr");
  EXPECT_EQ(hub.GetLanguage().str(), "fr");
  EXPECT_EQ(gui.languages, std::vector<std::string>{"fr"});
}

TEST_F(EngineContextTest, SetDeviceLibraryBindsInformationAndAttachesPartsInOrder) {
  PlugAll();
  hub.SetDeviceLibrary(CStrPP(kTestLibrary));
  ASSERT_NE(hub.GetInformation(), nullptr);
  EXPECT_EQ(hub.GetInformation()->DeviceName().str(), "Engine Test Device");
  EXPECT_EQ(hub.GetDeviceLibrary().str(), kTestLibrary);
  EXPECT_EQ(hub.GetLoadedLibraries().getCount(), 1);
  const std::vector<std::string> expected = {"Tracer.AttachContext",
                                             "ErrorReporter.AttachContext",
                                             "ProcessingModel.AttachContext",
                                             "Communication.AttachContext",
                                             "Offline.AttachContext",
                                             "Online.AttachContext",
                                             "GUI.AttachContext"};
  // Comparing the complete log also proves that binding calls nothing on the parts except one
  // AttachContext each.
  EXPECT_EQ(log.calls, expected);
  for (FakePartBase* part :
       std::initializer_list<FakePartBase*>{&tracer, &errorReporter, &model, &communication, &offline, &online, &gui}) {
    EXPECT_EQ(part->context, &hub);
  }
}

TEST_F(EngineContextTest, SetDeviceLibraryFailureStoresAndAttachesNothing) {
  PlugAll();
  struct Case {
    std::string library;
    uint32_t error;
    std::string text;
  };
  // A library that can be loaded but lacks the required export. It separates error 2003 from 2002,
  // which means that the library was not found.
  const std::string noExport = FolderOf(kTestLibrary) + "/libKvPlatform.so";
  const Case cases[] = {
      {"/nonexistent/libPkg.so", 2002, "Library \"/nonexistent/libPkg.so\" not found!"},
      {"", 2002, "Library \"\" not found!"},
      {noExport, 2003, "Library \"" + noExport + "\" does not export function \"GetInformation\"!"},
  };
  // All rows use the same hub, so anything left behind by one failed binding would show up in the
  // checks of the next.
  for (const auto& c : cases) {
    const ECommonException e = CatchError([&] { hub.SetDeviceLibrary(CStrPP(c.library)); });
    EXPECT_EQ(e.getErrorNumber(), c.error) << c.library;
    EXPECT_EQ(e.getErrorDescription().str(), c.text);
    EXPECT_EQ(e.getErrorSource().str(), "KvDdModelStd.DLL");
    EXPECT_EQ(hub.GetDeviceLibrary().str(), "");
    EXPECT_EQ(hub.GetInformation(), nullptr);
    EXPECT_TRUE(log.calls.empty()) << c.library;
  }
}

TEST_F(EngineContextTest, MissingPartIsError1001AndNoPartIsCalled) {
  // Each row leaves one part out; the hub must refuse before calling any part.
  const char* parts[] = {"tracer", "error reporter", "processing model", "communication", "offline", "online", "gui"};
  for (const char* missing : parts) {
    CEngineContext h;
    const std::string m = missing;
    if (m != "tracer") h.SetTracer(&tracer);
    if (m != "error reporter") h.SetErrorReporter(&errorReporter);
    if (m != "processing model") h.SetProcessingModel(&model);
    if (m != "communication") h.SetCommunication(&communication);
    if (m != "offline") h.SetDataSet(DD_ACCESS_OFFLINE, &offline);
    if (m != "online") h.SetDataSet(DD_ACCESS_ONLINE, &online);
    if (m != "gui") h.SetGUI(&gui);
    // The table is built anew for each hub because the lambdas capture h by reference. Seven
    // missing parts times three operations give 21 refused calls.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"SetDeviceLibrary", [&] { h.SetDeviceLibrary(CStrPP(kTestLibrary)); }},
        {"QueryDisconnect", [&] { h.QueryDisconnect(); }},
        {"Disconnect", [&] { h.Disconnect(); }},
    };
    for (const auto& [name, call] : operations) {
      const ECommonException e = CatchError(call);
      EXPECT_EQ(e.getErrorNumber(), 1001u) << missing << " " << name;
      EXPECT_EQ(e.getErrorSource().str(), "KvDdModelStd.DLL");
      EXPECT_EQ(e.getErrorDescription().str(),
                std::string("Object of type \"CEngineContext\" is not yet initialized for processing call of \"") +
                    name + "\"!");
    }
    EXPECT_EQ(h.GetInformation(), nullptr) << missing;
    // A count of zero shows that the check for parts comes before the library is loaded, not
    // merely before the parts are attached.
    EXPECT_EQ(h.GetLoadedLibraries().getCount(), 0) << missing;
  }
  EXPECT_TRUE(log.calls.empty());
  CEngineContext h;
  EXPECT_EQ(CatchError([&] { h.InitProcessingModel(); }).getErrorNumber(), 1001u);
}

TEST_F(EngineContextTest, InitProcessingModelPassesTheDeviceLibraryAndItsAnswer) {
  PlugAll();
  hub.SetDeviceLibrary(CStrPP(kTestLibrary));
  for (bool answer : {true, false}) {
    // Changing the answer between two calls on the same hub shows that the result is passed
    // through each time and not remembered from the first call.
    model.initAnswer = answer;
    EXPECT_EQ(hub.InitProcessingModel(), answer);
  }
  EXPECT_EQ(model.initLibraries, (std::vector<std::string>{kTestLibrary, kTestLibrary}));
}

TEST_F(EngineContextTest, QueryDisconnectAsksInOrderAndStopsAtTheFirstRefusal) {
  PlugAll();
  const std::vector<std::string> order = {
      "ProcessingModel.QueryDisconnect", "Communication.QueryDisconnect", "GUI.QueryDisconnect",
      "Offline.QueryDisconnect",         "Online.QueryDisconnect",        "ErrorReporter.QueryDisconnect",
      "Tracer.QueryDisconnect"};
  EXPECT_TRUE(hub.QueryDisconnect());
  EXPECT_EQ(log.calls, order);

  // Must list the parts in the same sequence as the expected names above, because the index of the
  // refusing part also sets the length of the expected log.
  FakePartBase* parts[] = {&model, &communication, &gui, &offline, &online, &errorReporter, &tracer};
  for (size_t refusing = 0; refusing < std::size(parts); ++refusing) {
    log.Clear();
    // Resets the refusal of the previous round; otherwise the hub would stop at that earlier part
    // and never reach the one under test.
    for (FakePartBase* p : parts) p->queryDisconnectAnswer = true;
    parts[refusing]->queryDisconnectAnswer = false;
    EXPECT_FALSE(hub.QueryDisconnect()) << refusing;
    // The refusing part is itself asked and logged, hence the + 1. With refusing = 2 the log holds
    // three entries: ProcessingModel, Communication and GUI.
    EXPECT_EQ(log.calls, std::vector<std::string>(order.begin(), order.begin() + refusing + 1));
  }
}

TEST_F(EngineContextTest, DisconnectCallsEveryPartInOrder) {
  PlugAll();
  hub.SetDeviceLibrary(CStrPP(kTestLibrary));
  // Drops the seven AttachContext entries written by SetDeviceLibrary, leaving only what
  // Disconnect causes.
  log.Clear();
  hub.Disconnect();
  const std::vector<std::string> expected = {
      "ProcessingModel.Disconnect", "Communication.Disconnect", "GUI.Disconnect",   "Offline.Disconnect",
      "Online.Disconnect",          "ErrorReporter.Disconnect", "Tracer.Disconnect"};
  // The order equals that of QueryDisconnect, and no QueryDisconnect entry appears: Disconnect
  // does not ask the parts first.
  EXPECT_EQ(log.calls, expected);
  // The parts stay plugged in; the hub does not own or forget them.
  EXPECT_EQ(hub.GetProcessingModel(), &model);
}

// Built-in library objects for the factory test: distinct addresses, never dereferenced.
struct FakeBuiltinLibraries {
  static inline char objects[4];
  static inline int made = 0;
  static inline std::vector<int32_t> accesses;
  static IBRVBuiltinLibrary* Make(int32_t access) {
    accesses.push_back(access);
    // The index is taken before the increment, so successive calls yield elements 0, 1, 2, 3 and
    // then 0 again. Up to four results in a row are distinct.
    return reinterpret_cast<IBRVBuiltinLibrary*>(&objects[made++ % 4]);
  }
};

TEST_F(EngineContextTest, GetBuiltinLibraryMakesANewObjectOnEveryCall) {
  std::unique_ptr<IBRVBuiltinLibrary> own(hub.GetBuiltinLibrary(0));  // the library's own
  EXPECT_NE(own, nullptr);
  // The factory is set by a free function and not on the hub, so it stays in force beyond this
  // test unless it is reset.
  SetBuiltinLibraryFactory(&FakeBuiltinLibraries::Make);
  // Held as raw pointers because they point into a static char array and must not be deleted,
  // unlike the library's own objects, which the caller owns.
  IBRVBuiltinLibrary* first = hub.GetBuiltinLibrary(1);
  IBRVBuiltinLibrary* second = hub.GetBuiltinLibrary(0);
  SetBuiltinLibraryFactory(nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(FakeBuiltinLibraries::accesses, (std::vector<int32_t>{1, 0}));
  std::unique_ptr<IBRVBuiltinLibrary> again(hub.GetBuiltinLibrary(0));  // back to the library's own
  EXPECT_NE(again, nullptr);
  EXPECT_NE(again.get(), first);
}

TEST_F(EngineContextTest, DestructionDeletesInformationBeforeReleasingTheModuleOnce) {
  // The final check needs a library that starts out unmapped; if something else still held it,
  // destroying this hub could not unload it.
  ASSERT_FALSE(IsMapped(kTestLibrary));
  g_InformationEvents.clear();
  {
    CEngineContext h;
    h.SetTracer(&tracer);
    h.SetErrorReporter(&errorReporter);
    h.SetProcessingModel(&model);
    h.SetCommunication(&communication);
    h.SetDataSet(DD_ACCESS_OFFLINE, &offline);
    h.SetDataSet(DD_ACCESS_ONLINE, &online);
    h.SetGUI(&gui);
    const CStrPP observer = CStrPP(kTestLibrary) + "::KvEngineTestSetObserver";
    using SetObserver = void (*)(void (*)(const char*));
    // Resolving through the hub's own library list loads the module into that list. It has to
    // happen before SetDeviceLibrary, or the first "created" event would be missed.
    ResolveLibraryFunctionAs<SetObserver>(observer, h.GetLoadedLibraries())(&ObserveInformation);
    h.SetDeviceLibrary(CStrPP(kTestLibrary));
    // A second binding replaces the information object instead of leaking it.
    h.SetDeviceLibrary(CStrPP(kTestLibrary));
    // One resolved function and two bindings name the same library, yet the list holds it once.
    EXPECT_EQ(h.GetLoadedLibraries().getCount(), 1);
    EXPECT_TRUE(IsMapped(kTestLibrary));
  }
  // The second object is created before the first is deleted, and the last deletion comes from the
  // hub's destructor. Each true means that the module was still mapped, so the code of the object
  // being deleted was present.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"created", true}, {"created", true}, {"deleted", true}, {"deleted", true}};
  EXPECT_EQ(g_InformationEvents, expected);
  EXPECT_FALSE(IsMapped(kTestLibrary));
}

}  // namespace
