// The model's small-object memory (model_memory.h).

#include "model_memory.h"

#if !defined(__SANITIZE_ADDRESS__)

#include <algorithm>
#include <cstdlib>

#include "kit/memory.h"

#endif

namespace model_memory {

#if !defined(__SANITIZE_ADDRESS__)

Pools g_pools = {};

namespace {

constexpr size_t kChunk = 256 * 1024;

// Every chunk with the bytes cut from it, so that a chunk none of whose
// blocks is in use can be given back. While `current` is set the last one is
// the chunk new blocks are cut from, whose cut bytes are those the pools no
// longer have left.
struct Chunk {
  char* start;
  size_t cut;
};
struct Chunks {
  Chunk* list;
  size_t count;
  size_t room;
  bool current;
  bool lost;  // a chunk could not be remembered: none is given back
};
Chunks g_chunks;  // zero: no chunk yet

[[gnu::noinline]] void RememberChunk(char* start) {
  if (g_chunks.count == g_chunks.room) {
    size_t room = g_chunks.room ? 2 * g_chunks.room : 64;
    void* grown = std::realloc(g_chunks.list, room * sizeof(Chunk));
    if (grown == nullptr) {
      g_chunks.lost = true;
      return;
    }
    g_chunks.list = static_cast<Chunk*>(grown);
    g_chunks.room = room;
  }
  if (g_chunks.current) g_chunks.list[g_chunks.count - 1].cut = kChunk - g_pools.left;
  g_chunks.list[g_chunks.count++] = Chunk{start, 0};
  g_chunks.current = true;
}

// Gives back every chunk whose cut blocks are all on the free lists.
void GiveBackChunks() {
  if (g_chunks.count == 0 || g_chunks.lost) return;
  Chunk* list = g_chunks.list;
  const size_t n = g_chunks.count;
  char* current = nullptr;
  if (g_chunks.current) {
    list[n - 1].cut = kChunk - g_pools.left;
    current = list[n - 1].start;
  }
  std::sort(list, list + n, [](const Chunk& a, const Chunk& b) { return a.start < b.start; });
  // The free bytes found in each chunk.
  size_t* free_bytes = static_cast<size_t*>(std::calloc(n, sizeof(size_t)));
  if (free_bytes == nullptr) return;
  // Every block lies in one of the chunks.
  auto chunk_of = [&](const void* block) {
    const char* at = static_cast<const char*>(block);
    const Chunk* after = std::upper_bound(list, list + n, at, [](const char* a, const Chunk& c) { return a < c.start; });
    return static_cast<size_t>(after - list) - 1;
  };
  for (size_t c = 1; c <= kLargest / kGranule; ++c) {
    for (FreeBlock* b = g_pools.free[c]; b != nullptr; b = b->next) free_bytes[chunk_of(b)] += c * kGranule;
  }
  auto unused = [&](size_t i) { return free_bytes[i] == list[i].cut; };
  for (size_t c = 1; c <= kLargest / kGranule; ++c) {
    for (FreeBlock** link = &g_pools.free[c]; *link != nullptr;) {
      if (unused(chunk_of(*link))) {
        *link = (*link)->next;
      } else {
        link = &(*link)->next;
      }
    }
  }
  size_t kept = 0;
  bool current_kept = false;
  for (size_t i = 0; i < n; ++i) {
    if (unused(i)) {
      NoteMemoryGivenBack(list[i].start, kChunk);
      ::operator delete(list[i].start);
    } else if (list[i].start == current) {
      current_kept = true;
    } else {
      list[kept++] = list[i];
    }
  }
  std::free(free_bytes);
  if (current_kept) {
    list[kept++] = Chunk{current, 0};
  } else {
    // The next block starts a new chunk.
    g_chunks.current = false;
    g_pools.chunk = nullptr;
    g_pools.left = 0;
  }
  g_chunks.count = kept;
}

[[maybe_unused]] const bool registered = (RegisterMemoryGiveBack(GiveBackChunks), true);

}  // namespace

void* AllocateFresh(size_t size_class) {
  const size_t bytes = size_class * kGranule;
  if (g_pools.left < bytes) {
    // The rest of the old chunk, less than the largest block, goes unused.
    char* chunk = static_cast<char*>(::operator new(kChunk));
    RememberChunk(chunk);
    NoteMemoryTaken(chunk, kChunk);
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
