// Memory pool, dynamic arrays and integer log2.

#include "kit/arrays.h"

#include <algorithm>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFirstLog2List = 6;   // 2^6 = kPoolExactLimit
constexpr int kLastLog2List = 24;   // list 24 also keeps every larger block
constexpr size_t kDirectThreshold = kPoolPieceSize - 1;  // above this: C library
constexpr int kWord = 4;            // arrays are sized in whole 4-byte words

static_assert(kPoolAlignment >= sizeof(void*), "free blocks keep a pointer");
static_assert(kPoolAlignment >= 2 * sizeof(void*) || kPoolExactLimit > 2 * sizeof(void*),
              "blocks on the log2 lists keep a link and a size");
static_assert((1u << kFirstLog2List) == kPoolExactLimit, "exact and log2 lists meet");

// A free block: its first word links to the next free block of the same list;
// blocks on the log2 lists keep their size in the second word.
struct FreeBlock {
  FreeBlock* next;
  size_t size;
};

struct Pool {
  FreeBlock* exact[kPoolExactLimit / kPoolAlignment];  // index size / alignment
  FreeBlock* log2[kLastLog2List + 1];
  char* piece;
  char* piece_end;
  size_t direct_total;
};

Pool pool;  // zero-initialised: empty lists, no piece

// Every region taken from the C library stays linked here until PoolGiveBack
// finds none of its bytes in use; a pool reset forgets its free lists but not
// the memory behind them.
struct alignas(2 * kPoolAlignment) Region {
  Region* next;
  size_t size;  // bytes after the header
  char* Start() { return reinterpret_cast<char*>(this + 1); }
};
Region* regions;

void* TakeFromSystem(size_t size) {
  if (size > SIZE_MAX - sizeof(Region)) return nullptr;  // the header would wrap the size
  void* raw = std::malloc(sizeof(Region) + size);
  if (!raw) return nullptr;
  Region* r = static_cast<Region*>(raw);
  r->next = regions;
  r->size = size;
  regions = r;
  return r->Start();
}

size_t RoundUp(size_t size) {
  if (size < kPoolAlignment) return kPoolAlignment;
  return (size + kPoolAlignment - 1) & ~(kPoolAlignment - 1);
}

int Log2List(size_t size) {
  if (size >= (size_t{1} << kLastLog2List)) return kLastLog2List;
  return IntLog2(static_cast<unsigned>(size));
}

// Puts an already rounded block on its list.
void FreeRounded(size_t size, void* block) {
  FreeBlock* b = static_cast<FreeBlock*>(block);
  if (size < kPoolExactLimit) {
    FreeBlock*& head = pool.exact[size / kPoolAlignment];
    b->next = head;
    head = b;
    return;
  }
  FreeBlock*& head = pool.log2[Log2List(size)];
  b->next = head;
  b->size = size;
  head = b;
}

// Takes `size` bytes from a free block of `have` bytes and gives the rest back.
void* Split(FreeBlock* b, size_t have, size_t size) {
  if (have > size) FreeRounded(have - size, reinterpret_cast<char*>(b) + size);
  return b;
}

// Best fit on the log2 list of the size, then the head of the next non-empty
// higher list; none when nothing fits.
void* TakeFromLog2Lists(size_t size) {
  int list = Log2List(size);
  FreeBlock** best_link = nullptr;
  for (FreeBlock** link = &pool.log2[list]; *link; link = &(*link)->next) {
    size_t have = (*link)->size;
    if (have == size) {
      best_link = link;
      break;
    }
    if (have > size && (!best_link || have < (*best_link)->size)) best_link = link;
  }
  if (best_link) {
    FreeBlock* b = *best_link;
    *best_link = b->next;
    return Split(b, b->size, size);
  }
  for (int i = list + 1; i <= kLastLog2List; i++) {
    FreeBlock* b = pool.log2[i];
    if (b) {
      pool.log2[i] = b->next;
      return Split(b, b->size, size);
    }
  }
  return nullptr;
}

}  // namespace

void* PoolAlloc(size_t size) {
  if (size > SIZE_MAX - kPoolAlignment) return nullptr;
  size = RoundUp(size);
  if (size < kPoolExactLimit) {
    FreeBlock*& head = pool.exact[size / kPoolAlignment];
    if (head) {
      FreeBlock* b = head;
      head = b->next;
      return b;
    }
  } else if (void* b = TakeFromLog2Lists(size)) {
    return b;
  }
  if (size > kDirectThreshold) {
    void* b = TakeFromSystem(size);
    if (b) pool.direct_total += size;
    return b;
  }
  if (static_cast<size_t>(pool.piece_end - pool.piece) < size) {
    size_t rest = static_cast<size_t>(pool.piece_end - pool.piece);
    if (rest >= kPoolAlignment) FreeRounded(rest, pool.piece);
    pool.piece = pool.piece_end = nullptr;
    char* piece = static_cast<char*>(PoolAlloc(kPoolPieceSize));
    if (!piece) return nullptr;
    pool.piece = piece;
    pool.piece_end = piece + kPoolPieceSize;
  }
  void* b = pool.piece;
  pool.piece += size;
  return b;
}

void PoolFree(size_t size, void* block) {
  if (!block) return;
  FreeRounded(RoundUp(size), block);
}

void PoolReset() { pool = Pool{}; }

size_t PoolDirectTotal() { return pool.direct_total; }

namespace {

// The regions by address, with the free bytes found in each: scratch memory
// of PoolGiveBack, from the C library, so that the pool's own lists stay as
// they are while they are walked.
struct RegionCensus {
  Region** by_address = nullptr;
  size_t* free_bytes = nullptr;
  size_t count = 0;

  ~RegionCensus() {
    std::free(by_address);
    std::free(free_bytes);
  }
  bool Take() {
    for (Region* r = regions; r; r = r->next) count++;
    if (count == 0) return false;
    by_address = static_cast<Region**>(std::malloc(count * sizeof(Region*)));
    free_bytes = static_cast<size_t*>(std::calloc(count, sizeof(size_t)));
    if (!by_address || !free_bytes) return false;
    size_t i = 0;
    for (Region* r = regions; r; r = r->next) by_address[i++] = r;
    std::sort(by_address, by_address + count);
    return true;
  }
  // Index of the region that holds the block, or count when none does (a
  // built-in array that was given to the pool).
  size_t Find(const void* block) const {
    const char* at = static_cast<const char*>(block);
    Region* const* after = std::upper_bound(by_address, by_address + count, at,
                                            [](const char* a, Region* r) { return a < r->Start(); });
    if (after == by_address) return count;
    size_t i = static_cast<size_t>(after - by_address) - 1;
    return at < by_address[i]->Start() + by_address[i]->size ? i : count;
  }
  // Region wholly free: every byte of it lies in free blocks.
  bool Free(size_t i) const { return i < count && free_bytes[i] == by_address[i]->size; }
};

// Calls visit(list head link, block size) for every free list.
template <typename Visit>
void ForEachList(Visit visit) {
  for (size_t i = 1; i < kPoolExactLimit / kPoolAlignment; i++) visit(&pool.exact[i], i * kPoolAlignment);
  for (int i = kFirstLog2List; i <= kLastLog2List; i++) visit(&pool.log2[i], size_t{0});
}

}  // namespace

size_t PoolGiveBack() {
  RegionCensus census;
  if (!census.Take()) return 0;
  // Free blocks never overlap and never span two regions: a region whose
  // free blocks add up to its size holds no block in use.
  ForEachList([&](FreeBlock** head, size_t exact_size) {
    for (FreeBlock* b = *head; b; b = b->next) {
      size_t i = census.Find(b);
      if (i < census.count) census.free_bytes[i] += exact_size ? exact_size : b->size;
    }
  });
  size_t piece_region = census.count;
  if (pool.piece != pool.piece_end) {
    piece_region = census.Find(pool.piece);
    if (piece_region < census.count) census.free_bytes[piece_region] += static_cast<size_t>(pool.piece_end - pool.piece);
  }
  bool any = false;
  for (size_t i = 0; i < census.count && !any; i++) any = census.Free(i);
  if (!any) return 0;

  ForEachList([&](FreeBlock** head, size_t) {
    for (FreeBlock** link = head; *link;) {
      if (census.Free(census.Find(*link))) {
        *link = (*link)->next;
      } else {
        link = &(*link)->next;
      }
    }
  });
  if (census.Free(piece_region)) pool.piece = pool.piece_end = nullptr;
  size_t given = 0;
  Region* kept = nullptr;
  for (size_t i = 0; i < census.count; i++) {
    Region* r = census.by_address[i];
    if (census.Free(i)) {
      given += sizeof(Region) + r->size;
      std::free(r);
    } else {
      r->next = kept;
      kept = r;
    }
  }
  regions = kept;
  return given;
}

int IntLog2(unsigned value) {
  int n = 0;
  if (value >= 1u << 16) { value >>= 16; n += 16; }
  if (value >= 1u << 8) { value >>= 8; n += 8; }
  if (value >= 1u << 4) { value >>= 4; n += 4; }
  if (value >= 1u << 2) { value >>= 2; n += 2; }
  if (value >= 1u << 1) { n += 1; }
  return n;
}

unsigned IntPow2(int n) { return 1u << n; }

int ArrayElementSize(int size) {
  if (size <= 1) return 1;
  int unit = kWord;
  if (size < kWord) unit = static_cast<int>(IntPow2(IntLog2(static_cast<unsigned>(2 * size - 2))));
  return (size + unit - 1) / unit * unit;
}

namespace {

// Raises the count so that count elements of the (rounded) size fill whole words.
long long WholeWords(long long count, int element_size) {
  if (element_size % kWord == 0) return count;
  if (element_size % kWord == 2) return count + (count & 1);
  return (count + kWord - 1) / kWord * kWord;
}

// Bytes of `count` elements, or false when that does not fit an int.
bool ArrayBytes(long long count, int element_size, size_t* bytes) {
  long long b = count * element_size;
  if (count < 0 || b > INT_MAX) return false;
  *bytes = static_cast<size_t>(b);
  return true;
}

}  // namespace

bool MakeArray(void** array, int* count, int element_size) {
  int size = ArrayElementSize(element_size);
  long long n = WholeWords(*count, size);
  size_t bytes = 0;
  void* block = ArrayBytes(n, size, &bytes) ? PoolAlloc(bytes) : nullptr;
  if (!block) {
    std::fputs("MakeArray: out of memory\n", stderr);
    *array = nullptr;
    *count = 0;
    return false;
  }
  *array = block;
  *count = static_cast<int>(n);
  return true;
}

bool ExtendArray(void** array, int* count, int element_size) {
  int size = ArrayElementSize(element_size);
  size_t old_bytes = 0, new_bytes = 0;
  void* block = nullptr;
  if (ArrayBytes(*count, size, &old_bytes) && ArrayBytes(2LL * *count, size, &new_bytes))
    block = PoolAlloc(new_bytes);
  if (!block) {
    std::fputs("ExtendArray: out of memory\n", stderr);
    *array = nullptr;
    *count = 0;
    return false;
  }
  if (*array) {
    std::memcpy(block, *array, old_bytes);
    PoolFree(old_bytes, *array);
  }
  *array = block;
  *count *= 2;
  return true;
}

void FreeArray(void** array, int* count, int element_size) {
  size_t bytes = 0;
  if (*array && ArrayBytes(*count, ArrayElementSize(element_size), &bytes)) PoolFree(bytes, *array);
  *array = nullptr;
  *count = 0;
}
