// A bitmap in memory, the surface every canvas draws on: one byte a pixel, an index into a
// palette of at most 256 colours. A picture holds a handful of colours, so this takes a quarter
// of the memory of 32-bit pixels; a window system converts the pixels it is given through a
// table of the palette in its own pixel format (TPixelLookup), one look-up a pixel.
//
// The palette takes each colour when it is first drawn. Once all 256 entries are taken, a new
// colour gets an entry that no pixel uses any more (found by one pass over the pixels); if every
// entry is still in use, the new colour is drawn as the nearest one in the palette.
#pragma once

#include "types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TBitmap
{
public:
    using Index = std::uint8_t;
    static constexpr std::size_t kPaletteSize = 256;

    // A bitmap of the given size filled with one colour, entry 0 of its palette; negative
    // sizes give an empty bitmap.
    TBitmap(int width, int height, TColor fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    TRect Bounds() const { return {0, 0, width_, height_}; }

    // The colours of the entries handed out so far, by index. An entry that was reclaimed
    // keeps its old colour until it is handed out again; no pixel refers to it.
    std::span<const Pixel> Palette() const { return {palette_.data(), count_}; }
    // The entry that draws `colour`, as above. The entry handed out last is never the one
    // reclaimed, so that a call can look up its pen and then its brush before it draws.
    Index IndexOf(Pixel colour);

    // Rows start every Stride() bytes, a multiple of 4, as device-independent bitmaps have them.
    std::size_t Stride() const { return stride_; }
    Index* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    const Index* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    Pixel At(int x, int y) const { return palette_[Row(y)[x]]; }

    // Sets the pixels of `area` inside the bitmap to `colour`.
    void Fill(const TRect& area, Pixel colour);
    // Copies the `source` rectangle of another bitmap to (x, y), colour for colour; parts
    // outside either bitmap are left out.
    void Copy(const TBitmap& from, const TRect& source, int x, int y);

private:
    // An entry that no pixel uses, other than the one handed out last; none when all are used.
    std::size_t Unused() const;
    std::size_t Nearest(Pixel colour) const;

    int width_;
    int height_;
    std::size_t stride_;
    std::vector<Index> pixels_;
    std::array<Pixel, kPaletteSize> palette_{};
    std::size_t count_ = 1;
    Index last_ = 0;
};

// A bitmap's palette in a window system's 32-bit pixel format: converts the bitmap's pixels,
// one look-up a pixel. Made when the pixels are converted, it sees the palette as it is then.
class TPixelLookup
{
public:
    // `device` gives the window system's pixel of a colour 0x00RRGGBB.
    template <class F>
    TPixelLookup(const TBitmap& bitmap, F device) : bitmap_(bitmap)
    {
        const std::span<const Pixel> palette = bitmap.Palette();
        for (std::size_t i = 0; i < palette.size(); ++i)
            table_[i] = device(palette[i]);
    }

    // Converts the pixels [left, right) of row y into `out`.
    void Convert(int y, int left, int right, std::uint32_t* out) const
    {
        const TBitmap::Index* in = bitmap_.Row(y);
        for (int x = left; x < right; ++x)
            *out++ = table_[in[x]];
    }

private:
    const TBitmap& bitmap_;
    std::array<std::uint32_t, TBitmap::kPaletteSize> table_{};
};
