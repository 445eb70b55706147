// Text helpers: copies, formatted texts, comparison through character maps,
// escaping, the string hash.
#include "Strings.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CLib.h"
#include "CharTable.h"
#include "Error.h"

// Copies exactly length bytes, or the text plus its NUL when length is negative. With a positive
// length no terminator is added unless one lies within those bytes. A null text or a zero length
// gives null, not an empty copy.
char* StrSave(const char* text, int length) {
    if (text == nullptr || length == 0)
        return nullptr;
    std::size_t n = length < 0 ? std::strlen(text) + 1 : std::size_t(length);
    char* copy = static_cast<char*>(CLib::MAlloc(long(n), 1));
    std::memcpy(copy, text, n);
    return copy;
}

// The old *var is freed only after the new copy exists, so text may point into *var itself. A null
// or zero-length text leaves *var untouched and returns it.
char* strreplace(char** var, const char* text, int length) {
    if (var == nullptr) {
        ReportFatal("strreplace", "s == 0, replace: %s l: %d", text ? text : "(null)", length);
        return nullptr;
    }
    if (text == nullptr || length == 0)
        return *var;
    char* copy = StrSave(text, length);
    std::free(*var);
    *var = copy;
    return copy;
}

char* strfreplace(char** var, const char* fmt, ...) {
    if (var == nullptr) {
        ReportFatal("strfreplace", "s == 0, fmt: %s", fmt ? fmt : "(null)");
        return nullptr;
    }
    if (fmt == nullptr)
        return *var;
    char buffer[1000];   // up to 999 characters
    va_list ap;
    va_start(ap, fmt);
    // A result longer than 999 characters is cut by vsnprintf; strreplace then copies the cut
    // text.
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    return strreplace(var, buffer, -1);
}

// The caller owns the heap copy that StrSave returns; output past 1999 characters is cut.
char* StrPrintf(const char* fmt, ...) {
    char buffer[2000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt ? fmt : "", ap);
    va_end(ap);
    return StrSave(buffer, -1);
}

namespace foundation {

namespace {
// All vform results share one ring of 8192 bytes, each taking at most 1024 characters plus a NUL,
// so a returned text stays valid only until later calls wrap round and overwrite it.
constexpr std::size_t kFormBufferSize = 8192;
constexpr std::size_t kFormMaxResult = 1024;
char gFormBuffer[kFormBufferSize];
std::size_t gFormPos = 0;
}  // namespace

const char* vform(const char* fmt, va_list ap) {
    // When fewer than 1025 bytes remain, the ring restarts at 0. At position 7200 only 992 bytes
    // remain, so the next result is written at the start.
    if (kFormBufferSize - gFormPos < kFormMaxResult + 1)
        gFormPos = 0;
    char* out = gFormBuffer + gFormPos;
    va_list copy;
    // Working on a copy leaves the caller's va_list unconsumed.
    va_copy(copy, ap);
    int n = std::vsnprintf(out, kFormMaxResult + 1, fmt ? fmt : "", copy);
    va_end(copy);
    if (n < 0) {
        out[0] = '\0';
        n = 0;
    }
    if (std::size_t(n) > kFormMaxResult) {
        // The result is cut to the 1024 characters that fit.
        ReportFatal("form", "buffer overflow");
        n = int(kFormMaxResult);
    }
    // Advances past the text and its NUL, so the next result starts right after this one.
    gFormPos += std::size_t(n) + 1;
    return out;
}

const char* form(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const char* r = vform(fmt, ap);
    va_end(ap);
    return r;
}

}  // namespace foundation

// Maps each byte through map (unmapped when null) and returns the difference of the first mapped
// pair that differs. A negative n means no limit, and a null text counts as empty. For example
// "abc" against "abd" gives 'c'-'d' = -1.
int StrCompareN(const char* a, const char* b, int n, const unsigned char* map) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (int i = 0; n < 0 || i < n; i++) {
        unsigned char ca = (unsigned char)a[i];
        unsigned char cb = (unsigned char)b[i];
        int ma = map ? map[ca] : ca;
        int mb = map ? map[cb] : cb;
        if (ma != mb)
            return ma - mb;
        if (ca == '\0' || cb == '\0')
            break;
    }
    return 0;
}

// Negative lengths come from strlen. Only the common prefix goes through StrCompareN; if it
// matches, the shorter text sorts first, so "ab" (2) against "abc" (3) yields -1.
int StrCompare(const char* a, int la, const char* b, int lb, const unsigned char* map) {
    if (la < 0) la = a ? int(std::strlen(a)) : 0;
    if (lb < 0) lb = b ? int(std::strlen(b)) : 0;
    int r = StrCompareN(a, b, la < lb ? la : lb, map);
    if (r != 0 || la == lb)
        return r;
    return la < lb ? -1 : 1;
}

// Only ASCII letters change; all other bytes, including those above 127, are kept.
char* StrToUpper(char* text) {
    for (char* p = text; p && *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    return text;
}

char* StrToLower(char* text) {
    for (char* p = text; p && *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
    return text;
}

// Puts escape before each character found in chars and returns the length written. The NUL always
// fits: a character whose output would pass size-1 stops the copy, and the partial result is kept
// but -1 is returned. For example a"b with chars "\"" and escape '\\' gives a\"b, length 4.
int StrEscapeChars(const char* text, char* buffer, int size, const char* chars, char escape) {
    if (buffer == nullptr || size <= 0)
        return -1;
    int used = 0;
    const char* p = text ? text : "";
    for (; *p; p++) {
        bool esc = chars && std::strchr(chars, *p) != nullptr;
        int need = esc ? 2 : 1;
        if (used + need > size - 1)
            break;
        if (esc) buffer[used++] = escape;
        buffer[used++] = *p;
    }
    buffer[used] = '\0';
    return *p ? -1 : used;
}

// The candidate list must end with a null pointer; matching is exact and case-sensitive.
bool StrIsOneOf(const char* text, ...) {
    if (text == nullptr)
        return false;
    va_list ap;
    va_start(ap, text);
    bool found = false;
    while (const char* cand = va_arg(ap, const char*)) {
        if (std::strcmp(text, cand) == 0) {
            found = true;
            break;
        }
    }
    va_end(ap);
    return found;
}

char* StrCopyN(char* buffer, const char* text, int size) {
    if (buffer == nullptr || size <= 0)
        return buffer;
    // snprintf cuts the text to size-1 characters and always terminates.
    std::snprintf(buffer, std::size_t(size), "%s", text ? text : "");
    return buffer;
}

// Replaces in place and counts the hits; from == '\0' is refused because the loop never reaches
// the terminator.
int StrReplaceChar(char* text, char from, char to) {
    if (text == nullptr || from == '\0')
        return 0;
    int n = 0;
    for (char* p = text; *p; p++)
        if (*p == from) {
            *p = to;
            n++;
        }
    return n;
}

// At most 1024 kept characters survive, and the result lives in the form ring, not on the heap.
const char* StrRemoveChar(const char* text, char c) {
    char kept[1025];
    std::size_t k = 0;
    for (const char* p = text ? text : ""; *p && k < sizeof kept - 1; p++)
        if (*p != c) kept[k++] = *p;
    kept[k] = '\0';
    return foundation::form("%s", kept);
}

// Returns a heap copy of token n, counting from 0, or null. A text without any separator gives
// null even for n == 0. For example "a:b:c" with ':' gives "b" for n 1, and null for n 3.
char* NthToken(const char* text, char separator, int n) {
    if (text == nullptr || std::strchr(text, separator) == nullptr || n < 0)
        return nullptr;
    const char* start = text;
    for (int i = 0; i < n; i++) {
        const char* sep = std::strchr(start, separator);
        if (sep == nullptr)
            return nullptr;
        start = sep + 1;
    }
    const char* end = std::strchr(start, separator);
    int len = end ? int(end - start) : int(std::strlen(start));
    char* token = static_cast<char*>(CLib::MAlloc(len + 1, 1));
    std::memcpy(token, start, std::size_t(len));
    token[len] = '\0';
    return token;
}

namespace {
// What the kit's TrimSpace drops: backspace, tab, newline, return and blank.
bool IsTrimmed(char c) { return c == '\b' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }
}  // namespace

// The trimmed result is cut to 1024 characters and lives in the form ring.
const char* TrimSpaceCopy(const char* text) {
    const char* b = text ? text : "";
    while (*b && IsTrimmed(*b)) b++;
    const char* e = b + std::strlen(b);
    while (e > b && IsTrimmed(e[-1])) e--;
    int len = int(e - b);
    if (len > 1024) len = 1024;
    return foundation::form("%.*s", len, b);
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Decodes escapes in place. Each escape reads at least two bytes and writes at most two, so out
// never passes p. A lone trailing backslash is copied as it is.
void StrUnescape(char* text) {
    if (text == nullptr)
        return;
    char* out = text;
    const char* p = text;
    while (*p) {
        if (*p != '\\' || p[1] == '\0') {
            *out++ = *p++;
            continue;
        }
        char c = p[1];
        p += 2;
        switch (c) {
        case 'n': case '\n': *out++ = '\n'; break;
        case '"': case '\'': case '\\': *out++ = c; break;
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'v': *out++ = '\v'; break;
        // Reads up to two hex digits, so \x41g gives 'A' followed by g.
        case 'x': {
            int v = 0;
            for (int i = 0; i < 2 && HexValue(*p) >= 0; i++, p++)
                v = v * 16 + HexValue(*p);
            *out++ = char(v);
            break;
        }
        // Octal takes up to three digits in all, so \101 gives 65. Any other escape keeps both the
        // backslash and its character.
        default:
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                for (int i = 1; i < 3 && *p >= '0' && *p <= '7'; i++, p++)
                    v = v * 8 + (*p - '0');
                *out++ = char(v);
            } else {
                *out++ = '\\';
                *out++ = c;
            }
            break;
        }
    }
    *out = '\0';
}

// buffer needs 5 bytes. The return value points at the terminating NUL so calls can be chained.
// For example 9 gives \t, 'A' stays A, and 0x7f gives \x7f.
char* CharEscape(unsigned char byte, char* buffer) {
    static const char kControl[] = "btnvfr";   // 8 .. 13
    static const char kHex[] = "0123456789abcdef";
    char* p = buffer;
    if (byte == 0) {
        *p++ = '\\';
        *p++ = '0';
    } else if (byte >= 8 && byte <= 13) {
        *p++ = '\\';
        *p++ = kControl[byte - 8];
    } else if (byte < 128 && CharIs(byte, eCharUpper | eCharLower | eCharDigit | eCharPunct | eCharBlank)) {
        *p++ = char(byte);
    } else {
        *p++ = '\\';
        *p++ = 'x';
        *p++ = kHex[byte >> 4];
        *p++ = kHex[byte & 0xF];
    }
    *p = '\0';
    return p;
}

// Shifts each byte in four bits at a time. When the top four bits fill, they are folded into bits
// 4..7 and cleared, so h stays below 2^28. A null text hashes to 0.
unsigned HashString(const char* text) {
    unsigned h = 0;
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; p++) {
        h = (h << 4) + *p;
        if (unsigned g = h & 0xF0000000u) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}

// Both go through memmove, so overlapping ranges are allowed for either one.
void* MemCopy(void* dst, const void* src, std::size_t n) { return std::memmove(dst, src, n); }
void* MemMove(void* dst, const void* src, std::size_t n) { return std::memmove(dst, src, n); }

namespace {
std::jmp_buf* gJumpBuffer = nullptr;
}

// The buffer must stay valid while LongJump may use it; null makes LongJump a no-op.
void SetLongJumpBuffer(void* jmpBuf) { gJumpBuffer = static_cast<std::jmp_buf*>(jmpBuf); }

// Does not return when a buffer is set; otherwise it returns quietly.
void LongJump(int status) {
    if (gJumpBuffer)
        std::longjmp(*gJumpBuffer, status);
}
