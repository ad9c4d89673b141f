// SDK clients in the FDT communication queue: the communication servers, their read and write
// documents and answers, exclusive communication with its hold-back, release, resume order and
// time-out, cancellation, detaching and termination.

#include <gtest/gtest.h>

#include "fdtbusiness/comm/FdtComm.h"
#include "fdtbusiness/comm/SdkCommServer.h"
#include "fdtbusiness/tests/BusinessFakes.h"
#include "fdtbusiness/tests/WrapperRig.h"
#include "platform/loop/Fiber.h"
#include "platform/sdk/tests/SdkFakes.h"

namespace {

using businesstest::FakeBusinessObject;
using businesstest::FakeCommClient;
using businesstest::ScriptedChannel;
using businesstest::WrapperRig;
using kv::ComPtr;
using kv::MakeCom;
using kv::fdtbusiness::clsFDTComm;
using kv::sdktest::FakeProtocolData;
using kv::sdktest::RecordingAsyncStatus;
using Mode = ScriptedChannel::Mode;
using Strings = std::vector<std::string>;
using Statuses = std::vector<int32_t>;

// The SDK module's side of a server: records the server's notices.
class RecordingSdkClient final : public kv::ComObject<RecordingSdkClient, ISDKCommClient> {
public:
  // Keeps the notices in the order in which they came, so a test can check both that one was sent
  // and that none was.
  Strings calls;
  HRESULT OnCommServerReleased() override {
    calls.push_back("OnCommServerReleased");
    return S_OK;
  }
  HRESULT OnPreparedToReleaseCommServer() override {
    calls.push_back("OnPreparedToReleaseCommServer");
    return S_OK;
  }
};

// A value that is no array gives no bytes, so a result that was never set and an empty array
// compare as equal in these tests.
std::vector<uint8_t> Bytes(const Variant& value) {
  if (!value.IsArray()) return {};
  return {value.Array().Bytes().begin(), value.Array().Bytes().end()};
}

// Type 0 asks for a read and type 1 for a write, as the documents built from them below show. The
// data matter for a write; a read leaves them empty.
ComPtr<FakeProtocolData> Protocol(int32_t type, int32_t slot, int32_t index, std::vector<uint8_t> data = {}) {
  auto protocol = MakeCom<FakeProtocolData>();
  protocol->protocolType = type;
  protocol->slot = slot;
  protocol->index = index;
  protocol->data = Variant(SafeArray::FromBytes(data));
  return protocol;
}

// The server receives its protocol data as an object inside a variant. A variant holding a plain
// number is refused as a wrong protocol object.
Variant AsVariant(FakeProtocolData* protocol) { return Variant(static_cast<IUnknown*>(protocol)); }

// The queue with a scripted channel, connected for the main client.
struct QueueRig {
  // The loop comes first so that it outlives the channel and the queue, which were both given it.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  ComPtr<ScriptedChannel> channel = MakeCom<ScriptedChannel>(loop);
  ComPtr<FakeBusinessObject> business = MakeCom<FakeBusinessObject>();
  ComPtr<FakeCommClient> client = MakeCom<FakeCommClient>();
  ComPtr<clsFDTComm> queue = MakeCom<clsFDTComm>(&loop);

  QueueRig() {
    queue->SetCommunicationDTM(channel.Get());
    queue->SetDtmObject(business.Get());
    business->sink = queue.Get();
    channel->scriptFor["C"] = {Mode::Later, "<FDT><ConnectResponse communicationReference=\"REF1\"/></FDT>"};
    VARIANT_BOOL taken = VARIANT_FALSE;
    // EXPECT and not ASSERT: a failing ASSERT returns from the function, which a constructor does
    // not allow.
    EXPECT_EQ(queue->ConnectRequest(client.Get(), "C", "", "<connect/>", &taken), S_OK);
    loop.RunPending();
    // The connect is wiped from the records, so the tests below count from zero: one entry in
    // requests is the first request made after the connection.
    channel->requests.clear();
    channel->documents.clear();
    client->answers.clear();
  }
  ~QueueRig() { business->sink = nullptr; }

  ComPtr<ISDKCommServer> Server() {
    // Each call hands over a new server, and the caller's pointer keeps it referenced. EXPECT is
    // used because the function returns a value.
    ComPtr<ISDKCommServer> server;
    EXPECT_EQ(queue->CreateCommServer(server.ReleaseAndGetAddressOf()), S_OK);
    return server;
  }
  void MainTransaction(const std::string& id) {
    // The main client's answers are scripted by identifier. Those for SDK requests go into the
    // channel's script list, as the test does not choose their identifiers.
    channel->scriptFor[id] = {Mode::Later, "<answer/>"};
    VARIANT_BOOL taken = VARIANT_FALSE;
    ASSERT_EQ(queue->TransactionRequest(id, "<read " + id + "/>", &taken), S_OK);
  }
  void Run() { loop.RunPending(); }
  // Attaches a client to the server and obtains exclusive communication for it.
  void AttachAndHold(ISDKCommServer* server, ISDKCommClient* sdkClient) {
    ASSERT_EQ(server->Attach(sdkClient), S_OK);
    auto grant = MakeCom<RecordingAsyncStatus>();
    // The request is answered through the status object once the loop has run, not by the return
    // value, which just says that it was accepted.
    ASSERT_EQ(server->RequestExclusive(grant.Get()), S_OK);
    Run();
    // The status numbers as these tests show them: 2 is accepted and waiting, 5 is finished, -1 is
    // failed; 3 is set by a client that cancels, and 4 is the reply to a cancelled request for
    // exclusive communication.
    ASSERT_EQ(grant->status, 5);
  }
};

// Three data bytes and no errorCode attribute. The missing attribute matters for the error code
// that the read test expects.
const std::string kReadAnswer = "<FDT><ReadResponse><fdt:CommunicationData byteArray=\"0A0B0C\"/></ReadResponse></FDT>";

TEST(SdkCommTest, EachCallMakesAListedServer) {
  QueueRig rig;
  ComPtr<ISDKCommServer> a = rig.Server(), b = rig.Server();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  // A server is listed from its creation, before any client attaches to it.
  EXPECT_EQ(rig.queue->CommServerCount(), 2u);
  auto* first = static_cast<kv::fdtbusiness::clsSDKCommServ*>(a.Get());
  auto* second = static_cast<kv::fdtbusiness::clsSDKCommServ*>(b.Get());
  EXPECT_NE(first->Identifier(), second->Identifier());
  // 36 characters is the length of a GUID text without braces: 32 digits and 4 hyphens. The
  // identifier tells the queue which server owns exclusive communication, so two servers must not
  // share one.
  EXPECT_EQ(first->Identifier().size(), 36u);
}

TEST(SdkCommTest, ReadAnswerFillsTheProtocolData) {
  QueueRig rig;
  ComPtr<ISDKCommServer> server = rig.Server();
  rig.channel->scripts.push_back({Mode::Later, kReadAnswer});
  auto status = MakeCom<RecordingAsyncStatus>();
  auto protocol = Protocol(0, 1, 13);
  ASSERT_EQ(server->AsynchronousTransaction(status.Get(), AsVariant(protocol.Get())), S_OK);
  // The call returns with the request merely queued. The protocol data are filled later, so a
  // client has to wait for status 5 before it reads them.
  EXPECT_EQ(status->statusHistory, (Statuses{2}));
  rig.Run();
  ASSERT_EQ(rig.channel->documents.size(), 1u);
  // The communication reference comes from the rig's connect; the client gives slot and index
  // alone.
  EXPECT_EQ(rig.channel->documents[0],
            "<?xml version=\"1.0\"?>\r\n<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
            "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n<ReadRequest slot=\"1\" index=\"13\" "
            "communicationReference=\"REF1\"/>\r\n</FDT>");
  EXPECT_EQ(status->statusHistory, (Statuses{2, 5}));
  EXPECT_EQ(Bytes(protocol->responseData), (std::vector<uint8_t>{0x0A, 0x0B, 0x0C}));
  // A read response without errorCode attribute gives the bytes of the text "-1".
  EXPECT_EQ(Bytes(protocol->errorCode), (std::vector<uint8_t>{'-', '1'}));
  EXPECT_TRUE(rig.client->answers.empty());  // the main client hears nothing of it
}

TEST(SdkCommTest, WriteDocumentsAndAnswers) {
  // The first two fields are the bytes written and their text in the request; the answer and the
  // two results expected in the protocol data follow. An errorCode attribute is read as
  // hexadecimal bytes, so "B5" gives the single byte 0xB5, while a missing one gives the two
  // characters '-' and '1'.
  struct Case {
    std::vector<uint8_t> data;
    std::string byteArray;
    std::string answer;
    std::vector<uint8_t> response, code;
  } cases[] = {
      {{0x01, 0x02, 0x03}, "010203", "<FDT><WriteResponse errorCode=\"00\"/></FDT>", {}, {0x00}},
      {{}, "", "<FDT><WriteResponse/></FDT>", {}, {'-', '1'}},
      // No data element and a communication error without errorCode: "-1".
      {{0xFF}, "FF", "<FDT><fdt:CommunicationError communicationError=\"busy\"/></FDT>", {}, {'-', '1'}},
      {{0xFF}, "FF", "<FDT><fdt:CommunicationError communicationError=\"busy\" errorCode=\"B5\"/></FDT>", {}, {0xB5}},
      // Neither a response nor an error (empty, no document, another kind): "-1", never no error.
      {{0x01}, "01", "", {}, {'-', '1'}},
      {{0x01}, "01", "not a document", {}, {'-', '1'}},
      {{0x01}, "01", "<FDT><ReadResponse errorCode=\"00\"/></FDT>", {}, {'-', '1'}},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so that documents[0] belongs to this case and no script is left
    // over from the one before.
    QueueRig rig;
    ComPtr<ISDKCommServer> server = rig.Server();
    rig.channel->scripts.push_back({Mode::Later, c.answer});
    auto status = MakeCom<RecordingAsyncStatus>();
    auto protocol = Protocol(1, 0, 40, c.data);
    ASSERT_EQ(server->AsynchronousTransaction(status.Get(), AsVariant(protocol.Get())), S_OK);
    rig.Run();
    ASSERT_EQ(rig.channel->documents.size(), 1u);
    // With no data the CommunicationData element is still written, with an empty byteArray. A
    // write ends with a line break after the closing tag, a read does not.
    EXPECT_EQ(rig.channel->documents[0],
              "<?xml version=\"1.0\"?>\r\n<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
              "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n<WriteRequest slot=\"0\" index=\"40\" "
              "communicationReference=\"REF1\">\r\n<fdt:CommunicationData byteArray=\"" +
                  c.byteArray + "\"/>\r\n</WriteRequest>\r\n</FDT>\r\n");
    // Status 5 says that the exchange is over, not that the device accepted it. Even an error
    // answer or an empty one ends this way, and the client must look at the error code.
    EXPECT_EQ(status->status, 5);
    EXPECT_EQ(Bytes(protocol->responseData), c.response);
    EXPECT_EQ(Bytes(protocol->errorCode), c.code) << c.answer;
  }
}

// Each of these requests is refused before it becomes a job. The call itself still returns S_OK,
// and the refusal is told through the status object.
TEST(SdkCommTest, RequestsThatCannotBeMade) {
  QueueRig rig;
  ComPtr<ISDKCommServer> server = rig.Server();
  struct Case {
    int32_t type;
    std::string text;
  } cases[] = {
      {5, "This protocol type is not yet supported!"},
      {9, "Unknown protocol type specified!"},
      {-1, "Unknown protocol type specified!"},
  };
  for (const Case& c : cases) {
    auto status = MakeCom<RecordingAsyncStatus>();
    auto protocol = Protocol(c.type, 0, 1);
    ASSERT_EQ(server->AsynchronousTransaction(status.Get(), AsVariant(protocol.Get())), S_OK);
    // Two notices follow each other: the first names the cause, the second says that no job was
    // made. The later text replaces the earlier one for a client that reads just the last.
    EXPECT_EQ(status->calls, (Strings{"SetErrorText(" + c.text + ")", "putStatus(-1)",
                                      "SetErrorText(Job could not be created!)", "putStatus(-1)"}));
  }
  auto status = MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(server->AsynchronousTransaction(status.Get(), Variant(int32_t{3})), S_OK);
  EXPECT_EQ(status->calls.front(), "SetErrorText(Wrong protocol object!)");
  EXPECT_EQ(server->SynchronousTransaction(nullptr, Variant()), E_NOTIMPL);
  auto client = MakeCom<RecordingSdkClient>();
  EXPECT_EQ(server->Attach(client.Get()), S_OK);
  // A server takes one client at a time; even the same client is refused a second time while it is
  // attached.
  EXPECT_EQ(server->Attach(client.Get()), E_FAIL);
  rig.Run();
  EXPECT_TRUE(rig.channel->requests.empty());
}

// Write data that cannot be read fail the request: no empty write goes to the device.
TEST(SdkCommTest, AWriteWithUnreadableDataIsNotSent) {
  QueueRig rig;
  ComPtr<ISDKCommServer> server = rig.Server();
  auto status = MakeCom<RecordingAsyncStatus>();
  auto protocol = Protocol(1, 0, 40, {0x01, 0x02});
  // The data are there, but reading them fails. The failure must not be taken for an empty value,
  // which would be a legal write with no bytes.
  protocol->dataResult = E_FAIL;
  ASSERT_EQ(server->AsynchronousTransaction(status.Get(), AsVariant(protocol.Get())), S_OK);
  EXPECT_EQ(status->calls, (Strings{"SetErrorText(Error preparing write request!)", "putStatus(-1)",
                                    "SetErrorText(Job could not be created!)", "putStatus(-1)"}));
  rig.Run();
  EXPECT_TRUE(rig.channel->requests.empty());
}

TEST(SdkCommTest, AReadWithoutReferenceIsRefused) {
  // The queue is built by hand here, since the rig would connect it and so give it a reference.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  ComPtr<clsFDTComm> queue = MakeCom<clsFDTComm>(&loop);
  ComPtr<ISDKCommServer> server;
  ASSERT_EQ(queue->CreateCommServer(server.ReleaseAndGetAddressOf()), S_OK);
  auto status = MakeCom<RecordingAsyncStatus>();
  auto protocol = Protocol(0, 0, 1);
  ASSERT_EQ(server->AsynchronousTransaction(status.Get(), AsVariant(protocol.Get())), S_OK);
  // The missing reference is reported with the same text as a wrong object, so this text alone
  // does not tell a client which of the two happened.
  EXPECT_EQ(status->calls.front(), "SetErrorText(Wrong protocol object!)");
  EXPECT_EQ(status->status, -1);
}

// Grant, hold-back of the main client and of another server, release and the resume order.
TEST(SdkCommTest, ExclusiveCommunicationHoldsBackOthersAndResumesInOrder) {
  QueueRig rig;
  ComPtr<ISDKCommServer> a = rig.Server(), b = rig.Server();
  auto grantA = MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(a->RequestExclusive(grantA.Get()), S_OK);
  // The request waits its turn in the queue like a transaction, so the grant does not come within
  // the call.
  EXPECT_EQ(grantA->statusHistory, (Statuses{2}));
  rig.Run();
  EXPECT_EQ(grantA->statusHistory, (Statuses{2, 5}));
  EXPECT_TRUE(grantA->value.Bool());
  EXPECT_TRUE(rig.queue->IsExclusiveActive());

  // M1 and B's request are queued before A's read, so a plain first-in, first-out order would send
  // M1 first. The read passes them because A holds exclusive communication.
  rig.MainTransaction("M1");
  auto grantB = MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(b->RequestExclusive(grantB.Get()), S_OK);
  rig.channel->scripts.push_back({Mode::Later, kReadAnswer});
  auto readA = MakeCom<RecordingAsyncStatus>();
  auto protocolA = Protocol(0, 1, 2);
  ASSERT_EQ(a->AsynchronousTransaction(readA.Get(), AsVariant(protocolA.Get())), S_OK);
  rig.Run();
  // Only A's read went out; the main client's transaction and B's request wait.
  ASSERT_EQ(rig.channel->requests.size(), 1u);
  EXPECT_EQ(readA->status, 5);
  // The two are M1 and B's own request for exclusive communication. B is neither refused nor told
  // anything further; its status stays at 2.
  EXPECT_EQ(rig.queue->HeldBackJobs(), 2u);
  EXPECT_EQ(grantB->statusHistory, (Statuses{2}));

  // A asks again while holding it: refused at once.
  auto again = MakeCom<RecordingAsyncStatus>();
  // The answer comes inside the call, without a Run. It carries an error text but ends with status
  // 5, and A keeps what it holds.
  ASSERT_EQ(a->RequestExclusive(again.Get()), S_OK);
  EXPECT_EQ(again->calls,
            (Strings{"SetErrorText(Exclusive Communication already granted)", "SetValue", "putStatus(5)"}));

  // The release brings the held-back jobs into play again in the order in which they were queued.
  // Were B's request treated before M1, the main client would be held back once more.
  ASSERT_EQ(a->ReleaseExclusive(), S_OK);
  rig.Run();
  // The main client's transaction first, then B's request in its turn: granted to B.
  EXPECT_EQ(rig.channel->requests, (Strings{rig.channel->requests[0], "Transaction(M1)"}));
  EXPECT_EQ(rig.client->answers, (Strings{"Transaction(M1)"}));
  EXPECT_EQ(grantB->statusHistory, (Statuses{2, 5}));
  EXPECT_TRUE(grantB->value.Bool());
  EXPECT_EQ(rig.queue->ExclusiveOwner(), static_cast<kv::fdtbusiness::clsSDKCommServ*>(b.Get())->Identifier());
}

// A release by a server that holds nothing must not disturb the queue: the transaction of the main
// client still runs to its answer.
TEST(SdkCommTest, AReleaseWithoutHoldingChangesNothing) {
  QueueRig rig;
  ComPtr<ISDKCommServer> a = rig.Server();
  ASSERT_EQ(a->ReleaseExclusive(), S_OK);  // not exclusive: no job at all
  rig.Run();
  EXPECT_FALSE(rig.queue->IsExclusiveActive());
  rig.MainTransaction("M1");
  rig.Run();
  EXPECT_EQ(rig.client->answers, (Strings{"Transaction(M1)"}));
}

TEST(SdkCommTest, CancelledRequestsAreWithdrawn) {
  QueueRig rig;
  ComPtr<ISDKCommServer> a = rig.Server();
  auto grant = MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(a->RequestExclusive(grant.Get()), S_OK);
  // The field is set directly, as a client would mark its own status. This does not go through
  // putStatus, so 3 does not show up in the history.
  grant->status = 3;  // the client cancels before the queue treats it
  auto read = MakeCom<RecordingAsyncStatus>();
  auto protocol = Protocol(0, 1, 2);
  ASSERT_EQ(a->AsynchronousTransaction(read.Get(), AsVariant(protocol.Get())), S_OK);
  read->status = 3;
  rig.Run();
  // The queue looks at the status when the job's turn comes, finds 3 and answers with 4. Exclusive
  // communication is not taken, so nobody is held back.
  EXPECT_EQ(grant->statusHistory, (Statuses{2, 4}));
  EXPECT_FALSE(rig.queue->IsExclusiveActive());
  EXPECT_EQ(read->statusHistory, (Statuses{2}));  // a withdrawn transaction is not reported
  EXPECT_TRUE(rig.channel->requests.empty());
}

// Detaching does the work of a release as well. Without that the main client would wait for a
// holder that is gone.
TEST(SdkCommTest, DetachingTheHolderResumesTheOthers) {
  QueueRig rig;
  ComPtr<ISDKCommServer> a = rig.Server();
  auto client = MakeCom<RecordingSdkClient>();
  rig.AttachAndHold(a.Get(), client.Get());
  rig.MainTransaction("M1");
  rig.Run();
  EXPECT_TRUE(rig.channel->requests.empty());
  ASSERT_EQ(a->Detach(), S_OK);
  rig.Run();
  EXPECT_FALSE(rig.queue->IsExclusiveActive());
  // Detaching takes the server off the list; termination, in the next test, does not.
  EXPECT_EQ(rig.queue->CommServerCount(), 0u);
  EXPECT_EQ(rig.channel->requests, (Strings{"Transaction(M1)"}));
  EXPECT_TRUE(client->calls.empty());  // forgotten before the termination
}

TEST(SdkCommTest, TerminatedServersRefuse) {
  QueueRig rig;
  ComPtr<ISDKCommServer> a = rig.Server();
  auto client = MakeCom<RecordingSdkClient>();
  rig.AttachAndHold(a.Get(), client.Get());
  // Taking the channel away ends the servers. The client is told within this call, without a Run,
  // and exclusive communication ends in the queue.
  rig.queue->SetCommunicationDTM(nullptr);
  EXPECT_EQ(client->calls, (Strings{"OnCommServerReleased"}));
  EXPECT_FALSE(rig.queue->IsExclusiveActive());
  EXPECT_EQ(rig.queue->CommServerCount(), 1u);  // listed until the client detaches
  auto read = MakeCom<RecordingAsyncStatus>();
  auto protocol = Protocol(0, 1, 2);
  ASSERT_EQ(a->AsynchronousTransaction(read.Get(), AsVariant(protocol.Get())), S_OK);
  // The server still answers its client after the termination: it fails the request through the
  // status object and does not call the queue.
  EXPECT_EQ(read->calls, (Strings{"SetErrorText(Connection is not established!)", "putStatus(-1)",
                                  "SetErrorText(Job could not be created!)", "putStatus(-1)"}));
  auto second = MakeCom<RecordingAsyncStatus>();
  // The server's own flag is still set although the queue has already dropped exclusive
  // communication. The two are kept apart, so ask the queue who really holds it.
  ASSERT_EQ(static_cast<kv::fdtbusiness::clsSDKCommServ*>(a.Get())->Exclusive(), true);
  ASSERT_EQ(a->ReleaseExclusive(), S_OK);  // nothing to release without the queue
  // A server can be made even without a channel. The second call with null then terminates it, as
  // the first did with A.
  ComPtr<ISDKCommServer> b = rig.Server();
  rig.queue->SetCommunicationDTM(nullptr);
  ASSERT_EQ(b->RequestExclusive(second.Get()), S_OK);
  // A failed request for exclusive communication also sets a value before the status, as a grant
  // does, but ends with -1.
  EXPECT_EQ(second->calls,
            (Strings{"SetErrorText(No connection to communication object!)", "SetValue", "putStatus(-1)"}));
}

// ---- with the wrapper, the real engine and the simulated transmitter

ComPtr<ISDKCommServer> ServerOf(WrapperRig& rig) {
  ComPtr<IFdtCommunication> queue;
  EXPECT_EQ(rig.wrapper->get_FDTCommunication(queue.ReleaseAndGetAddressOf()), S_OK);
  // The SDK interface is asked of the same queue object that the wrapper uses, so SDK jobs and the
  // engine's jobs wait in one queue.
  ComPtr<ICommunicationSDK> sdk = kv::QueryAs<ICommunicationSDK>(queue.Get());
  ComPtr<ISDKCommServer> server;
  EXPECT_EQ(sdk->CreateCommServer(server.ReleaseAndGetAddressOf()), S_OK);
  return server;
}

TEST(SdkCommTest, AnSdkReadReachesTheDevice) {
  WrapperRig rig;
  ComPtr<ISDKCommServer> server = ServerOf(rig);
  auto status = MakeCom<RecordingAsyncStatus>();
  auto protocol = Protocol(0, 0, 26);  // the manufacturer identifier
  ASSERT_EQ(server->AsynchronousTransaction(status.Get(), AsVariant(protocol.Get())), S_OK);
  // The simulated transmitter needs time to answer, so the virtual clock is moved on here; running
  // what is pending would not be enough.
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(status->statusHistory, (Statuses{2, 5}));
  EXPECT_EQ(Bytes(protocol->responseData), (std::vector<uint8_t>{0x00, 0x26}));
}

// Exclusive communication of an SDK client ends a synchronous wait of the engine at once (it does
// not run into the time-out), as a failure (the engine then marks the reply variable with its
// abort error, over the wrapper's "Exclusive Communication"); the request already sent stops
// blocking the queue. A wait on a fiber, which the loop looks at only once its wrapper notes a
// change, ends the same way.
TEST(SdkCommTest, ExclusiveCommunicationEndsASynchronousWait) {
  // The same steps run once with the wait on the test's own stack and once on a fiber.
  for (const bool onFiber : {false, true}) {
    SCOPED_TRACE(onFiber ? "on a fiber" : "on the thread's stack");
    WrapperRig rig;
    const auto readDiagnosis = [&] {
      if (!onFiber) return rig.ReadDiagnosis();
      bool ended = false;
      // On a fiber the read can be suspended while this stack goes on, so the loop is run here
      // until the flag says that the read has ended, for 60000 ms of the virtual clock at most.
      kv::RunOnFiber(rig.loop, [&] {
        rig.ReadDiagnosis();
        ended = true;
      });
      EXPECT_EQ(kv::WaitUntil(
                    rig.loop, [&] { return ended; }, 60000),
                kv::WaitResult::Done);
    };
    rig.SetDeviceDiagnosis(0x21);
    // A first good read leaves 0x21 in the engine. The failed read below is later checked against
    // it.
    readDiagnosis();
    rig.Fault(kv::devicesim::FaultAction::NoAnswer, 0);
    ComPtr<ISDKCommServer> server = ServerOf(rig);
    auto grant = MakeCom<RecordingAsyncStatus>();
    // The identifier is declared before the timer starts because the callback uses it to stop the
    // timer, which makes it fire once.
    kv::TimerId timer = 0;
    // The timer has to be set before the read: the read blocks this stack, and just what the loop
    // runs meanwhile can ask for exclusive communication.
    timer = rig.loop.StartTimer(500, [&] {
      rig.loop.StopTimer(timer);
      EXPECT_EQ(server->RequestExclusive(grant.Get()), S_OK);
    });
    const uint32_t start = rig.loop.GetTickCount();
    readDiagnosis();
    // The request comes 500 ms into the wait. An end below 2000 ms shows that the grant ended it
    // and not the wait for the missing answer.
    EXPECT_LT(kv::TickDiff(start, rig.loop.GetTickCount()), 2000u);
    EXPECT_EQ(grant->status, 5);
    EXPECT_TRUE(rig.wrapper->IsExclusiveCommunication());
    ComPtr<ICDDVariable> variable;
    ASSERT_EQ(rig.model.model->get_Variable(i_ddmaTOnline, rig.diagnosis.Get(), variable.ReleaseAndGetAddressOf()),
              S_OK);
    int32_t code = 0;
    ASSERT_EQ(variable->get_ErrorCode(&code), S_OK);
    // The variable carries the error while the engine keeps the last good value, 0x21.
    EXPECT_EQ(code, -2);
    EXPECT_EQ(rig.EngineDiagnosis(), 0x21);
    // The command that was broken off must leave the list of running ones, or the wrapper would go
    // on counting it.
    EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
    // After the release the engine's reads go to the device again.
    rig.transmitter->Faults().Clear();
    ASSERT_EQ(server->ReleaseExclusive(), S_OK);
    rig.loop.AdvanceTime(1000);
    rig.SetDeviceDiagnosis(0x22);
    readDiagnosis();
    // The new value 0x22 proves a real read; 0x21 would be the one kept from before.
    EXPECT_EQ(rig.EngineDiagnosis(), 0x22);
  }
}

// "ExclusiveCommunicationTimeout": the holder's unanswered request is failed with -3 and
// "Timeout"; a holder that stays idle longer is released.
TEST(SdkCommTest, ExclusiveTimeOut) {
  WrapperRig rig(60000, -1, 0, false);
  // The value is set before Connect, so it is in place when the communication starts. The steps
  // below show that 5000 is taken as milliseconds.
  rig.model.registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV",
                              "ExclusiveCommunicationTimeout", kv::RegValue::Dword(5000));
  rig.Connect();
  ASSERT_EQ(rig.State(), kv::fdtbusiness::DTMOnlineStateConnected);
  ComPtr<ISDKCommServer> server = ServerOf(rig);
  auto grant = MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(server->RequestExclusive(grant.Get()), S_OK);
  rig.loop.AdvanceTime(100);
  ASSERT_EQ(grant->status, 5);
  // The fault is added after the connect and the grant, because it leaves reads unanswered and the
  // connect needs its own to succeed.
  rig.transmitter->Faults().Add(
      {kv::devicesim::RequestKind::Read, {}, {}, 0, kv::devicesim::FaultAction::NoAnswer, "", 0});
  auto status = MakeCom<RecordingAsyncStatus>();
  auto protocol = Protocol(0, 0, 26);
  ASSERT_EQ(server->AsynchronousTransaction(status.Get(), AsVariant(protocol.Get())), S_OK);
  // After 5000 ms the request is still waiting. Another 1100 ms bring it to 6100 ms, past the
  // time-out, and it is failed.
  rig.loop.AdvanceTime(5000);
  EXPECT_EQ(status->statusHistory, (Statuses{2}));
  rig.loop.AdvanceTime(1100);
  EXPECT_EQ(status->statusHistory, (Statuses{2, 5}));
  // The code is -3 as four bytes with the highest first: FF FF FF FD. This differs from the text
  // "-1" that stands for a missing error code.
  EXPECT_EQ(Bytes(protocol->errorCode), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFD}));
  EXPECT_TRUE(Bytes(protocol->responseData).empty());
  // Failing the request does not cost the holder its exclusive communication; it may send again.
  EXPECT_TRUE(rig.wrapper->IsExclusiveCommunication());
  // Now the holder has no request under way, and 6000 ms of silence exceed the 5000 ms allowed, so
  // the others are let in again without a release by the client.
  rig.loop.AdvanceTime(6000);  // idle past the time-out
  EXPECT_FALSE(rig.wrapper->IsExclusiveCommunication());
}

}  // namespace
