// Symbol lists, tables and stacks, the string hash table and string list, and
// the text helpers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_util.h"

namespace {

using lmtest::At;
using lmtest::Id;

// Builds a symbol that has only an identifier, a position of 0..1 and no parent. It is used where
// only identity or the ident matters, and it cannot be cloned.
ModelSymbol* Plain(Ident ident) { return new ModelSymbol(ident, At(0, 1), nullptr); }

// LastIndex is the index of the last element and -1 when the list is empty, so this walks
// 0..LastIndex inclusive and gives an empty vector for an empty list.
std::vector<ModelSymbol*> Items(const SymbolList& list) {
  std::vector<ModelSymbol*> out;
  for (int i = 0; i <= list.LastIndex(); ++i) out.push_back(list.At(i));
  return out;
}

TEST(SymbolListTest, GrowsFromFiveToTenKeepingOrder) {
  SymbolList list;
  EXPECT_EQ(list.LastIndex(), -1);
  EXPECT_EQ(list.At(0), nullptr);
  std::vector<ModelSymbol*> added;
  for (int i = 0; i < 6; ++i) {
    added.push_back(Plain(100 + i));
    list.Append(added.back());
    // Capacity starts at 5 and doubles only when the sixth symbol arrives, so the first five
    // appends report 5 and the sixth reports 10.
    EXPECT_EQ(list.Capacity(), i < 5 ? 5 : 10);
  }
  // A null append adds nothing: the list still equals exactly the six symbols added.
  list.Append(nullptr);
  EXPECT_EQ(Items(list), added);
  list.DeleteAll();
}

TEST(SymbolListTest, RemoveClosesTheGapAndDeleteAllLeavesItReusable) {
  SymbolList list;
  ModelSymbol* s[4] = {Plain(2), Plain(3), Plain(4), Plain(5)};
  for (ModelSymbol* x : s) list.Append(x);
  // Removing s[1] moves the later elements down one slot, so At(3) falls past the end and gives
  // nullptr.
  list.Remove(s[1]);
  EXPECT_EQ(Items(list), (std::vector<ModelSymbol*>{s[0], s[2], s[3]}));
  EXPECT_EQ(list.At(3), nullptr);
  list.Remove(s[1]);  // no longer held: nothing changes
  EXPECT_EQ(list.LastIndex(), 2);
  // Once removed, s[1] is no longer held by the list, so DeleteAll would not free it; the test
  // deletes it itself.
  delete s[1];
  list.DeleteAll();
  EXPECT_EQ(list.LastIndex(), -1);
  // A second DeleteAll on an empty list must do nothing, and the list must still accept appends
  // afterwards.
  list.DeleteAll();
  list.Append(Plain(7));
  EXPECT_EQ(list.At(0)->GetIdent(), 7);
  list.DeleteAll();
}

TEST(SymbolListTest, MoveAllIntoItselfKeepsEverythingAndIntoATableHashes) {
  SymbolList* list = new SymbolList;
  list->Append(Plain(Id("A")));
  // Moving a list into itself must not lose its one element; LastIndex stays 0.
  list->MoveAll(list);
  EXPECT_EQ(list->LastIndex(), 0);
  SymbolTable table;
  table.MoveAll(list);  // list object gone, its element now held by the table
  NameRef probe(Id("A"), At(0, 1), 0, nullptr);
  EXPECT_EQ(table.LastIndex(), 0);
  int found = 0;
  // The moved symbol must be rehashed into the table's bucket for A, so exactly one symbol is
  // found in that chain.
  table.ForEachInBucket(table.BucketOf(Id("A")), [&](ModelSymbol*) { ++found; });
  EXPECT_EQ(found, 1);
  table.DeleteAll();
}

TEST(SymbolListTest, CopyHoldsClonesOfWhatCanBeCloned) {
  SymbolList list;
  list.Append(lmtest::Param("p", 1, "INTEGER"));
  list.Append(Plain(9));  // a plain symbol has no clone
  // The copy holds clones only: the parameter gets a new object with the same ident, and the plain
  // symbol, having no clone, is dropped. That is why LastIndex is 0 and not 1.
  SymbolList copy(&list);
  ASSERT_EQ(copy.LastIndex(), 0);
  EXPECT_NE(copy.At(0), list.At(0));
  EXPECT_EQ(copy.At(0)->GetIdent(), Id("p"));
  copy.DeleteAll();
  list.DeleteAll();
}

TEST(SymbolTableTest, ChainsListNewestFirstAndFindMatchingTakesTheNewest) {
  SymbolTable table;
  ObjectSymbol* a = lmtest::Object("X", 1, "INTEGER");
  ObjectSymbol* b = lmtest::Object("X", 5, "FLOAT");
  ModelSymbol* five = Plain(5);
  ModelSymbol* thirty_six = Plain(36);
  table.Append(five);
  table.Append(thirty_six);
  // 36 mod 31 is 5, so with the table's 31 buckets both idents share one chain.
  EXPECT_EQ(table.BucketOf(5), table.BucketOf(36));
  std::vector<ModelSymbol*> chain;
  table.ForEachInBucket(table.BucketOf(5), [&](ModelSymbol* s) { chain.push_back(s); });
  // Each chain lists its newest symbol first: 36 was appended after 5.
  EXPECT_EQ(chain, (std::vector<ModelSymbol*>{thirty_six, five}));
  table.Append(a);
  table.Append(b);
  NameRef name(Id("X"), At(0, 1), 0, nullptr);
  EXPECT_EQ(table.FindMatching(&name), b);
  SymbolList plain;
  plain.Append(a);
  plain.Append(b);
  // The table returns b, the newest X, but a plain list scans from the front and returns a.
  EXPECT_EQ(plain.FindMatching(&name), a);  // a list finds the first
  // RemoveMatching drops only the newest match, b, which uncovers a.
  EXPECT_EQ(table.RemoveMatching(&name), 1);
  EXPECT_EQ(table.FindMatching(&name), a);
  // ReplaceMatching swaps b into a's slot, so a is no longer held and is deleted by hand after the
  // check.
  EXPECT_EQ(table.ReplaceMatching(&name, b), 1);
  EXPECT_EQ(table.FindMatching(&name), b);
  EXPECT_EQ(table.Contains(a), 1);  // by ident: b stands where a stood
  delete a;
  table.DeleteAll();
}

TEST(SymbolTableTest, DeleteAllLeavesNoChainNamingTheDeletedSymbols) {
  SymbolTable table;
  table.Append(lmtest::Object("X", 1, "T"));
  table.DeleteAll();
  NameRef name(Id("X"), At(0, 1), 0, nullptr);
  // After DeleteAll no chain may still reach the freed X, and a new X appended later must be
  // found.
  EXPECT_EQ(table.FindMatching(&name), nullptr);
  ObjectSymbol* again = lmtest::Object("X", 2, "T");
  table.Append(again);
  EXPECT_EQ(table.FindMatching(&name), again);
  table.DeleteAll();
}

TEST(SymbolTableTest, GrowingKeepsNewestFirstPerIdentifier) {
  SymbolTable table;
  std::vector<ObjectSymbol*> xs;
  for (int i = 0; i < 500; ++i) {
    table.Append(lmtest::Object(("n" + std::to_string(i)).c_str(), i, "T"));
    if (i % 100 == 0) {
      xs.push_back(lmtest::Object("X", i, "T"));
      table.Append(xs.back());
    }
  }
  // About 505 symbols push the table past its 31 starting buckets, so the lookups below run after
  // at least one rehash.
  EXPECT_GT(table.BucketCount(), 31);
  NameRef name(Id("X"), At(0, 1), 0, nullptr);
  // The rehash must keep the newest X, appended at i = 400, ahead of the older ones.
  EXPECT_EQ(table.FindMatching(&name), xs.back());
  table.Remove(xs.back());
  // Removing the X from 400 uncovers the one from 300. The removed symbol is then no longer owned
  // by the table, so it is deleted here.
  EXPECT_EQ(table.FindMatching(&name), xs[xs.size() - 2]);
  delete xs.back();
  NameRef n250(Id("n250"), At(0, 1), 0, nullptr);
  ASSERT_NE(table.FindMatching(&n250), nullptr);
  // Each nN object was created at position N, so Start() identifies which of the 500 was found.
  EXPECT_EQ(table.FindMatching(&n250)->Start(), 250);
  table.DeleteAll();
}

TEST(SymbolStackTest, PopsInReverseAndGivesNoneWhenEmpty) {
  SymbolStack stack;
  ModelSymbol a(2, At(0, 1), nullptr);
  ModelSymbol b(3, At(0, 1), nullptr);
  // Popping an empty stack gives nullptr and does not fail.
  EXPECT_EQ(stack.Pop(), nullptr);
  stack.Push(&a);
  stack.Push(&b);
  // Top gives the stack entry, not the symbol; the pushed symbol is reached through its symbol
  // field.
  EXPECT_EQ(stack.Top()->symbol, &b);
  EXPECT_EQ(stack.Pop(), &b);
  EXPECT_EQ(stack.Pop(), &a);
  EXPECT_EQ(stack.Pop(), nullptr);
  stack.Push(&a);  // left for the destructor
}

TEST(TextHelpers, ShiftHashSkipsAndIdentText) {
  // The weights cycle 2, 4, 8, 16, 8, 4, 2, 1, so for the bytes 97 and 98 the hash is 97·2 + 98·4
  // = 586.
  EXPECT_EQ(StringShiftHash("ab"), 586);
  EXPECT_EQ(StringShiftHash(""), 0);
  EXPECT_EQ(StringShiftHash(nullptr), 0);
  // Nine characters: the shift cycle starts again at 1.
  EXPECT_EQ(StringShiftHash("\x01\x01\x01\x01\x01\x01\x01\x01\x01"), 2 + 4 + 8 + 16 + 8 + 4 + 2 + 1 + 2);
  // A byte above 0x7f counts as the signed value -1, giving -1·2 = -2.
  EXPECT_EQ(StringShiftHash("\xff"), -2);  // signed bytes

  const char* text = "ab cd\t ef";
  int i = 0;
  // From index 0, SkipToBlank stops on the blank at index 2, and SkipBlanks then moves past it to
  // 3.
  SkipToBlank(text, &i);
  EXPECT_EQ(i, 2);
  SkipBlanks(text, &i);
  EXPECT_EQ(i, 3);
  SkipToBlank(text, &i);
  SkipBlanks(text, &i);
  // The second word ends at index 5; SkipBlanks passes both the tab and the space and stops at 7.
  EXPECT_EQ(i, 7);

  EXPECT_EQ(IdentText(kNoIdent), "(NoIdent)");
  EXPECT_EQ(IdentText(Id("Ada.Text_IO")), "Ada.Text_IO");
  // Long identifiers (include paths) come out whole.
  for (size_t n : {255u, 256u, 4000u}) {
    std::string path(n, 'p');
    IdentTextBuffer buffer;
    EXPECT_EQ(std::string(IdentText(Id(path.c_str()), &buffer)), path);
  }
}

TEST(StringHashTableTest, ElfHashTakesBytesAsSigned) {
  // The byte is taken as signed -56, i.e. 0xFFFFFFC8. The ELF step folds the top nibble into bits
  // 4..7 and then clears it, giving 0x0FFFFF38.
  EXPECT_EQ(ElfHash("\xc8"), 0x0FFFFF38u);
  StringHashTable table;
  // 0x0FFFFF38 is 2^28 − 200. Since 2^28 ≡ 8 (mod 31), the bucket is (8 − 200) mod 31 = 25.
  EXPECT_EQ(table.BucketOf("\xc8"), 25u);
  EXPECT_EQ(ElfHash(""), 0u);
  EXPECT_EQ(ElfHash(nullptr), 0u);
}

TEST(StringHashTableTest, NewestKeyWinsAndRemoveUncoversTheOlder) {
  StringHashTable table;
  int one = 1, two = 2;
  table.Insert("k", &one);
  // A repeated key does not replace the older entry; the newer one shadows it.
  table.Insert("k", &two);
  EXPECT_EQ(table.Lookup("k"), &two);
  EXPECT_EQ(table.Remove("absent"), nullptr);
  // Remove returns the removed value, and nullptr for an absent key.
  EXPECT_EQ(table.Remove("k"), &two);
  EXPECT_EQ(table.Lookup("k"), &one);
  EXPECT_EQ(table.Remove("k"), &one);
  EXPECT_EQ(table.Lookup("k"), nullptr);
}

TEST(StringHashTableTest, WalkRunsNewestFirstAndRemoveCurrentRestartsTheBucket) {
  // With a single bucket, the walk order is exactly the chain order, newest first.
  StringHashTable table(1);
  int v[3] = {1, 2, 3};
  table.Insert("a", &v[0]);
  table.Insert("b", &v[1]);
  table.Insert("c", &v[2]);
  std::vector<void*> seen;
  for (void* x = table.First(); x != nullptr; x = table.Next()) seen.push_back(x);
  EXPECT_EQ(seen, (std::vector<void*>{&v[2], &v[1], &v[0]}));
  EXPECT_EQ(table.First(), &v[2]);
  EXPECT_EQ(table.Next(), &v[1]);
  // RemoveCurrent takes out the entry the walk stands on, b, and returns it.
  EXPECT_EQ(table.RemoveCurrent(), &v[1]);
  // After a removal, the walk restarts from the head of the bucket. The chain is now c, a, so c
  // comes again before a.
  EXPECT_EQ(table.Next(), &v[2]);  // the bucket again from its head
  EXPECT_EQ(table.Next(), &v[0]);
  EXPECT_EQ(table.Next(), nullptr);
  EXPECT_EQ(table.Lookup("b"), nullptr);
}

TEST(StringHashTableTest, WalkVisitsBucketsInOrderAndAGrowingTableKeepsNewestFirst) {
  StringHashTable fixed;
  int v[40];
  for (int i = 0; i < 40; ++i) fixed.Insert(std::to_string(i).c_str(), &v[i]);
  EXPECT_EQ(fixed.BucketCount(), 31u);
  uint32_t last_bucket = 0;
  int count = 0;
  for (void* x = fixed.First(); x != nullptr; x = fixed.Next(), ++count) {
    // The key is recovered from the value's index in v: pointer x minus v gives i, and its decimal
    // text was the key.
    uint32_t b = fixed.BucketOf(std::to_string(static_cast<int*>(x) - v).c_str());
    // A walk goes through the buckets in ascending order, so bucket numbers never decrease.
    EXPECT_GE(b, last_bucket);
    last_bucket = b;
  }
  EXPECT_EQ(count, 40);

  // The second argument lets this table grow. The 200 keys must push it past 31 buckets while
  // "key" keeps its newest value in front.
  StringHashTable growing(31, true);
  int older = 0, newer = 0;
  growing.Insert("key", &older);
  for (int i = 0; i < 40; ++i) growing.Insert(std::to_string(i).c_str(), &v[i]);
  growing.Insert("key", &newer);
  for (int i = 40; i < 200; ++i) growing.Insert(std::to_string(i).c_str(), &v[i % 40]);
  EXPECT_GT(growing.BucketCount(), 31u);
  EXPECT_EQ(growing.Lookup("key"), &newer);
  EXPECT_EQ(growing.Remove("key"), &newer);
  EXPECT_EQ(growing.Lookup("key"), &older);
  EXPECT_EQ(growing.Lookup("17"), &v[17]);
}

// A table that does not grow finds keys through an index once its chains
// run long; inserts, removals by key and by walk must keep it finding the
// newest entry of every key, as the chains do.
TEST(StringHashTableTest, ACrowdedTableFindsTheNewestEntryOfEachKey) {
  // Three buckets and up to 40 keys make the chains long enough that lookups go through the index,
  // not plain chains. The final check requires more than 12 entries.
  StringHashTable table(3);
  std::map<std::string, std::vector<int*>> model;  // per key, oldest first
  int values[400];
  uint32_t seed = 12345;
  // A small linear congruential generator with a fixed seed, so every run replays the same 400
  // steps.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 400; ++step) {
    std::string key = "k" + std::to_string(next(40));
    switch (next(4)) {
      case 0: {  // remove by key: the newest goes
        auto& entries = model[key];
        EXPECT_EQ(table.Remove(key.c_str()), entries.empty() ? nullptr : entries.back());
        if (!entries.empty()) entries.pop_back();
        break;
      }
      case 1: {  // remove the walk's first entry: the newest of its key
        // The walk's first entry must be the newest of its key, so the model drops that key's last
        // value; the search stops at the first key whose newest matches.
        void* first = table.First();
        if (first == nullptr) break;
        for (auto& [k, entries] : model) {
          if (!entries.empty() && entries.back() == first) {
            entries.pop_back();
            break;
          }
        }
        EXPECT_EQ(table.RemoveCurrent(), first);
        break;
      }
      default:
        table.Insert(key.c_str(), &values[step]);
        model[key].push_back(&values[step]);
    }
    // Every key is checked after every step, including keys whose entries have all been removed,
    // which must give nullptr.
    for (const auto& [k, entries] : model)
      ASSERT_EQ(table.Lookup(k.c_str()), entries.empty() ? nullptr : entries.back()) << k << " at step " << step;
  }
  EXPECT_GT(table.EntryCount(), 4u * table.BucketCount());
}

TEST(StringHashTableTest, CopiedValuesLiveInTheirEntries) {
  StringHashTable table(31, true);
  LookupResult r;
  int marker = 0;
  // The marker's address only serves as a distinct non-null value; it is never used as a symbol.
  r.found = reinterpret_cast<ModelSymbol*>(&marker);
  // InsertCopy copies sizeof r bytes into the entry and returns that copy, so clearing r
  // afterwards must not reach the table.
  void* held = table.InsertCopy("A#0#0", &r, sizeof r);
  r.found = nullptr;  // the table keeps its own copy
  ASSERT_NE(held, &r);
  EXPECT_EQ(table.Lookup("A#0#0"), held);
  EXPECT_EQ(static_cast<LookupResult*>(held)->found, reinterpret_cast<ModelSymbol*>(&marker));
  // These 100 inserts make the table grow. The copied value must stay at the same address, so a
  // held pointer remains valid across the rehash.
  for (int i = 0; i < 100; ++i) table.InsertCopy(std::to_string(i).c_str(), &r, sizeof r);  // grows
  EXPECT_EQ(table.Lookup("A#0#0"), held);
  EXPECT_EQ(table.First() != nullptr, true);
}

TEST(StringListTest, AppendsUniqueOrNotAndSums) {
  StringList list;
  EXPECT_EQ(list.HashSum(), 0);
  EXPECT_EQ(list.First(), nullptr);
  list.Append("A", 1);
  // The second argument 1 appends only if the text is absent, so the second "A" is skipped; the
  // null text is not added either.
  list.Append("A", 1);
  list.Append(nullptr, 0);
  std::vector<std::string> texts;
  for (const char* t = list.First(); t != nullptr; t = list.Next()) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string>{"A"}));
  // With 0, a duplicate is appended anyway, giving two "A" entries.
  list.Append("A", 0);
  texts.clear();
  for (const char* t = list.First(); t != nullptr; t = list.Next()) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "A"}));
  // Once the walk has passed the end, further calls to Next keep giving nullptr.
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.Contains("A"), 1);
  EXPECT_EQ(list.Contains("B"), 0);
  StringList ab;
  ab.Append("ab", 0);
  // For a single string the sum equals its shift hash: "ab" gives 586, the same value
  // StringShiftHash returns.
  EXPECT_EQ(ab.HashSum(), 586);
}

}  // namespace
