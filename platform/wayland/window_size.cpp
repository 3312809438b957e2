#include "window_size.h"

#include <algorithm>

TSize ConfiguredSize(int width, int height, TSize floating)
{
    return {width > 0 ? width : floating.Width, height > 0 ? height : floating.Height};
}

bool WindowSizes::Configure(int width, int height, bool floating,
                            const std::function<bool(TSize)>& make)
{
    const TSize wanted = ConfiguredSize(width, height, floating_);
    if (make(wanted))
        current_ = wanted;
    else if (!make(current_))
        return false;
    if (floating)
        floating_ = current_;
    return true;
}

bool BufferFits(TSize size, int scale)
{
    if (size.Width <= 0 || size.Height <= 0 || scale < 1 || scale > 16)
        return false;
    return size.Width <= kMaxBufferSide / scale && size.Height <= kMaxBufferSide / scale;
}

namespace {

int Highest(std::span<const int> scales)
{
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
