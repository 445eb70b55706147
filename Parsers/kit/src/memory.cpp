// Giving memory back after requests that made the server grow (kit/memory.h).

#include "kit/memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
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

namespace {

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Page faults the process has taken, or -1.
long FaultsTaken() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_minflt + usage.ru_majflt;
}

// What the last walk of the heap found, and the faults taken and the heap's
// end then. A page becomes resident only through a fault: while no fault has
// come since and the end stands, the heap holds what it held then. Most
// requests take no fault, and a walk over the range that a large request
// left costs tens of microseconds. A give-back lowers it without a fault:
// it clears `valid`.
struct HeapLook {
  bool valid;
  long faults;
  uintptr_t end;
  size_t resident;
};
HeapLook heap_look;

// Bytes of the C library's heap that are resident, page by page (mincore):
// where /proc cannot be read (a chroot, a sandbox), what a give-back lowers
// there. Every block comes from that heap once the server has started (no
// block is mapped apart), and it grows at its end only: it begins where its
// end stood less its size at the first look, and ends where the end stands
// now. Zero when the heap cannot be found or examined.
size_t HeapResident() {
  static uintptr_t start = 0;
  const uintptr_t page = PageSize();
  void* top = sbrk(0);
  if (top == reinterpret_cast<void*>(-1)) return 0;
  const uintptr_t end = reinterpret_cast<uintptr_t>(top);
  if (heap_look.valid && heap_look.end == end && heap_look.faults == FaultsTaken()) return heap_look.resident;
  if (start == 0) {
    size_t size = mallinfo2().arena;
    if (size == 0 || size > end) return 0;
    start = (end - size) & ~(page - 1);
  }
  // The page table is asked in steps of a fixed vector: nothing is
  // allocated, so looking leaves the heap as it is.
  static unsigned char pages[4096];
  size_t resident = 0;
  for (uintptr_t at = start; at < end;) {
    size_t count = std::min<size_t>(sizeof pages, (end - at + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(at), count * page, pages) != 0) return 0;
    for (size_t i = 0; i < count; ++i) resident += pages[i] & 1;
    at += count * page;
  }
  // Counted after the walk, whose own first touch of `pages` faults.
  const long faults = FaultsTaken();
  heap_look = HeapLook{faults >= 0, faults, end, resident * page};
  return resident * page;
}

}  // namespace

size_t MemoryHeld() {
  // Opened at the first look, after start-up has given descriptors 0 to 2
  // their places, and kept: each look is one read. Resident memory falls
  // with each give-back and rises as freed memory is touched again, also
  // below a heap end that a live block keeps up.
  static int statm = -1;
  static bool without_proc = false;
  if (without_proc) return HeapResident();
  if (statm < 0) statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (statm < 0) {
    without_proc = true;
    return HeapResident();
  }
  char text[160];
  ssize_t n = pread(statm, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  // Pages: size, resident, shared (resident and backed by files) ...
  const char* p = text;
  ReadNumber(&p);
  size_t resident = ReadNumber(&p);
  size_t shared = ReadNumber(&p);
  return resident > shared ? (resident - shared) * PageSize() : 0;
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
  heap_look.valid = false;
  for (int i = 0; i < count.give_back_count; ++i) count.give_backs[i]();
  IdentsGiveBack();
  PoolGiveBack();
  malloc_trim(0);
}
