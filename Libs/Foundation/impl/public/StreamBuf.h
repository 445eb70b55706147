#pragma once

#include <cstdio>

#include "ObjectMemory.h"

// The character buffer under every typed stream. One block of memory serves as
// the area being written (start .. current pending) or the area being read
// (current .. readable end); Overflow and Underflow exchange it with whatever
// lies below through the raw Read and Write operations. A block with
// start == end is unbuffered: every byte goes through Write on its own.
// Filters are StreamBufs too, chained in front of a next buffer.
class StreamBuf : public ZeroFilled {
public:
    // SetBuffer(memory, size, readable, owns); no next buffer.
    explicit StreamBuf(int size = 0, char* memory = nullptr, int readable = 0, bool owns = false);
    virtual ~StreamBuf();
    StreamBuf(const StreamBuf&) = delete;
    StreamBuf& operator=(const StreamBuf&) = delete;

    // Writes out the pending bytes and stores c (EOF only flushes); the byte
    // stored, 255 for EOF, or EOF when writing failed.
    virtual int Overflow(int c = EOF);
    // Refills the readable area; its first byte (not consumed), or EOF.
    virtual int Underflow();
    // Raw exchange with what lies below: counts, <= 0 at end or on failure.
    virtual long Read(char* buffer, long n);
    virtual long Write(const char* bytes, long n);
    // Finishes the data below (filters write their trailers here).
    virtual void Close();
    virtual long Seek(long position, int whence);
    virtual long SeekEnd(long position, int whence);

    // With null memory and a size above 0 a block of that size is allocated
    // and owned; the previous owned block is released.
    void SetBuffer(char* memory, int size, int readable, bool owns);
    // Flush and Close when nothing unread is held.
    void FlushClose();
    // Copies bytes in, emptying the block through Overflow whenever it is full;
    // the count taken (short when Overflow failed).
    long PutBytes(const char* bytes, long n);
    // PutBytes with a fast path for a few bytes that fit the block.
    long PutSome(const char* bytes, long n) {
        if (n <= 16 && end - current >= n) {
            for (long i = 0; i < n; i++) current[i] = bytes[i];
            current += n;
            return n;
        }
        return PutBytes(bytes, n);
    }
    // Copies out, refilling through Underflow; the count delivered.
    long GetBytes(char* buffer, long n);
    // Up to n readable bytes in place, consumed; DirectFill refills an empty
    // area first and answers -1 at end of input.
    long Direct(const char** bytes, long n);
    long DirectFill(const char** bytes, long n);
    void PutBack() {
        if (current > start) current--;
    }
    long SetPosition(long position, bool relative);
    long Tell() const { return base + long(current - start); }

    // The next byte without taking it, or EOF.
    int Peek() { return current < readEnd ? (unsigned char)*current : Underflow(); }
    // The next byte, taken, or EOF.
    int Take() {
        int c = Peek();
        if (c != EOF) current++;
        return c;
    }
    // Takes the current byte and answers the one after it (or EOF).
    int Advance() {
        if (Take() == EOF) return EOF;
        return Peek();
    }
    // Stores one byte; the byte, or EOF when the block could not be emptied.
    int Store(int c) {
        if (current < end) {
            *current++ = char(c);
            return (unsigned char)c;
        }
        return Overflow((unsigned char)c);
    }

    // The readable bytes in place, for readers that scan them directly:
    // [ReadPos(), ReadEnd()), then SetReadPos past what they took.
    const char* ReadPos() const { return current; }
    const char* ReadEnd() const { return readEnd; }
    void SetReadPos(const char* p) { current = start + (p - start); }

    int BlockSize() const { return int(end - start); }
    int Used() const { return int(current - start); }
    char* Start() const { return start; }
    // 0 <= n < block size.
    void SetReadable(int n) {
        if (n >= 0 && n < BlockSize()) readEnd = start + n;
    }
    bool HoldsUnread() const { return readEnd != start; }
    StreamBuf* Next() const { return next; }
    void SetNext(StreamBuf* buffer) { next = buffer; }
    bool OwnsBlock() const { return owns != 0; }

protected:
    StreamBuf* next = nullptr;
    char* start = nullptr;
    char* current = nullptr;
    char* readEnd = nullptr;
    char* end = nullptr;
    unsigned char owns = 0;
    long base = 0;
};

// A StreamBuf on a file descriptor. Descriptors 0, 1 and 2 are never closed.
class FileBuf : public StreamBuf {
public:
    enum OpenMode { eRead = 0, eCreate = 1, eAppend = 2 };

    FileBuf();
    explicit FileBuf(int fd);
    FileBuf(int fd, char* memory, int size);
    FileBuf(const char* path, int mode);
    // A block of size bytes, or of the file's size plus 1024 for 0.
    FileBuf(const char* path, int mode, int size);
    ~FileBuf() override;

    // Mode 0 read-only; 1 create or truncate (0666); 2 append (created when
    // missing). This buffer, or null when the path cannot be opened.
    FileBuf* Open(const char* path, int mode);
    // Answers whether it acted.
    bool CloseFile();

    long Read(char* buffer, long n) override;
    long Write(const char* bytes, long n) override;
    long Seek(long position, int whence) override;
    long SeekEnd(long position, int whence) override;

    bool IsOpen() const { return isOpen != 0; }
    const char* Name() const { return name; }
    int Descriptor() const { return fd; }
    bool MayClose() const { return mayClose != 0; }
    void SetMayClose(bool on) { mayClose = on ? 1 : 0; }

protected:
    int fd = -1;
    unsigned char isOpen = 0;
    char* name = nullptr;
    unsigned char mayClose = 1;
};

class FilebufAscii : public FileBuf {
public:
    FilebufAscii(const char* path, int mode) : FileBuf(path, mode) {}
};

// Writes line ends converted: mode 2 LF as CR LF, mode 3 LF as CR.
class FilebufAsciiEncoder : public FilebufAscii {
public:
    FilebufAsciiEncoder(const char* path, int lineEndMode);
    long Write(const char* bytes, long n) override;

private:
    unsigned char lineEnd = 0;
};

// Reads CR LF and a lone CR as LF, also across block borders.
class FilebufAsciiDecoder : public FilebufAscii {
public:
    explicit FilebufAsciiDecoder(const char* path);
    long Read(char* buffer, long n) override;
};

// A StreamBuf that grows in memory as it is written (the block doubles) and is
// read back after Rewind. A block it grew is its own and released with it;
// memory handed in by the caller is never reallocated.
class MemoryBuf : public StreamBuf {
public:
    explicit MemoryBuf(int size = 4096, char* memory = nullptr, int readable = 0, bool owns = false)
        : StreamBuf(size, memory, readable, owns) {}
    int Overflow(int c = EOF) override;
    // From writing to reading: reading starts over and ends at the write position.
    void Rewind() {
        readEnd = current;
        current = start;
        base = 0;
    }
    // The bytes written (after Rewind).
    int Size() const { return int(readEnd - start); }
};
