#include "ddmodel/foundation/SmallBlockPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/SharedOwned.h"
#include "ddmodel/foundation/SharedText.h"
#include "platform/trace/Discard.h"
#include "platform/trace/Sanitizers.h"

namespace {

constexpr std::size_t kGrain = SmallBlockPool::kGrain;

std::size_t RoundedUp(std::size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }

// Each test starts and ends with nothing kept on its thread.
class SmallBlockPoolTest : public ::testing::Test {
protected:
  void SetUp() override { SmallBlockPool::Trim(); }
  void TearDown() override { SmallBlockPool::Trim(); }
};

class PooledBase : public PoolAllocated {
public:
  virtual ~PooledBase() = default;
  int value = 1;
};

class PooledDerived : public PooledBase {
public:
  PooledDerived() = default;
  explicit PooledDerived(bool fail) {
    if (fail) {
      lastFailed = this;
      throw std::runtime_error("constructor failed");
    }
  }
  static inline const void* lastFailed = nullptr;
  char payload[300] = {};
};

TEST_F(SmallBlockPoolTest, AFreedBlockIsReusedForAnySizeOfItsClassOnly) {
  struct Case {
    std::size_t freed;
    std::size_t asked;
    bool reused;
  };
  const Case cases[] = {
      {1, 16, true},      {16, 1, true},   {17, 32, true},  {32, 17, true},    {640, 630, true},
      {1024, 1009, true}, {16, 17, false}, {33, 32, false}, {640, 641, false}, {1024, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "freed " << c.freed << ", asked " << c.asked);
    void* block = SmallBlockPool::Allocate(c.freed);
    SmallBlockPool::Free(block, c.freed);
    void* again = SmallBlockPool::Allocate(c.asked);
    EXPECT_EQ(again == block, c.reused);
    // A block of another class stays kept.
    EXPECT_EQ(SmallBlockPool::KeptBytes(), c.reused ? 0 : RoundedUp(c.freed));
    SmallBlockPool::Free(again, c.asked);
    SmallBlockPool::Trim();
  }
}

TEST_F(SmallBlockPoolTest, KeepsPooledSizesOnlyAndCountsTheirWholeClass) {
  void* small = SmallBlockPool::Allocate(20);
  void* large = SmallBlockPool::Allocate(SmallBlockPool::kLargestPooled + 1);
  void* empty = SmallBlockPool::Allocate(0);
  SmallBlockPool::Free(large, SmallBlockPool::kLargestPooled + 1);
  SmallBlockPool::Free(empty, 0);
  EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u);
  SmallBlockPool::Free(small, 20);
  EXPECT_EQ(SmallBlockPool::KeptBytes(), 32u);
  SmallBlockPool::Free(nullptr, 20);
  EXPECT_EQ(SmallBlockPool::KeptBytes(), 32u);
  SmallBlockPool::Trim();
  EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u);
}

TEST_F(SmallBlockPoolTest, BlocksAreAlignedAsTheHeapAlignsThem) {
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (std::size_t size = 1; size <= SmallBlockPool::kLargestPooled + 64; size += 7) {
    blocks.emplace_back(SmallBlockPool::Allocate(size), size);
  }
  for (const auto& [block, size] : blocks) SmallBlockPool::Free(block, size);
  // Once more, from the lists.
  for (auto& [block, size] : blocks) block = SmallBlockPool::Allocate(size);
  for (const auto& [block, size] : blocks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
    SmallBlockPool::Free(block, size);
  }
}

// Takes blocks of `size` and frees them all: `extra` more than the thread's list can keep. Returns
// them in the order they were freed.
std::vector<void*> FreedPastTheBound(std::size_t size, std::size_t extra) {
  const std::size_t count = SmallBlockPool::kKeptBytesPerThread / RoundedUp(size) + extra;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(SmallBlockPool::Allocate(size));
  for (void* block : blocks) SmallBlockPool::Free(block, size);
  return blocks;
}

TEST_F(SmallBlockPoolTest, AThreadKeepsNoMoreThanItsBound) {
  constexpr std::size_t kSize = 1000;
  kv::Discard(FreedPastTheBound(kSize, 5));
  EXPECT_LE(SmallBlockPool::KeptBytes(), SmallBlockPool::kKeptBytesPerThread);
  EXPECT_GT(SmallBlockPool::KeptBytes(), SmallBlockPool::kKeptBytesPerThread - RoundedUp(kSize));
  // A smaller block that still fits is kept.
  const std::size_t room = SmallBlockPool::kKeptBytesPerThread - SmallBlockPool::KeptBytes();
  if (room >= kGrain) {
    SmallBlockPool::Free(SmallBlockPool::Allocate(kGrain), kGrain);
    EXPECT_EQ(SmallBlockPool::kKeptBytesPerThread - SmallBlockPool::KeptBytes(), room - kGrain);
  }
}

TEST_F(SmallBlockPoolTest, ABlockFreedOnAnotherThreadGoesToThatThreadsList) {
  void* block = SmallBlockPool::Allocate(48);
  bool reusedThere = false;
  std::size_t keptThere = 0;
  std::thread other([&] {
    SmallBlockPool::Free(block, 48);
    keptThere = SmallBlockPool::KeptBytes();
    void* again = SmallBlockPool::Allocate(48);
    reusedThere = again == block;
    SmallBlockPool::Free(again, 48);  // left to the thread's end
  });
  other.join();
  EXPECT_EQ(keptThere, 48u);
  EXPECT_TRUE(reusedThere);
  EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u);
}

// Made on a thread before the pool's own thread-local state, so destroyed after it: what it frees
// comes after the thread has given its blocks back.
struct FreesAtThreadEnd {
  void* block = nullptr;
  std::size_t* keptAfter = nullptr;
  ~FreesAtThreadEnd() {
    SmallBlockPool::Free(block, 64);
    *keptAfter = SmallBlockPool::KeptBytes();
  }
};

// Likewise, a block taken and freed after the thread's blocks went back.
struct AllocatesAtThreadEnd {
  void** block = nullptr;
  std::size_t* keptAfter = nullptr;
  ~AllocatesAtThreadEnd() {
    *block = SmallBlockPool::Allocate(96);
    std::memset(*block, 0x5A, 96);
    SmallBlockPool::Free(*block, 96);
    *keptAfter = SmallBlockPool::KeptBytes();
  }
};

TEST_F(SmallBlockPoolTest, AThreadTakesAndFreesBlocksAfterItsEnd) {
  void* block = nullptr;
  std::size_t keptAfter = 1;
  std::thread other([&] {
    thread_local AllocatesAtThreadEnd late;
    late.block = &block;
    late.keptAfter = &keptAfter;
    SmallBlockPool::Free(SmallBlockPool::Allocate(96), 96);  // the pool's state after this one
  });
  other.join();
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(keptAfter, 0u);
}

TEST_F(SmallBlockPoolTest, AThreadGivesItsBlocksBackWhenItEndsAndKeepsNoneAfter) {
  std::size_t keptBefore = 0;
  std::size_t keptAfter = 1;
  std::thread other([&] {
    thread_local FreesAtThreadEnd late;
    late.block = SmallBlockPool::Allocate(64);
    late.keptAfter = &keptAfter;
    SmallBlockPool::Free(SmallBlockPool::Allocate(200), 200);
    keptBefore = SmallBlockPool::KeptBytes();
  });
  other.join();
  EXPECT_EQ(keptBefore, 208u);
  EXPECT_EQ(keptAfter, 0u);
}

TEST_F(SmallBlockPoolTest, ADeleteThroughTheBaseFreesTheObjectsOwnSize) {
  PooledBase* object = new PooledDerived();
  delete object;
  EXPECT_EQ(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(PooledDerived)));
  PooledBase* again = new PooledDerived();
  EXPECT_EQ(again, object);
  delete again;

  // The model's classes take their memory from the pool.
  SmallBlockPool::Trim();
  CDDPersistent* definition = new CDDDefinition(3, "", i_ddoKVariableDef);  // no name: its text would take a block too
  delete definition;
  EXPECT_EQ(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(CDDDefinition)));
}

TEST_F(SmallBlockPoolTest, NothrowNewGivesAnObjectAndAFailedConstructorFreesItsMemory) {
  PooledBase* object = new (std::nothrow) PooledDerived();
  ASSERT_NE(object, nullptr);
  delete object;
  EXPECT_EQ(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(PooledDerived)));
  EXPECT_THROW(new (std::nothrow) PooledDerived(true), std::runtime_error);
  EXPECT_THROW(new PooledDerived(true), std::runtime_error);
  // A nothrow new that failed gives its memory to the heap (its delete is not told the size); a
  // plain new gives it to the list.
  EXPECT_EQ(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(PooledDerived)));
}

#if !KV_ASAN  // the sanitizer build takes each block from the heap
// The block of a failed nothrow new goes back to the depot, which gives it for the next object of
// its class that a thread with no block of its own asks for.
TEST_F(SmallBlockPoolTest, AFailedNothrowNewGivesItsBlockBackToTheDepot) {
  EXPECT_THROW(new (std::nothrow) PooledDerived(true), std::runtime_error);
  ASSERT_NE(PooledDerived::lastFailed, nullptr);
  EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u);
  void* next = nullptr;
  std::thread other([&] {
    next = SmallBlockPool::Allocate(sizeof(PooledDerived));
    SmallBlockPool::Free(next, sizeof(PooledDerived));
  });
  other.join();
  EXPECT_EQ(next, PooledDerived::lastFailed);

  // A block of a size the pool leaves to the heap goes back to the heap.
  SmallBlockPool::FreeUnsized(SmallBlockPool::Allocate(SmallBlockPool::kLargestInDepot + 1));
  SmallBlockPool::FreeUnsized(nullptr);
}

// Blocks above the pooled sizes, up to kLargestInDepot, come from the depot in steps of a kibibyte:
// a freed one serves the next block of its step, by any thread, and the thread keeps none of them.
TEST_F(SmallBlockPoolTest, LargerBlocksComeFromTheDepotByTheKibibyte) {
  struct Case {
    std::size_t freed;
    std::size_t asked;
    bool reused;
  };
  constexpr std::size_t kTop = SmallBlockPool::kLargestInDepot;
  const Case cases[] = {
      {SmallBlockPool::kLargestPooled + 1, 2048, true},
      {3000, 2049, true},
      {3000, 3073, false},
      {kTop, kTop - 1023, true},
      {kTop - 1024, kTop, false},
  };
  for (const Case& c : cases) {
    void* freed = SmallBlockPool::Allocate(c.freed);
    std::memset(freed, 0x5a, c.freed);  // all of it is the caller's
    SmallBlockPool::Free(freed, c.freed);
    EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u) << c.freed;
    void* asked = nullptr;
    std::thread other([&] { asked = SmallBlockPool::Allocate(c.asked); });
    other.join();
    EXPECT_EQ(asked == freed, c.reused) << c.freed << " then " << c.asked;
    SmallBlockPool::Free(asked, c.asked);
  }
  // Given back without its size, a block still goes to its step.
  void* block = SmallBlockPool::Allocate(5000);
  SmallBlockPool::FreeUnsized(block);
  void* again = SmallBlockPool::Allocate(4500);
  EXPECT_EQ(again, block);
  SmallBlockPool::Free(again, 4500);
}

// Blocks the thread's list cannot keep go to the depot and come back from it, to any thread.
TEST_F(SmallBlockPoolTest, BlocksBeyondTheThreadsBoundServeTheNextThread) {
  constexpr std::size_t kSize = 1000;
  const std::vector<void*> blocks = FreedPastTheBound(kSize, 3);
  void* taken = nullptr;
  std::thread other([&] {
    taken = SmallBlockPool::Allocate(kSize);
    SmallBlockPool::Free(taken, kSize);
  });
  other.join();
  // The last block freed here did not fit the list; the other thread's first block is that one.
  EXPECT_EQ(taken, blocks.back());
}
#endif

TEST_F(SmallBlockPoolTest, ASharedObjectAndItsCountTakeOneKeptBlock) {
  auto shared = std::allocate_shared<CDDDefinition>(PoolAllocator<CDDDefinition>(), 3, "", i_ddoKVariableDef);
  ASSERT_EQ(shared->getID(), 3);
  shared.reset();
  const std::size_t kept = SmallBlockPool::KeptBytes();
  // The object and the shared count, in one block.
  EXPECT_GE(kept, RoundedUp(sizeof(CDDDefinition)));
  EXPECT_LE(kept, RoundedUp(sizeof(CDDDefinition) + 32));

  PoolAllocator<int> ints;
  EXPECT_THROW(static_cast<void>(ints.allocate(std::numeric_limits<std::size_t>::max() / 2)),
               std::bad_array_new_length);
  int* four = ints.allocate(4);
  ints.deallocate(four, 4);
  EXPECT_EQ(SmallBlockPool::KeptBytes(), kept + 16);

  // A shared text and its count, likewise.
  SmallBlockPool::Trim();
  { const CSharedText name(CStrPP("A name")); }
  EXPECT_GE(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(CStrPP)));
  EXPECT_LE(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(CStrPP) + 32));
}

// An object made elsewhere and shared by a holder gets its count from the pool too, whether the
// holder adopts it from a unique_ptr or takes it by pointer.
TEST_F(SmallBlockPoolTest, AnObjectSharedByAHolderHasItsCountInThePool) {
  const auto make = [] { return std::make_unique<CDDDefinition>(3, "", i_ddoKVariableDef); };
  const std::function<void(SharedOwned<CDDDefinition>&)> ways[] = {
      [&](SharedOwned<CDDDefinition>& held) { held = make(); },
      [&](SharedOwned<CDDDefinition>& held) { held.reset(make().release()); },
  };
  for (const auto& share : ways) {
    SmallBlockPool::Trim();
    {
      SharedOwned<CDDDefinition> held;
      share(held);
      ASSERT_EQ(std::as_const(held)->getID(), 3);
      EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u);
    }
    // The object's block and the count's block, both back.
    EXPECT_GT(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(CDDDefinition)));
    EXPECT_LE(SmallBlockPool::KeptBytes(), RoundedUp(sizeof(CDDDefinition)) + 48);
  }
}

#if !KV_ASAN  // the sanitizer ends the process on a request this large
TEST_F(SmallBlockPoolTest, MemoryTheHeapCannotGiveThrowsOrGivesNull) {
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  EXPECT_THROW(SmallBlockPool::Allocate(huge), std::bad_alloc);
  EXPECT_EQ(SmallBlockPool::Allocate(huge, std::nothrow), nullptr);
}
#endif

#if KV_ASAN
// What a use of a freed pooled object reports: AddressSanitizer's poisoned read, or, for a member
// of a polymorphic type in clang's build, UndefinedBehaviorSanitizer's check of the dynamic type,
// which runs first and finds the freed block's vptr cleared.
constexpr const char* kFreedUseReport = "use-after-poison|invalid vptr";

TEST(SmallBlockPoolDeathTest, AUseOfAFreedPooledObjectIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PooledDerived* volatile object = new PooledDerived();
        delete object;
        object->value = 2;
      },
      kFreedUseReport);
}

// A model object read after its delete: its block is kept for the next object of its size, and the
// read is reported all the same, in every sanitizer build (GCC's and the fuzz build's clang).
TEST(SmallBlockPoolDeathTest, AReadOfADeletedModelObjectIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CDDDefinition* volatile definition = new CDDDefinition(7, "Deleted", i_ddoKVariableDef);
        delete definition;
        std::fprintf(stderr, "read %d\n", definition->getID());
      },
      kFreedUseReport);
}

TEST(SmallBlockPoolDeathTest, FreeingAPooledObjectTwiceIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PooledBase* volatile object = new PooledDerived();
        delete object;
        delete object;
      },
      kFreedUseReport);
  EXPECT_DEATH(
      {
        void* block = SmallBlockPool::Allocate(64);
        SmallBlockPool::Free(block, 64);
        SmallBlockPool::Free(block, 64);
      },
      kFreedUseReport);
}
#endif

}  // namespace
