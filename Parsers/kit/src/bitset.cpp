// Bit sets with cached count and bounds.

#include "kit/bitset.h"

#include "kit/arrays.h"

namespace {

// Element e lives in word e / 32; for example, element 37 is in word 37 >> 5 = 1.
inline int WordOf(int e) { return e >> 5; }
// Bits are numbered from the top of the word, so element 0 of a word is its most significant bit;
// element 37 gives 0x80000000 >> 5 = 0x04000000.
inline uint32_t BitOf(int e) { return 0x80000000u >> (e & 31); }

// Mask of the bits in a word for the elements from (e % 32) up.
inline uint32_t FromBit(int e) { return 0xFFFFFFFFu >> (e & 31); }
// Mask of the bits in a word for the elements up to (e % 32).
inline uint32_t UpToBit(int e) { return 0xFFFFFFFFu << (31 - (e & 31)); }

// last_word comes from max / 32 in MakeSet, so a set with max 63 has 2 words. A set whose
// allocation failed has last_word -1 and 0 words, so the word loops touch nothing.
int WordCount(const BitSet* set) { return set->last_word + 1; }

// Smallest element from `from` up to `to`, or -1.
int FirstElement(const BitSet* set, int from, int to) {
  // The range is clamped to [0, max], and an empty range returns -1 before any word is read.
  if (from < 0) from = 0;
  if (to > set->max) to = set->max;
  if (from > to) return -1;
  int w = WordOf(from), last = WordOf(to);
  // Because the lowest element is the top bit, __builtin_clz gives the offset of the smallest
  // element; bits 0x00400000 give clz 9, so the result is element w*32+9.
  uint32_t bits = set->words[w] & FromBit(from);
  for (;;) {
    // The last word is trimmed at `to` before the zero test, so an element beyond `to` in that
    // word is never returned; the test also keeps clz away from a zero word.
    if (w == last) bits &= UpToBit(to);
    if (bits) return w * 32 + __builtin_clz(bits);
    if (++w > last) return -1;
    bits = set->words[w];
  }
}

// Largest element from `to` down to `from`, or -1.
int LastElement(const BitSet* set, int from, int to) {
  if (from < 0) from = 0;
  if (to > set->max) to = set->max;
  if (from > to) return -1;
  int w = WordOf(to), first = WordOf(from);
  uint32_t bits = set->words[w] & UpToBit(to);
  for (;;) {
    if (w == first) bits &= FromBit(from);
    // __builtin_ctz finds the lowest-order set bit, which is the largest element, and 31 - ctz
    // turns it into an offset; bits 0x00000001 give element w*32+31.
    if (bits) return w * 32 + 31 - __builtin_ctz(bits);
    if (--w < first) return -1;
    bits = set->words[w];
  }
}

inline int16_t Min16(int16_t a, int16_t b) { return a < b ? a : b; }
inline int16_t Max16(int16_t a, int16_t b) { return a > b ? a : b; }

}  // namespace

// The word count is max / 32 + 1, so max 100 gives 4 words, covering elements 0..127; max must fit
// in int16_t. On failure, last_word -1 leaves 0 words and the bounds mark the set empty.
bool MakeSet(BitSet* set, int max) {
  set->max = static_cast<int16_t>(max);
  set->last_word = static_cast<int16_t>(max / 32);
  int words = set->last_word + 1;
  if (!MakeArray(&set->words, &words, sizeof(uint32_t))) {
    set->last_word = -1;
    set->count = 0;
    set->low = set->max;
    set->high = 0;
    return false;
  }
  SetClear(set);
  return true;
}

void DeleteSet(BitSet* set) {
  int words = WordCount(set);
  FreeArray(&set->words, &words, sizeof(uint32_t));
}

// An empty set is encoded as low = max and high = 0, and its count is known to be 0.
void SetClear(BitSet* set) {
  for (int i = 0; i < WordCount(set); i++) set->words[i] = 0;
  set->count = 0;
  set->low = set->max;
  set->high = 0;
}

void SetAdd(BitSet* set, int e) {
  set->words[WordOf(e)] |= BitOf(e);
  // A count of -1 means unknown, and SetCard recounts it later. low and high are only bounds:
  // every element lies in [low, high], but neither end need be an element.
  set->count = -1;
  if (e < set->low) set->low = static_cast<int16_t>(e);
  if (e > set->high) set->high = static_cast<int16_t>(e);
}

void SetRemove(BitSet* set, int e) {
  set->words[WordOf(e)] &= ~BitOf(e);
  set->count = -1;
  // Removing an element only pulls in the bound it sits on by one, which keeps the bounds true
  // without a search.
  if (e == set->low && e < set->max) set->low = static_cast<int16_t>(e + 1);
  if (e == set->high && e > 0) set->high = static_cast<int16_t>(e - 1);
}

void SetAssignElement(BitSet* set, int e) {
  SetClear(set);
  SetAdd(set, e);
  // The set was just cleared, so the count and both bounds can be set exactly.
  set->count = 1;
  set->low = set->high = static_cast<int16_t>(e);
}

// The loop reads as many words of b as a has, and every element of the result lies within the
// union of the two ranges.
void SetUnion(BitSet* a, const BitSet* b) {
  for (int i = 0; i < WordCount(a); i++) a->words[i] |= b->words[i];
  a->count = -1;
  a->low = Min16(a->low, b->low);
  a->high = Max16(a->high, b->high);
}

void SetDifference(BitSet* a, const BitSet* b) {
  // Elements are only removed, so a's old bounds stay valid and are left as they are.
  for (int i = 0; i < WordCount(a); i++) a->words[i] &= ~b->words[i];
  a->count = -1;
}

void SetIntersection(BitSet* a, const BitSet* b) {
  for (int i = 0; i < WordCount(a); i++) a->words[i] &= b->words[i];
  a->count = -1;
  // Each element of an intersection lies in both ranges, so the larger low and the smaller high
  // bound it.
  a->low = Max16(a->low, b->low);
  a->high = Min16(a->high, b->high);
}

void SetSymDifference(BitSet* a, const BitSet* b) {
  for (int i = 0; i < WordCount(a); i++) a->words[i] ^= b->words[i];
  a->count = -1;
  a->low = Min16(a->low, b->low);
  a->high = Max16(a->high, b->high);
}

void SetComplement(BitSet* set) {
  for (int i = 0; i < WordCount(set); i++) set->words[i] = ~set->words[i];
  // Flipping also sets the unused tail bits of the last word, and this mask clears them; with max
  // 40, UpToBit(40) keeps only the top 9 bits of word 1, which are elements 32..40.
  set->words[set->last_word] &= UpToBit(set->max);
  // A known count is complemented against the max + 1 possible elements; for example, max 40 and
  // count 5 give 36. An unknown count stays -1.
  if (set->count >= 0) set->count = static_cast<int16_t>(set->max + 1 - set->count);
  set->low = 0;
  set->high = set->max;
}

void SetAssign(BitSet* a, const BitSet* b) {
  for (int i = 0; i < WordCount(a); i++) a->words[i] = b->words[i];
  a->count = b->count;
  a->low = b->low;
  a->high = b->high;
}

// Only the words between the bounds are counted, and the result is cached in count until the next
// change.
int SetCard(BitSet* set) {
  if (set->count >= 0) return set->count;
  int n = 0;
  if (set->low <= set->high) {
    for (int w = WordOf(set->low); w <= WordOf(set->high); w++) n += __builtin_popcount(set->words[w]);
  }
  set->count = static_cast<int16_t>(n);
  return n;
}

// An empty set returns 0, the same value as element 0, and leaves the bounds as they were;
// otherwise low is tightened to the element that was found.
int SetMin(BitSet* set) {
  int e = FirstElement(set, set->low, set->high);
  if (e < 0) return 0;
  set->low = static_cast<int16_t>(e);
  return e;
}

int SetMax(BitSet* set) {
  int e = LastElement(set, set->low, set->high);
  if (e < 0) return 0;
  set->high = static_cast<int16_t>(e);
  return e;
}

// low is moved to e first, so SetRemove then advances it to e + 1.
int SetTakeMin(BitSet* set) {
  int e = FirstElement(set, set->low, set->high);
  if (e < 0) return 0;
  set->low = static_cast<int16_t>(e);
  SetRemove(set, e);
  return e;
}

// Only the words between the bounds are scanned; the count and bounds are left unchanged.
bool SetIsEmpty(const BitSet* set) {
  if (set->high < set->low) return true;
  for (int w = WordOf(set->low); w <= WordOf(set->high); w++)
    if (set->words[w]) return false;
  return true;
}

// The subset and equality tests compare whole words only, ignoring the cached count and bounds.
bool SetIsSubset(const BitSet* a, const BitSet* b) {
  for (int i = 0; i < WordCount(a); i++)
    if (a->words[i] & ~b->words[i]) return false;
  return true;
}

bool SetEqual(const BitSet* a, const BitSet* b) {
  for (int i = 0; i < WordCount(a); i++)
    if (a->words[i] != b->words[i]) return false;
  return true;
}

// After each element, the search restarts from e + 1 up to the current high; the macro evaluates
// `set` more than once.
#define FOR_EACH_ELEMENT(set, e) \
  for (int e = FirstElement(set, (set)->low, (set)->high); e >= 0; e = FirstElement(set, e + 1, (set)->high))

bool SetForAll(const BitSet* set, SetPredicate predicate) {
  FOR_EACH_ELEMENT(set, e) if (!predicate(e)) return false;
  return true;
}

bool SetExists(const BitSet* set, SetPredicate predicate) {
  FOR_EACH_ELEMENT(set, e) if (predicate(e)) return true;
  return false;
}

bool SetExistsOne(const BitSet* set, SetPredicate predicate) {
  int n = 0;
  // The scan stops as soon as a second element matches.
  FOR_EACH_ELEMENT(set, e) if (predicate(e) && ++n > 1) return false;
  return n == 1;
}

void SetForEach(const BitSet* set, SetAction action) {
  FOR_EACH_ELEMENT(set, e) action(e);
}

void WriteSet(FILE* stream, const BitSet* set) {
  std::fputc('{', stream);
  // For example, elements 1, 5 and 9 print as "{ 1 5 9}".
  FOR_EACH_ELEMENT(set, e) std::fprintf(stream, " %d", e);
  std::fputc('}', stream);
}

// The input is skipped up to '{'. If EOF comes first, the set is left untouched. For "{ 1 5}",
// getc takes ' ' and fscanf reads 1, getc takes ' ' and fscanf reads 5, then getc takes '}' and
// the loop ends.
void ReadSet(FILE* stream, BitSet* set) {
  int c;
  while ((c = std::getc(stream)) != '{')
    if (c == EOF) return;
  SetClear(set);
  int added = 0;
  while ((c = std::getc(stream)) != '}' && c != EOF) {
    int e;
    if (std::fscanf(stream, "%d", &e) != 1) break;
    // Numbers outside [0, max] are skipped.
    if (e < 0 || e > set->max) continue;
    if (!(set->words[WordOf(e)] & BitOf(e))) added++;
    SetAdd(set, e);
  }
  // SetAdd left the count at -1, but `added` counted each element only on its first appearance, so
  // the count can be set exactly.
  set->count = static_cast<int16_t>(added);
}
