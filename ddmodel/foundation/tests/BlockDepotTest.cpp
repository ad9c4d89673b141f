#include "ddmodel/foundation/BlockDepot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kDepotGrain = 16;
constexpr std::size_t kDepotClasses = 64;

std::uintptr_t BlockAddress(const void* block) { return reinterpret_cast<std::uintptr_t>(block); }

TEST(BlockDepotTest, BlocksOfEachClassAreAlignedApartAndKnowTheirClass) {
  BlockDepot depot(kDepotGrain, kDepotClasses);
  std::vector<std::pair<std::uintptr_t, std::size_t>> spans;  // start, bytes
  for (std::size_t sizeClass : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{40}, kDepotClasses}) {
    for (int i = 0; i < 50; ++i) {
      void* block = depot.Take(sizeClass);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(BlockAddress(block) % kDepotGrain, 0u);
      EXPECT_EQ(depot.ClassOf(block), sizeClass);
      EXPECT_TRUE(depot.Holds(block));
      std::memset(block, 0xA5, sizeClass * kDepotGrain);  // the whole block is usable
      spans.emplace_back(BlockAddress(block), sizeClass * kDepotGrain);
    }
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_GE(spans[i].first, spans[i - 1].first + spans[i - 1].second);
  // One region served them all; it is aligned to its size.
  EXPECT_EQ(depot.Regions(), 1u);
  EXPECT_EQ(spans.front().first % BlockDepot::kRegionBytes, BlockDepot::kRunBytes);
}

TEST(BlockDepotTest, AGivenBlockIsTakenAgainForItsClassOnly) {
  BlockDepot depot(kDepotGrain, kDepotClasses);
  void* block = depot.Take(3);
  depot.Give(block, 3);
  EXPECT_NE(depot.Take(4), block);
  EXPECT_EQ(depot.Take(3), block);
  EXPECT_NE(depot.Take(3), block);
}

// A caller that cuts blocks itself gets a whole fresh run, or a block given back when there is one;
// what it leaves of the run comes back as blocks.
TEST(BlockDepotTest, AFreshRunIsCutByItsTakerAndWhatIsLeftComesBack) {
  BlockDepot depot(kDepotGrain, kDepotClasses);
  constexpr std::size_t kClass = 5;  // 80 bytes: a run holds 204 blocks and 64 bytes to spare
  constexpr std::size_t kBytes = kClass * kDepotGrain;
  char* rest = nullptr;
  char* restEnd = nullptr;
  char* first = static_cast<char*>(depot.TakeFresh(kClass, rest, restEnd));
  EXPECT_EQ(rest, first + kBytes);
  EXPECT_EQ(static_cast<std::size_t>(restEnd - first), BlockDepot::kRunBytes / kBytes * kBytes);
  EXPECT_EQ(depot.ClassOf(rest), kClass);
  EXPECT_EQ(depot.ClassOf(restEnd - kBytes), kClass);
  // The depot does not cut from a run it gave away.
  void* single = depot.Take(kClass);
  EXPECT_TRUE(single < first || single >= restEnd);

  // A block given back comes before a fresh run, and leaves the caller's rest as it was.
  depot.Give(single, kClass);
  char* otherRest = nullptr;
  char* otherEnd = nullptr;
  EXPECT_EQ(depot.TakeFresh(kClass, otherRest, otherEnd), single);
  EXPECT_EQ(otherRest, nullptr);
  EXPECT_EQ(otherEnd, nullptr);

  // The rest given back is taken again block by block, and nothing beyond it.
  depot.GiveRest(kClass, restEnd - 2 * kBytes, restEnd);
  std::vector<void*> again = {depot.Take(kClass), depot.Take(kClass), depot.Take(kClass)};
  EXPECT_EQ(again[0], restEnd - kBytes);
  EXPECT_EQ(again[1], restEnd - 2 * kBytes);
  EXPECT_TRUE(again[2] < first || again[2] >= restEnd);
  depot.GiveRest(kClass, nullptr, nullptr);  // nothing left: nothing given
  EXPECT_NE(depot.Take(kClass), nullptr);
}

TEST(BlockDepotTest, TellsItsOwnBlocksFromOthers) {
  BlockDepot depot(kDepotGrain, kDepotClasses);
  BlockDepot other(kDepotGrain, kDepotClasses);
  void* mine = depot.Take(1);
  void* theirs = other.Take(1);
  auto heap = std::make_unique<char[]>(64);
  EXPECT_TRUE(depot.Holds(mine));
  EXPECT_FALSE(depot.Holds(theirs));
  EXPECT_FALSE(depot.Holds(heap.get()));
  EXPECT_FALSE(depot.Holds(&depot));
}

TEST(BlockDepotTest, TakesAnotherRegionWhenOneIsCutUp) {
  BlockDepot depot(kDepotGrain, kDepotClasses);
  // Runs of the largest class: a region holds kRunsPerRegion - 1 of them.
  const std::size_t perRun = BlockDepot::kRunBytes / (kDepotClasses * kDepotGrain);
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < perRun * BlockDepot::kRunsPerRegion; ++i) blocks.push_back(depot.Take(kDepotClasses));
  EXPECT_EQ(depot.Regions(), 2u);
  for (void* block : blocks) {
    EXPECT_EQ(depot.ClassOf(block), kDepotClasses);
    EXPECT_TRUE(depot.Holds(block));
  }
  // Blocks taken after the first region's end come from the second.
  EXPECT_NE(BlockAddress(blocks.front()) / BlockDepot::kRegionBytes,
            BlockAddress(blocks.back()) / BlockDepot::kRegionBytes);
}

TEST(BlockDepotTest, RefusesClassesItsRunsCannotHold) {
  struct Case {
    std::size_t grain, classes;
  };
  const Case cases[] = {{0, 4}, {16, 0}, {16, 256}, {24, 8}, {BlockDepot::kRunBytes, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grain << " x " << c.classes);
    EXPECT_THROW(BlockDepot(c.grain, c.classes), std::invalid_argument);
  }
  EXPECT_NO_THROW(BlockDepot(BlockDepot::kRunBytes, 1));
}

// Threads taking and giving at once never get one block twice: each writes its mark over its
// blocks and finds it still there before giving them back.
TEST(BlockDepotTest, ThreadsTakingAndGivingAtOnceEachGetTheirOwnBlocks) {
  BlockDepot depot(kDepotGrain, kDepotClasses);
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  int damaged[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&depot, &damaged, t] {
      const auto mark = static_cast<unsigned char>(t + 1);
      for (int round = 0; round < kRounds; ++round) {
        std::vector<std::pair<void*, std::size_t>> held;
        for (std::size_t sizeClass = 1; sizeClass <= 8; ++sizeClass) {
          void* block = depot.Take(sizeClass);
          std::memset(block, mark, sizeClass * kDepotGrain);
          held.emplace_back(block, sizeClass);
        }
        for (const auto& [block, sizeClass] : held) {
          const auto* bytes = static_cast<const unsigned char*>(block);
          if (std::any_of(bytes, bytes + sizeClass * kDepotGrain, [mark](unsigned char b) { return b != mark; }))
            ++damaged[t];
          depot.Give(block, sizeClass);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
}

}  // namespace
