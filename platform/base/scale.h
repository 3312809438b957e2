// High-density displays. A layout is designed at a density, the standard 96 pixels per inch
// unless its form says otherwise; a display of another density shows it at a scale, and every
// drawing call is made at the display's own resolution.
// One rule places the layout on the display: a layout coordinate c is the device coordinate
// round(c x scale), halves rounding up. It is applied to the window's size, to the controls'
// places and to every point a canvas is given, so that all of them lie on one pixel grid.
#pragma once

#include "types.h"

#include <cstdint>
#include <string_view>

// The density of a display at scale 1: the unit of the X resources' Xft.dpi and of Windows'
// dots per inch, and of the sizes a window system is given.
inline constexpr int kStandardDpi = 96;

// A display's scale as an exact fraction, from 1 to 16: 5/4 at 120 dpi, 3/2 at 144, 2 at 192;
// a window shrunk to fit its screen may go down to 1/4 (Shrinkable).
class DisplayScale
{
public:
    // Denominators are at most this, so that Map's products stay far inside 64 bits.
    static constexpr int kMaxDenominator = 1 << 12;

    constexpr DisplayScale() = default;
    // Scales below 1 count as 1 and above 16 as 16; a denominator below 1 gives 1. A fraction
    // whose denominator is above kMaxDenominator, even in lowest terms, is taken to the
    // nearest multiple of 1 / kMaxDenominator.
    constexpr DisplayScale(int numerator, int denominator)
    {
        if (denominator < 1 || numerator <= denominator)
            return;
        if (numerator >= 16 * std::int64_t{denominator}) {
            numerator_ = 16;
            return;
        }
        Reduce(numerator, denominator);
    }
    // A scale that may also fall below 1, down to a quarter, for a window shrunk to fit a
    // small screen; otherwise as above. The pen stays at least one pixel wide (raster.h), and
    // from a quarter up the call record's reach still keeps apart what it keeps apart at 1.
    static constexpr DisplayScale Shrinkable(int numerator, int denominator)
    {
        if (denominator < 1 || numerator >= denominator)
            return {numerator, denominator};
        DisplayScale scale;
        scale.denominator_ = 4;
        if (4 * std::int64_t{numerator} > denominator)
            scale.Reduce(numerator, denominator);
        return scale;
    }
    // The scale of a display of this density: dots per inch over 96, to the nearest whole dpi.
    static DisplayScale FromDpi(double dpi);

    constexpr int Numerator() const { return numerator_; }
    constexpr int Denominator() const { return denominator_; }
    constexpr bool IsOne() const { return numerator_ == denominator_; }
    constexpr bool operator==(const DisplayScale&) const = default;

    // round(c x scale), halves up: exact for |c| < 2^46.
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
    static constexpr std::int64_t Gcd(std::int64_t a, std::int64_t b)
    {
        return b == 0 ? a : Gcd(b, a % b);
    }
    // Lowest terms, with the denominator bounded.
    constexpr void Reduce(std::int64_t numerator, std::int64_t denominator)
    {
        if (denominator / Gcd(numerator, denominator) > kMaxDenominator) {
            numerator = FloorDiv(2 * numerator * kMaxDenominator + denominator, 2 * denominator);
            denominator = kMaxDenominator;
        }
        const std::int64_t divisor = Gcd(numerator, denominator);
        numerator_ = int(numerator / divisor);
        denominator_ = int(denominator / divisor);
    }
    static constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
    {
        return a >= 0 ? a / b : -((b - 1 - a) / b);
    }

    int numerator_ = 1;
    int denominator_ = 1;
};

// The scale that shows a layout designed at `pixelsPerInch` on a display of scale `display`:
// the display's density over the layout's. Densities are taken within 6 to 96 dpi: a layout
// designed denser than the standard 96 is shown at the display's scale, not shrunk.
DisplayScale ScaleOfLayout(DisplayScale display, int pixelsPerInch);

// The scale a desktop asks for through its X resources ("Xft.dpi: 144" is 3/2), or 1.
DisplayScale ScaleFromResources(std::string_view resources);

// The scale an X11 session asks for: GDK_SCALE where it is set to a whole number from 1 to
// 16, else the X resources' Xft.dpi (`resources` may be null), else 1. As GTK does, GDK_SCALE
// is read by its leading digits ("2.0" is 2); a value without them or out of range counts as
// unset.
DisplayScale ScaleOfX11Session(const char* resources);
