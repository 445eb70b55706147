#pragma once

#include "Class.h"

// Maps the positions 0 ... Size() - 1 of a sequence to values in runs: each run
// holds one value (not owned) and a length, and edits merge neighbouring runs
// with equal values. A cursor on the last run looked up makes nearby lookups
// cheap.
class ET_RunArray : public Object {
    ET_DECLARE_CLASS(ET_RunArray)
public:
    explicit ET_RunArray(int capacity = 16);
    explicit ET_RunArray(ProtoTag p) : Object(p) {}
    ET_RunArray(const ET_RunArray&) = delete;
    ET_RunArray& operator=(const ET_RunArray&) = delete;
    ~ET_RunArray() override;

    int RunCount() const { return runCount; }
    int Size() const { return length; }
    int Capacity() const { return capacity; }

    // Replaces [from, to) by n positions of value; answers the change of length.
    int Insert(Object* value, int from, int to, int n);
    // Removes [from, to); answers to - from.
    int Cut(int from, int to);
    // Grows (or shrinks) the run holding p by delta; at a boundary the run
    // before it when atBoundary.
    void ChangeRunSize(int p, int delta, bool atBoundary = true);
    // Replaces [from, to) by the runs of other's [otherFrom, otherTo).
    void ReplaceRange(int from, int to, ET_RunArray* other, int otherFrom, int otherTo);
    // Moves runs [a, RunCount()) by delta places, growing or shrinking the arrays.
    void Shift(int a, int delta);

    void Paste(ET_RunArray* other, int from, int to);
    void CopyRange(ET_RunArray* target, int from, int to);
    // A new array holding the runs of [from, to).
    ET_RunArray* Copy(int from, int to);

    // The value at p, with its run's start, end, size and end - p.
    Object* RunAt(int p, int* start = nullptr, int* end = nullptr, int* size = nullptr, int* rest = nullptr);
    int LengthAt(int p);
    int RunSizeAt(int p);
    // The value slot of the run holding p (a dummy null slot when p is out of range).
    Object*& operator[](int p);

    // The run values and lengths (for iterators and checks).
    Object* ValueOfRun(int i) const { return values[i]; }
    int LengthOfRun(int i) const { return lengths[i]; }

    void CheckInvariant() const;
    void FreeAll() override;
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    void InspectorString(char* buffer, int length) const override;

private:
    friend class RunArrayIter;
    void Seek(int p);
    int CursorEnd() const { return cursorRun < runCount ? cursorStart + lengths[cursorRun] : length; }
    bool CheckRange(const char* method, int from, int to) const;
    void Replace(int from, int to, Object* const* newValues, const int* newLengths, int n);
    void Reset();

    Object** values = nullptr;
    int* lengths = nullptr;
    int capacity = 0;
    int runCount = 0;
    int length = 0;
    int cursorRun = 0;
    int cursorStart = 0;
};

// Walks a run array position by position or run by run.
class RunArrayIter {
public:
    explicit RunArrayIter(ET_RunArray* array) : array(array) {}
    // The value at the next position, null at the end.
    Object* operator()();
    // The next run's value with its start, end and size; null at the end.
    Object* RunNext(int* start = nullptr, int* end = nullptr, int* size = nullptr);
    // The same, answering the run's value slot.
    Object** RunNextPtr(int* start = nullptr, int* end = nullptr, int* size = nullptr);

private:
    int run = 0;
    int position = 0;
    int runStart = 0;
    ET_RunArray* array = nullptr;
};
