// ET_Region: areas of the plane as bands of spans, combined by one sweep.
#include "Region.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Class.h"
#include "Stream.h"

namespace {

// Regions are stored as a flat int array of bands. Each band is a count n, a y and n - 1 x values,
// read in pairs as half-open spans [x0, x1) that reach down to the next band's y; a last band of
// count 1 has no spans, and a 0 closes the array. RegionRep holds such an array, inline when it
// has at most 7 ints, together with its bounding box, and is shared by reference count between
// ET_Region handles and RegionIter. Combine sweeps two arrays band by band into a new one. The
// stream operators write the size and ints, and check them when reading them back.
void PrintRegion(char* buffer, std::size_t size, const void* value, int, bool isPointer) {
    if (isPointer || value == nullptr) return;
    std::snprintf(buffer, size, "%ld", long(static_cast<const ET_Region*>(value)->Size()));
}

ET_Class gRegionType("ET_Region", 4, "Libs/Foundation/impl/body/Region", 177, PrintRegion);

// Checks the band-array form: counts odd and at least 1, rows and x values
// strictly ascending, a final band without spans, then the closing 0.
bool WellFormed(const int* a, long size) {
    if (size < 3 || a[size - 1] != 0) return false;
    long i = 0;
    int lastCount = 0;
    bool first = true;
    int lastY = 0;
    while (i < size - 1) {
        int n = a[i];
        // The last test keeps this band ending before the closing 0, so the next count read still
        // lies inside the array.
        if (n < 1 || (n & 1) == 0 || n > size - 1 - i - 1) return false;
        int y = a[i + 1];
        if (!first && y <= lastY) return false;
        for (long k = i + 3; k <= i + n; k++)
            if (a[k] <= a[k - 1]) return false;
        first = false;
        lastY = y;
        lastCount = n;
        i += n + 1;
    }
    return i == size - 1 && lastCount == 1;
}

}  // namespace

// ---- RegionRep ----------------------------------------------------------------

RegionRep::RegionRep(const int* ints, int count) {
    if (ints != nullptr && count > 0) Take(ints, count);
    ComputeBoundingBox();
}

RegionRep::RegionRep(const int* ints, int count, const ET_Rectangle& box) : bbox(box) {
    if (ints != nullptr && count > 0) Take(ints, count);
}

// A rectangle becomes two bands: its span at the top y, and an empty band at the bottom y.
RegionRep::RegionRep(const ET_Rectangle& r) {
    const int ints[7] = {3, r.origin.y, r.origin.x, r.origin.x + r.extent.x, 1, r.origin.y + r.extent.y, 0};
    Take(ints, 7);
    bbox = r;
}

RegionRep::~RegionRep() {
    if (bands != inlineStorage) std::free(bands);
    bands = nullptr;
    size = 0;
}

void RegionRep::Take(const int* ints, int count) {
    bands = count <= 7 ? inlineStorage : static_cast<int*>(std::malloc(std::size_t(count) * sizeof(int)));
    std::memcpy(bands, ints, std::size_t(count) * sizeof(int));
    size = count;
}

// Each span becomes a rectangle reaching down to the next band's y and is merged in. For
// {3,0,0,10,1,10,0} that gives (0,0,10,10), and the empty last band adds nothing.
void RegionRep::ComputeBoundingBox() {
    bbox = gRect0;
    if (bands == nullptr) return;
    const int* b = bands;
    const int* end = bands + size;
    while (b < end && *b != 0) {
        int n = *b;
        const int* next = b + n + 1;
        if (next >= end) break;
        int y = b[1], h = *next != 0 ? next[1] - y : 0;
        for (int k = 2; k + 1 <= n; k += 2) bbox.Merge(ET_Rectangle(b[k], y, b[k + 1] - b[k], h));
        b = next;
    }
}

// ---- ET_Region ------------------------------------------------------------------

ET_Class* ET_Region::Type() { return &gRegionType; }

ET_Region::ET_Region() : rep(new RegionRep()) {}
ET_Region::ET_Region(const ET_Rectangle& r) : rep(new RegionRep(r)) {}
ET_Region::ET_Region(const int* ints, int count) : rep(new RegionRep(ints, count)) {}

ET_Region::ET_Region(const ET_Region& other) : rep(other.rep) { SimpleRefCounted::Ref(rep); }

ET_Region& ET_Region::operator=(const ET_Region& other) {
    if (other.rep == rep) return *this;
    SimpleRefCounted::Ref(other.rep);
    SimpleRefCounted::Unref(rep);
    rep = other.rep;
    return *this;
}

ET_Region::~ET_Region() { SimpleRefCounted::Unref(rep); }

bool operator==(const ET_Region& a, const ET_Region& b) {
    if (a.rep == b.rep) return true;
    if (a.rep->Size() != b.rep->Size()) return false;
    if (a.rep->Size() == 0) return true;
    return std::memcmp(a.rep->Bands(), b.rep->Bands(), std::size_t(a.rep->Size()) * sizeof(int)) == 0;
}

// Modes 0 to 3 give the union, a minus b, b minus a and the intersection, as the empty cases show;
// any other mode returns b.
ET_Region ET_Region::Combine(const ET_Region& a, const ET_Region& b, int mode) {
    const bool aEmpty = a.IsEmpty(), bEmpty = b.IsEmpty();
    switch (mode) {
    case 0:
        if (aEmpty && bEmpty) return ET_Region();
        if (aEmpty) return b;
        if (bEmpty) return a;
        break;
    case 1:
        if (aEmpty) return ET_Region();
        if (bEmpty) return a;
        break;
    case 2:
        if (bEmpty) return ET_Region();
        if (aEmpty) return b;
        break;
    case 3:
        if (aEmpty || bEmpty) return ET_Region();
        break;
    default:
        return b;
    }

    // The result grows as the sweep writes (its size is bounded by the
    // operands' bands and spans, never computed as a product), in a scratch
    // block kept from one sweep to the next. The bounding box is gathered on
    // the way: the x range of all spans, from the first band with spans to
    // the band after the last one.
    static thread_local std::vector<int> scratch;
    std::vector<int>& out = scratch;
    out.clear();
    int minX = 0, maxX = 0, topY = 0, bottomY = 0;
    bool anySpan = false, openSpanBand = false;
    const int* pa = a.Bands();
    const int* pb = b.Bands();
    const int* la = nullptr;   // current x values of a (nla of them)
    const int* lb = nullptr;
    int nla = 0, nlb = 0;
    std::size_t lastKept = std::size_t(-1);
    const bool copyA = mode == 0 || mode == 1, copyB = mode == 0 || mode == 2;
    // Each pass takes the lower of the two next band tops. An operand whose band starts there
    // advances, while the other keeps its current x values; before its first band, an operand has
    // none.
    while (*pa != 0 || *pb != 0) {
        int y;
        if (*pa == 0)
            y = pb[1];
        else if (*pb == 0)
            y = pa[1];
        else
            y = pa[1] < pb[1] ? pa[1] : pb[1];
        if (*pa != 0 && pa[1] == y) {
            nla = *pa - 1;
            la = pa + 2;
            pa += *pa + 1;
        }
        if (*pb != 0 && pb[1] == y) {
            nlb = *pb - 1;
            lb = pb + 2;
            pb += *pb + 1;
        }
        if (openSpanBand) {
            bottomY = y;   // the band above reaches down to here
            openSpanBand = false;
        }
        std::size_t band = out.size();
        out.push_back(0);
        out.push_back(y);
        if (nla == 0 && nlb > 0) {
            if (copyB) out.insert(out.end(), lb, lb + nlb);
        } else if (nlb == 0 && nla > 0) {
            if (copyA) out.insert(out.end(), la, la + nla);
        } else if (nla > 0 && nlb > 0) {
            // state holds bit 1 for inside a and bit 2 for inside b. An x is written where the
            // state enters or leaves the value equal to mode: 0 is outside both, so its edges
            // bound the union; 1 is a only, 2 is b only and 3 is both.
            int ia = 0, ib = 0, state = 0;
            while (ia < nla && ib < nlb) {
                int before = state, x;
                if (la[ia] <= lb[ib]) {
                    x = la[ia++];
                    state ^= 1;
                    if (x == lb[ib]) {
                        ib++;
                        state ^= 2;
                    }
                } else {
                    x = lb[ib++];
                    state ^= 2;
                }
                // For a (0,0,10,10) and b (5,5,10,10), the band at y 5 compares 0,10 with 5,15.
                // The union writes 0 here and 15 after the loop, while the intersection writes 5
                // and 10.
                if (state == mode || before == mode) out.push_back(x);
            }
            // Past the other operand's last x, the remaining values are copied when that operand's
            // area counts in the result: a for modes 0 and 1, b for modes 0 and 2.
            if (ia < nla && copyA) out.insert(out.end(), la + ia, la + nla);
            if (ib < nlb && copyB) out.insert(out.end(), lb + ib, lb + nlb);
        }
        int xs = int(out.size() - band) - 2;
        out[band] = 1 + xs;
        // A band whose spans match the last kept band is dropped, and a band without spans is
        // never dropped here.
        if (xs > 0 && lastKept != std::size_t(-1) && out[lastKept] == 1 + xs &&
            std::equal(out.begin() + std::ptrdiff_t(band) + 2, out.end(), out.begin() + std::ptrdiff_t(lastKept) + 2)) {
            out.resize(band);   // the band above reaches further down
            openSpanBand = true;
            continue;
        }
        lastKept = band;
        // Only bands with spans widen the box, and openSpanBand makes the next band's y its
        // bottom.
        if (xs > 0) {
            int lo = out[band + 2], hi = out.back();
            if (!anySpan) {
                minX = lo;
                maxX = hi;
                topY = y;
                anySpan = true;
            } else {
                if (lo < minX) minX = lo;
                if (hi > maxX) maxX = hi;
            }
            openSpanBand = true;
        }
    }
    out.push_back(0);
    ET_Rectangle box = anySpan ? ET_Rectangle(minX, topY, maxX - minX, bottomY - topY) : gRect0;
    return ET_Region(new RegionRep(out.data(), int(out.size()), box));
}

// The union of what each operand has outside their intersection.
ET_Region ET_Region::Xor(const ET_Region& a, const ET_Region& b) {
    ET_Region i = Intersection(a, b);
    return Union(Difference(a, i), Difference(b, i));
}

// Finds the band whose rows, from its y up to the next band's y, hold p.y, then tests its spans as
// half-open. The last band, followed by the closing 0, has no spans.
bool ET_Region::ContainsPoint(const ET_Point& p) const {
    if (!BoundingBox().ContainsPoint(p)) return false;
    const int* band = Bands();
    while (*band != 0) {
        const int* next = band + *band + 1;
        if (*next == 0) return false;
        if (band[1] <= p.y && p.y < next[1]) {
            for (int k = 2; k + 1 <= *band; k += 2)
                if (band[k] <= p.x && p.x < band[k + 1]) return true;
            return false;
        }
        band = next;
    }
    return false;
}

// out needs room for RectCount() entries; pieces with no width or height are skipped, as RectCount
// does.
int ET_Region::ToRects(ET_Rectangle* out) const {
    int n = 0;
    RegionIter it(*this);
    ET_Rectangle r;
    while (it.Next(&r))
        if (r.extent.x > 0 && r.extent.y > 0) out[n++] = r;
    return n;
}

int ET_Region::RectCount() const {
    int n = 0;
    RegionIter it(*this);
    ET_Rectangle r;
    while (it.Next(&r))
        if (r.extent.x > 0 && r.extent.y > 0) n++;
    return n;
}

// Writes the size, then the ints, with a line break after every tenth one.
OStream& operator<<(OStream& os, const ET_Region& region) {
    os << long(region.Size()) << ' ';
    const int* a = region.Bands();
    for (int i = 0; i < region.Size(); i++) {
        os << long(a[i]) << ' ';
        if ((i + 1) % 10 == 0) os << '\n';
    }
    return os << '\n';
}

// The ints arrive one by one into a new representation, so other handles of
// the old one keep their region.
IStream& operator>>(IStream& is, ET_Region& region) {
    long size = -1;
    is >> size;
    std::vector<int> ints;
    // A failed read, a size outside 0..kMaxStreamInts or an array that is not well formed sets the
    // fail state and leaves an empty region.
    bool ok = !is.Fail() && size >= 0 && size <= ET_Region::kMaxStreamInts;
    for (long i = 0; ok && i < size; i++) {
        long v = 0;
        is >> v;
        if (is.Fail()) ok = false;
        ints.push_back(int(v));
    }
    if (ok && size > 0) ok = WellFormed(ints.data(), size);
    if (!ok) {
        is.SetState(cStreamFail);
        ints.clear();
    }
    region = ET_Region(new RegionRep(ints.empty() ? nullptr : ints.data(), int(ints.size())));
    return is;
}

// ---- RegionIter -----------------------------------------------------------------

RegionIter::RegionIter(const ET_Region& region) : rep(region.rep) {
    SimpleRefCounted::Ref(rep);
    cursor = rep->Bands();
}

RegionIter::~RegionIter() { SimpleRefCounted::Unref(rep); }

// Yields one rectangle per span, as tall as the gap to the next band's y, and returns false at the
// closing 0. For {3,0,0,10,1,10,0} it yields (0,0,10,10) and then false.
bool RegionIter::Next(ET_Rectangle* r) {
    if (cursor == nullptr) return false;
    for (;;) {
        if (left >= 2) {
            const int* next = cursor + *cursor + 1;
            int y = cursor[1];
            *r = ET_Rectangle(x[0], y, x[1] - x[0], next[1] - y);
            x += 2;
            left -= 2;
            return true;
        }
        if (x != nullptr) cursor += *cursor + 1;   // on to the next band
        if (*cursor == 0) return false;
        left = *cursor - 1;
        x = cursor + 2;
        if (left >= 2 && cursor[*cursor + 1] == 0) return false;   // spans without a bottom
    }
}

// ---- RectList ---------------------------------------------------------------------

void* RectList::operator new(std::size_t size) { return std::calloc(1, size); }
void RectList::operator delete(void* block) { std::free(block); }

// Room for kMax rectangles is set aside at once, and the class's operator new zeroes the object
// itself.
RectList::RectList() : rects(static_cast<ET_Rectangle*>(std::calloc(kMax, sizeof(ET_Rectangle)))) {}

RectList::RectList(const ET_Rectangle& r) : RectList() {
    rects[0] = r;
    bbox = r;
    count = 1;
}

RectList::RectList(const RectList& other) : RectList() { *this = other; }

RectList& RectList::operator=(const RectList& other) {
    if (&other == this) return *this;
    count = other.count;
    bbox = other.bbox;
    std::memcpy(static_cast<void*>(rects), other.rects, kMax * sizeof(ET_Rectangle));
    return *this;
}

RectList::~RectList() {
    std::free(rects);
    rects = nullptr;
    count = 0;
}

// An empty list, or an r covering the whole bounding box, resets the list to r alone. Otherwise
// entries are checked in order: at the first one that contains r, lies inside r or intersects it,
// r is dropped, replaces that entry or is merged into it. Entries are not merged with each other
// afterwards.
void RectList::Add(const ET_Rectangle& r) {
    if (count == 0 || r.ContainsRect(bbox)) {
        rects[0] = r;
        bbox = r;
        count = 1;
        return;
    }
    bbox.Merge(r);
    for (int i = 0; i < count; i++) {
        ET_Rectangle& s = rects[i];
        if (s.ContainsRect(r)) return;
        if (r.ContainsRect(s)) {
            s = r;
            return;
        }
        if (r.Intersects(s)) {
            s.Merge(r);
            return;
        }
    }
    // A full list merges r into its last entry, which may then cover more than was added.
    if (count < kMax)
        rects[count++] = r;
    else
        rects[kMax - 1].Merge(r);
}

// Null for an index outside 0..count - 1.
const ET_Rectangle* RectList::At(int i) const { return i < 0 || i >= count ? nullptr : &rects[i]; }
