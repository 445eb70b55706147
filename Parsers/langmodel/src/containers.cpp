// Symbol containers and the model's text helpers.

#include "langmodel/containers.h"

#include <cstring>

#include "langmodel/names.h"
#include "langmodel/symbol.h"
#include "lookup_index.h"
#include "model_memory.h"

namespace {

// Allocates room for `capacity` pointers from the model's memory and leaves the slots
// uninitialised. Only slots 0..last_ are ever read, so no clearing is needed.
ModelSymbol** NewItems(int capacity) {
  return static_cast<ModelSymbol**>(model_memory::Allocate(sizeof(ModelSymbol*) * static_cast<size_t>(capacity)));
}

// The size must be the one the array was allocated with, since model_memory::Free is told the
// block's size rather than finding it out.
void FreeItems(ModelSymbol** items, int capacity) {
  model_memory::Free(items, sizeof(ModelSymbol*) * static_cast<size_t>(capacity));
}

}  // namespace

// Lists and the nodes of tables and stacks come from the model's memory. The sized delete hands
// back the same byte count the new took.
void* SymbolList::operator new(size_t size) { return model_memory::Allocate(size); }
void SymbolList::operator delete(void* block, size_t size) { model_memory::Free(block, size); }
void* SymbolTable::Node::operator new(size_t size) { return model_memory::Allocate(size); }
void SymbolTable::Node::operator delete(void* block, size_t size) { model_memory::Free(block, size); }
void* SymbolStack::Node::operator new(size_t size) { return model_memory::Allocate(size); }
void SymbolStack::Node::operator delete(void* block, size_t size) { model_memory::Free(block, size); }

namespace {

// The buckets of every table that never held a symbol (most regions' tables
// stay empty): all empty, never written.
constexpr int kSharedBuckets = 64;

}  // namespace

// Tables of up to kSharedBuckets buckets point here until their first Append. FreeChains and
// FreeBuckets pass this array over, so it stays all null.
SymbolTable::Node* SymbolTable::no_buckets_[kSharedBuckets] = {};

SymbolTable::Node** SymbolTable::NewBuckets(int count) {
  auto** buckets = static_cast<Node**>(model_memory::Allocate(sizeof(Node*) * static_cast<size_t>(count)));
  // Buckets are cleared, unlike list items, because every chain is walked from its bucket until a
  // null link.
  for (int b = 0; b < count; ++b) buckets[b] = nullptr;
  return buckets;
}

void SymbolTable::FreeBuckets(Node** buckets, int count) {
  // The shared array is static and is never returned to model memory.
  if (buckets == no_buckets_) return;
  model_memory::Free(buckets, sizeof(Node*) * static_cast<size_t>(count));
}

// ------------------------------------------------------------ SymbolList

SymbolList::SymbolList() = default;

// Deep copy: each symbol is cloned, so the new list holds its own symbols. A null `other` gives an
// empty list.
SymbolList::SymbolList(const SymbolList* other) {
  if (other == nullptr) return;
  for (int i = 0; i <= other->last_; ++i) Append(other->items_[i]->Clone());
}

// Only the pointer array is freed. The symbols stay alive unless DeleteAll ran first.
SymbolList::~SymbolList() {
  if (items_ != nullptr) FreeItems(items_, capacity_);
}

void SymbolList::Append(ModelSymbol* symbol) {
  if (symbol == nullptr) return;
  // The array is made on the first append, so a list that never receives a symbol allocates
  // nothing.
  if (items_ == nullptr) items_ = NewItems(capacity_);
  // Grows when the slot about to be written would reach capacity. With capacity 4, an append at
  // last_ 3 doubles the array to 8 before storing at index 4.
  if (last_ + 1 >= capacity_) Grow();
  // No walk over the list here: an append costs the same however long the
  // list has grown.
  items_[++last_] = symbol;
}

// Compares pointers and drops only the first occurrence. Later items shift left one place, keeping
// their order. The symbol itself is not deleted.
void SymbolList::Remove(ModelSymbol* symbol) {
  if (symbol == nullptr || items_ == nullptr) return;
  for (int i = 0; i <= last_; ++i) {
    if (items_[i] != symbol) continue;
    for (int j = i; j < last_; ++j) items_[j] = items_[j + 1];
    --last_;
    return;
  }
}

// The pointers are shared, not cloned. A list appended to itself is refused, since the loop
// rereads other->last_ and would never reach its end.
void SymbolList::AppendAll(SymbolList* other) {
  if (other == nullptr || other == this) return;
  for (int i = 0; i <= other->last_; ++i) Append(other->items_[i]);
}

// Deletes the list object `other` but not its symbols, which now belong to this list. `other` must
// be heap-allocated.
void SymbolList::MoveAll(SymbolList* other) {
  if (other == nullptr || other == this) return;
  AppendAll(other);
  delete other;
}

void SymbolList::Grow() {
  // Doubles the capacity. Only the live entries 0..last_ are copied into the new array.
  ModelSymbol** grown = NewItems(capacity_ * 2);
  for (int i = 0; i <= last_; ++i) grown[i] = items_[i];
  FreeItems(items_, capacity_);
  items_ = grown;
  capacity_ *= 2;
}

ModelSymbol* SymbolList::At(int index) const {
  // Any index outside 0..last_, negative ones included, gives null rather than an error.
  if (index < 0 || index > last_) return nullptr;
  return items_[index];
}

// Matches by Identifier, not by pointer. The first symbol in list order with the same Ident is
// returned, even if it is a different object.
ModelSymbol* SymbolList::FindByIdent(const ModelSymbol* symbol) const {
  if (symbol == nullptr) return nullptr;
  for (int i = 0; i <= last_; ++i)
    if (items_[i]->GetIdent() == symbol->GetIdent()) return items_[i];
  return nullptr;
}

// Every symbol class matches only names of its own Identifier: a symbol of
// another is passed over without asking it.
ModelSymbol* SymbolList::FindMatching(NameRef* name) const {
  // List order is oldest first, so the earliest matching symbol wins. The table's own search runs
  // newest first.
  if (name == nullptr) return nullptr;
  const Ident ident = name->GetIdent();
  for (int i = 0; i <= last_; ++i)
    if (items_[i]->GetIdent() == ident && items_[i]->Matches(name) == 1) return items_[i];
  return nullptr;
}

// Because this goes through FindByIdent, it reports 1 for any symbol of the same Identifier, not
// only for `symbol` itself.
int SymbolList::Contains(const ModelSymbol* symbol) const { return FindByIdent(symbol) != nullptr ? 1 : 0; }

// Deletes from the end. last_ is lowered before each delete, so the live range never includes a
// symbol already freed. The pointer array is kept for reuse.
void SymbolList::DeleteAll() {
  while (last_ >= 0) {
    ModelSymbol* s = items_[last_];
    --last_;
    delete s;
  }
}

// Swaps only the first slot holding `old_symbol` and returns 1, or 0 if it is absent. The old
// symbol is not deleted.
int SymbolList::Replace(ModelSymbol* old_symbol, ModelSymbol* new_symbol) {
  if (old_symbol == nullptr || new_symbol == nullptr) return 0;
  for (int i = 0; i <= last_; ++i) {
    if (items_[i] == old_symbol) {
      items_[i] = new_symbol;
      return 1;
    }
  }
  return 0;
}

void SymbolList::Walk() const {}

// ------------------------------------------------------------ SymbolTable

SymbolTable::SymbolTable(int bucket_count)
    : bucket_count_(bucket_count > 0 ? bucket_count : 1),
      buckets_(bucket_count_ <= kSharedBuckets ? no_buckets_ : NewBuckets(bucket_count_)) {}

// The nodes and buckets go here, and the base destructor frees the pointer array. The symbols
// themselves are not deleted.
SymbolTable::~SymbolTable() {
  if (watched_) InvalidateLookupIndexes();
  delete overloads_;
  FreeChains();
  FreeBuckets(buckets_, bucket_count_);
}

// Any change to the contents drops the overload index, whose entries describe the old contents,
// and tells watching lookup indexes.
void SymbolTable::Changed() {
  delete overloads_;
  overloads_ = nullptr;
  if (watched_) InvalidateLookupIndexes();
}

void SymbolTable::FreeChains() {
  // The shared buckets hold no nodes and must never be written.
  if (buckets_ == no_buckets_) return;
  for (int b = 0; b < bucket_count_; ++b) {
    Node* n = buckets_[b];
    while (n != nullptr) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    buckets_[b] = nullptr;
  }
}

void SymbolTable::DeleteAll() {
  // The chains are freed before the symbols are deleted, so at no point does a node point at a
  // freed symbol.
  Changed();
  FreeChains();
  SymbolList::DeleteAll();
}

int SymbolTable::BucketOf(Ident ident) const {
  // The modulo is unsigned, so a negative Ident still lands in range. With 31 buckets, Ident 40
  // goes to bucket 9.
  return static_cast<int>(static_cast<uint32_t>(ident) % static_cast<uint32_t>(bucket_count_));
}

void SymbolTable::Append(ModelSymbol* symbol) {
  if (symbol == nullptr) return;
  if (watched_) InvalidateLookupIndexes();
  // On its first symbol, a table that shares the static buckets gets its own.
  if (buckets_ == no_buckets_) buckets_ = NewBuckets(bucket_count_);
  // The list takes the symbol before its node is made: should the node not
  // be had, the table still holds the symbol it was given.
  SymbolList::Append(symbol);
  int b = BucketOf(symbol->GetIdent());
  uint32_t age = next_age_++;
  // New nodes go at the head, so each chain runs newest first. The age records the order of
  // appending.
  buckets_[b] = new Node{symbol, buckets_[b], age};
  if (overloads_ != nullptr) overloads_->Appended(symbol, age);
  // Rehashes once the count exceeds twice the bucket count. Starting at 31 buckets, the 63rd
  // symbol rebuilds the table with 63 buckets.
  if (last_ + 1 > 2 * bucket_count_) Rehash(bucket_count_ * 2 + 1);
}

void SymbolTable::Rehash(int bucket_count) {
  // Rebuilt from the list order, so every chain again runs newest first.
  // The ages start again from the list order, which the indexes do not know.
  // The new buckets are had first: when they cannot be, the table is left
  // as it was (a request that runs out of memory still deletes its tables).
  Node** grown = NewBuckets(bucket_count);
  delete overloads_;
  overloads_ = nullptr;
  FreeChains();
  FreeBuckets(buckets_, bucket_count_);
  bucket_count_ = bucket_count;
  buckets_ = grown;
  for (int i = 0; i <= last_; ++i) {
    int b = BucketOf(items_[i]->GetIdent());
    // Each node's age is its list index, and next_age_ then continues after the last one.
    buckets_[b] = new Node{items_[i], buckets_[b], static_cast<uint32_t>(i)};
  }
  next_age_ = static_cast<uint32_t>(last_ + 1);
}

void SymbolTable::Remove(ModelSymbol* symbol) {
  if (symbol == nullptr) return;
  // The index is dropped before anything changes, so no lookup sees a half-removed symbol.
  Changed();
  SymbolList::Remove(symbol);
  // Only the bucket of the symbol's own Ident is searched, and only the first node pointing at it
  // is unlinked. The symbol is not deleted.
  Node** link = &buckets_[BucketOf(symbol->GetIdent())];
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->symbol == symbol) {
      Node* dead = *link;
      *link = dead->next;
      delete dead;
      return;
    }
  }
}

// Searches one bucket newest first, so a later declaration of a name hides an earlier one. The
// overload index answers first when it has an entry for the name.
ModelSymbol* SymbolTable::FindMatching(NameRef* name) const {
  if (name == nullptr) return nullptr;
  ModelSymbol* found = nullptr;
  if (overloads_ != nullptr && overloads_->Find(name, &found)) return found;
  // A walk that passes many symbols is noted, before a match can change the
  // name's arguments: walks enough of one name's overloads make it an index.
  int visited = 0;
  bool noted = false;
  const Ident ident = name->GetIdent();
  for (Node* n = buckets_[BucketOf(ident)]; n != nullptr; n = n->next) {
    // At the kWalkNoted-th symbol passed, the index is created if needed and asked whether this
    // name qualifies. Only then is the walk's length reported at the end.
    if (++visited == OverloadIndexes::kWalkNoted) {
      if (overloads_ == nullptr) overloads_ = new OverloadIndexes(this);
      noted = overloads_->Indexable(name);
    }
    // Only a symbol of the name's Identifier can match it.
    if (n->symbol->GetIdent() == ident && n->symbol->Matches(name) == 1) {
      found = n->symbol;
      break;
    }
  }
  if (noted) overloads_->Walked(name->GetIdent(), visited);
  return found;
}

int SymbolTable::Replace(ModelSymbol* old_symbol, ModelSymbol* new_symbol) {
  if (old_symbol == nullptr || new_symbol == nullptr) return 0;
  Changed();
  // Only a symbol reachable through its own bucket is replaced, and the list entry is then swapped
  // to match.
  for (Node* n = buckets_[BucketOf(old_symbol->GetIdent())]; n != nullptr; n = n->next) {
    if (n->symbol == old_symbol) {
      n->symbol = new_symbol;
      SymbolList::Replace(old_symbol, new_symbol);
      return 1;
    }
  }
  return 0;
}

void SymbolTable::Walk() const {
  for (int b = 0; b < bucket_count_; ++b)
    for (Node* n = buckets_[b]; n != nullptr; n = n->next) {
    }
}

int SymbolTable::RemoveMatching(NameRef* name) {
  // Removes the same symbol that FindMatching would return, without deleting it. Returns 1 if a
  // symbol was removed, otherwise 0.
  ModelSymbol* found = FindMatching(name);
  if (found == nullptr) return 0;
  Remove(found);
  return 1;
}

int SymbolTable::ReplaceMatching(NameRef* name, ModelSymbol* new_symbol) {
  if (name == nullptr || new_symbol == nullptr) return 0;
  // The index is dropped even when nothing matches. This walk uses neither the overload index nor
  // the Identifier check, so it relies on Matches alone.
  Changed();
  for (Node* n = buckets_[BucketOf(name->GetIdent())]; n != nullptr; n = n->next) {
    if (n->symbol->Matches(name) == 1) {
      ModelSymbol* old_symbol = n->symbol;
      n->symbol = new_symbol;
      SymbolList::Replace(old_symbol, new_symbol);
      return 1;
    }
  }
  return 0;
}

// ------------------------------------------------------------ SymbolStack

SymbolStack::~SymbolStack() { Clear(); }

// Each push allocates one node, which holds the symbol's pointer but does not own the symbol.
void SymbolStack::Push(ModelSymbol* symbol) { top_ = new Node{symbol, top_}; }

ModelSymbol* SymbolStack::Pop() {
  // An empty stack gives null. Only the node is freed, and the symbol goes back to the caller.
  if (top_ == nullptr) return nullptr;
  Node* n = top_;
  ModelSymbol* s = n->symbol;
  top_ = n->below;
  delete n;
  return s;
}

// Clearing frees the nodes only. Symbols still on the stack are not deleted.
void SymbolStack::Clear() {
  while (top_ != nullptr) Pop();
}

// ------------------------------------------------------------ text helpers

void SkipToBlank(const char* text, int* index) {
  while (text[*index] != '\0' && text[*index] != ' ' && text[*index] != '\t') ++*index;
}

// Only spaces and tabs are skipped. The terminating NUL stops the loop too, so the index never
// passes the end of the text.
void SkipBlanks(const char* text, int* index) {
  while (text[*index] == ' ' || text[*index] == '\t') ++*index;
}

// Each character is sign-extended and shifted by a cycle of 1,2,3,4,3,2,1,0. For "AB" this gives
// 65<<1 + 66<<2 = 130 + 264 = 394. Null and empty texts both give 0, and sums wrap as unsigned.
int32_t StringShiftHash(const char* text) {
  static const int kShifts[8] = {1, 2, 3, 4, 3, 2, 1, 0};
  if (text == nullptr) return 0;
  uint32_t sum = 0;
  for (int i = 0; text[i] != '\0'; ++i) {
    int32_t c = static_cast<signed char>(text[i]);
    sum += static_cast<uint32_t>(c) << kShifts[i % 8];
  }
  return static_cast<int32_t>(sum);
}

// The result points into `buffer` and stays valid while the buffer lives and is not reused. A null
// string reference gives "". Texts that leave no room for the NUL in `small` go to `large`.
const char* IdentText(Ident ident, IdentTextBuffer* buffer) {
  if (ident == kNoIdent) {
    std::strcpy(buffer->small, "(NoIdent)");
    return buffer->small;
  }
  StringRef ref = IdentStringRef(ident);
  size_t n = ref != nullptr ? StringLength(ref) : 0;
  if (n < sizeof buffer->small) {
    if (n > 0) std::memcpy(buffer->small, StringBytes(ref), n);
    buffer->small[n] = '\0';
    return buffer->small;
  }
  buffer->large.assign(StringBytes(ref), n);
  return buffer->large.c_str();
}

// The std::string is built from the buffer before the buffer goes out of scope.
std::string IdentText(Ident ident) {
  IdentTextBuffer buffer;
  return IdentText(ident, &buffer);
}
