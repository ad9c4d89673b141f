// The communication bridge through a context on the engine's test package: its modes with a fake
// main object and a fake simulator, connections, the address description and who owns the
// transactions on each road.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDVariable.h"

using contexttest::ContextRig;
using contexttest::FakeCommunication;
using contexttest::ScopedClass;
using kv::ComPtr;

namespace {

// READ_PRESSURE (command 1): PRESSURE (Float) and PRESSURE_UNIT (Enumerator, 1 byte).
constexpr const char kPressureReply[] = "3F 80 00 00 04";
// Simulator registers its fake under this class id and kCommSimConnectorProgId. The tests do not
// hand the simulator to the bridge, so the registration is the only link between them.
constexpr const char kSimulatorClsid[] = "{6B0E3C1A-2D4F-4E5A-9C7B-8D9E0F1A2B3C}";

// Both fakes write into the shared `order`, with "main:" or "sim:" in front, so a test can compare
// the sequence of calls across them. The main object is created here but is no channel until a
// test calls rig.Install.
class BridgeTest : public ::testing::Test {
protected:
  std::vector<std::string> order;  // outlives the context, whose release still calls the fakes
  ContextRig rig{KV_TEST_PACKAGE_PATH};
  ComPtr<FakeCommunication> main{new FakeCommunication()};

  BridgeTest() {
    // The fake's reply to command 1, the read command of PRESSURE.
    main->frames = {{1, kPressureReply}};
    main->onCall = [this](const std::string& call) { order.push_back("main:" + call); };
    rig.SetOnline();
  }
  // The caller keeps `registration` for as long as the simulator must be found; when it goes, so
  // does the ScopedClass.
  ComPtr<FakeCommunication> Simulator(std::unique_ptr<ScopedClass>& registration) {
    ComPtr<FakeCommunication> simulator(new FakeCommunication());
    // As a big-endian float the first four bytes are 2.0, where the main object's reply gives 1.0.
    // The value stored afterwards therefore shows whose reply was applied.
    simulator->frames = {{1, "40 00 00 00 01"}};
    simulator->onCall = [this](const std::string& call) { order.push_back("sim:" + call); };
    registration = std::make_unique<ScopedClass>(kCommSimConnectorProgId, kSimulatorClsid, simulator->GetUnknown());
    return simulator;
  }
  // ReadVariable(PRESSURE) online through the facade; the value read.
  double ReadPressure() {
    // The variable handed back only has to arrive; the value comes from the online data, so the
    // check covers what the read left there.
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(rig.model->ReadVariable(i_ddmaTOnline, rig.Definition("PRESSURE", i_ddmaTOnline).Get(),
                                      variable.ReleaseAndGetAddressOf()),
              S_OK);
    return Stored("PRESSURE");
  }
  // Goes from the object to the variable, its value and a Variant, and changes that to a double,
  // so float and enumerator values can be compared alike. A value that cannot be converted gives
  // -999, which no test expects.
  double Stored(const char* name) {
    ComPtr<ICDDObject> object;
    EXPECT_EQ(rig.Status(i_ddmaTOnline)
                  ->ReadObject(rig.Definition(name, i_ddmaTOnline).Get(), object.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    Variant value;
    ComPtr<ICDDCommonVariant> view;
    EXPECT_EQ(variable->get_Value(view.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(view->get_ValueAsVariant(&value), S_OK);
    Variant number;
    return SUCCEEDED(VariantChangeType(number, value, VT_R8)) ? number.R8() : -999;
  }
  bool Available(const char* name) {
    // Starts as false, so a call that fails is not taken for an available variable.
    bool available = false;
    EXPECT_EQ(rig.Status(i_ddmaTOnline)->GetVariableAvailable(rig.Definition(name, i_ddmaTOnline).Get(), &available),
              S_OK);
    return available;
  }
  // A read transaction of PRESSURE from the engine, with its objects resolved.
  std::unique_ptr<CDDTransactionDef> ReadTransaction() {
    // Definition and transaction both come as raw pointers that the caller owns. Tests that start
    // the engine asynchronously pass the transaction on with release().
    std::unique_ptr<CDDDefinition> definition(rig.Hub()->GetDataSet(DD_ACCESS_ONLINE)->Definition(CStrPP("PRESSURE")));
    return std::unique_ptr<CDDTransactionDef>(
        rig.Hub()->GetProcessingModel()->FindReadCommand(DD_ACCESS_ONLINE, definition.get(), nullptr));
  }
};

}  // namespace

TEST_F(BridgeTest, CommunicateSendsThroughTheMainObject) {
  rig.Install(main.Get(), i_brvMCommunicate);
  // 3F 80 00 00 is 1.0 as a big-endian float, and the last byte, 04, is the unit checked below.
  EXPECT_EQ(ReadPressure(), 1.0);
  EXPECT_EQ(Stored("PRESSURE_UNIT"), 4.0);
  // Searched for and not compared with a whole list, because the fake also logs its other calls,
  // such as Initialize.
  EXPECT_NE(std::find(main->calls.begin(), main->calls.end(), "ExecuteTransaction()"), main->calls.end());
  EXPECT_EQ(main->calls.front(), "Initialize");
}

TEST_F(BridgeTest, ReflectOnlyMarksTheReplyAvailableWithoutSending) {
  rig.Install(main.Get(), i_brvMReflectOnly);
  // Installing already calls the main object; clearing the log lets the empty check below speak
  // for the transactions alone.
  main->calls.clear();
  auto transaction = ReadTransaction();
  ASSERT_TRUE(transaction);
  bool answer = false;
  CDDCommunicationBridge* bridge = rig.Bridge();
  // The engine resolves the reply's objects first (as its ExecuteTransaction does).
  EXPECT_EQ(rig.Hub()->GetProcessingModel()->ExecuteTransaction(DD_ACCESS_ONLINE, transaction.get()), BI_SUCCESS);
  // Called on the bridge directly, so the answer is the bridge's own and not one the engine has
  // worked on.
  answer = bridge->ExecuteTransaction(DD_ACCESS_ONLINE, transaction.get());
  EXPECT_TRUE(answer);
  EXPECT_EQ(transaction->getCommunicationResult(), BI_SUCCESS);
  EXPECT_TRUE(main->calls.empty());
  EXPECT_TRUE(Available("PRESSURE"));
}

TEST_F(BridgeTest, WithoutAnyChannelTheBridgeReflects) {
  // Neither a main object nor a simulator is set up, so these modes have nowhere to send and still
  // must report success.
  for (i_enumCommunicationMode mode : {i_brvMUseSimulator, i_brvMCommunicate, i_brvMMonitor}) {
    ASSERT_EQ(rig.Communication()->put_CommunicationMode(mode), S_OK);
    auto transaction = ReadTransaction();
    EXPECT_TRUE(rig.Bridge()->ExecuteTransaction(DD_ACCESS_ONLINE, transaction.get())) << mode;
    EXPECT_EQ(transaction->getCommunicationResult(), BI_SUCCESS);
  }
}

TEST_F(BridgeTest, UnknownModesFailEveryTransaction) {
  rig.Install(main.Get(), i_brvMCommunicate);
  for (int32_t mode : {5, -1}) {
    // The engine-side setter takes a plain number, which lets the test set modes outside those the
    // bridge knows.
    rig.Bridge()->PutCommunicationMode(mode);
    main->calls.clear();
    auto transaction = ReadTransaction();
    EXPECT_FALSE(rig.Bridge()->ExecuteTransaction(DD_ACCESS_ONLINE, transaction.get())) << mode;
    // A refused start must leave the transaction with the caller: the unique_ptr here still
    // deletes it.
    EXPECT_FALSE(rig.Bridge()->AsyncExecuteTransaction(DD_ACCESS_ONLINE, transaction.get())) << mode;
    EXPECT_FALSE(rig.Bridge()->IsOnline());
    EXPECT_TRUE(main->calls.empty());
  }
}

TEST_F(BridgeTest, TheSimulatorServesWhenThereIsNoMainObject) {
  std::unique_ptr<ScopedClass> registration;
  // Registered before the first communication; the main object is not installed, so the simulator
  // is the only channel.
  auto simulator = Simulator(registration);
  ASSERT_EQ(rig.Communication()->put_CommunicationMode(i_brvMCommunicate), S_OK);
  EXPECT_EQ(ReadPressure(), 2.0);
  EXPECT_EQ(simulator->calls.front(), "Initialize");
  // The main object exists in the fixture, but as it was not installed it must not be called.
  EXPECT_TRUE(main->calls.empty());
}

TEST_F(BridgeTest, MonitorRunsTheMainObjectThenTheSimulator) {
  std::unique_ptr<ScopedClass> registration;
  auto simulator = Simulator(registration);
  rig.Install(main.Get(), i_brvMMonitor);
  // Drops the calls made while installing, so the log holds only what the read causes.
  order.clear();
  EXPECT_EQ(ReadPressure(), 2.0);  // the simulator's answer counts
  std::vector<std::string> sends;
  for (const std::string& call : order) {
    // Keeps only the sends; the channels' other calls are not part of the order under test.
    if (call.find("ExecuteTransaction") != std::string::npos) sends.push_back(call);
  }
  EXPECT_EQ(sends, (std::vector<std::string>{"main:ExecuteTransaction()", "sim:ExecuteTransaction()"}));

  // The main object fails: its result stays in the transaction although the simulator succeeded.
  main->frames.clear();
  auto transaction = ReadTransaction();
  // An offline run through the engine prepares the transaction before the bridge is called
  // directly on the next line.
  ASSERT_EQ(rig.Hub()->GetProcessingModel()->ExecuteTransaction(DD_ACCESS_OFFLINE, transaction.get()), BI_SUCCESS);
  EXPECT_TRUE(rig.Bridge()->ExecuteTransaction(DD_ACCESS_ONLINE, transaction.get()));
  // The two answers differ on purpose: the return value follows the simulator, the result in the
  // transaction follows the main object.
  EXPECT_EQ(transaction->getCommunicationResult(), BI_COMM_ERR);
}

TEST_F(BridgeTest, MonitorAsynchronousEndsReachTheEngineThroughTheSimulator) {
  std::unique_ptr<ScopedClass> registration;
  auto simulator = Simulator(registration);
  rig.Install(main.Get(), i_brvMMonitor);
  CProcessingModel* engine = dynamic_cast<CProcessingModel*>(rig.Hub()->GetProcessingModel());
  ASSERT_TRUE(engine);
  // release() gives the transaction to the engine, so the test must not delete it.
  EXPECT_EQ(engine->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, ReadTransaction().release()), BI_SUCCESS);
  // Only the main object has been started so far; the simulator's turn comes when this transaction
  // ends.
  ASSERT_EQ(main->pending.size(), 1u);
  EXPECT_EQ(main->FinishAsync(), std::vector<i_enumDDBuiltinResponses>{i_BI_SUCCESS});  // starts the simulator
  // The main object's end alone must not bring in the simulator's value; that arrives with the
  // second FinishAsync.
  EXPECT_NE(Stored("PRESSURE"), 2.0);
  ASSERT_EQ(simulator->pending.size(), 1u);
  simulator->FinishAsync();
  EXPECT_EQ(Stored("PRESSURE"), 2.0);
}

// Takes a transaction through the ways it can end (later, refused, inside the start, and not at
// all) and through both owners, the engine and an automation client. The settings of the fake
// carry over from one step to the next, so the order of the steps matters.
TEST_F(BridgeTest, AsynchronousTransactionsAreReleasedExactlyOnce) {
  rig.Install(main.Get(), i_brvMCommunicate);
  CProcessingModel* engine = dynamic_cast<CProcessingModel*>(rig.Hub()->GetProcessingModel());
  ASSERT_TRUE(engine);
  // Accepted, ended later: the engine applies the channel's results.
  EXPECT_EQ(engine->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, ReadTransaction().release()), BI_SUCCESS);
  // The stored value changes only through this end, so 1.0 below shows that the engine applied the
  // reply.
  main->FinishAsync();
  EXPECT_EQ(Stored("PRESSURE"), 1.0);
  // Refused: the engine keeps (and releases) its transaction.
  main->asyncAnswer = false;
  EXPECT_EQ(engine->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, ReadTransaction().release()), BI_COMM_ERR);
  // Ended inside the start.
  main->asyncAnswer = true;
  // The fake now signals the end before the start has returned, so no FinishAsync follows.
  main->asyncInsideCall = true;
  // 40 40 00 00 is 3.0, different from the 1.0 already stored, so an old value cannot pass for the
  // new one.
  main->frames = {{1, "40 40 00 00 04"}};
  EXPECT_EQ(engine->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, ReadTransaction().release()), BI_SUCCESS);
  EXPECT_EQ(Stored("PRESSURE"), 3.0);
  // A client's own transaction stays the client's.
  main->asyncInsideCall = false;
  ComPtr<ICDDTransactionDef> own;
  ASSERT_EQ(rig.model->FindReadCommand(i_ddmaTOnline, rig.Definition("PRESSURE", i_ddmaTOnline).Get(), nullptr,
                                       own.ReleaseAndGetAddressOf()),
            S_OK);
  bool started = false;
  // The client passes its pointer but keeps its reference in `own`.
  EXPECT_EQ(rig.Communication()->AsyncExecuteTransaction(i_ddmaTOnline, own.Get(), &started), S_OK);
  EXPECT_TRUE(started);
  int32_t number = -1;
  // Reading a number after the start shows that the client's transaction is still usable.
  EXPECT_EQ(own->get_TransNumber(&number), S_OK);
  // Never ended: the bridge releases it when it disconnects.
  EXPECT_EQ(main->pending.size(), 1u);
  // The channel forgets the transaction without ending it, which leaves the release to Disconnect.
  main->pending.clear();
  rig.Bridge()->Disconnect();
}

TEST_F(BridgeTest, AChannelFindsItsTransactionWholeAfterItsEnd) {
  rig.Install(main.Get(), i_brvMCommunicate);
  CProcessingModel* engine = dynamic_cast<CProcessingModel*>(rig.Hub()->GetProcessingModel());
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, ReadTransaction().release()), BI_SUCCESS);
  ASSERT_EQ(main->pending.size(), 1u);
  // A channel that signals a stop after the end (a refusal, a time-out) reads the transaction then.
  const ComPtr<ICDDTransactionDef> channels = main->pending.front().transaction;
  ComPtr<ICDDCommand> command;
  ASSERT_EQ(channels->get_Command(command.ReleaseAndGetAddressOf()), S_OK);
  int32_t number = -1;
  ASSERT_EQ(command->get_Number(&number), S_OK);
  int32_t transactionNumber = -1;
  ASSERT_EQ(channels->get_TransNumber(&transactionNumber), S_OK);
  EXPECT_EQ(main->FinishAsync(), std::vector<i_enumDDBuiltinResponses>{i_BI_SUCCESS});
  EXPECT_EQ(Stored("PRESSURE"), 1.0);
  // Asked for anew after the end; the pointer fetched earlier would not show whether the
  // transaction still has its command.
  ComPtr<ICDDCommand> after;
  ASSERT_EQ(channels->get_Command(after.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(after);
  // Starts at -2 where the first reading started at -1, so two calls that wrote nothing could not
  // compare as equal.
  int32_t numberAfter = -2;
  EXPECT_EQ(after->get_Number(&numberAfter), S_OK);
  EXPECT_EQ(numberAfter, number);
  int32_t transactionNumberAfter = -2;
  EXPECT_EQ(channels->get_TransNumber(&transactionNumberAfter), S_OK);
  EXPECT_EQ(transactionNumberAfter, transactionNumber);
  // Starts as an error, so the check passes only if the call really delivers success.
  i_enumDDBuiltinResponses result = i_BI_ERROR;
  EXPECT_EQ(channels->get_CommunicationResult(&result), S_OK);
  EXPECT_EQ(result, i_BI_SUCCESS);
}

TEST_F(BridgeTest, QueryDisconnectAsksTheSimulatorFirstAndStopsAtARefusal) {
  std::unique_ptr<ScopedClass> registration;
  auto simulator = Simulator(registration);
  rig.Install(main.Get(), i_brvMCommunicate);
  order.clear();
  simulator->queryDisconnectAnswer = false;
  EXPECT_FALSE(rig.Bridge()->QueryDisconnect());
  // The main object is missing from the log: after the simulator's refusal it must not be asked.
  EXPECT_EQ(order, (std::vector<std::string>{"sim:QueryDisconnect"}));
  simulator->queryDisconnectAnswer = true;
  order.clear();
  EXPECT_TRUE(rig.Bridge()->QueryDisconnect());
  // When the simulator agrees, the main object is asked as well, and its agreement is needed for
  // the answer true.
  EXPECT_EQ(order, (std::vector<std::string>{"sim:QueryDisconnect", "main:QueryDisconnect"}));
}

TEST_F(BridgeTest, ConnectionsAskBothChannels) {
  rig.Install(main.Get(), i_brvMCommunicate);
  EXPECT_EQ(rig.Communication()->Initialize(nullptr), 0x32);
  bool answer = false;
  EXPECT_EQ(rig.Communication()->EstablishConnection(&answer), S_OK);
  EXPECT_TRUE(answer);
  // The refusal comes back in `answer` while the call itself still returns S_OK. IsOnline is
  // unaffected by it and stays true.
  main->connectAnswer = false;
  EXPECT_EQ(rig.Communication()->DisestablishConnection(&answer), S_OK);
  EXPECT_FALSE(answer);
  EXPECT_EQ(rig.Communication()->IsOnline(&answer), S_OK);
  EXPECT_TRUE(answer);
  i_enumCommunicationMode mode = i_brvMUndefined;
  // Set on the fake directly, while the bridge was installed with i_brvMCommunicate, so the answer
  // shows whose mode is reported.
  main->mode = i_brvMMonitor;
  EXPECT_EQ(rig.Communication()->get_CommunicationMode(&mode), S_OK);
  EXPECT_EQ(mode, i_brvMMonitor);  // the main object's mode
}

TEST_F(BridgeTest, APackageWithoutBusAddressKeepsTheAddressDescriptionAsItIs) {
  ComPtr<IDDCommunication> communication = rig.Communication();
  ComPtr<ICDDNamedVariantSet> set;
  ASSERT_EQ(communication->get_AddressDescription(set.ReleaseAndGetAddressOf()), S_OK);
  // Starts at -1, so the expected 0 must come from the call.
  int32_t count = -1;
  ASSERT_EQ(set->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // Handing back the empty set succeeds without a bus address; only a null pointer is refused, on
  // the next line.
  EXPECT_EQ(communication->put_AddressDescription(set.Get()), S_OK);
  EXPECT_EQ(communication->put_AddressDescription(nullptr), E_INVALIDARG);
  std::string unused;
  // Looks at the same description from the engine's side, which must still be empty after both
  // calls.
  EXPECT_EQ(rig.Bridge()->GetAddressDescription()->getCount(), 0);
}

// ---- the bus address, with a package that names its bus-address variable ----------------------------

namespace {

// Gives the package a name for attribute 1 and leaves other ids to the base class. The name has to
// match the variable that the test reads from its data sets.
class BusAddressInformation : public FakePackageInformation {
public:
  CStrPP StandardAttributeName(int32_t id) const override {
    return id == 1 ? CStrPP("__BRV__BusAddress") : FakePackageInformation::StandardAttributeName(id);
  }
};

// Returns its own information object in place of the base class's, so the object lives exactly as
// long as the hub.
class BusAddressHub : public CEngineContext {
public:
  BusAddressInformation information;
  IPackageInformation* GetInformation() override { return &information; }
};

}  // namespace

TEST(BridgeBusAddressTest, TheBusAddressIsWrittenOfflineAndPublishedOnline) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  FakeGUISink gui;
  // The fakes, data sets, bridge and model are declared before the hub, which gets plain pointers
  // to them; the test remains their owner.
  FakeErrorReporter reporter;
  FakeTracer tracer;
  std::unique_ptr<IDataSet> offline(CreateOfflineDataSet());
  std::unique_ptr<IDataSet> online(CreateOnlineDataSet());
  auto bridge = std::make_unique<CDDCommunicationBridge>();
  auto model = std::make_unique<CProcessingModel>();
  auto hub = std::make_unique<BusAddressHub>();
  hub->SetCommunication(bridge.get());
  hub->SetErrorReporter(&reporter);
  hub->SetDataSet(DD_ACCESS_OFFLINE, offline.get());
  hub->SetDataSet(DD_ACCESS_ONLINE, online.get());
  hub->SetProcessingModel(model.get());
  hub->SetTracer(&tracer);
  hub->SetGUI(&gui);
  hub->SetDeviceLibrary(KV_TEST_PACKAGE_PATH);
  // Comes after the parts and the library path are set, since the hub works with them from here
  // on.
  hub->InitProcessingModel();
  ComPtr<FakeCommunication> main(new FakeCommunication());
  // Attached before the description is put, so that the bridge has a channel to pass it to.
  bridge->SetMainCommunicationObject(main.Get());

  CDDNamedVariantSet set;
  set.Insert(CDDNamedVariant(CStrPP("BusAddress"), CDDCommonVariant(126)));
  // This one call has three effects that are checked below: the offline value, the online value
  // and the description handed to the main object.
  bridge->PutAddressDescription(set);
  std::unique_ptr<CDDDefinition> definition(offline->Definition(CStrPP("__BRV__BusAddress")));
  ASSERT_TRUE(definition);
  std::unique_ptr<CDDObject> stored(offline->ReadObject(*definition));
  EXPECT_EQ(stored->CastToVariable()->getValue()->getLong(), 126);
  // The same definition serves for both data sets, so the two reads concern one variable.
  std::unique_ptr<CDDObject> published(online->ReadObject(*definition));
  EXPECT_EQ(published->CastToVariable()->getValue()->getLong(), 126);
  // Publishing means more than storing the value: the online variable must also be marked
  // available.
  EXPECT_TRUE(published->CastToVariable()->getAvailable());
  ASSERT_TRUE(main->address);  // the main object got the description
  bool has = false;
  EXPECT_EQ(main->address->IsInSet("BusAddress", &has), S_OK);
  EXPECT_TRUE(has);
  const CDDNamedVariantSet* description = bridge->GetAddressDescription();
  ASSERT_TRUE(description->getcItem(CStrPP("BusAddress")));
  // The bridge keeps the description too and gives it back with the value put in.
  EXPECT_EQ(description->getcItem(CStrPP("BusAddress"))->getLong(), 126);

  // Disconnect runs while model and hub still exist; then the model goes before the hub. The
  // bridge and the data sets are destroyed after them, when the test returns.
  bridge->Disconnect();
  model.reset();
  hub.reset();
}
