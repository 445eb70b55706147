#pragma once

// The memory of the model's small objects (symbols, lists and their arrays,
// table nodes, lookup-cache entries): blocks of a few sizes, kept on a free
// list per size once freed and handed out again from there. A parse makes
// and a cache eviction frees hundreds of thousands of them; the general
// allocator spent more on them than the model's own work. Memory that
// blocks once held is kept for blocks of the same size: the high-water mark
// of the live objects, as before, until the server gives back the chunks
// none of whose blocks is in use (kit/memory.h) after a request that made it
// grow. Single-threaded, as the programs are.
// The sanitizer build leaves every block to the general allocator, which
// checks it.

#include <cstddef>
#include <new>

namespace model_memory {

#if defined(__SANITIZE_ADDRESS__)

inline void* Allocate(size_t size) { return ::operator new(size); }
inline void Free(void* block, size_t) { ::operator delete(block); }

#else

constexpr size_t kGranule = 16;
constexpr size_t kLargest = 512;  // larger blocks come from the general allocator

struct FreeBlock {
  FreeBlock* next;
};

struct Pools {
  FreeBlock* free[kLargest / kGranule + 1];
  char* chunk;  // where the next new block is cut from
  size_t left;  // bytes left in the chunk
};
extern Pools g_pools;

// A new block of `size_class` granules, cut from a fresh chunk if need be.
void* AllocateFresh(size_t size_class);

inline size_t SizeClass(size_t size) { return size == 0 ? 1 : (size + kGranule - 1) / kGranule; }

inline void* Allocate(size_t size) {
  if (size > kLargest) return ::operator new(size);
  size_t c = SizeClass(size);
  FreeBlock* block = g_pools.free[c];
  if (block == nullptr) return AllocateFresh(c);
  g_pools.free[c] = block->next;
  // Freed blocks are cold by the time they come back: the next one is
  // fetched while this one is used.
  if (block->next != nullptr) __builtin_prefetch(block->next, 1);
  return block;
}

inline void Free(void* block, size_t size) {
  if (block == nullptr) return;
  if (size > kLargest) {
    ::operator delete(block);
    return;
  }
  size_t c = SizeClass(size);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = g_pools.free[c];
  g_pools.free[c] = b;
}

#endif

}  // namespace model_memory
