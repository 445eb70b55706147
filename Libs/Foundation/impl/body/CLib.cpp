// The C-library layer: allocation with out-of-memory retries, conversions,
// environment, process end, descriptors and shell-style matching.
#include "CLib.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The process environment as the C runtime keeps it; Environ hands it out and EnvironSize walks it
// up to its terminating null entry.
extern char** environ;

namespace {

// The handler each allocator calls whenever malloc, calloc or realloc returns null; it starts as
// CLib::OutOfMemory, which ends the process.
CLib::OutOfMemoryHandler gOutOfMemory = &CLib::OutOfMemory;
// When set, MAlloc and CAlloc print a line to stderr before and after allocating, and ReAlloc one
// line before.
bool gTrace = false;
// Stored as given by SetProgramName, not copied, so the string must outlive every later
// OutOfMemory call.
const char* gProgramName = nullptr;

// A null handler falls back to CLib::OutOfMemory. A handler that returns without freeing memory
// makes the calling allocation loop retry forever.
void RunOutOfMemory() {
    if (gOutOfMemory)
        gOutOfMemory();
    else
        CLib::OutOfMemory();
}

// Clamps a zero or negative count or size to 1, so that every request allocates something: (0, 8)
// gives 8 bytes, (-3, -1) gives 1.
std::size_t Bytes(long count, long size) {
    if (count <= 0) count = 1;
    if (size <= 0) size = 1;
    return std::size_t(count) * std::size_t(size);
}

}  // namespace

// Never returns null: it loops until malloc succeeds or the out-of-memory handler ends the
// process.
void* CLib::MAlloc(long count, long size) {
    if (gTrace) std::fprintf(stderr, "CLib::MAlloc(1) n=%ld sz=%ld\n", count, size);
    void* mem;
    while ((mem = std::malloc(Bytes(count, size))) == nullptr)
        RunOutOfMemory();
    if (gTrace) std::fprintf(stderr, "CLib::MAlloc(2) n=%ld sz=%ld\n", count, size);
    return mem;
}

// Clamps like Bytes, but passes count and size to calloc separately.
void* CLib::CAlloc(long count, long size) {
    if (gTrace) std::fprintf(stderr, "CLib::CAlloc(1) n=%ld sz=%ld\n", count, size);
    if (count <= 0) count = 1;
    if (size <= 0) size = 1;
    void* mem;
    while ((mem = std::calloc(std::size_t(count), std::size_t(size))) == nullptr)
        RunOutOfMemory();
    if (gTrace) std::fprintf(stderr, "CLib::CAlloc(2) n=%ld sz=%ld\n", count, size);
    return mem;
}

// A size of zero or less asks for 1 byte. When realloc fails, the old block stays valid, so the
// loop retries with the same pointer.
void* CLib::ReAlloc(void* mem, long size) {
    if (gTrace) std::fprintf(stderr, "CLib::ReAlloc %ld\n", size);
    if (size <= 0) size = 1;
    void* grown;
    while ((grown = std::realloc(mem, std::size_t(size))) == nullptr)
        RunOutOfMemory();
    return grown;
}

// Returns null so that a caller can free and clear in one step: p = Free(p).
void* CLib::Free(void* mem) {
    std::free(mem);
    return nullptr;
}

// Returns the previous handler so that a caller can put it back later.
CLib::OutOfMemoryHandler CLib::SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
    OutOfMemoryHandler old = gOutOfMemory;
    gOutOfMemory = handler;
    return old;
}

// The message is the program name, if one was set, followed by ": virtual memory exhausted". It
// goes to descriptor 2 with write, without stdio. exit(1) still runs the atexit handlers.
void CLib::OutOfMemory() {
    static const char text[] = ": virtual memory exhausted\n";
    if (gProgramName) {
        ssize_t ignored = ::write(2, gProgramName, std::strlen(gProgramName));
        (void)ignored;
    }
    ssize_t ignored = ::write(2, text, sizeof text - 1);
    (void)ignored;
    std::exit(1);
}

void CLib::SetTrace(bool on) { gTrace = on; }
void CLib::SetProgramName(const char* name) { gProgramName = name; }
const char* CLib::ProgramName() { return gProgramName; }

// Reads leading decimal digits and ignores what follows. A null pointer or text without digits,
// such as "abc", gives 0.
int CLib::Atoi(const char* text) {
    // A value beyond the 32-bit range gives the nearest limit.
    long long v = text ? std::strtoll(text, nullptr, 10) : 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}
// Unlike Atoi there is no clamping here beyond what strtol does itself; null gives 0.
long CLib::Atol(const char* text) { return text ? std::strtol(text, nullptr, 10) : 0; }
double CLib::Atof(const char* text) { return text ? std::strtod(text, nullptr) : 0.0; }

// A null name gives null without calling getenv.
const char* CLib::Getenv(const char* name) { return name ? std::getenv(name) : nullptr; }
// Under putenv the string itself becomes part of the environment, so it must stay alive and
// unchanged. A null argument gives 0 and changes nothing.
int CLib::Putenv(char* assignment) { return assignment ? ::putenv(assignment) : 0; }
char** CLib::Environ() { return environ; }

// bytes counts each entry plus its NUL: "A=1" and "PATH=/bin" give a count of 2 and 4 + 10 = 14
// bytes. Either output pointer may be null.
void CLib::EnvironSize(int* count, long* bytes) {
    int n = 0;
    long b = 0;
    for (char** e = environ; e && *e; e++) {
        n++;
        b += long(std::strlen(*e)) + 1;
    }
    if (count) *count = n;
    if (bytes) *bytes = b;
}

// Takes the login name, else the password entry for the real user id. With a buffer, the name is
// copied, cut to size - 1 characters, and "" is copied when no name was found. Without one, the
// result points into library storage or is null.
const char* CLib::UserName(char* buffer, std::size_t size) {
    const char* name = ::getlogin();
    if (name == nullptr) {
        if (struct passwd* pw = ::getpwuid(::getuid()))
            name = pw->pw_name;
    }
    if (buffer && size > 0) {
        std::snprintf(buffer, size, "%s", name ? name : "");
        return buffer;
    }
    return name;
}

// A null base or an array of 0 or 1 elements is left untouched.
void CLib::QSort(void* base, std::size_t n, std::size_t size, int (*cmp)(const void*, const void*)) {
    if (base && n > 1) std::qsort(base, n, size, cmp);
}

// The array must already be sorted by cmp. A null or empty array gives null.
void* CLib::BSearch(const void* key, const void* base, std::size_t n, std::size_t size,
                    int (*cmp)(const void*, const void*)) {
    if (base == nullptr || n == 0) return nullptr;
    return std::bsearch(key, base, n, size, cmp);
}

// Abort and ExitNow use _exit, so no atexit handler runs and no stdio buffer is flushed. Exit runs
// both.
void CLib::Abort() { _exit(1); }
void CLib::Exit(int status) { std::exit(status); }
void CLib::ExitNow(int status) { _exit(status); }

// Thin wrappers: each returns the system call's result, which is -1 with errno set on failure.
int CLib::Open(const char* path, int flags, int mode) { return ::open(path, flags, mode); }
// An existing file is cut to zero length.
int CLib::Create(const char* path, int mode) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int CLib::Close(int fd) { return ::close(fd); }
// The lseek result is narrowed to long.
long CLib::Seek(int fd, long offset, int whence) { return long(::lseek(fd, offset, whence)); }
int CLib::Unlink(const char* path) { return ::unlink(path); }
int CLib::Rename(const char* from, const char* to) { return ::rename(from, to); }
int CLib::Symlink(const char* target, const char* path) { return ::symlink(target, path); }

// Repeats io while a signal interrupts it: its count, -2 when it would
// block, -1 on any other failure.
template <typename F>
static long Retrying(F io) {
    // A call cut short by a signal (EINTR) is simply issued again. Only the EAGAIN/EWOULDBLOCK
    // case is told apart from other errors, as -2.
    for (;;) {
        ssize_t n = io();
        if (n >= 0) return long(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
        return -1;
    }
}

// A negative size becomes a zero-byte read. 0 means end of file.
long CLib::Read(int fd, void* buffer, long size) {
    return Retrying([=] { return ::read(fd, buffer, size > 0 ? std::size_t(size) : 0); });
}

// A negative size becomes a zero-byte write. A short write returns its count, so a caller must
// loop for the rest.
long CLib::Write(int fd, const void* buffer, long size) {
    return Retrying([=] { return ::write(fd, buffer, size > 0 ? std::size_t(size) : 0); });
}

// Seconds since the epoch, narrowed to long.
long CLib::Time() { return long(std::time(nullptr)); }

// Without a system object the file tests answer what the Unix system layer
// would: the access test and stat.
bool CLib::FileExists(const char* path) { return path && ::access(path, F_OK) == 0; }
// access tests with the real user id, not the effective one.
bool CLib::IsReadable(const char* path) { return path && ::access(path, R_OK) == 0; }
bool CLib::IsWritable(const char* path) { return path && ::access(path, W_OK) == 0; }
bool CLib::IsExecutable(const char* path) { return path && ::access(path, X_OK) == 0; }

// A file that cannot be written in place may still be replaced when its
// directory is writable.
bool CLib::CanWrite(const char* dir, const char* file) {
    // A read-only file in a writable directory gives true: the file can be replaced, though not
    // written in place.
    if (FileExists(file) && IsWritable(file))
        return true;
    return IsWritable(dir);
}

// A null path and a failed stat both give 0, which can't be told apart from a time of 0.
long CLib::ModTime(const char* path) {
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0) return 0;
    return long(st.st_mtime);
}

// Identical strings give true without any stat, even for a file that doesn't exist. Otherwise
// device and inode decide, so two links to one file match.
bool CLib::SameFile(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    if (std::strcmp(a, b) == 0) return true;
    struct stat sa, sb;
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A backslash hides the next character, and a '[' counts only with a ']' after it: "a[b" gives
// false, "a[b]" gives true, "a\*" gives false.
bool CLib::HasWildcards(const char* pattern) {
    if (pattern == nullptr) return false;
    bool inBracket = false;
    for (const char* p = pattern; *p; p++) {
        switch (*p) {
        case '\\':
            if (p[1]) p++;
            break;
        case '*':
        case '?':
            return true;
        case '[':
            inBracket = true;
            break;
        case ']':
            if (inBracket) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {

// Declared ahead because GlobStar and Match call each other.
bool Match(const char* p, const char* t, const char* textStart, bool periodRule);

// A bracket expression at p (after '['); sets *end past its ']'. Answers -1
// for an unterminated expression, else whether c is in it.
int MatchBracket(const char* p, unsigned char c, const char** end) {
    // A leading '!' or '^' inverts the set.
    bool negate = false;
    if (*p == '!' || *p == '^') {
        negate = true;
        p++;
    }
    bool found = false;
    // A ']' right after the '[' (or after the negation) is a literal member: "[]a]" holds ']' and
    // 'a'.
    bool first = true;
    while (*p && (*p != ']' || first)) {
        first = false;
        unsigned char lo = (unsigned char)*p;
        if (lo == '\\' && p[1]) {
            p++;
            lo = (unsigned char)*p;
        }
        p++;
        unsigned char hi = lo;
        // A '-' before the closing ']', as in "[a-]", is a literal '-' and not a range.
        if (*p == '-' && p[1] && p[1] != ']') {
            p++;
            if (*p == '\\' && p[1]) p++;
            hi = (unsigned char)*p;
            p++;
        }
        // A hit doesn't stop the scan, because *end must still be set past the ']'.
        if (lo <= c && c <= hi) found = true;
    }
    // Match treats an unterminated bracket (-1) as no match.
    if (*p != ']') return -1;
    *end = p + 1;
    return found != negate;
}

// Only '*' and '?' check this, so with the rule on, "*" doesn't match ".profile", while a bracket
// can still take the period.
bool LeadingPeriod(const char* t, const char* textStart, bool periodRule) {
    return periodRule && t == textStart && *t == '.';
}

// '*' seen: skip further '*', let each '?' take one character, then try the
// rest of the pattern at every position that could start it.
bool GlobStar(const char* p, const char* t, const char* textStart, bool periodRule) {
    for (; *p == '*' || *p == '?'; p++) {
        if (*p == '?') {
            if (*t == '\0') return false;
            t++;
        }
    }
    // A pattern that ends in stars takes the rest of the text.
    if (*p == '\0') return true;
    for (; *t; t++) {
        // Skips positions whose first character can't start the rest of the pattern, before the
        // costly recursive Match.
        if ((*p == '[' || *p == '\\' || *p == *t) && Match(p, t, textStart, periodRule))
            return true;
    }
    return false;
}

// p and t move forward together, one pattern item per text character; '*' hands the rest of the
// work to GlobStar.
bool Match(const char* p, const char* t, const char* textStart, bool periodRule) {
    for (;; p++, t++) {
        switch (*p) {
        case '\0':
            // The end of the pattern matches only the end of the text.
            return *t == '\0';
        case '*':
            if (LeadingPeriod(t, textStart, periodRule)) return false;
            return GlobStar(p + 1, t, textStart, periodRule);
        case '?':
            if (*t == '\0' || LeadingPeriod(t, textStart, periodRule)) return false;
            break;
        case '[': {
            if (*t == '\0') return false;
            const char* end = nullptr;
            int r = MatchBracket(p + 1, (unsigned char)*t, &end);
            if (r != 1) return false;
            // Leaves p on the ']', so the loop's p++ moves past the bracket.
            p = end - 1;
            break;
        }
        case '\\':
            // A trailing backslash is matched as a literal backslash.
            if (p[1]) p++;
            if (*p != *t) return false;
            break;
        default:
            if (*p != *t) return false;
            break;
        }
    }
}

}  // namespace

// text is also the start for the period rule, so only a period at the very start of text is
// protected: "*.c" against ".x.c" fails with the rule on.
bool CLib::GlobMatch(const char* pattern, const char* text, bool periodRule) {
    if (pattern == nullptr || text == nullptr) return false;
    return Match(pattern, text, text, periodRule);
}
