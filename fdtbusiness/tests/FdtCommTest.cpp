// The FDT communication queue on the virtual-clock loop with a scripted frame channel.

#include <gtest/gtest.h>

#include "fdtbusiness/comm/FdtComm.h"
#include "fdtbusiness/tests/BusinessFakes.h"

namespace {

using businesstest::FakeBusinessObject;
using businesstest::FakeCommClient;
using businesstest::ScriptedChannel;
using kv::ComPtr;
using kv::fdtbusiness::clsFDTComm;
using Mode = ScriptedChannel::Mode;
using Strings = std::vector<std::string>;

// REF1 is the reference that the queue must hold before a transaction may go to the channel; the
// abort test names the same reference.
const std::string kConnectAnswer = "<FDT><ConnectResponse communicationReference=\"REF1\"/></FDT>";

// Requests go from the queue to the scripted channel. Answers come back through the business
// object, whose sink is the queue, and the queue passes them to the client. The loop is declared
// first, so it is destroyed last, after the channel and the queue that were given it.
struct QueueRig {
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  ComPtr<ScriptedChannel> channel = kv::MakeCom<ScriptedChannel>(loop);
  ComPtr<FakeBusinessObject> business = kv::MakeCom<FakeBusinessObject>();
  ComPtr<FakeCommClient> client = kv::MakeCom<FakeCommClient>();
  ComPtr<clsFDTComm> queue = kv::MakeCom<clsFDTComm>(&loop);

  QueueRig() {
    queue->SetCommunicationDTM(channel.Get());
    queue->SetDtmObject(business.Get());
    business->sink = queue.Get();
  }
  // The queue was given the business object and the business object points back to the queue. The
  // link back is cut here, before the members are destroyed.
  ~QueueRig() { business->sink = nullptr; }

  // Scripts the answer for this invoke identifier first, then queues the request; a test calls Run
  // before it looks at the effect. A failing ASSERT in a helper ends the helper, not the test that
  // called it.
  void Connect(const std::string& id = "C") {
    channel->scriptFor[id] = {Mode::Later, kConnectAnswer};
    VARIANT_BOOL taken = VARIANT_FALSE;
    ASSERT_EQ(queue->ConnectRequest(client.Get(), id, "any protocol", "<connect/>", &taken), S_OK);
    EXPECT_EQ(taken, VARIANT_TRUE);
  }
  void Transaction(const std::string& id, Mode mode = Mode::Later, const std::string& answer = "<answer/>") {
    // The script is filed under the identifier that the channel will see. The queue takes a
    // leading "PSD-" off, so "PSD-42" is scripted as "42", while "XPSD-8" keeps its whole text
    // because rfind with position 0 matches at the start alone.
    channel->scriptFor[id.rfind("PSD-", 0) == 0 ? id.substr(4) : id] = {mode, answer};
    VARIANT_BOOL taken = VARIANT_FALSE;
    ASSERT_EQ(queue->TransactionRequest(id, "<read " + id + "/>", &taken), S_OK);
    EXPECT_EQ(taken, VARIANT_TRUE);
  }
  void Run() { loop.RunPending(); }
};

// Both transactions are queued while the connect is still unanswered, and a single Run carries the
// three requests through: each answer releases the next request.
TEST(FdtCommTest, RequestsLeaveOneAtATimeInOrderAndAnswersReachTheClient) {
  QueueRig rig;
  rig.Connect();
  rig.Transaction("T1");
  rig.Transaction("T2");
  rig.Run();
  // The channel gets this protocol identifier although Connect passed the text "any protocol": the
  // caller's text does not reach the frame.
  EXPECT_EQ(rig.channel->requests,
            (Strings{"Connect(C,036D1499-387B-11D4-86E1-00E0987270B9)", "Transaction(T1)", "Transaction(T2)"}));
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)", "Transaction(T2)"}));
  // The frame answers the business object, which is the callback of every connect request.
  EXPECT_EQ(rig.channel->callback.Get(), static_cast<IFdtCommunicationEvents*>(rig.business.Get()));
  EXPECT_EQ(rig.queue->CommunicationReference(), "REF1");
  // With the last answer delivered, no job may stay behind, neither waiting nor pending, or it
  // would block later requests.
  EXPECT_EQ(rig.queue->QueuedJobs(), 0u);
  EXPECT_EQ(rig.queue->PendingJob(), nullptr);
}

TEST(FdtCommTest, TheSecondRequestWaitsForTheAnswerToTheFirst) {
  QueueRig rig;
  rig.Connect();
  rig.Run();
  rig.Transaction("T1", Mode::Never);
  rig.Transaction("T2");
  rig.Run();
  // The two requests are the connect and T1. T2 stays queued because T1 is pending, and Run
  // returns although T1's answer has not come.
  EXPECT_EQ(rig.channel->requests.size(), 2u);
  EXPECT_EQ(rig.queue->PendingJob()->InvokeID, "T1");
  // The first argument is the kind of answer, as its uses in these tests show: 1 for a connect, 2
  // for a disconnect, 3 for a transaction.
  rig.channel->AnswerNow(3, "T1", "<late/>");
  rig.Run();
  EXPECT_EQ(rig.channel->requests.back(), "Transaction(T2)");
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)", "Transaction(T2)"}));
}

// With Mode::InCall the channel answers before its request call has returned, so the answer meets
// a queue that is still sending. It must neither be lost nor upset the order: the connect answer
// comes first, then T1's.
TEST(FdtCommTest, AnswersInsideTheRequestCallAreTreatedLater) {
  QueueRig rig;
  rig.channel->scriptFor["C"] = {Mode::InCall, kConnectAnswer};
  VARIANT_BOOL taken;
  ASSERT_EQ(rig.queue->ConnectRequest(rig.client.Get(), "C", "", "<connect/>", &taken), S_OK);
  rig.Transaction("T1", Mode::InCall, "<in call/>");
  rig.Run();
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)"}));
  EXPECT_EQ(rig.client->documents.back(), "<in call/>");
}

// Without a connection a transaction is kept, not failed. After the first Run it still counts as
// one queued job, and the later connect goes ahead of it.
TEST(FdtCommTest, RequestsQueuedBeforeTheConnectWaitForIt) {
  QueueRig rig;
  rig.Transaction("T1");
  rig.Run();
  EXPECT_TRUE(rig.channel->requests.empty());
  EXPECT_EQ(rig.queue->QueuedJobs(), 1u);
  rig.Connect();
  rig.Run();
  EXPECT_EQ(rig.channel->requests, (Strings{"Connect(C,036D1499-387B-11D4-86E1-00E0987270B9)", "Transaction(T1)"}));
}

// The check state of the client decides which jobs may leave. Jobs that may not leave keep their
// place and go in their old order once the state allows it.
TEST(FdtCommTest, ConnectAndDirectoryReadsOvertakeQueuedTransactions) {
  QueueRig rig;
  rig.client->checkState = kv::fdtbusiness::ccsConnecting;
  rig.Transaction("T1");
  rig.Connect();
  rig.Run();
  // While connecting only the connect request goes.
  EXPECT_EQ(rig.channel->requests, (Strings{"Connect(C,036D1499-387B-11D4-86E1-00E0987270B9)"}));
  // While the directory is read only directory reads go, under the identifier without prefix.
  rig.client->checkState = kv::fdtbusiness::ccsCheckRequest;
  // The prefix marks a directory read. It overtakes T1, which was queued earlier, and both the
  // channel and the client know it as "42".
  rig.Transaction("PSD-42");
  rig.Run();
  EXPECT_EQ(rig.channel->requests.back(), "Transaction(42)");
  EXPECT_EQ(rig.client->answers.back(), "Transaction(42)");
  // A prefix in another case or later in the text is an ordinary identifier.
  rig.Transaction("psd-7");
  rig.Transaction("XPSD-8");
  rig.Run();
  // Still the connect and "42": "psd-7" and "XPSD-8" now wait behind T1 like other transactions.
  EXPECT_EQ(rig.channel->requests.size(), 2u);
  rig.client->checkState = kv::fdtbusiness::ccsChecked;
  rig.Transaction("T2");
  rig.Run();
  EXPECT_EQ(rig.channel->requests,
            (Strings{"Connect(C,036D1499-387B-11D4-86E1-00E0987270B9)", "Transaction(42)", "Transaction(T1)",
                     "Transaction(psd-7)", "Transaction(XPSD-8)", "Transaction(T2)"}));
}

TEST(FdtCommTest, FailureAnswersAreByteExactDocuments) {
  // The tag contains angle brackets, PT<1>, and has to be escaped in the attribute, or the
  // document would not be well-formed XML.
  const std::string head =
      "<?xml version=\"1.0\"?>\r\n<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
      "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n<fdt:CommunicationError communicationError=\"unknownError\" "
      "tag=\"PT&lt;1&gt;\" errorCode=\"";
  // A refused call gives the code FFFFFFFF and the plain text. A raised error gives its own code,
  // 80041234, and its description is appended after " : ".
  struct Case {
    Mode mode;
    std::string expected;
  } cases[] = {
      {Mode::Refuse, head + "FFFFFFFF\" descriptor=\"Transaction Request Failed\"/></FDT>"},
      {Mode::Raise, head + "80041234\" descriptor=\"Transaction Request Failed : broken link\"/></FDT>"},
  };
  for (const Case& c : cases) {
    QueueRig rig;
    rig.Connect();
    rig.Transaction("T1", c.mode);
    rig.Transaction("T2");
    rig.Run();
    // The failed request is answered like any other, with an error document in place of the
    // device's, so the client is not left waiting and T2 still goes.
    ASSERT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)", "Transaction(T2)"}));
    // Index 0 holds the connect answer, so index 1 is T1's.
    EXPECT_EQ(rig.client->documents[1], c.expected);
  }
}

// A connect answer without a reference ends the wait for the connection but leaves the reference
// empty. T1 is then answered by the queue itself with FFFFFFFE, which is -2 in 32 bits, and the
// connect stays the one request the channel saw.
TEST(FdtCommTest, ATransactionWithoutReferenceIsAnsweredWithoutCallingTheFrame) {
  QueueRig rig;
  rig.channel->scriptFor["C"] = {Mode::Later, "<FDT><ConnectResponse/></FDT>"};
  VARIANT_BOOL taken;
  ASSERT_EQ(rig.queue->ConnectRequest(rig.client.Get(), "C", "", "<connect/>", &taken), S_OK);
  rig.Transaction("T1");
  rig.Run();
  EXPECT_EQ(rig.channel->requests.size(), 1u);
  ASSERT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)"}));
  EXPECT_NE(rig.client->documents[1].find("errorCode=\"FFFFFFFE\" descriptor=\"Cannot communicate with the "
                                          "communication DTM. The communication reference is empty.\""),
            std::string::npos);
}

// An answer counts when its identifier is that of the pending job. T1 is already finished and X
// was never sent, so both are dropped and T2 stays pending until its own answer arrives.
TEST(FdtCommTest, LateAndDuplicateAnswersAreDroppedWithoutEndingThePendingRequest) {
  QueueRig rig;
  rig.Connect();
  rig.Transaction("T1");
  rig.Run();
  rig.Transaction("T2", Mode::Never);
  rig.Run();
  rig.channel->AnswerNow(3, "T1", "<duplicate/>");
  rig.channel->AnswerNow(3, "X", "<stranger/>");
  rig.Run();
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)"}));
  ASSERT_NE(rig.queue->PendingJob(), nullptr);
  EXPECT_EQ(rig.queue->PendingJob()->InvokeID, "T2");
  rig.channel->AnswerNow(3, "T2", "<mine/>");
  rig.Run();
  EXPECT_EQ(rig.client->answers.back(), "Transaction(T2)");
  EXPECT_EQ(rig.queue->PendingJob(), nullptr);
}

// Connect and disconnect answers the queue is not waiting for (invoke identifiers it never sent,
// or an answer of the other kind) neither open nor close the connection, and reach no client.
TEST(FdtCommTest, StrayConnectAndDisconnectAnswersLeaveTheConnection) {
  QueueRig rig;
  rig.Connect();
  rig.Run();
  ASSERT_EQ(rig.queue->CommunicationReference(), "REF1");
  // Were this answer taken, the reference would change from REF1 to REF2; taking the disconnect
  // answer after it would end the connection.
  rig.channel->AnswerNow(1, "NEVER", "<FDT><ConnectResponse communicationReference=\"REF2\"/></FDT>");
  rig.channel->AnswerNow(2, "NEVER2", "<FDT><DisconnectResponse/></FDT>");
  rig.Transaction("T1", Mode::Never);
  rig.Run();
  rig.channel->AnswerNow(2, "T1", "<FDT><DisconnectResponse/></FDT>");  // the pending id, another kind
  rig.Run();
  EXPECT_EQ(rig.queue->CommunicationReference(), "REF1");
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)"}));
  ASSERT_NE(rig.queue->PendingJob(), nullptr);
  // An answer with the right identifier and the right kind still ends T1, so the strays have not
  // damaged the pending job.
  rig.channel->AnswerNow(3, "T1", "<mine/>");
  rig.Transaction("T2");
  rig.Run();
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)", "Transaction(T2)"}));
}

// Once the client reports a wrong device, T1 gets an error document. The disconnect must still
// reach the channel, since the connection has to be closed even then.
TEST(FdtCommTest, AWrongDeviceAnswersEveryQueuedRequestButDisconnects) {
  QueueRig rig;
  rig.Connect();
  rig.Run();
  rig.client->checkState = kv::fdtbusiness::ccsWrongDevice;
  rig.Transaction("T1");
  VARIANT_BOOL taken;
  ASSERT_EQ(rig.queue->DisconnectRequest("D", "<disconnect/>", &taken), S_OK);
  rig.Run();
  EXPECT_EQ(rig.channel->requests.back(), "Disconnect(D)");
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)", "Disconnect(D)"}));
  EXPECT_NE(rig.client->documents[1].find("errorCode=\"FFFFFFFF\" descriptor=\"Wrong Device. Identcheck Failed\""),
            std::string::npos);
}

TEST(FdtCommTest, AbortDropsTheQueueAndTellsTheClient) {
  QueueRig rig;
  rig.Connect();
  rig.Run();
  rig.Transaction("T1", Mode::Never);
  rig.Transaction("T2");
  rig.Run();
  // The abort comes in through the business object, which is the channel's callback, and reaches
  // the queue as its sink.
  ASSERT_EQ(rig.business->OnAbort("REF1"), S_OK);
  rig.Run();
  EXPECT_EQ(rig.queue->QueuedJobs(), 0u);
  EXPECT_EQ(rig.queue->PendingJob(), nullptr);
  EXPECT_EQ(rig.queue->CommunicationReference(), "");
  // Neither the pending T1 nor the queued T2 is answered one by one; the abort notice stands for
  // both.
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Abort(REF1)"}));
}

TEST(FdtCommTest, DeleteJobLetsTheNextRequestGo) {
  QueueRig rig;
  rig.Connect();
  rig.Run();
  rig.Transaction("T1", Mode::Never);
  rig.Transaction("T2", Mode::Never);
  rig.Transaction("T3");
  rig.Run();
  rig.queue->DeleteJob("T2");  // another one than the pending request: only removed
  rig.Run();
  EXPECT_EQ(rig.channel->requests.back(), "Transaction(T1)");
  // T1 is the pending request, so deleting it also ends the wait for its answer. T3 follows
  // directly, because T2 was removed before it could be sent.
  rig.queue->DeleteJob("T1");
  rig.Run();
  EXPECT_EQ(rig.channel->requests.back(), "Transaction(T3)");
  EXPECT_EQ(rig.client->answers.back(), "Transaction(T3)");
}

// The handler throws for both transactions. The queue must have finished with T1 by then, or T2
// would never be sent.
TEST(FdtCommTest, AFailingClientCallbackDoesNotStopTheQueue) {
  QueueRig rig;
  rig.client->onAnswer = [](const std::string& kind, const std::string&, const std::string&) {
    if (kind == "Transaction") throw std::runtime_error("client broke");
    return S_OK;
  };
  rig.Connect();
  rig.Transaction("T1");
  rig.Transaction("T2");
  rig.Run();
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(T1)", "Transaction(T2)"}));
}

// The handler queues a new request while the queue is still delivering the connect answer. One Run
// is enough to send it and to deliver its answer.
TEST(FdtCommTest, AClientMaySendFromItsAnswerHandler) {
  QueueRig rig;
  rig.client->onAnswer = [&](const std::string& kind, const std::string&, const std::string&) {
    if (kind == "Connect") rig.Transaction("IDENT");
    return S_OK;
  };
  rig.Connect();
  rig.Run();
  EXPECT_EQ(rig.client->answers, (Strings{"Connect(C)", "Transaction(IDENT)"}));
}

TEST(FdtCommTest, OnlyTheCommunicationWrapperMayConnect) {
  QueueRig rig;
  VARIANT_BOOL taken = VARIANT_FALSE;
  // The business object is a valid COM object but not a communication client. The call fails and
  // leaves no job behind.
  EXPECT_TRUE(FAILED(rig.queue->ConnectRequest(rig.business.Get(), "C", "", "<connect/>", &taken)));
  EXPECT_EQ(rig.queue->QueuedJobs(), 0u);
}

// A missing attribute, an error document and a text that is no XML give the same empty reference,
// so a caller cannot tell them apart by the result.
TEST(FdtCommTest, TheConnectAnswerGivesTheReference) {
  EXPECT_EQ(clsFDTComm::ParseConnectResponse(kConnectAnswer), "REF1");
  EXPECT_EQ(clsFDTComm::ParseConnectResponse("<FDT><ConnectResponse/></FDT>"), "");
  EXPECT_EQ(clsFDTComm::ParseConnectResponse("<FDT><fdt:CommunicationError/></FDT>"), "");
  EXPECT_EQ(clsFDTComm::ParseConnectResponse("not xml"), "");
}

}  // namespace
