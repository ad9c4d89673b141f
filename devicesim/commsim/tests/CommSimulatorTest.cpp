/*
 * Drives the simulator through its COM interfaces, the way a client does, against a new
 * transmitter, a virtual clock and a registry of the test's own. The fixture registers the classes
 * and creates the entry object; Data wraps a model transaction in a data object, and Run starts it
 * and collects what came back. Tests of asynchronous calls move the clock by hand and watch a
 * recording callback. One test needs no fixture and feeds ReadSimCommand scripted getter failures.
 */
#include <gtest/gtest.h>

#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/automation/tests/FakeItems.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "devicesim/Hex.h"
#include "devicesim/commsim/CommSimulator.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/variant/Variant.h"

// The server's exported functions, declared here so that the tests can register the classes and
// ask whether the library is still in use.
extern "C" [[nodiscard]] std::int32_t DllRegisterServer();
extern "C" [[nodiscard]] std::int32_t DllCanUnloadNow();

namespace kv::devicesim {
namespace {

// A transaction definition of a command addressed as `c`, as the model's automation layer hands
// it over: in a wrapper that owns it.
ComPtr<ICDDTransactionDef> ModelTransaction(CWrapperRegistry* registry, const SimCommand& c) {
  // The definition ids and names merely fill the constructors; the tests address by block, slot
  // and number.
  CDDCommand command(CDDDefinition(1, CStrPP("COMMAND"), i_ddoKCommandDef));
  command.putOperation(static_cast<enumDDCommandOperationType>(c.operation));
  // Sets the parts that belong to the address kind: 1 a block, 2 the command number, anything else
  // a slot. The index is set in all three cases.
  if (c.addressKind == 1) {
    CDDBlock block(CDDDefinition(2, CStrPP("BLOCK"), i_ddoKBlockDef), i_ddbKPB);
    block.putType(static_cast<enumDDBlockType>(c.blockType));
    block.putNumber(c.blockNumber);
    command.putBlock(block);
  } else if (c.addressKind == 2) {
    command.putNumber(c.number);
  } else {
    command.putSlot(CDDSlot(c.slot));
  }
  command.putIndex(CDDIndex(c.index));
  auto* transaction = new CDDTransactionDef(command, 0);
  // The pointer goes in twice, as the object to wrap and as its owner. Tests of lent transactions
  // pass a CWrapperLoan in the second place.
  return WrapCDDTransactionDef(transaction, registry, transaction);
}

// Notes the loop's tick and the data object's status at the moment of the call, which shows both
// when the end came and that the status was final by then.
class RecordingCallback final : public ComObject<RecordingCallback, IEDDCommSilmulatorCallBack> {
public:
  explicit RecordingCallback(MessageLoop& loop) : loop_(loop) {}
  HRESULT Finisched(IEDDCommSilmulatorData* data) override {
    enumCommandStatus status = csPreparation;
    EXPECT_EQ(data->get_CommandStatus(&status), S_OK);
    ends.push_back({loop_.GetTickCount(), status});
    return S_OK;
  }
  struct End {
    uint32_t tick;
    enumCommandStatus status;
  };
  std::vector<End> ends;

private:
  MessageLoop& loop_;
};

// Type 0 is the physical block, 1 the transducer block and 2 the function block; operation 2 reads
// and 3 writes. The index is relative to the block.
SimCommand Block(int type, int number, int index, int operation) {
  SimCommand c;
  c.addressKind = 1;
  c.blockType = type;
  c.blockNumber = number;
  c.index = index;
  c.operation = operation;
  return c;
}

// Member order matters: the registry and the loop are declared before the scoped objects that
// install them, so they are destroyed after them.
struct SimulatorFixture : ::testing::Test {
  ComPtr<CWrapperRegistry> wrappers = CWrapperRegistry::Create();
  Registry registry;
  ScopedRegistry scopedRegistry{registry};
  VirtualLoop loop;
  ScopedCurrentLoop scopedLoop{loop};
  std::shared_ptr<Transmitter> device = std::make_shared<Transmitter>();
  ComPtr<IEDDCommSilmulatorEntry> entry;

  void SetUp() override {
    SetCurrentTransmitter(device);
    // Set anew for each test, because one test changes it to 0.
    SetSimulatorLatency(30);
    // Creation by name needs the registry entries, so registration comes first.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(CreateInstance("KvCommSimulator.CommInterface", &entry), S_OK);
  }
  void TearDown() override {
    // The current transmitter is shared by the whole process and would otherwise leak into the
    // next test.
    SetCurrentTransmitter(nullptr);
    wrappers->Close();
  }

  struct Result {
    HRESULT hr;
    enumCommandStatus status;
    int32_t code;
    std::string response;
    enumResponseType type;
  };
  // Builds a data object ready to start. The callback is left unset; asynchronous tests add it.
  ComPtr<IEDDCommSilmulatorData> Data(const SimCommand& command, const std::string& request = {},
                                      enumCommandCallType callType = cctSynchronous) {
    ComPtr<IEDDCommSilmulatorData> data;
    EXPECT_EQ(CreateInstance("KvCommSimulator.CommunicationData", &data), S_OK);
    // The temporary pointer is gone after this statement, so the data object has to hold its own
    // reference.
    EXPECT_EQ(data->putref_TransactionDef(ModelTransaction(wrappers.Get(), command).Get()), S_OK);
    EXPECT_EQ(data->put_RequestData(request), S_OK);
    // Neither the object's initial status nor a final one, so a status seen later was put by the
    // simulator.
    EXPECT_EQ(data->put_CommandStatus(csWaiting), S_OK);
    EXPECT_EQ(data->put_CommandCallType(callType), S_OK);
    return data;
  }
  Result Run(const SimCommand& command, const std::string& request = {}) {
    auto data = Data(command, request);
    // StartCommunication runs while the result is being initialised, before the getters below. The
    // seeds -1 and rtInfo differ from what a finished call leaves, so a getter that writes nothing
    // shows up.
    Result r{entry->StartCommunication(data.Get()), csPreparation, -1, {}, rtInfo};
    EXPECT_EQ(data->get_CommandStatus(&r.status), S_OK);
    EXPECT_EQ(data->get_ResponseCode(&r.code), S_OK);
    EXPECT_EQ(data->get_ResponseData(&r.response), S_OK);
    EXPECT_EQ(data->get_ResponseType(&r.type), S_OK);
    return r;
  }
};

TEST_F(SimulatorFixture, SynchronousReadsAndWritesEndInsideTheCall) {
  // The physical block starts at index 16 of slot 0, so relative index 10 is read at 26. The bytes
  // 00 26 are 38 as a big-endian number.
  const Result manufacturer = Run(Block(0, 1, 10, 2));
  EXPECT_EQ(manufacturer.hr, S_OK);
  EXPECT_EQ(manufacturer.status, csFinisched);
  EXPECT_EQ(manufacturer.code, 0);
  EXPECT_EQ(manufacturer.type, rtData);
  EXPECT_EQ(manufacturer.response, "00 26");

  const Result write = Run(Block(2, 1, 4, 3), "2A");
  EXPECT_EQ(write.status, csFinisched);
  EXPECT_EQ(write.response, "2A") << "a write echoes its bytes";
  // Looks into the memory itself, since the echo alone would not prove that anything was stored.
  EXPECT_EQ(device->GetMemory().Peek(BlockType::Function, 1, 4), std::vector<uint8_t>{0x2A});

  // A 32-byte tag is written to the transducer block and fetched back by a separate read.
  const Result tag = Run(Block(1, 1, 2, 3), ToHex(std::vector<uint8_t>(32, 'T'), true));
  EXPECT_EQ(tag.status, csFinisched);
  EXPECT_EQ(Run(Block(1, 1, 2, 2)).response, ToHex(std::vector<uint8_t>(32, 'T'), true));

  SimCommand number;
  number.addressKind = 2;
  number.number = 26;  // slot 0, index 26: the physical block's relative index 10
  EXPECT_EQ(Run(number).response, "00 26");
  SimCommand slotIndex;
  slotIndex.addressKind = 0;
  slotIndex.slot = 1;
  // The function block starts at 16 in slot 1, so 21 is its relative index 5.
  slotIndex.index = 16 + 5;
  EXPECT_EQ(Run(slotIndex).response, "08");
}

TEST_F(SimulatorFixture, RefusedAccessesEndInErrorWithTheDeviceCode) {
  // Refusals of two kinds: some addresses map and the memory refuses the access, others fail
  // already in the mapping. Relative index 33 is one past the end, as a block with 32 parameters
  // spans 0 to 32.
  struct Case {
    SimCommand command;
    std::string request;
    int32_t code;
  } cases[] = {
      {Block(0, 1, 10, 3), "00 27", 0x80B600},  // read-only manufacturer id
      {Block(0, 1, 4, 3), "01 02", 0x80B100},   // wrong length
      {Block(0, 1, 20, 2), "", 0x80B000},       // nothing at relative index 20
      {Block(0, 2, 0, 2), "", 0x80B000},        // no second physical block
      {Block(0, 1, 33, 2), "", 0x80B000},       // beyond the block's parameter count
      {Block(5, 1, 0, 2), "", 0x80B000},        // no such block type
  };
  for (const Case& c : cases) {
    const Result r = Run(c.command, c.request);
    // The call itself succeeds; the refusal shows in the status and the code.
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.status, csError);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.response, "");
  }
  // The first case tried to store 00 27; the old value must still be there.
  EXPECT_EQ(device->GetMemory().Peek(BlockType::Physical, 1, 10), (std::vector<uint8_t>{0, 0x26}));
}

TEST_F(SimulatorFixture, AsynchronousCallsFinishAfterTheLatency) {
  auto callback = MakeCom<RecordingCallback>(loop);
  auto data = Data(Block(0, 1, 13, 2), {}, cctAsynchronous);
  EXPECT_EQ(data->putref_Callback(callback.Get()), S_OK);
  Variant tag(std::string("INVOKE-1"));
  EXPECT_EQ(data->put_TagData(tag), S_OK);
  ASSERT_EQ(entry->StartCommunication(data.Get()), S_OK);
  enumCommandStatus status = csPreparation;
  EXPECT_EQ(data->get_CommandStatus(&status), S_OK);
  // The read has been done by now, but its result is held back until the timer fires.
  EXPECT_EQ(status, csInProgress);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a pending end keeps the library";
  // One tick short of the latency of 30, so nothing may have arrived yet.
  loop.AdvanceTime(29);
  EXPECT_TRUE(callback->ends.empty());
  loop.AdvanceTime(1);
  ASSERT_EQ(callback->ends.size(), 1u);
  EXPECT_EQ(callback->ends[0].tick, 30u);
  EXPECT_EQ(callback->ends[0].status, csFinisched);
  std::string response;
  EXPECT_EQ(data->get_ResponseData(&response), S_OK);
  EXPECT_EQ(response, "00 00 00 00");
  Variant back;
  EXPECT_EQ(data->get_TagData(&back), S_OK);
  EXPECT_EQ(back, tag);
  // A timer that was not stopped would fire again in this span.
  loop.AdvanceTime(1000);
  EXPECT_EQ(callback->ends.size(), 1u);

  // Latency 0: posted, after the call.
  SetSimulatorLatency(0);
  // Index 99 does not map, so the outcome is an error already during the call; it must still
  // arrive through the callback.
  auto second = Data(Block(0, 1, 99, 2), {}, cctAsynchronous);
  EXPECT_EQ(second->putref_Callback(callback.Get()), S_OK);
  ASSERT_EQ(entry->StartCommunication(second.Get()), S_OK);
  // Still one end: the posted call waits for the loop to run.
  EXPECT_EQ(callback->ends.size(), 1u);
  loop.RunPending();
  ASSERT_EQ(callback->ends.size(), 2u);
  EXPECT_EQ(callback->ends[1].status, csError);
}

TEST_F(SimulatorFixture, ATransactionItCannotReadIsAFailure) {
  auto data = Data(Block(0, 1, 10, 2));
  EXPECT_EQ(data->putref_TransactionDef(nullptr), S_OK);
  // Emptied first, so that error information found afterwards comes from this call.
  ClearErrorInfo();
  EXPECT_EQ(entry->StartCommunication(data.Get()), E_INVALIDARG);
  EXPECT_TRUE(GetErrorInfo());
  EXPECT_EQ(entry->StartCommunication(nullptr), E_POINTER);
  // A transaction that can no longer be read (its loan has ended).
  CDDTransactionDef lent;
  ComPtr<ICDDTransactionDef> revoked;
  {
    CWrapperLoan loan;
    // The loan ends with this scope while the transaction lives on. The wrapper pointer stays
    // non-null, but its getters now fail.
    revoked = WrapCDDTransactionDef(&lent, wrappers.Get(), loan);
  }
  EXPECT_EQ(data->putref_TransactionDef(revoked.Get()), S_OK);
  EXPECT_EQ(entry->StartCommunication(data.Get()), E_INVALIDARG);
  // Index 4 is writable, so the text is the sole reason for the refusal, and it surfaces as an
  // HRESULT rather than a device code.
  EXPECT_EQ(Run(Block(0, 1, 4, 3), "XY").hr, E_INVALIDARG) << "request data that is no hex text";
}

TEST_F(SimulatorFixture, TheDataObjectKeepsWhatItIsGiven) {
  ComPtr<ICDDTransactionDef> transaction = ModelTransaction(wrappers.Get(), Block(0, 1, 10, 2));
  // AddRef returns the new count, so one less is the count before this probe; the Release below
  // restores it.
  const uint32_t refs = transaction->AddRef() - 1;
  transaction->Release();
  ComPtr<IEDDCommSilmulatorData> data;
  ASSERT_EQ(CreateInstance(CLSID_CommSimulatorData, &data), S_OK);
  EXPECT_EQ(data->putref_TransactionDef(transaction.Get()), S_OK);
  ComPtr<ICDDTransactionDef> out;
  EXPECT_EQ(data->get_TransactionDef(out.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(out.Get(), transaction.Get());
  // Three more than at the start: the data object, `out` and this probe.
  EXPECT_EQ(transaction->AddRef(), refs + 3);
  transaction->Release();
  out = nullptr;
  data = nullptr;
  // Just the probe is left, so both holders gave their references back.
  EXPECT_EQ(transaction->AddRef(), refs + 1);
  transaction->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the entry object still lives";
}

TEST_F(SimulatorFixture, AReadOfAnEngineTransactionThroughTheModelsAutomationObjects) {
  // The engine's transaction stays the engine's: the simulator sees it through a lent wrapper.
  CDDCommand command(CDDDefinition(12, CStrPP("READ_MANUFACTURER"), i_ddoKCommandDef));
  command.putOperation(i_ddcoTRead);
  CDDBlock block(CDDDefinition(2, CStrPP("PB"), i_ddoKBlockDef), i_ddbKPB);
  block.putType(i_ddbTPhysical);
  block.putNumber(1);
  command.putBlock(block);
  command.putIndex(CDDIndex(10));
  CDDTransactionDef transaction(command, 0);
  // Must outlive the calls below, because the wrappers stop answering when the loan ends.
  CWrapperLoan loan;
  ComPtr<IEDDCommSilmulatorData> data;
  ASSERT_EQ(CreateInstance("KvCommSimulator.CommunicationData", &data), S_OK);
  EXPECT_EQ(data->putref_TransactionDef(WrapCDDTransactionDef(&transaction, wrappers.Get(), loan).Get()), S_OK);
  ASSERT_EQ(entry->StartCommunication(data.Get()), S_OK);
  std::string response;
  EXPECT_EQ(data->get_ResponseData(&response), S_OK);
  EXPECT_EQ(response, "00 26");
  // Reads the same transaction directly, to check the single parts and not just the bytes they
  // lead to.
  const std::optional<SimCommand> read =
      ReadSimCommand(WrapCDDTransactionDef(&transaction, wrappers.Get(), loan).Get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->addressKind, 1);
  EXPECT_EQ(read->blockType, 0);
  EXPECT_EQ(read->blockNumber, 1);
  EXPECT_EQ(read->index, 10);
  EXPECT_EQ(read->operation, 2);
}

// A command whose address cannot be read is none the simulator can address: with a default in
// place of the failed part it answered for slot or index 0.
TEST(ReadSimCommand, AFailingGetterLeavesNoCommand) {
  using kv::automationtest::CommandGetter;
  // These are the getters a slot-addressed command goes through; the block getters are not asked
  // for that kind.
  for (const CommandGetter getter :
       {CommandGetter::kCommand, CommandGetter::kAddressKind, CommandGetter::kOperation, CommandGetter::kNumber,
        CommandGetter::kSlot, CommandGetter::kSlotNumber, CommandGetter::kIndex, CommandGetter::kIndexNumber}) {
    const auto transaction = kv::MakeCom<kv::automationtest::ScriptedTransaction>();
    // Slot and index are not 0, so a default that slipped in would be noticed.
    transaction->command->slot = 1;
    transaction->command->index = 20;
    transaction->command->failing = {getter};
    EXPECT_FALSE(ReadSimCommand(transaction.Get())) << int(getter);
    // The same object must be readable once the failure is lifted, which proves that the getter
    // alone caused the refusal.
    transaction->command->failing.clear();
    const std::optional<SimCommand> read = ReadSimCommand(transaction.Get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->slot, 1);
    EXPECT_EQ(read->index, 20);
  }
}

// Clients find the classes and interfaces by these ids, so a change here breaks them. The names
// are resolved through the registry entries written in SetUp.
TEST_F(SimulatorFixture, TheClassesAreRegisteredUnderTheirIds) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID("KvCommSimulator.CommunicationData", &clsid), S_OK);
  EXPECT_EQ(GuidToString(clsid), "{9A408133-F1D2-428D-90D5-BC882F4C928B}");
  ASSERT_EQ(CLSIDFromProgID("KvCommSimulator.CommInterface", &clsid), S_OK);
  EXPECT_EQ(GuidToString(clsid), "{AE5B00F5-918C-482E-B010-7F65271DFCBE}");
  EXPECT_EQ(GuidToString(IEDDCommSilmulatorData::kIid), "{EA8697BA-4B39-40B0-9D61-6A29CE0F679D}");
  EXPECT_EQ(GuidToString(IEDDCommSilmulatorEntry::kIid), "{57609A89-D56A-4B54-A879-108BE61ECA74}");
  EXPECT_EQ(GuidToString(IEDDCommSilmulatorCallBack::kIid), "{26ADCE83-3D47-431F-B333-98B43EA52061}");
}

TEST_F(SimulatorFixture, WithoutACurrentTransmitterTheDefaultImageAnswers) {
  SetCurrentTransmitter(nullptr);
  EXPECT_EQ(Run(Block(0, 1, 10, 2)).response, "00 26");
  // A transmitter is still handed out, and it is not the fixture's, so the reply above came from
  // elsewhere.
  EXPECT_NE(CurrentTransmitter(), device);
}

}  // namespace
}  // namespace kv::devicesim
