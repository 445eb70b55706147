#pragma once

#include <cstdint>
#include <cstdio>

// A fixed-size set of the integers 0..max as a bit vector, with a cached
// element count and cached bounds, so that iteration and the smallest-element
// query touch only the range that can hold elements.
struct BitSet {
  int16_t max;        // largest element the set can hold
  int16_t last_word;  // index of the last word (max / 32)
  uint32_t* words;    // element i is bit 0x80000000 >> (i % 32) of word i / 32
  int16_t count;      // number of elements, -1 when unknown
  int16_t low;        // no element lies below it
  int16_t high;       // no element lies above it
};

typedef bool (*SetPredicate)(int element);
typedef void (*SetAction)(int element);

// Words for 0..max from the kit's pool; the set starts empty. False (after the
// out-of-memory message) when there is no memory: the set then holds no words.
bool MakeSet(BitSet* set, int max);
// The name the Ada parser's tables use for MakeSet.
inline bool NewSet(BitSet* set, int max) { return MakeSet(set, max); }
void DeleteSet(BitSet* set);

void SetClear(BitSet* set);
void SetAdd(BitSet* set, int element);
void SetRemove(BitSet* set, int element);
void SetAssignElement(BitSet* set, int element);
// Operations on two sets require sets of the same max.
void SetUnion(BitSet* a, const BitSet* b);
void SetDifference(BitSet* a, const BitSet* b);
void SetIntersection(BitSet* a, const BitSet* b);
void SetSymDifference(BitSet* a, const BitSet* b);
void SetComplement(BitSet* set);
void SetAssign(BitSet* a, const BitSet* b);

int SetCard(BitSet* set);
// Smallest (largest) element, which becomes the new low (high) bound; 0 when none.
int SetMin(BitSet* set);
int SetMax(BitSet* set);
// Removes and returns the smallest element; 0 for an empty set.
int SetTakeMin(BitSet* set);
bool SetIsEmpty(const BitSet* set);
bool SetIsSubset(const BitSet* a, const BitSet* b);
bool SetEqual(const BitSet* a, const BitSet* b);

bool SetForAll(const BitSet* set, SetPredicate predicate);
bool SetExists(const BitSet* set, SetPredicate predicate);
bool SetExistsOne(const BitSet* set, SetPredicate predicate);
void SetForEach(const BitSet* set, SetAction action);

// "{", " %d" per element, "}".
void WriteSet(FILE* stream, const BitSet* set);
// Reads what WriteSet writes: skips to '{', clears the set, then reads
// elements up to '}'. Numbers outside 0..max are skipped; the input ends the
// set at end of file or at a character that is not followed by a number.
void ReadSet(FILE* stream, BitSet* set);
