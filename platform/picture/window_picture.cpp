/*
 * Paints into a bitmap and records each painted area, clipped to that bitmap, so that a window can
 * present just those parts.
 */
#include "window_picture.h"

void WindowPicture::Replace(TBitmap pixels)
{
    pixels_ = std::move(pixels);
    // Areas recorded for the old bitmap might lie outside the new one.
    painted_.Clear();
}

void WindowPicture::Fill(const TRect& area, TColor color)
{
    const TRect part = Intersection(area, pixels_.Bounds());
    if (part.IsEmpty())
        return;
    pixels_.Fill(part, PixelOf(color));
    painted_.Add(part);
}

void WindowPicture::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    const TRect to = DrawnArea(source, bitmap.Bounds(), x, y, pixels_.Bounds());
    if (to.IsEmpty())
        return;
    pixels_.Copy(bitmap, source, x, y);
    painted_.Add(to);
}
