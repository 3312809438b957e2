// Pixel-exact drawing primitives on a bitmap.
//
// Every primitive clips once, up front, in 64-bit (and where products need it 128-bit)
// integers, and then fills spans that lie wholly inside the bitmap: no coordinate can
// overflow and no pixel outside the bitmap is written, for any coordinates within +-2^40
// (a canvas gives at most 16 times the range of int).
//
// Geometry. A shape's outline is a chain of pixels; a pen of width w lays a w x w square
// on each of them, reaching w/2 pixels up and left and (w-1)/2 down and right. The outline
// of a box runs along its corner pixels, both corners included; an ellipse's runs along the
// ellipse inscribed in that box. Inside the pen, boxes and ellipses are filled with the brush.
// Every pixel a call touches is set to the pen or brush colour, so the same call in another
// colour touches exactly the same pixels. A call takes its colours' palette entries before it
// draws (the pen's, then the brush's), whether or not it touches a pixel.
#pragma once

#include "bitmap.h"

#include <cstdint>

namespace raster {

using Coord = std::int64_t;

struct Stroke
{
    int width;   // widths below 1 draw as 1
    Pixel color; // 0x00RRGGBB
};

// Each returns the rectangle of pixels it may have changed, inside the bitmap.
TRect Rectangle(TBitmap& bitmap, Coord x1, Coord y1, Coord x2, Coord y2, Stroke stroke,
                Pixel brush);
TRect Ellipse(TBitmap& bitmap, Coord x1, Coord y1, Coord x2, Coord y2, Stroke stroke, Pixel brush);
TRect Line(TBitmap& bitmap, Coord x0, Coord y0, Coord x1, Coord y1, Stroke stroke);

} // namespace raster
