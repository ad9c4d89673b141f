#include "ddmodel/foundation/BlockDepot.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/trace/Discard.h"

namespace {

// The size class of each run, kept in a region's first run.
using RunClasses = std::uint8_t[BlockDepot::kRunsPerRegion];
static_assert(sizeof(RunClasses) <= BlockDepot::kRunBytes);

char* RegionOf(const void* block) {
  return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(block) & ~(BlockDepot::kRegionBytes - 1));
}

RunClasses& ClassesOf(char* region) { return *reinterpret_cast<RunClasses*>(region); }

// A region of kRegionBytes aligned to its size: twice as much is mapped and the ends around the
// aligned middle are given back.
char* MapRegion() {
  const std::size_t mapped = 2 * BlockDepot::kRegionBytes;
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  char* const first = static_cast<char*>(start);
  char* const region = reinterpret_cast<char*>(
      (reinterpret_cast<std::uintptr_t>(first) + BlockDepot::kRegionBytes - 1) & ~(BlockDepot::kRegionBytes - 1));
  // Both ends lie within the mapping just made, so giving them back cannot fail but for a kernel
  // out of memory for its own bookkeeping, and then the ends merely stay mapped.
  if (region > first) kv::Discard(munmap(first, static_cast<std::size_t>(region - first)));
  char* const tail = region + BlockDepot::kRegionBytes;
  if (tail < first + mapped) kv::Discard(munmap(tail, static_cast<std::size_t>(first + mapped - tail)));
  // A kernel without transparent huge pages refuses the advice; the region serves on small pages.
  kv::Discard(madvise(region, BlockDepot::kRegionBytes, MADV_HUGEPAGE));
  return region;
}

}  // namespace

BlockDepot::BlockDepot(std::size_t grain, std::size_t classes) : grain_(grain), given_(new FreeBlock*[classes + 1]()) {
  if (grain == 0 || classes == 0 || classes > 255 || classes * grain > kRunBytes || (grain & (grain - 1)) != 0)
    throw std::invalid_argument("BlockDepot: size classes that do not fit its runs");
}

BlockDepot::~BlockDepot() {
  for (char* region : regions_) kv::Discard(munmap(region, kRegionBytes));
}

char* BlockDepot::NewRun(std::size_t sizeClass) {
  if (nextRun_ == kRunsPerRegion) {
    char* const region = MapRegion();
    try {
      regions_.insert(std::upper_bound(regions_.begin(), regions_.end(), region), region);
    } catch (...) {
      kv::Discard(munmap(region, kRegionBytes));
      throw;
    }
    region_ = region;
    nextRun_ = 1;  // run 0 holds the classes of the others
  }
  ClassesOf(region_)[nextRun_] = static_cast<std::uint8_t>(sizeClass);
  return region_ + kRunBytes * nextRun_++;
}

void* BlockDepot::PopGiven(std::size_t sizeClass) noexcept {
  FreeBlock* const block = given_[sizeClass];
  if (block != nullptr) given_[sizeClass] = block->next;
  return block;
}

void BlockDepot::PushGiven(std::size_t sizeClass, void* block) noexcept {
  auto* const freed = static_cast<FreeBlock*>(block);
  freed->next = given_[sizeClass];
  given_[sizeClass] = freed;
}

void BlockDepot::PushRest(std::size_t sizeClass, char* rest, char* restEnd) noexcept {
  for (; rest < restEnd; rest += BlockBytes(sizeClass)) PushGiven(sizeClass, rest);
}

void* BlockDepot::CutFreshRun(std::size_t sizeClass, char*& rest, char*& restEnd) {
  const std::size_t bytes = BlockBytes(sizeClass);
  char* const run = NewRun(sizeClass);
  rest = run + bytes;
  restEnd = run + kRunBytes / bytes * bytes;
  return run;
}

void* BlockDepot::Take(std::size_t sizeClass) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (void* given = PopGiven(sizeClass)) return given;
  // The rest of the fresh run waits among the blocks given back.
  char* rest = nullptr;
  char* restEnd = nullptr;
  void* const block = CutFreshRun(sizeClass, rest, restEnd);
  PushRest(sizeClass, rest, restEnd);
  return block;
}

void* BlockDepot::TakeFresh(std::size_t sizeClass, char*& rest, char*& restEnd) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (void* given = PopGiven(sizeClass)) return given;
  return CutFreshRun(sizeClass, rest, restEnd);
}

void BlockDepot::Give(void* block, std::size_t sizeClass) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  PushGiven(sizeClass, block);
}

void BlockDepot::GiveRest(std::size_t sizeClass, char* rest, char* restEnd) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  PushRest(sizeClass, rest, restEnd);
}

std::size_t BlockDepot::ClassOf(const void* block) const noexcept {
  char* const region = RegionOf(block);
  return ClassesOf(region)[(static_cast<const char*>(block) - region) / kRunBytes];
}

bool BlockDepot::Holds(const void* block) const noexcept {
  char* const region = RegionOf(block);
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::binary_search(regions_.begin(), regions_.end(), region);
}

std::size_t BlockDepot::Regions() const noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  return regions_.size();
}
