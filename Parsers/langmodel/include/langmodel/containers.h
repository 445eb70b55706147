#pragma once

// Containers of model symbols: a growable list, a table that also hashes its
// symbols by Identifier, and a linked stack; plus the model's text helpers.
// No container owns its symbols: the owner deletes them with DeleteAll.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/idents.h"

class ModelSymbol;
class NameRef;
class OverloadIndexes;

class SymbolList {
 public:
  SymbolList();
  // An empty list holding a Clone of every element of other (none allowed);
  // elements that give no clone are left out.
  explicit SymbolList(const SymbolList* other);
  SymbolList(const SymbolList&) = delete;
  SymbolList& operator=(const SymbolList&) = delete;
  // Frees the array, not the elements.
  virtual ~SymbolList();
  // Lists, tables and their arrays live in the model's small-object memory.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // None is ignored; grows first when the new last index reaches the capacity.
  virtual void Append(ModelSymbol* symbol);
  // Takes out the first entry holding the symbol; later elements move down.
  virtual void Remove(ModelSymbol* symbol);
  // Appends (through this list's own Append) every element of other.
  virtual void AppendAll(SymbolList* other);
  // AppendAll, then deletes the other list object (not its elements).
  virtual void MoveAll(SymbolList* other);
  virtual void Grow();
  virtual ModelSymbol* At(int index) const;
  virtual ModelSymbol* FindByIdent(const ModelSymbol* symbol) const;
  // First element, in list order, that matches the name.
  virtual ModelSymbol* FindMatching(NameRef* name) const;
  virtual int Contains(const ModelSymbol* symbol) const;
  // Deletes every element, last first; the array is kept.
  virtual void DeleteAll();
  virtual int Replace(ModelSymbol* old_symbol, ModelSymbol* new_symbol);
  virtual void Walk() const;

  int LastIndex() const { return last_; }
  int Count() const { return last_ + 1; }
  int Capacity() const { return capacity_; }

 protected:
  ModelSymbol** items_ = nullptr;
  int last_ = -1;
  int capacity_ = 5;
};

// A list whose symbols are also hashed into buckets by Identifier; a chain
// lists the symbols of one bucket newest first. The table starts with the
// given number of buckets and, once it holds more than two symbols per bucket,
// rehashes into about twice as many: a symbol only ever matches names with its
// own Identifier, and symbols of one Identifier keep their newest-first order
// in every bucket count, so lookups find the same symbols.
class SymbolTable : public SymbolList {
 public:
  explicit SymbolTable(int bucket_count = 31);
  ~SymbolTable() override;

  void Append(ModelSymbol* symbol) override;
  void Remove(ModelSymbol* symbol) override;
  // Searches only the name's bucket, newest first.
  ModelSymbol* FindMatching(NameRef* name) const override;
  // Also empties the chains, which would otherwise still name the deleted
  // symbols when the table is used again.
  void DeleteAll() override;
  int Replace(ModelSymbol* old_symbol, ModelSymbol* new_symbol) override;
  void Walk() const override;

  int RemoveMatching(NameRef* name);
  int ReplaceMatching(NameRef* name, ModelSymbol* new_symbol);
  int BucketCount() const { return bucket_count_; }
  int BucketOf(Ident ident) const;
  // The symbols of one bucket, newest first.
  template <typename F>
  void ForEachInBucket(int bucket, F f) const {
    for (Node* n = buckets_[bucket]; n != nullptr; n = n->next) f(n->symbol);
  }
  // The symbols of one bucket, newest first, each with its age: a larger
  // age is a newer symbol.
  template <typename F>
  void ForEachAged(int bucket, F f) const {
    for (Node* n = buckets_[bucket]; n != nullptr; n = n->next) f(n->symbol, n->age);
  }
  // A use index reads this table: any change to it makes the lookup
  // indexes start again.
  void Watch() { watched_ = true; }

 private:
  struct Node {
    ModelSymbol* symbol;
    Node* next;
    uint32_t age;  // the order of appending, which a chain runs against
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
  };
  static Node** NewBuckets(int count);
  static void FreeBuckets(Node** buckets, int count);
  // The buckets of a table until its first symbol comes.
  static Node* no_buckets_[64];
  void Rehash(int bucket_count);
  void FreeChains();
  // A change other than an append: the overload indexes go, and when a use
  // index reads this table, every lookup index.
  void Changed();
  int bucket_count_;
  Node** buckets_;
  uint32_t next_age_ = 0;
  bool watched_ = false;
  // The indexes of long runs of overloads, made once lookups have walked
  // them enough; none until then.
  mutable OverloadIndexes* overloads_ = nullptr;
};

class SymbolStack {
 public:
  struct Node {
    ModelSymbol* symbol;
    Node* below;
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
  };
  SymbolStack() = default;
  SymbolStack(const SymbolStack&) = delete;
  SymbolStack& operator=(const SymbolStack&) = delete;
  // Frees the nodes; the symbols are not deleted.
  ~SymbolStack();
  void Push(ModelSymbol* symbol);
  // The top symbol, or none when empty.
  ModelSymbol* Pop();
  void Clear();
  const Node* Top() const { return top_; }

 private:
  Node* top_ = nullptr;
};

// Advances index while the character there is neither NUL, blank nor tab.
void SkipToBlank(const char* text, int* index);
// Advances index while the character there is a blank or a tab.
void SkipBlanks(const char* text, int* index);
// Sum of every character (a signed byte) shifted left by the cyclic
// 1, 2, 3, 4, 3, 2, 1, 0; 0 for none or the empty text.
int32_t StringShiftHash(const char* text);

// The whole text of an Identifier. Short texts live in the fixed buffer,
// longer ones in the spare string, so no text is ever cut.
struct IdentTextBuffer {
  char small[256];
  std::string large;
};
// "(NoIdent)" for the no-identifier value, else the identifier's text.
const char* IdentText(Ident ident, IdentTextBuffer* buffer);
std::string IdentText(Ident ident);
