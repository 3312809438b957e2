/*
 * Chooses the visual for a display's windows and turns colours 0x00RRGGBB into its pixel values
 * and bytes. ChooseVisual fills an X11PixelFormat either with channel masks or, where the visual
 * has a colormap, with a list of colours and their entries. ValueOf goes by the masks: with a
 * non-zero one it computes the pixel, with all three zero it searches the list. Word and Pack then
 * settle the byte order, for 32-bit pixels and for narrower ones.
 */
#include "x11_pixels.h"

#include "window_system.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

namespace {

// An 8-bit channel as the nearest value of a mask's bits, in place.
std::uint32_t Channel(unsigned value, unsigned long mask)
{
    // countr_zero of 0 gives the type's full width, and shifting by that is undefined.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    // Adding 127 before the division rounds to the nearest: 128 under a 5-bit mask at bit 11 is
    // (128 * 31 + 127) / 255 = 16, shifted to 0x8000.
    return std::uint32_t((value * top + 127) / 255 << shift);
}

const char* ClassName(int c_class)
{
    switch (c_class) {
    case StaticGray:
        return "StaticGray";
    case GrayScale:
        return "GrayScale";
    case StaticColor:
        return "StaticColor";
    case PseudoColor:
        return "PseudoColor";
    case TrueColor:
        return "TrueColor";
    case DirectColor:
        return "DirectColor";
    default:
        return "unknown";
    }
}

// The colours the forms and the figures paint: the form's face, the picture's white and the
// figures' red, green and blue.
constexpr TColor kColours[] = {clBtnFace, clWhite, clRed, clGreen, clBlue};

// A colour of 0x00RRGGBB as X's 16-bit channels.
XColor XColorOf(Pixel colour)
{
    XColor c{};
    // 0x101 repeats the byte in both halves, so 0xFF becomes the full 0xFFFF and 0x80 becomes
    // 0x8080; PixelOfXColor gets the byte back from the high half.
    c.red = std::uint16_t(RedOf(colour) * 0x101);
    c.green = std::uint16_t(GreenOf(colour) * 0x101);
    c.blue = std::uint16_t(BlueOf(colour) * 0x101);
    c.flags = DoRed | DoGreen | DoBlue;
    return c;
}

Pixel PixelOfXColor(const XColor& c)
{
    return Pixel(std::uint32_t(c.red >> 8) << 16 | std::uint32_t(c.green >> 8) << 8 |
                 std::uint32_t(c.blue >> 8));
}

// Each channel's entries of a direct-colour map, value for value: the pixels then hold the
// channels as a true-colour visual's do.
void StoreRamps(Display* display, Colormap colormap, const Visual* visual)
{
    const unsigned long masks[] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    unsigned long top[3], most = 0;
    int shift[3];
    for (int i = 0; i < 3; ++i) {
        shift[i] = std::countr_zero(masks[i]);
        top[i] = masks[i] >> shift[i];
        most = std::max(most, top[i]);
    }
    std::vector<XColor> ramps(most + 1);
    for (unsigned long v = 0; v <= most; ++v) {
        XColor& c = ramps[v];
        unsigned short* channels[] = {&c.red, &c.green, &c.blue};
        for (int i = 0; i < 3; ++i) {
            // A narrower channel stays at its top value once v passes it: with masks of 5, 6 and 5
            // bits, red's entry 31 is written again for v 32 to 63, each time at 0xFFFF, which
            // changes nothing.
            const unsigned long level = std::min(v, top[i]);
            c.pixel |= level << shift[i];
            *channels[i] = std::uint16_t(level * 0xFFFF / top[i]);
        }
        c.flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(display, colormap, ramps.data(), int(ramps.size()));
}

} // namespace

std::uint32_t X11PixelFormat::ValueOf(Pixel colour) const
{
    if (redMask | greenMask | blueMask)
        return Channel(RedOf(colour), redMask) | Channel(GreenOf(colour), greenMask) |
               Channel(BlueOf(colour), blueMask);
    unsigned long pixel = 0;
    int best = std::numeric_limits<int>::max();
    // The first of equally near entries wins, and an empty list gives 0.
    for (const auto& [rgb, entry] : entries) {
        const int d = ColourDistance(rgb, colour);
        if (d < best) {
            best = d;
            pixel = entry;
        }
    }
    return std::uint32_t(pixel);
}

std::uint32_t X11PixelFormat::Word(std::uint32_t value) const
{
    // True when both orders agree, a little-endian image on a little-endian machine included
    // (false == false); only a mismatch swaps the bytes.
    const bool native = msbFirst == (std::endian::native == std::endian::big);
    return native ? value : __builtin_bswap32(value);
}

void X11PixelFormat::Pack(const std::uint32_t* values, int count, std::uint8_t* out) const
{
    const int bytes = bitsPerPixel / 8;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = values[i];
        // The 16-bit pixel 0xF800 goes out as F8 00 with the most significant byte first, else as
        // 00 F8.
        for (int b = 0; b < bytes; ++b)
            *out++ = std::uint8_t(v >> 8 * (msbFirst ? bytes - 1 - b : b));
    }
}

X11Visual ChooseVisual(Display* display, int screen)
{
    X11Visual chosen;
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    chosen.visual = visual;
    chosen.depth = depth;
    X11PixelFormat& format = chosen.format;
    format.msbFirst = ImageByteOrder(display) == MSBFirst;
    int count = 0;
    // Stays 0 when no listed format has this depth, and the check of the bits below then refuses
    // the visual.
    format.bitsPerPixel = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth)
                format.bitsPerPixel = formats[i].bits_per_pixel;
        XFree(formats);
    }
    const auto refuse = [&](const std::string& why) {
        throw EPlatformError("the display's visual (" + std::string(ClassName(visual->c_class)) +
                             ", depth " + std::to_string(depth) + ") " + why);
    };
    if (depth < 4 || visual->c_class == StaticGray)
        refuse("cannot show colours");
    const int bits = format.bitsPerPixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        refuse("has images of " + std::to_string(bits) + " bits a pixel");

    const ::Window root = RootWindow(display, screen);
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        if (visual->c_class == DirectColor) {
            XVisualInfo info{};
            if (XMatchVisualInfo(display, screen, depth, TrueColor, &info)) {
                chosen.visual = visual = info.visual;
                // A colormap belongs to one visual, so the screen's default map, made for the
                // direct-colour one, would not do here.
                chosen.colormap = XCreateColormap(display, root, visual, AllocNone);
            } else {
                // AllocAll makes every entry writable, which StoreRamps needs.
                chosen.colormap = XCreateColormap(display, root, visual, AllocAll);
                StoreRamps(display, chosen.colormap, visual);
            }
        }
        format.redMask = visual->red_mask;
        format.greenMask = visual->green_mask;
        format.blueMask = visual->blue_mask;
        return chosen;
    }
    // Pseudo colour, static colour, grey scale: the colours' entries in the default map.
    format.redMask = format.greenMask = format.blueMask = 0;
    const Colormap map = DefaultColormap(display, screen);
    std::vector<XColor> cells; // the map's entries, read once when one is needed
    for (const TColor colour : kColours) {
        const Pixel rgb = PixelOf(colour);
        XColor c = XColorOf(rgb);
        // XAllocColor overwrites c with the colour the map really gives, so the entry is listed
        // under rgb, the colour asked for, which is what ValueOf will be given.
        if (XAllocColor(display, map, &c)) {
            format.entries.emplace_back(rgb, c.pixel);
            continue;
        }
        // A full map: the nearest entry it has.
        if (cells.empty()) {
            cells.resize(std::size_t(visual->map_entries));
            for (std::size_t i = 0; i < cells.size(); ++i)
                cells[i].pixel = i;
            XQueryColors(display, map, cells.data(), int(cells.size()));
        }
        // A temporary format with zero masks lets ValueOf do the nearest search over the whole
        // map.
        X11PixelFormat nearest;
        nearest.redMask = nearest.greenMask = nearest.blueMask = 0;
        for (const XColor& cell : cells)
            nearest.entries.emplace_back(PixelOfXColor(cell), cell.pixel);
        format.entries.emplace_back(rgb, nearest.ValueOf(rgb));
    }
    return chosen;
}
