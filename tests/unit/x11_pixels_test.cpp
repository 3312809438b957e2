// The X11 backend's pixels in every format a server may give: a row of the five colours the
// program paints, converted from a bitmap as the window converts it, must be exactly the bytes
// that visual's masks (or colormap entries) and that image's size and byte order make.

// GoogleTest before Xlib's headers, whose macros (None) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "x11/x11_pixels.h"
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The five colours, and black, which no entry of the colormap below holds.
constexpr TColor kRow[] = {clBtnFace, clWhite, clRed, clGreen, clBlue, clBlack};

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (std::uint8_t b : bytes) {
        static const char digits[] = "0123456789abcdef";
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

X11PixelFormat Masks(int bits, bool msb, unsigned long red, unsigned long green, unsigned long blue)
{
    X11PixelFormat f;
    f.bitsPerPixel = bits;
    f.msbFirst = msb;
    f.redMask = red;
    f.greenMask = green;
    f.blueMask = blue;
    return f;
}

// A colormap visual: the entries the window system allocated for the five colours.
X11PixelFormat Colormap()
{
    X11PixelFormat f = Masks(8, false, 0, 0, 0);
    f.entries = {{PixelOf(clBtnFace), 3},
                 {PixelOf(clWhite), 7},
                 {PixelOf(clRed), 9},
                 {PixelOf(clGreen), 1},
                 {PixelOf(clBlue), 2}};
    return f;
}

TEST(X11Pixels, EveryFormatHoldsTheFiveColoursAsItsVisualShowsThem)
{
    const struct
    {
        const char* name;
        X11PixelFormat format;
        // Face, white, red, green, blue, black: each pixel's bytes as the image holds them.
        const char* bytes;
    } cases[] = {
        {"24 bits in 32, red high, LSB first", Masks(32, false, 0xFF0000, 0xFF00, 0xFF),
         "f0f0f000"
         "ffffff00"
         "0000ff00"
         "00800000"
         "ff000000"
         "00000000"},
        {"24 bits in 32, red high, MSB first", Masks(32, true, 0xFF0000, 0xFF00, 0xFF),
         "00f0f0f0"
         "00ffffff"
         "00ff0000"
         "00008000"
         "000000ff"
         "00000000"},
        {"24 bits in 32, red low (BGR), LSB first", Masks(32, false, 0xFF, 0xFF00, 0xFF0000),
         "f0f0f000"
         "ffffff00"
         "ff000000"
         "00800000"
         "0000ff00"
         "00000000"},
        {"30 bits in 32, red high, LSB first", Masks(32, false, 0x3FF00000, 0xFFC00, 0x3FF),
         "c30f3f3c"
         "ffffff3f"
         "0000f03f"
         "00080800"
         "ff030000"
         "00000000"},
        {"24 bits in 24, red high, LSB first", Masks(24, false, 0xFF0000, 0xFF00, 0xFF),
         "f0f0f0"
         "ffffff"
         "0000ff"
         "008000"
         "ff0000"
         "000000"},
        {"24 bits in 24, red high, MSB first", Masks(24, true, 0xFF0000, 0xFF00, 0xFF),
         "f0f0f0"
         "ffffff"
         "ff0000"
         "008000"
         "0000ff"
         "000000"},
        {"16 bits 5-6-5, red high, LSB first", Masks(16, false, 0xF800, 0x7E0, 0x1F),
         "7def"
         "ffff"
         "00f8"
         "0004"
         "1f00"
         "0000"},
        {"16 bits 5-6-5, red high, MSB first", Masks(16, true, 0xF800, 0x7E0, 0x1F),
         "ef7d"
         "ffff"
         "f800"
         "0400"
         "001f"
         "0000"},
        {"16 bits 5-6-5, red low, MSB first", Masks(16, true, 0x1F, 0x7E0, 0xF800),
         "ef7d"
         "ffff"
         "001f"
         "0400"
         "f800"
         "0000"},
        {"15 bits 5-5-5, red high, LSB first", Masks(16, false, 0x7C00, 0x3E0, 0x1F),
         "bd77"
         "ff7f"
         "007c"
         "0002"
         "1f00"
         "0000"},
        // The face is as white as 3-3-2 can show it.
        {"8 bits 3-3-2 true colour", Masks(8, false, 0xE0, 0x1C, 0x03),
         "ff"
         "ff"
         "e0"
         "10"
         "03"
         "00"},
        {"8 bits, a colormap's entries; black the nearest, green", Colormap(),
         "03"
         "07"
         "09"
         "01"
         "02"
         "01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bytes = c.format.bitsPerPixel / 8;
        // The row, from a 4-bit bitmap and from an 8-bit one (more than 16 colours), at an even
        // and an odd first column: the two paths of the palette's table.
        for (const int extra : {0, 16}) {
            TBitmap bitmap(1 + int(std::size(kRow)), 1, clWhite);
            for (int i = 0; i < extra; ++i)
                bitmap.IndexOf(Pixel(0x010101 * unsigned(i + 1)));
            for (std::size_t i = 0; i < std::size(kRow); ++i)
                bitmap.Set(int(i) + 1, 0, bitmap.IndexOf(PixelOf(kRow[i])));
            ASSERT_EQ(bitmap.Depth(), extra ? 8 : 4);
            std::vector<std::uint32_t> row(std::size(kRow));
            const X11PixelLookup lookup(bitmap, c.format, row.data());
            for (const int left : {1, 2}) {
                std::vector<std::uint8_t> out(std::size(kRow) * std::size_t(bytes) + 4, 0xAA);
                lookup.Convert(0, left, 1 + int(std::size(kRow)), out.data());
                const std::string want =
                    std::string(c.bytes).substr(std::size_t(left - 1) * std::size_t(2 * bytes));
                const std::vector<std::uint8_t> written(
                    out.begin(), out.begin() + std::ptrdiff_t(want.size() / 2));
                EXPECT_EQ(Hex(written), want) << (extra ? "8-bit" : "4-bit") << ", from " << left;
                EXPECT_EQ(out[want.size() / 2], 0xAA) << "written past the row";
            }
        }
        // A fill of each colour.
        for (std::size_t i = 0; i < std::size(kRow); ++i) {
            std::vector<std::uint8_t> out(std::size_t(3 * bytes));
            std::uint32_t row[3];
            FillPixels(c.format, PixelOf(kRow[i]), 3, out.data(), row);
            const std::string one =
                std::string(c.bytes).substr(i * std::size_t(2 * bytes), std::size_t(2 * bytes));
            EXPECT_EQ(Hex(out), one + one + one) << "a fill of colour " << i;
        }
    }
}

} // namespace
