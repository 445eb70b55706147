// Zero-filling class allocators.
#include "ObjectMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CLib.h"
#include "Object.h"
#include "kit/memory.h"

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

// Objects are made and deleted by the hundred thousand per parse, most of
// them a few words long: small ones come from free lists by size class,
// carved from large blocks that are kept, so that a parse costs no malloc
// and free per object and the memory of one parse serves the next. After a
// request that made the server grow, the large blocks none of whose objects
// is alive go back to the C library (kit/memory.h). Each object's storage
// has a word before it: its size class, or 0 for storage of its own from
// calloc. The sanitizer build gives every object storage of its own, so that
// it still sees misuse.
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// Class k (1 .. kClasses) holds 16 k + 8 bytes: with its word a block of
// 16 (k + 1) bytes, so that every object keeps malloc's 16-byte alignment.
constexpr std::size_t kClasses = 32;
constexpr std::size_t kLargest = 16 * kClasses + 8;
constexpr std::size_t kCarved = 256 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

FreeBlock* gFreeLists[kClasses + 1];
char* gCarveNext = nullptr;
char* gCarveEnd = nullptr;

inline std::size_t ClassOf(std::size_t size) { return size <= 24 ? 1 : (size - 8 + 15) / 16; }

// Every large block, so that one of whose objects none is alive can be
// given back. The first object's word is 8 bytes into its block.
PoolChunks gCarved;  // zero: no block yet

std::size_t CarvedFromCurrent() { return gCarveEnd == nullptr ? 0 : std::size_t(gCarveNext - (gCarveEnd - kCarved + 8)); }

// Gives back every large block whose carved objects are all on the free
// lists. An object's storage runs from its word to the next object's word.
void GiveBackCarved() {
    auto bytes_of = [](std::size_t k) { return 16 * k + 16; };
    if (!GiveBackPoolChunks(&gCarved, CarvedFromCurrent(), gFreeLists, kClasses, bytes_of, std::free)) {
        // The next object starts a new block.
        gCarveNext = gCarveEnd = nullptr;
    }
}

[[maybe_unused]] const bool gGiveBackRegistered = kPooled && (RegisterMemoryGiveBack(GiveBackCarved), true);

}  // namespace

void* Object::operator new(std::size_t size) {
    if (!kPooled || size > kLargest) {
        // A block of its own, the word 0 before the object.
        char* block = static_cast<char*>(ZeroFilledAlloc(size + 16));
        return block + 16;
    }
    std::size_t k = ClassOf(size);
    std::size_t bytes = 16 * k + 8;
    char* object;
    if (FreeBlock* reused = gFreeLists[k]) {
        gFreeLists[k] = reused->next;
        object = reinterpret_cast<char*>(reused);
        std::memset(object, 0, bytes);
    } else {
        std::size_t block = bytes + 8;
        if (std::size_t(gCarveEnd - gCarveNext) < block) {
            // What is left of the last large block is not worth a list.
            char* carved = static_cast<char*>(CLib::MAlloc(long(kCarved), 1));
            RememberPoolChunk(&gCarved, carved, CarvedFromCurrent());
            gCarveNext = carved + 8;  // objects at multiples of 16
            gCarveEnd = carved + kCarved;
        }
        object = gCarveNext + 8;
        gCarveNext += block;
        std::memset(object, 0, bytes);
    }
    reinterpret_cast<std::uint64_t*>(object)[-1] = k;
    return object;
}

void Object::operator delete(void* block) {
    if (block == nullptr)
        return;
    char* object = static_cast<char*>(block);
    std::uint64_t k = reinterpret_cast<std::uint64_t*>(object)[-1];
    if (k == 0) {
        ZeroFilledFree(object - 16);
        return;
    }
    FreeBlock* freed = reinterpret_cast<FreeBlock*>(object);
    freed->next = gFreeLists[k];
    gFreeLists[k] = freed;
}

void* Object::Realloc(void* block, std::size_t size) { return ZeroFilledRealloc(block, size); }
