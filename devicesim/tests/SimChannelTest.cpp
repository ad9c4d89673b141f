/*
 * Drives a simulated channel through its communication interface and checks what reaches the
 * caller's callback, when it arrives, and how long the channel keeps that callback. A virtual loop
 * supplies the time, so nothing here waits: a test sends a request, advances the loop by a chosen
 * number of ticks, then reads the calls that the recording callback stored. The channel works on a
 * Transmitter, which tests also use directly to plan faults. References count up per device, so
 * the literal KVSIM numbers hold only for the exact sequence of connects in a test.
 */
#include <gtest/gtest.h>

#include "devicesim/SimChannel.h"
#include "devicesim/tests/RecordingEvents.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/xml/XmlDocument.h"

namespace kv::devicesim {
namespace {

using testing::RecordingEvents;

const std::string kProtocol(fdt::kProtocolProfibusDpV1);

// The order is kind, slot, index, api, bus address, reference, data; numbers that do not belong to
// the kind are -1.
std::string Read(int slot, int index, const std::string& ref) {
  return WriteRequest({RequestKind::Read, slot, index, -1, -1, ref, {}});
}
std::string Connect() { return WriteRequest({RequestKind::Connect, -1, -1, 0, 12, {}, {}}); }
std::string Disconnect(const std::string& ref) {
  return WriteRequest({RequestKind::Disconnect, -1, -1, 0, 12, ref, {}});
}

std::string ByteArray(const std::string& answer) {
  const auto doc = xml::Document::Parse(answer);
  return doc ? doc->AttributeAt("FDT/ReadResponse/fdt:CommunicationData/byteArray") : "?";
}

struct ChannelFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the channel goes first, while the loop, the device
  // and the callback it works with still exist. The callback also holds a plain pointer to the
  // loop.
  VirtualLoop loop;
  std::shared_ptr<Transmitter> device = std::make_shared<Transmitter>();
  ComPtr<RecordingEvents> events = MakeCom<RecordingEvents>(&loop);
  ComPtr<SimChannel> channel;

  void Open(ChannelOptions options = {}) { channel = CreateSimChannel(loop, device, options); }
  // Returns the channel's verdict: -1 for a request taken, 0 for one refused. A refusal is still
  // S_OK, so a call that should fail with an HRESULT has to go to the channel directly.
  VARIANT_BOOL Send(const std::string& id, const std::string& doc) {
    VARIANT_BOOL taken = 0;
    EXPECT_EQ(channel->TransactionRequest(id, doc, &taken), S_OK);
    return taken;
  }
  // Leaves an open connection and an empty call list, so a test counts only its own answers. The
  // connect uses up one latency on the clock. An ASSERT in here ends this helper only, not the
  // calling test.
  void Connected() {
    events->calls.clear();
    VARIANT_BOOL taken = 0;
    ASSERT_EQ(channel->ConnectRequest(events.Get(), "C", kProtocol, Connect(), &taken), S_OK);
    ASSERT_EQ(taken, -1);
    loop.AdvanceTime(channel->Options().latency);
    ASSERT_EQ(events->calls.size(), 1u);
    events->calls.clear();
  }
};

TEST_F(ChannelFixture, AnswersComeAtTheLatencyOneAtATimeInOrder) {
  Open({50, false});
  VARIANT_BOOL taken = 0;
  ASSERT_EQ(channel->ConnectRequest(events.Get(), "C", kProtocol, Connect(), &taken), S_OK);
  EXPECT_EQ(taken, -1);
  EXPECT_TRUE(channel->HoldsCallback());
  loop.AdvanceTime(49);
  EXPECT_TRUE(events->calls.empty());
  loop.AdvanceTime(1);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_EQ(events->calls[0].member, "connect");
  EXPECT_EQ(events->calls[0].invokeId, "C");
  EXPECT_EQ(events->calls[0].tick, 50u);

  // Three requests in one turn: the link answers them 50 ms apart, in order.
  EXPECT_EQ(Send("A", Read(0, 26, "KVSIM-1")), -1);
  EXPECT_EQ(Send("B", Read(0, 18, "KVSIM-1")), -1);
  EXPECT_EQ(Send("D", Read(0, 20, "KVSIM-1")), -1);
  EXPECT_EQ(channel->PendingAnswers(), 3u);
  // Sent at tick 50, the three are due at 100, 150 and 200, since each waits for the one before
  // it. The clock then stands at 1050, so E below is due at 1100.
  loop.AdvanceTime(1000);
  ASSERT_EQ(events->calls.size(), 4u);
  const char* ids[] = {"A", "B", "D"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events->calls[std::size_t(i) + 1].invokeId, ids[i]);
    EXPECT_EQ(events->calls[std::size_t(i) + 1].tick, 100u + 50u * uint32_t(i));
  }
  EXPECT_EQ(ByteArray(events->calls[1].document), "0026");
  // A request on a free link waits the latency only.
  EXPECT_EQ(Send("E", Read(0, 26, "KVSIM-1")), -1);
  loop.AdvanceTime(50);
  ASSERT_EQ(events->calls.size(), 5u);
  EXPECT_EQ(events->calls[4].tick, 1100u);
}

// A latency below the periodic timers' 10 ms minimum is kept: a fast link answers at its own time.
TEST_F(ChannelFixture, AShortLatencyIsKept) {
  Open({2, false});
  Connected();
  EXPECT_EQ(Send("A", Read(0, 26, "KVSIM-1")), -1);
  // The connect was answered at tick 2, so A is due at 4 and nothing may show at 3.
  loop.AdvanceTime(1);
  EXPECT_TRUE(events->calls.empty());
  loop.AdvanceTime(1);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_EQ(events->calls[0].tick, 4u);
}

TEST_F(ChannelFixture, AnswersArriveAfterTheCallOrInsideItInInCallMode) {
  for (const bool inCall : {false, true}) {
    events->calls.clear();
    Open({0, inCall});
    VARIANT_BOOL taken = 0;
    ASSERT_EQ(channel->ConnectRequest(events.Get(), "C", kProtocol, Connect(), &taken), S_OK);
    EXPECT_EQ(events->calls.size(), inCall ? 1u : 0u) << "in-call: " << inCall;
    // With zero latency the answer is queued and comes only when the loop runs; in in-call mode it
    // is already there, and the loop must not add a second one.
    loop.RunPending();
    ASSERT_EQ(events->calls.size(), 1u);
    // The device lives on through both passes and numbers its connections, so the reference is
    // taken from the answer instead of being written out.
    const std::string ref =
        xml::Document::Parse(events->calls[0].document)->AttributeAt("FDT/ConnectResponse/communicationReference");
    EXPECT_EQ(Send("A", Read(0, 26, ref)), -1);
    EXPECT_EQ(events->calls.size(), inCall ? 2u : 1u);
    loop.RunPending();
    ASSERT_EQ(events->calls.size(), 2u);
    EXPECT_EQ(ByteArray(events->calls[1].document), "0026");
    // A request made inside an answer is answered after it.
    events->onCall = [&](const RecordingEvents::Call& c) {
      // c refers into events->calls, and an answer recorded during Send may make that vector
      // reallocate. Read c before sending, not after.
      if (c.invokeId == "B") Send("B2", Read(0, 20, ref));
    };
    Send("B", Read(0, 26, ref));
    loop.RunPending();
    ASSERT_EQ(events->calls.size(), 4u);
    EXPECT_EQ(events->calls[2].invokeId, "B");
    EXPECT_EQ(events->calls[3].invokeId, "B2");
    // The handler captures ref, which dies with this pass, so the handler has to go first.
    events->onCall = nullptr;
    channel->Close();
  }
}

TEST_F(ChannelFixture, ConnectChecksTheProtocolAndRequestsNeedAConnection) {
  Open();
  // Starts at -1 so that the 0 expected below proves the channel wrote its refusal.
  VARIANT_BOOL taken = -1;
  EXPECT_EQ(channel->ConnectRequest(events.Get(), "C", "036D1498-387B-11D4-86E1-00E0987270B9", Connect(), &taken),
            S_OK);
  EXPECT_EQ(taken, 0);
  EXPECT_FALSE(channel->HoldsCallback());
  EXPECT_EQ(Send("A", Read(0, 26, "KVSIM-1")), 0);
  EXPECT_EQ(channel->DisconnectRequest("D", Disconnect("KVSIM-1"), &taken), S_OK);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(channel->ConnectRequest(nullptr, "C", kProtocol, Connect(), &taken), E_POINTER);
  EXPECT_EQ(channel->TransactionRequest("A", "", nullptr), E_POINTER);
  loop.AdvanceTime(1000);
  EXPECT_TRUE(events->calls.empty());
  std::string protocols;
  EXPECT_EQ(channel->GetSupportedProtocols(&protocols), S_OK);
  EXPECT_EQ(protocols, kProtocol);
  EXPECT_EQ(channel->SequenceBegin("", &taken), S_OK);
  EXPECT_EQ(taken, 0);
}

TEST_F(ChannelFixture, TheCallbackIsHeldOnlyWhileTheConnectionLasts) {
  Open({10, false});
  // Baseline with the fixture's own reference; the channel must return to exactly this count after
  // each kind of ending tried below.
  const uint32_t before = events->RefCount();
  Connected();
  EXPECT_GT(events->RefCount(), before);
  VARIANT_BOOL taken = 0;
  ASSERT_EQ(channel->DisconnectRequest("D", Disconnect("KVSIM-1"), &taken), S_OK);
  loop.AdvanceTime(10);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_EQ(events->calls[0].member, "disconnect");
  EXPECT_FALSE(channel->HoldsCallback());
  EXPECT_EQ(events->RefCount(), before);

  // The DTM aborts: silent, the callback goes.
  Connected();
  Send("A", Read(0, 26, "KVSIM-2"));
  EXPECT_EQ(channel->Abort("KVSIM-2"), S_OK);
  // The read sent before the abort is still pending, so the clock runs past its time to show that
  // it is dropped.
  loop.AdvanceTime(1000);
  EXPECT_TRUE(events->calls.empty());
  EXPECT_FALSE(device->Connected());
  EXPECT_EQ(events->RefCount(), before);

  // The frame takes the channel back with an answer pending.
  Connected();
  Send("A", Read(0, 26, "KVSIM-3"));
  channel->Close();
  loop.AdvanceTime(1000);
  EXPECT_TRUE(events->calls.empty());
  EXPECT_EQ(events->RefCount(), before);

  // A connect the device refuses gives the callback back after its answer.
  device->Faults().Add({RequestKind::Connect, {}, {}, 1, FaultAction::ErrorCode, "80B000"});
  // The fault's count starts when it is added, not with the device's first connect: three connects
  // came before, yet this one is hit and the next is not.
  ASSERT_EQ(channel->ConnectRequest(events.Get(), "C", kProtocol, Connect(), &taken), S_OK);
  loop.AdvanceTime(10);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_EQ(events->RefCount(), before);

  // A channel released with an answer pending drops it without touching the callback.
  Connected();
  Send("A", Read(0, 26, "KVSIM-4"));
  channel = nullptr;
  loop.AdvanceTime(1000);
  EXPECT_TRUE(events->calls.empty());
  EXPECT_EQ(events->RefCount(), before);
}

// The connection begun inside the disconnect answer must outlast that answer: the channel may not
// drop the new callback while it finishes with the old connection. The reference is read from the
// device because it changes with each connect.
TEST_F(ChannelFixture, ACallbackMayConnectAgainInsideTheDisconnectAnswer) {
  for (const bool inCall : {false, true}) {
    Open({inCall ? 0u : 10u, inCall});
    Connected();
    events->onCall = [&](const RecordingEvents::Call& c) {
      if (c.member != "disconnect") return;
      VARIANT_BOOL taken = 0;
      EXPECT_EQ(channel->ConnectRequest(events.Get(), "C2", kProtocol, Connect(), &taken), S_OK);
      EXPECT_EQ(taken, -1);
    };
    VARIANT_BOOL taken = 0;
    ASSERT_EQ(channel->DisconnectRequest("D", Disconnect(device->Reference()), &taken), S_OK);
    loop.AdvanceTime(100);
    events->onCall = nullptr;
    EXPECT_TRUE(channel->HoldsCallback()) << "in-call: " << inCall;
    ASSERT_TRUE(device->Connected());
    EXPECT_EQ(Send("A", Read(0, 26, device->Reference())), -1);
    loop.AdvanceTime(100);
    EXPECT_EQ(ByteArray(events->calls.back().document), "0026");
    channel->Close();
  }
}

// Each fault counts reads on its own, so the numbers 1 to 6 pick the six reads below in turn;
// reads that were refused or failed count too.
TEST_F(ChannelFixture, DeliveryFaults) {
  Open({20, false});
  Connected();
  device->Faults().Add({RequestKind::Read, {}, {}, 1, FaultAction::Refuse});
  device->Faults().Add({RequestKind::Read, {}, {}, 2, FaultAction::FailHresult});
  device->Faults().Add({RequestKind::Read, {}, {}, 3, FaultAction::NoAnswer});
  device->Faults().Add({RequestKind::Read, {}, {}, 4, FaultAction::DuplicateAnswer});
  device->Faults().Add({RequestKind::Read, {}, {}, 5, FaultAction::LateAnswer, "", 300});
  device->Faults().Add({RequestKind::Read, {}, {}, 6, FaultAction::OtherInvokeId});
  const std::string read = Read(0, 26, "KVSIM-1");

  EXPECT_EQ(Send("1", read), 0) << "refused";
  ClearErrorInfo();
  VARIANT_BOOL taken = -1;
  // Goes past Send, which expects S_OK. The error record was cleared just before, so the one found
  // must come from this call.
  EXPECT_EQ(channel->TransactionRequest("2", read, &taken), E_FAIL);
  EXPECT_EQ(taken, 0);
  const auto record = GetErrorInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->iid, IFdtCommunication::kIid);
  EXPECT_EQ(Send("3", read), -1) << "taken, never answered";
  loop.AdvanceTime(1000);
  EXPECT_TRUE(events->calls.empty());

  // The clock ran on by 1000 to free the link, so times count from here: 4 is due at 20, 5 at 20 +
  // 20 + 300 = 340, and 6 one latency later at 360.
  const uint32_t t0 = loop.GetTickCount();
  Send("4", read);
  Send("5", read);
  Send("6", read);
  loop.AdvanceTime(1000);
  ASSERT_EQ(events->calls.size(), 4u);
  EXPECT_EQ(events->calls[0].invokeId, "4");
  EXPECT_EQ(events->calls[1].invokeId, "4");
  EXPECT_EQ(events->calls[0].tick, t0 + 20);
  EXPECT_EQ(events->calls[1].tick, t0 + 20) << "the duplicate right after";
  EXPECT_EQ(events->calls[2].invokeId, "5");
  EXPECT_EQ(events->calls[2].tick, t0 + 340);
  EXPECT_NE(events->calls[3].invokeId, "6");
  EXPECT_EQ(events->calls[3].invokeId.size(), 36u);
  EXPECT_EQ(events->calls[3].tick, t0 + 360) << "a late answer holds the serial link";
}

TEST_F(ChannelFixture, AbortFaultsEndTheConnection) {
  struct Case {
    FaultAction action;
    std::string reference;
  } cases[] = {
      {FaultAction::AbortCurrent, "KVSIM-1"}, {FaultAction::AbortEmpty, ""}, {FaultAction::AbortStale, "KVSIM-0"}};
  for (const Case& c : cases) {
    // A fresh device per case restarts its references at KVSIM-1 and brings no faults along. It
    // has to be set before Open, which hands it to the channel.
    device = std::make_shared<Transmitter>();
    events->calls.clear();
    Open({20, false});
    Connected();
    device->Faults().Add({RequestKind::Read, {}, {}, 1, c.action});
    EXPECT_EQ(Send("A", Read(0, 26, "KVSIM-1")), -1);
    loop.AdvanceTime(20);
    // The abort takes the place of the read's answer, so one call is recorded, not two.
    ASSERT_EQ(events->calls.size(), 1u);
    EXPECT_EQ(events->calls[0].member, "abort");
    EXPECT_EQ(events->calls[0].document, c.reference);
    EXPECT_FALSE(channel->HoldsCallback());
    EXPECT_FALSE(device->Connected());
  }
}

TEST_F(ChannelFixture, ContentFaultsTravelUnchanged) {
  Open({0, false});
  // Connects and reads are counted apart, so both faults numbered 1 apply: one to the connect, one
  // to read A, with 2 left for B.
  device->Faults().Add({RequestKind::Connect, {}, {}, 1, FaultAction::OtherBusAddress, "", 7});
  device->Faults().Add({RequestKind::Read, {}, {}, 1, FaultAction::EmptyAnswer});
  device->Faults().Add({RequestKind::Read, {}, {}, 2, FaultAction::MalformedAnswer});
  VARIANT_BOOL taken = 0;
  // Connects by hand, since Connected would clear the answer this test examines.
  EXPECT_EQ(channel->ConnectRequest(events.Get(), "C", kProtocol, Connect(), &taken), S_OK);
  loop.RunPending();
  Send("A", Read(0, 26, "KVSIM-1"));
  Send("B", Read(0, 26, "KVSIM-1"));
  loop.RunPending();
  ASSERT_EQ(events->calls.size(), 3u);
  EXPECT_EQ(xml::Document::Parse(events->calls[0].document)->AttributeAt("FDT/ConnectResponse/busAddress"), "7");
  EXPECT_EQ(events->calls[1].document, "");
  EXPECT_FALSE(xml::Document::Parse(events->calls[2].document));
}

}  // namespace
}  // namespace kv::devicesim
