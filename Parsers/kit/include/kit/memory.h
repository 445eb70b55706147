#pragma once

// Giving memory back after requests that made the server grow.
//
// A server lives for a user's session. Its pools keep the blocks a request
// freed for the next request, and the C library keeps freed memory in its
// heap: after one huge file the server would stay as large as that file made
// it for the rest of the session. So after each request the server loop
// calls GiveBackMemoryAfterRequest, which looks at how much memory the
// server holds resident and, when that has grown to more than twice its
// level (and by kGiveBackMinGrowth at least), marks a give-back pending. The
// give-back itself waits until the server is idle: while one is pending, the
// wait for the next connection lasts at most kGiveBackIdleMs, and only when
// no client came within it is every chunk of which no block is in use given
// back, then the C library's free memory. An indexer sends a project's files
// back to back; giving back between two large files would make the second
// fault in again all that the first one left, so a burst pays once, and an
// idle server holds at most about twice what it needs.
//
// Each pool gives back its own chunks: it registers a give-back at start.

#include <algorithm>
#include <cstddef>
#include <cstdlib>

// Least growth above the level that makes a give-back pending: less is not
// worth faulting in again.
constexpr size_t kGiveBackMinGrowth = size_t{4} << 20;
// How long no client may connect before a pending give-back is carried out.
constexpr int kGiveBackIdleMs = 1000;

// A pool's give-back: gives every chunk none of whose blocks is in use back
// to the C library (taking its free blocks off the pool's lists).
using MemoryGiveBack = void (*)();
// Registers a pool's give-back (at most kMaxMemoryGiveBacks; usually from a
// static initialiser). Registering one twice registers it once.
constexpr int kMaxMemoryGiveBacks = 8;
void RegisterMemoryGiveBack(MemoryGiveBack give_back);

// Makes the C library keep what is freed in it until the next give-back.
// Left to itself it shrinks its heap whenever a freed block leaves enough
// free memory at its end, and it maps each large block apart and unmaps it
// when it is freed: either makes the next large request fault in again what
// the last one left. From this call on every block comes from the heap,
// which shrinks only when memory is given back. The server calls it at start.
void KeepFreedMemoryUntilGiveBack();

// Bytes of its own memory the process holds resident (resident pages less
// those shared with files, from /proc/self/statm): what a give-back can
// lower. Where /proc cannot be read, the resident bytes of the C library's
// heap, which every block comes from after KeepFreedMemoryUntilGiveBack.
size_t MemoryHeld();

// The server loop's call after each request, after everything the request
// made has been freed: marks a give-back pending when the server holds more
// than twice its level and kGiveBackMinGrowth beyond it. The level is what it
// held after its last give-back, or less when it held less at a look since
// (zero at start). True when a give-back is pending.
bool GiveBackMemoryAfterRequest();

// Whether a give-back waits for the server to be idle.
bool MemoryGiveBackPending();

// Carries out the pending give-back (GiveBackMemory); what the server holds
// then is its new level.
void GiveBackPendingMemory();

// Gives back at once: the registered pools' free chunks, the identifier
// table's spare room, the kit pool's free regions, then the C library's free
// memory (malloc_trim).
void GiveBackMemory();

// From this call on, a std::bad_alloc that nothing handles, or that leaves a
// noexcept function, ends the process as the class library's programs end
// when their memory runs out: ": virtual memory exhausted" on standard error
// and exit status 1, where the C++ runtime would end it by SIGABRT. A
// program that can give a request up catches std::bad_alloc itself, and its
// catch comes first; so do the allocations that fall back on failure
// (std::nothrow). pi_start_server calls it.
void EndOnUnhandledOutOfMemory();

// The chunks a pool cuts its blocks from, remembered so that a chunk none of
// whose blocks is in use can be given back. Plain data, empty when zero:
// pools serve static initialisers. While `current` is set the last chunk is
// the one blocks are cut from now; of the others `cut` is how many of their
// bytes were cut into blocks.
struct PoolChunks {
  struct Chunk {
    char* start;
    size_t cut;
  };
  Chunk* list;
  size_t count;
  size_t room;
  bool current;
  bool lost;  // a chunk could not be remembered: none is given back
};

// Remembers `start` as the chunk cut from now; `current_cut` is how many
// bytes were cut from the one cut from before.
void RememberPoolChunk(PoolChunks* chunks, char* start, size_t current_cut);

// Gives back every chunk all of whose cut bytes lie in free blocks: takes
// those blocks off the free lists lists[1..classes] (class k of blocks of
// bytes_of(k) bytes, linked by `next`) and hands the chunk to
// release(start). `current_cut`: the bytes cut so far from the chunk cut
// from now. False when that chunk went back too: the pool's next block
// starts a new chunk.
template <class Block, class BytesOf, class Release>
bool GiveBackPoolChunks(PoolChunks* chunks, size_t current_cut, Block** lists, size_t classes, BytesOf bytes_of,
                        Release release) {
  using Chunk = PoolChunks::Chunk;
  if (chunks->count == 0 || chunks->lost) return true;
  Chunk* list = chunks->list;
  const size_t n = chunks->count;
  char* current = nullptr;
  if (chunks->current) {
    list[n - 1].cut = current_cut;
    current = list[n - 1].start;
  }
  std::sort(list, list + n, [](const Chunk& a, const Chunk& b) { return a.start < b.start; });
  // The free bytes found in each chunk.
  size_t* free_bytes = static_cast<size_t*>(std::calloc(n, sizeof(size_t)));
  if (free_bytes == nullptr) return true;
  // Every pooled block lies in one of the chunks.
  auto chunk_of = [&](const void* block) {
    const char* at = static_cast<const char*>(block);
    const Chunk* after = std::upper_bound(list, list + n, at, [](const char* a, const Chunk& c) { return a < c.start; });
    return static_cast<size_t>(after - list) - 1;
  };
  for (size_t k = 1; k <= classes; ++k) {
    for (Block* b = lists[k]; b != nullptr; b = b->next) free_bytes[chunk_of(b)] += bytes_of(k);
  }
  auto unused = [&](size_t i) { return free_bytes[i] == list[i].cut; };
  for (size_t k = 1; k <= classes; ++k) {
    for (Block** link = &lists[k]; *link != nullptr;) {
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
      release(list[i].start);
    } else if (list[i].start == current) {
      current_kept = true;
    } else {
      list[kept++] = list[i];
    }
  }
  std::free(free_bytes);
  if (current_kept) list[kept++] = Chunk{current, 0};
  chunks->current = current_kept;
  chunks->count = kept;
  return current_kept || current == nullptr;
}
