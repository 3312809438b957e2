// Painting into a buffer, pixel for pixel. The unused top byte of every pixel painted is set
// (opaque), as some compositors and their screenshots read it as alpha.
#pragma once

#include "bitmap.h"
#include "buffer_chain.h"

inline constexpr std::uint32_t kOpaque = 0xFF000000u;

// Fills `area` with a colour; the part outside the buffer is left out. Returns the pixels
// changed.
TRect FillBuffer(ChainBuffer& buffer, const TRect& area, TColor color);

// Copies the bitmap's `source` rectangle to (x, y); parts outside the bitmap or the buffer
// are left out. Returns the pixels changed.
TRect CopyToBuffer(ChainBuffer& buffer, const TBitmap& bitmap, const TRect& source, int x, int y);
