// The command record's time-outs on the virtual-clock loop: the keeper ends a request older than
// its time (also across the wrap of the tick count), the warning and the Pending and Stopped
// signals reach the user interfaces, and a timed-out transaction reports no success. A record's
// start reads as the local time of its own instant.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/comm/CommunicationObject.h"
#include "platform/loop/MessageLoop.h"

namespace {

using namespace kv::fdtbusiness;
using kv::ComPtr;

// Drives command records by moving a virtual clock and asking each record directly whether it has
// timed out. The fixture builds the loop, a context and a sink that logs user interface calls, and
// makes records tied to one shared keeper. The tests then compare the flags, the logged calls and
// the transaction's results. Members are built in declaration order, so the loop is current before
// the context exists, and records local to a test end before the keeper they point to. The last
// test needs no fixture and converts start instants under several time zones.
class RecordTimeouts : public ::testing::Test {
protected:
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  contexttest::ContextRig rig{packagetest::PackageLibraryPath()};
  ComPtr<contexttest::RecordingGUISink> sink{new contexttest::RecordingGUISink()};
  TimeoutKeeper keeper{60000};

  RecordTimeouts() {
    ComPtr<IDDGUI> gui;
    EXPECT_EQ(rig.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IDDGUIManage> manage = kv::QueryAs<IDDGUIManage>(gui.Get());
    int32_t id = 0;
    EXPECT_EQ(manage->AdviseDirect(sink.Get(), &id), S_OK);
  }
  // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value,
  // so a failed lookup may come back as null and the caller has to test it.
  ComPtr<ICDDTransactionDef> Transaction() {
    ComPtr<ICDDDefinition> definition;
    EXPECT_EQ(rig.Status(i_ddmaTOnline)->get_DefinitionById(32, definition.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDTransactionDef> transaction;
    EXPECT_EQ(
        rig.model->FindReadCommand(i_ddmaTOnline, definition.Get(), nullptr, transaction.ReleaseAndGetAddressOf()),
        S_OK);
    return transaction;
  }
  // Returned as a unique_ptr so that a test can choose when the record is destroyed, which has a
  // visible effect of its own.
  std::unique_ptr<CCommunicationObject> Record(int32_t kind, ICDDTransactionDef* transaction) {
    auto record = std::make_unique<CCommunicationObject>();
    record->InitializeSync(rig.context.Get(), "ID1", kind, 0, transaction);
    record->Keeper = &keeper;
    return record;
  }
  // Keeps only calls that begin with one of the two names, in the order logged, so other traffic
  // to the sink cannot disturb exact comparisons.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const std::string& call : sink->calls)
      if (call.rfind("ShowUserMessage", 0) == 0 || call.rfind("CommunicationSignal", 0) == 0) out.push_back(call);
    return out;
  }
};

TEST_F(RecordTimeouts, ATransactionOlderThanTheTimeoutEnds) {
  ComPtr<ICDDTransactionDef> transaction = Transaction();
  ASSERT_TRUE(transaction);
  std::string name;
  ComPtr<ICDDCommand> command;
  ComPtr<ICDDDefinition> definition;
  ASSERT_EQ(transaction->get_Command(command.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(command->get_Definition(definition.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(definition->get_Name(&name), S_OK);
  int32_t number = -1;
  ASSERT_EQ(transaction->get_TransNumber(&number), S_OK);

  auto record = Record(CCommunicationObject::kTransaction, transaction.Get());
  // The limit is exclusive: at exactly 60000 ms the record is still alive, and one more
  // millisecond ends it.
  loop.AdvanceTime(60000);
  record->IsTimeOut(60000);
  EXPECT_FALSE(record->TimedOut);
  EXPECT_TRUE(Calls().empty());
  loop.AdvanceTime(1);
  record->IsTimeOut(60000);
  EXPECT_TRUE(record->TimedOut);
  EXPECT_TRUE(record->Finished);
  const auto Signal = [&](int kind) {
    return "CommunicationSignal(" + std::to_string(kind) + "," + std::to_string(number) + ")";
  };
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowUserMessage(16,Communication Warning,Transaction ID1:" + name +
                                                   "T" + std::to_string(number) + " timed out!,<none>,,-1)",
                                               Signal(2)}));
  // Both start at values other than the expected ones (0 and -9), so -2 and 0 can only come from
  // the calls.
  i_enumDDBuiltinResponses result{};
  int32_t code = -9;
  EXPECT_EQ(transaction->get_CommunicationResult(&result), S_OK);
  EXPECT_EQ(transaction->get_CommandResponseCode(&code), S_OK);
  EXPECT_EQ(static_cast<int32_t>(result), -2);
  EXPECT_EQ(code, 0);
  // Destroying the record sends signal 3, so the exact list with signal 2 last had to be compared
  // before this.
  record.reset();
  EXPECT_EQ(Calls().back(), Signal(3));
}

TEST_F(RecordTimeouts, ElapsedTimesCrossTheWrapAndStartAtZero) {
  // From 0xFFFFFF00 the count wraps after 256 ms, so 1000 ms later it reads 744, yet the elapsed
  // time must still be 1000. A start of 0 must count as a real time, not as unset. Both runs reach
  // 60001 ms in total.
  for (uint32_t start : {0xFFFFFF00u, 0u}) {
    loop.SetTickCount(start);
    auto record = Record(CCommunicationObject::kConnect, nullptr);
    loop.AdvanceTime(1000);
    record->IsTimeOut(60000);
    EXPECT_FALSE(record->TimedOut) << start;
    loop.AdvanceTime(59001);
    record->IsTimeOut(60000);
    EXPECT_TRUE(record->TimedOut) << start;
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "ShowUserMessage(16,Communication Warning,ConnectRequest ID1 timed out!,<none>,,-1)",
                         "ShowUserMessage(16,Communication Warning,ConnectRequest ID1 timed out!,<none>,,-1)"}));
}

TEST_F(RecordTimeouts, WarningsByKind) {
  auto disconnect = Record(CCommunicationObject::kDisconnect, nullptr);
  // The argument decides whether the warning is shown; the record is marked as timed out either
  // way.
  disconnect->SetTimeOut(true);
  auto quiet = Record(CCommunicationObject::kConnect, nullptr);
  quiet->SetTimeOut(false);
  EXPECT_TRUE(quiet->TimedOut);
  CCommunicationObject bare;
  bare.SetTimeOut(true);  // no context: only the flags
  EXPECT_TRUE(bare.Finished);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "ShowUserMessage(16,Communication Warning,DisconnectRequest ID1 timed out!,<none>,,-1)"}));
  EXPECT_EQ(disconnect->KindText(), "Disconnect");
  auto async = std::make_unique<CCommunicationObject>();
  async->InitializeASync(nullptr, "A", CCommunicationObject::kTransaction, 0, nullptr);
  EXPECT_EQ(async->KindText(), "ASyncTrans");
}

// An instant reads as the local time that held at that instant, whenever it is read: a record made
// in summer keeps its summer offset when read in winter.
TEST(RecordStartTime, AnInstantReadsWithItsOwnOffset) {
  const char* before = std::getenv("TZ");
  // Copied because a later setenv may invalidate the pointer from getenv. The optional keeps an
  // unset variable apart from an empty one.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  struct Case {
    const char* zone;
    std::time_t instant;
    // Days since 1899-12-30, so 1970-01-01 is 25569. Two and a half days later gives 25571.5; the
    // CET rows add one hour in winter and two in summer.
    double oleDate;
  } cases[] = {
      {"UTC0", 0, 25569.0},
      {"UTC0", 2 * 86400 + 43200, 25571.5},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1767225600, 46023.0 + 1.0 / 24},  // 2026-01-01 00:00 UTC
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1782864000, 46204.0 + 2.0 / 24},  // 2026-07-01 00:00 UTC
  };
  for (const Case& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_NEAR(OleDateOf(c.instant), c.oleDate, 1e-9) << c.zone << " " << c.instant;
    CCommunicationObject record;
    record.StartSeconds = c.instant;
    EXPECT_EQ(record.StartTime(), OleDateOf(c.instant));
  }
  // The zone is process-wide, so it is put back for later tests. The loop uses EXPECT, so a failed
  // case still reaches this point.
  if (saved)
    ::setenv("TZ", saved->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
