/*
 * Clips each paint to the buffer and returns the clipped rectangle, empty when nothing was
 * painted.
 */
#include "buffer_paint.h"

#include <algorithm>

TRect FillBuffer(ChainBuffer& buffer, const TRect& area, TColor color)
{
    const TRect part = Intersection(area, buffer.Bounds());
    if (part.IsEmpty())
        return {};
    const std::uint32_t pixel = Rgb(PixelOf(color)) | kOpaque;
    for (int y = part.Top; y < part.Bottom; ++y)
        std::fill(buffer.Row(y) + part.Left, buffer.Row(y) + part.Right, pixel);
    return part;
}

TRect CopyToBuffer(ChainBuffer& buffer, const TBitmap& bitmap, const TRect& source, int x, int y)
{
    // The shift from bitmap to buffer: with source.Left 10 and x 4, dx is -6, so buffer column 4
    // reads bitmap column 4 + 6 = 10.
    const int dx = x - source.Left, dy = y - source.Top;
    const TRect to = DrawnArea(source, bitmap.Bounds(), x, y, buffer.Bounds());
    if (to.IsEmpty())
        return {};
    const PixelLookup lookup(bitmap, [](Pixel p) { return Rgb(p) | kOpaque; });
    for (int row = to.Top; row < to.Bottom; ++row)
        lookup.Convert(row - dy, to.Left - dx, to.Right - dx, buffer.Row(row) + to.Left);
    return to;
}
