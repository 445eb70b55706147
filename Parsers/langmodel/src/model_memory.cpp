// The model's small-object memory (model_memory.h).

#include "model_memory.h"

namespace model_memory {

#if !defined(__SANITIZE_ADDRESS__)

Pools g_pools = {};

namespace {
constexpr size_t kChunk = 256 * 1024;
}  // namespace

void* AllocateFresh(size_t size_class) {
  const size_t bytes = size_class * kGranule;
  if (g_pools.left < bytes) {
    // The rest of the old chunk, less than the largest block, goes unused.
    g_pools.chunk = static_cast<char*>(::operator new(kChunk));
    g_pools.left = kChunk;
  }
  void* block = g_pools.chunk;
  g_pools.chunk += bytes;
  g_pools.left -= bytes;
  return block;
}

#endif

}  // namespace model_memory
