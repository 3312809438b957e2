// High-density displays. A layout is designed at 96 pixels per inch; a display of another
// density shows it at a scale, and every drawing call is made at the display's own resolution.
// One rule places the layout on the display: a layout coordinate c is the device coordinate
// round(c x scale), halves rounding up. It is applied to the window's size, to the controls'
// places and to every point a canvas is given, so that all of them lie on one pixel grid.
#pragma once

#include "types.h"

#include <cstdint>
#include <string_view>

// A display's scale as an exact fraction, from 1 to 16: 5/4 at 120 dpi, 3/2 at 144, 2 at 192;
// a window shrunk to fit its screen may go down to 1/4 (Shrinkable).
class TScale
{
public:
    constexpr TScale() = default;
    // Scales below 1 count as 1 and above 16 as 16; a denominator below 1 gives 1.
    constexpr TScale(int numerator, int denominator)
    {
        if (denominator < 1 || numerator <= denominator)
            return;
        if (numerator >= 16 * std::int64_t{denominator}) {
            numerator_ = 16;
            return;
        }
        const int divisor = Gcd(numerator, denominator);
        numerator_ = numerator / divisor;
        denominator_ = denominator / divisor;
    }
    // A scale that may also fall below 1, down to a quarter, for a window shrunk to fit a
    // small screen; otherwise as above. The pen stays at least one pixel wide (raster.h), and
    // from a quarter up the call record's reach still keeps apart what it keeps apart at 1.
    static constexpr TScale Shrinkable(int numerator, int denominator)
    {
        if (denominator < 1 || numerator >= denominator)
            return {numerator, denominator};
        TScale scale;
        scale.denominator_ = 4;
        if (4 * std::int64_t{numerator} > denominator) {
            const int divisor = Gcd(numerator, denominator);
            scale.numerator_ = numerator / divisor;
            scale.denominator_ = denominator / divisor;
        }
        return scale;
    }
    // The scale of a display of this density: dots per inch over 96, to the nearest whole dpi.
    static TScale FromDpi(double dpi);

    constexpr int Numerator() const { return numerator_; }
    constexpr int Denominator() const { return denominator_; }
    constexpr bool IsOne() const { return numerator_ == denominator_; }
    constexpr bool operator==(const TScale&) const = default;

    // round(c x scale), halves up: exact for |c| < 2^50.
    constexpr std::int64_t Map(std::int64_t c) const
    {
        if (denominator_ == 1)
            return c * numerator_;
        return FloorDiv(2 * c * numerator_ + denominator_, 2 * std::int64_t{denominator_});
    }
    // Each edge mapped by the rule; for rectangles that fit in int once scaled.
    constexpr TRect Map(const TRect& r) const
    {
        return {int(Map(r.Left)), int(Map(r.Top)), int(Map(r.Right)), int(Map(r.Bottom))};
    }
    // A length of the display shown back in the layout's pixels, to the nearest: for the sizes
    // a window system gives.
    constexpr int ToLayout(int device) const
    {
        return int(FloorDiv(2 * std::int64_t{device} * denominator_ + numerator_,
                            2 * std::int64_t{numerator_}));
    }

private:
    static constexpr int Gcd(int a, int b) { return b == 0 ? a : Gcd(b, a % b); }
    static constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
    {
        return a >= 0 ? a / b : -((b - 1 - a) / b);
    }

    int numerator_ = 1;
    int denominator_ = 1;
};

// The scale a desktop asks for through its X resources ("Xft.dpi: 144" is 3/2), or 1.
TScale ScaleFromResources(std::string_view resources);

// The scale an X11 session asks for: GDK_SCALE where it is set to a whole number from 1 to
// 16, else the X resources' Xft.dpi (`resources` may be null), else 1.
TScale ScaleOfX11Session(const char* resources);
