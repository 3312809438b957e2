// The picture of a client area that a window keeps itself, where its window system keeps
// none that the program can paint into (Win32, and headless): what Fill and Draw painted,
// pixel for pixel, and which areas were painted since the window last presented them.
#pragma once

#include "bitmap.h"
#include "damage.h"
#include "types.h"

#include <span>

class WindowPicture
{
public:
    // An empty picture: it takes its size with Replace.
    WindowPicture() = default;

    const TBitmap& Pixels() const { return pixels_; }
    TRect Bounds() const { return pixels_.Bounds(); }
    // Puts these pixels in place of the picture, painted nowhere yet.
    void Replace(TBitmap pixels);

    // Fill and Draw as the seam means them (window_system.h), clipped to the picture.
    void Fill(const TRect& area, TColor color);
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y);

    // The areas painted since ClearPainted was last called.
    std::span<const TRect> Painted() const { return painted_.Rects(); }
    void ClearPainted() { painted_.Clear(); }

private:
    TBitmap pixels_{0, 0, clBlack};
    Damage painted_;
};
