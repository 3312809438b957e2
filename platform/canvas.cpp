/*
 * Passes the pen, the brush and the coordinates to the raster functions, and adds the area each
 * one returns to the damage.
 */
#include "canvas.h"

#include "raster.h"

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    damage_.Add(raster::Ellipse(bitmap_, X1, Y1, X2, Y2, {Pen.Width, PixelOf(Pen.Color)},
                                PixelOf(Brush.Color)));
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    damage_.Add(raster::Rectangle(bitmap_, X1, Y1, X2, Y2, {Pen.Width, PixelOf(Pen.Color)},
                                  PixelOf(Brush.Color)));
}

void TCanvas::MoveTo(int X, int Y)
{
    penX_ = X;
    penY_ = Y;
}

void TCanvas::LineTo(int X, int Y)
{
    damage_.Add(raster::Line(bitmap_, penX_, penY_, X, Y, {Pen.Width, PixelOf(Pen.Color)}));
    // The end becomes the next start, so successive calls join into a polyline.
    MoveTo(X, Y);
}
