// Bit sets: layout, cached count and bounds, set algebra, text form.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kit/bitset.h"
#include "kit_util.h"

namespace {

// The callback receives only the element, so results go through this file-level vector. Elements
// clears it before each walk.
std::vector<int> collected;
void Collect(int e) { collected.push_back(e); }

std::vector<int> Elements(const BitSet* s) {
  collected.clear();
  SetForEach(s, Collect);
  return collected;
}

// Owns a BitSet for one scope. The overloaded unary & yields the inner BitSet pointer, so tests
// can pass &s straight to the set functions.
struct Set {
  BitSet s;
  explicit Set(int max) { EXPECT_TRUE(MakeSet(&s, max)); }
  ~Set() { DeleteSet(&s); }
  BitSet* operator&() { return &s; }
};

// last_word is max / 32: 31 gives 0, 32 gives 1 and 1000 gives 31. A fresh set has count 0, low
// equal to max and high 0, so the bounds start crossed.
TEST(BitSetTest, WordLayoutAndFreshState) {
  struct Case {
    int max, last_word;
  } cases[] = {{0, 0}, {31, 0}, {32, 1}, {63, 1}, {64, 2}, {1000, 31}};
  for (const Case& c : cases) {
    Set s(c.max);
    EXPECT_EQ(s.s.last_word, c.last_word) << c.max;
    EXPECT_EQ(s.s.count, 0);
    EXPECT_EQ(s.s.low, c.max);
    EXPECT_EQ(s.s.high, 0);
    EXPECT_TRUE(SetIsEmpty(&s));
    for (int w = 0; w <= c.last_word; w++) EXPECT_EQ(s.s.words[w], 0u);
  }
  Set s(40);
  SetAdd(&s, 0);
  SetAdd(&s, 33);
  SetAdd(&s, 31);
  EXPECT_EQ(s.s.words[0], 0x80000001u);  // element 0 is the top bit
  // Element 33 is bit 1 of word 1, counted from the top bit, hence 0x40000000.
  EXPECT_EQ(s.s.words[1], 0x40000000u);
  // An add makes the cached count unknown, which shows as -1.
  EXPECT_EQ(s.s.count, -1);
  EXPECT_EQ(s.s.low, 0);
  EXPECT_EQ(s.s.high, 33);
}

TEST(BitSetTest, BoundsFollowAddRemoveAndQueries) {
  Set s(100);
  SetAdd(&s, 5);
  SetAdd(&s, 9);
  SetRemove(&s, 5);
  // Removing the low bound only moves it up by one. SetMin then searches and tightens it to the
  // real minimum, 9.
  EXPECT_EQ(s.s.low, 6);
  EXPECT_EQ(SetMin(&s), 9);
  EXPECT_EQ(s.s.low, 9);
  EXPECT_EQ(SetMax(&s), 9);
  EXPECT_EQ(SetCard(&s), 1);
  EXPECT_EQ(s.s.count, 1);  // cached

  // Replaces the contents with exactly {70}. Count and both bounds become exact at once.
  SetAssignElement(&s, 70);
  EXPECT_EQ(s.s.count, 1);
  EXPECT_EQ(s.s.low, 70);
  EXPECT_EQ(s.s.high, 70);
  EXPECT_EQ(Elements(&s), std::vector<int>{70});

  // Removing the bounds at the ends of the range keeps them in range.
  Set t(10);
  SetAdd(&t, 0);
  SetAdd(&t, 10);
  SetRemove(&t, 0);
  SetRemove(&t, 10);
  EXPECT_EQ(t.s.low, 1);
  EXPECT_EQ(t.s.high, 9);
  EXPECT_TRUE(SetIsEmpty(&t));
  EXPECT_EQ(SetCard(&t), 0);
  SetAdd(&t, 10);
  SetRemove(&t, 10);
  EXPECT_EQ(t.s.high, 9);
  // An empty set reports 0 for its minimum and maximum, the same value as element 0.
  EXPECT_EQ(SetMin(&t), 0);  // none
  EXPECT_EQ(SetMax(&t), 0);
}

TEST(BitSetTest, TakeMinDrainsInOrderAndStopsOnEmpty) {
  Set s(200);
  for (int e : {150, 0, 33, 32, 31, 199, 64}) SetAdd(&s, e);
  std::vector<int> taken;
  while (!SetIsEmpty(&s)) taken.push_back(SetTakeMin(&s));
  // The elements straddle word boundaries (31, 32, 33 and 64), yet come out in ascending order.
  EXPECT_EQ(taken, (std::vector<int>{0, 31, 32, 33, 64, 150, 199}));
  // Taking from an empty set returns 0 and leaves it empty.
  EXPECT_EQ(SetTakeMin(&s), 0);
  EXPECT_TRUE(SetIsEmpty(&s));
  EXPECT_EQ(SetCard(&s), 0);
}

TEST(BitSetTest, ComplementKeepsOnlyElementsUpToMax) {
  Set s(40);
  SetComplement(&s);
  // A known count of 0 becomes 41, that is max + 1, without a recount.
  EXPECT_EQ(s.s.count, 41);
  EXPECT_EQ(s.s.words[1], 0xFF800000u);  // 32..40 only
  EXPECT_EQ(s.s.low, 0);
  EXPECT_EQ(s.s.high, 40);
  std::vector<int> all;
  for (int i = 0; i <= 40; i++) all.push_back(i);
  EXPECT_EQ(Elements(&s), all);
  SetRemove(&s, 7);
  SetComplement(&s);  // count unknown stays unknown
  EXPECT_EQ(s.s.count, -1);
  // Recounts the complement of {0..40} without 7, which leaves {7}.
  EXPECT_EQ(SetCard(&s), 1);
  EXPECT_EQ(Elements(&s), std::vector<int>{7});

  // With max 63 the last word has no unused bits, so all 32 of them are set.
  Set full(63);
  SetComplement(&full);
  EXPECT_EQ(full.s.words[1], 0xFFFFFFFFu);
  EXPECT_EQ(SetCard(&full), 64);
}

// Every two-set operation against a reference set, on random sets with
// random bounds, including the cached count, minimum and maximum afterwards.
TEST(BitSetTest, AlgebraMatchesAReferenceSet) {
  // The fixed seed makes any failing round reproducible.
  std::mt19937 rng(12345);
  enum Op { kUnion, kDifference, kIntersection, kSymDifference, kAssign };
  for (int round = 0; round < 400; round++) {
    int max = 1 + static_cast<int>(rng() % 300);
    Set a(max), b(max);
    std::set<int> ra, rb;
    auto fill = [&](BitSet* s, std::set<int>& r) {
      // Each set gets up to 11 elements drawn from a window starting at lo. The elements are
      // clipped to max, which makes repeats at the top likely.
      int lo = static_cast<int>(rng() % (max + 1)), n = static_cast<int>(rng() % 12);
      int span = 1 + static_cast<int>(rng() % (max + 1));
      for (int i = 0; i < n; i++) {
        int e = std::min(max, lo + static_cast<int>(rng() % span));
        SetAdd(s, e);
        r.insert(e);
      }
      if (!r.empty() && rng() % 2) {  // drop one to move a bound
        int e = *r.begin();
        SetRemove(s, e);
        r.erase(e);
      }
    };
    fill(&a, ra);
    fill(&b, rb);
    EXPECT_EQ(SetIsSubset(&a, &b), std::includes(rb.begin(), rb.end(), ra.begin(), ra.end()));
    EXPECT_EQ(SetEqual(&a, &b), ra == rb);
    std::set<int> expect;
    // The round number cycles through the five operations in turn.
    Op op = static_cast<Op>(round % 5);
    switch (op) {
      case kUnion:
        SetUnion(&a, &b);
        expect = ra;
        expect.insert(rb.begin(), rb.end());
        break;
      case kDifference:
        SetDifference(&a, &b);
        for (int e : ra) if (!rb.count(e)) expect.insert(e);
        break;
      case kIntersection:
        SetIntersection(&a, &b);
        for (int e : ra) if (rb.count(e)) expect.insert(e);
        break;
      case kSymDifference:
        SetSymDifference(&a, &b);
        for (int e : ra) if (!rb.count(e)) expect.insert(e);
        for (int e : rb) if (!ra.count(e)) expect.insert(e);
        break;
      case kAssign:
        SetAssign(&a, &b);
        expect = rb;
        break;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " max " << max);
    EXPECT_EQ(Elements(&a), std::vector<int>(expect.begin(), expect.end()));
    EXPECT_EQ(SetCard(&a), static_cast<int>(expect.size()));
    EXPECT_EQ(SetIsEmpty(&a), expect.empty());
    EXPECT_EQ(SetMin(&a), expect.empty() ? 0 : *expect.begin());
    EXPECT_EQ(SetMax(&a), expect.empty() ? 0 : *expect.rbegin());
    // The low and high fields are compared only for a non-empty result, since an empty set reports
    // 0 through SetMin and SetMax instead.
    if (!expect.empty()) {
      EXPECT_EQ(a.s.low, *expect.begin());
      EXPECT_EQ(a.s.high, *expect.rbegin());
    }
  }
}

bool IsEven(int e) { return e % 2 == 0; }
bool IsSeven(int e) { return e == 7; }
int calls = 0;
// Counts its calls to show how many elements a predicate walk visits.
bool CountingFalse(int) { return ++calls, false; }

TEST(BitSetTest, PredicatesVisitOnlyElements) {
  Set s(50);
  for (int e : {2, 4, 7, 10}) SetAdd(&s, e);
  EXPECT_FALSE(SetForAll(&s, IsEven));
  EXPECT_TRUE(SetExists(&s, IsEven));
  // Three elements are even, and SetExistsOne holds only when exactly one element matches.
  EXPECT_FALSE(SetExistsOne(&s, IsEven));
  EXPECT_TRUE(SetExistsOne(&s, IsSeven));
  calls = 0;
  EXPECT_FALSE(SetForAll(&s, CountingFalse));
  EXPECT_EQ(calls, 1);  // stops at the first failure
  calls = 0;
  EXPECT_FALSE(SetExists(&s, CountingFalse));
  // With no match, SetExists visits all four elements.
  EXPECT_EQ(calls, 4);
  SetRemove(&s, 7);
  EXPECT_TRUE(SetForAll(&s, IsEven));
  Set empty(50);
  // On an empty set, SetForAll holds and SetExists fails.
  EXPECT_TRUE(SetForAll(&empty, IsSeven));
  EXPECT_FALSE(SetExists(&empty, IsEven));
}

std::string Written(const BitSet* s) {
  return kittest::PrintedBy([s](FILE* f) { WriteSet(f, s); });
}

void Read(const std::string& text, BitSet* s) {
  // Reads from the string's bytes through a read-only memory stream.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ReadSet(f, s);
  std::fclose(f);
}

TEST(BitSetTest, WriteAndReadTheTextForm) {
  Set s(100);
  EXPECT_EQ(Written(&s), "{}");
  SetAdd(&s, 1);
  SetAdd(&s, 2);
  // Each element is written with a space in front of it, inside braces.
  EXPECT_EQ(Written(&s), "{ 1 2}");
  SetAdd(&s, 100);
  SetAdd(&s, 0);
  Set t(100);
  SetAdd(&t, 50);  // cleared by the read
  // The reader skips the text before the brace and replaces the set's old contents.
  Read("junk " + Written(&s), &t);
  EXPECT_EQ(Elements(&t), (std::vector<int>{0, 1, 2, 100}));
  // After a read the count is exact, not unknown.
  EXPECT_EQ(t.s.count, 4);
  EXPECT_TRUE(SetEqual(&s, &t));

  struct Case {
    const char* text;
    std::vector<int> elements;
  } cases[] = {
      {"{}", {}},
      {"{ 3 3}", {3}},             // a repeated number counts once
      {"{ 5 101 -1 6}", {5, 6}},   // outside 0..max: skipped, never written
      {"{ 8 9", {8, 9}},           // end of input ends the set
      {"{ 8 x 9}", {8}},           // no number after the separator
      {"no brace", {77}},          // nothing read: the set is left as it was
  };
  for (const Case& c : cases) {
    Set u(100);
    SetAdd(&u, 77);
    Read(c.text, &u);
    EXPECT_EQ(Elements(&u), c.elements) << c.text;
    EXPECT_EQ(SetCard(&u), static_cast<int>(c.elements.size())) << c.text;
  }
}

}  // namespace
