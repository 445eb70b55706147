// The model's small-object memory (model_memory.h).

#include "model_memory.h"

#if !defined(__SANITIZE_ADDRESS__)

#include "kit/memory.h"

#endif

namespace model_memory {

#if !defined(__SANITIZE_ADDRESS__)

Pools g_pools = {};

namespace {

constexpr size_t kChunk = 256 * 1024;

// Every chunk, so that one none of whose blocks is in use can be given back.
PoolChunks g_chunks;  // zero: no chunk yet

// Gives back every chunk whose cut blocks are all on the free lists.
void GiveBackChunks() {
  auto bytes_of = [](size_t c) { return c * kGranule; };
  auto release = [](char* chunk) { ::operator delete(chunk); };
  if (!GiveBackPoolChunks(&g_chunks, kChunk - g_pools.left, g_pools.free, kLargest / kGranule, bytes_of, release)) {
    // The next block starts a new chunk.
    g_pools.chunk = nullptr;
    g_pools.left = 0;
  }
}

[[maybe_unused]] const bool registered = (RegisterMemoryGiveBack(GiveBackChunks), true);

}  // namespace

void* AllocateFresh(size_t size_class) {
  const size_t bytes = size_class * kGranule;
  if (g_pools.left < bytes) {
    // The rest of the old chunk, less than the largest block, goes unused.
    char* chunk = static_cast<char*>(::operator new(kChunk));
    RememberPoolChunk(&g_chunks, chunk, kChunk - g_pools.left);
    g_pools.chunk = chunk;
    g_pools.left = kChunk;
  }
  void* block = g_pools.chunk;
  g_pools.chunk += bytes;
  g_pools.left -= bytes;
  return block;
}

#endif

}  // namespace model_memory
