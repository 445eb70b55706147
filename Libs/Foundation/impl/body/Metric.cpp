// ET_Metric: extents with a base line, and how they combine.
#include "Metric.h"

#include <cstdio>

#include "Class.h"
#include "MathUtils.h"
#include "Stream.h"
#include "Strings.h"

namespace {

// Pointers and null values leave buffer untouched.
void PrintMetric(char* buffer, std::size_t size, const void* value, int, bool isPointer) {
    if (isPointer || value == nullptr) return;
    std::snprintf(buffer, size, "%s", static_cast<const ET_Metric*>(value)->AsString());
}

ET_Class gMetricType("ET_Metric", int(sizeof(ET_Metric)), "Libs/Foundation/impl/body/Metric", 11, PrintMetric);

}  // namespace

ET_Class* ET_Metric::Type() { return &gMetricType; }

// Shrinks by d on each side and moves the base up by d.y, so 100x20 base 15 inset by (2,3) becomes
// 96x14 base 12. It returns a copy.
ET_Metric ET_Metric::Inset(const ET_Point& d) {
    *this = ET_Metric(extent.x - 2 * d.x, extent.y - 2 * d.y, base - d.y);
    return *this;
}

ET_Metric ET_Metric::Expand(const ET_Point& d) {
    *this = ET_Metric(extent.x + 2 * d.x, extent.y + 2 * d.y, base + d.y);
    return *this;
}

// Keeps the wider width and the larger base, then sets the height to that base plus the larger
// Descent.
ET_Metric ET_Metric::Merge(const ET_Metric& m) {
    int descent = ::Max(Descent(), m.Descent());
    extent.x = ::Max(extent.x, m.extent.x);
    base = ::Max(base, m.base);
    extent.y = base + descent;
    return *this;
}

ET_Metric ET_Metric::Cat(int direction, const ET_Metric& m, const ET_Point& gap) {
    *this = direction == 1 ? VCat(*this, m, gap.y) : HCat(*this, m, gap.x);
    return *this;
}

// Places side by side: widths add with the gap, bases align at the larger one, and the height
// reaches the larger Descent below it.
ET_Metric ET_Metric::HCat(const ET_Metric& m1, const ET_Metric& m2, int gap) {
    int b = ::Max(m1.base, m2.base);
    return ET_Metric(m1.extent.x + m2.extent.x + gap, b + ::Max(m1.Descent(), m2.Descent()), b);
}

// Stacks vertically: heights add with the gap, the width is the larger one, and the base sits at
// the bottom.
ET_Metric ET_Metric::VCat(const ET_Metric& m1, const ET_Metric& m2, int gap) {
    int h = m1.extent.y + m2.extent.y + gap;
    return ET_Metric(::Max(m1.extent.x, m2.extent.x), h, h);
}

ET_Metric ET_Metric::Cat(int direction, const ET_Metric& m1, const ET_Metric& m2, int hgap, int vgap) {
    return direction == 1 ? VCat(m1, m2, vgap) : HCat(m1, m2, hgap);
}

// Takes the smaller width, base and Descent; Max below takes the larger of each.
ET_Metric ET_Metric::Min(const ET_Metric& m1, const ET_Metric& m2) {
    int b = ::Min(m1.base, m2.base);
    return ET_Metric(::Min(m1.extent.x, m2.extent.x), b + ::Min(m1.Descent(), m2.Descent()), b);
}

ET_Metric ET_Metric::Max(const ET_Metric& m1, const ET_Metric& m2) {
    int b = ::Max(m1.base, m2.base);
    return ET_Metric(::Max(m1.extent.x, m2.extent.x), b + ::Max(m1.Descent(), m2.Descent()), b);
}

const char* ET_Metric::AsString() const {
    return foundation::form("w: %d  h: %d  b: %d", extent.x, extent.y, base);
}

OStream& operator<<(OStream& os, const ET_Metric& m) { return os << m.extent << ' ' << m.base << ' '; }

// Reads width, height and base in that order.
IStream& operator>>(IStream& is, ET_Metric& m) { return is >> m.extent.x >> m.extent.y >> m.base; }
