// Integer geometry: points, metrics and rectangles, their texts and streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassManager.h"
#include "Metric.h"
#include "Rectangle.h"
#include "streams/stream_test_util.h"

namespace {

using streams_test::TextInput;
using streams_test::Written;

TEST(Point, ArithmeticAndOrdering) {
    // Float coordinates truncate toward zero, so 2.7 gives 2 and -2.7 gives -2.
    EXPECT_EQ(ET_Point(2.7f, -2.7f), ET_Point(2, -2));
    EXPECT_EQ(ET_Point(-7, 7) / ET_Point(2, 2), ET_Point(-3, 3));
    // Half truncates like the division above, giving -3 for -7. HalfFloor rounds down instead,
    // giving -4.
    EXPECT_EQ(ET_Point::Half(ET_Point(-7, 7)), ET_Point(-3, 3));
    EXPECT_EQ(ET_Point::HalfFloor(ET_Point(-7, 7)), ET_Point(-4, 3));
    // Both < and >= compare per component and hold only when both coordinates satisfy them. That
    // is why (1,7) is neither < nor >= (2,6).
    EXPECT_TRUE(ET_Point(1, 5) < ET_Point(2, 6));
    EXPECT_FALSE(ET_Point(1, 7) < ET_Point(2, 6));
    EXPECT_FALSE(ET_Point(1, 7) >= ET_Point(2, 6));
    // Range clamps each coordinate into [0,10] on its own.
    EXPECT_EQ(ET_Point::Range(0, 10, ET_Point(-3, 12)), ET_Point(0, 10));
    EXPECT_EQ(ET_Point::Sign(ET_Point(-3, 0)), ET_Point(-1, 0));
    // In this call a zero in the divisor's y gives 0 in that coordinate. The x scaling, 10 by 1/4,
    // comes out as 3, and the float overload likewise turns 2.5 into 3.
    EXPECT_EQ(ET_Point::Scale(ET_Point(10, 3), ET_Point(1, 1), ET_Point(4, 0)), ET_Point(3, 0));
    EXPECT_EQ(ET_Point::Scale(ET_Point(10, 3), 0.25f, 2.0f), ET_Point(3, 6));
    ET_Point p(1, 2);
    // Indexing with true selects the y coordinate.
    p[true] = 9;
    EXPECT_EQ(p, ET_Point(1, 9));
    EXPECT_EQ((p += ET_Point(1, 1)), ET_Point(2, 10));
}

TEST(Point, LengthAnglesAndPolar) {
    EXPECT_EQ(ET_Point::Length(ET_Point(3, 4)), 5);
    struct Case {
        ET_Point p;
        float angle;
    };
    // Angles start at 0 for (0,-1) and grow toward +x: (1,0) is 90 and (-1,0) is 270.
    for (const Case& c : std::vector<Case>{{{1, 0}, 90}, {{0, -1}, 0}, {{0, 1}, 180}, {{-1, 0}, 270}, {{1, -1}, 45}})
        EXPECT_FLOAT_EQ(ET_Point::Angle(c.p), c.angle) << c.p.AsString();
    // Exact on the axes; + 0.5 and truncation toward zero pull negatives in by one.
    EXPECT_EQ(ET_Point::PolarToPoint(0.0, 10.0, 20.0), ET_Point(0, -19));
    // The first radius, 10, is applied along x and the second, 20, along y.
    EXPECT_EQ(ET_Point::PolarToPoint(90.0, 10.0, 20.0), ET_Point(10, 0));
    EXPECT_EQ(ET_Point::PolarToPoint(180.0, 10.0, 20.0), ET_Point(0, 20));
    EXPECT_EQ(ET_Point::PolarToPoint(270.0, 10.0, 20.0), ET_Point(-9, 0));
}

TEST(Metric, CombiningAndText) {
    ET_Metric a(10, 12, 9), b(20, 8, 5);
    // HCat adds the two widths and the gap (10+20+2 = 32) and keeps the larger height and base.
    // VCat takes the larger width and stacks the heights: 12+8+2 = 22, with the base equal to the
    // full height.
    EXPECT_EQ(ET_Metric::HCat(a, b, 2), ET_Metric(32, 12, 9));
    EXPECT_EQ(ET_Metric::VCat(a, b, 2), ET_Metric(20, 22, 22));
    // Direction 1 stacks vertically, and the last argument, 3, is the gap used: 12+8+3 = 23.
    EXPECT_EQ(ET_Metric::Cat(1, a, b, 2, 3), ET_Metric(20, 23, 23));
    EXPECT_EQ(ET_Metric::Min(a, b), ET_Metric(10, 8, 5));
    EXPECT_EQ(ET_Metric::Max(a, b), ET_Metric(20, 12, 9));
    ET_Metric m = a;
    // Merge keeps the larger base (9) and the larger part below it. For (5,20,4) that part is 16,
    // so the height becomes 9+16 = 25; the width stays the larger one, 10.
    EXPECT_EQ(m.Merge(ET_Metric(5, 20, 4)), ET_Metric(10, 25, 9));
    m = a;
    // Direction 0 joins horizontally using the point's x as the gap: 10+20+1 = 31.
    EXPECT_EQ(m.Cat(0, b, ET_Point(1, 1)), ET_Metric(31, 12, 9));
    // Inset takes twice the inset off the width and height, but only one y inset off the base: 9-2
    // = 7.
    EXPECT_EQ(ET_Metric(10, 12, 9).Inset(ET_Point(1, 2)), ET_Metric(8, 8, 7));
    // Built from a point, the base equals the height.
    EXPECT_EQ(ET_Metric(ET_Point(4, 6)), ET_Metric(4, 6, 6));
    EXPECT_STREQ(a.AsString(), "w: 10  h: 12  b: 9");
}

// Clip reports whether a non-empty area is left. For disjoint rectangles it stores the start at
// the later corner and a negative extent, which is why (20,20,-10,-10) results.
TEST(Rectangle, ClipSplitAndContainment) {
    ET_Rectangle r(0, 0, 10, 10);
    ET_Rectangle c = r;
    EXPECT_TRUE(c.Clip(ET_Rectangle(5, 5, 10, 10)));
    EXPECT_EQ(c, ET_Rectangle(5, 5, 5, 5));
    c = r;
    EXPECT_FALSE(c.Clip(ET_Rectangle(20, 20, 5, 5)));
    EXPECT_EQ(c, ET_Rectangle(20, 20, -10, -10));
    c = r;
    // A zero-width clip rectangle resets the receiver to gRect0.
    EXPECT_FALSE(c.Clip(ET_Rectangle(3, 3, 0, 4)));
    EXPECT_EQ(c, gRect0);
    c = ET_Rectangle(1, 1, 0, 5);
    // An already empty receiver is left unchanged and reports false.
    EXPECT_FALSE(c.Clip(r));
    EXPECT_EQ(c, ET_Rectangle(1, 1, 0, 5));

    ET_Rectangle out[8];
    // The area outside the hole is split into a full-width band above it, the parts to its left
    // and right, and a full-width band below it.
    ASSERT_EQ(ET_Rectangle::Split(out, r, ET_Rectangle(2, 2, 3, 3)), 4);
    EXPECT_EQ(out[0], ET_Rectangle(0, 0, 10, 2));
    EXPECT_EQ(out[1], ET_Rectangle(0, 2, 2, 3));
    EXPECT_EQ(out[2], ET_Rectangle(5, 2, 5, 3));
    EXPECT_EQ(out[3], ET_Rectangle(0, 5, 10, 5));
    // A hole that misses the rectangle returns it whole, and one that covers it returns nothing.
    ASSERT_EQ(ET_Rectangle::Split(out, r, ET_Rectangle(20, 0, 3, 3)), 1);
    EXPECT_EQ(out[0], r);
    EXPECT_EQ(ET_Rectangle::Split(out, r, ET_Rectangle(-1, -1, 12, 12)), 0);
    // Two overlapping squares: each one's part outside the other.
    ASSERT_EQ(ET_Rectangle::Difference(out, r, ET_Rectangle(5, 0, 10, 10)), 2);
    EXPECT_EQ(out[0], ET_Rectangle(0, 0, 5, 10));
    EXPECT_EQ(out[1], ET_Rectangle(10, 0, 5, 10));

    EXPECT_TRUE(r.ContainsPoint(ET_Point(9, 9)));
    // The right edge is exclusive: x = 10 lies outside a width of 10, and a rectangle that only
    // touches the edge does not intersect.
    EXPECT_FALSE(r.ContainsPoint(ET_Point(10, 9)));
    EXPECT_TRUE(r.ContainsRect(ET_Rectangle(0, 0, 10, 10)));
    EXPECT_FALSE(r.Intersects(ET_Rectangle(10, 0, 5, 5)));
    // An empty or negative-extent rectangle on either side is ignored by Union.
    EXPECT_EQ(ET_Rectangle::Union(r, ET_Rectangle(20, 20, 0, 0)), r);
    EXPECT_EQ(ET_Rectangle::Union(ET_Rectangle(5, 5, -1, 2), r), r);
    EXPECT_EQ(ET_Rectangle::Union(r, ET_Rectangle(-5, 2, 2, 20)), ET_Rectangle(-5, 0, 15, 22));
    // The test uses the circle inscribed in the 20 by 20 square, centred at (10,10) with radius
    // 10. A corner square at (0,0,4,4) pokes outside that circle.
    EXPECT_TRUE(ET_Rectangle(0, 0, 20, 20).CircleContainsRect(ET_Rectangle(8, 8, 4, 4)));
    EXPECT_FALSE(ET_Rectangle(0, 0, 20, 20).CircleContainsRect(ET_Rectangle(0, 0, 4, 4)));
    // The two points are inclusive corners, so x from 2 to 5 gives width 4 and y from 1 to 3 gives
    // height 3.
    EXPECT_EQ(ET_Rectangle::NormRect(ET_Point(5, 1), ET_Point(2, 3)), ET_Rectangle(2, 1, 4, 3));
}

TEST(Rectangle, PointsAnglesAndDirections) {
    ET_Rectangle r(0, 0, 100, 50);
    EXPECT_EQ(r.Center(), ET_Point(50, 25));
    // BottomRight is the last pixel inside the rectangle, whereas AngleToPoint below reaches the
    // exclusive corner (100,0).
    EXPECT_EQ(r.BottomRight(), ET_Point(99, 49));
    // Direction 0 is the top, 2 the right, 4 the bottom and 6 the left, with odd values between
    // them.
    EXPECT_EQ(r.PointToDirection(ET_Point(50, 0)), 0);
    EXPECT_EQ(r.PointToDirection(ET_Point(99, 25)), 2);
    EXPECT_EQ(r.PointToDirection(ET_Point(50, 49)), 4);
    EXPECT_EQ(r.PointToDirection(ET_Point(0, 25)), 6);
    EXPECT_EQ(r.PointToDirection(ET_Point(100, 0)), 1);   // the oval acts as a circle
    EXPECT_EQ(r.AngleToPoint(0), ET_Point(50, 0));
    EXPECT_EQ(r.AngleToPoint(45), ET_Point(100, 0));
    EXPECT_EQ(r.AngleToPoint(90), ET_Point(100, 25));
    EXPECT_EQ(r.AngleToPoint(180), ET_Point(50, 50));
    EXPECT_EQ(r.AngleToPoint(225), ET_Point(0, 50));
    // Direction 11 lands on the bottom-right corner.
    EXPECT_EQ(r.DirectionToPoint(11), ET_Point(100, 50));
    EXPECT_EQ(r.OvalAngleToPoint(90), ET_Point(100, 25));
    // A quarter arc from 0 to 90 reaches from the top centre to the right centre.
    EXPECT_EQ(r.ArcBoundingBox(0, 90), ET_Rectangle(50, 0, 51, 26));
    EXPECT_EQ(r.ArcBoundingBox(0, 300), r);

    // Constrain clamps into [0,100] by [0,50], so both limits are reachable.
    EXPECT_EQ(r.Constrain(ET_Point(200, -5)), ET_Point(100, 0));
    // The move is cut short so the 5 by 5 rectangle stays inside: x may grow only to 95, a move of
    // 5, and y may fall only to 0, a move of -40.
    EXPECT_EQ(r.ConstrainMove(ET_Rectangle(90, 40, 5, 5), ET_Point(10, -50)), ET_Point(5, -40));
    // A rectangle already fully visible needs no scrolling, so the amount is zero.
    EXPECT_EQ(r.AmountToSee(ET_Rectangle(10, 10, 5, 5)), ET_Point(0, 0));
    EXPECT_EQ(r.AmountToSee(ET_Rectangle(95, 45, 10, 10)), ET_Point(95, 45));
    EXPECT_EQ(r.AmountToSee(ET_Rectangle(-10, 0, 20, 5)), ET_Point(-90, -45));

    ET_Point pts[3] = {{5, 7}, {2, 9}, {4, 4}};
    ET_Point rel[3];
    // The bounds run from (2,4) to (5,9) inclusive, giving 4 by 6. Each point's offset from (2,4)
    // goes into rel, and the input points are left as they were.
    EXPECT_EQ(ET_Rectangle::BoundingBox(3, pts, rel), ET_Rectangle(2, 4, 4, 6));
    EXPECT_EQ(rel[0], ET_Point(3, 3));
    EXPECT_EQ(pts[0], ET_Point(5, 7));
    EXPECT_EQ(ET_Rectangle::BoundingBox(0, pts), gRect0);
}

TEST(Geometry, TextsStreamsAndDescriptors) {
    EXPECT_STREQ(ET_Point(-1, 2).AsString(), "x: -1 y: 2");
    EXPECT_STREQ(ET_Rectangle(1, 2, 3, 4).AsString(), "x: 1 y: 2 w: 3 h: 4");
    // Each integer is written followed by a space. The metric's base appears after two spaces, and
    // reading back still parses the values in order.
    EXPECT_EQ(Written([](OStream& os) { os << ET_Rectangle(1, -2, 3, 4); }), "1 -2 3 4 ");
    EXPECT_EQ(Written([](OStream& os) { os << ET_Metric(10, 12, 9); }), "10 12  9 ");
    TextInput in("1 -2 3 4 10 12 9 7 8");
    ET_Rectangle r;
    ET_Metric m;
    ET_Point p;
    *in >> r >> m >> p;
    EXPECT_TRUE(in->Good());
    EXPECT_EQ(r, ET_Rectangle(1, -2, 3, 4));
    EXPECT_EQ(m, ET_Metric(10, 12, 9));
    EXPECT_EQ(p, ET_Point(7, 8));

    struct Case {
        ET_Class* type;
        const char* name;
        int size;
    };
    // The sizes are two, three and four 4-byte integers. The class manager hands back the very
    // same descriptor pointer.
    for (const Case& c : std::vector<Case>{{ET_Point::Type(), "Point", 8},
                                           {ET_Metric::Type(), "Metric", 12},
                                           {ET_Rectangle::Type(), "Rectangle", 16}}) {
        EXPECT_STREQ(c.type->Name(), c.name);
        EXPECT_EQ(c.type->Size(), c.size);
        EXPECT_EQ(ET_ClassManager::Instance()->Find(c.name), c.type);
    }
    char text[64];
    ET_Metric value(1, 2, 3);
    // With isPointer false, the metric describer writes the same text as AsString.
    ET_Metric::Type()->DescribeInstance(text, sizeof text, &value, 0, false);
    EXPECT_STREQ(text, "w: 1  h: 2  b: 3");
}

}  // namespace
