// Basic value types shared by the whole platform layer: colours and rectangles.
#pragma once

#include <cstdint>

// A colour as 0x00BBGGRR: red in the low byte, blue in the high one.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000; // half-intensity green
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = 0xF0F0F0;    // face of buttons and dialogs
inline constexpr TColor clWindowText = 0x000000; // text on windows

// A colour as 0x00RRGGBB, the order most window systems take without conversion: the colours
// of a bitmap's palette, and the pixels of a window system that keeps them so. A type of its
// own, so that it is never taken for a TColor, whose bytes run the other way.
enum class Pixel : std::uint32_t {};

constexpr Pixel PixelOf(TColor color)
{
    return Pixel((color & 0x0000FFu) << 16 | (color & 0x00FF00u) | (color & 0xFF0000u) >> 16);
}

// The pixel's value, 0x00RRGGBB, and its channels.
constexpr std::uint32_t Rgb(Pixel pixel)
{
    return std::uint32_t(pixel);
}
constexpr std::uint8_t RedOf(Pixel pixel)
{
    return std::uint8_t(Rgb(pixel) >> 16);
}
constexpr std::uint8_t GreenOf(Pixel pixel)
{
    return std::uint8_t(Rgb(pixel) >> 8);
}
constexpr std::uint8_t BlueOf(Pixel pixel)
{
    return std::uint8_t(Rgb(pixel));
}

// How far apart two colours are: the squared distance of their red, green and blue.
constexpr int ColourDistance(Pixel a, Pixel b)
{
    const int red = RedOf(a) - RedOf(b), green = GreenOf(a) - GreenOf(b),
              blue = BlueOf(a) - BlueOf(b);
    return red * red + green * green + blue * blue;
}

// A rectangle of pixels; Right and Bottom lie just outside it.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool operator==(const TRect&) const = default;
};

constexpr TRect Intersection(const TRect& a, const TRect& b)
{
    return {a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
            a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
}

// The smallest rectangle holding both; an empty one adds nothing.
constexpr TRect Union(const TRect& a, const TRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {a.Left < b.Left ? a.Left : b.Left, a.Top < b.Top ? a.Top : b.Top,
            a.Right > b.Right ? a.Right : b.Right, a.Bottom > b.Bottom ? a.Bottom : b.Bottom};
}

constexpr TRect Offset(const TRect& r, int dx, int dy)
{
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Where the `source` rectangle of a picture whose pixels fill `bounds` lands when it is drawn
// at (x, y) on a surface of `target`: the pixels that both have. Ask IsEmpty whether it
// missed: an intersection that misses may still have rows, with a negative width.
constexpr TRect DrawnArea(const TRect& source, const TRect& bounds, int x, int y,
                          const TRect& target)
{
    return Intersection(Offset(Intersection(source, bounds), x - source.Left, y - source.Top),
                        target);
}
