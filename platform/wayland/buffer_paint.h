// Painting the layout's pixels into a buffer shown at a whole-number scale: each layout
// pixel becomes a block of scale x scale buffer pixels. The unused top byte of every pixel
// painted is set (opaque), as some compositors and their screenshots read it as alpha.
#pragma once

#include "../bitmap.h"
#include "buffer_chain.h"

// Fills `area` (layout pixels) with a colour; the part outside the buffer is left out.
// Returns the buffer pixels changed.
TRect FillScaled(ChainBuffer& buffer, const TRect& area, TColor color, int scale);

// Copies the bitmap's `source` rectangle to (x, y) of the layout, each pixel a block;
// parts outside the bitmap or the buffer are left out. Returns the buffer pixels changed.
inline constexpr Pixel kOpaque = 0xFF000000u;

TRect DrawScaled(ChainBuffer& buffer, const TBitmap& bitmap, const TRect& source, int x, int y,
                 int scale);
