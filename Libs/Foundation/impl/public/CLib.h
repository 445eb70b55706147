#pragma once

#include <cstddef>
#include <ctime>
#include <sys/types.h>

// The class library's thin layer over the C library: allocation that never
// answers null, conversions, environment, process end, descriptors with signal
// retries, file tests and shell-style pattern matching.
class CLib {
public:
    using OutOfMemoryHandler = void (*)();

    // count * size bytes; counts and sizes <= 0 are taken as 1. While the C
    // allocator fails, the out-of-memory handler runs and the call is retried.
    static void* MAlloc(long count, long size);
    static void* CAlloc(long count, long size);
    static void* ReAlloc(void* mem, long size);
    static void* Free(void* mem);   // answers null

    static OutOfMemoryHandler SetOutOfMemoryHandler(OutOfMemoryHandler handler);
    [[noreturn]] static void OutOfMemory();

    static void SetTrace(bool on);              // allocator trace lines on stderr
    static void SetProgramName(const char* name);
    static const char* ProgramName();           // null until set

    static int Atoi(const char* text);
    static long Atol(const char* text);
    static double Atof(const char* text);

    static const char* Getenv(const char* name);
    static int Putenv(char* assignment);        // 0 for null
    static char** Environ();
    static void EnvironSize(int* count, long* bytes);
    // The login name; copied into buffer (at least 64 bytes) when one is given.
    static const char* UserName(char* buffer = nullptr, std::size_t size = 64);

    static void QSort(void* base, std::size_t n, std::size_t size, int (*cmp)(const void*, const void*));
    static void* BSearch(const void* key, const void* base, std::size_t n, std::size_t size,
                         int (*cmp)(const void*, const void*));

    [[noreturn]] static void Abort();           // status 1, no exit handlers
    [[noreturn]] static void Exit(int status);  // with exit handlers
    [[noreturn]] static void ExitNow(int status);

    static int Open(const char* path, int flags, int mode = 0);
    static int Create(const char* path, int mode);
    static int Close(int fd);
    static long Seek(int fd, long offset, int whence);
    static int Unlink(const char* path);
    static int Rename(const char* from, const char* to);
    static int Symlink(const char* target, const char* path);
    // Retried while interrupted; -2 when the call would block, -1 on failure.
    static long Read(int fd, void* buffer, long size);
    static long Write(int fd, const void* buffer, long size);

    static long Time();

    static bool FileExists(const char* path);
    static bool IsReadable(const char* path);
    static bool IsWritable(const char* path);
    static bool IsExecutable(const char* path);
    // True when the file exists and is writable, otherwise whether the
    // directory is writable.
    static bool CanWrite(const char* dir, const char* file);
    static long ModTime(const char* path);      // 0 when the path cannot be examined
    static bool SameFile(const char* a, const char* b);

    static bool HasWildcards(const char* pattern);
    // Shell-style match; with the period rule a leading '.' of the text only
    // matches a literal '.'.
    static bool GlobMatch(const char* pattern, const char* text, bool periodRule);
};
