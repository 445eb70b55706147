#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// String memory: texts copied once into large chunks from the kit's pool and
// never freed singly. A StringRef is the address of a stored text: a 16-bit
// length followed by the bytes (no NUL), the whole padded to an even size.
typedef const char* StringRef;

// Longest text string memory (and so the identifier table) can hold.
constexpr size_t kMaxStoredLength = 0xFFFF;
// Text area of a chunk; a longer text gets a chunk of its own size.
constexpr size_t kStringChunkSize = 20480;

// Bytes a text of `length` takes in string memory (length prefix included).
constexpr size_t StoredSize(size_t length) { return (length + 3) & ~size_t{1}; }

inline size_t StringLength(StringRef ref) {
  uint16_t n;
  std::memcpy(&n, ref, sizeof n);
  return n;
}
// The stored bytes; not NUL-terminated.
inline const char* StringBytes(StringRef ref) { return ref + 2; }

// Copies the text into string memory. A text longer than kMaxStoredLength is
// refused with a Fatal report and the empty text is stored instead.
StringRef StoreString(const char* text, size_t length);
// Copies at most size - 1 bytes and a NUL into the buffer (nothing when size is
// 0); returns the number of bytes copied.
size_t FetchString(StringRef ref, char* buffer, size_t size);
// True when the stored bytes equal the first stored-length bytes of the text.
bool CompareString(StringRef ref, const char* text);
void PrintString(FILE* stream, StringRef ref);
// Gives every chunk back to the pool and forgets them: every StringRef held
// becomes invalid. Chunks go back whole, so the next request reuses them.
void ResetStringMemory();
// Forgets the chunks without giving them back.
void ClearStringMemory();
// Every stored text with its address, chunk by chunk, then the bytes used.
void DumpStringMemory();

// Identifier table: each distinct text gets one Ident. Ident 1 is the empty
// text; 0 is never handed out. Idents are plain ints: the table grows as long
// as memory lasts, so the count never wraps.
typedef int32_t Ident;

constexpr Ident kNoIdent = 1;
// Entries of the table before it first grows.
constexpr int kIdentInitialCapacity = 1024;

// The Ident of an equal text, else a new one. A text longer than
// kMaxStoredLength is entered cut to its first kMaxStoredLength bytes, with
// no report (a caller that knows where the text stands reports it). A text
// that the table has no memory left for is refused with a Fatal report and
// yields kNoIdent.
Ident EnterIdent(const char* text, size_t length);
inline Ident EnterIdent(const char* text) { return EnterIdent(text, std::strlen(text)); }
// Copies at most size - 1 bytes of the text and a NUL into the buffer (nothing
// when size is 0); returns the number of bytes copied. An Ident that is not in
// the table counts as the empty text.
size_t CopyIdentText(Ident id, char* buffer, size_t size);
StringRef IdentStringRef(Ident id);
// Highest Ident handed out.
Ident IdentCount();
// Entries the table holds before it grows again.
int IdentCapacity();
// Writes the whole text.
void PrintIdent(FILE* stream, Ident id);
// Empties the table and enters the empty text again as Ident 1; string memory
// is kept (see ResetStringMemory).
void ResetIdents();
// Counts the resets: an Ident kept from before the last one means nothing.
uint32_t IdentsGeneration();
// Gives back the room a huge request made the table and its index grow to,
// when they are at least four times as large as the Idents they hold need:
// both move to the size that holds them (kit/memory.h). Idents stay valid.
void IdentsGiveBack();
// "%5d " and the text for every Ident, on standard output.
void DumpIdents();
// For every chain its number, length and texts, then the count, on standard output.
void DumpIdentChains();
