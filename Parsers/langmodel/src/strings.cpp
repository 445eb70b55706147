// String hash table and string list.

#include "langmodel/strings.h"

#include <cstdlib>
#include <cstring>

#include "langmodel/containers.h"
#include "model_memory.h"

namespace {

// The copy includes the terminator and is released with std::free by the String destructor.
char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

// The ELF hash. A null text hashes to 0, the same as an empty one, and "ab" gives (97 << 4) + 98 =
// 1650.
uint32_t ElfHash(const char* text) {
  uint32_t h = 0;
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // Bytes above 127 count as negative values.
    h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    // The top four bits are folded back into bits 4 to 7 and then cleared, so the result stays
    // below 2^28.
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h ^= g;
    }
  }
  return h;
}

// ------------------------------------------------------------ StringHashTable

namespace {

// 32-bit FNV-1a. Unlike ElfHash it reads bytes as unsigned.
uint32_t Fnv1a(const char* text) {
  uint32_t h = 2166136261u;
  for (const char* p = text; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}

}  // namespace

// A growing table hashes with FNV-1a and a fixed one with ElfHash. A null key hashes as "", which
// is how Insert, Lookup and Remove also treat it.
uint32_t StringHashTable::HashOf(const char* key) const {
  if (key == nullptr) key = "";
  return grows_ ? Fnv1a(key) : ElfHash(key);
}

uint32_t StringHashTable::BucketOf(const char* key) const { return HashOf(key) % bucket_count_; }

// Builds one block holding the entry, an optional copy of the value and the key text, so one free
// releases all of them.
StringHashTable::Entry* StringHashTable::NewEntry(const char* key, uint32_t hash, void* value, size_t copy_size) {
  // Block: the entry, the value copy rounded up to pointer alignment, the key.
  size_t n = std::strlen(key) + 1;
  // Rounds up to Entry's alignment so the key follows an aligned copy. With alignment 8, a 12-byte
  // value takes 16 bytes; 0 stays 0 and the key follows the entry directly.
  size_t copy = (copy_size + alignof(Entry) - 1) & ~(alignof(Entry) - 1);
  // From the model's small-object memory: the lookup caches make many.
  const size_t size = sizeof(Entry) + copy + n;
  Entry* e = static_cast<Entry*>(model_memory::Allocate(size));
  // Kept so FreeEntry can return the block with its exact size.
  e->size = static_cast<uint32_t>(size);
  char* after = reinterpret_cast<char*>(e + 1);
  e->value = value;
  if (copy_size != 0) {
    std::memcpy(after, value, copy_size);
    // With a copy, the entry's value points at the copy and not at the caller's data.
    e->value = after;
  }
  e->key = after + copy;
  std::memcpy(e->key, key, n);
  e->next = nullptr;
  e->previous = nullptr;
  e->hash = hash;
  return e;
}

// A count of 0 becomes 1. Tables of up to 64 buckets start on the shared all-null array, so an
// empty table allocates nothing until its first insert.
StringHashTable::StringHashTable(uint32_t bucket_count, bool grows)
    : bucket_count_(bucket_count > 0 ? bucket_count : 1),
      buckets_(bucket_count_ <= 64 ? no_buckets_ : NewBuckets(bucket_count_)),
      grows_(grows) {}

// Only ever read: MakeRoom swaps it out before any entry is linked, and FreeBuckets never frees
// it.
StringHashTable::Entry* StringHashTable::no_buckets_[64] = {};

void StringHashTable::FreeEntry(Entry* e) { model_memory::Free(e, e->size); }

StringHashTable::Entry** StringHashTable::NewBuckets(uint32_t count) {
  auto** buckets = static_cast<Entry**>(model_memory::Allocate(sizeof(Entry*) * count));
  for (uint32_t b = 0; b < count; ++b) buckets[b] = nullptr;
  return buckets;
}

void StringHashTable::FreeBuckets(Entry** buckets, uint32_t count) {
  if (buckets == no_buckets_) return;
  model_memory::Free(buckets, sizeof(Entry*) * count);
}

// Every chain is walked and each entry freed before the buckets go.
StringHashTable::~StringHashTable() {
  for (uint32_t b = 0; b < bucket_count_; ++b) {
    Entry* e = buckets_[b];
    while (e != nullptr) {
      Entry* next = e->next;
      FreeEntry(e);
      e = next;
    }
  }
  FreeBuckets(buckets_, bucket_count_);
}

// An existing entry with the same key is not replaced; the new one is linked in front and shadows
// it until removed. Returns the bucket index.
uint32_t StringHashTable::Insert(const char* key, void* value) {
  if (key == nullptr) key = "";
  MakeRoom();
  Entry* e = NewEntry(key, HashOf(key), value, 0);
  Link(e);
  return e->hash % bucket_count_;
}

// Copies size bytes of value into the entry and returns the address of that copy.
void* StringHashTable::InsertCopy(const char* key, const void* value, size_t size) {
  if (key == nullptr) key = "";
  return InsertCopy(key, HashOf(key), value, size);
}

// The hash given must be the one HashOf computes for key, or Lookup(key) will miss the entry.
void* StringHashTable::InsertCopy(const char* key, uint32_t hash, const void* value, size_t size) {
  MakeRoom();
  Entry* e = NewEntry(key, hash, const_cast<void*>(value), size);
  Link(e);
  return e->value;
}

namespace {
// Entries per bucket beyond which a table that does not grow gets its index.
constexpr uint32_t kIndexedLoad = 4;
}  // namespace

// Before an entry is made: should the buckets not be had, no entry is left
// outside the table.
void StringHashTable::MakeRoom() {
  // A growing table keeps at most one entry per bucket and grows to 8n+1 buckets, so 1 becomes 9,
  // then 73.
  if (grows_ && entry_count_ + 1 > bucket_count_) Rehash(bucket_count_ * 8 + 1);
  // The first insert into a small table trades the shared array for buckets of its own.
  if (buckets_ == no_buckets_) buckets_ = NewBuckets(bucket_count_);
}

// Entries are pushed at the chain head, so the newest entry of a key is met first.
void StringHashTable::Link(Entry* e) {
  uint32_t b = e->hash % bucket_count_;
  e->next = buckets_[b];
  if (e->next != nullptr) e->next->previous = e;
  buckets_[b] = e;
  ++entry_count_;
  if (index_ != nullptr) {
    // The newest entry of a key is the one found; an older one's key text
    // may go before this entry does, so the index takes this entry's own.
    index_->erase(std::string_view(e->key));
    index_->emplace(std::string_view(e->key), e);
  } else if (entry_count_ > kIndexedLoad * bucket_count_) {
    BuildIndex();
  }
}

void StringHashTable::BuildIndex() {
  index_.reset(new std::unordered_map<std::string_view, Entry*>);
  index_->reserve(entry_count_ * 2);
  // Along each chain the newest entry of a key comes first and stays.
  for (uint32_t b = 0; b < bucket_count_; ++b)
    for (Entry* e = buckets_[b]; e != nullptr; e = e->next) index_->emplace(std::string_view(e->key), e);
}

void StringHashTable::Rehash(uint32_t bucket_count) {
  // Each old chain is moved from its tail to its head, so that equal keys,
  // which always share a chain, keep their newest-first order. The new
  // buckets are had before anything changes: when they cannot be, the table
  // is left as it was.
  Entry** grown = NewBuckets(bucket_count);
  Entry** old = buckets_;
  uint32_t old_count = bucket_count_;
  bucket_count_ = bucket_count;
  buckets_ = grown;
  for (uint32_t b = 0; b < old_count; ++b) {
    Entry* tail = old[b];
    while (tail != nullptr && tail->next != nullptr) tail = tail->next;
    for (Entry* e = tail; e != nullptr;) {
      // Taken before e is relinked, since relinking overwrites its links.
      Entry* previous = e->previous;
      uint32_t nb = e->hash % bucket_count_;
      e->previous = nullptr;
      e->next = buckets_[nb];
      if (e->next != nullptr) e->next->previous = e;
      buckets_[nb] = e;
      e = previous;
    }
  }
  FreeBuckets(old, old_count);
  // An iteration in progress restarts from the first bucket on its next Next call.
  iteration_bucket_ = 0;
  cursor_ = nullptr;
}

void* StringHashTable::Lookup(const char* key) const {
  if (key == nullptr) key = "";
  // With an index, the hash and chains are bypassed and the indexed, newest entry answers.
  if (index_ != nullptr) {
    auto it = index_->find(std::string_view(key));
    return it != index_->end() ? it->second->value : nullptr;
  }
  return Lookup(key, HashOf(key));
}

// The given hash must equal HashOf(key); it is ignored when an index exists.
void* StringHashTable::Lookup(const char* key, uint32_t h) const {
  if (index_ != nullptr) {
    auto it = index_->find(std::string_view(key));
    return it != index_->end() ? it->second->value : nullptr;
  }
  // The cheap hash comparison runs before strcmp.
  for (Entry* e = buckets_[h % bucket_count_]; e != nullptr; e = e->next)
    if (e->hash == h && std::strcmp(e->key, key) == 0) return e->value;
  return nullptr;
}

void StringHashTable::Unlink(uint32_t bucket, Entry* e) {
  if (index_ != nullptr) {
    auto it = index_->find(std::string_view(e->key));
    // The index changes only when it names this very entry; removing a shadowed older entry leaves
    // it as it was.
    if (it != index_->end() && it->second == e) {
      // The next older entry of the key, if any, stands further down the chain.
      index_->erase(it);
      for (Entry* older = e->next; older != nullptr; older = older->next) {
        if (older->hash == e->hash && std::strcmp(older->key, e->key) == 0) {
          index_->emplace(std::string_view(older->key), older);
          break;
        }
      }
    }
  }
  // Detaches e from its doubly linked chain and fixes the bucket head when e was first.
  if (e->previous != nullptr) {
    e->previous->next = e->next;
  } else {
    buckets_[bucket] = e->next;
  }
  if (e->next != nullptr) e->next->previous = e->previous;
  FreeEntry(e);
  --entry_count_;
}

// Removes only the newest entry of the key, so an older one becomes visible again. Returns its
// value, or null when the key is absent.
void* StringHashTable::Remove(const char* key) {
  if (key == nullptr) key = "";
  uint32_t h = HashOf(key);
  uint32_t b = h % bucket_count_;
  Entry* first = buckets_[b];
  if (index_ != nullptr) {
    auto it = index_->find(std::string_view(key));
    // The indexed entry is the newest of the key, so the scan below starts from it instead of the
    // chain head.
    first = it != index_->end() ? it->second : nullptr;
  }
  for (Entry* e = first; e != nullptr; e = e->next) {
    if (e->hash != h || std::strcmp(e->key, key) != 0) continue;
    void* value = e->value;
    // If the iteration cursor sits on this entry it is dropped, and the next Next starts again
    // from the head of the current bucket.
    if (cursor_ == e) cursor_ = nullptr;
    Unlink(b, e);
    return value;
  }
  return nullptr;
}

void* StringHashTable::First() {
  iteration_bucket_ = 0;
  cursor_ = nullptr;
  return Next();
}

// Walks the current chain, then later buckets. Once past the last bucket, every further call
// returns null until First.
void* StringHashTable::Next() {
  Entry* e = cursor_ != nullptr ? cursor_->next : nullptr;
  // With no cursor, the walk starts at the head of the current bucket.
  if (cursor_ == nullptr && iteration_bucket_ < bucket_count_) e = buckets_[iteration_bucket_];
  while (e == nullptr) {
    if (iteration_bucket_ >= bucket_count_) return nullptr;
    ++iteration_bucket_;
    if (iteration_bucket_ >= bucket_count_) {
      cursor_ = nullptr;
      return nullptr;
    }
    e = buckets_[iteration_bucket_];
  }
  cursor_ = e;
  return e->value;
}

// Removes the entry that First or Next last returned. The next Next then starts again at the head
// of the same bucket.
void* StringHashTable::RemoveCurrent() {
  if (cursor_ == nullptr) return nullptr;
  void* value = cursor_->value;
  Unlink(iteration_bucket_, cursor_);
  cursor_ = nullptr;
  return value;
}

// ------------------------------------------------------------ StringList

StringList::String::String(const char* t) : text(CopyText(t)) {}

// Deleting a node frees every node after it as well.
StringList::String::~String() {
  std::free(text);
  // The rest of the chain, without recursion.
  String* n = next;
  while (n != nullptr) {
    String* following = n->next;
    // Each node's link is cut before its delete, so its destructor frees only its own text.
    n->next = nullptr;
    delete n;
    n = following;
  }
}

// Deleting the head releases every node.
StringList::~StringList() { delete head_; }

// A null text is ignored. With unique equal to 1, a text already present (compared by strcmp) is
// not added again.
void StringList::Append(const char* text, int unique) {
  if (text == nullptr) return;
  if (unique == 1 && Contains(text)) return;
  String* node = new String(text);
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
}

int StringList::Contains(const char* text) const {
  if (text == nullptr) return 0;
  for (String* n = head_; n != nullptr; n = n->next)
    if (std::strcmp(n->text, text) == 0) return 1;
  return 0;
}

const char* StringList::First() {
  cursor_ = head_;
  previous_ = nullptr;
  return cursor_ != nullptr ? cursor_->text : nullptr;
}

const char* StringList::Next() {
  if (cursor_ == nullptr) return nullptr;
  previous_ = cursor_;
  cursor_ = cursor_->next;
  return cursor_ != nullptr ? cursor_->text : nullptr;
}

// Adds StringShiftHash of every text with unsigned wraparound, so the sum does not depend on
// order. It moves the list's iteration cursor.
int32_t StringList::HashSum() {
  uint32_t sum = 0;
  for (const char* t = First(); t != nullptr; t = Next()) sum += static_cast<uint32_t>(StringShiftHash(t));
  return static_cast<int32_t>(sum);
}
