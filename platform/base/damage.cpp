/*
 * Keeps a bounded list of rectangles that never overlap one another, trading precision for space
 * by uniting them.
 */
#include "damage.h"

#include <cstdint>
#include <limits>

namespace {

std::int64_t Area(const TRect& r)
{
    // Widened before multiplying, so that large sides don't overflow int.
    return std::int64_t{r.Width()} * r.Height();
}

} // namespace

void Damage::Add(TRect area)
{
    if (area.IsEmpty())
        return;
    // Absorb every rectangle the new one overlaps; each union may reach further ones.
    for (std::size_t i = 0; i < count_;) {
        if (Intersection(rects_[i], area).IsEmpty()) {
            ++i;
            continue;
        }
        area = Union(area, rects_[i]);
        Remove(i);
        i = 0;
    }
    if (count_ < kCapacity) {
        rects_[count_++] = area;
        return;
    }
    std::size_t best = 0;
    auto growth = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < count_; ++i) {
        const auto g = Area(Union(rects_[i], area)) - Area(rects_[i]);
        if (g < growth) {
            growth = g;
            best = i;
        }
    }
    area = Union(area, rects_[best]);
    Remove(best);
    // Added afresh because the union may now overlap others; Remove freed a slot, so this call
    // can't reach the full-list case again.
    Add(area);
}
