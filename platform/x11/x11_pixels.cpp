#include "x11_pixels.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// An 8-bit channel as the nearest value of a mask's bits, in place.
std::uint32_t Channel(unsigned value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return std::uint32_t((value * top + 127) / 255 << shift);
}

long Distance(Pixel a, Pixel b)
{
    long sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const long d = long(a >> shift & 0xFF) - long(b >> shift & 0xFF);
        sum += d * d;
    }
    return sum;
}

} // namespace

std::uint32_t X11PixelFormat::ValueOf(Pixel colour) const
{
    if (redMask | greenMask | blueMask)
        return Channel(colour >> 16 & 0xFF, redMask) | Channel(colour >> 8 & 0xFF, greenMask) |
               Channel(colour & 0xFF, blueMask);
    unsigned long pixel = 0;
    long best = std::numeric_limits<long>::max();
    for (const auto& [rgb, entry] : entries) {
        const long d = Distance(rgb, colour);
        if (d < best) {
            best = d;
            pixel = entry;
        }
    }
    return std::uint32_t(pixel);
}

std::uint32_t X11PixelFormat::Word(std::uint32_t value) const
{
    const bool native = msbFirst == (std::endian::native == std::endian::big);
    return native ? value : __builtin_bswap32(value);
}

void X11PixelFormat::Pack(const std::uint32_t* values, int count, std::uint8_t* out) const
{
    const int bytes = bitsPerPixel / 8;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = values[i];
        for (int b = 0; b < bytes; ++b)
            *out++ = std::uint8_t(v >> 8 * (msbFirst ? bytes - 1 - b : b));
    }
}

void FillPixels(const X11PixelFormat& format, Pixel colour, int count, std::uint8_t* out,
                std::uint32_t* row)
{
    const std::uint32_t value = format.ValueOf(colour);
    if (format.Words()) {
        std::fill_n(reinterpret_cast<std::uint32_t*>(out), count, format.Word(value));
        return;
    }
    std::fill_n(row, count, value);
    format.Pack(row, count, out);
}
