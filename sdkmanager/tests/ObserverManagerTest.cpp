// The update ring and entry queue, and the observer manager keeping observers of the device
// package's items current on a virtual loop.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/context/CommSimConnector.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/ObserverManager.h"
#include "sdkmanager/ObserverQueue.h"

namespace {

using kv::ComPtr;
using kv::sdk::CBRVObserverManagerEntry;
using kv::sdk::CObserverQueue;
using Item = kv::sdk::CObserverRing::Item;
using Ring = std::vector<Item>;

Ring Items(const CObserverQueue& queue) { return Ring(queue.Ring().Items().begin(), queue.Ring().Items().end()); }
constexpr Item kMarker{0, -1};

TEST(ObserverQueueTest, RingOperations) {
  CObserverQueue queue;
  EXPECT_TRUE(queue.IsIdle());
  EXPECT_EQ(queue.GetFirstObserver(), queue.End());
  queue.Advance();  // the marker rotates alone
  EXPECT_EQ(Items(queue), (Ring{kMarker}));

  queue.Insert(5, {}, 0);
  queue.Insert(5, {}, 1);  // the map keeps the entry, the ring gains the pair
  queue.Insert(5, {}, 1);  // no second pair
  queue.Insert(3, {}, 1);
  EXPECT_EQ(queue.Entries().size(), 2u);
  EXPECT_EQ(Items(queue), (Ring{kMarker, {5, 0}, {5, 1}, {3, 1}}));
  EXPECT_EQ(queue.GetFirstObserver(), queue.End());  // the marker is in front
  queue.Advance();                                   // a new cycle
  ASSERT_NE(queue.GetFirstObserver(), queue.End());
  EXPECT_EQ(queue.GetFirstObserver()->first, 5);

  // Offline first: the first access-1 item before the marker comes to the front.
  EXPECT_EQ(queue.GetFirstObserverOfAccess(1)->first, 5);
  EXPECT_EQ(Items(queue), (Ring{{5, 1}, {5, 0}, {3, 1}, kMarker}));

  // An erased entry's items are dropped when they reach the front.
  queue.Erase(queue.Find(5));
  EXPECT_EQ(queue.GetFirstObserver()->first, 3);
  EXPECT_EQ(Items(queue), (Ring{{3, 1}, kMarker}));
  EXPECT_FALSE(queue.MoveOnTop(queue.Find(3), 0));  // no such pair
  queue.Advance();
  EXPECT_EQ(Items(queue), (Ring{kMarker, {3, 1}}));
  EXPECT_TRUE(queue.IsIdle());  // one entry, at the marker
  // Access 1 behind the marker belongs to the next cycle.
  EXPECT_EQ(queue.GetFirstObserverOfAccess(1), queue.End());
  EXPECT_EQ(Items(queue), (Ring{kMarker, {3, 1}}));
}

TEST(ObserverQueueTest, AdvanceDropsItemsWithoutEntry) {
  CObserverQueue queue;
  queue.Advance();
  queue.Insert(1, {}, 0);
  queue.Insert(2, {}, 0);
  queue.Erase(queue.Find(1));
  queue.Advance();  // marker to the back
  queue.Advance();  // item 1 has no entry: dropped
  EXPECT_EQ(Items(queue), (Ring{{2, 0}, kMarker}));
  EXPECT_TRUE(queue.MoveOnTop(queue.Find(2), 0));
}

struct RecordingClient final : kv::ComObject<RecordingClient, ISDKObserverCallback> {
  HRESULT ObserverNotify(int32_t, const Variant& value) override {
    values.push_back(value);
    return S_OK;
  }
  std::vector<Variant> values;
};

class ObserverManagerTest : public ::testing::Test {
protected:
  ObserverManagerTest() : rig(KV_DEVICE_PACKAGE_PATH), scope(loop) {
    manager = kv::sdk::CBRVObserverManager::Create();
    EXPECT_EQ(manager->SetContext(rig.context.Get(), nullptr), 0);
  }
  ~ObserverManagerTest() override {
    manager->Shutdown();
    manager = nullptr;
  }
  ComPtr<ISDKObjectObserver> Observe(const char* name, int32_t access) {
    int32_t id = -5;
    if (auto definition = rig.Definition(name)) (void)definition->get_ID(&id);
    return ObserveId(id, access, S_OK);
  }
  ComPtr<ISDKObjectObserver> ObserveId(int32_t id, int32_t access, HRESULT expected) {
    auto objectId = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
    (void)objectId->put_ObjectHandle(id);
    (void)objectId->put_AccessType(access);
    ComPtr<ISDKObjectObserver> observer;
    EXPECT_EQ(manager->GetObjectObserver(objectId.Get(), observer.ReleaseAndGetAddressOf()), expected);
    return observer;
  }
  static std::pair<ComPtr<ISDKObserver>, int32_t> Watch(ISDKObjectObserver* object, int32_t kind,
                                                        RecordingClient* client) {
    ComPtr<ISDKObserver> observer;
    EXPECT_EQ(object->GetObserver(kind, observer.ReleaseAndGetAddressOf()), S_OK);
    int32_t handle = 0;
    EXPECT_EQ(observer->Attach(kind, client, &handle), S_OK);
    EXPECT_EQ(observer->Enable(handle), S_OK);
    return {observer, handle};
  }

  contexttest::ContextRig rig;
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scope;
  ComPtr<kv::sdk::CBRVObserverManager> manager;
};

TEST_F(ObserverManagerTest, SlicesDeliverTheOfflineValueAndFollowChanges) {
  ComPtr<ISDKObjectObserver> object = Observe("trans1_primary_value", 1);
  ASSERT_TRUE(object);
  EXPECT_EQ(Observe("trans1_primary_value", 1).Get(), object.Get());  // one per item and access
  auto client = kv::MakeCom<RecordingClient>();
  auto [value, handle] = Watch(object.Get(), 1, client.Get());
  loop.RunPending();
  loop.AdvanceTime(250);
  ASSERT_FALSE(client->values.empty());
  const std::size_t before = client->values.size();

  // A changed item shown by the engine goes straight to the observer.
  ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOffline, rig.Definition("trans1_primary_value").Get(),
                                    variable.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<ICDDCommonVariant> current;
  ASSERT_EQ(variable->get_Value(current.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(current->put_ValueAsVariant(Variant(42.5f)), S_OK);
  ASSERT_EQ(manager->ShowObject(i_ddmaTOffline, variable.Get()), S_OK);
  ASSERT_EQ(client->values.size(), before + 1);
  EXPECT_EQ(client->values.back(), Variant(42.5f));

  // Locked updates pass nothing on.
  ASSERT_EQ(current->put_ValueAsVariant(Variant(1.0f)), S_OK);
  ASSERT_EQ(manager->put_LockUpdate(true), S_OK);
  ASSERT_EQ(manager->ShowObject(i_ddmaTOffline, variable.Get()), S_OK);
  EXPECT_EQ(client->values.size(), before + 1);
  ASSERT_EQ(manager->put_LockUpdate(false), S_OK);
  (void)value->Detach(handle);
}

TEST_F(ObserverManagerTest, UnknownItemsAndCallbacks) {
  EXPECT_FALSE(ObserveId(0x7ffff, 0, S_FALSE));
  EXPECT_EQ(manager->GetObjectObserver(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(manager->Attach(-77, 0), S_FALSE);
  EXPECT_EQ(manager->Enable(-77, 1), S_FALSE);
  EXPECT_EQ(manager->Detach(-77, 1), S_FALSE);
}

TEST_F(ObserverManagerTest, ReleasingTheLastObserverRemovesTheEntry) {
  ComPtr<ISDKObjectObserver> object = Observe("trans1_primary_value", 1);
  {
    auto client = kv::MakeCom<RecordingClient>();
    auto watched = Watch(object.Get(), 3, client.Get());
    loop.AdvanceTime(200);
    EXPECT_FALSE(client->values.empty());
  }
  EXPECT_EQ(manager->Queue().Entries().size(), 1u);
  object = nullptr;
  EXPECT_TRUE(manager->Queue().Entries().empty());
  loop.AdvanceTime(200);  // the ring's stale item goes
  // A new observer for the item is a new object.
  EXPECT_TRUE(Observe("trans1_primary_value", 1));
}

TEST_F(ObserverManagerTest, DetachingTheLastClientDisablesTheEntry) {
  ComPtr<ISDKObjectObserver> object = Observe("trans1_primary_value", 1);
  auto client = kv::MakeCom<RecordingClient>();
  auto watched = Watch(object.Get(), 1, client.Get());
  loop.RunPending();
  int32_t id = 0;
  (void)rig.Definition("trans1_primary_value")->get_ID(&id);
  auto& entry = manager->Queue().Find(id)->second;
  EXPECT_EQ(entry.enabled[1], 1);
  (void)watched.first->Detach(watched.second);
  EXPECT_EQ(entry.enabled[1], 0);
  watched.first = nullptr;
  object = nullptr;
  loop.AdvanceTime(200);
  EXPECT_TRUE(manager->Queue().Entries().empty());
}

// While a module holds exclusive use no slice runs; after the release the next request waits for
// the set number of ended update cycles, counted at the end of full cycles over observed entries.
TEST_F(ObserverManagerTest, ExclusiveUsePausesTheSlicesAndTheNextGrantWaitsForEndedCycles) {
  for (const int32_t cycles : {2, 0}) {
    SCOPED_TRACE(cycles);
    manager->SetExclusiveWaitCycles(cycles);
    ComPtr<ISDKObjectObserver> object = Observe("trans1_primary_value", 1);
    auto client = kv::MakeCom<RecordingClient>();
    auto [value, handle] = Watch(object.Get(), 1, client.Get());
    loop.AdvanceTime(250);
    auto a = kv::MakeCom<kv::sdktest::FakeCommServer>(), b = kv::MakeCom<kv::sdktest::FakeCommServer>();
    ASSERT_TRUE(manager->RequestExclusive(a.Get(), nullptr));
    ASSERT_TRUE(manager->IsExclusiveActive());
    ASSERT_TRUE(manager->RequestExclusive(b.Get(), nullptr));
    const size_t before = client->values.size();
    const Ring ring = Items(manager->Queue());
    loop.AdvanceTime(500);
    EXPECT_EQ(Items(manager->Queue()), ring) << "the ring stands still";
    EXPECT_EQ(client->values.size(), before);
    ASSERT_TRUE(manager->ReleaseExclusive(a.Get()));
    EXPECT_EQ(manager->ExclusiveWaitLeft(), cycles);
    for (int32_t i = 1; i < cycles; ++i) {
      loop.AdvanceTime(100);
      EXPECT_EQ(b->Count("RequestExclusive"), 0u) << "after " << i << " cycles";
    }
    loop.AdvanceTime(100);
    EXPECT_EQ(b->Count("RequestExclusive"), 1u);
    EXPECT_FALSE(manager->ReleaseExclusive(a.Get())) << "not the holder";
    ASSERT_TRUE(manager->ReleaseExclusive(b.Get()));
    (void)value->Detach(handle);
  }
}

// Requests wait while an upload or download runs (the online action state is not 1).
TEST_F(ObserverManagerTest, ExclusiveRequestsWaitWhileAnOnlineActionRuns) {
  manager->SetExclusiveWaitCycles(0);
  // The online set's value, written the way the business object sets it.
  auto setState = [this](int32_t value) {
    ComPtr<ICDDVariable> variable;
    ASSERT_EQ(rig.model->get_Variable(i_ddmaTOnline, rig.Definition("__BRV__ONLINEACTIONSTATE", i_ddmaTOnline).Get(),
                                      variable.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<ICDDCommonVariant> state;
    ASSERT_EQ(variable->get_Value(state.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(state->put_ValueAsVariant(Variant(value)), S_OK);
    bool done = false;
    ASSERT_EQ(rig.Status(i_ddmaTOnline)->WriteObject(kv::QueryAs<ICDDObject>(variable.Get()).Get(), &done), S_OK);
  };
  setState(0);
  auto server = kv::MakeCom<kv::sdktest::FakeCommServer>();
  auto status = kv::MakeCom<kv::sdktest::RecordingAsyncStatus>();
  EXPECT_TRUE(manager->RequestExclusive(server.Get(), status.Get()));
  loop.AdvanceTime(300);
  EXPECT_EQ(server->Count("RequestExclusive"), 0u);
  EXPECT_EQ(status->statusHistory, std::vector<int32_t>{2});
  setState(1);
  loop.AdvanceTime(100);
  EXPECT_EQ(server->Count("RequestExclusive"), 1u);
  EXPECT_TRUE(manager->IsExclusiveActive());
}

// A release with a wait restarts an interrupted update cycle from its first entry; without a wait
// the ring stays where it stopped.
TEST_F(ObserverManagerTest, AReleaseWithAWaitRestartsTheUpdateCycle) {
  for (const int32_t cycles : {1, 0}) {
    SCOPED_TRACE(cycles);
    manager->SetExclusiveWaitCycles(cycles);
    ComPtr<ISDKObjectObserver> online = Observe("trans1_primary_value", 0),
                               offline = Observe("trans1_primary_value", 1);
    auto client = kv::MakeCom<RecordingClient>();
    auto [first, firstHandle] = Watch(online.Get(), 1, client.Get());
    auto [second, secondHandle] = Watch(offline.Get(), 1, client.Get());
    loop.AdvanceTime(250);
    const Ring start = Items(manager->Queue());
    ASSERT_EQ(start.size(), 3u);
    ASSERT_NE(start.front(), kMarker) << "a full cycle ran";
    manager->Queue().Advance();  // the cycle is interrupted after its first entry
    const Ring interrupted = Items(manager->Queue());
    auto server = kv::MakeCom<kv::sdktest::FakeCommServer>();
    ASSERT_TRUE(manager->RequestExclusive(server.Get(), nullptr));
    ASSERT_TRUE(manager->ReleaseExclusive(server.Get()));
    EXPECT_EQ(Items(manager->Queue()), cycles ? start : interrupted);
    (void)first->Detach(firstHandle);
    (void)second->Detach(secondHandle);
  }
}

// ---- slices, re-entry and deferred detach --------------------------------------------------------

const char* const kVariables[] = {"trans1_primary_value", "trans1_alert_key",    "trans1_aux_value",
                                  "trans1_cal_point_hi",  "trans1_cal_point_lo", "trans1_cal_min_span",
                                  "trans1_cal_unit",      "trans1_aux_val_num"};

// A client whose every delivery takes `costMs` of the loop's clock and may act from inside.
struct SlowClient final : kv::ComObject<SlowClient, ISDKObserverCallback> {
  SlowClient(kv::VirtualLoop& loop, uint32_t costMs) : loop(loop), costMs(costMs) {}
  HRESULT ObserverNotify(int32_t, const Variant&) override {
    ++deliveries;
    loop.Sleep(costMs);
    if (onNotify) {
      auto act = std::move(onNotify);  // once
      act();
    }
    return S_OK;
  }
  kv::VirtualLoop& loop;
  uint32_t costMs;
  int deliveries = 0;
  std::function<void()> onNotify;
};

struct Watched {
  int32_t id = -1;  // the item's id, the entry's key
  ComPtr<ISDKObjectObserver> object;
  ComPtr<ISDKObserver> observer;
  int32_t handle = 0;
};

class ObserverSliceTest : public ObserverManagerTest {
protected:
  // Observes every test variable offline with kind 1 for one client, without running the loop.
  std::vector<Watched> WatchAll(ISDKObserverCallback* client) {
    std::vector<Watched> all;
    for (const char* name : kVariables) {
      Watched w;
      w.id = IdOf(name);
      w.object = Observe(name, 1);
      EXPECT_TRUE(w.object) << name;
      if (!w.object) continue;
      EXPECT_EQ(w.object->GetObserver(1, w.observer.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(w.observer->Attach(1, client, &w.handle), S_OK);
      all.push_back(w);
    }
    return all;
  }
  static void EnableAll(const std::vector<Watched>& all) {
    for (const Watched& w : all) EXPECT_EQ(w.observer->Enable(w.handle), S_OK);
  }
  // The most entries one slice delivered to, over slices until a full cycle ran twice.
  int MostPerSlice(SlowClient& client) {
    int most = 0;
    for (int i = 0; i < 40; ++i) {
      const int before = client.deliveries;
      manager->OnTimer();
      most = std::max(most, client.deliveries - before);
    }
    return most;
  }
  int32_t IdOf(const char* name) {
    int32_t id = -1;
    (void)rig.Definition(name)->get_ID(&id);
    return id;
  }
  static void DetachAll(std::vector<Watched>& all) {
    for (Watched& w : all) (void)w.observer->Detach(w.handle);
  }
};

// A slice stops once 32 ms of the loop's clock have passed: with deliveries of 10 ms each it gets
// through four entries, without cost through all of them.
TEST_F(ObserverSliceTest, ASliceEndsAfterItsBudget) {
  for (const uint32_t cost : {10u, 0u}) {
    SCOPED_TRACE(cost);
    auto client = kv::MakeCom<SlowClient>(loop, cost);
    std::vector<Watched> all = WatchAll(client.Get());
    ASSERT_EQ(all.size(), std::size(kVariables));
    EnableAll(all);
    const int most = MostPerSlice(*client);
    EXPECT_EQ(most, cost ? 4 : int(all.size()));
    DetachAll(all);
    all.clear();
    loop.AdvanceTime(300);
    EXPECT_TRUE(manager->Queue().Entries().empty());
  }
}

// Enable from inside a slice (the busy lock is held): the enabled entry comes right behind the one
// being updated, ahead of the rest of the cycle.
TEST_F(ObserverSliceTest, EnableInsideASliceQueuesTheEntryNext) {
  auto client = kv::MakeCom<SlowClient>(loop, 0);
  std::vector<Watched> all = WatchAll(client.Get());
  const Watched& late = all.back();
  const int32_t lateId = IdOf(kVariables[std::size(kVariables) - 1]);
  bool checked = false;
  client->onNotify = [&] {
    const int32_t current = manager->Queue().Ring().Front().id;
    EXPECT_EQ(late.observer->Enable(late.handle), S_OK);
    const auto& items = manager->Queue().Ring().Items();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].id, current) << "the current entry stays in front";
    EXPECT_EQ(items[1].id, lateId) << "the enabled entry comes next";
    checked = true;
  };
  EnableAll({all.begin(), all.end() - 1});
  for (int i = 0; i < 20 && !checked; ++i) manager->OnTimer();
  EXPECT_TRUE(checked);
  EXPECT_EQ(manager->Queue().Find(lateId)->second.enabled[1], 1);
  DetachAll(all);
}

// Re-entry: a delivery pumps the loop while a tick is due, the engine shows an item and a client
// detaches. The nested tick finds the busy lock and backs off, the shown item is delivered, and
// the detach is deferred until the slice has ended.
TEST_F(ObserverSliceTest, APumpingDeliveryDefersDetachAndKeepsTheSliceWhole) {
  auto client = kv::MakeCom<SlowClient>(loop, 0);
  std::vector<Watched> all = WatchAll(client.Get());
  const int32_t shownId = IdOf(kVariables[0]);
  auto other = kv::MakeCom<RecordingClient>();
  auto [shownObserver, shownHandle] = Watch(all[0].object.Get(), 1, other.Get());
  size_t shownBefore = 0;
  int32_t goneId = -1;
  bool pumped = false;
  client->onNotify = [&] {
    shownBefore = other->values.size();
    const int32_t current = manager->Queue().Ring().Front().id;
    loop.Post([&] {
      ComPtr<ICDDVariable> variable;
      ASSERT_EQ(rig.model->get_Variable(i_ddmaTOffline, rig.Definition(kVariables[0]).Get(),
                                        variable.ReleaseAndGetAddressOf()),
                S_OK);
      EXPECT_EQ(manager->ShowObject(i_ddmaTOffline, variable.Get()), S_OK);
    });
    // A module lets go of an entry other than the one being updated.
    loop.Post([&, current] {
      for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->id == current || it->id == shownId) continue;
        goneId = it->id;
        EXPECT_EQ(it->observer->Detach(it->handle), S_OK);
        all.erase(it);
        break;
      }
      ASSERT_NE(goneId, -1);
      EXPECT_EQ(manager->Queue().Find(goneId)->second.detachPending[1], 1) << "deferred inside the slice";
    });
    loop.Sleep(150);  // the timer is due as well
    EXPECT_TRUE(loop.ProcessPending());
    pumped = true;
  };
  EnableAll(all);
  for (int i = 0; i < 20 && !pumped; ++i) loop.AdvanceTime(100);
  ASSERT_TRUE(pumped);
  EXPECT_GT(other->values.size(), shownBefore) << "the shown item reached its observer";
  // After the slice the deferred detach removes the entry.
  loop.AdvanceTime(300);
  EXPECT_EQ(manager->Queue().Entries().count(goneId), 0u);
  EXPECT_EQ(manager->Queue().Entries().size(), std::size(kVariables) - 1);
  (void)shownObserver->Detach(shownHandle);
  DetachAll(all);
}

// ---- pending reads ---------------------------------------------------------------------------------

// An online observer on the engine's test package, online through a communication object whose
// asynchronous transactions wait until the test ends them.
class PendingReadTest : public ::testing::Test {
protected:
  PendingReadTest() {
    rig.registry.SetValue(HKEY_LOCAL_MACHINE, kDeviceTimeoutKey, "Timeout", kv::RegValue::Dword(1000));
    rig.Install(main.Get(), i_brvMCommunicate);
    rig.SetOnline();
    manager = kv::sdk::CBRVObserverManager::Create();
    EXPECT_EQ(manager->SetContext(rig.context.Get(), nullptr), 0);
  }
  ~PendingReadTest() override {
    manager->Shutdown();
    manager = nullptr;
  }
  size_t Reads() const { return size_t(std::count(main->calls.begin(), main->calls.end(), "AsyncExecuteTransaction")); }

  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scope{loop};
  contexttest::ContextRig rig{KV_TEST_PACKAGE_PATH};
  ComPtr<contexttest::FakeCommunication> main = kv::MakeCom<contexttest::FakeCommunication>();
  ComPtr<kv::sdk::CBRVObserverManager> manager;
};

// While a read started by a slice pends, online entries are not picked; the read ends with the item
// arriving or, when it never does, after the device time-out, and then the item is read again.
TEST_F(PendingReadTest, APendingReadHoldsOnlineEntriesBackUntilItsTimeOut) {
  ASSERT_EQ(manager->NotifyConnectionStatusChange(true), S_OK);
  int32_t id = -1;
  (void)rig.Definition("PRESSURE", i_ddmaTOnline)->get_ID(&id);
  auto objectId = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
  (void)objectId->put_ObjectHandle(id);
  (void)objectId->put_AccessType(0);
  ComPtr<ISDKObjectObserver> object;
  ASSERT_EQ(manager->GetObjectObserver(objectId.Get(), object.ReleaseAndGetAddressOf()), S_OK);
  auto client = kv::MakeCom<RecordingClient>();
  ComPtr<ISDKObserver> observer;
  int32_t handle = 0;
  ASSERT_EQ(object->GetObserver(1, observer.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(observer->Attach(1, client.Get(), &handle), S_OK);
  ASSERT_EQ(observer->Enable(handle), S_OK);
  // The first cycles read the item on access: the read of its unit, which carries the item too, is
  // refused (the device answers no frame) and leaves the item unread, so the item's own read is
  // started; the device refuses it as well, and the item arrives carrying the error.
  loop.AdvanceTime(300);
  ASSERT_EQ(Reads(), 1u);
  main->FinishAsync();
  EXPECT_TRUE(manager->OnlineReadsAllowed());
  // The item expires: the next slice starts an asynchronous read.
  const size_t before = Reads();
  ASSERT_EQ(rig.Status(i_ddmaTOnline)->SetVariableAvailable(rig.Definition("PRESSURE", i_ddmaTOnline).Get(), false),
            S_OK);
  for (int i = 0; i < 10 && manager->OnlineReadsAllowed(); ++i) loop.AdvanceTime(100);
  ASSERT_FALSE(manager->OnlineReadsAllowed()) << "a read was started";
  ASSERT_EQ(Reads(), before + 1);
  loop.AdvanceTime(800);
  EXPECT_FALSE(manager->OnlineReadsAllowed());
  EXPECT_EQ(Reads(), before + 1) << "the online entry is not picked while the read pends";
  loop.AdvanceTime(300);
  EXPECT_EQ(Reads(), before + 2) << "after the time-out the item is read again";
  // The item arriving ends the pending read at once.
  ASSERT_FALSE(manager->OnlineReadsAllowed());
  ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOnline, rig.Definition("PRESSURE", i_ddmaTOnline).Get(),
                                    variable.ReleaseAndGetAddressOf()),
            S_OK);
  ASSERT_EQ(manager->ShowObject(i_ddmaTOnline, variable.Get()), S_OK);
  EXPECT_TRUE(manager->OnlineReadsAllowed());
  (void)observer->Detach(handle);
}

}  // namespace
