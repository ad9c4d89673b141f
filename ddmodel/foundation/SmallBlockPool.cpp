#include "ddmodel/foundation/SmallBlockPool.h"

#include "ddmodel/foundation/BlockDepot.h"
#include "platform/trace/Discard.h"
#include "platform/trace/InitialExec.h"
#include "platform/trace/Sanitizers.h"

#if KV_ASAN
#include <sanitizer/asan_interface.h>
#define KV_POISON_BLOCK(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define KV_UNPOISON_BLOCK(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define KV_POISON_BLOCK(block, bytes) kv::Discard(0)
#define KV_UNPOISON_BLOCK(block, bytes) kv::Discard(0)
#endif

namespace {

constexpr std::size_t kClasses = SmallBlockPool::kLargestPooled / SmallBlockPool::kGrain;
static_assert(SmallBlockPool::kLargestPooled % SmallBlockPool::kGrain == 0);

struct FreeBlock {
  FreeBlock* next;
};

// Where the pooled classes' blocks come from and go back to, outside the sanitizer builds (there,
// each block is a heap allocation of its own, so that the sanitizer sees every block's bounds). The
// depot is never destroyed: frees at any thread's end, and at the process's, still find it.
#if !KV_ASAN
BlockDepot& Depot() {
  static BlockDepot* const depot = new BlockDepot(SmallBlockPool::kGrain, kClasses);
  return *depot;
}

// Larger blocks, up to SmallBlockPool::kLargestInDepot, in steps of a kibibyte from a depot of their
// own (no per-thread lists: they are few, and mostly long-lived tables of a DTM).
constexpr std::size_t kLargeGrain = 1024;
constexpr std::size_t kLargeClasses = SmallBlockPool::kLargestInDepot / kLargeGrain;
static_assert(SmallBlockPool::kLargestInDepot <= BlockDepot::kRunBytes);

BlockDepot& LargeDepot() {
  static BlockDepot* const depot = new BlockDepot(kLargeGrain, kLargeClasses);
  return *depot;
}

// The large class of a size beyond the pooled ones (1 … kLargeClasses); 0 for a size the heap takes.
std::size_t LargeClass(std::size_t size) {
  return size <= SmallBlockPool::kLargestInDepot ? (size + kLargeGrain - 1) / kLargeGrain : 0;
}
#endif

void ReturnBlock(void* block, std::size_t sizeClass) noexcept {
#if KV_ASAN
  kv::Discard(sizeClass);
  ::operator delete(block);
#else
  Depot().Give(block, sizeClass);
#endif
}

// The size class of a pooled size (1 … kClasses); 0 for a size the pool leaves to the heap.
std::size_t SizeClass(std::size_t size) {
  const std::size_t sizeClass = (size + SmallBlockPool::kGrain - 1) / SmallBlockPool::kGrain;
  return sizeClass - 1 < kClasses ? sizeClass : 0;
}
constexpr std::size_t BlockBytes(std::size_t sizeClass) { return sizeClass * SmallBlockPool::kGrain; }

enum class ListsState : unsigned char { kUnused, kOpen, kClosed };

// A thread's lists. Zero-initialised and trivially destructible, so frees during the thread's end
// (destructors of other thread-local objects) still find them, closed.
struct ThreadLists {
  FreeBlock* heads[kClasses + 1];  // by size class; [0] stays empty
  // What is left of the fresh run the depot last gave the thread, by size class.
  char* freshNext[kClasses + 1];
  char* freshEnd[kClasses + 1];
  std::size_t keptBytes;
  ListsState state;

  void Release() noexcept {
    for (std::size_t sizeClass = 1; sizeClass <= kClasses; ++sizeClass) {
      while (FreeBlock* block = heads[sizeClass]) {
        KV_UNPOISON_BLOCK(block, BlockBytes(sizeClass));
        heads[sizeClass] = block->next;
        ReturnBlock(block, sizeClass);
      }
#if !KV_ASAN
      if (freshNext[sizeClass] < freshEnd[sizeClass])
        Depot().GiveRest(sizeClass, freshNext[sizeClass], freshEnd[sizeClass]);
#endif
      freshNext[sizeClass] = freshEnd[sizeClass] = nullptr;
    }
    keptBytes = 0;
  }
  // A block of the class that no list keeps: cut from the thread's fresh run, else from the depot.
  void* NewBlock(std::size_t sizeClass);
  // Registers the thread's end, which gives the thread's blocks back.
  void Open() noexcept;
  bool Fits(std::size_t sizeClass) const {
    return keptBytes + BlockBytes(sizeClass) <= SmallBlockPool::kKeptBytesPerThread;
  }
  void Keep(void* block, std::size_t sizeClass) noexcept {
    // Written before the block is poisoned: a block freed twice is poisoned already, and this
    // write is what the sanitizer reports.
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = heads[sizeClass];
    KV_POISON_BLOCK(block, BlockBytes(sizeClass));
    heads[sizeClass] = freed;
    keptBytes += BlockBytes(sizeClass);
  }
  // The rarer cases of a free, out of the way of the common one: the lists still to be opened,
  // full, or closed.
  [[gnu::noinline]] void KeepOrFree(void* block, std::size_t sizeClass) noexcept;
};

thread_local ThreadLists t_lists;

// The thread's lists, found through the platform's initial-exec word after the first look (this
// library may be loaded later, when its own thread-local data cannot be in the static TLS block).
ThreadLists& ThisThreadLists() { return kv::FoundThroughWord(kv::t_smallBlockLists, t_lists); }

// Gives a thread's blocks back when the thread ends.
struct ListsReaper {
  ListsReaper() = default;
  ListsReaper(const ListsReaper&) = delete;
  ListsReaper& operator=(const ListsReaper&) = delete;
  ~ListsReaper() {
    if (lists != nullptr) {
      lists->Release();
      lists->state = ListsState::kClosed;
    }
  }
  ThreadLists* lists = nullptr;
};

thread_local ListsReaper t_reaper;

void ThreadLists::Open() noexcept {
  t_reaper.lists = this;
  state = ListsState::kOpen;
}

void* ThreadLists::NewBlock(std::size_t sizeClass) {
#if KV_ASAN
  return ::operator new(BlockBytes(sizeClass));
#else
  char*& next = freshNext[sizeClass];
  if (next < freshEnd[sizeClass]) {  // a run holds whole blocks
    void* const block = next;
    next += BlockBytes(sizeClass);
    return block;
  }
  // A thread whose blocks went back at its end takes single blocks: nothing would give a run back.
  if (state == ListsState::kClosed) return Depot().Take(sizeClass);
  // The thread's end is registered when the thread first holds blocks it may have to give back, so
  // a thread that never makes a pooled object registers nothing.
  if (state == ListsState::kUnused) Open();
  return Depot().TakeFresh(sizeClass, freshNext[sizeClass], freshEnd[sizeClass]);
#endif
}

void ThreadLists::KeepOrFree(void* block, std::size_t sizeClass) noexcept {
  if (state == ListsState::kUnused) Open();
  if (state == ListsState::kOpen && Fits(sizeClass)) {
    Keep(block, sizeClass);
  } else {
    ReturnBlock(block, sizeClass);
  }
}

}  // namespace

void* SmallBlockPool::Allocate(std::size_t size) {
  if (const std::size_t sizeClass = SizeClass(size)) {
    ThreadLists& lists = ThisThreadLists();
    if (FreeBlock* block = lists.heads[sizeClass]) {
      KV_UNPOISON_BLOCK(block, BlockBytes(sizeClass));
      lists.heads[sizeClass] = block->next;
      lists.keptBytes -= BlockBytes(sizeClass);
      return block;
    }
    return lists.NewBlock(sizeClass);
  }
#if !KV_ASAN
  if (const std::size_t largeClass = LargeClass(size)) return LargeDepot().Take(largeClass);
#endif
  return ::operator new(size);
}

void* SmallBlockPool::Allocate(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void SmallBlockPool::Free(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  const std::size_t sizeClass = SizeClass(size);
  if (sizeClass == 0) {
#if !KV_ASAN
    if (const std::size_t largeClass = LargeClass(size)) {
      LargeDepot().Give(block, largeClass);
      return;
    }
#endif
    ::operator delete(block);
    return;
  }
  ThreadLists& lists = ThisThreadLists();
  if (lists.state == ListsState::kOpen && lists.Fits(sizeClass)) {
    lists.Keep(block, sizeClass);
  } else {
    lists.KeepOrFree(block, sizeClass);
  }
}

void SmallBlockPool::FreeUnsized(void* block) noexcept {
  if (block == nullptr) return;
#if KV_ASAN
  ::operator delete(block);
#else
  if (Depot().Holds(block)) {
    ReturnBlock(block, Depot().ClassOf(block));
  } else if (LargeDepot().Holds(block)) {
    LargeDepot().Give(block, LargeDepot().ClassOf(block));
  } else {
    ::operator delete(block);
  }
#endif
}

std::size_t SmallBlockPool::KeptBytes() noexcept { return t_lists.keptBytes; }

void SmallBlockPool::Trim() noexcept { t_lists.Release(); }
