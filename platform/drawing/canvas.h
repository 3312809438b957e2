// A canvas draws on a bitmap with a pen and a brush, and records what it changed. Its
// coordinates are the layout's pixels; it draws them at the display's scale, straight into
// the bitmap's device pixels.
#pragma once

#include "bitmap.h"
#include "call_record.h"
#include "damage.h"
#include "scale.h"

#include <cstdint>

class TPen
{
public:
    int Width = 1;
    TColor Color = clBlack;
};

// The brush is always solid.
class TBrush
{
public:
    TColor Color = clWhite;
};

class TCanvas
{
public:
    // A canvas on `bitmap`, which shows the layout at `scale` with its first pixel at
    // (originX, originY) of the layout: every point lands where the layout's rule puts it on
    // the window, so that shapes lie on the window's own pixel grid.
    explicit TCanvas(TBitmap& bitmap, DisplayScale scale = {}, int originX = 0, int originY = 0);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;

    // The ellipse inscribed in the box with corners (X1, Y1) and (X2, Y2): outline with the
    // pen, inside with the brush.
    void Ellipse(int X1, int Y1, int X2, int Y2);
    // The box with corners (X1, Y1) and (X2, Y2): outline with the pen, inside with the brush.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    // Moves the pen without drawing.
    void MoveTo(int X, int Y);
    // A line with the pen from its position to (X, Y), which becomes its position.
    void LineTo(int X, int Y);

    // What the canvas changed since the damage was last cleared, in the bitmap's pixels.
    Damage& Changes() { return damage_; }

    DisplayScale Scale() const { return scale_; }
    // The bitmap has been made anew, white, for `scale`: every call whose pixels may still
    // show is drawn on it again at that scale, and the damage is cleared.
    void Redraw(DisplayScale scale);

private:
    void Draw(const DrawCall& call);
    // Rasterises the call at the canvas's scale; returns the pixels it may have changed.
    TRect Paint(const DrawCall& call);
    std::int64_t DeviceX(int x) const { return scale_.Map(std::int64_t{originX_} + x) - deviceX_; }
    std::int64_t DeviceY(int y) const { return scale_.Map(std::int64_t{originY_} + y) - deviceY_; }

    TBitmap& bitmap_;
    DisplayScale scale_;
    int originX_, originY_;
    std::int64_t deviceX_, deviceY_; // where the origin lands on the display
    int penX_ = 0;
    int penY_ = 0;
    Damage damage_;
    CallRecord record_;
};
