// Identifier table and string memory.

#include "kit/idents.h"

#include <climits>
#include <cstdlib>

#include "kit/arrays.h"
#include "kit/report.h"

// ---------------------------------------------------------------------------
// String memory

namespace {

// Each chunk starts with this header, followed by its text area. The whole
// chunk (header and area) goes back to the pool at reset, so that chunks are
// reused as chunks and memory stays bounded across requests.
struct alignas(kPoolAlignment) Chunk {
  Chunk* previous;   // the chunk that was current before this one
  char* used_end;    // where the used part ends; set when the chunk is closed
  size_t size;       // bytes of the whole chunk
  char* Area() { return reinterpret_cast<char*>(this + 1); }
};

struct StringMemory {
  Chunk* current;
  char* free_place;
  size_t left;
};

StringMemory strings;

void CloseCurrentChunk() {
  if (strings.current) strings.current->used_end = strings.free_place;
}

bool NewChunk(size_t size) {
  size_t area = size > kStringChunkSize ? size : kStringChunkSize;
  size_t bytes = sizeof(Chunk) + area;
  Chunk* chunk = static_cast<Chunk*>(PoolAlloc(bytes));
  if (!chunk) return false;
  CloseCurrentChunk();
  chunk->previous = strings.current;
  chunk->used_end = nullptr;
  chunk->size = bytes;
  strings.current = chunk;
  strings.free_place = chunk->Area();
  strings.left = area;
  return true;
}

StringRef StoreBytes(const char* text, size_t length) {
  size_t size = StoredSize(length);
  if (strings.left < size && !NewChunk(size)) {
    ReportFatal("StoreString", "out of memory for a text of %zu characters", length);
    static const char empty[2] = {0, 0};
    return empty;
  }
  char* place = strings.free_place;
  uint16_t n = static_cast<uint16_t>(length);
  std::memcpy(place, &n, sizeof n);
  if (length) std::memcpy(place + 2, text, length);
  strings.free_place += size;
  strings.left -= size;
  return place;
}

}  // namespace

StringRef StoreString(const char* text, size_t length) {
  if (length > kMaxStoredLength) {
    ReportFatal("StoreString", "text of %zu characters is longer than %zu; not stored", length,
                kMaxStoredLength);
    length = 0;
  }
  return StoreBytes(text, length);
}

size_t FetchString(StringRef ref, char* buffer, size_t size) {
  if (size == 0) return 0;
  size_t n = StringLength(ref);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, StringBytes(ref), n);
  buffer[n] = '\0';
  return n;
}

bool CompareString(StringRef ref, const char* text) {
  return std::memcmp(StringBytes(ref), text, StringLength(ref)) == 0;
}

void PrintString(FILE* stream, StringRef ref) {
  std::fwrite(StringBytes(ref), 1, StringLength(ref), stream);
}

void ResetStringMemory() {
  Chunk* chunk = strings.current;
  while (chunk) {
    Chunk* previous = chunk->previous;
    PoolFree(chunk->size, chunk);
    chunk = previous;
  }
  strings = StringMemory{};
}

void ClearStringMemory() { strings = StringMemory{}; }

void DumpStringMemory() {
  long used = 0;
  for (Chunk* chunk = strings.current; chunk; chunk = chunk->previous) {
    char* end = chunk == strings.current ? strings.free_place : chunk->used_end;
    for (char* p = chunk->Area(); p < end; p += StoredSize(StringLength(p))) {
      std::printf("%8lx ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
      PrintString(stdout, p);
      std::putchar('\n');
    }
    used += end - chunk->Area();
  }
  std::printf("\n%5ld Bytes\n", used);
}

// ---------------------------------------------------------------------------
// Identifier table

namespace {

constexpr int kChains = 256;

struct Entry {
  StringRef text;
  uint32_t length;
  Ident next;  // next entry on the same chain, 0 = end
  uint32_t hash;  // HashOf the text, for the index
};

alignas(kPoolAlignment) Entry builtin_entries[kIdentInitialCapacity];

struct IdentTable {
  Entry* entries = builtin_entries;
  int capacity = kIdentInitialCapacity;
  Ident count = 0;  // 0 until the empty text has been entered
  Ident chains[kChains] = {};
};

IdentTable table;

// Index beside the chains: an open-addressed table of Idents keyed by a full
// hash of the text. The 256 chains fix the dump listings, but names that
// share their first and last letters and their length crowd onto one chain;
// the index finds a text in about one probe. Kept at most half full. Without
// memory for it the chains alone serve.
struct IdentIndex {
  Ident* slots = nullptr;
  uint32_t mask = 0;  // slot count - 1; 0 with no slots
};

IdentIndex ident_index;

inline uint32_t HashOf(const char* text, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; i++) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

// Puts an entered Ident into the index, which has room for it.
inline void IndexPut(Ident id, uint32_t hash) {
  uint32_t slot = hash & ident_index.mask;
  while (ident_index.slots[slot]) slot = (slot + 1) & ident_index.mask;
  ident_index.slots[slot] = id;
}

// Makes the index hold room for one more Ident at most half full; drops it
// when there is no memory for a larger one.
void IndexReserve() {
  if (ident_index.slots && static_cast<uint32_t>(table.count + 1) * 2 <= ident_index.mask + 1) return;
  uint32_t size = ident_index.slots ? (ident_index.mask + 1) * 2 : 4096;
  while (static_cast<uint32_t>(table.count + 1) * 2 > size) size *= 2;
  std::free(ident_index.slots);
  ident_index.slots = static_cast<Ident*>(std::calloc(size, sizeof(Ident)));
  ident_index.mask = ident_index.slots ? size - 1 : 0;
  if (!ident_index.slots) return;
  for (Ident id = 1; id <= table.count; id++) IndexPut(id, table.entries[id].hash);
}

inline unsigned Chain(const char* text, size_t length) {
  if (length == 0) return 0;
  unsigned first = static_cast<unsigned char>(text[0]);
  unsigned last = static_cast<unsigned char>(text[length - 1]);
  return (first + 11 * last + 26 * static_cast<unsigned>(length)) & (kChains - 1);
}

inline void EnsureTable() {
  if (table.count == 0) ResetIdents();
}

inline const Entry* EntryOf(Ident id) {
  EnsureTable();
  if (id < 1 || id > table.count) id = kNoIdent;
  return &table.entries[id];
}

// Makes room for one more entry; false (after a Fatal report) when there is none.
bool GrowTable() {
  if (table.count + 1 < table.capacity) return true;
  void* entries = table.entries;
  int capacity = table.capacity;
  if (capacity > INT_MAX / 2 || !ExtendArray(&entries, &capacity, sizeof(Entry))) {
    ReportFatal("EnterIdent", "identifier table full: no memory for more than %d identifiers",
                table.count);
    return false;
  }
  table.entries = static_cast<Entry*>(entries);
  table.capacity = capacity;
  return true;
}

}  // namespace

Ident EnterIdent(const char* text, size_t length) {
  EnsureTable();
  // A name longer than a stored text can be is known by as much of it as
  // can be stored: two such names that differ only further on are one.
  if (length > kMaxStoredLength) length = kMaxStoredLength;
  unsigned chain = Chain(text, length);
  uint32_t hash = HashOf(text, length);
  const Entry* entries = table.entries;
  if (ident_index.slots) {
    for (uint32_t slot = hash & ident_index.mask; Ident id = ident_index.slots[slot]; slot = (slot + 1) & ident_index.mask) {
      const Entry& e = entries[id];
      if (e.hash == hash && e.length == length && std::memcmp(StringBytes(e.text), text, length) == 0) return id;
    }
  } else {
    for (Ident id = table.chains[chain]; id; id = entries[id].next) {
      const Entry& e = entries[id];
      if (e.length == length && std::memcmp(StringBytes(e.text), text, length) == 0) return id;
    }
  }
  if (!GrowTable()) return kNoIdent;
  IndexReserve();
  // A text that string memory had no room for comes back empty (after its
  // Fatal report); it must not enter the table under its own length.
  StringRef stored = StoreString(text, length);
  if (StringLength(stored) != length) return kNoIdent;
  Ident id = ++table.count;
  Entry& e = table.entries[id];
  e.text = stored;
  e.length = static_cast<uint32_t>(length);
  e.next = table.chains[chain];
  e.hash = hash;
  table.chains[chain] = id;
  if (ident_index.slots) IndexPut(id, hash);
  return id;
}

size_t CopyIdentText(Ident id, char* buffer, size_t size) {
  return FetchString(EntryOf(id)->text, buffer, size);
}

StringRef IdentStringRef(Ident id) { return EntryOf(id)->text; }

Ident IdentCount() {
  EnsureTable();
  return table.count;
}

int IdentCapacity() { return table.capacity; }

void PrintIdent(FILE* stream, Ident id) { PrintString(stream, EntryOf(id)->text); }

namespace {
uint32_t idents_generation = 0;
}  // namespace

uint32_t IdentsGeneration() { return idents_generation; }

void ResetIdents() {
  ++idents_generation;
  // The index is emptied slot by slot when it holds few of its slots' worth
  // (most requests enter far fewer names than the largest one did), else at
  // once. Taken out newest first, each Ident is found on a probe path that
  // only older ones share, all still in place.
  bool emptied = false;
  if (ident_index.slots && table.count > 0 && static_cast<uint32_t>(table.count) * 8 < ident_index.mask + 1) {
    emptied = true;
    for (Ident id = table.count; id >= 1 && emptied; --id) {
      uint32_t slot = table.entries[id].hash & ident_index.mask;
      while (ident_index.slots[slot] != id && ident_index.slots[slot] != 0) slot = (slot + 1) & ident_index.mask;
      emptied = ident_index.slots[slot] == id;  // else not there after all: empty it all
      ident_index.slots[slot] = 0;
    }
  }
  if (ident_index.slots && !emptied) std::memset(ident_index.slots, 0, (ident_index.mask + 1) * sizeof(Ident));
  for (Ident& head : table.chains) head = 0;
  table.count = 0;
  // The empty text: Ident 1, head of chain 0. It lives outside string memory,
  // so that it stays valid whichever of the two resets runs first.
  static const char empty_text[2] = {0, 0};
  Entry& e = table.entries[1];
  e.text = empty_text;
  e.length = 0;
  e.next = 0;
  e.hash = HashOf(nullptr, 0);
  table.chains[0] = 1;
  table.count = 1;
  if (ident_index.slots) IndexPut(1, e.hash);
}

void IdentsGiveBack() {
  // Room for the entries the table holds and as many again, as the table
  // grows to; only a table at four times that or more is worth a move.
  Ident needed = table.count + 1;
  int capacity = kIdentInitialCapacity;
  while (capacity <= 2 * needed) capacity *= 2;
  if (table.entries != builtin_entries && table.capacity >= 4 * capacity) {
    void* entries = nullptr;
    int made = capacity;
    if (MakeArray(&entries, &made, sizeof(Entry))) {
      std::memcpy(entries, table.entries, static_cast<size_t>(needed) * sizeof(Entry));
      void* old = table.entries;
      FreeArray(&old, &table.capacity, sizeof(Entry));
      table.entries = static_cast<Entry*>(entries);
      table.capacity = made;
    }
  }
  // The index at the size that holds the entries at most half full.
  uint32_t size = 4096;
  while (static_cast<uint32_t>(needed) * 2 > size) size *= 2;
  if (ident_index.slots && ident_index.mask + 1 >= 4 * size) {
    std::free(ident_index.slots);
    ident_index.slots = nullptr;
    ident_index.mask = 0;
    IndexReserve();
  }
}

void DumpIdents() {
  EnsureTable();
  for (Ident id = 1; id <= table.count; id++) {
    std::printf("%5d ", id);
    PrintIdent(stdout, id);
    std::putchar('\n');
  }
}

void DumpIdentChains() {
  EnsureTable();
  for (int chain = 0; chain < kChains; chain++) {
    int length = 0;
    for (Ident id = table.chains[chain]; id; id = table.entries[id].next) length++;
    std::printf("%5d%5d", chain, length);
    for (Ident id = table.chains[chain]; id; id = table.entries[id].next) {
      std::putchar(' ');
      PrintIdent(stdout, id);
    }
    std::putchar('\n');
  }
  std::printf("\nIdents = %5d\n", table.count);
}
