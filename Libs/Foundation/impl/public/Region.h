#pragma once

#include "RefCounted.h"
#include "Rectangle.h"

// The shared representation of a region: horizontal bands, each a count n
// (1 + number of x values), its first row y and n - 1 ascending x values
// read in pairs [x1, x2); a band reaches down to the next band's y; the last
// band has no x values; a 0 closes the array.
class RegionRep : public SimpleRefCounted {
public:
    RegionRep() = default;
    // A copy of count ints of band array; the bounding box computed.
    RegionRep(const int* ints, int count);
    explicit RegionRep(const ET_Rectangle& r);
    // A copy of count ints whose bounding box the caller already knows.
    RegionRep(const int* ints, int count, const ET_Rectangle& box);
    ~RegionRep() override;

    const int* Bands() const { return bands; }
    int Size() const { return size; }
    const ET_Rectangle& BoundingBox() const { return bbox; }

private:
    void Take(const int* ints, int count);
    void ComputeBoundingBox();

    ET_Rectangle bbox;
    int size = 0;
    int* bands = nullptr;
    int inlineStorage[7] = {};
};

// An area of the integer plane with union, intersection and difference: a
// handle to a shared representation that operations never change.
class ET_Region {
public:
    ET_Region();
    explicit ET_Region(const ET_Rectangle& r);
    ET_Region(const int* ints, int count);
    ET_Region(const ET_Region& other);
    ET_Region& operator=(const ET_Region& other);
    ~ET_Region();

    friend bool operator==(const ET_Region& a, const ET_Region& b);
    friend bool operator!=(const ET_Region& a, const ET_Region& b) { return !(a == b); }

    // Mode 0 union, 1 a minus b, 2 b minus a, 3 intersection, 4 b.
    static ET_Region Combine(const ET_Region& a, const ET_Region& b, int mode);
    static ET_Region Union(const ET_Region& a, const ET_Region& b) { return Combine(a, b, 0); }
    static ET_Region Intersection(const ET_Region& a, const ET_Region& b) { return Combine(a, b, 3); }
    static ET_Region Difference(const ET_Region& a, const ET_Region& b) { return Combine(a, b, 1); }
    static ET_Region Xor(const ET_Region& a, const ET_Region& b);

    bool ContainsPoint(const ET_Point& p) const;
    // Every span as a rectangle, top band first, left to right; the caller
    // provides room for all (RectCount() of them).
    int ToRects(ET_Rectangle* out) const;
    int RectCount() const;
    const ET_Rectangle& BoundingBox() const { return rep->BoundingBox(); }
    int Size() const { return rep->Size(); }
    bool IsEmpty() const { return rep->BoundingBox().IsEmpty(); }
    bool IsNotEmpty() const { return !IsEmpty(); }
    const int* Bands() const { return rep->Bands(); }
    const RegionRep* Rep() const { return rep; }

    static ET_Class* Type();

    // The largest band array a stream may hand in.
    static constexpr long kMaxStreamInts = 1L << 24;

private:
    friend class RegionIter;
    friend IStream& operator>>(IStream& is, ET_Region& region);
    explicit ET_Region(RegionRep* adopted) : rep(adopted) {}
    RegionRep* rep;
};

// Size, then the band array, ten ints a line.
OStream& operator<<(OStream& os, const ET_Region& region);
// Accepts only a well-formed band array (else an empty region and the fail state).
IStream& operator>>(IStream& is, ET_Region& region);

// Hands out the spans of a region as rectangles.
class RegionIter {
public:
    explicit RegionIter(const ET_Region& region);
    RegionIter(const RegionIter&) = delete;
    RegionIter& operator=(const RegionIter&) = delete;
    ~RegionIter();
    bool Next(ET_Rectangle* r);

private:
    RegionRep* rep;
    const int* cursor = nullptr;   // the current band's count field
    int left = 0;                  // x values left in the current band
    const int* x = nullptr;
};

// At most 20 rectangles; additions that overlap merge.
class RectList {
public:
    static constexpr int kMax = 20;
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    RectList();
    explicit RectList(const ET_Rectangle& r);
    RectList(const RectList& other);
    RectList& operator=(const RectList& other);
    ~RectList();

    void Add(const ET_Rectangle& r);
    // The i-th rectangle, or null.
    const ET_Rectangle* At(int i) const;
    int Count() const { return count; }
    const ET_Rectangle& BoundingBox() const { return bbox; }

private:
    int count = 0;
    ET_Rectangle bbox;
    ET_Rectangle* rects = nullptr;
};
