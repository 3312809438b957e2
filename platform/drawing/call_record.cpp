#include "call_record.h"

#include <algorithm>

namespace {

bool WritesOnlyWhite(const DrawCall& call)
{
    const auto white = [](TColor c) { return PixelOf(c) == PixelOf(clWhite); };
    return white(call.pen) && (call.kind == DrawCall::Kind::Line || white(call.brush));
}

constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

} // namespace

std::uint64_t DrawCall::GeometryHash() const
{
    std::uint64_t h = std::uint64_t(kind);
    for (const int v : {x1, y1, x2, y2, penWidth}) {
        h = (h ^ std::uint32_t(v)) * 0x9E3779B97F4A7C15u;
        h ^= h >> 29;
    }
    return h;
}

// The corners widened by one pixel more than the pen: at scale s a pen of width w reaches
// at most (w s + 1) / 2 device pixels past a corner, and rounding moves a corner by at most
// half a pixel, so two calls whose widened boxes are apart stay apart at every scale.
CallRecord::Footprint CallRecord::FootprintOf(const DrawCall& call)
{
    const std::int64_t margin = std::int64_t{std::max(call.penWidth, 1)} + 1;
    return {std::int64_t{std::min(call.x1, call.x2)} - margin,
            std::int64_t{std::min(call.y1, call.y2)} - margin,
            std::int64_t{std::max(call.x1, call.x2)} + margin,
            std::int64_t{std::max(call.y1, call.y2)} + margin};
}

CallRecord::CallRecord()
{
    calls_.reserve(kInitialCapacity);
    slots_.reserve(2 * kInitialCapacity);
    keep_.reserve(kInitialCapacity);
    footprints_.reserve(kInitialCapacity);
}

void CallRecord::Add(const DrawCall& call)
{
    if (calls_.size() == capacity_) {
        Compact();
        if (calls_.size() > capacity_ / 2) {
            capacity_ *= 2;
            calls_.reserve(capacity_);
            slots_.reserve(2 * capacity_);
            keep_.reserve(capacity_);
            footprints_.reserve(capacity_);
        }
    }
    calls_.push_back(call);
}

void CallRecord::Compact()
{
    const std::size_t n = calls_.size();
    keep_.assign(n, 1);

    // A call whose geometry comes again later is covered by the later one: newest first,
    // each geometry is kept the first time it is seen.
    slots_.assign(2 * capacity_, kEmpty); // a power of two, at least twice n
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = n; i-- > 0;) {
        std::size_t slot = calls_[i].GeometryHash() & mask;
        while (slots_[slot] != kEmpty && !calls_[slots_[slot]].SameGeometry(calls_[i]))
            slot = (slot + 1) & mask;
        if (slots_[slot] == kEmpty)
            slots_[slot] = std::uint32_t(i);
        else
            keep_[i] = 0;
    }

    // A white call that no earlier call writing colour comes near is white over white.
    footprints_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (!keep_[i])
            continue;
        const Footprint footprint = FootprintOf(calls_[i]);
        if (!WritesOnlyWhite(calls_[i])) {
            footprints_.push_back(footprint);
            continue;
        }
        keep_[i] =
            std::any_of(footprints_.begin(), footprints_.end(),
                        [&](const Footprint& coloured) { return footprint.Meets(coloured); });
    }

    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keep_[i])
            calls_[kept++] = calls_[i];
    calls_.resize(kept);
}
