// quarnitcl's operator new and delete: a request makes and frees a great
// many small objects (symbols, references, their lists and texts), all freed
// together at its end; the C library's allocator then spends much of the
// request sorting and merging its free chunks. Here small blocks come from
// 64 KiB chunks, one size class to a chunk, and go back to their class's
// free list, from which the next request takes them again; the chunks are
// kept until a request makes the server grow, after which those none of
// whose blocks is in use go back to the C library (kit/memory.h). Larger
// blocks, and every block when a chunk cannot be had, come from malloc. The
// process is single-threaded. Left out of sanitizer builds, whose own
// allocator checks every block.

#if !defined(__SANITIZE_ADDRESS__)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "kit/memory.h"

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kLargestSmall = 512;
constexpr size_t kClasses = kLargestSmall / kGranule + 1;  // class 0 unused
constexpr size_t kChunk = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// Chunk addresses (multiples of kChunk) in an open-addressed table, so that
// a block can be told from one of malloc's without touching memory that
// may not be ours.
// All members start as zeros (static storage), with no constructor to run.
struct ChunkSet {
  uintptr_t* slots;
  size_t capacity;  // a power of two, or 0
  size_t count;

  static size_t Hash(uintptr_t chunk) { return static_cast<size_t>((chunk / kChunk) * 0x9e3779b97f4a7c15ull); }

  bool Contains(uintptr_t chunk) const {
    if (capacity == 0) return false;
    for (size_t i = Hash(chunk) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
      if (slots[i] == chunk) return true;
      if (slots[i] == 0) return false;
    }
  }
  void Put(uintptr_t* table, size_t size, uintptr_t chunk) {
    for (size_t i = Hash(chunk) & (size - 1);; i = (i + 1) & (size - 1)) {
      if (table[i] == 0) {
        table[i] = chunk;
        return;
      }
    }
  }
  // Slot of the chunk, which is in the set.
  size_t SlotOf(uintptr_t chunk) const {
    size_t i = Hash(chunk) & (capacity - 1);
    while (slots[i] != chunk) i = (i + 1) & (capacity - 1);
    return i;
  }
  bool Add(uintptr_t chunk) {
    if ((count + 1) * 2 > capacity) {
      size_t grown = capacity == 0 ? 1024 : capacity * 2;
      auto* table = static_cast<uintptr_t*>(std::calloc(grown, sizeof(uintptr_t)));
      if (table == nullptr) return false;
      for (size_t i = 0; i < capacity; ++i) {
        if (slots[i] != 0) Put(table, grown, slots[i]);
      }
      std::free(slots);
      slots = table;
      capacity = grown;
    }
    Put(slots, capacity, chunk);
    ++count;
    return true;
  }
};

// Zero-initialised and trivial, so that it is ready before any static
// constructor allocates.
struct Pool {
  FreeBlock* free[kClasses];
  char* bump[kClasses];
  char* bump_end[kClasses];
  ChunkSet chunks;
};
Pool pool;

// A new chunk for the class, from which its blocks are cut from now on;
// false when none can be had. Kept out of Allocate, whose path through the
// free list or the current chunk is what nearly every block takes.
[[gnu::noinline]] bool NewChunk(size_t cls) {
  char* chunk = static_cast<char*>(std::aligned_alloc(kChunk, kChunk));
  if (chunk == nullptr) return false;
  if (!pool.chunks.Add(reinterpret_cast<uintptr_t>(chunk))) {
    std::free(chunk);
    return false;
  }
  // Each chunk serves one class; its class is found again from a block's
  // size class stored in the chunk's first block.
  *reinterpret_cast<size_t*>(chunk) = cls;
  pool.bump[cls] = chunk + kGranule;
  pool.bump_end[cls] = chunk + kChunk;
  return true;
}

void* Allocate(size_t size) {
  if (size == 0) size = 1;
  if (size > kLargestSmall) return std::malloc(size);
  const size_t cls = (size + kGranule - 1) / kGranule;
  if (FreeBlock* block = pool.free[cls]) {
    pool.free[cls] = block->next;
    return block;
  }
  const size_t block_size = cls * kGranule;
  if (pool.bump[cls] == nullptr || pool.bump_end[cls] - pool.bump[cls] < static_cast<ptrdiff_t>(block_size)) {
    if (!NewChunk(cls)) return std::malloc(size);
  }
  void* block = pool.bump[cls];
  pool.bump[cls] += block_size;
  return block;
}

void Release(void* p) {
  if (p == nullptr) return;
  const uintptr_t chunk = reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(kChunk - 1);
  if (!pool.chunks.Contains(chunk)) {
    std::free(p);
    return;
  }
  const size_t cls = *reinterpret_cast<const size_t*>(chunk);
  auto* block = static_cast<FreeBlock*>(p);
  block->next = pool.free[cls];
  pool.free[cls] = block;
}

// True when the class's bump pointer cuts from the chunk.
bool CutsFrom(size_t cls, uintptr_t chunk) {
  const uintptr_t bump = reinterpret_cast<uintptr_t>(pool.bump[cls]);
  return bump > chunk && bump <= chunk + kChunk;
}

// Gives back every chunk none of whose blocks is in use: all the blocks cut
// from it are on its class's free list. Its scratch memory comes from
// calloc, not from the lists it counts.
void GiveBackChunks() {
  ChunkSet& set = pool.chunks;
  if (set.count == 0) return;
  // Free blocks counted per chunk, by the chunk's slot in the set; then
  // kUnused for each chunk that goes back.
  constexpr size_t kUnused = ~size_t{0};
  auto* free_blocks = static_cast<size_t*>(std::calloc(set.capacity, sizeof(size_t)));
  if (free_blocks == nullptr) return;
  auto slot_of = [&](const void* block) {
    return set.SlotOf(reinterpret_cast<uintptr_t>(block) & ~static_cast<uintptr_t>(kChunk - 1));
  };
  for (size_t cls = 1; cls < kClasses; ++cls) {
    for (FreeBlock* b = pool.free[cls]; b != nullptr; b = b->next) ++free_blocks[slot_of(b)];
  }
  size_t given = 0;
  for (size_t i = 0; i < set.capacity; ++i) {
    const uintptr_t chunk = set.slots[i];
    if (chunk == 0) continue;
    // The blocks cut from the chunk: up to the bump in the class's current
    // chunk, else as many as fit after the class word.
    const size_t cls = *reinterpret_cast<const size_t*>(chunk);
    const size_t block_size = cls * kGranule;
    size_t cut = (kChunk - kGranule) / block_size;
    if (CutsFrom(cls, chunk)) cut = (reinterpret_cast<uintptr_t>(pool.bump[cls]) - chunk - kGranule) / block_size;
    if (free_blocks[i] == cut) {
      free_blocks[i] = kUnused;
      ++given;
    }
  }
  // The chunks that stay go into a new set of a size for them; without the
  // memory for it nothing is given back.
  const size_t kept = set.count - given;
  size_t capacity = 1024;
  while ((kept + 1) * 2 > capacity) capacity *= 2;
  auto* table = given > 0 ? static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t))) : nullptr;
  if (table == nullptr) {
    std::free(free_blocks);
    return;
  }
  for (size_t cls = 1; cls < kClasses; ++cls) {
    for (FreeBlock** link = &pool.free[cls]; *link != nullptr;) {
      if (free_blocks[slot_of(*link)] == kUnused) {
        *link = (*link)->next;
      } else {
        link = &(*link)->next;
      }
    }
  }
  for (size_t i = 0; i < set.capacity; ++i) {
    const uintptr_t chunk = set.slots[i];
    if (chunk == 0) continue;
    if (free_blocks[i] != kUnused) {
      set.Put(table, capacity, chunk);
      continue;
    }
    const size_t cls = *reinterpret_cast<const size_t*>(chunk);
    if (CutsFrom(cls, chunk)) pool.bump[cls] = pool.bump_end[cls] = nullptr;
    std::free(reinterpret_cast<void*>(chunk));
  }
  std::free(set.slots);
  set.slots = table;
  set.capacity = capacity;
  set.count = kept;
  std::free(free_blocks);
}

[[maybe_unused]] const bool registered = (RegisterMemoryGiveBack(GiveBackChunks), true);

void* AllocateOrThrow(size_t size) {
  for (;;) {
    if (void* p = Allocate(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

#endif
