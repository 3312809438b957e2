#include "buffer_paint.h"

#include "../scale.h"

#include <algorithm>

TRect FillScaled(ChainBuffer& buffer, const TRect& area, TColor color, int scale)
{
    const TRect part = Intersection(Scaled(area, scale), buffer.Bounds());
    if (part.IsEmpty())
        return {};
    const Pixel pixel = PixelOf(color) | kOpaque;
    for (int y = part.Top; y < part.Bottom; ++y)
        std::fill(buffer.Row(y) + part.Left, buffer.Row(y) + part.Right, pixel);
    return part;
}

TRect DrawScaled(ChainBuffer& buffer, const TBitmap& bitmap, const TRect& source, int x, int y,
                 int scale)
{
    const TRect from = Intersection(source, bitmap.Bounds());
    if (from.IsEmpty())
        return {};
    const int dx = x - source.Left, dy = y - source.Top;
    const TRect to = Intersection(Scaled(Offset(from, dx, dy), scale), buffer.Bounds());
    if (to.IsEmpty())
        return {};
    for (int row = to.Top; row < to.Bottom; ++row) {
        const Pixel* src = bitmap.Row(row / scale - dy);
        Pixel* dst = buffer.Row(row);
        if (scale == 1) {
            std::transform(src + to.Left - dx, src + to.Right - dx, dst + to.Left,
                           [](Pixel p) { return p | kOpaque; });
            continue;
        }
        // A row of blocks is the row above it again.
        if (row > to.Top && row % scale != 0) {
            std::copy(buffer.Row(row - 1) + to.Left, buffer.Row(row - 1) + to.Right, dst + to.Left);
            continue;
        }
        for (int col = to.Left; col < to.Right; ++col)
            dst[col] = src[col / scale - dx] | kOpaque;
    }
    return to;
}
