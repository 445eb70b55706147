// ET_Point: integer points and their arithmetic.
#include "Point.h"

#include <cstdio>

#include "Class.h"
#include "MathUtils.h"
#include "Stream.h"
#include "Strings.h"

namespace {

// Integer point arithmetic, done one coordinate at a time: minimum, maximum, clamping, halving,
// scaling, sign and absolute value, plus length, angle and polar conversion through the math
// helpers. PrintPoint writes a point's AsString text and is registered with gPointType, the record
// that Type returns. The stream operators write and read the two coordinates as plain integers.
void PrintPoint(char* buffer, std::size_t size, const void* value, int, bool isPointer) {
    if (isPointer || value == nullptr) return;
    std::snprintf(buffer, size, "%s", static_cast<const ET_Point*>(value)->AsString());
}

ET_Class gPointType("ET_Point", int(sizeof(ET_Point)), "Libs/Foundation/impl/body/Point", 74, PrintPoint);

int HalfToward0(int v) { return v / 2; }

}  // namespace

ET_Class* ET_Point::Type() { return &gPointType; }

ET_Point ET_Point::Min(const ET_Point& p, const ET_Point& q) { return ET_Point(::Min(p.x, q.x), ::Min(p.y, q.y)); }
ET_Point ET_Point::Max(const ET_Point& p, const ET_Point& q) { return ET_Point(::Max(p.x, q.x), ::Max(p.y, q.y)); }

// With low 0 and high 10, (-5, 12) becomes (0, 10); if low exceeds high, a value below low still
// gets low.
ET_Point ET_Point::Range(int low, int high, const ET_Point& p) {
    auto limit = [&](int c) { return c < low ? low : (c > high ? high : c); };
    return ET_Point(limit(p.x), limit(p.y));
}

ET_Point ET_Point::Half(const ET_Point& p) { return ET_Point(HalfToward0(p.x), HalfToward0(p.y)); }
// Half divides toward zero and HalfFloor shifts right, so for -3 Half gives -1 and HalfFloor gives
// -2.
ET_Point ET_Point::HalfFloor(const ET_Point& p) { return ET_Point(p.x >> 1, p.y >> 1); }
ET_Point ET_Point::Abs(const ET_Point& p) { return ET_Point(::Abs(p.x), ::Abs(p.y)); }
ET_Point ET_Point::Sign(const ET_Point& p) { return ET_Point(::Sign(p.x), ::Sign(p.y)); }

// A zero denominator gives 0 for that coordinate. Otherwise the product is formed in long double
// and 0.5 is added before truncation, so 5 * 3 / 2 = 7.5 becomes 8.
ET_Point ET_Point::Scale(const ET_Point& p, const ET_Point& num, const ET_Point& den) {
    auto scale = [](int c, int n, int d) {
        if (d == 0) return 0;
        return int((long double)c * n / d + 0.5L);
    };
    return ET_Point(scale(p.x, num.x, den.x), scale(p.y, num.y, den.y));
}

ET_Point ET_Point::Scale(const ET_Point& p, float fx, float fy) {
    return ET_Point(int(float(fx * p.x + 0.5f)), int(float(fy * p.y + 0.5f)));
}

float ET_Point::Angle(const ET_Point& p) { return float(::Angle(p.y, p.x)); }

int ET_Point::Length(const ET_Point& p) { return IHypot(p.x, p.y); }

ET_Point ET_Point::PolarToPoint(double angle, double rx, double ry) {
    double dy, dx;   // -cos a, sin a; exact on the axes
    AngleDirection(angle, &dy, &dx);
    // Each coordinate is radius times direction, plus 0.5, then truncated to int.
    return ET_Point(int(rx * dx + 0.5), int(ry * dy + 0.5));
}

ET_Point ET_Point::PolarToPoint(float angle, float rx, float ry) {
    return PolarToPoint(double(angle), double(rx), double(ry));
}

void ET_Point::Swap(ET_Point& p, ET_Point& q) {
    ET_Point t = p;
    p = q;
    q = t;
}

const char* ET_Point::AsString() const { return foundation::form("x: %d y: %d", x, y); }

// The trailing space separates this point from whatever is written next, so the reader can take
// the two ints back.
OStream& operator<<(OStream& os, const ET_Point& p) { return os << p.x << ' ' << p.y << ' '; }

IStream& operator>>(IStream& is, ET_Point& p) { return is >> p.x >> p.y; }
