// The communication wrapper end to end: the real engine and device package, the bridge, the
// wrapper, the queue, SimChannel and the simulated transmitter on the virtual-clock loop.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "ddmodel/automation/tests/FakeItems.h"
#include "devicesim/SimulatorService.h"
#include "fdtbusiness/tests/WrapperRig.h"

namespace {

using kv::ComPtr;
using namespace kv::fdtbusiness;

using businesstest::WrapperRig;

TEST(CommWrapperTest, SynchronousReadBringsTheDevicesValueIntoTheEngine) {
  WrapperRig rig;
  rig.SetDeviceDiagnosis(0x00123456);
  const uint32_t before = rig.channel->RequestsTaken();
  rig.ReadDiagnosis();
  EXPECT_EQ(rig.channel->RequestsTaken(), before + 1);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x00123456);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
  EXPECT_EQ(rig.wrapper->CommunicationLoopDepth(), 0);
}

TEST(CommWrapperTest, AsynchronousReadEndsInTheEngine) {
  WrapperRig rig;
  rig.SetDeviceDiagnosis(0x00000102);
  rig.AsyncReadDiagnosis();
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 1u);
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x00000102);
}

// A device error, a communication error with or without its prefix, a malformed answer, bytes with
// a stray character, an empty, a duplicate and a late answer: the value stays (nothing of a refused
// answer becomes a value), the extra answers are dropped and the next read works.
TEST(CommWrapperTest, FailedDuplicateAndLateAnswers) {
  using kv::devicesim::FaultAction;
  WrapperRig rig;
  rig.SetDeviceDiagnosis(0x11);
  rig.ReadDiagnosis();
  ASSERT_EQ(rig.EngineDiagnosis(), 0x11);
  struct Case {
    FaultAction action;
    std::string text;
    int32_t number;
    bool read;
  } cases[] = {
      {FaultAction::ErrorCode, "B5", 0, false},
      {FaultAction::CommunicationError, "Busy", 0, false},
      {FaultAction::UnprefixedCommunicationError, "abort", 0, false},
      {FaultAction::MalformedAnswer, "", 0, false},
      {FaultAction::StrayCharacter, "", 0, false},
      {FaultAction::EmptyAnswer, "", 0, false},
      {FaultAction::DuplicateAnswer, "", 0, true},
      {FaultAction::LateAnswer, "", 7000, false},  // after the time-out of 5000 ms
  };
  int32_t value = 0x20;
  for (const Case& c : cases) {
    rig.transmitter->Faults().Clear();
    rig.Fault(c.action, 0, c.text, c.number);
    const int32_t held = rig.EngineDiagnosis();
    rig.SetDeviceDiagnosis(++value);
    rig.ReadDiagnosis();
    rig.loop.AdvanceTime(10000);
    EXPECT_EQ(rig.EngineDiagnosis(), c.read ? value : held) << static_cast<int>(c.action);
    EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
    rig.transmitter->Faults().Clear();
    rig.SetDeviceDiagnosis(++value);
    rig.ReadDiagnosis();
    EXPECT_EQ(rig.EngineDiagnosis(), value) << static_cast<int>(c.action);
  }
}

// A device that never answers: the synchronous read ends after the time-out, the asynchronous one
// is ended in the engine, and the queue goes on; the same across the wrap of the tick count.
TEST(CommWrapperTest, ADeviceThatNeverAnswersTimesOut) {
  for (const uint32_t startTick : {0u, 0xFFFFFFFFu - 22000u}) {
    WrapperRig rig(5000, -1, startTick);
    rig.SetDeviceDiagnosis(0x31);
    rig.ReadDiagnosis();
    rig.Fault(kv::devicesim::FaultAction::NoAnswer, 0);
    rig.SetDeviceDiagnosis(0x32);
    ComPtr<IDDGUI> gui;
    ASSERT_EQ(rig.model.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    auto sink = kv::MakeCom<contexttest::RecordingGUISink>();
    int32_t adviseId = 0;
    ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(sink.Get(), &adviseId), S_OK);
    const uint32_t start = rig.loop.GetTickCount();
    const uint32_t requestsBefore = rig.channel->RequestsTaken();
    rig.ReadDiagnosis();
    const uint32_t requests = rig.channel->RequestsTaken() - requestsBefore;
    const uint32_t waited = kv::TickDiff(start, rig.loop.GetTickCount());
    EXPECT_GE(waited, 5000u) << startTick;
    EXPECT_LE(waited, 5000u + CDDCommWrapper::kScanInterval + 100) << startTick;
    // One transaction, one request, one warning. (Reading the engine's value below reads the
    // still unavailable variable from the device once more: a second transaction with its own
    // request and warning, which once looked like two time-outs for one request.)
    const auto warnings = [&] {
      return std::count_if(sink->calls.begin(), sink->calls.end(), [](const std::string& call) {
        return call.find("Communication Warning,Transaction ") != std::string::npos &&
               call.find(" timed out!") != std::string::npos;
      });
    };
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(requests, 1u);
    EXPECT_EQ(rig.EngineDiagnosis(), 0x31);
    EXPECT_EQ(warnings(), 2);
    EXPECT_EQ(rig.channel->RequestsTaken() - requestsBefore, 2u);
    rig.loop.AdvanceTime(2 * CDDCommWrapper::kScanInterval);
    EXPECT_FALSE(rig.wrapper->Scanning()) << "nothing in progress: the scan rests";
    rig.AsyncReadDiagnosis();
    EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 1u);
    EXPECT_TRUE(rig.wrapper->Scanning());
    rig.loop.AdvanceTime(8000);
    EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
    rig.transmitter->Faults().Clear();
    rig.ReadDiagnosis();
    EXPECT_EQ(rig.EngineDiagnosis(), 0x32) << startTick;
  }
}

// Refused transactions: the abort flag and no channel send nothing.
TEST(CommWrapperTest, AbortFlagAndNoChannelSendNothing) {
  WrapperRig rig;
  rig.SetDeviceDiagnosis(0x41);
  rig.ReadDiagnosis();
  rig.SetDeviceDiagnosis(0x42);
  const uint32_t before = rig.channel->RequestsTaken();
  rig.wrapper->SetAbort(true);
  ComPtr<IDDGUI> gui;
  ASSERT_EQ(rig.model.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
  auto sink = kv::MakeCom<contexttest::RecordingGUISink>();
  int32_t adviseId = 0;
  ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(sink.Get(), &adviseId), S_OK);
  rig.ReadDiagnosis();
  // Stopped twice from the wrapper for the refused synchronous transaction, once from the engine.
  EXPECT_EQ(std::count(sink->calls.begin(), sink->calls.end(), "CommunicationSignal(3,0)"), 3);
  rig.AsyncReadDiagnosis();
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(rig.channel->RequestsTaken(), before);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x41);
  rig.wrapper->SetAbort(false);
  ASSERT_EQ(rig.wrapper->putref_FDTCommunication(nullptr), S_OK);
  rig.ReadDiagnosis();
  rig.AsyncReadDiagnosis();
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(rig.channel->RequestsTaken(), before);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x41);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
}

// A write whose operation cannot be read is not sent (it used to go out as a read): the
// transaction ends with a communication error, synchronous or not.
TEST(CommWrapperTest, ATransactionWhoseCommandCannotBeReadIsNotSent) {
  WrapperRig rig;
  const uint32_t before = rig.channel->RequestsTaken();
  for (const bool async : {false, true}) {
    const auto transaction = kv::MakeCom<kv::automationtest::ScriptedTransaction>();
    transaction->command->operation = i_ddcoTWrite;
    transaction->command->slot = 1;
    transaction->command->index = 20;
    transaction->command->failing = {kv::automationtest::CommandGetter::kOperation};
    bool started = true;
    EXPECT_EQ(async ? rig.wrapper->AsyncExecuteTransaction(i_ddmaTOnline, transaction.Get(), &started)
                    : rig.wrapper->ExecuteTransaction(i_ddmaTOnline, transaction.Get(), &started),
              S_OK);
    rig.loop.AdvanceTime(1000);
    EXPECT_FALSE(started) << async;
    EXPECT_TRUE(transaction->resultPut) << async;
    EXPECT_EQ(transaction->communicationResult, i_BI_COMM_ERR) << async;
  }
  EXPECT_EQ(rig.channel->RequestsTaken(), before);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
}

// Handing the channel over again during a synchronous wait ends the wait with a failure; the
// queue goes on.
TEST(CommWrapperTest, ChannelHandOverEndsASynchronousWait) {
  WrapperRig rig;
  rig.SetDeviceDiagnosis(0x51);
  rig.ReadDiagnosis();
  rig.Fault(kv::devicesim::FaultAction::NoAnswer, 0);
  rig.SetDeviceDiagnosis(0x52);
  kv::TimerId timer = 0;
  timer = rig.loop.StartTimer(1000, [&] {
    rig.loop.StopTimer(timer);
    EXPECT_EQ(rig.wrapper->putref_FDTCommunication(rig.channel.Get()), S_OK);
  });
  const uint32_t start = rig.loop.GetTickCount();
  rig.ReadDiagnosis();
  EXPECT_LT(kv::TickDiff(start, rig.loop.GetTickCount()), 2000u);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x51);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
  rig.transmitter->Faults().Clear();
  rig.ReadDiagnosis();
  EXPECT_EQ(rig.EngineDiagnosis(), 0x52);
}

// Answers for no command in progress (late, unknown) and a second answer while the first is
// still queued are dropped.
TEST(CommWrapperTest, AnswersWithoutCommandAreDropped) {
  WrapperRig rig;
  rig.SetDeviceDiagnosis(0x61);
  const std::string answer = "<FDT><ReadResponse><fdt:CommunicationData byteArray=\"00000099\"/></ReadResponse></FDT>";
  EXPECT_EQ(rig.wrapper->OnTransactionResponse("unknown", answer), S_OK);
  EXPECT_EQ(rig.wrapper->OnTransactionResponse("unknown", answer), S_OK);
  rig.loop.AdvanceTime(100);
  rig.ReadDiagnosis();
  EXPECT_EQ(rig.EngineDiagnosis(), 0x61);
}

// Connect and disconnect answers with invoke identifiers the DTM never used, from the frame
// (through the business object and the queue) or straight to the wrapper, leave a working
// connection as it is: the reference stays and the next read works.
TEST(CommWrapperTest, StrayConnectAndDisconnectAnswersLeaveTheConnection) {
  WrapperRig rig;
  const std::string reference = rig.wrapper->CommunicationReference();
  const std::string connected = "<FDT><ConnectResponse busAddress=\"0\" communicationReference=\"STRAY\"/></FDT>";
  const std::string disconnected = "<FDT><DisconnectResponse/></FDT>";
  EXPECT_EQ(rig.business->OnConnectResponse("never-sent", connected), S_OK);
  EXPECT_EQ(rig.business->OnDisconnectResponse("never-sent-2", disconnected), S_OK);
  rig.loop.AdvanceTime(100);
  EXPECT_EQ(rig.wrapper->OnConnectResponse("never-sent-3", connected), S_OK);
  EXPECT_EQ(rig.wrapper->OnDisconnectResponse("never-sent-4", disconnected), S_OK);
  rig.loop.AdvanceTime(100);
  EXPECT_EQ(rig.State(), DTMOnlineStateConnected);
  EXPECT_EQ(rig.wrapper->CommunicationReference(), reference);
  ComPtr<IFdtCommunication> queue;
  ASSERT_EQ(rig.wrapper->get_FDTCommunication(queue.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(static_cast<clsFDTComm*>(queue.Get())->CommunicationReference(), reference);
  rig.SetDeviceDiagnosis(0x71);
  rig.ReadDiagnosis();
  EXPECT_EQ(rig.EngineDiagnosis(), 0x71);
}

// The number of simulator exchanges in the transmitter's log.
std::size_t SimulatorReads(const kv::devicesim::Transmitter& transmitter) {
  return static_cast<std::size_t>(
      std::count_if(transmitter.Log().begin(), transmitter.Log().end(),
                    [](const std::string& line) { return line.rfind("> simulator", 0) == 0; }));
}

// Emulator mode: the simulator answers, nothing goes over the channel; without the value no
// simulator is asked.
TEST(CommWrapperTest, EmulatorModeAnswersFromTheSimulator) {
  WrapperRig rig(5000, 1);
  EXPECT_EQ(rig.wrapper->EmulatorMode(), 1);
  rig.SetDeviceDiagnosis(0x71);
  const uint32_t before = rig.channel->RequestsTaken();
  rig.ReadDiagnosis();
  EXPECT_EQ(rig.channel->RequestsTaken(), before);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x71);
  EXPECT_EQ(SimulatorReads(*rig.transmitter), 1u);
  rig.SetDeviceDiagnosis(0x72);
  rig.AsyncReadDiagnosis();
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x72);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);

  WrapperRig normal(5000, 0);
  EXPECT_EQ(normal.wrapper->EmulatorMode(), 0);
  normal.SetDeviceDiagnosis(0x73);
  normal.ReadDiagnosis();
  EXPECT_EQ(normal.EngineDiagnosis(), 0x73);
  EXPECT_EQ(SimulatorReads(*normal.transmitter), 0u);
}

// Emulator mode: a simulated answer that does not fit the transaction's reply is no reading; the
// read ends with a communication error and the value stays.
TEST(CommWrapperTest, EmulatorAnswerThatDoesNotFitFailsTheRead) {
  WrapperRig rig(5000, 1);
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t errorCode, value;
  } cases[] = {{{0, 0, 0, 0x74}, 0, 0x74}, {{0x75}, -4, 0x74}, {{0, 0, 0, 0x76}, 0, 0x76}};
  for (const Case& c : cases) {
    ASSERT_TRUE(rig.transmitter->GetMemory().Poke(kv::devicesim::BlockType::Physical, 1, 13, c.bytes));
    EXPECT_EQ(rig.model.Status(i_ddmaTOnline)->SetVariableAvailable(rig.diagnosis.Get(), false), S_OK);
    ComPtr<ICDDVariable> read;
    ASSERT_EQ(rig.model.model->ReadVariable(i_ddmaTOnline, rig.diagnosis.Get(), read.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(read);
    int32_t errorCode = 1;
    EXPECT_EQ(read->get_ErrorCode(&errorCode), S_OK);
    EXPECT_EQ(errorCode, c.errorCode) << c.bytes.size();
    EXPECT_EQ(rig.EngineDiagnosis(), c.value) << c.bytes.size();
  }
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
}

// Two answers queued before the first signal (the simulator ends both at once) are both
// processed, one per signal.
TEST(CommWrapperTest, TwoAnswersBeforeTheFirstSignal) {
  WrapperRig rig(5000, 1);
  kv::devicesim::SetSimulatorLatency(0);
  ComPtr<ICDDDefinition> other = rig.Definition(60);
  ASSERT_TRUE(other);  // trans1_alert_key
  rig.SetDeviceDiagnosis(0x91);
  rig.AsyncReadDiagnosis();
  i_enumDDBuiltinResponses response{};
  EXPECT_EQ(rig.model.Status(i_ddmaTOnline)->SetVariableAvailable(other.Get(), false), S_OK);
  EXPECT_EQ(rig.model.model->AsyncReadVariable(i_ddmaTOnline, other.Get(), &response), S_OK);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 2u);
  rig.loop.AdvanceTime(10);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x91);
  bool available = false;
  EXPECT_EQ(rig.model.Status(i_ddmaTOnline)->GetVariableAvailable(other.Get(), &available), S_OK);
  EXPECT_TRUE(available);
  kv::devicesim::SetSimulatorLatency(20);
}

// Mirror mode: the device answers; successful answers are copied to the simulator, failed ones not.
TEST(CommWrapperTest, MirrorModeCopiesSuccessfulAnswers) {
  WrapperRig rig(5000, 2);
  rig.SetDeviceDiagnosis(0x81);
  const uint32_t before = rig.channel->RequestsTaken();
  const std::size_t mirrored = SimulatorReads(*rig.transmitter);  // the identity reads of the connect
  rig.ReadDiagnosis();
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(rig.channel->RequestsTaken(), before + 1);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x81);
  EXPECT_EQ(SimulatorReads(*rig.transmitter), mirrored + 1);
  rig.Fault(kv::devicesim::FaultAction::ErrorCode, 0, "B5");
  rig.ReadDiagnosis();
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(SimulatorReads(*rig.transmitter), mirrored + 1);
  EXPECT_EQ(rig.EngineDiagnosis(), 0x81);
}

// The mode put through the real bridge is the mode it keeps.
TEST(CommWrapperTest, CommunicationModeRoundTrip) {
  WrapperRig rig;
  i_enumCommunicationMode mode{};
  ASSERT_EQ(rig.model.Communication()->get_CommunicationMode(&mode), S_OK);
  EXPECT_EQ(mode, i_brvMCommunicate);
  ASSERT_EQ(rig.model.Communication()->get_CommunicationMode(&mode), S_OK);
  EXPECT_EQ(mode, i_brvMCommunicate);
}

}  // namespace
