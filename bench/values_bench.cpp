// Value classes against their standard counterparts:
// - ET_Region: 1000 random rectangles merged one by one, the result
//   intersected with and subtracted from a second such region, against
//   pixman's region32 (the pixel sets are compared before timing);
// - GapOrdCollection: 1M insertions at a slowly moving point against
//   std::vector insertion at the same points;
// - ET_ObjList: 1M appends, then a walk that removes each element it
//   delivers, against std::list.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <random>
#include <vector>

#include "GapOrdColl.h"
#include "ObjList.h"
#include "Region.h"

namespace {

// ---- regions ------------------------------------------------------------------

constexpr int kRects = 1000;

// kRects rectangles with each origin coordinate in [0, 1999] and sides from 1 to 120; the seed
// fixes the set.
std::vector<ET_Rectangle> RandomRects(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<ET_Rectangle> rects;
    for (int i = 0; i < kRects; i++)
        rects.emplace_back(int(rng() % 2000), int(rng() % 2000), 1 + int(rng() % 120), 1 + int(rng() % 120));
    return rects;
}

// Built once on first use and shared by the check and both benchmarks, so all compare the same
// rectangles; seeds 1 and 2 give the two different sets.
const std::vector<ET_Rectangle>& RectsA() {
    static const std::vector<ET_Rectangle> r = RandomRects(1);
    return r;
}
const std::vector<ET_Rectangle>& RectsB() {
    static const std::vector<ET_Rectangle> r = RandomRects(2);
    return r;
}

// Unions one rectangle at a time, building each step from the previous result; this incremental
// merge is what the benchmark times.
ET_Region MergeAll(const std::vector<ET_Rectangle>& rects) {
    ET_Region region;
    for (const ET_Rectangle& r : rects) region = ET_Region::Union(region, ET_Region(r));
    return region;
}

// Starts with pixman_region32_init and unions each rectangle in place, with the region as both
// source and destination; the caller must call pixman_region32_fini.
void PixmanMergeAll(pixman_region32_t* region, const std::vector<ET_Rectangle>& rects) {
    pixman_region32_init(region);
    for (const ET_Rectangle& r : rects)
        pixman_region32_union_rect(region, region, r.origin.x, r.origin.y, unsigned(r.extent.x), unsigned(r.extent.y));
}

// Sums width times height over the rectangles the iterator yields, computing the products in long.
long Area(const ET_Region& region) {
    long area = 0;
    RegionIter it(region);
    ET_Rectangle r;
    while (it.Next(&r)) area += long(r.extent.x) * r.extent.y;
    return area;
}

// pixman boxes end at x2 and y2 exclusive, so a box's width is x2 - x1.
long Area(pixman_region32_t* region) {
    int n = 0;
    pixman_box32_t* boxes = pixman_region32_rectangles(region, &n);
    long area = 0;
    for (int i = 0; i < n; i++) area += long(boxes[i].x2 - boxes[i].x1) * (boxes[i].y2 - boxes[i].y1);
    return area;
}

// Same pixels: every span of ours lies inside pixman's region, and the areas agree.
bool SamePixels(const ET_Region& ours, pixman_region32_t* theirs) {
    RegionIter it(ours);
    ET_Rectangle r;
    while (it.Next(&r)) {
        pixman_box32_t box = {r.origin.x, r.origin.y, r.origin.x + r.extent.x, r.origin.y + r.extent.y};
        // Each of our rectangles becomes a box ending at origin plus extent, in pixman's exclusive
        // form, and must lie fully inside pixman's region.
        if (pixman_region32_contains_rectangle(theirs, &box) != PIXMAN_REGION_IN) return false;
    }
    return Area(ours) == Area(theirs);
}

// Runs the comparison once: checked is -1 until the first call and then holds 1 or 0 for later
// runs. Compares merged A, A intersected with B, and A minus B against pixman's results.
bool RegionsAgree() {
    static int checked = -1;
    if (checked >= 0) return checked != 0;
    ET_Region a = MergeAll(RectsA()), b = MergeAll(RectsB());
    pixman_region32_t pa, pb, pi, pd;
    PixmanMergeAll(&pa, RectsA());
    PixmanMergeAll(&pb, RectsB());
    pixman_region32_init(&pi);
    pixman_region32_init(&pd);
    pixman_region32_intersect(&pi, &pa, &pb);
    pixman_region32_subtract(&pd, &pa, &pb);
    checked = SamePixels(a, &pa) && SamePixels(ET_Region::Intersection(a, b), &pi) &&
              SamePixels(ET_Region::Difference(a, b), &pd);
    // Written to stderr with the merged area and both representation sizes.
    std::fprintf(stderr, "regions: %s; merged area %ld, %d ints, pixman %d boxes\n",
                 checked ? "same pixels" : "PIXELS DIFFER", Area(a), a.Size(), pixman_region32_n_rects(&pa));
    for (pixman_region32_t* r : {&pa, &pb, &pi, &pd}) pixman_region32_fini(r);
    return checked != 0;
}

void BM_RegionMergeIntersectSubtract(benchmark::State& state) {
    // The timing is skipped with an error when the pixel comparison failed.
    if (!RegionsAgree()) {
        state.SkipWithError("the regions differ from pixman's");
        return;
    }
    for (auto _ : state) {
        ET_Region a = MergeAll(RectsA());
        ET_Region b = MergeAll(RectsB());
        ET_Region i = ET_Region::Intersection(a, b);
        ET_Region d = ET_Region::Difference(a, b);
        // The sizes go through DoNotOptimize so the intersection and difference are kept.
        benchmark::DoNotOptimize(i.Size() + d.Size());
    }
}
BENCHMARK(BM_RegionMergeIntersectSubtract)->Unit(benchmark::kMillisecond);

void BM_PixmanMergeIntersectSubtract(benchmark::State& state) {
    for (auto _ : state) {
        pixman_region32_t a, b, i, d;
        PixmanMergeAll(&a, RectsA());
        PixmanMergeAll(&b, RectsB());
        pixman_region32_init(&i);
        pixman_region32_init(&d);
        pixman_region32_intersect(&i, &a, &b);
        pixman_region32_subtract(&d, &a, &b);
        benchmark::DoNotOptimize(pixman_region32_n_rects(&i) + pixman_region32_n_rects(&d));
        // All four regions are released inside each iteration, so pixman's time includes cleanup,
        // as the ET_Region side includes its destructors.
        for (pixman_region32_t* r : {&a, &b, &i, &d}) pixman_region32_fini(r);
    }
}
BENCHMARK(BM_PixmanMergeIntersectSubtract)->Unit(benchmark::kMillisecond);

// ---- sequences ------------------------------------------------------------------

constexpr int kElements = 1000000;

// One million Objects are made on first use and shared by all sequence benchmarks. The containers
// hold only the pointers, and the Objects are never deleted.
std::vector<Object*>& Elements() {
    static std::vector<Object*> v;
    if (v.empty()) {
        v.reserve(kElements);
        for (int i = 0; i < kElements; i++) v.push_back(new Object);
    }
    return v;
}

// The insertion points: a cursor that drifts by a step or two behind the end
// of the text (up to 2000 elements back), as an editor's insertion point does.
const std::vector<int>& InsertionPoints() {
    // Insertion number size goes to position size - back, where back moves by -2 to +2 per step
    // and is clamped to [0, min(2000, size)]. The point therefore never exceeds the current
    // element count; for example, the first insertion goes to 0.
    static std::vector<int> points;
    if (points.empty()) {
        std::mt19937 rng(7);
        points.reserve(kElements);
        int back = 0;
        for (int size = 0; size < kElements; size++) {
            back += int(rng() % 5) - 2;
            if (back < 0) back = 0;
            if (back > 2000) back = 2000;
            if (back > size) back = size;
            points.push_back(size - back);
        }
    }
    return points;
}

void BM_GapOrdCollectionInsertAtMovingPoint(benchmark::State& state) {
    auto& elements = Elements();
    auto& points = InsertionPoints();
    for (auto _ : state) {
        GapOrdCollection coll(16);
        // When insertion i happens the collection holds i elements, and points[i] lies within
        // 0..i.
        for (int i = 0; i < kElements; i++) coll.AddAt(elements[std::size_t(i)], points[std::size_t(i)]);
        benchmark::DoNotOptimize(coll.Size());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_GapOrdCollectionInsertAtMovingPoint)->Unit(benchmark::kMillisecond);

void BM_VectorInsertAtMovingPoint(benchmark::State& state) {
    auto& elements = Elements();
    auto& points = InsertionPoints();
    for (auto _ : state) {
        std::vector<Object*> v;
        // Uses the same positions, so each insert shifts the up to 2000 elements after the point.
        for (int i = 0; i < kElements; i++) v.insert(v.begin() + points[std::size_t(i)], elements[std::size_t(i)]);
        benchmark::DoNotOptimize(v.size());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_VectorInsertAtMovingPoint)->Unit(benchmark::kMillisecond);

void BM_ObjListAppendThenRemoveDuringWalk(benchmark::State& state) {
    auto& elements = Elements();
    for (auto _ : state) {
        ET_ObjList list;
        for (Object* e : elements) list.AddLast(e);
        // RemovePtr removes each element just after the walk delivers it, so the walk has to go on
        // after its current element is gone.
        Iter walk(&list);
        while (Object* e = walk()) list.RemovePtr(e);
        benchmark::DoNotOptimize(list.Size());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ObjListAppendThenRemoveDuringWalk)->Unit(benchmark::kMillisecond);

void BM_StdListAppendThenRemoveDuringWalk(benchmark::State& state) {
    auto& elements = Elements();
    for (auto _ : state) {
        std::list<Object*> list;
        for (Object* e : elements) list.push_back(e);
        // erase returns the iterator after the removed element, so the loop ends at end() with the
        // list empty.
        for (auto it = list.begin(); it != list.end();) it = list.erase(it);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_StdListAppendThenRemoveDuringWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
