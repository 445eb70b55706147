// Giving memory back after a request that made the server grow (kit/memory.h).

#include "kit/memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "kit/arrays.h"
#include "kit/idents.h"

namespace {

// Zero until the first count; plain data, so that pools may register and
// count from their static initialisers, whatever the order of those.
struct MemoryCount {
  uintptr_t heap_start;   // end of the C library's heap when counting began
  size_t outside;         // bytes of pools' chunks that lie outside that heap
  size_t level;           // what MemoryHeld answered after the last give-back
  MemoryGiveBack give_backs[kMaxMemoryGiveBacks];
  int give_back_count;
};

MemoryCount count;

// The end of the C library's heap. The C library keeps it: no system call.
uintptr_t HeapEnd() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

void StartCounting() {
  if (count.heap_start == 0) count.heap_start = HeapEnd();
}

// Counting begins at start-up at the latest, so that a first request that is
// already huge is measured against the server's start.
const bool started = (StartCounting(), true);

// A chunk in the heap grows the heap's end, which is counted already.
bool InHeap(const void* chunk) {
  uintptr_t at = reinterpret_cast<uintptr_t>(chunk);
  return at >= count.heap_start && at < HeapEnd();
}

}  // namespace

void RememberPoolChunk(PoolChunks* chunks, char* start, size_t current_cut) {
  if (chunks->count == chunks->room) {
    size_t room = chunks->room ? 2 * chunks->room : 64;
    void* grown = std::realloc(chunks->list, room * sizeof(PoolChunks::Chunk));
    if (grown == nullptr) {
      chunks->lost = true;
      return;
    }
    chunks->list = static_cast<PoolChunks::Chunk*>(grown);
    chunks->room = room;
  }
  if (chunks->current) chunks->list[chunks->count - 1].cut = current_cut;
  chunks->list[chunks->count++] = PoolChunks::Chunk{start, 0};
  chunks->current = true;
}

void RegisterMemoryGiveBack(MemoryGiveBack give_back) {
  for (int i = 0; i < count.give_back_count; ++i) {
    if (count.give_backs[i] == give_back) return;
  }
  if (count.give_back_count < kMaxMemoryGiveBacks) count.give_backs[count.give_back_count++] = give_back;
}

void NoteMemoryTaken(const void* chunk, size_t bytes) {
  StartCounting();
  if (!InHeap(chunk)) count.outside += bytes;
}

void NoteMemoryGivenBack(const void* chunk, size_t bytes) {
  StartCounting();
  if (InHeap(chunk)) return;
  count.outside = count.outside > bytes ? count.outside - bytes : 0;
}

size_t MemoryHeld() {
  StartCounting();
  uintptr_t end = HeapEnd();
  size_t heap = end > count.heap_start ? end - count.heap_start : 0;
  return heap + count.outside;
}

bool GiveBackMemoryAfterRequest() {
  if (MemoryHeld() <= count.level + kGiveBackGrowth) return false;
  GiveBackMemory();
  count.level = MemoryHeld();
  return true;
}

void GiveBackMemory() {
  (void)started;
  for (int i = 0; i < count.give_back_count; ++i) count.give_backs[i]();
  IdentsGiveBack();
  PoolGiveBack();
  malloc_trim(0);
}
