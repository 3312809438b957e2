/*
 * Turns pen and brush calls in layout coordinates into raster drawing on the bitmap. Each shape is
 * recorded before it is painted, and the rectangle painting returns joins the damage. A change of
 * scale replays the record through the same painting step, which itself neither records nor adds
 * damage.
 */
#include "canvas.h"

#include "raster.h"

#include <algorithm>
#include <climits>

// A call keeps the brush as its colour alone (call_record.h), which is all of a solid brush.
static_assert(sizeof(TBrush) == sizeof(TColor), "the call record keeps only a brush's colour");

TCanvas::TCanvas(TBitmap& bitmap, DisplayScale scale, int originX, int originY)
    : bitmap_(bitmap), scale_(scale), originX_(originX), originY_(originY),
      deviceX_(scale.Map(originX)), deviceY_(scale.Map(originY))
{
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    Draw({DrawCall::Kind::Ellipse, X1, Y1, X2, Y2, Pen.Width, Pen.Color, Brush.Color});
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    Draw({DrawCall::Kind::Rectangle, X1, Y1, X2, Y2, Pen.Width, Pen.Color, Brush.Color});
}

void TCanvas::MoveTo(int X, int Y)
{
    penX_ = X;
    penY_ = Y;
}

void TCanvas::LineTo(int X, int Y)
{
    // The start is the position before the move below, so successive calls join up. The brush
    // colour goes unused for lines.
    Draw({DrawCall::Kind::Line, penX_, penY_, X, Y, Pen.Width, Pen.Color, Brush.Color});
    MoveTo(X, Y);
}

void TCanvas::Draw(const DrawCall& call)
{
    record_.Add(call);
    damage_.Add(Paint(call));
}

TRect TCanvas::Paint(const DrawCall& call)
{
    // Below scale 1 a thin pen maps to no pixels at all; the raster draws it one pixel wide.
    const raster::Stroke stroke{
        int(std::clamp<std::int64_t>(scale_.Map(call.penWidth), 0, INT_MAX)), PixelOf(call.pen)};
    // At scale 2 with origin 10, x = 3 gives 26 - 20 = 6.
    const auto x1 = DeviceX(call.x1), y1 = DeviceY(call.y1);
    const auto x2 = DeviceX(call.x2), y2 = DeviceY(call.y2);
    switch (call.kind) {
    case DrawCall::Kind::Rectangle:
        return raster::Rectangle(bitmap_, x1, y1, x2, y2, stroke, PixelOf(call.brush));
    case DrawCall::Kind::Ellipse:
        return raster::Ellipse(bitmap_, x1, y1, x2, y2, stroke, PixelOf(call.brush));
    case DrawCall::Kind::Line:
        return raster::Line(bitmap_, x1, y1, x2, y2, stroke);
    }
    return {};
}

void TCanvas::Redraw(DisplayScale scale)
{
    // Painting reads all three values, so they change before the replay.
    scale_ = scale;
    deviceX_ = scale.Map(originX_);
    deviceY_ = scale.Map(originY_);
    // Compacting comes first because the loop's span views the record's own storage.
    record_.Compact();
    for (const DrawCall& call : record_.Calls())
        Paint(call);
    damage_.Clear();
}
