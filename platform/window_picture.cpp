/*
 * Keeps a picture in memory and the rectangles painted in it; both painting methods clip to the
 * picture first, so no row is written outside it and only the clipped part is recorded.
 */
#include "window_picture.h"

#include <algorithm>

void WindowPicture::Replace(TBitmap pixels)
{
    pixels_ = std::move(pixels);
    painted_.Clear();
}

void WindowPicture::Fill(const TRect& area, TColor color)
{
    const TRect part = Intersection(area, pixels_.Bounds());
    if (part.IsEmpty())
        return;
    for (int y = part.Top; y < part.Bottom; ++y)
        std::fill(pixels_.Row(y) + part.Left, pixels_.Row(y) + part.Right, PixelOf(color));
    painted_.Add(part);
}

void WindowPicture::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    const TRect from = Intersection(source, bitmap.Bounds());
    const TRect to = Intersection(Offset(from, x - source.Left, y - source.Top), pixels_.Bounds());
    // An intersection that misses may still have rows, with a negative width.
    if (to.IsEmpty())
        return;
    // Taken from the unclipped source: with source.Left 10 and x 4, dx is 6, and picture column 4
    // reads bitmap column 10.
    const int dx = source.Left - x, dy = source.Top - y;
    for (int row = to.Top; row < to.Bottom; ++row) {
        const Pixel* src = bitmap.Row(row + dy);
        std::copy(src + to.Left + dx, src + to.Right + dx, pixels_.Row(row) + to.Left);
    }
    painted_.Add(to);
}
