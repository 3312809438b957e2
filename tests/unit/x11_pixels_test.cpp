// The X11 backend's pixels in every format a server may give: a row of the five colours the
// program paints, converted from a bitmap as the window converts it, must be exactly the bytes
// that visual's masks (or colormap entries) and that image's size and byte order make.

// GoogleTest before Xlib's headers, whose macros (None) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "x11_pixels.h"
// clang-format on

#include "stand_in.h"

#include <cstdint>
#include <cstdlib>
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
X11PixelFormat AllocatedEntries()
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
        {"8 bits, a colormap's entries; black the nearest, green", AllocatedEntries(),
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
    }
}

} // namespace

namespace {

// A display of one screen for ChooseVisual, on a stand-in for Xlib: its default visual, the
// bits a pixel its images have at that depth, whether it also offers a true-colour visual of
// that depth, and its default colormap (full, or with room).
struct StandInDisplay
{
    Visual visual{};
    int depth = 24;
    int bitsPerPixel = 32;
    Visual trueColour{}; // offered when its class is TrueColor
    bool full = false;
    std::vector<XColor> cells; // the default map's entries, in a full map
    int nextFree = 10;
    // What the chooser did.
    int colormapAlloc = -1; // AllocNone, AllocAll, or -1: no colormap made
    std::vector<XColor> stored;
} server;

Visual VisualOf(int c_class, unsigned long red, unsigned long green, unsigned long blue)
{
    Visual v{};
    v.c_class = c_class;
    v.red_mask = red;
    v.green_mask = green;
    v.blue_mask = blue;
    v.map_entries = 256;
    return v;
}

XPixmapFormatValues* ListPixmapFormats(Display*, int* count)
{
    auto* formats = static_cast<XPixmapFormatValues*>(std::malloc(2 * sizeof(XPixmapFormatValues)));
    formats[0] = {1, 1, 32};
    formats[1] = {server.depth, server.bitsPerPixel, 32};
    *count = 2;
    return formats;
}

int Free(void* data)
{
    std::free(data);
    return 1;
}

Status MatchVisualInfo(Display*, int, int depth, int c_class, XVisualInfo* info)
{
    if (c_class != TrueColor || server.trueColour.c_class != TrueColor || depth != server.depth)
        return 0;
    info->visual = &server.trueColour;
    return 1;
}

Colormap CreateColormap(Display*, ::Window, Visual*, int alloc)
{
    server.colormapAlloc = alloc;
    return 77;
}

int StoreColors(Display*, Colormap, XColor* colours, int count)
{
    server.stored.assign(colours, colours + count);
    return 1;
}

Status AllocColor(Display*, Colormap, XColor* colour)
{
    if (!server.full) {
        colour->pixel = unsigned(server.nextFree++);
        return 1;
    }
    for (const XColor& cell : server.cells)
        if (cell.red == colour->red && cell.green == colour->green && cell.blue == colour->blue) {
            colour->pixel = cell.pixel;
            return 1;
        }
    return 0;
}

int QueryColors(Display*, Colormap, XColor* colours, int count)
{
    for (int i = 0; i < count; ++i)
        colours[i] = server.cells[colours[i].pixel];
    return 1;
}

TEST(X11Pixels, TheDefaultVisualIsTakenWhereverItShowsTheColours)
{
    const StandIn<XlibFunctions> standIn(xlib);
    xlib.XListPixmapFormats_ = ListPixmapFormats;
    xlib.XFree_ = Free;
    xlib.XMatchVisualInfo_ = MatchVisualInfo;
    xlib.XCreateColormap_ = CreateColormap;
    xlib.XStoreColors_ = StoreColors;
    xlib.XAllocColor_ = AllocColor;
    xlib.XQueryColors_ = QueryColors;

    // A full 8-bit map: black but for white and entries near four of the colours.
    std::vector<XColor> fullMap(256);
    for (std::size_t i = 0; i < fullMap.size(); ++i)
        fullMap[i].pixel = i;
    const auto set = [&](std::size_t pixel, int r, int g, int b) {
        fullMap[pixel].red = std::uint16_t(r * 257);
        fullMap[pixel].green = std::uint16_t(g * 257);
        fullMap[pixel].blue = std::uint16_t(b * 257);
    };
    set(1, 255, 255, 255);
    set(7, 238, 238, 238);
    set(3, 200, 0, 0);
    set(4, 0, 100, 0);
    set(5, 0, 0, 200);

    const Visual bgr = VisualOf(TrueColor, 0xFF, 0xFF00, 0xFF0000);
    const struct
    {
        const char* name;
        Visual visual;
        int depth, bitsPerPixel;
        bool msbFirst = false;
        Visual trueColour{};
        bool full = false;
        // The pixels of the face, white, red, green and blue; or the failure.
        std::uint32_t pixels[5] = {};
        int colormapAlloc = -1;
        const char* failure = nullptr;
    } cases[] = {
        {"true colour 5-6-5",
         VisualOf(TrueColor, 0xF800, 0x7E0, 0x1F),
         16,
         16,
         false,
         {},
         false,
         {0xEF7D, 0xFFFF, 0xF800, 0x0400, 0x001F}},
        {"true colour, red low, MSB first",
         bgr,
         24,
         32,
         true,
         {},
         false,
         {0xF0F0F0, 0xFFFFFF, 0x0000FF, 0x008000, 0xFF0000}},
        {"direct colour, a true-colour visual beside it",
         VisualOf(DirectColor, 0xFF, 0xFF00, 0xFF0000),
         24,
         32,
         false,
         VisualOf(TrueColor, 0xFF0000, 0xFF00, 0xFF),
         false,
         {0xF0F0F0, 0xFFFFFF, 0xFF0000, 0x008000, 0x0000FF},
         AllocNone},
        {"direct colour 5-5-5 alone: ramps",
         VisualOf(DirectColor, 0x7C00, 0x3E0, 0x1F),
         15,
         16,
         false,
         {},
         false,
         {0x77BD, 0x7FFF, 0x7C00, 0x0200, 0x001F},
         AllocAll},
        {"pseudo colour with room",
         VisualOf(PseudoColor, 0, 0, 0),
         8,
         8,
         false,
         {},
         false,
         {10, 11, 12, 13, 14}},
        {"pseudo colour, the map full",
         VisualOf(PseudoColor, 0, 0, 0),
         8,
         8,
         false,
         {},
         true,
         {7, 1, 3, 4, 5}},
        {"static grey",
         VisualOf(StaticGray, 0, 0, 0),
         8,
         8,
         false,
         {},
         false,
         {},
         -1,
         "the display's visual (StaticGray, depth 8) cannot show colours"},
        {"depth 1",
         VisualOf(StaticGray, 0, 0, 0),
         1,
         1,
         false,
         {},
         false,
         {},
         -1,
         "the display's visual (StaticGray, depth 1) cannot show colours"},
        {"pseudo colour in 4 bits a pixel",
         VisualOf(PseudoColor, 0, 0, 0),
         4,
         4,
         false,
         {},
         false,
         {},
         -1,
         "the display's visual (PseudoColor, depth 4) has images of 4 bits a pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server = StandInDisplay{};
        server.visual = c.visual;
        server.depth = c.depth;
        server.bitsPerPixel = c.bitsPerPixel;
        server.trueColour = c.trueColour;
        server.full = c.full;
        server.cells = fullMap;
        std::remove_pointer_t<_XPrivDisplay> display{};
        Screen screen{};
        screen.root_visual = &server.visual;
        screen.root_depth = c.depth;
        display.screens = &screen;
        display.byte_order = c.msbFirst ? MSBFirst : LSBFirst;
        try {
            const X11Visual chosen = ChooseVisual(reinterpret_cast<Display*>(&display), 0);
            ASSERT_EQ(c.failure, nullptr) << "chosen";
            EXPECT_EQ(chosen.visual, c.trueColour.c_class ? &server.trueColour : &server.visual);
            EXPECT_EQ(chosen.depth, c.depth);
            EXPECT_EQ(chosen.colormap != 0, c.colormapAlloc != -1);
            EXPECT_EQ(server.colormapAlloc, c.colormapAlloc);
            EXPECT_EQ(chosen.format.bitsPerPixel, c.bitsPerPixel);
            EXPECT_EQ(chosen.format.msbFirst, c.msbFirst);
            for (std::size_t i = 0; i < 5; ++i)
                EXPECT_EQ(chosen.format.ValueOf(PixelOf(kRow[i])), c.pixels[i]) << "colour " << i;
            // A direct-colour map of its own: level v of each 5-bit channel shows v / 31 of
            // its most, so that the pixels show what they would on a true-colour visual.
            if (c.colormapAlloc == AllocAll) {
                ASSERT_EQ(server.stored.size(), 32u);
                for (const unsigned v : {0u, 16u, 31u}) {
                    const XColor& e = server.stored[v];
                    EXPECT_EQ(e.pixel, v << 10 | v << 5 | v);
                    EXPECT_EQ(e.red, v * 0xFFFF / 31);
                    EXPECT_EQ(e.green, e.red);
                    EXPECT_EQ(e.blue, e.red);
                }
            }
        } catch (const EPlatformError& e) {
            EXPECT_STREQ(e.what(), c.failure ? c.failure : "(none)");
        }
    }
}

} // namespace
