#pragma once

// Integer points of the plane: x grows to the right, y downwards. A plain
// value type, registered as the type descriptor "ET_Point".

class ET_Class;
class IStream;
class OStream;

class ET_Point {
public:
    int x = 0;
    int y = 0;

    ET_Point() = default;
    explicit ET_Point(int v) : x(v), y(v) {}
    ET_Point(int x, int y) : x(x), y(y) {}
    // Each coordinate truncated toward zero.
    ET_Point(float fx, float fy) : x(int(fx)), y(int(fy)) {}
    ET_Point(double fx, double fy) : x(int(fx)), y(int(fy)) {}

    // y when vertical, else x.
    int& operator[](bool vertical) { return vertical ? y : x; }
    int operator[](bool vertical) const { return vertical ? y : x; }

    ET_Point operator-() const { return ET_Point(-x, -y); }
    ET_Point& operator+=(const ET_Point& p) { x += p.x; y += p.y; return *this; }
    ET_Point& operator-=(const ET_Point& p) { x -= p.x; y -= p.y; return *this; }
    ET_Point& operator*=(const ET_Point& p) { x *= p.x; y *= p.y; return *this; }
    ET_Point& operator/=(const ET_Point& p) { x /= p.x; y /= p.y; return *this; }

    friend ET_Point operator+(const ET_Point& a, const ET_Point& b) { return ET_Point(a.x + b.x, a.y + b.y); }
    friend ET_Point operator-(const ET_Point& a, const ET_Point& b) { return ET_Point(a.x - b.x, a.y - b.y); }
    friend ET_Point operator*(const ET_Point& a, const ET_Point& b) { return ET_Point(a.x * b.x, a.y * b.y); }
    friend ET_Point operator/(const ET_Point& a, const ET_Point& b) { return ET_Point(a.x / b.x, a.y / b.y); }
    friend bool operator==(const ET_Point& a, const ET_Point& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const ET_Point& a, const ET_Point& b) { return !(a == b); }
    // The orderings hold only when they hold for both coordinates.
    friend bool operator<(const ET_Point& a, const ET_Point& b) { return a.x < b.x && a.y < b.y; }
    friend bool operator>(const ET_Point& a, const ET_Point& b) { return a.x > b.x && a.y > b.y; }
    friend bool operator<=(const ET_Point& a, const ET_Point& b) { return a.x <= b.x && a.y <= b.y; }
    friend bool operator>=(const ET_Point& a, const ET_Point& b) { return a.x >= b.x && a.y >= b.y; }

    static ET_Point Min(const ET_Point& p, const ET_Point& q);
    static ET_Point Max(const ET_Point& p, const ET_Point& q);
    // Each coordinate limited to low ... high.
    static ET_Point Range(int low, int high, const ET_Point& p);
    static ET_Point Half(const ET_Point& p);        // toward zero
    static ET_Point HalfFloor(const ET_Point& p);   // rounding down
    static ET_Point Abs(const ET_Point& p);
    static ET_Point Sign(const ET_Point& p);
    // p * num / den + 0.5 per coordinate, truncated; 0 where den is 0.
    static ET_Point Scale(const ET_Point& p, const ET_Point& num, const ET_Point& den);
    static ET_Point Scale(const ET_Point& p, float fx, float fy);
    // Direction of the vector in degrees, 0 (up) <= angle < 360, clockwise.
    static float Angle(const ET_Point& p);
    static int Length(const ET_Point& p);
    static ET_Point PolarToPoint(double angle, double rx, double ry);
    static ET_Point PolarToPoint(float angle, float rx, float ry);
    static void Swap(ET_Point& p, ET_Point& q);
    static ET_Point Transpose(const ET_Point& p) { return ET_Point(p.y, p.x); }

    // "x: %d y: %d" in the library's rotating form buffer.
    const char* AsString() const;
    static ET_Class* Type();
};

OStream& operator<<(OStream& os, const ET_Point& p);
IStream& operator>>(IStream& is, ET_Point& p);
