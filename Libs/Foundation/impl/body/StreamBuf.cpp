// StreamBuf, the block under every typed stream, and MemoryBuf.
#include "StreamBuf.h"

#include <cstring>

// The constructor does all its work through SetBuffer, so a buffer built here follows the same
// clamping and ownership rules as one replaced later.
StreamBuf::StreamBuf(int size, char* memory, int readable, bool owns) { SetBuffer(memory, size, readable, owns); }

StreamBuf::~StreamBuf() {
    if (owns) ZeroFilledFree(start);
    start = current = readEnd = end = nullptr;
}

// Replaces the block the buffer works on. An owned old block is freed unless it is the same
// memory. A null block with a positive size gets a fresh zero-filled block that the buffer owns.
// Size and readable are clamped, so size 100 with readable 150 puts readEnd at start + 100. Base
// restarts at 0.
void StreamBuf::SetBuffer(char* memory, int size, int readable, bool own) {
    if (owns && start != memory) ZeroFilledFree(start);
    if (size < 0) size = 0;
    if (memory == nullptr && size > 0) {
        memory = static_cast<char*>(ZeroFilledAlloc(std::size_t(size)));
        own = true;
    }
    if (memory == nullptr) own = false;
    if (readable < 0) readable = 0;
    if (readable > size) readable = size;
    start = current = memory;
    end = memory ? memory + size : nullptr;
    readEnd = memory ? memory + readable : nullptr;
    owns = own ? 1 : 0;
    base = 0;
}

int StreamBuf::Overflow(int c) {
    // When start equals end the buffer has no block, so each byte goes straight to Write.
    if (start != end) {
        if (start < current) {
            // Only the bytes between start and current are written. Base grows by what was
            // written. A short write returns EOF and leaves current where it was, so the bytes
            // stay in the buffer.
            long pending = long(current - start);
            long n = Write(start, pending);
            if (n > 0) base += n;
            if (n != pending) return EOF;
            // The block is emptied for writing before c takes the first place in it.
            current = readEnd = start;
            if (c != EOF) *current++ = char(c);
        }
    } else if (c != EOF) {
        char byte = char(c);
        long n = Write(&byte, 1);
        if (n > 0) base += n;
        if (n != 1) return EOF;
    }
    return (unsigned char)c;
}

int StreamBuf::Underflow() {
    if (start == end) {
        // Reading an unbuffered buffer: give it a small block of its own.
        SetBuffer(nullptr, 1024, 0, true);
    }
    // Read refills from start. Base first moves past the block just consumed, so base + (current -
    // start) keeps naming the position in the device.
    long n = Read(start, long(end - start));
    if (n <= 0) return EOF;
    base += long(readEnd - start);
    current = start;
    readEnd = start + n;
    return (unsigned char)*start;
}

// These defaults have no device behind them: reads and writes fail with -1, so Underflow and
// Overflow report EOF.
long StreamBuf::Read(char*, long) { return -1; }
long StreamBuf::Write(const char*, long) { return -1; }
void StreamBuf::Close() {}
long StreamBuf::Seek(long, int) { return -1; }
long StreamBuf::SeekEnd(long, int) { return 0; }

void StreamBuf::FlushClose() {
    // Flushing and closing happen only when no read bytes are held.
    if (readEnd != start) return;
    Overflow(EOF);
    Close();
}

// Fills the room left in the block; once it is full, Overflow takes one byte at a time. Returns
// how many bytes were taken, which is fewer than n once Overflow reports EOF.
long StreamBuf::PutBytes(const char* bytes, long n) {
    long done = 0;
    while (done < n) {
        long room = long(end - current);
        if (room > 0) {
            long k = n - done < room ? n - done : room;
            std::memcpy(current, bytes + done, std::size_t(k));
            current += k;
            done += k;
            continue;
        }
        if (Overflow((unsigned char)bytes[done]) == EOF) break;
        done++;
    }
    return done;
}

// Returns fewer than n bytes when Underflow reports EOF.
long StreamBuf::GetBytes(char* buffer, long n) {
    long done = 0;
    while (done < n) {
        long avail = long(readEnd - current);
        if (avail <= 0) {
            if (Underflow() == EOF) break;
            continue;
        }
        long k = n - done < avail ? n - done : avail;
        std::memcpy(buffer + done, current, std::size_t(k));
        current += k;
        done += k;
    }
    return done;
}

// Gives a pointer into the block without copying and consumes up to n held bytes. The bytes stay
// there only until Underflow reads into the block again.
long StreamBuf::Direct(const char** bytes, long n) {
    long avail = long(readEnd - current);
    if (avail < 0) avail = 0;
    if (n > avail) n = avail;
    if (n < 0) n = 0;
    *bytes = current;
    current += n;
    return n;
}

long StreamBuf::DirectFill(const char** bytes, long n) {
    // Returns -1 only when nothing is held and no refill succeeds.
    if (current >= readEnd && Underflow() == EOF) {
        *bytes = current;
        return -1;
    }
    return Direct(bytes, n);
}

long StreamBuf::SetPosition(long position, bool relative) {
    long here = Tell();
    long target = relative ? here + position : position;
    if (target == here) return target;
    // A target inside the held block, from base up to heldEnd, only moves current. For example,
    // with base 1000 and 200 bytes held, 1150 puts current at start + 150, while 1200 seeks the
    // device and empties the buffer.
    long heldEnd = base + long(readEnd - start);
    if (target < base || target >= heldEnd) {
        base = target;
        Seek(target, 0);
        current = readEnd = start;
        return target;
    }
    current = start + (target - base);
    return target;
}

// Grows by doubling the bytes in use, with 256 as the least. For example, 300 bytes used gives a
// 600-byte block, and c goes in at offset 300.
int MemoryBuf::Overflow(int c) {
    if (c == EOF) return 255;
    long used = long(current - start);
    long readable = long(readEnd - start);
    long size = used * 2;
    if (size < 256) size = 256;
    char* block;
    if (owns) {
        block = static_cast<char*>(ZeroFilledRealloc(start, std::size_t(size)));
    } else {
        // Memory of the caller stays where it is: the content moves into a
        // block of our own.
        block = static_cast<char*>(ZeroFilledAlloc(std::size_t(size)));
        if (used > 0) std::memcpy(block, start, std::size_t(used));
    }
    start = block;
    end = block + size;
    // The readable end can't pass the bytes kept.
    readEnd = block + (readable < used ? readable : used);
    owns = 1;
    current = block + used;
    *current++ = char(c);
    return (unsigned char)c;
}
