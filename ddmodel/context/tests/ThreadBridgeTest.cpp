// The thread bridges with two real threads, each serving its own Qt loop: the context on the test's
// thread, a user interface with its marshaller on a QThread. MarshalMode 3 (2 where said) in the
// test registry.

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/context/ComGUI.h"
#include "ddmodel/context/GUIMarshaler.h"
#include "ddmodel/context/TwinModels.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "ddmodel/engine/IEngineContext.h"
#include "platform/com/ErrorInfo.h"
#include "platform/loop/CrossThread.h"
#include "platform/qtloop/QtLoop.h"

using contexttest::ContextRig;
using contexttest::RecordingGUISink;
using kv::ComPtr;
using kv::automation::ArgumentModel;

namespace {

using contexttest::kOff;
using contexttest::kOn;

// Qt event loops need an application object, so one is made before the first test unless the
// process already has one. QCoreApplication keeps references to the argc and argv it is given,
// which is why they are members declared ahead of m_App and outlive it.
class QtCoreEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!QCoreApplication::instance()) m_App = std::make_unique<QCoreApplication>(m_Argc, m_Argv);
  }
  void TearDown() override { m_App.reset(); }

private:
  int m_Argc = 1;
  // Writable, because argv is an array of non-const char*. The name's 21 characters and its
  // terminator fit the 24 bytes.
  char m_Name[24] = "ddmodel_context_tests";
  char* m_Argv[2] = {m_Name, nullptr};
  std::unique_ptr<QCoreApplication> m_App;
};
// Registered during static initialization, before the tests run. Googletest takes ownership of the
// environment and deletes it, so the pointer must not be deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QtCoreEnvironment);

// A user-interface thread: a QThread serving its own QtLoop and endpoint until it ends.
class UiThread {
public:
  // Returns only once the thread has published its endpoint, id and event loop, so that Run, Block
  // and End can use them without further checks.
  UiThread() {
    m_Thread.reset(QThread::create([this] {
      // Loop, current-loop scope, endpoint and event loop are locals of the thread function: they
      // are made and destroyed on the thread they serve, in reverse order once exec returns.
      kv::QtLoop loop;
      kv::ScopedCurrentLoop current(loop);
      kv::ScopedEndpoint endpoint(loop);
      QEventLoop events;
      m_Events = &events;
      m_ThreadId = CurrentThreadId();
      m_Endpoint = endpoint.Endpoint();
      // Set last. The members above are plain, and the atomic store, seen by the constructor's
      // waiting loop, is what makes their values visible to the other thread.
      m_Ready = true;
      events.exec();
    }));
    m_Thread->start();
    while (!m_Ready) QThread::msleep(1);
  }
  ~UiThread() { End(); }
  // Runs work on the thread and waits for it, serving this thread's loop meanwhile.
  void Run(std::function<void()> work) {
    // A result other than Done is a fatal failure, but the assertion returns from Run only: the
    // calling test goes on after it. The work may capture the caller's locals by reference, as Run
    // waits for it.
    ASSERT_EQ(kv::Invoke(m_Endpoint, std::move(work), 30000), kv::InvokeResult::Done);
  }
  // Keeps the thread busy (not serving its loop) for ms.
  void Block(uint32_t ms) {
    // Posted, not invoked: the caller goes on at once while the thread sleeps, which lets a test
    // call into a thread that does not answer.
    m_Endpoint->Post([ms] { QThread::msleep(ms); });
  }
  // The thread's loop ends and the thread finishes.
  void End() {
    // A second call finds no thread and returns, so a test may end the thread itself before the
    // fixture and the destructor do it again.
    if (!m_Thread) return;
    // The quit is posted so that it runs on the thread that owns the event loop, after work
    // already queued there.
    if (m_Endpoint->IsOpen()) m_Endpoint->Post([this] { m_Events->quit(); });
    // The QThread object may be destroyed only after its thread has finished.
    m_Thread->wait();
    m_Thread.reset();
  }
  int32_t Id() const { return m_ThreadId; }
  // The thread pointer is tested first. It is null after End, and then there is nothing to run
  // work on.
  bool Alive() const { return m_Thread && m_Endpoint->IsOpen(); }

private:
  std::unique_ptr<QThread> m_Thread;
  QEventLoop* m_Events = nullptr;
  // Shared, so that the endpoint object can still be asked whether it is open after the thread's
  // own scope has gone.
  std::shared_ptr<kv::LoopEndpoint> m_Endpoint;
  std::atomic<bool> m_Ready{false};
  int32_t m_ThreadId = 0;
};

// Puts the engine's context and a directly advised sink on the test's thread, and a marshaller
// with a second sink on the ui thread. A test calls MakeContext first and then Bind, which needs
// the context. The test's thread has a loop and endpoint of its own because calls from the ui
// thread are run there while Run waits.
class ThreadBridgeTest : public ::testing::Test {
protected:
  kv::QtLoop loop;
  kv::ScopedCurrentLoop current{loop};
  kv::ScopedEndpoint home{loop};
  ContextRig rig{KV_TEST_PACKAGE_PATH, false};
  ComPtr<IDDContext> context;
  ComPtr<RecordingGUISink> localSink{new RecordingGUISink()};
  UiThread ui;
  // Made, used and released on the user-interface thread.
  ComPtr<IDDGUIMarshalManage> marshaller;
  ComPtr<RecordingGUISink> foreignSink;
  // 0 while no sink is advised; the destructor unadvises only a non-zero id.
  int32_t foreignSinkId = 0;

  // A context made after the mode is set (the context reads it when it is made).
  void MakeContext(uint32_t mode) {
    rig.registry.SetValue(HKEY_LOCAL_MACHINE, kEddKey, "MarshalMode", kv::RegValue::Dword(mode));
    ASSERT_EQ(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf()), S_OK);
    ASSERT_EQ(context->Init(rig.Package()), S_OK);
    ASSERT_EQ(context->InitProcessingModel(), S_OK);
    ComPtr<IDDGUI> gui;
    ASSERT_EQ(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    int32_t id = 0;
    // The local sink is attached without a marshaller, so its calls show what the engine
    // broadcast, to compare with what crossed to the other thread. Its id is not kept, and it
    // stays advised until the context goes.
    ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(localSink.Get(), &id), S_OK);
  }
  // The user interface binds its marshaller and advises its sink.
  void Bind() {
    ui.Run([this] {
      foreignSink = ComPtr<RecordingGUISink>(new RecordingGUISink());
      ASSERT_EQ(CreateDDGUIMarshaler(nullptr, IDDGUIMarshalManage::kIid, marshaller.ReleaseAndGetVoidAddressOf()),
                S_OK);
      // The marshaller is registered under the ui thread's id, the same id that Requested later
      // passes to Request to find it.
      ASSERT_EQ(marshaller->Init(context.Get(), ui.Id()), S_OK);
      ASSERT_EQ(marshaller->Advise(foreignSink.Get(), &foreignSinkId), S_OK);
    });
  }
  // The proxy context the user-interface thread gets from Request.
  ComPtr<IDDContext> Requested() {
    ComPtr<IDDContext> proxy;
    // The thread is named by the argument, not by the caller, so this works from the ui thread and
    // from the test's thread alike.
    EXPECT_EQ(kv::QueryAs<IDDContextMarshal>(context.Get())->Request(ui.Id(), proxy.ReleaseAndGetAddressOf()), S_OK);
    return proxy;
  }
  IEngineContext* Hub() {
    // The result of the query is ignored, so the pointer starts as null. It is a borrowed pointer,
    // valid while the context lives.
    IEngineContext* hub = nullptr;
    (void)kv::QueryAs<IDDContextPointer>(context.Get())->GetContextPtr(&hub);
    return hub;
  }
  // The tests call this on their own thread before entering ui.Run, since it needs the context's
  // status object.
  ComPtr<ICDDDefinition> Def(const char* name, i_enumDDAccessType access = kOff) {
    ComPtr<IDDStatus> status;
    EXPECT_EQ(context->get_Status(access, status.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDDefinition> definition;
    EXPECT_EQ(status->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK);
    return definition;
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  // Order matters: the sink is unadvised and both objects are released on the thread that made
  // them, then the thread ends, and only then is the context dropped. A test that has already
  // ended the thread must release them itself, because this step is skipped for a thread that is
  // not alive.
  ~ThreadBridgeTest() override {
    if (ui.Alive())
      ui.Run([this] {
        if (marshaller && foreignSinkId) (void)marshaller->Unadvise(foreignSinkId);
        marshaller = nullptr;
        foreignSink = nullptr;
      });
    ui.End();
    context = nullptr;
  }
};

}  // namespace

TEST_F(ThreadBridgeTest, RequestGivesEachThreadItsContext) {
  MakeContext(3);
  Bind();
  ComPtr<IDDContextMarshal> marshal = kv::QueryAs<IDDContextMarshal>(context.Get());
  ComPtr<IDDContext> own;
  ASSERT_EQ(marshal->Request(CurrentThreadId(), own.ReleaseAndGetAddressOf()), S_OK);
  // With mode 3 the context's own thread gets the context itself, with no proxy in between.
  EXPECT_EQ(own.Get(), context.Get());
  ui.Run([this] {
    ComPtr<IDDContext> first, second;
    ComPtr<IDDContextMarshal> fromUi = kv::QueryAs<IDDContextMarshal>(context.Get());
    ASSERT_EQ(fromUi->Request(ui.Id(), first.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(fromUi->Request(ui.Id(), second.ReleaseAndGetAddressOf()), S_OK);
    // The proxy context is the marshaller object itself. Both sides are compared as IDDContext
    // pointers, since one object can have different addresses through different interfaces.
    EXPECT_EQ(first.Get(), static_cast<IDDContext*>(kv::QueryAs<IDDContext>(marshaller.Get()).Get()));
    EXPECT_EQ(first.Get(), second.Get());
  });
}

// Mode 2 has no shortcut for the context's own thread. For a thread without a marshaller Request
// still answers S_OK but gives a null context, so a caller must look at the pointer as well as the
// result.
TEST_F(ThreadBridgeTest, WithMode2EveryThreadGetsItsProxy) {
  MakeContext(2);
  Bind();
  ComPtr<IDDContext> own;
  ASSERT_EQ(kv::QueryAs<IDDContextMarshal>(context.Get())->Request(CurrentThreadId(), own.ReleaseAndGetAddressOf()),
            S_OK);
  EXPECT_FALSE(own);  // this thread advised no marshaller
  EXPECT_TRUE(Requested());
}

TEST_F(ThreadBridgeTest, ABroadcastReachesTheForeignSinkAsACopy) {
  MakeContext(3);
  Bind();
  ComPtr<IDDProcessingModel> model;
  ASSERT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDMenu> menu;
  ASSERT_EQ(model->StartMenu(kOff, Def("MAIN_MENU").Get(), menu.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(Has(localSink->calls, "StartMenu(1,MAIN_MENU)"));
  ui.Run([this] {
    EXPECT_TRUE(Has(foreignSink->calls, "StartMenu(1,MAIN_MENU)"));
    // The sink kept the wrapper: it shows the thread's own copy, alive after the delivery.
    ComPtr<ICDDMenu> kept = kv::QueryAs<ICDDMenu>(foreignSink->lastObject.Get());
    ASSERT_TRUE(kept);
    // Read in a later ui.Run, after StartMenu has returned on the other thread: the name can still
    // be read through the kept wrapper only because it does not depend on the delivered call.
    EXPECT_EQ(contexttest::WrappedName(kv::QueryAs<ICDDObject>(kept.Get()).Get()), "MAIN_MENU");
  });
}

// A nested round trip: the ui thread calls the proxy, the update runs on the context's thread, and
// its broadcast comes back to the ui thread, which is still inside UpdateMenu. It works only if a
// thread waiting for an answer goes on serving incoming calls.
TEST_F(ThreadBridgeTest, UpdateMenuOnTheGuiProxyComesBackToEverySinkOfBothThreads) {
  MakeContext(3);
  Bind();
  ComPtr<ICDDDefinition> mainMenu = Def("MAIN_MENU");
  ui.Run([&] {
    ComPtr<IDDContext> proxy = Requested();
    ASSERT_TRUE(proxy);
    ComPtr<IDDProcessingModel> pm;
    ASSERT_EQ(proxy->get_ProcessingModel(pm.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDMenu> menu;
    ASSERT_EQ(pm->get_Menu(kOff, mainMenu.Get(), menu.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IDDGUI> gui;
    ASSERT_EQ(proxy->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(gui->UpdateMenu(kOff, menu.Get()), S_OK);
    // Checked straight after UpdateMenu, within the same work item, so the delivery must have
    // happened before the call returned.
    EXPECT_TRUE(Has(foreignSink->calls, "UpdateMenu(1,MAIN_MENU)"));  // the caller's own thread included
  });
  EXPECT_TRUE(Has(localSink->calls, "UpdateMenu(1,MAIN_MENU)"));
}

TEST_F(ThreadBridgeTest, AValueEnteredInAForeignUserMessageReachesTheEngine) {
  MakeContext(3);
  Bind();
  ui.Run([this] {
    // Runs on the ui thread when the message is shown there. ArgumentModel reaches the model
    // variable behind the wrapper, and the value put into it has to be carried back to the
    // engine's variable.
    foreignSink->onMessage = [](ICDDVariable* input) {
      ASSERT_TRUE(input);
      ArgumentModel(input)->putValue(CDDCommonVariant(7.5));
    };
  });
  // Definition hands out a new object that the caller owns, hence the unique_ptr.
  std::unique_ptr<CDDDefinition> definition(Hub()->GetDataSet(DD_ACCESS_OFFLINE)->Definition(CStrPP("PRESSURE")));
  CDDVariable variable(*definition);
  (void)Hub()->GetGUI()->ShowUserMessage(i_ddmIInput, CStrPP("T"), CStrPP("P"), &variable, CStrPP(""), -1);
  // 7.5 is exact in binary floating point, so comparing for equality is sound.
  EXPECT_EQ(variable.getValue()->getFloat(), 7.5f);
}

TEST_F(ThreadBridgeTest, TheProxyGivesTheDirectAnswersOfTheEngine) {
  MakeContext(3);
  Bind();
  // Definitions are made here: a proxy context gives no status object.
  ComPtr<ICDDDefinition> pressure = Def("PRESSURE"), pressureOnline = Def("PRESSURE", kOn);
  ComPtr<IDDProcessingModel> model;
  ASSERT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDTransactionDef> direct;
  ASSERT_EQ(model->FindReadCommand(kOn, pressureOnline.Get(), nullptr, direct.ReleaseAndGetAddressOf()), S_OK);
  // The transaction found directly is serialized, so that the one found through the proxy can be
  // compared byte by byte, with its whole marshalled content rather than a few fields.
  const DDBlob directBlob = [&] {
    CMarshalBuffer b;
    b.Write(ArgumentModel(direct.Get()));
    return b.Release();
  }();
  ui.Run([&] {
    ComPtr<IDDContext> proxy = Requested();
    ComPtr<IDDProcessingModel> pm;
    ASSERT_EQ(proxy->get_ProcessingModel(pm.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDVariable> variable;
    ASSERT_EQ(pm->ReadVariable(kOff, pressure.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(ArgumentModel(variable.Get())->getValue()->getFloat(), 1.0f);
    ComPtr<ICDDTransactionDef> first, next;
    ASSERT_EQ(pm->FindReadCommand(kOn, pressureOnline.Get(), nullptr, first.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(first);
    CMarshalBuffer b;
    b.Write(ArgumentModel(first.Get()));
    EXPECT_EQ(b.Bytes(), directBlob);
    // Searching works as an iteration: null asks for the first read command, and the last answer
    // asks for the one after it. The end is S_OK with a null result, not an error.
    ASSERT_EQ(pm->FindReadCommand(kOn, pressureOnline.Get(), first.Get(), next.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(next);  // past the last
    // The forwarded members run on the context's thread, or answer what a proxy cannot do.
    std::string language;
    EXPECT_EQ(proxy->get_LanguageIdentifier(&language), S_OK);
    ComPtr<IDDInformation> information;
    ASSERT_EQ(proxy->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
    std::string name;
    EXPECT_EQ(information->get_DeviceName(&name), S_OK);
    ComPtr<IDDStatus> status;
    // A proxy refuses the status object with E_NOTIMPL, while the SDK manager below is answered
    // with S_OK and null.
    EXPECT_EQ(proxy->get_Status(kOff, status.ReleaseAndGetAddressOf()), E_NOTIMPL);
    ComPtr<ISDK2StdCode> sdk;
    EXPECT_EQ(proxy->get_SDKManager(sdk.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(sdk);
  });
}

TEST_F(ThreadBridgeTest, ExecuteTransactionThroughTheCommunicationProxyReturnsItsResults) {
  MakeContext(3);
  ComPtr<contexttest::FakeCommunication> main(new contexttest::FakeCommunication());
  // The scripted frame carries 0x1234, which the last check of this test expects as the response
  // code.
  main->frames = {{1, "40 00 00 00 01", 0x1234}};
  contexttest::SetFdtState(Hub(), 7);
  ASSERT_EQ(context->SetMainCommunicationObject(main.Get()), S_OK);
  ComPtr<IDDCommunication> direct;
  ASSERT_EQ(context->get_Communication(direct.ReleaseAndGetAddressOf()), S_OK);
  // The communication is set up on the context's own thread, before the ui thread binds and asks
  // for its proxy.
  ASSERT_EQ(direct->put_CommunicationMode(i_brvMCommunicate), S_OK);
  Bind();
  ComPtr<ICDDDefinition> pressureOnline = Def("PRESSURE", kOn);
  ui.Run([&] {
    ComPtr<IDDContext> proxy = Requested();
    ComPtr<IDDProcessingModel> pm;
    ASSERT_EQ(proxy->get_ProcessingModel(pm.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDTransactionDef> t;
    ASSERT_EQ(pm->FindReadCommand(kOn, pressureOnline.Get(), nullptr, t.ReleaseAndGetAddressOf()), S_OK);
    i_enumDDBuiltinResponses resolved = i_BI_ERROR;  // an offline run resolves the transaction's objects
    ASSERT_EQ(pm->ExecuteTransaction(kOff, t.Get(), &resolved), S_OK);
    ComPtr<IDDCommunication> communication;
    ASSERT_EQ(proxy->get_Communication(communication.ReleaseAndGetAddressOf()), S_OK);
    bool answer = false;
    ASSERT_EQ(communication->ExecuteTransaction(kOn, t.Get(), &answer), S_OK);
    EXPECT_TRUE(answer);
    // The code was received on the context's thread; finding it in the ui thread's transaction
    // shows that the results are written back into the caller's object.
    EXPECT_EQ(ArgumentModel(t.Get())->getCommandResponseCode(), 0x1234);
  });
}

TEST_F(ThreadBridgeTest, ATargetThatNeverAnswersOrHasEndedFailsInsteadOfHanging) {
  // Written before MakeContext, like the mode, so that the new context finds it in the registry.
  // The error text below repeats this 100.
  rig.registry.SetValue(HKEY_LOCAL_MACHINE, kEddKey, "MarshalTimeout", kv::RegValue::Dword(100));
  MakeContext(3);
  Bind();
  ComPtr<IDDGUIMarshal> sink = kv::QueryAs<IDDGUIMarshal>(marshaller.Get());
  ASSERT_TRUE(sink);
  bool answer = false;
  // The thread sleeps ten times as long as the 100 ms timeout, so the call gives up long before
  // the thread could serve it.
  ui.Block(1000);
  EXPECT_EQ(sink->RefreshView(&answer), E_FAIL);
  auto error = kv::GetErrorInfo();
  ASSERT_TRUE(error);
  EXPECT_NE(error->description.find("did not answer within 100 ms"), std::string::npos) << error->description;
  ui.Run([] {});  // the late call was dropped; the thread serves again

  ui.End();
  // An ended thread is told apart from a slow one: the same E_FAIL, but with a text of its own.
  EXPECT_EQ(sink->RefreshView(&answer), E_FAIL);
  error = kv::GetErrorInfo();
  ASSERT_TRUE(error);
  EXPECT_NE(error->description.find("has ended"), std::string::npos) << error->description;
  // The context's broadcast to the ended thread fails for that sink only.
  ComPtr<IDDGUI> gui;
  ASSERT_EQ(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
  // The broadcast as a whole still answers S_OK, and the local sink gets its call.
  EXPECT_EQ(gui->NotifyConnectionStatusChange(true), S_OK);
  EXPECT_TRUE(Has(localSink->calls, "NotifyConnectionStatusChange(1)"));
  // What the ended thread made is released here.
  (void)marshaller->Unadvise(foreignSinkId);
  foreignSinkId = 0;
  marshaller = nullptr;
  foreignSink = nullptr;
}
