// FileBuf: a StreamBuf on a file descriptor, and the line-end converting
// buffers FilebufAsciiEncoder and FilebufAsciiDecoder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "CLib.h"
#include "Error.h"
#include "StreamBuf.h"
#include "Strings.h"

namespace {
// Buffer size Open allocates when the buffer has none.
constexpr int kFileBlock = 4096;
}

FileBuf::FileBuf() : StreamBuf(0, nullptr, 0, false) {}

FileBuf::FileBuf(int fd) : StreamBuf(0, nullptr, 0, false), fd(fd), isOpen(1) {}

FileBuf::FileBuf(int fd, char* memory, int size) : StreamBuf(size, memory, 0, false), fd(fd), isOpen(1) {}

// The path is saved as the name only when Open succeeds.
FileBuf::FileBuf(const char* path, int mode) : StreamBuf(0, nullptr, 0, false) {
    if (Open(path, mode)) name = StrSave(path);
}

// A non-positive size sizes the buffer from the file: a 10000-byte file gets 11024 bytes, and a
// missing file gets 1024.
FileBuf::FileBuf(const char* path, int mode, int size) : StreamBuf(0, nullptr, 0, false) {
    if (size <= 0) {
        struct stat st;
        long fileSize = (path && ::stat(path, &st) == 0) ? long(st.st_size) : 0;
        // A block as large as the file, within what a block can address.
        if (fileSize > (1L << 30)) fileSize = 1L << 30;
        size = int(fileSize) + 1024;
    }
    // The buffer is set before Open, so Open's start == end test finds it and keeps it.
    SetBuffer(nullptr, size, 0, true);
    if (Open(path, mode)) name = StrSave(path);
}

FileBuf::~FileBuf() {
    CloseFile();
    ZeroFilledFree(name);
    name = nullptr;
}

// Any open descriptor is closed first. eRead opens read-only and eCreate creates the file. Every
// other mode opens write-only, creates the file if it is missing, and moves to the end, whose
// offset becomes base.
FileBuf* FileBuf::Open(const char* path, int mode) {
    CloseFile();
    base = 0;
    if (path == nullptr) return nullptr;
    int d;
    switch (mode) {
    case eRead:
        d = CLib::Open(path, O_RDONLY);
        break;
    case eCreate:
        d = CLib::Create(path, 0666);
        break;
    default:
        d = CLib::Open(path, O_WRONLY);
        if (d < 0) d = CLib::Create(path, 0666);
        if (d >= 0) {
            long pos = CLib::Seek(d, 0, SEEK_END);
            base = pos > 0 ? pos : 0;
        }
        break;
    }
    if (d < 0) {
        isOpen = 0;
        return nullptr;
    }
    fd = d;
    mayClose = 1;
    // A block is allocated only when there is no buffer yet. base is then taken afresh: the
    // current offset for eAppend, which is the end after the seek above, and 0 for any other mode.
    if (start == end) {
        SetBuffer(nullptr, kFileBlock, 0, true);
        base = mode == eAppend ? CLib::Seek(fd, 0, SEEK_CUR) : 0;
        if (base < 0) base = 0;
    }
    // Open starts with an empty read window.
    current = readEnd = start;
    isOpen = 1;
    return this;
}

// Returns false when the file is not open or may not be closed. Descriptors 0 to 2 are marked
// closed without being closed.
bool FileBuf::CloseFile() {
    if (!isOpen || !mayClose) return false;
    if (fd > 2) CLib::Close(fd);
    isOpen = 0;
    return true;
}

// While closed, Read, Write and Seek all answer -1.
long FileBuf::Read(char* buffer, long n) { return isOpen ? CLib::Read(fd, buffer, n) : -1; }

long FileBuf::Write(const char* bytes, long n) { return isOpen ? CLib::Write(fd, bytes, n) : -1; }

long FileBuf::Seek(long position, int whence) { return isOpen ? CLib::Seek(fd, position, whence) : -1; }

// Only whence 2 acts: it moves the descriptor, takes the new offset as base and drops buffered
// contents. Any other whence just returns base.
long FileBuf::SeekEnd(long position, int whence) {
    if (whence == 2) {
        base = Seek(position, 2);
        current = readEnd = start;
    }
    return base;
}

FilebufAsciiEncoder::FilebufAsciiEncoder(const char* path, int lineEndMode)
    : FilebufAscii(path, eCreate), lineEnd((unsigned char)lineEndMode) {}

// A CR in the data only produces a warning; the bytes are still written.
long FilebufAsciiEncoder::Write(const char* bytes, long n) {
    if (!isOpen) return -1;
    long countCR = 0, countLF = 0;
    for (long i = 0; i < n; i++) {
        if (bytes[i] == '\r') countCR++;
        if (bytes[i] == '\n') countLF++;
    }
    if (countCR > 0)
        ReportWarning("FilebufAsciiEncoder::Overflow",
                      "There should be no '\\r' in stream - probably used wrong StreamBuf!");
    // Mode 2 writes a CR before each LF. "a\nb" goes out as 4 bytes, and the caller's 3 is
    // returned once all 4 have been written.
    if (lineEnd == 2) {
        std::vector<char> out;
        out.reserve(std::size_t(n + countLF));
        for (long i = 0; i < n; i++) {
            if (bytes[i] == '\n') out.push_back('\r');
            out.push_back(bytes[i]);
        }
        long rv = CLib::Write(fd, out.data(), long(out.size()));
        // A short write is a failed write: the caller must not take the
        // block as written.
        if (rv != long(out.size())) return -1;
        return n;
    }
    // Mode 3 turns each LF into a CR, keeping the length the same.
    if (lineEnd == 3) {
        std::vector<char> out(bytes, bytes + n);
        for (char& c : out)
            if (c == '\n') c = '\r';
        return CLib::Write(fd, out.data(), n);
    }
    // Any other mode writes the bytes unchanged.
    return CLib::Write(fd, bytes, n);
}

FilebufAsciiDecoder::FilebufAsciiDecoder(const char* path) : FilebufAscii(path, eRead) {}

// The byte just before the current position shows whether the previous block ended in a CR. At
// offset 0 that seek fails, so the position is reset to the start.
long FilebufAsciiDecoder::Read(char* buffer, long n) {
    if (!isOpen) return -1;
    bool afterCR = false;
    if (CLib::Seek(fd, -1, SEEK_CUR) < 0) {
        CLib::Seek(fd, 0, SEEK_SET);
    } else {
        char prev;
        if (CLib::Read(fd, &prev, 1) == 1)
            afterCR = prev == '\r';
        else
            ReportError("FilebufAsciiDecoder::Underflow", "impossible!?!");
    }
    std::vector<char> scratch(std::size_t(n) + 1);
    long got = CLib::Read(fd, scratch.data(), n);
    // A read of zero bytes is reported as end of file with -1.
    if (got == 0) return -1;
    if (got < 0) return got;
    long out = 0;
    // Each CR becomes LF and an LF straight after a CR is dropped: "a\r\nb" gives "a\nb". A lone
    // LF is kept.
    for (long i = 0; i < got; i++) {
        char c = scratch[std::size_t(i)];
        if (c == '\r') {
            buffer[out++] = '\n';
            afterCR = true;
        } else if (c == '\n' && afterCR) {
            afterCR = false;
        } else {
            buffer[out++] = c;
            afterCR = false;
        }
    }
    // A block of nothing but the LF of a CR LF pair: read on.
    if (out == 0) return Read(buffer, n);
    return out;
}
