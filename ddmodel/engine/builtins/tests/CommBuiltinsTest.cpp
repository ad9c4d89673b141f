// Communication built-ins of the built-in library against an engine with a scripted bridge.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/items/CDDMethod.h"

using namespace bridgetest;

namespace {

// Drives the communication built-ins against an engine whose bridge is scripted and records each
// bus call. A test sets handlings and a retry limit, scripts answers or failures, calls a built-in
// and then compares four traces: the answered code, the bus calls, the stop and retry flags, and
// the prompts shown to the user. The numbered send built-ins find a command by its number, the
// named ones by its name, while the bridge rules go by item id; that is why a command has both
// constants. Items must be added before the engine starts, and the library is created after that.
constexpr int32_t kReadNumber = 3;     // command 100 "ReadP": read, transaction 0
constexpr int32_t kWriteNumber = 4;    // command 101 "WriteP": write, transaction 0
constexpr int32_t kStatusNumber = 48;  // command 102 "MoreStatus": read, transactions 0 and 1
constexpr int32_t kReadId = 100;
constexpr int32_t kWriteId = 101;
constexpr int32_t kStatusId = 102;
// Without a number it is reached by name alone. Its transactions are declared as 2 and then 1, so
// a run in declaration order can be told from one in number order.
constexpr int32_t kTwoId = 103;  // "ReadTwo": read, transactions 2 and 1, no number

class CommBuiltinsTest : public ::testing::Test {
protected:
  // Ids and names must match the variables added in SetUp, because the commands refer to the
  // variables through these definitions.
  CDDDefinition P = Def(10, "P");
  CDDDefinition Q = Def(11, "Q");

  // The order matters: items first, then the start, then the library, which takes the engine's hub
  // as a plain pointer. ASSERT_TRUE ends the set-up if the start fails, so no test body runs on a
  // half-built engine.
  void SetUp() override {
    e.Add(Variable(10, "P", CDDCommonVariant(1)));
    e.Add(Variable(11, "Q", CDDCommonVariant(2)));
    e.Add(Command(kReadId, "ReadP", i_ddcoTRead, {{0, {}, {Ref(P)}}}, kReadNumber));
    e.Add(Command(kWriteId, "WriteP", i_ddcoTWrite, {{0, {Ref(P)}, {}}}, kWriteNumber));
    e.Add(Command(kStatusId, "MoreStatus", i_ddcoTRead, {{0, {}, {Ref(P)}}, {1, {}, {Ref(Q)}}}, kStatusNumber));
    e.Add(Command(kTwoId, "ReadTwo", i_ddcoTRead, {{2, {}, {Ref(Q)}}, {1, {}, {Ref(P)}}}));
    e.Add(CDDMethod(Def(30, "Running", i_ddoKMethodDef)));
    e.Carries(Def(kReadId, "ReadP", i_ddoKCommandDef), 0, true, {P});
    e.Carries(Def(kWriteId, "WriteP", i_ddoKCommandDef), 0, false, {P});
    ASSERT_TRUE(e.Start());
    e.SetFDTState(7);
    library = std::make_unique<CBuiltinLibrary>();
    const CDDDefinition method = Def(30, "Running", i_ddoKMethodDef);
    // The null object means that the method runs without a variable behind it.
    library->Initialize(DD_ACCESS_ONLINE, e.hub.get(), &method, nullptr);
  }
  // Drops the library while the engine and its hub still exist.
  void TearDown() override { library.reset(); }

  // The bus calls made: command name and transaction number.
  std::vector<std::string> BusCalls() const {
    // A call reads as name, slash, transaction, for example "MoreStatus/1"; the order is that of
    // the bus.
    std::vector<std::string> calls;
    for (const auto& call : e.bridge.calls) calls.push_back(call.command + "/" + std::to_string(call.transaction));
    return calls;
  }
  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const auto& m : e.gui.messages) prompts.push_back(m.prompt);
    return prompts;
  }
  // The transaction -1 makes the rule cover whichever transaction is run: the tests rely on it for
  // transaction 0 of ReadP and transaction 1 of MoreStatus. The rule stays in force, so repeated
  // sends get the same code again. The communication result keeps its default, which is success.
  void AnswerResponseCode(int32_t commandId, int32_t code) {
    FakeBridge::Answer answer;
    answer.responseCode = code;
    e.bridge.AddRule(commandId, -1, answer);
  }

  // Declared before the library, so it is destroyed after it.
  BridgeTestEngine e;
  std::unique_ptr<CBuiltinLibrary> library;
};

// ---- handling ----

TEST_F(CommBuiltinsTest, HandlingSettersAnswerTheirHandlingAndStoreTheFourHandlings) {
  CBuiltinLibrary& l = *library;
  EXPECT_EQ(l.SetCommStatus(0x40, i_ddbhRetry), i_ddbhRetry);
  EXPECT_EQ(l.SetCommStatusAlt(0x40, i_ddbhAbort), i_ddbhAbort);
  EXPECT_EQ(l.SetDeviceStatus(1, i_ddbhIgnore), i_ddbhIgnore);
  EXPECT_EQ(l.SetDeviceStatusAlt(1, i_ddbhRetry), i_ddbhRetry);
  EXPECT_EQ(l.SetRespCode(5, i_ddbhAbort), i_ddbhAbort);
  EXPECT_EQ(l.SetRespCodeAlt(5, i_ddbhRetry), i_ddbhRetry);
  EXPECT_EQ(l.SetXmtrCommStatus(1, i_ddbhRetry), i_ddbhRetry);
  EXPECT_EQ(l.SetXmtrDeviceStatus(1, i_ddbhAbort), i_ddbhAbort);
  EXPECT_EQ(l.SetXmtrRespCode(1, i_ddbhRetry), i_ddbhRetry);
  EXPECT_EQ(l.SetXmtrData(1, 2, i_ddbhAbort), i_ddbhAbort);
  EXPECT_EQ(l.SetXmtrAllData(i_ddbhRetry), i_ddbhRetry);
  // Only these four are kept.
  EXPECT_EQ(l.getAllRespCodeHandling(), i_ddbhIgnore);
  EXPECT_EQ(l.SetAllRespCode(i_ddbhRetry), i_ddbhRetry);
  EXPECT_EQ(l.SetXmtrAllRespCode(i_ddbhAbort), i_ddbhAbort);
  EXPECT_EQ(l.SetNoDevice(i_ddbhIgnore), i_ddbhIgnore);
  EXPECT_EQ(l.SetXmtrNoDevice(i_ddbhRetry), i_ddbhRetry);
  // The plain and the Xmtr value of each pair were set differently (Retry and Abort, Ignore and
  // Retry), so a setter that wrote to its counterpart would show here.
  EXPECT_EQ(l.getAllRespCodeHandling(), i_ddbhRetry);
  EXPECT_EQ(l.getXmtrAllRespCodeHandling(), i_ddbhAbort);
  EXPECT_EQ(l.getNoDeviceHandling(), i_ddbhIgnore);
  EXPECT_EQ(l.getXmtrNoDeviceHandling(), i_ddbhRetry);
  // The Alt forms have no store of their own: they overwrite what the plain forms set, Retry
  // becoming Abort and Ignore becoming Retry.
  EXPECT_EQ(l.SetAllRespCodeAlt(i_ddbhAbort), i_ddbhAbort);
  EXPECT_EQ(l.SetNoDeviceAlt(i_ddbhRetry), i_ddbhRetry);
  EXPECT_EQ(l.getAllRespCodeHandling(), i_ddbhAbort);
  EXPECT_EQ(l.getNoDeviceHandling(), i_ddbhRetry);
  // Choosing a handling is bookkeeping and causes no bus traffic.
  EXPECT_TRUE(BusCalls().empty());
}

TEST_F(CommBuiltinsTest, NumberOfRetriesChangesOnlyForNumbersNotBelowZero) {
  struct Case {
    int32_t given;
    int32_t after;
  };
  // The rows build on each other: -1 leaves the initial 3, 0 is accepted, -7 then leaves that 0,
  // and 5 replaces it.
  for (const Case& c : {Case{-1, 3}, Case{0, 0}, Case{-7, 0}, Case{5, 5}}) {
    EXPECT_EQ(library->SETNUMBEROFRETRIES(c.given), c.after) << c.given;
    EXPECT_EQ(library->getNumberOfRetries(), c.after);
  }
}

// ---- Send ----

struct SendCase {
  const char* name;
  int32_t handling;
  int32_t responseCode;
  // Independent of the response code: a send can succeed on the bus and still carry a code such as
  // 5.
  int32_t result;  // communication result the bridge leaves
  std::vector<std::string> calls;
  bool stops;
  // Expected GetCommAbortFlag, which in this table is set just where a response code led to
  // repeats.
  bool retryFlag;
};

class SendHandlingTest : public CommBuiltinsTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendHandlingTest, ResponseCodesAreHandledAsTheMethodAsked) {
  const SendCase& c = GetParam();
  library->SetAllRespCode(c.handling);
  // The limit counts repeats, not sends: 2 allows one first send and two more, the three calls of
  // kThrice.
  library->SETNUMBEROFRETRIES(2);
  FakeBridge::Answer answer;
  answer.responseCode = c.responseCode;
  answer.result = c.result;
  // Keeps the bridge's success flag in step with the result, so no case describes a contradictory
  // answer.
  answer.ok = c.result == BI_SUCCESS;
  e.bridge.AddRule(kReadId, -1, answer);
  // A marker text: Send takes the status by reference, and the check below shows that it leaves it
  // alone.
  CStrPP status("untouched");
  EXPECT_EQ(library->Send(kReadNumber, status), c.result);
  EXPECT_EQ(library->GetResult(), c.result);
  EXPECT_EQ(BusCalls(), c.calls);
  // Abort stops the run. Used-up retries do not stop it here; they set the retry flag instead.
  EXPECT_EQ(library->GetStopFlag(), c.stops);
  EXPECT_EQ(library->GetCommAbortFlag(), c.retryFlag);
  EXPECT_EQ(status.str(), "untouched");
  EXPECT_TRUE(e.gui.messages.empty());
}

const std::vector<std::string> kOnce = {"ReadP/0"};
const std::vector<std::string> kThrice = {"ReadP/0", "ReadP/0", "ReadP/0"};

// "ignored", "aborted" and "retried" share code 5 and differ in the handling alone;
// "retryWithoutCode" shows that code 0 never triggers a repeat. The name becomes the test's
// suffix, so it must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, SendHandlingTest,
                         ::testing::Values(SendCase{"plain", i_ddbhIgnore, 0, BI_SUCCESS, kOnce, false, false},
                                           SendCase{"ignored", i_ddbhIgnore, 5, BI_SUCCESS, kOnce, false, false},
                                           SendCase{"failed", i_ddbhIgnore, 0, BI_COMM_ERR, kOnce, false, false},
                                           SendCase{"aborted", i_ddbhAbort, 5, BI_SUCCESS, kOnce, true, false},
                                           SendCase{"retried", i_ddbhRetry, 5, BI_SUCCESS, kThrice, false, true},
                                           SendCase{"retryWithoutCode", i_ddbhRetry, 0, BI_SUCCESS, kOnce, false,
                                                    false}),
                         [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST_F(CommBuiltinsTest, ARetriedSendDoesNotMakeLaterSendsRepeat) {
  library->SetAllRespCode(i_ddbhRetry);
  library->SETNUMBEROFRETRIES(2);
  // Applies to the read command alone; the write below gets the bridge's default answer.
  AnswerResponseCode(kReadId, 5);
  EXPECT_EQ(library->SendCommand(kReadNumber), BI_SUCCESS);
  EXPECT_TRUE(library->GetCommAbortFlag());

  // The write that follows is answered without a response code: it goes out once.
  EXPECT_EQ(library->SendCommand(kWriteNumber), BI_SUCCESS);
  EXPECT_EQ(BusCalls(), (std::vector<std::string>{"ReadP/0", "ReadP/0", "ReadP/0", "WriteP/0"}));
  // The flag describes the latest send, so a send without repeats clears it.
  EXPECT_FALSE(library->GetCommAbortFlag());
  EXPECT_FALSE(library->GetStopFlag());
}

TEST_F(CommBuiltinsTest, SendOfAnUnknownCommandNumberStopsTheRun) {
  // Puts one entry in the abort list, so that the count of 0 below proves that the list was
  // emptied.
  EXPECT_TRUE(library->AddAbortMethod(CStrPP("Running")));
  // A value that differs from the expected answer: Send returns BI_ERROR, yet the stored result
  // keeps BI_COMM_ERR because nothing was sent.
  library->SetResult(BI_COMM_ERR);
  CStrPP status;
  EXPECT_EQ(library->Send(77, status), BI_ERROR);
  EXPECT_EQ(library->GetResult(), BI_COMM_ERR);
  EXPECT_EQ(Prompts(), (std::vector<std::string>{"DD Syntax Error: Command \"77\" not found!"}));
  EXPECT_EQ(e.gui.messages[0].delay, 600);
  EXPECT_TRUE(library->GetStopFlag());
  EXPECT_EQ(library->GetAbortMethods()->getCount(), 0);
  EXPECT_TRUE(BusCalls().empty());
}

TEST_F(CommBuiltinsTest, SendTransRunsTheGivenTransaction) {
  // Transaction 1 goes first, so a built-in that ignored its argument and took the first
  // transaction would fail.
  EXPECT_EQ(library->SendCommandTrans(kStatusNumber, 1), BI_SUCCESS);
  CStrPP status;
  EXPECT_EQ(library->SendTrans(kStatusNumber, 0, status), BI_SUCCESS);
  EXPECT_EQ(BusCalls(), (std::vector<std::string>{"MoreStatus/1", "MoreStatus/0"}));
  // A transaction the command does not have is not sent and fails.
  EXPECT_NE(library->SendTrans(kStatusNumber, 9, status), BI_SUCCESS);
  // Unlike an unknown command number, an unknown transaction does change the stored result.
  EXPECT_NE(library->GetResult(), BI_SUCCESS);
  EXPECT_EQ(BusCalls().size(), 2u);
}

// ---- more status ----

TEST_F(CommBuiltinsTest, ExtSendCommandAsksForMoreStatusOnlyWhenTheStatusSaysSo) {
  struct Case {
    std::string status;
    std::vector<std::string> calls;
    bool zeroed;
  };
  // The status passed in decides, by its third byte: a shorter text or 0x0F asks for nothing,
  // while 0x10 and 0xF0 have a bit in the upper half and lead to MoreStatus/1. Where char is
  // signed, 0xF0 is negative, so the last row also guards the comparison against sign errors.
  const Case cases[] = {
      {"", {"ReadP/0"}, true},
      {"ab", {"ReadP/0"}, true},
      {"ab\x0F", {"ReadP/0"}, true},
      {"ab\x10", {"ReadP/0", "MoreStatus/1"}, false},
      {"ab\xF0xyz", {"ReadP/0", "MoreStatus/1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    e.bridge.calls.clear();
    CStrPP status(c.status.c_str());
    CStrPP moreStatus("more");
    CStrPP moreData("data!");
    EXPECT_EQ(library->ExtSendCommand(kReadNumber, status, moreStatus, moreData), BI_SUCCESS);
    EXPECT_EQ(BusCalls(), c.calls);
    // Without more status the two texts are overwritten with zero bytes at their own lengths, 4
    // for "more" and 5 for "data!", not shortened to empty.
    EXPECT_EQ(moreStatus.str(), c.zeroed ? std::string(4, '\0') : std::string("more"));
    EXPECT_EQ(moreData.str(), c.zeroed ? std::string(5, '\0') : std::string("data!"));
  }
}

TEST_F(CommBuiltinsTest, ExtSendCommandTransAnswersAFailedSendAsItIs) {
  e.bridge.FailNext(BI_NO_DEVICE);
  // This status would ask for more status after a successful send. The failure comes first, so
  // there is neither a second call nor any zeroing.
  CStrPP status("ab\x10");
  CStrPP moreStatus("more");
  CStrPP moreData("data");
  EXPECT_EQ(library->ExtSendCommandTrans(kStatusNumber, 0, status, moreStatus, moreData), BI_NO_DEVICE);
  EXPECT_EQ(BusCalls(), (std::vector<std::string>{"MoreStatus/0"}));
  EXPECT_EQ(moreStatus.str(), "more");
  EXPECT_EQ(moreData.str(), "data");
}

TEST_F(CommBuiltinsTest, GetMoreStatusRunsTransactionOneAndStopsWhenRetriesAreUsedUp) {
  CStrPP moreStatus, moreData;
  EXPECT_EQ(library->GetMoreStatus(moreStatus, moreData), BI_SUCCESS);
  EXPECT_EQ(BusCalls(), (std::vector<std::string>{"MoreStatus/1"}));
  EXPECT_FALSE(library->GetStopFlag());

  library->SetAllRespCode(i_ddbhRetry);
  // One repeat is allowed, hence two calls of transaction 1. When the code is still there after
  // that, the run stops, whereas Send with used-up retries lets it go on.
  library->SETNUMBEROFRETRIES(1);
  AnswerResponseCode(kStatusId, 9);
  e.bridge.calls.clear();
  EXPECT_EQ(library->GetMoreStatus(moreStatus, moreData), BI_SUCCESS);
  EXPECT_EQ(BusCalls(), (std::vector<std::string>{"MoreStatus/1", "MoreStatus/1"}));
  EXPECT_TRUE(library->GetStopFlag());
}

// ---- commands by name ----

TEST_F(CommBuiltinsTest, ReadAndWriteCommandRunEveryTransactionOfACommandOfTheirOperation) {
  // ReadTwo declares 2 before 1 but goes out as 1, then 2.
  library->ReadCommand(CStrPP("ReadTwo"));
  library->WriteCommand(CStrPP("WriteP"));
  EXPECT_EQ(BusCalls(), (std::vector<std::string>{"ReadTwo/1", "ReadTwo/2", "WriteP/0"}));
  EXPECT_FALSE(library->GetStopFlag());
  EXPECT_TRUE(e.gui.messages.empty());

  // A failed transaction stops the run, the next one still goes out; nothing is retried.
  library->SetAllRespCode(i_ddbhRetry);
  e.bridge.calls.clear();
  // Three failures for two transactions: a repeat would fail as well and would appear as an extra
  // call.
  e.bridge.FailNext(BI_COMM_ERR, 3);
  library->ReadCommand(CStrPP("ReadTwo"));
  EXPECT_EQ(BusCalls(), (std::vector<std::string>{"ReadTwo/1", "ReadTwo/2"}));
  EXPECT_TRUE(library->GetStopFlag());
  // The named commands show a failure through the stop flag; the stored result stays as it was.
  EXPECT_EQ(library->GetResult(), BI_SUCCESS);
}

TEST_F(CommBuiltinsTest, CommandsByNameThatCannotBeSentAreReported) {
  struct Case {
    bool read;
    const char* name;
    const char* prompt;
  };
  // A name that is missing altogether is worded differently for read and write, while a name that
  // belongs to a variable gives both the same text.
  const Case cases[] = {
      {true, "WriteP", "Wrong Command operation type !!!"},
      {false, "ReadP", "Wrong Command operation type !!!"},
      {true, "Nothing", "DD Syntax Error: Method \"Nothing\" not in list!"},
      {false, "Nothing", "Command not found."},
      {true, "P", "DD Syntax Error: Method \"P\" not in list!"},
      {false, "P", "DD Syntax Error: Method \"P\" not in list!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.gui.messages.clear();
    if (c.read)
      library->ReadCommand(CStrPP(c.name));
    else
      library->WriteCommand(CStrPP(c.name));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{c.prompt}));
    // These reports have delay -1 and leave the run going, in contrast to the unknown number,
    // which is reported with 600 and stops it.
    EXPECT_EQ(e.gui.messages[0].delay, -1);
  }
  EXPECT_TRUE(BusCalls().empty());
  EXPECT_FALSE(library->GetStopFlag());
}

}  // namespace
