// A canvas draws on a bitmap with a pen and a brush, and records what it changed.
#pragma once

#include "bitmap.h"
#include "damage.h"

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
    explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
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

    // What the canvas changed since the damage was last cleared.
    TDamage& Damage() { return damage_; }

private:
    TBitmap& bitmap_;
    int penX_ = 0;
    int penY_ = 0;
    TDamage damage_;
};
