#pragma once

// Giving memory back after a request that made the server grow.
//
// A server lives for a user's session. Its pools keep the blocks a request
// freed for the next request, and the C library keeps freed memory in its
// heap: after one huge file the server would stay as large as that file made
// it for the rest of the session. So after each request the server loop
// calls GiveBackMemoryAfterRequest, which looks at how much memory the
// server holds (without a system call: the pools count the chunks they take
// from the C library, and the C library's heap is measured by its end) and,
// when that has grown by more than kGiveBackGrowth since the last look that
// gave memory back (or since the start), gives back every chunk of which no
// block is in use, then the C library's free memory.
//
// Each pool gives back its own chunks: it registers a give-back at start and
// tells the kit of every chunk it takes from the C library and gives back.

#include <algorithm>
#include <cstddef>
#include <cstdlib>

// Growth above the last level that makes the server give memory back.
constexpr size_t kGiveBackGrowth = size_t{64} << 20;

// A pool's give-back: gives every chunk none of whose blocks is in use back
// to the C library (taking its free blocks off the pool's lists).
using MemoryGiveBack = void (*)();
// Registers a pool's give-back (at most kMaxMemoryGiveBacks; usually from a
// static initialiser). Registering one twice registers it once.
constexpr int kMaxMemoryGiveBacks = 8;
void RegisterMemoryGiveBack(MemoryGiveBack give_back);

// A pool took `bytes` at `chunk` from the C library, or gave them back.
void NoteMemoryTaken(const void* chunk, size_t bytes);
void NoteMemoryGivenBack(const void* chunk, size_t bytes);

// Bytes the server holds beyond what it held when the kit first counted:
// the growth of the C library's heap and the pools' chunks outside it.
size_t MemoryHeld();

// The server loop's call after each request, after everything the request
// made has been freed: gives memory back (GiveBackMemory) when the server
// holds more than kGiveBackGrowth beyond its level after the last give-back.
// True when it gave memory back.
bool GiveBackMemoryAfterRequest();

// Gives back at once: the registered pools' free chunks, the identifier
// table's spare room, the kit pool's free regions, then the C library's free
// memory (malloc_trim).
void GiveBackMemory();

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

// Gives back every chunk of `chunk_bytes` all of whose cut bytes lie in free
// blocks: takes those blocks off the free lists lists[1..classes] (class k
// of blocks of bytes_of(k) bytes, linked by `next`) and hands the chunk to
// release(start). `current_cut`: the bytes cut so far from the chunk cut
// from now. False when that chunk went back too: the pool's next block
// starts a new chunk.
template <class Block, class BytesOf, class Release>
bool GiveBackPoolChunks(PoolChunks* chunks, size_t current_cut, Block** lists, size_t classes, BytesOf bytes_of,
                        Release release, size_t chunk_bytes) {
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
      NoteMemoryGivenBack(list[i].start, chunk_bytes);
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
