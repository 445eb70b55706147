#pragma once

// Text-keyed containers: a chained hash table from texts to untyped values and
// a singly linked list of owned texts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

// ELF hash of the text with its bytes taken as signed; 0 for none or "".
uint32_t ElfHash(const char* text);

// Chained hash table from key texts to values it does not own. Equal keys may
// be inserted more than once; the newest stands nearest the head of its chain.
class StringHashTable {
 public:
  // A growing table rehashes into about eight times as many buckets once it
  // holds more entries than buckets (its walk order then changes): few
  // rehashes, since each one touches every entry. It places keys by FNV-1a,
  // which keeps keys that share a long tail apart (the ELF hash folds all but
  // the last seven characters into few values).
  // The default keeps its bucket count and the ELF hash for good.
  explicit StringHashTable(uint32_t bucket_count = 31, bool grows = false);
  StringHashTable(const StringHashTable&) = delete;
  StringHashTable& operator=(const StringHashTable&) = delete;
  // Frees the entries and their keys; values are left alone.
  ~StringHashTable();

  // Adds an entry at the head of the key's bucket; returns the bucket.
  uint32_t Insert(const char* key, void* value);
  // Adds an entry whose value is a copy of size bytes kept in the entry's
  // own block: it lives as long as the entry, and the table frees it. Walks
  // and Lookup return it like any value; after Remove or RemoveCurrent of
  // such an entry the returned address is gone with it.
  void* InsertCopy(const char* key, const void* value, size_t size);
  // The value of the newest entry with that key, or none.
  void* Lookup(const char* key) const;
  // The hash the table places the key by; the two below take it instead of
  // working it out again, for a caller that looks a key up and then
  // inserts it.
  uint32_t KeyHash(const char* key) const { return HashOf(key); }
  void* Lookup(const char* key, uint32_t hash) const;
  void* InsertCopy(const char* key, uint32_t hash, const void* value, size_t size);
  // Unlinks the newest entry with that key and returns its value, or none.
  void* Remove(const char* key);
  // Walk: buckets in order, each from its head.
  void* First();
  void* Next();
  // Unlinks the entry Next returned last; the walk restarts at the head of
  // the same bucket.
  void* RemoveCurrent();

  uint32_t BucketCount() const { return bucket_count_; }
  uint32_t BucketOf(const char* key) const;
  uint32_t EntryCount() const { return entry_count_; }

 private:
  // One allocation holds the entry and its key copy, right behind it.
  struct Entry {
    char* key;
    void* value;
    Entry* next;
    Entry* previous;
    uint32_t hash;  // of the key, before the bucket is taken from it
    uint32_t size;  // of the whole block
  };
  static void FreeEntry(Entry* e);
  static Entry** NewBuckets(uint32_t count);
  static void FreeBuckets(Entry** buckets, uint32_t count);
  // The buckets of a table until its first entry comes (most lookup caches
  // stay empty): all empty, never written.
  static Entry* no_buckets_[64];
  uint32_t HashOf(const char* key) const;
  static Entry* NewEntry(const char* key, uint32_t hash, void* value, size_t copy_size);
  void MakeRoom();
  void Link(Entry* e);
  void Unlink(uint32_t bucket, Entry* e);
  void Rehash(uint32_t bucket_count);
  void BuildIndex();

  uint32_t bucket_count_;
  Entry** buckets_;
  uint32_t iteration_bucket_ = 0;
  Entry* cursor_ = nullptr;
  bool grows_;
  uint32_t entry_count_ = 0;
  // Key -> its newest entry, beside the chains, once a table that does not
  // grow holds several times as many entries as buckets (a project's file
  // table: thousands of paths and unit names in 31 buckets). The chains keep
  // the walk order; the index only finds keys. Keys are the entries' own.
  std::unique_ptr<std::unordered_map<std::string_view, Entry*>> index_;
};

// Singly linked list of owned texts.
class StringList {
 public:
  struct String {
    explicit String(const char* t);
    // Frees the text and the rest of the chain behind this node.
    ~String();
    char* text;
    String* next = nullptr;
  };

  StringList() = default;
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;
  ~StringList();

  // Nothing for none; with unique set, nothing when an equal text is held.
  void Append(const char* text, int unique);
  int Contains(const char* text) const;
  const char* First();
  const char* Next();
  // Wrapping sum of StringShiftHash over the texts; moves the walk cursor.
  int32_t HashSum();

 private:
  String* head_ = nullptr;
  String* tail_ = nullptr;
  String* cursor_ = nullptr;
  String* previous_ = nullptr;
};
