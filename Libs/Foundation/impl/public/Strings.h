#pragma once

#include <cstddef>
#include <cstdarg>

// Text helpers of the class library.

// New copy of a text: null for a missing text or length 0; length -1 copies
// the whole text with its NUL, otherwise exactly length bytes (no NUL added).
char* StrSave(const char* text, int length = -1);
// Replaces *var by a new copy (freeing the old one).
char* strreplace(char** var, const char* text, int length = -1);
char* strfreplace(char** var, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// New text formatted through a 2000-byte buffer (longer results are cut).
char* StrPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

namespace foundation {
// Formatted text in a rotating 8192-byte buffer; valid until the buffer wraps.
// A result over 1024 characters is reported (Fatal "form": "buffer overflow")
// and cut. The parser kit has a form of its own; this one is the library's.
const char* form(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* vform(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
}  // namespace foundation

int StrCompare(const char* a, int la, const char* b, int lb, const unsigned char* map = nullptr);
int StrCompareN(const char* a, const char* b, int n, const unsigned char* map = nullptr);
char* StrToUpper(char* text);
char* StrToLower(char* text);
// Copies text into buffer, the escape character before each character of chars;
// answers the length written, or -1 when the text did not fit.
int StrEscapeChars(const char* text, char* buffer, int size, const char* chars, char escape);
// True when text equals one of the candidates; the list ends with a null.
bool StrIsOneOf(const char* text, ...);
char* StrCopyN(char* buffer, const char* text, int size);
int StrReplaceChar(char* text, char from, char to);
const char* StrRemoveChar(const char* text, char c);   // in the form buffer
char* NthToken(const char* text, char separator, int n);
const char* TrimSpaceCopy(const char* text);           // in the form buffer
void StrUnescape(char* text);
// C escape of one byte into buffer (at least 5 bytes); answers the end.
char* CharEscape(unsigned char byte, char* buffer);
unsigned HashString(const char* text);

// memcpy that tolerates overlapping ranges, and memmove.
void* MemCopy(void* dst, const void* src, std::size_t n);
void* MemMove(void* dst, const void* src, std::size_t n);

// Jumps to the kept jump buffer when one is set; returns otherwise.
void LongJump(int status);
// Keeps (or with null forgets) the jump buffer LongJump uses.
void SetLongJumpBuffer(void* jmpBuf);
