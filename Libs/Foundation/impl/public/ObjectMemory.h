#pragma once

#include <cstddef>

// Zero-filling class allocators. Object and its descendants get their storage
// from Object::operator new; other classes of the library that want the same
// rule (iterators, regions, stream buffers) derive from ZeroFilled.
// A failed allocation runs CLib's out-of-memory handler and is retried, so
// operator new never answers null.

void* ZeroFilledAlloc(std::size_t size);
void ZeroFilledFree(void* block);
// realloc; calloc when block is null. Bytes of a grown block are not zeroed.
void* ZeroFilledRealloc(void* block, std::size_t size);

struct ZeroFilled {
    static void* operator new(std::size_t size) { return ZeroFilledAlloc(size); }
    static void operator delete(void* block) { ZeroFilledFree(block); }
};

// Allocation statistics hook (does nothing).
void MemStatistics(long blockSize, long count);
