/*
 * Works out a window's layout size, buffer size, scale and damage from numbers the compositor
 * sends. Client sizes are in layout pixels until a scale maps them to buffer pixels; SurfaceDamage
 * goes the other way. WindowSizes alone keeps state between calls.
 */
#include "window_size.h"

#include <algorithm>
#include <cstdint>

Size ConfiguredSize(int width, int height, Size floating)
{
    return {width > 0 ? width : floating.Width, height > 0 ? height : floating.Height};
}

bool WindowSizes::Configure(int width, int height, bool floating,
                            const std::function<bool(Size)>& make)
{
    const Size wanted = ConfiguredSize(width, height, floating_);
    if (make(wanted))
        current_ = wanted;
    else if (!make(current_))
        return false;
    // Saved after the fallback, so it is the size buffers were made for, not one that was refused.
    if (floating)
        floating_ = current_;
    return true;
}

Size BufferSize(Size size, DisplayScale scale)
{
    return {int(scale.Map(size.Width)), int(scale.Map(size.Height))};
}

bool BufferFits(Size size, DisplayScale scale)
{
    if (size.Width <= 0 || size.Height <= 0)
        return false;
    return scale.Map(size.Width) <= kMaxBufferSide && scale.Map(size.Height) <= kMaxBufferSide;
}

namespace {

int Highest(std::span<const int> scales)
{
    // Stays 0 only for an empty list, which SurfaceScale reads as "on no output".
    int highest = 0;
    for (const int scale : scales)
        highest = std::max(highest, scale >= 1 && scale <= 16 ? scale : 1);
    return highest;
}

} // namespace

int SurfaceScale(std::span<const int> entered, std::span<const int> all)
{
    if (const int scale = Highest(entered))
        return scale;
    return std::max(Highest(all), 1);
}

SurfaceScaling ChooseScaling(unsigned preferred, int outputScale)
{
    if (preferred > 0)
        return {DisplayScale(int(std::min(preferred, 16u * 120u)), 120), true};
    return {DisplayScale(outputScale, 1), false};
}

TRect SurfaceDamage(const TRect& area, DisplayScale scale)
{
    // Rounds down for negatives too, where plain division rounds towards zero; negating twice
    // rounds up. At scale 3/2, buffer columns 1 to 4 become surface columns 0 to 3.
    const auto floorDiv = [](std::int64_t a, std::int64_t b) {
        return a >= 0 ? a / b : -((b - 1 - a) / b);
    };
    const std::int64_t n = scale.Numerator(), d = scale.Denominator();
    return {int(floorDiv(area.Left * d, n)), int(floorDiv(area.Top * d, n)),
            int(-floorDiv(-area.Right * d, n)), int(-floorDiv(-area.Bottom * d, n))};
}

TRect DamageAround(std::span<const TRect> areas, DisplayScale scale, Size buffer)
{
    TRect around{};
    for (const TRect& area : areas)
        around = Union(around, area);
    // Widening an empty rectangle would damage the buffer's corner.
    if (around.IsEmpty())
        return {};
    // At 180/120 this is (360 + 119) / 120 = 3.
    const int margin = (2 * scale.Numerator() + scale.Denominator() - 1) / scale.Denominator();
    return Intersection(
        {around.Left - margin, around.Top - margin, around.Right + margin, around.Bottom + margin},
        {0, 0, buffer.Width, buffer.Height});
}
