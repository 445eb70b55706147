// The model's tables when memory runs out while they grow. A request that
// runs out of memory is given up and everything it made deleted, after
// which the server goes on: a table whose growth failed must still be one
// that can be searched and deleted, touching only its own memory and freeing
// all it holds. A program of its own, since it replaces operator new with one
// that can be told to fail.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "kit/idents.h"
#include "langmodel/model.h"
#include "langmodel/strings.h"

namespace {
// How many more allocations succeed; -1: all.
long g_left = -1;
}  // namespace

// Not inlined: the compiler would take the blocks for ones of the library's
// operator new handed to free.
__attribute__((noinline)) void* operator new(size_t size) {
  if (g_left == 0) throw std::bad_alloc();
  if (g_left > 0) --g_left;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](size_t size) { return operator new(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kCount = 150;  // enough to grow the buckets past the small ones

std::vector<Ident> Names() {
  std::vector<Ident> ids;
  for (int i = 0; i < kCount; ++i) ids.push_back(EnterIdent(("n" + std::to_string(i)).c_str()));
  return ids;
}

// Each run lets one more allocation succeed, until a whole fill does: a
// search for a symbol appended before the failure finds it or nothing (a
// rebuild of the chains cut short leaves some out), the one being appended is
// held or not, and deleting the table frees what it holds.
TEST(TableGrowthFailure, ASymbolTableThatCouldNotGrowKeepsItsSymbols) {
  const std::vector<Ident> ids = Names();
  for (long allowed = 0;; ++allowed) {
    SymbolTable* table = new SymbolTable;
    std::vector<ModelSymbol*> made;
    made.reserve(kCount);
    bool failed = false;
    g_left = allowed;
    try {
      for (int i = 0; i < kCount; ++i) {
        made.push_back(new ObjectSymbol(ids[i], PositionAt(i, i + 1), 0, kNoIdent, nullptr));
        table->Append(made.back());
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    g_left = -1;
    for (size_t i = 0; i + 1 < made.size(); ++i) {
      NameRef name(made[i]->GetIdent(), PositionAt(0, 1), 0, nullptr);
      ModelSymbol* found = table->FindMatching(&name);
      EXPECT_TRUE(found == made[i] || found == nullptr) << allowed;
    }
    if (failed && !made.empty() && table->Contains(made.back()) == 0) delete made.back();
    table->DeleteAll();
    delete table;
    if (!failed) break;
  }
}

// A table of texts that grows is left as it was when its growth fails: the
// keys inserted before are all found, the one being inserted is not there,
// and the table is deleted whole.
TEST(TableGrowthFailure, AStringTableThatCouldNotGrowKeepsItsEntries) {
  static int values[kCount];
  for (long allowed = 0;; ++allowed) {
    StringHashTable* table = new StringHashTable(31, true);
    std::vector<std::string> keys;
    for (int i = 0; i < kCount; ++i) keys.push_back("k" + std::to_string(i));
    int inserted = 0;
    bool failed = false;
    g_left = allowed;
    try {
      for (; inserted < kCount; ++inserted) table->Insert(keys[inserted].c_str(), &values[inserted]);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    g_left = -1;
    for (int i = 0; i < inserted; ++i) EXPECT_EQ(table->Lookup(keys[i].c_str()), &values[i]) << allowed;
    EXPECT_EQ(table->EntryCount(), static_cast<uint32_t>(inserted)) << allowed;
    delete table;
    if (!failed) break;
  }
}

}  // namespace
