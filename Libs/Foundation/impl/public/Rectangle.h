#pragma once

#include "Point.h"

// An integer rectangle: origin and extent. It covers the pixels x ... x + w - 1
// and y ... y + h - 1 and is empty when w <= 0 or h <= 0. Registered as
// "ET_Rectangle".
class ET_Rectangle {
public:
    ET_Point origin;
    ET_Point extent;

    ET_Rectangle() = default;
    ET_Rectangle(int x, int y, int w, int h) : origin(x, y), extent(w, h) {}
    ET_Rectangle(const ET_Point& o, const ET_Point& e) : origin(o), extent(e) {}
    explicit ET_Rectangle(const ET_Point& e) : extent(e) {}
    ET_Rectangle(int w, int h) : extent(w, h) {}

    // The rectangle with both corners included.
    static ET_Rectangle NormRect(const ET_Point& p1, const ET_Point& p2);

    int X() const { return origin.x; }
    int Y() const { return origin.y; }
    int Width() const { return extent.x; }
    int Height() const { return extent.y; }
    ET_Point Origin() const { return origin; }
    ET_Point Extent() const { return extent; }

    ET_Point Center() const;
    ET_Point TopCenter() const;
    ET_Point TopRight() const;
    ET_Point RightCenter() const;
    ET_Point BottomRight() const;
    ET_Point BottomCenter() const;
    ET_Point BottomLeft() const;
    ET_Point LeftCenter() const;
    int Area() const { return extent.x * extent.y; }

    ET_Rectangle& Moveby(const ET_Point& d) { origin += d; return *this; }
    ET_Rectangle operator+=(const ET_Point& d) { origin += d; return *this; }
    ET_Rectangle Translate(const ET_Point& d) { origin += d; return *this; }
    ET_Rectangle operator-=(const ET_Point& d) { origin -= d; return *this; }
    ET_Rectangle operator+(const ET_Point& d) const { return ET_Rectangle(origin + d, extent); }
    ET_Rectangle operator-(const ET_Point& d) const { return ET_Rectangle(origin - d, extent); }
    ET_Rectangle operator*=(const ET_Point& p) { extent *= p; return *this; }
    friend bool operator==(const ET_Rectangle& a, const ET_Rectangle& b) {
        return a.origin == b.origin && a.extent == b.extent;
    }
    friend bool operator!=(const ET_Rectangle& a, const ET_Rectangle& b) { return !(a == b); }

    bool ContainsPoint(const ET_Point& p) const;
    bool IsEmpty() const { return extent.x <= 0 || extent.y <= 0; }
    bool IsNotEmpty() const { return extent.x > 0 && extent.y > 0; }
    bool Intersects(const ET_Rectangle& s) const;
    bool ContainsRect(const ET_Rectangle& s) const;
    bool CircleContainsRect(const ET_Rectangle& s) const;

    // In place: the bounding box of both (an empty operand counts for nothing).
    ET_Rectangle Merge(const ET_Rectangle& s);
    static ET_Rectangle Union(const ET_Rectangle& r, const ET_Rectangle& s);
    // In place: the common part; true when it is not empty.
    bool Clip(const ET_Rectangle& s);
    static ET_Rectangle Intersection(const ET_Rectangle& r, const ET_Rectangle& s);
    static ET_Rectangle Inter(const ET_Rectangle& r, const ET_Rectangle& s) { return Intersection(r, s); }
    // The parts of r outside s (at most 4), appended to out; answers their number.
    static int Split(ET_Rectangle* out, const ET_Rectangle& r, const ET_Rectangle& s);
    // The parts of r and of s outside their intersection (at most 8).
    static int Difference(ET_Rectangle* out, const ET_Rectangle& r, const ET_Rectangle& s);
    // The box of count points; each point made relative to its origin, into
    // out (or back into points when out is null).
    static ET_Rectangle BoundingBox(int count, ET_Point* points, ET_Point* out = nullptr);
    ET_Rectangle ArcBoundingBox(int start, int extent) const;

    ET_Rectangle Inset(const ET_Point& d) const;
    ET_Rectangle Expand(const ET_Point& d) const;
    // p limited to the rectangle, far edges included.
    ET_Point Constrain(const ET_Point& p) const;
    // delta shortened so that s moved by it stays inside this rectangle.
    ET_Point ConstrainMove(const ET_Rectangle& s, const ET_Point& delta) const;
    ET_Point AmountToSee(const ET_Rectangle& s) const;

    int PointToAngle(const ET_Point& p) const;
    ET_Point OvalAngleToPoint(int angle) const;
    ET_Point AngleToPoint(int angle) const;
    // The octant of p seen from the centre: 0 up, counted clockwise.
    int PointToDirection(const ET_Point& p) const;
    ET_Point DirectionToPoint(int direction) const;

    // "x: %d y: %d w: %d h: %d" in the library's rotating form buffer.
    const char* AsString() const;
    static ET_Class* Type();
};

extern const ET_Rectangle gRect0;

OStream& operator<<(OStream& os, const ET_Rectangle& r);
IStream& operator>>(IStream& is, ET_Rectangle& r);
