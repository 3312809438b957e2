// How an X display holds a colour and lays its pixels out in an image. A visual of true or
// direct colour holds each channel in the bits of its mask, at any depth; a visual with a
// colormap (pseudo colour, static colour, grey scale) holds an entry's number, and the
// program's colours are the entries allocated for them. An image holds each pixel in 8, 16,
// 24 or 32 bits, in the server's byte order.
#pragma once

#include "bitmap.h"
#include "types.h"
#include "xlib_library.h"

#include <cstdint>
#include <utility>
#include <vector>

struct X11PixelFormat
{
    int bitsPerPixel = 32;
    bool msbFirst = false; // the image's byte order: the most significant byte first
    // The channels' masks; all three 0 for a visual with a colormap.
    unsigned long redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
    // For a visual with a colormap: each colour 0x00RRGGBB allocated, and the pixel it has.
    std::vector<std::pair<Pixel, unsigned long>> entries;

    // The display's pixel for a colour 0x00RRGGBB: each channel the nearest value its mask
    // holds; with a colormap, the entry of that colour, else of the nearest one allocated.
    std::uint32_t ValueOf(Pixel colour) const;
    // True when a pixel is a 32-bit word: written whole, as Word gives it.
    bool Words() const { return bitsPerPixel == 32; }
    // A 32-bit pixel as this machine must store it for the image's byte order.
    std::uint32_t Word(std::uint32_t value) const;
    // Writes `count` pixels as the image holds them, from `out` on.
    void Pack(const std::uint32_t* values, int count, std::uint8_t* out) const;
};

// A bitmap's palette in a display's format: converts the bitmap's pixels into the bytes of the
// display's image. A 32-bit pixel is written whole from the palette's table; narrower ones
// go through `row` (room for a row of values) and are packed from there.
class X11PixelLookup
{
public:
    X11PixelLookup(const TBitmap& bitmap, const X11PixelFormat& format, std::uint32_t* row)
        : format_(format), row_(row), lookup_(bitmap, [&](Pixel p) {
              return format.Words() ? format.Word(format.ValueOf(p)) : format.ValueOf(p);
          })
    {
    }

    // Converts the pixels [left, right) of row y into `out`.
    void Convert(int y, int left, int right, std::uint8_t* out) const
    {
        if (format_.Words()) {
            lookup_.Convert(y, left, right, reinterpret_cast<std::uint32_t*>(out));
            return;
        }
        lookup_.Convert(y, left, right, row_);
        format_.Pack(row_, right - left, out);
    }

private:
    const X11PixelFormat& format_;
    std::uint32_t* row_;
    PixelLookup lookup_;
};

// The visual a display's windows are made with, their colormap (0: the screen's own) and how
// the visual's pixels hold the colours.
struct X11Visual
{
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    X11PixelFormat format;
};

// The screen's default visual wherever it can show the five colours the program paints (the
// form's face, white, red, green, blue). Direct colour shows them through a colormap of its
// own: a true-colour visual of its depth where the server has one, else the direct one with
// each channel a straight ramp. A visual with a colormap gets the five allocated in the
// screen's default map, the nearest entry where it is full. Throws EPlatformError, naming the
// visual, where it cannot show colours (static grey, depth 1) or its images' pixels are not 8,
// 16, 24 or 32 bits.
X11Visual ChooseVisual(Display* display, int screen);
