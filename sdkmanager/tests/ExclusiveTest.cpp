// Exclusive communication through the pass-through servers the manager hands out: grants one at a
// time, the wait after a release, withdrawn and failed requests, detached and released holders,
// the status face and the transactions passed on (recording context, fake communication module,
// virtual loop).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/loop/MessageLoop.h"
#include "sdkmanager/ObserverManager.h"
#include "sdkmanager/tests/SdkManagerRig.h"

namespace {

using kv::ComPtr;
using kv::sdktest::FakeCommModule;
using kv::sdktest::RecordingAsyncStatus;
using sdkmanagertest::ManagerRig;

// A manager on the recording context with a fake communication module, on a virtual loop.
struct ExclusiveRig {
  // waitCycles: the registry setting; none when negative.
  explicit ExclusiveRig(int64_t waitCycles = -1, bool withBroadcaster = true) {
    // The option has to be in the registry before Initialize, which is when the manager reads it.
    if (waitCycles >= 0)
      rig.registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kv::sdk::kSdkOptionsKey) + "\\TestDevice",
                            "SDKExclusiveCommWaitCycle", kv::RegValue::Dword(uint32_t(waitCycles)));
    // Also before Initialize, because the observer manager joins the broadcaster during that call.
    if (!withBroadcaster) rig.context->broadcaster = nullptr;
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(rig.Initialize());
    EXPECT_EQ(rig.manager->SetCommModule(module.Get()), S_OK);
  }
  // Returns null when creation fails, after recording the failure. ASSERT can't be used in a
  // function that returns a value, so callers that depend on the pointer check it themselves.
  ComPtr<ISDKCommServer> Server() {
    ComPtr<ISDKCommServer> server;
    EXPECT_EQ(rig.manager->CreateCommunicationObject(server.ReleaseAndGetAddressOf()), S_OK);
    return server;
  }
  // Index i follows the order of the Server() calls: the first pass-through has Real(0) behind it,
  // the second Real(1). An index past the end throws.
  kv::sdktest::FakeCommServer& Real(size_t i) { return *module->servers.at(i).Get(); }
  // Counts requests that reached the real server. A queued request is not counted until the
  // manager passes it on.
  size_t Grants(size_t i) { return Real(i).Count("RequestExclusive"); }
  bool Active() { return rig.manager->ObserverExclusiveActive(); }
  void Tick() { loop.AdvanceTime(100); }

  // Members are built in this order and destroyed in reverse. The loop is therefore current before
  // the manager exists and still current while the manager goes.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  ManagerRig rig;
  ComPtr<FakeCommModule> module = kv::MakeCom<FakeCommModule>();
};

TEST(ExclusiveTest, CreateCommunicationObjectHandsOutOnePassThroughPerRealServer) {
  ExclusiveRig x;
  ComPtr<ISDKCommServer> server;
  EXPECT_EQ(x.rig.manager->CreateCommunicationObject(nullptr), E_POINTER);
  ASSERT_EQ(x.rig.manager->SetCommModule(nullptr), S_OK);
  EXPECT_EQ(x.rig.manager->CreateCommunicationObject(server.ReleaseAndGetAddressOf()), E_FAIL) << "no module";
  ASSERT_EQ(x.rig.manager->SetCommModule(x.module.Get()), S_OK);
  // The module's own error code comes back unchanged, unlike the E_FAIL given when no module is
  // set.
  x.module->createResult = E_OUTOFMEMORY;
  EXPECT_EQ(x.rig.manager->CreateCommunicationObject(server.ReleaseAndGetAddressOf()), E_OUTOFMEMORY);
  EXPECT_FALSE(server);
  x.module->createResult = S_OK;
  ComPtr<ISDKCommServer> a = x.Server(), b = x.Server();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  ASSERT_EQ(x.module->servers.size(), 2u);
}

// Two modules one after the other: the second waits for the first's release and then for the
// configured number of ended update cycles (with nothing observed each tick ends one).
TEST(ExclusiveTest, TheSecondRequestWaitsForTheReleaseAndTheWaitCycles) {
  // The setting is 64 bits wide so that -1 can mean "write no value" while 0xffffffff is still
  // written as a DWORD.
  struct Case {
    int64_t setting;
    int ticksAfterRelease;
  };
  // No setting: 1; a negative DWORD counts as 1.
  for (const Case c : {Case{-1, 1}, Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{0xffffffff, 1}}) {
    SCOPED_TRACE(c.setting);
    ExclusiveRig x(c.setting);
    ComPtr<ISDKCommServer> a = x.Server(), b = x.Server();
    auto statusA = kv::MakeCom<RecordingAsyncStatus>(), statusB = kv::MakeCom<RecordingAsyncStatus>();
    // With no holder the request goes to the real server at once, together with the module's own
    // status object.
    EXPECT_EQ(a->RequestExclusive(statusA.Get()), S_OK);
    EXPECT_EQ(x.Grants(0), 1u);
    EXPECT_EQ(x.Real(0).lastStatus.Get(), statusA.Get());
    EXPECT_TRUE(x.Active());
    EXPECT_EQ(b->RequestExclusive(statusB.Get()), S_OK) << "queued";
    EXPECT_EQ(statusB->statusHistory, std::vector<int32_t>{2});
    // Cycles that end while A still holds the grant don't count towards the wait, so B gets
    // nothing here.
    x.Tick();
    x.Tick();
    EXPECT_EQ(x.Grants(1), 0u);
    // The refusal stays in the manager: the real server behind B sees no release call.
    EXPECT_EQ(b->ReleaseExclusive(), S_FALSE) << "not the holder";
    EXPECT_EQ(x.Real(1).Count("ReleaseExclusive"), 0u);
    EXPECT_EQ(a->ReleaseExclusive(), S_OK);
    EXPECT_EQ(x.Real(0).Count("ReleaseExclusive"), 1u);
    EXPECT_FALSE(x.Active());
    EXPECT_EQ(a->ReleaseExclusive(), S_FALSE) << "released already";
    // Starts at 1 to stop one tick short of the grant. With a setting of 3 it ticks twice, B is
    // still waiting, and the tick after the check brings the grant. With a wait of 1 the loop does
    // not run at all.
    for (int i = 1; i < c.ticksAfterRelease; ++i) x.Tick();
    EXPECT_EQ(x.Grants(1), 0u);
    x.Tick();
    EXPECT_EQ(x.Grants(1), 1u) << "B's request stayed queued through its refused release";
    EXPECT_TRUE(x.Active());
  }
}

TEST(ExclusiveTest, AWithdrawnRequestIsDroppedAndTheNextOneGranted) {
  // A setting of 0 still means one ended cycle, so the single Tick below is enough.
  ExclusiveRig x(0);
  ComPtr<ISDKCommServer> a = x.Server(), b = x.Server(), c = x.Server();
  auto status = kv::MakeCom<RecordingAsyncStatus>(), withdrawn = kv::MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(a->RequestExclusive(status.Get()), S_OK);
  ASSERT_EQ(b->RequestExclusive(withdrawn.Get()), S_OK);
  ASSERT_EQ(c->RequestExclusive(nullptr), S_OK);
  (void)withdrawn->putStatus(3);  // the module asks to cancel
  ASSERT_EQ(a->ReleaseExclusive(), S_OK);
  x.Tick();
  // The withdrawn request is passed over without using up a cycle of its own: C is granted in the
  // same tick in which B would have been.
  EXPECT_EQ(x.Grants(1), 0u);
  EXPECT_EQ(x.Grants(2), 1u) << "a request without status is granted";
}

TEST(ExclusiveTest, AFailedGrantAnswersSFalseAndHoldsNothing) {
  ExclusiveRig x;
  ComPtr<ISDKCommServer> a = x.Server(), b = x.Server();
  x.Real(0).requestResult = E_FAIL;
  // The real server's E_FAIL is turned into S_FALSE for the module.
  EXPECT_EQ(a->RequestExclusive(nullptr), S_FALSE);
  EXPECT_FALSE(x.Active());
  // No Tick comes before this request. The wait follows a release, and a grant that failed never
  // has one.
  EXPECT_EQ(b->RequestExclusive(nullptr), S_OK);
  EXPECT_EQ(x.Grants(1), 1u) << "granted at once: the failed grant left no holder and no wait";
}

TEST(ExclusiveTest, ADetachedOrReleasedPassThroughLeavesExclusiveUse) {
  ExclusiveRig x(0);
  ComPtr<ISDKCommServer> a = x.Server(), b = x.Server(), c = x.Server();
  ASSERT_EQ(a->RequestExclusive(nullptr), S_OK);
  ASSERT_EQ(b->RequestExclusive(nullptr), S_OK);
  ASSERT_EQ(c->RequestExclusive(nullptr), S_OK);
  // Detach does two things: it is forwarded to the real server, and it ends A's exclusive use
  // without a ReleaseExclusive call from the module.
  EXPECT_EQ(a->Detach(), S_OK);
  EXPECT_EQ(x.Real(0).Count("Detach"), 1u);
  EXPECT_FALSE(x.Active());
  b = nullptr;  // B's queued request goes with it
  // One tick passes the wait after A and finds C at the head, since B's entry left the queue
  // together with its last reference.
  x.Tick();
  EXPECT_EQ(x.Grants(1), 0u);
  EXPECT_EQ(x.Grants(2), 1u);
  c = nullptr;  // the holder goes
  EXPECT_FALSE(x.Active());
}

TEST(ExclusiveTest, TheStatusFaceForwardsToTheModulesStatusUntilItsFinalCode) {
  ExclusiveRig x;
  ComPtr<ISDKCommServer> a = x.Server();
  // The face is a second interface of the pass-through itself, reached by QueryInterface.
  ComPtr<ISDKAsyncStatus> face = kv::QueryAs<ISDKAsyncStatus>(a.Get());
  ASSERT_TRUE(face);
  int32_t code = 0;
  EXPECT_EQ(face->getStatus(nullptr), E_POINTER);
  EXPECT_EQ(face->get_WorkerData(nullptr), E_POINTER);
  EXPECT_EQ(face->putStatus(5), S_OK) << "no module status: nothing to do";
  auto status = kv::MakeCom<RecordingAsyncStatus>();
  // From here on the face has a status to forward to. The request itself has already put 2 on it,
  // which getStatus reads back below.
  ASSERT_EQ(a->RequestExclusive(status.Get()), S_OK);
  EXPECT_EQ(face->SetValue(Variant(int32_t(7))), S_OK);
  EXPECT_EQ(face->getStatus(&code), S_OK);
  EXPECT_EQ(code, 2);
  // Code 6 is final and ends the forwarding. The SetValue(8) that follows still answers S_OK but
  // goes nowhere, so the module's status keeps 7.
  EXPECT_EQ(face->putStatus(6), S_OK);
  EXPECT_EQ(face->SetValue(Variant(int32_t(8))), S_OK);
  EXPECT_EQ(status->calls, (std::vector<std::string>{"putStatus(2)", "SetValue", "putStatus(6)"}));
  EXPECT_EQ(status->value, Variant(int32_t(7)));
}

TEST(ExclusiveTest, TransactionsPassThroughAndSignalWhenABroadcasterIsHeld) {
  // The run without a broadcaster shows that the calls still reach the real server when there is
  // nobody to signal.
  for (const bool withBroadcaster : {true, false}) {
    SCOPED_TRACE(withBroadcaster);
    ExclusiveRig x(-1, withBroadcaster);
    ComPtr<ISDKCommServer> a = x.Server();
    auto status = kv::MakeCom<RecordingAsyncStatus>();
    EXPECT_EQ(a->Attach(nullptr), S_OK);
    EXPECT_EQ(a->OnPreparedToReleaseCommServer(), S_OK);
    EXPECT_EQ(a->SynchronousTransaction(nullptr, Variant()), S_OK);
    EXPECT_EQ(a->AsynchronousTransaction(status.Get(), Variant()), S_OK);
    EXPECT_EQ(x.Real(0).calls, (std::vector<std::string>{"Attach", "OnPreparedToReleaseCommServer",
                                                         "SynchronousTransaction", "AsynchronousTransaction"}));
    EXPECT_EQ(x.Real(0).lastStatus.Get(), status.Get());
    if (withBroadcaster) {
      // The four calls above produce one signal in total, not one for each call.
      ASSERT_EQ(x.rig.context->broadcaster->communicationSignals.size(), 1u);
      EXPECT_EQ(x.rig.context->broadcaster->communicationSignals[0], std::make_pair(i_csInProgress, false));
    }
  }
}

}  // namespace
