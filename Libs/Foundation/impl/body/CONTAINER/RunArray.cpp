// ET_RunArray: run-length arrays of values.
#include "RunArray.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Error.h"
#include "Stream.h"

ET_DEFINE_CLASS(ET_RunArray, Object, "Libs/Foundation/impl/body/CONTAINER/RunArray",
                "Libs/Foundation/impl/public/RunArray", __LINE__, 9, false)

namespace {

// A stream may not make an array hold more positions than an int counts.
constexpr long kMaxStreamLength = INT_MAX;

// Two values count as the same run value when they are the same pointer or both non-null and
// IsEqual; a null value only matches null. Replace uses this to merge neighbouring runs.
bool SameValue(Object* a, Object* b) { return a == b || (a && b && a->IsEqual(b)); }

}  // namespace

// A negative capacity is treated as zero, and then no arrays exist until Shift first needs slots;
// calloc leaves every slot null and every length zero.
ET_RunArray::ET_RunArray(int cap) {
    if (cap < 0) cap = 0;
    capacity = cap;
    if (cap > 0) {
        values = static_cast<Object**>(std::calloc(std::size_t(cap), sizeof(Object*)));
        lengths = static_cast<int*>(std::calloc(std::size_t(cap), sizeof(int)));
    }
}

// Through Reset only the two arrays are freed; the objects the runs point to are not deleted here.
ET_RunArray::~ET_RunArray() { Reset(); }

// Leaves the array empty with no storage, and puts the cursor back at the start so no later Seek
// reads freed lengths.
void ET_RunArray::Reset() {
    std::free(values);
    std::free(lengths);
    values = nullptr;
    lengths = nullptr;
    capacity = runCount = length = cursorRun = cursorStart = 0;
}

// Accepts any 0 <= from <= to <= length, so an empty range and a range ending at length both pass;
// on failure it reports the error and returns false.
bool ET_RunArray::CheckRange(const char* method, int from, int to) const {
    if (from < 0 || to < from || to > length) {
        Error(method, "out of range from= %d to= %d length= %d", from, to, length);
        return false;
    }
    return true;
}

// Leaves cursorRun on the run holding p and cursorStart on that run's first position, the sum of
// the lengths before it; p == length ends with cursorRun == runCount and cursorStart == length.
void ET_RunArray::Seek(int p) {
    if (cursorRun > runCount) cursorRun = runCount;
    // Fast path: the cursor already sits on p's run, or sits past the last run with p at the end.
    if (cursorRun < runCount ? (cursorStart <= p && p < cursorStart + lengths[cursorRun]) : p == length) return;
    if (runCount == 0) {
        cursorRun = cursorStart = 0;
        return;
    }
    // Jump to the nearer end before walking: to the last run when p lies past the middle between
    // the cursor and the end, to the first run when p lies below half the cursor's start. E.g.
    // runs of 3, 4 and 2 with the cursor at 0: Seek(8) jumps to run 2 (start 7), since 8 > 9 / 2.
    if (p >= cursorStart && p > (cursorStart + length) / 2) {
        cursorRun = runCount - 1;
        cursorStart = length - lengths[cursorRun];
    } else if (p < cursorStart && p < cursorStart / 2) {
        cursorRun = 0;
        cursorStart = 0;
    }
    // Walk back run by run, then forward; the forward loop stops at runCount, which is how p ==
    // length lands past the last run.
    while (p < cursorStart && cursorRun > 0) {
        cursorRun--;
        cursorStart -= lengths[cursorRun];
    }
    while (cursorRun < runCount && p >= cursorStart + lengths[cursorRun]) {
        cursorStart += lengths[cursorRun];
        cursorRun++;
    }
}

// Opens delta slots at run index a or, for a negative delta, drops the -delta slots just before a,
// moving runs [a, runCount) by delta; length is not changed and the caller fills any slots opened.
void ET_RunArray::Shift(int a, int delta) {
    if (delta == 0) return;
    // a >= -delta keeps a removal from reaching below slot 0.
    if (a < -delta || a > runCount) {
        Error("Shift", "out of range at %d (length %d)", a, length);
        return;
    }
    int m = runCount + delta;
    // Grows to 16 from nothing, else to twice the capacity or to m if larger; shrinks to half once
    // m falls below a quarter of the capacity less one, e.g. capacity 64 and m = 14 (< 15) gives
    // 32.
    if (m > capacity || (m < capacity / 4 - 1)) {
        int cap;
        if (m > capacity)
            cap = capacity == 0 ? 16 : (2 * capacity > m ? 2 * capacity : m);
        else
            cap = capacity / 2;
        // However the capacity grows, the runs must fit.
        if (cap < m) cap = m;
        Object** nv = static_cast<Object**>(std::calloc(std::size_t(cap > 0 ? cap : 1), sizeof(Object*)));
        int* nl = static_cast<int*>(std::calloc(std::size_t(cap > 0 ? cap : 1), sizeof(int)));
        // Runs kept ahead of the gap: a of them when opening slots, a + delta when slots a + delta
        // .. a - 1 are dropped.
        int keep = delta > 0 ? a : a + delta;
        if (keep > 0) {
            std::memcpy(nv, values, std::size_t(keep) * sizeof(Object*));
            std::memcpy(nl, lengths, std::size_t(keep) * sizeof(int));
        }
        if (runCount > a) {
            std::memcpy(nv + a + delta, values + a, std::size_t(runCount - a) * sizeof(Object*));
            std::memcpy(nl + a + delta, lengths + a, std::size_t(runCount - a) * sizeof(int));
        }
        std::free(values);
        std::free(lengths);
        values = nv;
        lengths = nl;
        capacity = cap;
    } else if (runCount > a) {
        std::memmove(values + a + delta, values + a, std::size_t(runCount - a) * sizeof(Object*));
        std::memmove(lengths + a + delta, lengths + a, std::size_t(runCount - a) * sizeof(int));
    }
    runCount = m;
}

// Replaces the positions [from, to) by n new runs. The runs touched, with the
// run on either side, are rebuilt: what stays of the first and last run, the
// new runs, and equal neighbours merged, so that no two neighbouring runs hold
// equal values and the lengths keep summing to the length.
void ET_RunArray::Replace(int from, int to, Object* const* newValues, const int* newLengths, int n) {
    if (n == 0 && from == to) return;
    // The window: from the run before the one holding from, to the run after
    // the one holding to (each where it exists).
    Seek(from);
    // Starting one run before from lets that run merge with the first new run.
    int lo = cursorRun, loStart = cursorStart;
    if (lo > 0) {
        lo--;
        loStart -= lengths[lo];
    }
    Seek(to);
    // hi is exclusive; Seek(to) left the cursor on the run holding to, or at runCount when to ==
    // length.
    int hi = cursorRun < runCount ? cursorRun + 1 : runCount;
    // On a boundary the run from to is the neighbour behind; inside a run
    // the next one is.
    if (to != cursorStart && hi < runCount) hi++;

    std::vector<Object*> pv;
    std::vector<int> pl;
    pv.reserve(std::size_t(hi - lo + n));
    pl.reserve(std::size_t(hi - lo + n));
    // Drops empty or negative lengths and folds a run into the previous one when SameValue holds,
    // so the rebuilt window has no equal neighbours.
    auto append = [&](Object* v, int len) {
        if (len <= 0) return;
        if (!pv.empty() && SameValue(pv.back(), v)) {
            pl.back() += len;
            return;
        }
        pv.push_back(v);
        pl.push_back(len);
    };
    int start = loStart;
    // This pass keeps each window run's part before from; the pass below keeps its part after to,
    // with the new runs in between. E.g. runs A3 B4 C2 and Replace(3, 7, {A}, {2}, 1): the window
    // is all three runs, the rebuild is A3 + A2 = A5 then C2, so delta is -1 and length goes from
    // 9 to 7.
    for (int i = lo; i < hi; i++) {
        int end = start + lengths[i];
        if (start < from) append(values[i], (end < from ? end : from) - start);
        start = end;
    }
    for (int i = 0; i < n; i++) append(newValues[i], newLengths[i]);
    start = loStart;
    for (int i = lo; i < hi; i++) {
        int end = start + lengths[i];
        if (end > to) append(values[i], end - (start > to ? start : to));
        start = end;
    }

    int delta = int(pv.size()) - (hi - lo);
    // Shifting at hi moves only the runs after the window; the window's slots from lo on are then
    // overwritten with the rebuilt runs.
    Shift(hi, delta);
    for (std::size_t k = 0; k < pv.size(); k++) {
        values[lo + int(k)] = pv[k];
        lengths[lo + int(k)] = pl[k];
    }
    int added = 0;
    // Counts only positive new lengths, matching what append kept, so length stays the sum of the
    // run lengths.
    for (int i = 0; i < n; i++) added += newLengths[i] > 0 ? newLengths[i] : 0;
    length += added - (to - from);
    // Runs before lo are untouched, so loStart is still lo's start and the cursor stays valid.
    cursorRun = lo;
    cursorStart = loStart;
}

// Replaces [from, to) by n positions of value and returns the change in length, e.g. Insert(v, 2,
// 5, 4) returns 1; n == 0 cuts the range and returns minus its size.
int ET_RunArray::Insert(Object* value, int from, int to, int n) {
    if (!CheckRange("Insert", from, to)) return 0;
    if (n < 0 || value == nullptr) {
        Error("Insert", "op == 0");
        return 0;
    }
    if (n == 0) return -Cut(from, to);
    Replace(from, to, &value, &n, 1);
    return n - (to - from);
}

// Returns the number of positions removed; neighbours left equal by the cut are merged inside
// Replace.
int ET_RunArray::Cut(int from, int to) {
    if (!CheckRange("Cut", from, to)) return 0;
    Replace(from, to, nullptr, nullptr, 0);
    return to - from;
}

// Grows or shrinks by delta the run holding p; a p on a boundary means the run behind it when
// atBoundary is set, and p == length always means the last run.
void ET_RunArray::ChangeRunSize(int p, int delta, bool atBoundary) {
    if (p < 0 || p > length || p + delta < 0) {
        Error("ChangeRunSize", "out of range at %d (length %d)", p, length);
        return;
    }
    Seek(p);
    if (p == cursorStart && p > 0 && (atBoundary || cursorRun == runCount)) {
        // A position on a boundary (or at the end) counts for the run before it.
        cursorRun--;
        cursorStart -= lengths[cursorRun];
    }
    if (cursorRun >= runCount) {
        // No run to change: only an empty array gets here.
        if (delta != 0) Error("ChangeRunSize", "out of range at %d (length %d)", p, length);
        return;
    }
    // Shrinking the run to nothing removes it (and merges its neighbours).
    if (p + delta < cursorStart || lengths[cursorRun] + delta <= 0) {
        Cut(p + delta, p);
        return;
    }
    // Otherwise only this run's length moves, and no merging is needed.
    lengths[cursorRun] += delta;
    length += delta;
}

void ET_RunArray::ReplaceRange(int from, int to, ET_RunArray* other, int otherFrom, int otherTo) {
    if (!CheckRange("ReplaceRange", from, to)) return;
    if (other == nullptr || otherFrom < 0 || otherTo < otherFrom || otherTo > other->length) {
        Error("ReplaceRange", "out of range from= %d to= %d length= %d", otherFrom, otherTo,
              other ? other->length : 0);
        return;
    }
    // Copies of other's runs, clipped to the range: other may be this array.
    std::vector<Object*> v;
    std::vector<int> l;
    if (otherTo > otherFrom) {
        // This moves other's cursor, even when other is this array; Replace seeks again
        // afterwards.
        other->Seek(otherFrom);
        int i = other->cursorRun, start = other->cursorStart;
        while (i < other->runCount && start < otherTo) {
            int end = start + other->lengths[i];
            // The first run is clipped at otherFrom and the last at otherTo, e.g. runs A3 B4 with
            // range [2, 5) give A1 and B2.
            int a = start > otherFrom ? start : otherFrom;
            int b = end < otherTo ? end : otherTo;
            // Only pointers are copied, so both arrays then share the same value objects.
            v.push_back(other->values[i]);
            l.push_back(b - a);
            start = end;
            i++;
        }
    }
    Replace(from, to, v.data(), l.data(), int(v.size()));
}

void ET_RunArray::Paste(ET_RunArray* other, int from, int to) {
    if (other) ReplaceRange(from, to, other, 0, other->length);
}

// Replaces all of target by this array's range [from, to).
void ET_RunArray::CopyRange(ET_RunArray* target, int from, int to) {
    if (target) target->ReplaceRange(0, target->length, this, from, to);
}

// The caller gets a new array holding the range; its values are the same objects as this array's.
ET_RunArray* ET_RunArray::Copy(int from, int to) {
    ET_RunArray* copy = new ET_RunArray(16);
    CopyRange(copy, from, to);
    return copy;
}

// Returns the value at p and fills each non-null output with the run's start, end, size and the
// positions left from p; e.g. runs A3 B4 and p = 5 give 3, 7, 4 and 2.
Object* ET_RunArray::RunAt(int p, int* start, int* end, int* size, int* rest) {
    if (p < 0 || p >= length) {
        Error("RunAt", "out of range at %d (length %d)", p, length);
        return nullptr;
    }
    Seek(p);
    int e = cursorStart + lengths[cursorRun];
    if (start) *start = cursorStart;
    if (end) *end = e;
    if (size) *size = lengths[cursorRun];
    if (rest) *rest = e - p;
    return values[cursorRun];
}

// Counts the positions from p to the end of its run, p included.
int ET_RunArray::LengthAt(int p) {
    if (p < 0 || p >= length) {
        Error("LengthAt", "out of range at %d (length %d)", p, length);
        return 0;
    }
    Seek(p);
    return cursorStart + lengths[cursorRun] - p;
}

int ET_RunArray::RunSizeAt(int p) {
    if (p < 0 || p >= length) {
        Error("RunSizeAt", "out of range at %d (length %d)", p, length);
        return 0;
    }
    Seek(p);
    return lengths[cursorRun];
}

// The reference is the run's slot, so a write changes the value of every position in that run; a
// bad index yields a static slot reset to null on each such call, and writes to it never reach the
// array.
Object*& ET_RunArray::operator[](int p) {
    if (p < 0 || p >= length) {
        Error("operator[]", "out of range at %d (length %d)", p, length);
        static Object* dummy;
        dummy = nullptr;
        return dummy;
    }
    Seek(p);
    return values[cursorRun];
}

void ET_RunArray::CheckInvariant() const {
    // The check runs only while DebugLevel() is at most 10; lengths are summed in a long.
    if (DebugLevel() > 10) return;
    long sum = 0;
    for (int i = 0; i < runCount; i++) sum += lengths[i];
    if (sum != length) StdErr().Form("!!!RunArray Invariant: length %d runs %ld\n", length, sum);
}

// Removes every run through Cut; the value objects are not deleted.
void ET_RunArray::FreeAll() { Cut(0, length); }

// Writes the run count, then each value through StorePtr followed by its length, the order
// ReadFrom reads back.
OStream& ET_RunArray::PrintOn(OStream& os) {
    Object::PrintOn(os);
    os << runCount << ' ';
    for (int i = 0; i < runCount; i++) {
        StorePtr(values[i], os);
        os << ' ' << lengths[i] << ' ';
    }
    return os;
}

// Runs come in one by one: nothing is allocated ahead of the data, and a
// negative count, a run without value or length, or a total beyond an int's
// range fails the stream and leaves the array empty.
IStream& ET_RunArray::ReadFrom(IStream& is) {
    // Old runs are dropped first, so a failed read never mixes old and new runs.
    Reset();
    Object::ReadFrom(is);
    int count = -1;
    is >> count;
    if (count < 0) {
        is.SetState(cStreamFail);
        return is;
    }
    long total = 0;
    for (int i = 0; i < count && is.Good(); i++) {
        Object* value = nullptr;
        int len = 0;
        Object::LoadPtr(is, &value, Object::ClassRecord());
        is >> len;
        if (is.Fail() || value == nullptr || len <= 0 || total + len > kMaxStreamLength) {
            is.SetState(cStreamFail);
            break;
        }
        // Appends one slot at the end, growing the arrays through Shift as needed.
        Shift(runCount, 1);
        values[runCount - 1] = value;
        lengths[runCount - 1] = len;
        total += len;
        length = int(total);
    }
    if (is.Fail()) Reset();
    // The cursor goes back to the start, a valid spot both for the runs read and for an empty
    // array.
    cursorRun = cursorStart = 0;
    return is;
}

void ET_RunArray::InspectorString(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    // snprintf cuts the text to size and ends it with a terminator.
    std::snprintf(buffer, std::size_t(size), "Size %d", length);
}

// ---- RunArrayIter -------------------------------------------------------------

Object* RunArrayIter::operator()() {
    // Yields the value of each position once in order, e.g. runs A2 B1 give A, A, B, then null.
    if (array == nullptr || position >= array->length || run >= array->runCount) return nullptr;
    Object* v = array->values[run];
    position++;
    // On leaving a run, runStart and run step to the next one.
    if (position >= runStart + array->lengths[run]) {
        runStart += array->lengths[run];
        run++;
    }
    return v;
}

// Hands out a whole run from runStart, even when operator() has already walked into it, and moves
// position to the next run's start; the slot pointer lets the caller change that run's value.
Object** RunArrayIter::RunNextPtr(int* start, int* end, int* size) {
    if (array == nullptr || run >= array->runCount) return nullptr;
    int len = array->lengths[run];
    if (start) *start = runStart;
    if (end) *end = runStart + len;
    if (size) *size = len;
    Object** slot = &array->values[run];
    runStart += len;
    position = runStart;
    run++;
    return slot;
}

Object* RunArrayIter::RunNext(int* start, int* end, int* size) {
    Object** slot = RunNextPtr(start, end, size);
    return slot ? *slot : nullptr;
}
