// Giving memory back after requests that made the server grow (kit/memory.h).

#include "kit/memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "kit/arrays.h"
#include "kit/idents.h"

namespace {

// Plain data, so that pools may register from their static initialisers,
// whatever the order of those.
struct MemoryCount {
  size_t level;   // what the server held after its last give-back, or less since
  bool pending;   // a give-back waits for the server to be idle
  MemoryGiveBack give_backs[kMaxMemoryGiveBacks];
  int give_back_count;
};

MemoryCount count;

// A decimal number at *text, which then points past it and the blank after it.
size_t ReadNumber(const char** text) {
  size_t value = 0;
  const char* p = *text;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<size_t>(*p - '0');
  if (*p == ' ') ++p;
  *text = p;
  return value;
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

size_t MemoryHeld() {
  // Opened at the first look, after start-up has given descriptors 0 to 2
  // their places, and kept: each look is one read. Resident memory falls
  // with each give-back and rises as freed memory is touched again, also
  // below a heap end that a live block keeps up.
  static int statm = -1;
  if (statm < 0) statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (statm < 0) return 0;
  char text[160];
  ssize_t n = pread(statm, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  // Pages: size, resident, shared (resident and backed by files) ...
  const char* p = text;
  ReadNumber(&p);
  size_t resident = ReadNumber(&p);
  size_t shared = ReadNumber(&p);
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return resident > shared ? (resident - shared) * page : 0;
}

void KeepFreedMemoryUntilGiveBack() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

bool GiveBackMemoryAfterRequest() {
  size_t held = MemoryHeld();
  if (held < count.level) count.level = held;
  if (held - count.level > std::max(count.level, kGiveBackMinGrowth)) count.pending = true;
  return count.pending;
}

bool MemoryGiveBackPending() { return count.pending; }

void GiveBackPendingMemory() {
  GiveBackMemory();
  count.level = MemoryHeld();
  count.pending = false;
}

void GiveBackMemory() {
  for (int i = 0; i < count.give_back_count; ++i) count.give_backs[i]();
  IdentsGiveBack();
  PoolGiveBack();
  malloc_trim(0);
}
