#pragma once

#include <cstddef>

// Memory pool of the kit. Small blocks come from free lists kept by size and
// are carved from 10240-byte pieces; blocks above 10239 bytes that no free
// block can serve come straight from the C library. Freed blocks stay with
// the pool for the next request; only PoolGiveBack, after a request that made
// the server grow (kit/memory.h), gives the regions that are wholly free back
// to the C library.
//
// Every block is aligned for pointers: sizes are rounded up to a multiple of
// kPoolAlignment, and a free block keeps its list link (and, on the larger
// lists, its size) in its first two pointer-sized words.
constexpr size_t kPoolAlignment = 8;
// Sizes below this (after rounding) live on one exact free list per size.
constexpr size_t kPoolExactLimit = 64;
// Size of the pieces that small blocks are carved from; larger blocks are
// taken directly from the C library when no free block fits.
constexpr size_t kPoolPieceSize = 10240;

// A block of at least `size` bytes, or none when the C library has no memory.
void* PoolAlloc(size_t size);
// Gives a block back; `size` must be the size it was allocated with.
void PoolFree(size_t size, void* block);
// Empties every free list and forgets the current piece and the direct total.
// Memory already taken from the C library stays taken.
void PoolReset();
// Bytes taken directly from the C library for large blocks since the last reset.
size_t PoolDirectTotal();
// Gives every region taken from the C library (a piece, or a large block) of
// which no byte is in use back to it; its free blocks leave their lists.
// Blocks in use are not touched. Answers the bytes given back.
size_t PoolGiveBack();

// Dynamic arrays: the caller keeps a pointer to the elements and the element
// count and passes both by address together with the element size.
//
// Element size as the arrays store it: sizes below a word (4 bytes) round up to
// a power of two, larger ones to a multiple of 4.
int ArrayElementSize(int element_size);

// Allocates `*count` elements (the count is raised so that the array fills
// whole 4-byte words). On failure prints "MakeArray: out of memory", leaves
// the array none and the count 0, and returns false.
bool MakeArray(void** array, int* count, int element_size);
// Replaces the array by one of twice the count, copying the old elements and
// giving the old block back to the pool. On failure (no memory, or a size that
// would not fit an int) prints "ExtendArray: out of memory", leaves the array
// none and the count 0, and returns false; the old block is left untouched, so
// a caller that kept the old pointer may go on with it.
bool ExtendArray(void** array, int* count, int element_size);
// Gives the array's block back to the pool; the array becomes none, the count 0.
void FreeArray(void** array, int* count, int element_size);

// Typed forms, so that callers need no casts.
template <typename T>
bool MakeArray(T** array, int* count, int element_size) {
  void* p = *array;
  bool ok = MakeArray(&p, count, element_size);
  *array = static_cast<T*>(p);
  return ok;
}
template <typename T>
bool ExtendArray(T** array, int* count, int element_size) {
  void* p = *array;
  bool ok = ExtendArray(&p, count, element_size);
  *array = static_cast<T*>(p);
  return ok;
}
template <typename T>
void FreeArray(T** array, int* count, int element_size) {
  void* p = *array;
  FreeArray(&p, count, element_size);
  *array = static_cast<T*>(p);
}

// Floor of log2 (0 for 0 and 1).
int IntLog2(unsigned value);
// 2 to the power n, for n from 0 to 31.
unsigned IntPow2(int n);
