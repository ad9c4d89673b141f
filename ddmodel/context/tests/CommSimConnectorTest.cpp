// The simulator connector as the bridge's channel 0 (mode UseSimulator) against a fake simulator
// registered under its two ProgIDs, on the virtual-clock loop.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/CommSimConnector.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "platform/loop/MessageLoop.h"

// Drives the simulator connector end to end through the bridge: the fixture registers the
// connector and a fake simulator in the rig's registry, goes online and selects the simulator
// mode. A test first sets the fake's latency, end status, response type and data, then starts a
// read of PRESSURE through the model, the engine or Run(). It judges the outcome by the
// transaction, the signals recorded in the GUI sink, the number of started communications and the
// virtual time that passed. The last test leaves the fixture out and loads a real simulator
// library instead.
extern "C" [[nodiscard]] std::int32_t DllRegisterServer();

using contexttest::ContextRig;
using contexttest::FakeSimulator;
using contexttest::RecordingGUISink;
using kv::ComPtr;

namespace {

class CommSimConnectorTest : public ::testing::Test {
protected:
  // The member order matters: the loop must exist before it is made current, and the fake
  // simulator starts its timers on the current loop. Destruction runs in reverse, so the loop goes
  // last.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  FakeSimulator simulator;
  ContextRig rig{KV_TEST_PACKAGE_PATH};
  // Registration writes to the current registry, so it has to follow the rig. The class makers
  // keep a pointer to the simulator, which therefore must outlive these objects.
  std::pair<std::unique_ptr<contexttest::ScopedClass>, std::unique_ptr<contexttest::ScopedClass>> classes =
      simulator.Register();
  ComPtr<RecordingGUISink> sink{new RecordingGUISink()};

  CommSimConnectorTest() {
    EXPECT_EQ(DllRegisterServer(), S_OK);  // the connector, in the rig's registry
    // The first four bytes are the big-endian float 0x3FC00000: exponent 127 and fraction 0.5 give
    // 1.5. The model itself holds 1.0, so a test can tell which side a value came from.
    simulator.response = "3F C0 00 00 02";
    rig.SetOnline();
    EXPECT_EQ(rig.Communication()->put_CommunicationMode(i_brvMUseSimulator), S_OK);
    ComPtr<IDDGUI> gui;
    EXPECT_EQ(rig.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    int32_t id = 0;
    EXPECT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(sink.Get(), &id), S_OK);
  }
  // Counts by prefix on the sink's text "CommunicationSignal(<signal>,<transaction number>)". The
  // comma in the prefix keeps signal 1 from also matching 10.
  int Signals(int signal) {
    int n = 0;
    for (const std::string& call : sink->calls) {
      if (call.rfind("CommunicationSignal(" + std::to_string(signal) + ",", 0) == 0) ++n;
    }
    return n;
  }
  // A read transaction of PRESSURE with its objects resolved, run through the bridge.
  std::unique_ptr<CDDTransactionDef> Run(bool* answer) {
    std::unique_ptr<CDDDefinition> definition(rig.Hub()->GetDataSet(DD_ACCESS_ONLINE)->Definition(CStrPP("PRESSURE")));
    std::unique_ptr<CDDTransactionDef> t(
        rig.Hub()->GetProcessingModel()->FindReadCommand(DD_ACCESS_ONLINE, definition.get(), nullptr));
    // The offline pass comes first because it gives the reply items the objects that Reply()
    // dereferences later. The bridge is then called directly, so its own answer can be checked.
    EXPECT_EQ(rig.Hub()->GetProcessingModel()->ExecuteTransaction(DD_ACCESS_OFFLINE, t.get()), BI_SUCCESS);
    *answer = rig.Bridge()->ExecuteTransaction(DD_ACCESS_ONLINE, t.get());
    return t;
  }
  // Follows the first reply item of the first transaction to its variable without null checks, so
  // it is meant only for a transaction that Run() has prepared.
  float Reply(CDDTransactionDef& t) {
    return t.getTransactionSet()
        ->getItem(0)
        ->getReply()
        ->begin()
        ->getReferencedObject()
        ->CastToVariable()
        ->getValue()
        ->getFloat();
  }
};

}  // namespace

TEST_F(CommSimConnectorTest, TheBridgeReadsAVariableThroughTheConnector) {
  ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.model->ReadVariable(i_ddmaTOnline, rig.Definition("PRESSURE", i_ddmaTOnline).Get(),
                                    variable.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<ICDDCommonVariant> value;
  // The value is fetched after the variable has been read. The single start expected below shows
  // that this second call was served without another communication.
  ASSERT_EQ(rig.model->ReadVariableValue(i_ddmaTOnline, rig.Definition("PRESSURE", i_ddmaTOnline).Get(),
                                         value.ReleaseAndGetAddressOf()),
            S_OK);
  float number = 0;
  EXPECT_EQ(value->get_Float(&number), S_OK);
  EXPECT_EQ(number, 1.5f);
  EXPECT_EQ(simulator.started, 1);
}

TEST_F(CommSimConnectorTest, ALongCallSignalsPendingAboutOnceASecond) {
  // Virtual milliseconds: the fake ends the command from a timer, so the wait costs no real time.
  simulator.latency = 3000;
  bool answer = false;
  auto t = Run(&answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(Reply(*t), 1.5f);
  // The signals are 101 passes apart, at about 1020 and 2030 ms. A third would need pass 304, at
  // 3040 ms, when the call has already ended at 3000.
  EXPECT_EQ(Signals(i_csPending), 2);  // in the 102nd and the 203rd pass of 10 ms
  EXPECT_GE(loop.Elapsed(), 3000u);
}

TEST_F(CommSimConnectorTest, ACallThatNeverEndsTimesOut) {
  // Set after the fixture has chosen the simulator mode, so the test also depends on the timeout
  // being read later than that.
  rig.registry.SetValue(HKEY_LOCAL_MACHINE, kDeviceTimeoutKey, "Timeout", kv::RegValue::Dword(5000));
  // With kNever the fake starts no timer and the status stays csInProgress, so nothing but the
  // timeout can end the call.
  simulator.latency = FakeSimulator::kNever;
  bool answer = true;
  auto t = Run(&answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(t->getCommunicationResult(), BI_COMM_ERR);
  EXPECT_EQ(Signals(i_csStopped), 1);
  // At 101 passes of 10 ms per signal, about 1020, 2030, 3040 and 4050 ms fall before the timeout
  // of 5000 ms.
  EXPECT_GE(Signals(i_csPending), 4);
  EXPECT_LT(loop.Elapsed(), 6000u);
}

TEST_F(CommSimConnectorTest, DataTheSimulatorDoesNotTakeOrGiveFailsTheTransaction) {
  const struct {
    const char* name;
    // Names the fake's failure field that a case sets. The field is copied into each data object
    // at its creation, so it must be set before Run().
    HRESULT FakeSimulator::*refused;
    // A refused request stops the call before StartCommunication, hence 0. A response is read only
    // after the command has ended, hence 1.
    int started;
  } cases[] = {{"the request is refused", &FakeSimulator::requestRefused, 0},
               {"the response cannot be read", &FakeSimulator::responseRefused, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one simulator, so the previous case's failure and count must be cleared
    // first.
    simulator.requestRefused = simulator.responseRefused = S_OK;
    simulator.started = 0;
    simulator.*c.refused = E_OUTOFMEMORY;
    bool answer = true;
    Run(&answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(simulator.started, c.started);
  }
}

TEST_F(CommSimConnectorTest, OfflineEveryTransactionStopsWithoutTheSimulator) {
  ASSERT_TRUE(rig.Bridge()->DisestablishConnection());
  bool answer = true;
  Run(&answer);
  EXPECT_FALSE(answer);
  // Checked before the connection is established again, because the second Run() does start the
  // simulator.
  EXPECT_EQ(simulator.started, 0);
  EXPECT_EQ(Signals(i_csStopped), 1);
  EXPECT_TRUE(rig.Bridge()->EstablishConnection());
  Run(&answer);
  EXPECT_TRUE(answer);
}

TEST_F(CommSimConnectorTest, AnInfoAnswerKeepsTheValuesAndFillsTheResponse) {
  simulator.responseType = rtInfo;  // its response data (1.5) must not reach the model
  bool answer = false;
  auto t = Run(&answer);
  EXPECT_TRUE(answer);
  std::string response;
  ASSERT_EQ(simulator.last->get_ResponseData(&response), S_OK);
  // Eleven characters are four hex pairs and three blanks. The fake puts 1.5 into the data object
  // when it ends, so finding 1.0 here means that the response was written after that end.
  EXPECT_EQ(response.substr(0, 11), "3F 80 00 00");  // PRESSURE as the model holds it (1.0)
  EXPECT_EQ(Reply(*t), 1.0f);
}

TEST_F(CommSimConnectorTest, AnErrorEndsWithTheSimulatorsCode) {
  simulator.endStatus = csError;
  simulator.responseCode = 0x80B000;
  bool answer = true;
  auto t = Run(&answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(t->getCommandResponseCode(), 0x80B000);
}

TEST_F(CommSimConnectorTest, AsynchronousEndsReachTheEngineAndSynchronousOnesAreIgnored) {
  simulator.latency = 50;
  CProcessingModel* engine = dynamic_cast<CProcessingModel*>(rig.Hub()->GetProcessingModel());
  std::unique_ptr<CDDDefinition> definition(rig.Hub()->GetDataSet(DD_ACCESS_ONLINE)->Definition(CStrPP("PRESSURE")));
  EXPECT_EQ(engine->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE,
                                                 engine->FindReadCommand(DD_ACCESS_ONLINE, definition.get(), nullptr)),
            BI_SUCCESS);
  // Exactly the latency: the timer fires, the fake calls Finisched on the data object's call-back,
  // and the value reaches the online data set before the next line reads it.
  loop.AdvanceTime(50);
  std::unique_ptr<CDDObject> stored(rig.Hub()->GetDataSet(DD_ACCESS_ONLINE)->ReadObject(*definition));
  EXPECT_EQ(stored->CastToVariable()->getValue()->getFloat(), 1.5f);

  // A synchronous data object handed to Finisched: nothing happens.
  ComPtr<IDDCommunication> connector;
  // A separate connector, not the one the bridge uses, so the stray end cannot touch a running
  // transaction.
  ASSERT_EQ(CreateCommSimConnector(nullptr, IDDCommunication::kIid, connector.ReleaseAndGetVoidAddressOf()), S_OK);
  auto callBack = kv::QueryAs<IEDDCommSilmulatorCallBack>(connector.Get());
  ASSERT_TRUE(callBack);
  ComPtr<FakeSimulator::Data> data(new FakeSimulator::Data());
  data->callType = cctSynchronous;
  EXPECT_EQ(callBack->Finisched(data.Get()), S_OK);
  bool online = false;
  EXPECT_EQ(connector->IsOnline(&online), S_OK);
  EXPECT_TRUE(online);
  EXPECT_FALSE(kv::QueryAs<IDDStatus>(connector.Get()));
}

// The same road against the simulated transmitter's simulator service, registered from its library.
TEST(CommSimConnectorEndToEnd, TheBridgeReadsThroughTheSimulatedTransmitter) {
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  ContextRig rig{KV_TEST_PACKAGE_PATH};
  ASSERT_EQ(DllRegisterServer(), S_OK);
  void* simulator = dlopen(KV_COMMSIM_LIBRARY, RTLD_NOW);  // stays loaded: its objects may outlive the test
  ASSERT_TRUE(simulator) << dlerror();
  // Looked up through the library's handle because this program has a DllRegisterServer of its
  // own, which registers the connector.
  auto registerSimulator = reinterpret_cast<std::int32_t (*)()>(dlsym(simulator, "DllRegisterServer"));
  ASSERT_TRUE(registerSimulator);
  ASSERT_EQ(registerSimulator(), S_OK);
  rig.SetOnline();
  ASSERT_EQ(rig.Communication()->put_CommunicationMode(i_brvMUseSimulator), S_OK);
  std::unique_ptr<CDDDefinition> definition(rig.Hub()->GetDataSet(DD_ACCESS_ONLINE)->Definition(CStrPP("PRESSURE")));
  std::unique_ptr<CDDTransactionDef> t(
      rig.Hub()->GetProcessingModel()->FindReadCommand(DD_ACCESS_ONLINE, definition.get(), nullptr));
  ASSERT_EQ(rig.Hub()->GetProcessingModel()->ExecuteTransaction(DD_ACCESS_OFFLINE, t.get()), BI_SUCCESS);
  // The test package's address is none of the transmitter's: it answers with its device error,
  // which comes back as the transaction's response code.
  EXPECT_FALSE(rig.Bridge()->ExecuteTransaction(DD_ACCESS_ONLINE, t.get()));
  EXPECT_EQ(t->getCommandResponseCode(), 0x80B000);
}
