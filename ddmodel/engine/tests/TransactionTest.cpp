/*
 * Runs read and write transactions of the processing model against a fake bridge and checks what
 * reaches the device, the data sets and the user interfaces. A test typically finds a transaction
 * through a variable, executes it synchronously or starts and ends it asynchronously, then
 * compares stored values, availability, error marks and signals. Hooks on the bridge and the model
 * step in during the bus call, the actions or a store, which is how foreign locks, nested runs and
 * failed stores are produced. The last fixtures add a message loop and fibers to check that
 * asynchronous starts keep their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDBlock.h"
#include "platform/loop/Fiber.h"
#include "platform/loop/MessageLoop.h"

using namespace bridgetest;

namespace {

// Two variables read by one command, one of them written by another.
class TransactionTest : public ::testing::Test {
protected:
  BridgeTestEngine e;
  CDDDefinition P = Def(10, "Pressure");
  CDDDefinition T = Def(11, "Temperature");
  CDDDefinition readCommand = Def(100, "ReadPT", i_ddoKCommandDef);
  CDDDefinition writeCommand = Def(101, "WriteP", i_ddoKCommandDef);

  void SetUp() override {
    // The tests tell where a value came from by its number: 1 and 2 are the initial stored values
    // of Pressure and Temperature, 42 and 43 those of the device.
    e.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
    e.Add(Variable(11, "Temperature", CDDCommonVariant(2)));
    e.Add(Command(100, "ReadPT", i_ddcoTRead, {{0, {}, {Ref(P), Ref(T)}}}));
    e.Add(Command(101, "WriteP", i_ddcoTWrite, {{0, {Ref(P)}, {}}}));
    e.Carries(readCommand, 0, true, {P, T});
    e.Carries(writeCommand, 0, false, {P});
    ASSERT_TRUE(e.Start());
    e.bridge.deviceValues = {{10, CDDCommonVariant(42)}, {11, CDDCommonVariant(43)}};
  }

  // The finders get a pointer to the by-value copy, which lives as long as the call, so callers
  // can pass a const definition. The raw pointer they return is owned by the caller, hence the
  // unique_ptr.
  std::unique_ptr<CDDTransactionDef> Find(bool read, int32_t access, CDDDefinition definition) {
    return std::unique_ptr<CDDTransactionDef>(read ? e.model->FindReadCommand(access, &definition, nullptr)
                                                   : e.model->FindWriteCommand(access, &definition, nullptr));
  }
  // Finds the read (write) transaction of the variable and runs it.
  int32_t Run(bool read, int32_t access, const CDDDefinition& definition) {
    std::unique_ptr<CDDTransactionDef> transaction = Find(read, access, definition);
    EXPECT_NE(transaction, nullptr);
    return transaction ? e.model->ExecuteTransaction(access, transaction.get()) : BI_ERROR;
  }
  int32_t StoredValue(int32_t access, const CDDDefinition& definition) {
    std::unique_ptr<CDDVariable> v = e.Stored(access, definition);
    return v ? v->getValuePlain()->getLong() : -9999;
  }
  void Set(int32_t access, CDDDefinition definition, int32_t value) {
    // Leaves the value in the data set marked as still to be written, which is how the tests
    // prepare a pending value.
    ModelPeer(*e.model).writeValueToStatus(access, &definition, CDDCommonVariant(value));
  }
};

// ---- the bus call and the FDT state ----

struct StateCase {
  int32_t state;
  bool bus;
};

class TransactionStateTest : public TransactionTest, public ::testing::WithParamInterface<StateCase> {};

// In a state without traffic the transaction still succeeds and is still signalled as started and
// finished; only the bus call is left out. The stored values then stay 1 and 2 instead of becoming
// 42 and 43.
TEST_P(TransactionStateTest, BusIsUsedOnlyInStatesThatAllowTraffic) {
  e.SetFDTState(GetParam().state);
  e.gui.signals.clear();
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  EXPECT_EQ(e.bridge.BusCalls(), GetParam().bus ? 1 : 0);
  EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csStarted, i_csFinished}));
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), GetParam().bus ? 42 : 1);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, T), GetParam().bus ? 43 : 2);
  if (GetParam().bus) {
    EXPECT_TRUE(e.online.GetVariableAvailable(P));
    EXPECT_EQ(e.bridge.calls[0].command, "ReadPT");
    EXPECT_EQ(e.bridge.calls[0].access, DD_ACCESS_ONLINE);
  }
}

// The allowed states are no single range: 6, 7 and 8 allow traffic, 9 does not and 10 does again.
// The value 5 is the upper edge of the refused low states tested here.
INSTANTIATE_TEST_SUITE_P(States, TransactionStateTest,
                         ::testing::Values(StateCase{0, false}, StateCase{4, false}, StateCase{5, false},
                                           StateCase{6, true}, StateCase{7, true}, StateCase{8, true},
                                           StateCase{9, false}, StateCase{10, true}));

TEST_F(TransactionTest, OfflineAccessNeverUsesTheBus) {
  e.SetFDTState(7);
  EXPECT_EQ(Run(true, DD_ACCESS_OFFLINE, P), BI_SUCCESS);
  EXPECT_EQ(e.bridge.BusCalls(), 0);
}

TEST_F(TransactionTest, OnlineWriteSendsTheValueAndClearsToBeWritten) {
  e.SetFDTState(7);
  // Set makes 77 pending and the write then sends it, so the fake device holds 77 in place of 42.
  // Once sent, the value is no longer marked as pending.
  Set(DD_ACCESS_ONLINE, P, 77);
  EXPECT_EQ(Run(false, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  ASSERT_EQ(e.bridge.BusCalls(), 1);
  EXPECT_EQ(e.bridge.calls[0].request.at(10).getLong(), 77);
  EXPECT_EQ(e.bridge.deviceValues.at(10).getLong(), 77);
  EXPECT_FALSE(e.Stored(DD_ACCESS_ONLINE, P)->getToBeWritten());
  EXPECT_EQ(e.model->calls, (std::vector<std::string>{"PreWrites", "PostWrites"}));
}

TEST_F(TransactionTest, AWriteWhosePreWritesAbortedIsNeitherSentNorApplied) {
  for (const int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    SCOPED_TRACE(access == DD_ACCESS_ONLINE ? "online" : "offline");
    e.SetFDTState(7);
    Set(access, P, 5);
    e.model->calls.clear();
    e.gui.signals.clear();
    e.bridge.calls.clear();
    // onActions answers by the name of the action list, so here only the pre-writes abort. The
    // abort must end the transaction before the bus call and the post-writes, be returned to the
    // caller and also be left in the transaction as its communication result.
    e.model->onActions = [](const char* which, CDDDataItemList*) {
      return std::string(which) == "PreWrites" ? BI_ABORT : BI_SUCCESS;
    };
    std::unique_ptr<CDDTransactionDef> transaction = Find(false, access, P);
    ASSERT_NE(transaction, nullptr);
    EXPECT_EQ(e.model->ExecuteTransaction(access, transaction.get()), BI_ABORT);
    EXPECT_EQ(transaction->getCommunicationResult(), BI_ABORT);
    EXPECT_EQ(e.bridge.BusCalls(), 0);
    EXPECT_EQ(e.model->calls, (std::vector<std::string>{"PreWrites"}));
    EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csStarted, i_csStopped}));
    // Nothing applied: the pending value stays as it was, still to be written.
    EXPECT_EQ(StoredValue(access, P), 5);
    EXPECT_TRUE(e.Stored(access, P)->getToBeWritten());
    EXPECT_EQ(e.bridge.deviceValues.at(10).getLong(), 42);
  }
}

TEST_F(TransactionTest, AnAbortedPreReadDoesNotStopARead) {
  e.SetFDTState(7);
  e.model->onActions = [](const char* which, CDDDataItemList*) {
    return std::string(which) == "PreReads" ? BI_ABORT : BI_SUCCESS;
  };
  std::unique_ptr<CDDTransactionDef> transaction = Find(true, DD_ACCESS_ONLINE, P);
  ASSERT_NE(transaction, nullptr);
  // The return value is left unchecked: the point here is that the bus call takes place, unlike
  // after aborted pre-writes.
  e.model->ExecuteTransaction(DD_ACCESS_ONLINE, transaction.get());
  EXPECT_EQ(e.bridge.BusCalls(), 1);
}

// ---- preparation ----

TEST_F(TransactionTest, AWriteReadsAnUnavailableRequestValueFirstUnlessItIsInfo) {
  struct Case {
    bool info;
    int busCalls;  // the write, and before it the read of the unavailable value
  };
  for (const Case c : {Case{false, 2}, Case{true, 1}}) {
    SCOPED_TRACE(c.info ? "info" : "plain");
    // Each case has an engine of its own, since a value read in the first would be available in
    // the second and need no read before the write.
    BridgeTestEngine engine;
    engine.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
    engine.Add(Variable(11, "Temperature", CDDCommonVariant(2)));
    engine.Add(Command(100, "ReadPT", i_ddcoTRead, {{0, {}, {Ref(P), Ref(T)}}}));
    engine.Add(Command(102, "WritePT", i_ddcoTWrite, {{0, {Ref(P), Ref(T, false, c.info)}, {}}}));
    engine.Carries(readCommand, 0, true, {P, T});
    engine.Carries(Def(102, "WritePT", i_ddoKCommandDef), 0, false, {P});
    ASSERT_TRUE(engine.Start());
    engine.SetFDTState(7);
    CDDDefinition p(P);
    ModelPeer(*engine.model).writeValueToStatus(DD_ACCESS_ONLINE, &p, CDDCommonVariant(77));
    std::unique_ptr<CDDTransactionDef> write(engine.model->FindWriteCommand(DD_ACCESS_ONLINE, &p, nullptr));
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(engine.model->ExecuteTransaction(DD_ACCESS_ONLINE, write.get()), BI_SUCCESS);
    // Temperature has not been read, so the plain case runs ReadPT and then WritePT, two bus
    // calls. Marked as info, Temperature triggers no read and WritePT goes out alone, one call.
    // Either way the write comes last.
    ASSERT_EQ(engine.bridge.BusCalls(), c.busCalls);
    EXPECT_EQ(engine.bridge.calls.back().command, "WritePT");
  }
}

TEST_F(TransactionTest, ASlotGivenByAVariableTakesItsValue) {
  BridgeTestEngine engine;
  engine.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
  engine.Add(Variable(12, "SlotNumber", CDDCommonVariant(3)));
  CDDCommand command = Command(100, "ReadP", i_ddcoTRead, {{0, {}, {Ref(P)}}});
  // The command's slot names variable 12 instead of a number. Executing resolves it in the
  // transaction: SlotNumber holds 3, so the slot ends as an index with number 3, and this happens
  // for offline access too.
  command.putSlot(CDDSlot(Def(12, "SlotNumber")));
  engine.Add(command);
  engine.Carries(readCommand, 0, true, {P});
  ASSERT_TRUE(engine.Start());
  CDDDefinition p(P);
  std::unique_ptr<CDDTransactionDef> read(engine.model->FindReadCommand(DD_ACCESS_OFFLINE, &p, nullptr));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(engine.model->ExecuteTransaction(DD_ACCESS_OFFLINE, read.get()), BI_SUCCESS);
  EXPECT_EQ(read->getcSlot()->getType(), i_ddiTIndex);
  EXPECT_EQ(read->getcSlot()->getNumber(), 3);
}

// ---- application ----

TEST_F(TransactionTest, RelationsRunOnlyForAChangedValue) {
  e.SetFDTState(7);
  ModelPeer(*e.model).AddDependency(P, Def(60, "RefreshOfP", i_ddoKRefreshDef));
  // The order of the pairs matters. The device first answers 1, equal to the stored value, so no
  // relation runs and 1 stays stored; then it answers 42, a change from 1, and the relations run.
  for (const auto& [device, relationsRun] : {std::pair{1, false}, std::pair{42, true}}) {
    SCOPED_TRACE(device);
    e.model->calls.clear();
    CDDDefinition p(P);
    e.online.SetVariableAvailable(false, &p);
    e.bridge.deviceValues[10] = CDDCommonVariant(device);
    EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);
    const bool ran =
        std::find(e.model->calls.begin(), e.model->calls.end(), "ExecuteRelations:Pressure") != e.model->calls.end();
    EXPECT_EQ(ran, relationsRun);
  }
}

TEST(TransactionTraceTest, TracedLinesOfARun) {
  BridgeTestEngine engine;
  engine.TraceOn(1);
  engine.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
  engine.Add(Command(100, "ReadP", i_ddcoTRead, {{0, {}, {Ref(Def(10, "Pressure"))}}}, 5));
  engine.Carries(Def(100, "ReadP", i_ddoKCommandDef), 0, true, {Def(10, "Pressure")});
  ASSERT_TRUE(engine.Start());
  CDDDefinition p = Def(10, "Pressure");
  std::unique_ptr<CDDTransactionDef> read(engine.model->FindReadCommand(DD_ACCESS_OFFLINE, &p, nullptr));
  ASSERT_NE(read, nullptr);
  engine.tracer.lines.clear();
  EXPECT_EQ(engine.model->ExecuteTransaction(DD_ACCESS_OFFLINE, read.get()), BI_SUCCESS);
  // No command answers to number 6 here, so the trace also shows how a null result is written.
  EXPECT_EQ(engine.model->FindCommand(DD_ACCESS_OFFLINE, 6), nullptr);
  const auto has = [&](const std::string& line) {
    return std::find(engine.tracer.lines.begin(), engine.tracer.lines.end(), line) != engine.tracer.lines.end();
  };
  for (const char* line : {"Add:ExecuteTransaction", "Stack:In: Access = 1", "Stack:Out: BI_SUCCESS = 0",
                           "Release:ExecuteTransaction: Exit(3)", "Stack:In: CommandNo = 6", "Stack:Out: NULL = 0",
                           "Release:FindCommand: Exit(2)"})
    EXPECT_TRUE(has(line)) << line;
}

// ---- failures ----

struct FailureCase {
  const char* name;
  int32_t result;        // left in the transaction by the bridge
  int32_t responseCode;  // command response code left by the bridge
  int32_t expected;      // ExecuteTransaction's answer and the variables' error code
  const char* text;      // the variables' error text
};

class TransactionFailureTest : public TransactionTest, public ::testing::WithParamInterface<FailureCase> {
protected:
  // The bridge decodes part of the reply before it fails: nothing of it may reach the data set.
  void DecodePartOfTheReply() {
    // 99 is neither a stored value (1, 2) nor a device value (42, 43), so a leak of the
    // half-decoded reply into the data set would show at once. The hook writes it into the reply
    // items of the transaction that is running, found by its transaction number.
    e.bridge.duringTransaction = [](int32_t, CDDTransactionDef& transaction) {
      CDDTransaction* t = transaction.getTransactionSet()->getItem(transaction.getTransNumber());
      for (CDDDataItem& item : *t->getReply())
        item.getReferencedObject()->CastToVariable()->putValue(CDDCommonVariant(99));
    };
  }
  // Every variable of the transaction keeps its value and carries the failure.
  void ExpectEveryVariableMarked(const FailureCase& c) {
    for (const CDDDefinition& d : {P, T}) {
      std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_ONLINE, d);
      EXPECT_EQ(stored->getErrorCode(), c.expected) << d.getName().str();
      EXPECT_EQ(stored->getErrorText().str(), c.text) << d.getName().str();
      // Availability alone does not mean a good value here: a failed read also sets it, and the
      // error code tells the two apart.
      EXPECT_TRUE(e.online.GetVariableAvailable(d)) << d.getName().str();
    }
    EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 1);
    EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, T), 2);
  }
};

TEST_P(TransactionFailureTest, MarksEveryVariableAvailableWithTheErrorAndKeepsItsValue) {
  const FailureCase& c = GetParam();
  e.SetFDTState(7);
  e.bridge.FailNext(c.result, c.responseCode);
  DecodePartOfTheReply();
  e.gui.signals.clear();
  // The expected answer and the bridge's result differ in one case: a bridge that fails but leaves
  // BI_SUCCESS behind is answered with BI_ERROR, so the failure does not come back as success.
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), c.expected);
  EXPECT_EQ(e.bridge.BusCalls(), 1);
  // The started transaction is closed as stopped, not finished.
  EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csStarted, i_csStopped}));
  ExpectEveryVariableMarked(c);
}

// An asynchronous read that the communication side ends with a failure (no device, time-out, a
// refusal, an answer it could not take) ends as a synchronous one does: no value of the failed
// reply is stored, and every variable carries the failure, so none passes for a fresh reading.
TEST_P(TransactionFailureTest, AnAsynchronousReadEndedByTheFailureMarksTheSame) {
  const FailureCase& c = GetParam();
  if (c.result == BI_SUCCESS) GTEST_SKIP() << "an asynchronous end with success is applied";
  e.SetFDTState(7);
  FakeBridge::Answer failure;
  failure.ok = false;
  failure.result = c.result;
  failure.responseCode = c.responseCode;
  e.bridge.nextAnswers.push_back(failure);
  DecodePartOfTheReply();
  CDDDefinition p(P);
  ASSERT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &p), BI_SUCCESS);
  // Between start and end the variable is unavailable; the end makes it available again even when
  // it fails, which ExpectEveryVariableMarked checks.
  EXPECT_FALSE(e.online.GetVariableAvailable(P));
  e.gui.signals.clear();
  e.gui.shown.clear();
  EXPECT_EQ(e.bridge.FinishAsync(*e.model), (std::vector<int32_t>{c.result}));
  // The user interfaces see the end and the marked variables.
  EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csFinished}));
  std::vector<std::string> shown;
  for (const auto& s : e.gui.shown) shown.push_back(s.name);
  EXPECT_EQ(shown, (std::vector<std::string>{"Pressure", "Temperature"}));
  ExpectEveryVariableMarked(c);
}

// The error text spells the low three bytes of the response code: 0x0080A000 gives (80 A0 00), and
// the bytes 0x80, 0xB6, 0x00 give (80 B6 00). A code of 0 yields (00 00 00) and a heading without
// (DP/DP E). The cases with results other than BI_COMM_ERR expect a short fixed text.
INSTANTIATE_TEST_SUITE_P(
    Failures, TransactionFailureTest,
    ::testing::Values(
        FailureCase{"NoDevice", BI_NO_DEVICE, 0, BI_NO_DEVICE, "NoDevice"},
        FailureCase{"Abort", BI_ABORT, 0, BI_ABORT, "Abort"},
        FailureCase{"AnswerNotTaken", BI_ERROR, 0, BI_ERROR, "Error"},
        FailureCase{"ResultLeftAtSuccess", BI_SUCCESS, 0, BI_ERROR, "Error"},
        FailureCase{"CommunicationError", BI_COMM_ERR, 0x0080A000, BI_COMM_ERR,
                    "Read Error (DP/DP E):\nResponse from Device: \"Application Error - Read Error (80 A0 00)\""},
        FailureCase{"DpV1AccessError", BI_COMM_ERR, FakeBridge::DpV1Error(0x80, 0xB6, 0x00), BI_COMM_ERR,
                    "Read Error (DP/DP E):\nResponse from Device: \"Access Error - Access Denied (80 B6 00)\""},
        FailureCase{"CommunicationErrorWithoutCode", BI_COMM_ERR, 0, BI_COMM_ERR,
                    "Read Error:\nUser Specific (00 00 00)\""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A failed transaction neither stores nor marks a variable that an outer operation holds: the
// failure does not pass its old value off as available.
TEST_F(TransactionTest, AFailureLeavesAVariableHeldByAnOuterOperationAsItWas) {
  e.SetFDTState(7);
  e.bridge.FailNext(BI_NO_DEVICE);
  DefinitionLockPtr outer;
  // The lock is taken inside the bus call, after the transaction has begun, and kept in outer
  // beyond its end. It plays the part of an operation that holds Temperature while the failure is
  // being handled.
  e.bridge.duringTransaction = [&](int32_t, CDDTransactionDef&) { outer.reset(e.online.LockDefinition(T)); };
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_NO_DEVICE);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(e.Stored(DD_ACCESS_ONLINE, P)->getErrorCode(), BI_NO_DEVICE);
  EXPECT_TRUE(e.online.GetVariableAvailable(P));
  // Temperature keeps error code 0 and stays unavailable, so nothing claims that it was read,
  // while Pressure from the same transaction is marked.
  EXPECT_EQ(e.Stored(DD_ACCESS_ONLINE, T)->getErrorCode(), 0);
  EXPECT_FALSE(e.online.GetVariableAvailable(T));
  outer.reset();
}

// ---- a reply applied whole or not at all ----

TEST_F(TransactionTest, AnErrorWhileStoringPutsBackWhatWasStored) {
  e.SetFDTState(7);
  e.model->onStore = [](CDDObject* object) {
    // Temperature, id 11, comes second in the reply, so Pressure is already stored as 42 when this
    // throws. The rollback must bring Pressure back to 1, and Temperature must still hold 2. The
    // exception itself reaches the caller.
    if (object->getcDefinition()->getID() == 11) throw ECommonException(1, CStrPP("test"), CStrPP("store failed"));
  };
  EXPECT_THROW(Run(true, DD_ACCESS_ONLINE, P), ECommonException);
  e.model->onStore = nullptr;
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 1);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, T), 2);
  EXPECT_TRUE(e.online.QueryDisconnect()) << "a definition stayed locked";
}

// The rollback keeps what each item held before the transaction's first store of it: an item that
// the request and the reply both store comes back with its first state, pending flag included,
// and an item held equal in both data sets comes back in both.
TEST_F(TransactionTest, AStoreFailingAfterAnItemWasStoredTwicePutsBackItsFirstState) {
  BridgeTestEngine engine;
  engine.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
  engine.Add(Variable(11, "Temperature", CDDCommonVariant(2)));
  // Pressure is in the request and in the reply, so one transaction stores it twice. A rollback
  // that remembered only the state before the latest store could restore the wrong one.
  engine.Add(Command(103, "ReadPTByP", i_ddcoTRead, {{0, {Ref(P)}, {Ref(P), Ref(T)}}}));
  engine.Carries(Def(103, "ReadPTByP", i_ddoKCommandDef), 0, true, {P, T});
  ASSERT_TRUE(engine.Start());
  engine.SetFDTState(7);
  std::vector<uint16_t> categories(12, 0);
  categories[10] = 1;  // Pressure is held equal in both data sets
  ModelPeer(*engine.model).SetOwnDataCategoryTable(categories);
  engine.bridge.deviceValues = {{10, CDDCommonVariant(42)}, {11, CDDCommonVariant(43)}};
  CDDDefinition p(P);
  ModelPeer(*engine.model).writeValueToStatus(DD_ACCESS_ONLINE, &p, CDDCommonVariant(5));
  ASSERT_EQ(engine.Stored(DD_ACCESS_OFFLINE, P)->getValuePlain()->getLong(), 5);
  // The values Pressure is stored with; Temperature's store with the device's value fails.
  std::vector<int32_t> pressureStores;
  engine.model->onStore = [&](CDDObject* object) {
    CDDVariable* variable = object->CastToVariable();
    if (!variable) return;
    const int32_t value = variable->getValuePlain()->getLong();
    if (object->getcDefinition()->getID() == 10) pressureStores.push_back(value);
    // The throw depends on the value too: a store of Temperature with its old value 2 would pass,
    // and only the reply's 43 fails.
    if (object->getcDefinition()->getID() == 11 && value == 43)
      throw ECommonException(1, CStrPP("test"), CStrPP("store failed"));
  };
  std::unique_ptr<CDDTransactionDef> read(engine.model->FindReadCommand(DD_ACCESS_ONLINE, &p, nullptr));
  ASSERT_NE(read, nullptr);
  EXPECT_THROW(engine.model->ExecuteTransaction(DD_ACCESS_ONLINE, read.get()), ECommonException);
  engine.model->onStore = nullptr;
  // Evaluated for the request, stored from the request and from the reply, put back.
  EXPECT_EQ(pressureStores, (std::vector<int32_t>{5, 5, 42, 5}));
  for (const int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    SCOPED_TRACE(access);
    std::unique_ptr<CDDVariable> pressure = engine.Stored(access, P);
    EXPECT_EQ(pressure->getValuePlain()->getLong(), 5);
    // The flag must come back with the value, in both data sets: with 5 restored but no longer
    // pending, a later reply could replace a value that was never sent.
    EXPECT_TRUE(pressure->getToBeWritten());
  }
  EXPECT_EQ(engine.Stored(DD_ACCESS_ONLINE, T)->getValuePlain()->getLong(), 2);
  EXPECT_TRUE(engine.online.QueryDisconnect()) << "a definition stayed locked";
  // The next transaction stores as usual: nothing is kept back from it.
  EXPECT_EQ(engine.model->ExecuteTransaction(DD_ACCESS_ONLINE, read.get()), BI_SUCCESS);
  EXPECT_EQ(engine.Stored(DD_ACCESS_ONLINE, T)->getValuePlain()->getLong(), 43);
}

// A value read through one data set reaches the other only for an item held equal in both
// (data category bit 1).
TEST_F(TransactionTest, AReadValueReachesTheOtherDataSetOnlyWhenMirrored) {
  e.SetFDTState(7);
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 42);
  EXPECT_EQ(StoredValue(DD_ACCESS_OFFLINE, P), 1);
  EXPECT_EQ(StoredValue(DD_ACCESS_OFFLINE, T), 2);

  std::vector<uint16_t> categories(12, 0);
  categories[11] = 1;  // Temperature is held equal in both
  ModelPeer(*e.model).SetOwnDataCategoryTable(categories);
  // 44 is new to both data sets, so finding it offline proves that this read mirrored it.
  // Pressure, whose category entry is 0, stays at 1 offline although it came in the same reply.
  e.bridge.deviceValues[11] = CDDCommonVariant(44);
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  EXPECT_EQ(StoredValue(DD_ACCESS_OFFLINE, T), 44);
  EXPECT_EQ(StoredValue(DD_ACCESS_OFFLINE, P), 1);
}

// The relations of a reply variable run in full only when the reply changed its value.
TEST_F(TransactionTest, RelationsRunInFullOnlyForChangedValues) {
  e.SetFDTState(7);
  auto runs = [&](const std::string& name) {
    return std::count(e.model->calls.begin(), e.model->calls.end(), "ExecuteRelations:" + name);
  };
  e.model->calls.clear();
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);  // 1 -> 42, 2 -> 43
  EXPECT_EQ(runs("Pressure"), 1);
  EXPECT_EQ(runs("Temperature"), 1);
  e.model->calls.clear();
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);  // the same values again
  EXPECT_EQ(runs("Pressure"), 0);
  EXPECT_EQ(runs("Temperature"), 0);
  // Only Pressure changes, from 42 to 50; Temperature arrives again as 43. The counts 1 and 0 show
  // that the comparison is made for each variable and not for the reply as a whole.
  e.bridge.deviceValues[10] = CDDCommonVariant(50);
  e.model->calls.clear();
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  EXPECT_EQ(runs("Pressure"), 1);
  EXPECT_EQ(runs("Temperature"), 0);
}

TEST_F(TransactionTest, AnErrorOfThePostActionsLeavesTheReplyAppliedWhole) {
  e.SetFDTState(7);
  e.gui.signals.clear();
  e.model->onActions = [](const char* which, CDDDataItemList*) -> int32_t {
    // Thrown after the reply has been stored. Unlike a throw out of a store, it undoes nothing: 42
    // and 43 stay in the data set and available, the transaction is signalled as finished, and the
    // caller still gets the exception.
    if (std::string(which) == "PostReads") throw ECommonException(1, CStrPP("test"), CStrPP("method failed"));
    return BI_SUCCESS;
  };
  EXPECT_THROW(Run(true, DD_ACCESS_ONLINE, P), ECommonException);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 42);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, T), 43);
  EXPECT_TRUE(e.online.GetVariableAvailable(P));
  EXPECT_TRUE(e.online.GetVariableAvailable(T));
  EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csStarted, i_csFinished}));
}

// ---- values waiting to be written ----

// A reply never replaces a value that waits to be written: neither a read whose reply carries it
// nor the read that a write's preparation makes of an unread request value.
TEST_F(TransactionTest, AReplyLeavesAValueWaitingToBeWrittenAsItIs) {
  e.SetFDTState(7);
  Set(DD_ACCESS_ONLINE, P, 77);
  e.model->calls.clear();
  // Temperature is asked for, but the one read command carries Pressure as well, so the device's
  // 42 for Pressure arrives while 77 is pending. The recorded reply ids, 10 and 11, show that the
  // reply covered both.
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, T), BI_SUCCESS);
  EXPECT_EQ(e.bridge.calls.at(0).reply, (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 77);
  EXPECT_TRUE(e.Stored(DD_ACCESS_ONLINE, P)->getToBeWritten());
  EXPECT_TRUE(e.online.GetVariableAvailable(P));
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, T), 43);
  EXPECT_FALSE(e.Stored(DD_ACCESS_ONLINE, T)->getToBeWritten());
  // The pending value is unchanged: its relations see no change.
  EXPECT_EQ(std::count(e.model->calls.begin(), e.model->calls.end(), "ExecuteRelations:Pressure"), 0);

  // Written, the value is the device's; the next reply replaces it again.
  EXPECT_EQ(Run(false, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  EXPECT_EQ(e.bridge.deviceValues.at(10).getLong(), 77);
  // 78 differs from the 77 just written, so storing it shows that Pressure follows the device
  // again once the write has cleared its pending flag.
  e.bridge.deviceValues[10] = CDDCommonVariant(78);
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, T), BI_SUCCESS);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 78);
}

TEST_F(TransactionTest, AWriteThatReadsAnUnreadRequestValueFirstStillSendsThePendingOne) {
  BridgeTestEngine engine;
  engine.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
  engine.Add(Variable(11, "Temperature", CDDCommonVariant(2)));
  engine.Add(Command(100, "ReadPT", i_ddcoTRead, {{0, {}, {Ref(P), Ref(T)}}}));
  engine.Add(Command(102, "WritePT", i_ddcoTWrite, {{0, {Ref(P), Ref(T)}, {}}}));
  engine.Carries(readCommand, 0, true, {P, T});
  engine.Carries(Def(102, "WritePT", i_ddoKCommandDef), 0, false, {P, T});
  ASSERT_TRUE(engine.Start());
  engine.SetFDTState(7);
  engine.bridge.deviceValues = {{10, CDDCommonVariant(42)}, {11, CDDCommonVariant(43)}};
  CDDDefinition p(P);
  // One call sets 77 pending and writes it. Temperature is unread, so the write first runs ReadPT,
  // whose reply brings 42 for Pressure and 43 for Temperature. Pressure must keep 77, or the write
  // would send the device its own old value; Temperature goes out as 43.
  EXPECT_EQ(engine.model->WriteVariableValue(DD_ACCESS_ONLINE, &p, CDDCommonVariant(77)), BI_SUCCESS);
  ASSERT_EQ(engine.bridge.BusCalls(), 2);
  EXPECT_EQ(engine.bridge.calls[0].command, "ReadPT");
  EXPECT_EQ(engine.bridge.calls[1].command, "WritePT");
  EXPECT_EQ(engine.bridge.calls[1].request.at(10).getLong(), 77);
  EXPECT_EQ(engine.bridge.calls[1].request.at(11).getLong(), 43);
  EXPECT_EQ(engine.bridge.deviceValues.at(10).getLong(), 77);
  std::unique_ptr<CDDVariable> stored = engine.Stored(DD_ACCESS_ONLINE, P);
  EXPECT_EQ(stored->getValuePlain()->getLong(), 77);
  EXPECT_FALSE(stored->getToBeWritten());
}

// An asynchronous read of a value waiting to be written needs no bus: the value stays pending and
// available, and the read is reported done (shown) at once, also when the caller marked the value
// unavailable first as a refresh does.
TEST_F(TransactionTest, AnAsynchronousReadOfAPendingValueIsDoneAtOnce) {
  for (const bool markedUnavailable : {false, true}) {
    SCOPED_TRACE(markedUnavailable);
    e.SetFDTState(7);
    // The bool counts as 0 or 1, so the rounds use 70 and 71 and a value left from the first can't
    // pass in the second.
    Set(DD_ACCESS_ONLINE, P, 70 + markedUnavailable);
    CDDDefinition p(P);
    if (markedUnavailable) e.online.SetVariableAvailable(false, &p);
    e.bridge.calls.clear();
    e.gui.shown.clear();
    EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &p), BI_SUCCESS);
    EXPECT_EQ(e.bridge.BusCalls(), 0);
    EXPECT_EQ(e.bridge.PendingAsync(), 0u);
    std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_ONLINE, P);
    EXPECT_EQ(stored->getValuePlain()->getLong(), 70 + markedUnavailable);
    EXPECT_TRUE(stored->getToBeWritten());
    EXPECT_TRUE(e.online.GetVariableAvailable(P));
    ASSERT_FALSE(e.gui.shown.empty());
    EXPECT_EQ(e.gui.shown.back().operation, "ShowObject");
    EXPECT_EQ(e.gui.shown.back().name, "Pressure");
  }
  // Without a pending value the read goes to the device as before.
  CDDDefinition t(T);
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &t), BI_SUCCESS);
  EXPECT_EQ(e.bridge.PendingAsync(), 1u);
  EXPECT_EQ(e.bridge.FinishAsync(*e.model), (std::vector<int32_t>{BI_SUCCESS}));
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, T), 43);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 71);
}

// ---- re-entry while the bus call waits ----

TEST_F(TransactionTest, ATransactionRunDuringTheBusCallLeavesNoLockBehind) {
  e.SetFDTState(7);
  e.gui.signals.clear();
  bool entered = false;
  int32_t nested = BI_ERROR;
  e.bridge.duringTransaction = [&](int32_t, CDDTransactionDef&) {
    // The nested run goes through the same hook; without the flag it would start another run
    // inside itself without end.
    if (entered) return;
    entered = true;
    nested = Run(true, DD_ACCESS_ONLINE, T);
  };
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  EXPECT_EQ(nested, BI_SUCCESS);
  EXPECT_EQ(e.bridge.BusCalls(), 2);
  EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csStarted, i_csStarted, i_csFinished, i_csFinished}));
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 42);
  EXPECT_TRUE(e.online.QueryDisconnect()) << "a definition stayed locked";
  EXPECT_TRUE(e.offline.QueryDisconnect()) << "a definition stayed locked";
}

TEST_F(TransactionTest, AVariableLockedByAnOuterOperationIsNotOverwritten) {
  e.SetFDTState(7);
  DefinitionLockPtr outer;
  // Locked during the bus call, Pressure belongs to another holder when the reply is applied. It
  // is skipped and keeps 1, while Temperature takes 43 and the transaction still succeeds.
  e.bridge.duringTransaction = [&](int32_t, CDDTransactionDef&) { outer.reset(e.online.LockDefinition(P)); };
  EXPECT_EQ(Run(true, DD_ACCESS_ONLINE, P), BI_SUCCESS);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 1);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, T), 43);
  // The transaction must not release a lock it did not take; here only outer.reset() does.
  EXPECT_TRUE(e.online.IsDefinitionLocked(P));
  outer.reset();
  EXPECT_FALSE(e.online.IsDefinitionLocked(P));
  EXPECT_TRUE(e.online.QueryDisconnect());
}

// ---- asynchronous transactions ----

TEST_F(TransactionTest, AsynchronousTransactionIsAppliedWhenItEnds) {
  std::unique_ptr<CDDTransactionDef> transaction = Find(true, DD_ACCESS_ONLINE, P);
  ASSERT_NE(transaction, nullptr);
  // release() gives the transaction away: the model owns it from here on, and the test must not
  // touch it again.
  EXPECT_EQ(e.model->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, transaction.release()), BI_SUCCESS);
  EXPECT_EQ(e.bridge.PendingAsync(), 1u);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 1);
  EXPECT_EQ(e.bridge.FinishAsync(*e.model), (std::vector<int32_t>{BI_SUCCESS}));
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 42);
  EXPECT_TRUE(e.online.GetVariableAvailable(P));
}

TEST_F(TransactionTest, AsynchronousTransactionThatEndsInsideItsStart) {
  // The bridge ends the transaction from within the start, so the reply is already applied and
  // nothing is pending when the start returns.
  e.bridge.endAtOnce = true;
  std::unique_ptr<CDDTransactionDef> transaction = Find(true, DD_ACCESS_ONLINE, P);
  ASSERT_NE(transaction, nullptr);
  EXPECT_EQ(e.model->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, transaction.release()), BI_SUCCESS);
  EXPECT_EQ(e.bridge.PendingAsync(), 0u);
  EXPECT_EQ(StoredValue(DD_ACCESS_ONLINE, P), 42);
}

// A start that must be refused: the access asked for, whether the fake bridge is online, whether
// it accepts the asynchronous call, and the answer expected from the model.
struct AsyncFailureCase {
  int32_t access;
  bool online;
  bool startAnswer;
  int32_t expected;
};

class AsyncStartFailureTest : public TransactionTest, public ::testing::WithParamInterface<AsyncFailureCase> {};

TEST_P(AsyncStartFailureTest, NothingIsStartedAndNoVariableIsMarked) {
  const AsyncFailureCase& c = GetParam();
  e.bridge.online = c.online;
  e.bridge.asyncAnswer = c.startAnswer;
  std::unique_ptr<CDDTransactionDef> transaction = Find(true, c.access, P);
  ASSERT_NE(transaction, nullptr);
  EXPECT_EQ(e.model->AsyncExecuteTransactionStart(c.access, transaction.release()), c.expected);
  EXPECT_EQ(e.bridge.PendingAsync(), 0u);
  // A refused start is not a failed read: the error code stays 0, whereas an asynchronous read
  // that ends with a failure leaves its error on the variables.
  EXPECT_EQ(e.Stored(c.access, P)->getErrorCode(), 0);
  EXPECT_EQ(StoredValue(c.access, P), 1);
  if (c.access == DD_ACCESS_ONLINE) {
    EXPECT_FALSE(e.online.GetVariableAvailable(P));
  }
}

// An offline access is refused with BI_COMM_ERR whether or not the bridge is online. For online
// access a bridge that is not online gives BI_NO_DEVICE, and one that is online but declines the
// call gives BI_COMM_ERR.
INSTANTIATE_TEST_SUITE_P(Starts, AsyncStartFailureTest,
                         ::testing::Values(AsyncFailureCase{DD_ACCESS_OFFLINE, true, true, BI_COMM_ERR},
                                           AsyncFailureCase{DD_ACCESS_OFFLINE, false, true, BI_COMM_ERR},
                                           AsyncFailureCase{DD_ACCESS_ONLINE, false, true, BI_NO_DEVICE},
                                           AsyncFailureCase{DD_ACCESS_ONLINE, true, false, BI_COMM_ERR}));

TEST_F(TransactionTest, EveryOperationNeedsTheEngine) {
  e.model->Disconnect();
  CDDTransactionDef transaction;
  // The asynchronous calls are handed a transaction of their own from new, since they take it
  // over, while ExecuteTransaction only borrows one and can use the local object.
  const std::vector<std::function<void()>> calls = {
      [&] { e.model->ExecuteTransaction(DD_ACCESS_ONLINE, &transaction); },
      [&] { e.model->AsyncExecuteTransactionStart(DD_ACCESS_ONLINE, new CDDTransactionDef()); },
      [&] { e.model->AsyncExecuteTransactionEnd(DD_ACCESS_ONLINE, new CDDTransactionDef()); },
  };
  for (const auto& call : calls) {
    // The exception is caught by hand because its error number matters and not just its type.
    // Reaching ADD_FAILURE means the call went through without the engine.
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ECommonException& error) {
      EXPECT_EQ(error.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED);
    }
  }
}

// ---- asynchronous starts in call order ----

// A level whose unit variable is read first, and two values without units, each read by a
// command of its own; the device answers a synchronous read only when the test lets it, so that
// the level's start waits on its fiber for its unit.
class AsyncStartOrderTest : public ::testing::Test {
protected:
  // loop and current come before e, so they exist when the engine is built and are destroyed after
  // it.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  BridgeTestEngine e;
  CDDDefinition level = Def(20, "Level");
  CDDDefinition flow = Def(21, "Flow");
  CDDDefinition damping = Def(22, "Damping");
  CDDDefinition levelUnit = Def(23, "LevelUnit");
  bool answered = false;
  // Read by SetUp when it builds the commands, so a derived fixture must set it in its
  // constructor; a test body would be too late.
  bool levelReplyCarriesFlow = false;  // the level's read brings the flow too

  void SetUp() override {
    CDDVariable withUnit = Variable(20, "Level", CDDCommonVariant(1));
    withUnit.putUnitVariable(levelUnit);
    e.Add(withUnit);
    e.Add(Variable(21, "Flow", CDDCommonVariant(2)));
    e.Add(Variable(22, "Damping", CDDCommonVariant(3)));
    e.Add(Variable(23, "LevelUnit", CDDCommonVariant(4)));
    const std::vector<std::pair<CDDDefinition, CDDDefinition>> reads = {
        {Def(200, "ReadLevel", i_ddoKCommandDef), level},
        {Def(201, "ReadFlow", i_ddoKCommandDef), flow},
        {Def(202, "ReadDamping", i_ddoKCommandDef), damping},
        {Def(203, "ReadLevelUnit", i_ddoKCommandDef), levelUnit}};
    for (const auto& [command, value] : reads) {
      std::vector<CDDDefinition> carried = {value};
      if (levelReplyCarriesFlow && value.getID() == level.getID()) carried.push_back(flow);
      std::vector<CDDDataItem> reply;
      for (const CDDDefinition& d : carried) reply.push_back(Ref(d));
      e.Add(Command(command.getID(), command.getName().str().c_str(), i_ddcoTRead, {{0, {}, reply}}));
      e.Carries(command, 0, true, carried);
    }
    ASSERT_TRUE(e.Start());
    e.SetFDTState(7);
    e.bridge.deviceValues = {
        {20, CDDCommonVariant(40)}, {21, CDDCommonVariant(41)}, {22, CDDCommonVariant(42)}, {23, CDDCommonVariant(43)}};
    // A synchronous read on a fiber stays here until answered is set; off a fiber the hook returns
    // at once and the read goes through. The limit turns a missing answer into a failed test
    // instead of an endless wait.
    e.bridge.duringTransaction = [this](int32_t, CDDTransactionDef&) {
      if (!kv::OnFiber()) return;
      ASSERT_EQ(kv::WaitUntil(
                    loop, [this] { return answered; }, 60000),
                kv::WaitResult::Done);
    };
  }

  std::vector<std::string> Commands() const {
    std::vector<std::string> names;
    for (const FakeBridge::Call& call : e.bridge.calls) names.push_back(call.command + (call.async ? "" : " (sync)"));
    return names;
  }
  // The device answers the waiting unit read.
  void Answer() {
    // Setting the flag does not wake anybody. The empty post gives the loop a turn to run, in
    // which the waiting fiber finds its condition true and goes on.
    answered = true;
    loop.Post([] {});
    loop.ProcessPending();
  }
};

TEST_F(AsyncStartOrderTest, StartsCalledWhileOneWaitsOnItsFiberRunAfterItInOrder) {
  // Success means accepted, not sent: the start is suspended in the read of LevelUnit, and
  // ReadLevel goes out only after Answer.
  ASSERT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &level), BI_SUCCESS);
  ASSERT_EQ(kv::WaitingFibers(loop), 1);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"ReadLevelUnit (sync)"}));
  // Neither variable has a unit to wait for, so both could be sent right away; they are queued
  // behind the level nevertheless and the calls return success.
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &flow), BI_SUCCESS);
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &damping), BI_SUCCESS);
  // Neither overtakes the waiting start.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"ReadLevelUnit (sync)"}));

  Answer();
  EXPECT_EQ(kv::WaitingFibers(loop), 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"ReadLevelUnit (sync)", "ReadLevel", "ReadFlow", "ReadDamping"}));
  e.bridge.FinishAsync(*e.model);
  EXPECT_EQ(e.Stored(DD_ACCESS_ONLINE, level)->getVariableUnit().str(),
            e.Stored(DD_ACCESS_ONLINE, levelUnit)->getDisplayString().str());
  for (const CDDDefinition& d : {level, flow, damping})
    EXPECT_TRUE(e.online.GetVariableAvailable(d)) << d.getName().str();
  // A start called after the queue emptied runs at once again.
  CDDDefinition unit = levelUnit;
  // The unit was read during the level's start and is available; making it unavailable gives this
  // start something to read. It goes straight to the bridge, since no earlier start is waiting.
  e.online.SetVariableAvailable(false, &unit);
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &unit), BI_SUCCESS);
  EXPECT_EQ(e.bridge.PendingAsync(), 1u);
}

class AsyncStartOrderSharedReplyTest : public AsyncStartOrderTest {
protected:
  AsyncStartOrderSharedReplyTest() { levelReplyCarriesFlow = true; }
};

TEST_F(AsyncStartOrderSharedReplyTest, AQueuedStartWhoseValueWasReadMeanwhileEndsShown) {
  // Ending at once makes the level's reply arrive inside its own start, before the queued flow
  // start has its turn. Ended later, the flow would still be unavailable at that point and
  // ReadFlow would be sent.
  e.bridge.endAtOnce = true;
  ASSERT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &level), BI_SUCCESS);
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &flow), BI_SUCCESS);
  EXPECT_FALSE(e.online.GetVariableAvailable(flow));
  e.gui.shown.clear();

  Answer();
  // The level's read brought the flow: it is not read again, and its object is shown.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"ReadLevelUnit (sync)", "ReadLevel"}));
  EXPECT_TRUE(e.online.GetVariableAvailable(flow));
  const auto flowShown =
      std::count_if(e.gui.shown.begin(), e.gui.shown.end(), [](const auto& s) { return s.name == "Flow"; });
  EXPECT_GE(flowShown, 2);  // by the level's read and by the flow's own start
}

// A start that is refused at once (not online) is refused also while another waits.
TEST_F(AsyncStartOrderTest, AQueuedStartIsRefusedAsAStartRunNowIs) {
  ASSERT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &level), BI_SUCCESS);
  // The refusal comes back from the call itself and not later from the queue, so the caller learns
  // of it at once. The flow's start is not kept, and after Answer no ReadFlow follows.
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_OFFLINE, &flow), BI_ERROR);
  Answer();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"ReadLevelUnit (sync)", "ReadLevel"}));
}

}  // namespace
