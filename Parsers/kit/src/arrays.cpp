// Memory pool, dynamic arrays and integer log2.

#include "kit/arrays.h"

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

// Every region taken from the C library stays linked here for the life of the
// process: blocks are never given back, and a pool reset forgets its free
// lists but not the memory behind them.
struct alignas(2 * kPoolAlignment) Region {
  Region* next;
};
Region* regions;

void* TakeFromSystem(size_t size) {
  if (size > SIZE_MAX - sizeof(Region)) return nullptr;  // the header would wrap the size
  void* raw = std::malloc(sizeof(Region) + size);
  if (!raw) return nullptr;
  Region* r = static_cast<Region*>(raw);
  r->next = regions;
  regions = r;
  return r + 1;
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
