#pragma once
// BlockDepot: the memory that SmallBlockPool's blocks are made of, and where they go back to.
//
// A plant of DTMs in one frame keeps a few hundred megabytes of model objects, and each DTM touches
// a few hundred scattered 4 KiB pages of them in a read cycle, once a second. After such a pause
// nearly every page costs a page walk of its own, which on a virtual machine is several memory
// fetches. The depot therefore takes its memory from the system in regions of 2 MiB, aligned to
// 2 MiB and marked for transparent huge pages (madvise MADV_HUGEPAGE): where the kernel allows it, a
// region is one page of the processor's address translation. Where it does not, the depot works
// the same on small pages.
//
//  - A region is cut into runs of kRunBytes; each run holds the blocks of one size class. The
//    region's first run holds the size class of every run, so the class of any block the depot gave
//    is found from its address alone (ClassOf).
//  - A block given back is kept on its class's list for the next Take, whichever thread takes it.
//    Regions go back to the system only when the depot itself is destroyed; the pool's own depot
//    lives as long as the process, so that frees at any thread's or the process's end find it.
//  - Every call may come from any thread: the depot is guarded by one mutex. The pool's per-thread
//    lists come first, and a thread cuts the blocks of a fresh run itself (TakeFresh), so the depot
//    is asked only when a thread's list and run are empty, or its list is full.
//  - Blocks are aligned to the grain given (at most a run's size).
//
// Why not a Debian allocator (jemalloc, mimalloc): their shared libraries replace malloc and free for
// the whole process as soon as they are linked, which a component that a frame loads must not do;
// what the model needs is only this source of aligned regions for its own blocks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class BlockDepot {
public:
  static constexpr std::size_t kRegionBytes = std::size_t{2} << 20;
  static constexpr std::size_t kRunBytes = std::size_t{16} << 10;
  static constexpr std::size_t kRunsPerRegion = kRegionBytes / kRunBytes;

  // Blocks of `classes` size classes: class c holds blocks of c * grain bytes. Each class's block
  // must fit a run.
  BlockDepot(std::size_t grain, std::size_t classes);
  ~BlockDepot();
  BlockDepot(const BlockDepot&) = delete;
  BlockDepot& operator=(const BlockDepot&) = delete;

  // A block of the class (1 … classes); throws std::bad_alloc when the system gives no region.
  void* Take(std::size_t sizeClass);
  // A block of the class for a caller that cuts blocks itself: a block given back when there is
  // one; otherwise the first block of a fresh run, whose other blocks [rest, restEnd) the caller
  // cuts and hands out itself, without the depot's lock (rest and restEnd are set only then).
  void* TakeFresh(std::size_t sizeClass, char*& rest, char*& restEnd);
  // Keeps a block Take or TakeFresh gave for its class.
  void Give(void* block, std::size_t sizeClass) noexcept;
  // Keeps the blocks of the class in [rest, restEnd), what is left of a run TakeFresh gave (whole
  // blocks from its start).
  void GiveRest(std::size_t sizeClass, char* rest, char* restEnd) noexcept;
  // The size class of a block Take gave.
  std::size_t ClassOf(const void* block) const noexcept;
  // Whether the block lies in one of the depot's regions.
  bool Holds(const void* block) const noexcept;
  // Regions taken from the system so far.
  std::size_t Regions() const noexcept;

private:
  struct FreeBlock {
    FreeBlock* next;
  };
  // Each under the mutex.
  char* NewRun(std::size_t sizeClass);             // a fresh run of the class
  void* PopGiven(std::size_t sizeClass) noexcept;  // a block given back; null when none
  void PushGiven(std::size_t sizeClass, void* block) noexcept;
  void PushRest(std::size_t sizeClass, char* rest, char* restEnd) noexcept;  // whole blocks
  // The first block of a fresh run, whose other blocks become [rest, restEnd).
  void* CutFreshRun(std::size_t sizeClass, char*& rest, char*& restEnd);
  std::size_t BlockBytes(std::size_t sizeClass) const { return sizeClass * grain_; }

  const std::size_t grain_;
  mutable std::mutex mutex_;
  std::unique_ptr<FreeBlock*[]> given_;  // by size class, the blocks given back; [0] unused
  std::vector<char*> regions_;           // sorted by address
  char* region_ = nullptr;               // the region runs are cut from now
  std::size_t nextRun_ = kRunsPerRegion;
};
