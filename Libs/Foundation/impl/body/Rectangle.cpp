// ET_Rectangle: integer rectangles, clipping, splitting and angles.
#include "Rectangle.h"

#include <cstdio>

#include "Class.h"
#include "MathUtils.h"
#include "Stream.h"
#include "Strings.h"

// Rectangles are an origin plus an extent, covering from the origin up to but not including origin
// + extent, so the corner and edge points use extent - 1 for the last row and column inside. The
// set operations build on Clip and Merge: Intersection and Union copy and apply them, Split cuts a
// rectangle around its overlap with another, and Difference splits both operands. The angle
// helpers map between angles and points on the boundary or the inscribed oval. gRect0, a
// default-constructed rectangle, is the result for empty cases.
const ET_Rectangle gRect0;

namespace {

void PrintRectangle(char* buffer, std::size_t size, const void* value, int, bool isPointer) {
    if (isPointer || value == nullptr) return;
    std::snprintf(buffer, size, "%s", static_cast<const ET_Rectangle*>(value)->AsString());
}

ET_Class gRectangleType("ET_Rectangle", int(sizeof(ET_Rectangle)), "Libs/Foundation/impl/body/Rectangle", 14,
                        PrintRectangle);

int Limit(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

ET_Class* ET_Rectangle::Type() { return &gRectangleType; }

// For (5, 2) and (1, 7) it gives origin (1, 2) and extent (5, 6), so both points lie inside.
ET_Rectangle ET_Rectangle::NormRect(const ET_Point& p1, const ET_Point& p2) {
    ET_Point lo = ET_Point::Min(p1, p2);
    return ET_Rectangle(lo, ET_Point::Max(p1, p2) - lo + ET_Point(1));
}

ET_Point ET_Rectangle::Center() const { return origin + ET_Point::Half(extent); }
ET_Point ET_Rectangle::TopCenter() const { return ET_Point(origin.x + extent.x / 2, origin.y); }
ET_Point ET_Rectangle::TopRight() const { return ET_Point(origin.x + extent.x - 1, origin.y); }
ET_Point ET_Rectangle::RightCenter() const { return ET_Point(origin.x + extent.x - 1, origin.y + extent.y / 2); }
ET_Point ET_Rectangle::BottomRight() const { return ET_Point(origin.x + extent.x - 1, origin.y + extent.y - 1); }
ET_Point ET_Rectangle::BottomCenter() const { return ET_Point(origin.x + extent.x / 2, origin.y + extent.y - 1); }
ET_Point ET_Rectangle::BottomLeft() const { return ET_Point(origin.x, origin.y + extent.y - 1); }
ET_Point ET_Rectangle::LeftCenter() const { return ET_Point(origin.x, origin.y + extent.y / 2); }

bool ET_Rectangle::ContainsPoint(const ET_Point& p) const {
    return origin.x <= p.x && p.x < origin.x + extent.x && origin.y <= p.y && p.y < origin.y + extent.y;
}

bool ET_Rectangle::Intersects(const ET_Rectangle& s) const {
    return s.origin.x < origin.x + extent.x && origin.x < s.origin.x + s.extent.x &&
           s.origin.y < origin.y + extent.y && origin.y < s.origin.y + s.extent.y;
}

bool ET_Rectangle::ContainsRect(const ET_Rectangle& s) const {
    return s.origin.x >= origin.x && s.origin.x + s.extent.x <= origin.x + extent.x && s.origin.y >= origin.y &&
           s.origin.y + s.extent.y <= origin.y + extent.y;
}

// The radius is half the shorter side, and each of the four inclusive corners of s must lie
// strictly closer than that to the centre, measured in integer length.
bool ET_Rectangle::CircleContainsRect(const ET_Rectangle& s) const {
    int radius = ::Min(extent.x, extent.y) / 2;
    ET_Point c = Center();
    const ET_Point corners[4] = {
        s.origin,
        ET_Point(s.origin.x + s.extent.x - 1, s.origin.y),
        ET_Point(s.origin.x, s.origin.y + s.extent.y - 1),
        ET_Point(s.origin.x + s.extent.x - 1, s.origin.y + s.extent.y - 1),
    };
    for (const ET_Point& p : corners)
        if (ET_Point::Length(p - c) >= radius) return false;
    return true;
}

ET_Rectangle ET_Rectangle::Merge(const ET_Rectangle& s) {
    if (IsEmpty()) {
        *this = s;
    } else if (!s.IsEmpty()) {
        ET_Point lo = ET_Point::Min(origin, s.origin);
        ET_Point hi = ET_Point::Max(origin + extent, s.origin + s.extent);
        origin = lo;
        extent = hi - lo;
    }
    return *this;
}

ET_Rectangle ET_Rectangle::Union(const ET_Rectangle& r, const ET_Rectangle& s) {
    ET_Rectangle t = r;
    return t.Merge(s);
}

// Returns whether any overlap remains, and disjoint rectangles leave a zero or negative extent.
// For example, (0,0,10,10) clipped by (5,5,10,10) becomes (5,5,5,5).
bool ET_Rectangle::Clip(const ET_Rectangle& s) {
    if (IsEmpty()) return false;
    if (s.IsEmpty()) {
        *this = gRect0;
        return false;
    }
    ET_Point hi = ET_Point::Min(origin + extent, s.origin + s.extent);
    origin = ET_Point::Max(origin, s.origin);
    extent = hi - origin;
    return extent.x > 0 && extent.y > 0;
}

ET_Rectangle ET_Rectangle::Intersection(const ET_Rectangle& r, const ET_Rectangle& s) {
    ET_Rectangle t = r;
    t.Clip(s);
    return t;
}

// out needs room for four pieces, written in this order: a top strip at full width, left and right
// strips at the overlap's height, and a bottom strip at full width; empty pieces are skipped. For
// r (0,0,10,10) and s (2,3,4,4) this gives (0,0,10,3), (0,3,2,4), (6,3,4,4) and (0,7,10,3).
int ET_Rectangle::Split(ET_Rectangle* out, const ET_Rectangle& r, const ET_Rectangle& s) {
    ET_Rectangle t = Intersection(r, s);
    int n = 0;
    auto add = [&](const ET_Rectangle& c) {
        if (!c.IsEmpty()) out[n++] = c;
    };
    if (t.IsEmpty()) {
        add(r);
        return n;
    }
    const int rx = r.origin.x, ry = r.origin.y, rw = r.extent.x, rh = r.extent.y;
    const int tx = t.origin.x, ty = t.origin.y, tw = t.extent.x, th = t.extent.y;
    add(ET_Rectangle(rx, ry, rw, ty - ry));
    add(ET_Rectangle(rx, ty, tx - rx, th));
    add(ET_Rectangle(tx + tw, ty, rx + rw - tx - tw, th));
    add(ET_Rectangle(rx, ty + th, rw, ry + rh - ty - th));
    return n;
}

// The parts of r outside the common area come first, then those of s, so out needs room for eight.
int ET_Rectangle::Difference(ET_Rectangle* out, const ET_Rectangle& r, const ET_Rectangle& s) {
    ET_Rectangle t = Intersection(r, s);
    int n = Split(out, r, t);
    return n + Split(out + n, s, t);
}

// Besides returning the box, each point is rewritten relative to the box's top-left corner, into
// out or in place when out is null. For example, (3,4) and (7,1) give the box (3,1,5,4) and the
// points (0,3) and (4,0).
ET_Rectangle ET_Rectangle::BoundingBox(int count, ET_Point* points, ET_Point* out) {
    if (count < 1 || points == nullptr) return gRect0;
    ET_Point lo = points[0], hi = points[0];
    for (int i = 1; i < count; i++) {
        lo = ET_Point::Min(lo, points[i]);
        hi = ET_Point::Max(hi, points[i]);
    }
    ET_Point* to = out ? out : points;
    for (int i = 0; i < count; i++) to[i] = points[i] - lo;
    return ET_Rectangle(lo, hi - lo + ET_Point(1));
}

// Arcs of 270 degrees or more return the whole rectangle. Otherwise the box starts from the centre
// and the start point. It is pushed out to an edge for each start + i, with i from 1 to ext - 2,
// that equals 0 (top), 90 (right), 180 (bottom) or 270 (left). Finally it takes in the end point.
ET_Rectangle ET_Rectangle::ArcBoundingBox(int start, int ext) const {
    if (ext >= 270) return *this;
    ET_Point c = Center();
    ET_Point p = AngleToPoint(start);
    ET_Point lo = ET_Point::Min(c, p), hi = ET_Point::Max(c, p);
    for (int i = 1; i <= ext - 2; i++) {
        switch (start + i) {
        case 0: lo.y = origin.y; break;
        case 90: hi.x = origin.x + extent.x; break;
        case 180: hi.y = origin.y + extent.y; break;
        case 270: lo.x = origin.x; break;
        default: break;
        }
    }
    ET_Point q = AngleToPoint(start + ext);
    hi = ET_Point::Max(hi, q);
    lo = ET_Point::Min(lo, q);
    return NormRect(lo, hi);
}

ET_Rectangle ET_Rectangle::Inset(const ET_Point& d) const {
    return ET_Rectangle(origin.x + d.x, origin.y + d.y, extent.x - 2 * d.x, extent.y - 2 * d.y);
}

ET_Rectangle ET_Rectangle::Expand(const ET_Point& d) const {
    return ET_Rectangle(origin.x - d.x, origin.y - d.y, extent.x + 2 * d.x, extent.y + 2 * d.y);
}

// Unlike ContainsPoint, the far edge itself is allowed: in (0,0,10,10), the point (15,-3) becomes
// (10,0).
ET_Point ET_Rectangle::Constrain(const ET_Point& p) const {
    return ET_Point(Limit(p.x, origin.x, origin.x + extent.x), Limit(p.y, origin.y, origin.y + extent.y));
}

// Returns the delta that keeps s inside this rectangle. The upper limit is applied first, so the
// origin wins when s is larger. In (0,0,100,100), s at (90,10) with size 20 and delta (5,0) gets
// (-10,0).
ET_Point ET_Rectangle::ConstrainMove(const ET_Rectangle& s, const ET_Point& delta) const {
    ET_Point np = s.origin + delta;
    np = ET_Point::Min(np, origin + extent - s.extent);
    np = ET_Point::Max(np, origin);
    return np - s.origin;
}

// For each axis the amount is 0 when s lies strictly inside. Otherwise it is slo - lo, replaced by
// shi - hi when s ends within the view. A view of 0..99 and s at 120..129 give 120.
ET_Point ET_Rectangle::AmountToSee(const ET_Rectangle& s) const {
    ET_Point amount;
    for (bool vertical : {false, true}) {
        int lo = origin[vertical], hi = lo + extent[vertical] - 1;
        int slo = s.origin[vertical], shi = slo + s.extent[vertical] - 1;
        int a = 0;
        if (!(lo < slo && shi < hi)) {
            if (slo >= lo) a = slo - lo;
            if (shi <= hi) a = shi - hi;
        }
        amount[vertical] = a;
    }
    return amount;
}

int ET_Rectangle::PointToAngle(const ET_Point& p) const {
    int dx = p.x - extent.x / 2 - origin.x;
    int dy = p.y - extent.y / 2 - origin.y;
    return int(::Angle(dy * extent.x, dx * extent.y));
}

ET_Point ET_Rectangle::OvalAngleToPoint(int angle) const {
    return Center() + ET_Point::PolarToPoint(double(angle), double(extent.x / 2), double(extent.y / 2));
}

// Projects onto the rectangle's edge rather than the oval. At 45 degrees, with s and k as the
// comment gives them, a 100 by 100 box yields dx 100 and dy 0, that is (origin.x + 100, origin.y).
ET_Point ET_Rectangle::AngleToPoint(int angle) const {
    double s, k;   // -cos a and sin a, exact on the axes
    AngleDirection(double(angle), &s, &k);
    const int w = extent.x, h = extent.y;
    int dx, dy;
    if (s == 0)
        dx = k >= 0 ? w : 0;
    else
        dx = Limit(int(w * (k / Abs(s) + 1) / 2), 0, w);
    if (k == 0)
        dy = s >= 0 ? h : 0;
    else
        dy = Limit(int(h * (s / Abs(k) + 1) / 2), 0, h);
    return ET_Point(origin.x + dx, origin.y + dy);
}

// Adding 22 centres each of the eight 45-degree sectors on its direction: 68 gives 2, and 338
// gives 360 / 45 = 8, which wraps to 0.
int ET_Rectangle::PointToDirection(const ET_Point& p) const { return ((PointToAngle(p) + 22) / 45) % 8; }

ET_Point ET_Rectangle::DirectionToPoint(int direction) const { return AngleToPoint((direction % 8) * 45); }

const char* ET_Rectangle::AsString() const {
    return foundation::form("x: %d y: %d w: %d h: %d", origin.x, origin.y, extent.x, extent.y);
}

OStream& operator<<(OStream& os, const ET_Rectangle& r) { return os << r.origin << r.extent; }

IStream& operator>>(IStream& is, ET_Rectangle& r) { return is >> r.origin >> r.extent; }
