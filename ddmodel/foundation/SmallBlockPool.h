#pragma once
// SmallBlockPool: memory for the model's small objects, kept per thread.
//
// The engine copies items on every read and store and throws the copies away soon after, often in
// bursts (an upload's end copies a few hundred variables): the pool keeps the memory of freed
// objects in per-thread lists, one per size class (16-byte steps up to kLargestPooled bytes), and
// gives it to the next object of that class without a call into the heap.
//
//  - Blocks of the pooled sizes are cut from BlockDepot's regions of 2 MiB, which the kernel may
//    back with huge pages (see BlockDepot.h: a plant's DTMs touch their objects once a second, and
//    on small pages nearly every object read then costs a page walk). Sizes above kLargestPooled
//    and up to kLargestInDepot (a DTM's tables: its data set's indexes, its queues' hash tables) are
//    taken in steps of a kibibyte from regions of a second depot, straight from the depot without
//    per-thread lists; larger sizes come from the heap. In the sanitizer builds every block is a heap
//    allocation of its own, so that the sanitizer sees each block's bounds.
//  - A block freed on a thread goes to that thread's list, whichever thread took it.
//  - A thread keeps at most kKeptBytesPerThread bytes of freed blocks; what does not fit goes back
//    to the depot, and the thread's blocks go back when it ends (frees after that go straight to
//    the depot). Beside them a thread holds what is left of the last fresh run (16 KiB) the depot
//    gave it for each size class, which KeptBytes does not count. The depot keeps what it is given
//    for any thread's next block of the same class: memory once used for a class stays with it,
//    and the regions stay mapped for the life of the process.
//  - Blocks are aligned as ::operator new aligns them (alignof(std::max_align_t)).
//  - In the address-sanitizer build the blocks on a list are poisoned: a use of a freed object,
//    or freeing it twice, is reported as a use of poisoned memory.
//  - The pool and its depot live in this library, which stays loaded as long as the model does:
//    objects made in a library that may be unloaded (the device package) and deleted here, or the
//    other way round, are fine.
//
// PoolAllocated: base of the classes whose objects take their memory from the pool (CDDPersistent,
// so every item, definition, list and set of the model). Its operators new and delete are the ones
// a new or delete expression of a derived class uses; a delete through a base pointer gets the
// object's own size from the virtual destructor. Only the sized delete is declared, so every delete
// expression tells the pool the size.
//
// PoolAllocator<T>: a standard allocator over the pool, for std::allocate_shared (the object and its
// shared count in one kept block).
#include <cstddef>
#include <limits>
#include <new>

class SmallBlockPool {
public:
  static constexpr std::size_t kGrain = alignof(std::max_align_t);
  static constexpr std::size_t kLargestPooled = 1024;
  static constexpr std::size_t kKeptBytesPerThread = 256 * 1024;
  // Blocks above kLargestPooled and up to this size come from the depot's regions too (see below).
  static constexpr std::size_t kLargestInDepot = 16 * 1024;

  // A block of at least `size` bytes; throws std::bad_alloc when there is no memory for it.
  static void* Allocate(std::size_t size);
  // The same, null when there is no memory for it.
  static void* Allocate(std::size_t size, const std::nothrow_t&) noexcept;
  // Gives back a block Allocate returned for the same `size` (null: nothing).
  static void Free(void* block, std::size_t size) noexcept;
  // Gives back a block Allocate returned, of a size no longer known (null: nothing): to the depot
  // when the block is one of its, to the heap otherwise. Slower than Free; for the rare frees that
  // are not told the size.
  static void FreeUnsized(void* block) noexcept;

  // Bytes of freed blocks the calling thread keeps for reuse.
  static std::size_t KeptBytes() noexcept;
  // Gives the calling thread's kept blocks, and the rest of its fresh runs, back to where they came
  // from (the depot; the heap in the sanitizer builds).
  static void Trim() noexcept;
};

class PoolAllocated {
public:
  static void* operator new(std::size_t size) { return SmallBlockPool::Allocate(size); }
  static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
    return SmallBlockPool::Allocate(size, tag);
  }
  static void operator delete(void* block, std::size_t size) noexcept { SmallBlockPool::Free(block, size); }
  // Frees the block of a nothrow new whose constructor threw. The size is not passed here, so the
  // block goes back to where it came from, not to the thread's list.
  static void operator delete(void* block, const std::nothrow_t&) noexcept { SmallBlockPool::FreeUnsized(block); }
  // A class aligned beyond the pool's blocks takes its memory from the heap.
  static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* block, std::size_t, std::align_val_t align) noexcept {
    ::operator delete(block, align);
  }
  // Placement new is not hidden by the operators above.
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

protected:
  PoolAllocated() = default;
  ~PoolAllocated() = default;
};

template <class T>
class PoolAllocator {
public:
  static_assert(alignof(T) <= SmallBlockPool::kGrain, "the pool's blocks are not aligned for this type");
  using value_type = T;

  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(SmallBlockPool::Allocate(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { SmallBlockPool::Free(block, count * sizeof(T)); }

  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};
