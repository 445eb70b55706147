// Regions: band arrays of the set operations, a pixel-by-pixel comparison with
// a bitmap, sharing, streams (well-formed and malformed), iteration and
// RectList.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Region.h"
#include "streams/stream_test_util.h"

namespace {

using streams_test::TextInput;
using streams_test::Written;

// Copies a region's band array, Size() ints from Bands(), into a vector that can be compared
// whole; this copy is what the cases below check.
std::vector<int> BandsOf(const ET_Region& r) { return std::vector<int>(r.Bands(), r.Bands() + r.Size()); }

// Each band is a count n, then its top y, then n−1 x values that pair into half-open spans. A
// count of 1 (a y alone) closes the region at that bottom row, and a 0 ends the array. For
// example, rectangle (0,0,10,10) is 3,0,0,10 then 1,10 then 0, which is seven ints.
TEST(Region, BandArraysOfTheSetOperations) {
    ET_Region a(ET_Rectangle(0, 0, 10, 10)), b(ET_Rectangle(5, 0, 10, 10)), below(ET_Rectangle(0, 10, 10, 10));
    struct Case {
        const char* name;
        ET_Region result;
        // Expected band array, in the layout that BandsOf returns.
        std::vector<int> bands;
    };
    const std::vector<Case> cases = {
        {"rectangle", a, {3, 0, 0, 10, 1, 10, 0}},
        {"union", ET_Region::Union(a, b), {3, 0, 0, 15, 1, 10, 0}},
        {"intersection", ET_Region::Intersection(a, b), {3, 0, 5, 10, 1, 10, 0}},
        {"difference", ET_Region::Difference(a, b), {3, 0, 0, 5, 1, 10, 0}},
        {"b minus a", ET_Region::Combine(a, b, 2), {3, 0, 10, 15, 1, 10, 0}},
        {"xor", ET_Region::Xor(a, b), {5, 0, 0, 5, 10, 15, 1, 10, 0}},
        {"equal band dropped", ET_Region::Union(a, below), {3, 0, 0, 10, 1, 20, 0}},
        {"touching spans join", ET_Region::Union(a, ET_Region(ET_Rectangle(10, 0, 5, 10))), {3, 0, 0, 15, 1, 10, 0}},
        {"gap", ET_Region::Union(ET_Region(ET_Rectangle(0, 0, 2, 2)), ET_Region(ET_Rectangle(4, 1, 2, 2))),
         {3, 0, 0, 2, 5, 1, 0, 2, 4, 6, 3, 2, 4, 6, 1, 3, 0}},
    };
    // The "gap" case shows three bands, because rows 0, 1 and 2 cover different x spans. Row 1 is
    // 5,1,0,2,4,6, which holds spans 0–2 and 4–6. The "equal band dropped" case shows that stacked
    // bands with identical spans become one band reaching y=20.
    for (const Case& c : cases) EXPECT_EQ(BandsOf(c.result), c.bands) << c.name;
    EXPECT_EQ(a.Size(), 7);
    EXPECT_EQ(ET_Region::Union(a, b).BoundingBox(), ET_Rectangle(0, 0, 15, 10));

    // The two operands are disjoint, so the intersection has no area. The region is empty, its
    // bounding box is empty and it yields no rectangles.
    ET_Region apart = ET_Region::Intersection(a, ET_Region(ET_Rectangle(20, 20, 5, 5)));
    EXPECT_TRUE(apart.IsEmpty());
    EXPECT_TRUE(apart.BoundingBox().IsEmpty());
    EXPECT_EQ(apart.RectCount(), 0);
}

TEST(Region, EmptyOperandsShareTheOtherRepresentation) {
    ET_Region a(ET_Rectangle(0, 0, 10, 10)), empty;
    // Records the count first, so that the increase can be checked against a baseline.
    int before = a.Rep()->RefCount();
    // A union with an empty operand returns a's own representation, not a copy, so the reference
    // count rises by exactly the one handle u.
    ET_Region u = ET_Region::Union(a, empty);
    EXPECT_EQ(u.Rep(), a.Rep());
    EXPECT_EQ(a.Rep()->RefCount(), before + 1);
    EXPECT_EQ(ET_Region::Union(empty, a).Rep(), a.Rep());
    EXPECT_EQ(ET_Region::Difference(a, empty).Rep(), a.Rep());
    // Combine(x, y, 2) is y minus x, as in the first test. With x empty, the result is all of a,
    // and a's representation is shared.
    EXPECT_EQ(ET_Region::Combine(empty, a, 2).Rep(), a.Rep());
    EXPECT_EQ(ET_Region::Combine(empty, a, 4).Rep(), a.Rep());
    // An intersection with an empty operand does not reuse a's representation, even though the
    // result is empty.
    EXPECT_NE(ET_Region::Intersection(a, empty).Rep(), a.Rep());
    EXPECT_TRUE(ET_Region::Union(empty, empty).IsEmpty());
    EXPECT_EQ(ET_Region(), ET_Region());
    EXPECT_NE(a, empty);
    EXPECT_EQ(a, ET_Region(ET_Rectangle(0, 0, 10, 10)));
}

TEST(Region, ContainsPointExcludesGapsAndFarEdges) {
    ET_Region r = ET_Region::Union(ET_Region(ET_Rectangle(0, 0, 3, 5)), ET_Region(ET_Rectangle(6, 0, 3, 5)));
    EXPECT_TRUE(r.ContainsPoint(ET_Point(0, 0)));
    EXPECT_TRUE(r.ContainsPoint(ET_Point(8, 4)));
    EXPECT_FALSE(r.ContainsPoint(ET_Point(4, 2)));   // between the spans
    // Spans and bands are half-open, so x2 and the bottom row fall outside, as with rectangles.
    EXPECT_FALSE(r.ContainsPoint(ET_Point(3, 2)));   // on a span's x2
    EXPECT_FALSE(r.ContainsPoint(ET_Point(2, 5)));   // on the bottom
    EXPECT_FALSE(r.ContainsPoint(ET_Point(-1, 0)));
}

// Random rectangle sets on a small grid, combined every way, against a bitmap.
TEST(Region, RandomSetsAgreeWithABitmap) {
    constexpr int kGrid = 40;
    using Bitmap = std::vector<bool>;
    // A fixed seed makes every failure repeat with the same rectangles.
    std::mt19937 rng(1234);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    auto randomSet = [&](ET_Region* region, Bitmap* bits) {
        *region = ET_Region();
        bits->assign(kGrid * kGrid, false);
        for (int k = pick(0, 6); k > 0; k--) {
            int x = pick(0, kGrid - 1), y = pick(0, kGrid - 1);
            // Widths and heights may come out as −2 to 0, which gives empty rectangles. The bitmap
            // loops then set nothing, and the union must add nothing. The min keeps every
            // rectangle inside the grid.
            ET_Rectangle r(x, y, std::min(pick(-2, 15), kGrid - x), std::min(pick(-2, 15), kGrid - y));
            *region = ET_Region::Union(*region, ET_Region(r));
            // Fills the bitmap directly, pixel by pixel, as an independent reference for the
            // region code.
            for (int y = r.origin.y; y < r.origin.y + r.extent.y && y < kGrid; y++)
                for (int x = r.origin.x; x < r.origin.x + r.extent.x && x < kGrid; x++) (*bits)[std::size_t(y * kGrid + x)] = true;
        }
    };
    for (int round = 0; round < 80; round++) {
        ET_Region a, b;
        Bitmap ba, bb;
        randomSet(&a, &ba);
        randomSet(&b, &bb);
        struct Op {
            const char* name;
            ET_Region result;
            bool (*pixel)(bool, bool);
        };
        // Each operation is paired with its truth table per pixel. "b minus a" uses Combine mode
        // 2, as in the band test.
        const std::vector<Op> ops = {
            {"union", ET_Region::Union(a, b), [](bool p, bool q) { return p || q; }},
            {"intersection", ET_Region::Intersection(a, b), [](bool p, bool q) { return p && q; }},
            {"difference", ET_Region::Difference(a, b), [](bool p, bool q) { return p && !q; }},
            {"b minus a", ET_Region::Combine(a, b, 2), [](bool p, bool q) { return q && !p; }},
            {"xor", ET_Region::Xor(a, b), [](bool p, bool q) { return p != q; }},
        };
        for (const Op& op : ops) {
            // Counts how many returned rectangles cover each pixel. A count above 1 would mean
            // that ToRects produced overlapping rectangles.
            std::vector<int> covered(kGrid * kGrid, 0);
            // ToRects writes its rectangles into caller storage sized by RectCount. The assertion
            // checks that the two agree.
            std::vector<ET_Rectangle> rects(std::size_t(op.result.RectCount()));
            int n = op.result.ToRects(rects.data());
            ASSERT_EQ(n, int(rects.size()));
            for (const ET_Rectangle& r : rects) {
                ASSERT_TRUE(ET_Rectangle(0, 0, kGrid, kGrid).ContainsRect(r)) << r.AsString();
                for (int y = r.origin.y; y < r.origin.y + r.extent.y; y++)
                    for (int x = r.origin.x; x < r.origin.x + r.extent.x; x++)
                        covered[std::size_t(y * kGrid + x)]++;
            }
            // Also probes a one-pixel frame outside the grid, where every operation must report no
            // point.
            for (int y = -1; y <= kGrid; y++)
                for (int x = -1; x <= kGrid; x++) {
                    bool inside = x >= 0 && y >= 0 && x < kGrid && y < kGrid;
                    // For frame pixels this index wraps or points out of range. It is never read
                    // there, because the inside test short-circuits first.
                    std::size_t i = std::size_t(y * kGrid + x);
                    bool expected = inside && op.pixel(ba[i], bb[i]);
                    ASSERT_EQ(op.result.ContainsPoint(ET_Point(x, y)), expected)
                        << op.name << " round " << round << " at " << x << "," << y;
                    if (inside) {
                        // Each covered pixel must lie in exactly one rectangle, and each uncovered
                        // pixel in none.
                        ASSERT_EQ(covered[i], expected ? 1 : 0) << op.name << " at " << x << "," << y;
                    }
                }
            // Bounding box: exactly the covered pixels' box.
            ET_Rectangle box;
            for (const ET_Rectangle& r : rects) box.Merge(r);
            EXPECT_EQ(op.result.BoundingBox(), box) << op.name;
        }
    }
}

// Operands of some 48,000 ints each: the sweep's scratch must not be their product.
TEST(Region, LargeOperands) {
    // Builds 8000 stripes, one row high, at rows 0, 2, 4 and so on. Each stripe is a span band
    // followed by a bottom band on the next row, which is 6 ints per stripe plus the final 0,
    // giving 48,001 ints.
    auto stripes = [](int offset) {
        std::vector<int> ints;
        for (int k = 0; k < 8000; k++) {
            int y = 2 * k;
            ints.insert(ints.end(), {3, y, offset, offset + 10, 1, y + 1});
        }
        ints.push_back(0);
        return ET_Region(ints.data(), int(ints.size()));
    };
    ET_Region a = stripes(0), b = stripes(5);
    ASSERT_GT(a.Size(), 46000);
    ET_Region u = ET_Region::Union(a, b);
    // Row 15998 is the last stripe, k=7999, and the union spans x 0–15. Row 15999 is the bottom
    // band that follows it.
    EXPECT_TRUE(u.ContainsPoint(ET_Point(14, 15998)));
    EXPECT_FALSE(u.ContainsPoint(ET_Point(14, 15999)));
    // Offsets 0 and 5 overlap on every stripe, so each union row is one span 0–15 and one
    // rectangle per stripe.
    EXPECT_EQ(u.RectCount(), 8000);
    // The overlap is x 5–10 on every stripe, so the box runs from row 0 to row 15998 inclusive, a
    // height of 15999.
    EXPECT_EQ(ET_Region::Intersection(a, b).BoundingBox(), ET_Rectangle(5, 0, 5, 15999));
}

TEST(Region, StreamRoundTripAndMalformedInput) {
    ET_Region r = ET_Region::Union(ET_Region(ET_Rectangle(0, 0, 2, 2)), ET_Region(ET_Rectangle(4, 1, 2, 2)));
    std::string text = Written([&](OStream& os) { os << r; });
    // The stream holds the int count, 17, followed by the band array itself, as in the "gap" case.
    EXPECT_EQ(text, "17 3 0 0 2 5 1 0 2 4 6 \n3 2 4 6 1 3 0 \n");
    TextInput in(text);
    ET_Region back;
    *in >> back;
    EXPECT_FALSE(in->Fail());
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.BoundingBox(), r.BoundingBox());
    EXPECT_EQ(Written([](OStream& os) { os << ET_Region(); }), "0 \n");

    // Input never changes the representation other handles share.
    ET_Region shared(ET_Rectangle(1, 1, 1, 1));
    // The copy starts out sharing the representation of shared, so reading into it has to leave
    // shared's rectangle alone.
    ET_Region copy = shared;
    TextInput again(text);
    *again >> copy;
    EXPECT_EQ(shared, ET_Region(ET_Rectangle(1, 1, 1, 1)));
    EXPECT_EQ(copy, r);

    const std::vector<std::string> bad = {
        "-3 ",
        "7 3 0 0 10 1 10 ",            // ends early
        "7 3 0 0 10 1 10 5 ",          // no closing 0
        "7 2 0 0 10 1 10 0 ",          // even count
        "7 3 0 10 0 1 10 0 ",          // x values descending
        "7 3 5 0 10 1 5 0 ",           // rows not ascending
        "7 3 0 0 10 3 10 0 ",          // the last band has spans
        "5 9 0 0 10 0 ",               // a count past the end
        "3 0 0 0 ",
        "1 0 ",                        // no band at all
        "99999999999 3 ",              // absurd size
        "2000000000 3 0 0 10 1 10 0 ", // more ints announced than arrive
    };
    // Every malformed body must set the stream's fail state and leave the target empty with size
    // 0.
    for (const std::string& body : bad) {
        TextInput input(body);
        // The target starts out non-empty, which shows that a failed read clears the target and
        // does not just leave it as it was.
        ET_Region target(ET_Rectangle(0, 0, 1, 1));
        *input >> target;
        EXPECT_TRUE(input->Fail()) << body;
        EXPECT_TRUE(target.IsEmpty()) << body;
        EXPECT_EQ(target.Size(), 0) << body;
        EXPECT_FALSE(target.ContainsPoint(ET_Point(0, 0))) << body;
    }
    // Three ints: one bottom-only band at y=4, then the 0. This is well formed but encloses no
    // area.
    TextInput emptyBands("3 1 4 0 ");
    ET_Region onlyBottom;
    *emptyBands >> onlyBottom;
    EXPECT_FALSE(emptyBands->Fail());
    EXPECT_TRUE(onlyBottom.IsEmpty());
}

TEST(Region, IteratorAndDescriptor) {
    ET_Region r = ET_Region::Union(ET_Region(ET_Rectangle(0, 0, 2, 2)), ET_Region(ET_Rectangle(4, 1, 2, 2)));
    RegionIter it(r);
    std::vector<ET_Rectangle> seen;
    ET_Rectangle next;
    while (it.Next(&next)) seen.push_back(next);
    const std::vector<ET_Rectangle> expected = {{0, 0, 2, 1}, {0, 1, 2, 1}, {4, 1, 2, 1}, {4, 2, 2, 1}};
    EXPECT_EQ(seen, expected);
    RegionIter none{ET_Region()};
    EXPECT_FALSE(none.Next(&next));

    EXPECT_STREQ(ET_Region::Type()->Name(), "Region");
    EXPECT_EQ(ET_Region::Type()->Size(), 4);
    char text[16];
    // The description of an instance is its int count, 17, which is the same number the stream
    // writes first.
    ET_Region::Type()->DescribeInstance(text, sizeof text, &r, 0, false);
    EXPECT_STREQ(text, "17");
}

TEST(RectList, MergesAndBoundsItsRectangles) {
    RectList list;
    EXPECT_EQ(list.At(0), nullptr);
    list.Add(ET_Rectangle(0, 0, 5, 5));
    // A rectangle already inside a listed rectangle is dropped, and one that overlaps a listed
    // rectangle is merged into it.
    list.Add(ET_Rectangle(1, 1, 2, 2));       // inside: nothing
    EXPECT_EQ(list.Count(), 1);
    list.Add(ET_Rectangle(4, 4, 4, 4));       // overlaps: merged in place
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(*list.At(0), ET_Rectangle(0, 0, 8, 8));
    // Merging (−1,−1,20,20) leaves one rectangle covering everything.
    list.Add(ET_Rectangle(-1, -1, 20, 20));   // covers everything: alone
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.BoundingBox(), ET_Rectangle(-1, -1, 20, 20));

    RectList* many = new RectList();
    // The list holds at most 20 entries. The 21st rectangle, (200,0,5,5), is merged into the last
    // entry, (190,0,5,5), which becomes (190,0,15,5).
    for (int i = 0; i < 21; i++) many->Add(ET_Rectangle(10 * i, 0, 5, 5));
    EXPECT_EQ(many->Count(), 20);
    EXPECT_EQ(*many->At(19), ET_Rectangle(190, 0, 15, 5));
    EXPECT_EQ(many->At(20), nullptr);
    EXPECT_EQ(many->BoundingBox(), ET_Rectangle(0, 0, 205, 5));
    RectList copy;
    // The assignment copies the entries, and the copy's contents match the list before it is
    // deleted.
    copy = *many;
    EXPECT_EQ(copy.Count(), 20);
    EXPECT_EQ(*copy.At(3), ET_Rectangle(30, 0, 5, 5));
    delete many;
}

}  // namespace
