// A bitmap in memory, the surface every canvas draws on: each pixel an index into a palette.
// A picture holds a handful of colours, so its pixels take 4 bits each, an eighth of the
// memory of 32-bit pixels; a window system converts the pixels it is given through a table
// of the palette in its own pixel format (PixelLookup), one look-up a pixel or, at 4 bits, a
// byte.
//
// The palette takes each colour when it is first drawn. Past 16 colours the pixels widen to a
// byte each, for up to 256. Once all 256 entries are taken, a new colour gets an entry that no
// pixel uses any more (found by one pass over the pixels); if every entry is still in use, the
// new colour is drawn as the nearest one in the palette.
//
// Rows are packed as device-independent bitmaps of 4 or 8 bits have them: the left pixel of a
// byte in its high half, each row starting on a multiple of 4 bytes, padding zero.
#pragma once

#include "types.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

    // Bits a pixel: 4, or 8 once the palette has grown past 16 colours.
    int Depth() const { return depth_; }
    // The packed rows, Stride() bytes apart.
    std::size_t Stride() const { return stride_; }
    const std::uint8_t* Row(int y) const { return pixels_.data() + std::size_t(y) * stride_; }

    Index IndexAt(int x, int y) const
    {
        const std::uint8_t* row = Row(y);
        return depth_ == 8 ? row[x] : Index(row[x >> 1] >> Shift(x) & 0xF);
    }
    Pixel At(int x, int y) const { return palette_[IndexAt(x, y)]; }

    // The pixel (x, y), or the pixels [left, right) of row y, set to an entry. The caller
    // keeps them inside the bitmap.
    void Set(int x, int y, Index entry)
    {
        std::uint8_t* row = MutableRow(y);
        if (depth_ == 8)
            row[x] = entry;
        else
            row[x >> 1] = std::uint8_t((row[x >> 1] & ~(0xF << Shift(x))) | entry << Shift(x));
    }
    void SetSpan(int y, int left, int right, Index entry)
    {
        if (depth_ == 8) {
            if (left < right)
                std::memset(MutableRow(y) + left, entry, std::size_t(right - left));
            return;
        }
        if (left < right && left & 1)
            Set(left++, y, entry);
        if (left < right && right & 1)
            Set(--right, y, entry);
        if (left < right)
            std::memset(MutableRow(y) + left / 2, entry * 0x11, std::size_t(right - left) / 2);
    }

    // The pixels [top, bottom) of column x set to an entry; the caller keeps them inside.
    void SetColumn(int x, int top, int bottom, Index entry)
    {
        if (top >= bottom)
            return;
        std::uint8_t* byte = MutableRow(top) + (depth_ == 8 ? x : x >> 1);
        const int shift = depth_ == 8 ? 0 : Shift(x);
        const auto keep = std::uint8_t(depth_ == 8 ? 0 : ~(0xF << shift));
        const auto value = std::uint8_t(entry << shift);
        for (int y = top; y < bottom; ++y, byte += stride_)
            *byte = std::uint8_t((*byte & keep) | value);
    }

    // Sets the pixels of `area` inside the bitmap to `colour`.
    void Fill(const TRect& area, Pixel colour);
    // Copies the `source` rectangle of another bitmap to (x, y), colour for colour; parts
    // outside either bitmap are left out. A palette that begins the source's takes the rest
    // of it first.
    void Copy(const TBitmap& from, const TRect& source, int x, int y);

private:
    static int Shift(int x) { return x & 1 ? 0 : 4; }
    std::uint8_t* MutableRow(int y) { return pixels_.data() + std::size_t(y) * stride_; }
    static std::size_t StrideOf(int width, int depth)
    {
        return (std::size_t(width) * std::size_t(depth) + 31) / 32 * 4;
    }
    using Entries = std::bitset<kPaletteSize>;
    // The entry that holds `colour`, or the palette's size.
    std::size_t Find(Pixel colour) const;
    // The entry for `colour`, found, added or reclaimed; never one of `kept`.
    Index Entry(Pixel colour, const Entries& kept);
    // Every pixel a byte, for palettes of more than 16 colours.
    void Widen();
    // An entry that no pixel uses and that is not kept; none when all are used.
    std::size_t Unused(const Entries& kept) const;
    // The entries of `count` pixels of row y from column x, to and from a buffer.
    void Read(int x, int y, int count, Index* out) const;
    void Write(int x, int y, int count, const Index* in);
    std::size_t Nearest(Pixel colour) const;

    int width_;
    int height_;
    int depth_ = 4;
    std::size_t stride_;
    std::vector<std::uint8_t> pixels_;
    std::array<Pixel, kPaletteSize> palette_{};
    std::size_t count_ = 1;
    Index last_ = 0;
};

// A bitmap's palette in a window system's 32-bit pixel format: converts the bitmap's pixels,
// one look-up a pixel, or a byte of two at 4 bits. Made when the pixels are converted, it sees the
// palette as it is then.
class PixelLookup
{
public:
    // `device` gives the window system's pixel of a colour 0x00RRGGBB.
    template <class F>
    PixelLookup(const TBitmap& bitmap, F device) : bitmap_(bitmap)
    {
        const std::span<const Pixel> palette = bitmap.Palette();
        for (std::size_t i = 0; i < palette.size(); ++i)
            table_[i] = device(palette[i]);
        if (bitmap.Depth() == 4)
            for (std::size_t b = 0; b < pairs_.size(); ++b)
                pairs_[b] = {table_[b >> 4], table_[b & 0xF]};
    }

    // Converts the pixels [left, right) of row y into `out`.
    void Convert(int y, int left, int right, std::uint32_t* out) const
    {
        const std::uint8_t* in = bitmap_.Row(y);
        if (bitmap_.Depth() == 8) {
            for (int x = left; x < right; ++x)
                *out++ = table_[in[x]];
            return;
        }
        int x = left;
        if (x < right && x & 1)
            *out++ = table_[in[x++ >> 1] & 0xF];
        const std::uint8_t* byte = in + (x >> 1);
        for (; x + 1 < right; x += 2, out += 2)
            std::memcpy(out, pairs_[*byte++].data(), sizeof(pairs_[0]));
        if (x < right)
            *out = table_[*byte >> 4];
    }

private:
    const TBitmap& bitmap_;
    std::array<std::uint32_t, TBitmap::kPaletteSize> table_{};
    // At 4 bits, each byte's two pixels, left one first: one look-up converts both.
    std::array<std::array<std::uint32_t, 2>, 256> pairs_; // made only at 4 bits
};
