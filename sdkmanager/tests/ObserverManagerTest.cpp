// The update ring and entry queue, and the observer manager keeping observers of the device
// package's items current on a virtual loop.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "platform/loop/MessageLoop.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/ObserverManager.h"
#include "sdkmanager/ObserverQueue.h"

namespace {

using kv::ComPtr;
using kv::sdk::CBRVObserverManagerEntry;
using kv::sdk::CObserverQueue;
using Item = kv::sdk::CObserverRing::Item;
using Ring = std::vector<Item>;

Ring Items(const CObserverQueue& queue) {
  return Ring(queue.Ring().Items().begin(), queue.Ring().Items().end());
}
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
    ComPtr<ISDKObjectObserver> online = Observe("trans1_primary_value", 0), offline = Observe("trans1_primary_value", 1);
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

}  // namespace
