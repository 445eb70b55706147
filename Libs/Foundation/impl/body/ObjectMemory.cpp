// Zero-filling class allocators.
#include "ObjectMemory.h"

#include <cstdlib>

#include "CLib.h"
#include "Object.h"

void* ZeroFilledAlloc(std::size_t size) {
    // CAlloc retries through the out-of-memory handler: never null.
    return CLib::CAlloc(long(size ? size : 1), 1);
}

void ZeroFilledFree(void* block) { std::free(block); }

void* ZeroFilledRealloc(void* block, std::size_t size) {
    if (block == nullptr)
        return ZeroFilledAlloc(size);
    return CLib::ReAlloc(block, long(size));
}

void MemStatistics(long, long) {}

void* Object::operator new(std::size_t size) { return ZeroFilledAlloc(size); }
void Object::operator delete(void* block) { ZeroFilledFree(block); }
void* Object::Realloc(void* block, std::size_t size) { return ZeroFilledRealloc(block, size); }
