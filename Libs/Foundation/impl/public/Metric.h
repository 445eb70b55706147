#pragma once

#include "Point.h"

// The extent of a piece of text or graphics with its base line (distance from
// the top); the descent is h - base. Registered as "ET_Metric".
class ET_Metric {
public:
    ET_Point extent;
    int base = 0;

    ET_Metric() = default;
    ET_Metric(int w, int h, int b) : extent(w, h), base(b) {}
    ET_Metric(int w, int h) : extent(w, h), base(h) {}
    explicit ET_Metric(int v) : extent(v, v), base(v) {}
    explicit ET_Metric(const ET_Point& e) : extent(e), base(e.y) {}
    ET_Metric(const ET_Point& e, int b) : extent(e), base(b) {}

    int Width() const { return extent.x; }
    int Height() const { return extent.y; }
    int Base() const { return base; }
    int Descent() const { return extent.y - base; }

    friend bool operator==(const ET_Metric& a, const ET_Metric& b) {
        return a.extent == b.extent && a.base == b.base;
    }
    friend bool operator!=(const ET_Metric& a, const ET_Metric& b) { return !(a == b); }

    // In place; each answers a copy of the new value.
    ET_Metric Inset(const ET_Point& d);
    ET_Metric Expand(const ET_Point& d);
    ET_Metric Merge(const ET_Metric& m);
    // Direction 1 stacks vertically, anything else side by side.
    ET_Metric Cat(int direction, const ET_Metric& m, const ET_Point& gap);

    static ET_Metric HCat(const ET_Metric& m1, const ET_Metric& m2, int gap = 0);
    static ET_Metric VCat(const ET_Metric& m1, const ET_Metric& m2, int gap = 0);
    static ET_Metric Cat(int direction, const ET_Metric& m1, const ET_Metric& m2, int hgap = 0, int vgap = 0);
    static ET_Metric Min(const ET_Metric& m1, const ET_Metric& m2);
    static ET_Metric Max(const ET_Metric& m1, const ET_Metric& m2);

    // "w: %d  h: %d  b: %d" in the library's rotating form buffer.
    const char* AsString() const;
    static ET_Class* Type();
};

OStream& operator<<(OStream& os, const ET_Metric& m);
IStream& operator>>(IStream& is, ET_Metric& m);
