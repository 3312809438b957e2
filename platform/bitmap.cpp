#include "bitmap.h"

#include <algorithm>
#include <bitset>

TBitmap::TBitmap(int width, int height, TColor fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      stride_((static_cast<std::size_t>(width_) + 3) & ~std::size_t{3}),
      pixels_(stride_ * static_cast<std::size_t>(height_), Index{0})
{
    palette_[0] = PixelOf(fill);
}

TBitmap::Index TBitmap::IndexOf(Pixel colour)
{
    const auto end = palette_.begin() + std::ptrdiff_t(count_);
    std::size_t entry = std::size_t(std::find(palette_.begin(), end, colour) - palette_.begin());
    if (entry == count_) {
        if (count_ < kPaletteSize)
            ++count_;
        else
            entry = Unused();
        if (entry < kPaletteSize)
            palette_[entry] = colour;
        else
            entry = Nearest(colour);
    }
    last_ = Index(entry);
    return last_;
}

std::size_t TBitmap::Unused() const
{
    std::bitset<kPaletteSize> used;
    used.set(last_);
    for (int y = 0; y < height_ && !used.all(); ++y)
        for (const Index* pixel = Row(y); pixel != Row(y) + width_; ++pixel)
            used.set(*pixel);
    if (used.all())
        return kPaletteSize;
    std::size_t entry = 0;
    while (used.test(entry))
        ++entry;
    return entry;
}

// By the squared distance of red, green and blue; of equals, the first.
std::size_t TBitmap::Nearest(Pixel colour) const
{
    const auto distance = [colour](Pixel other) {
        int sum = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = int(colour >> shift & 0xFF) - int(other >> shift & 0xFF);
            sum += d * d;
        }
        return sum;
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < count_; ++i)
        if (distance(palette_[i]) < distance(palette_[best]))
            best = i;
    return best;
}

void TBitmap::Fill(const TRect& area, Pixel colour)
{
    const TRect part = Intersection(area, Bounds());
    if (part.IsEmpty())
        return;
    const Index entry = IndexOf(colour);
    for (int y = part.Top; y < part.Bottom; ++y)
        std::fill(Row(y) + part.Left, Row(y) + part.Right, entry);
}

// Each of the source's entries is looked up once, when a pixel first needs it; it is written
// at once, so a reclaim on a later look-up sees it in use.
void TBitmap::Copy(const TBitmap& from, const TRect& source, int x, int y)
{
    const TRect clipped = Intersection(source, from.Bounds());
    const int dx = x - source.Left, dy = y - source.Top;
    const TRect to = Intersection(Offset(clipped, dx, dy), Bounds());
    // An intersection that misses may still have rows, with a negative width.
    if (to.IsEmpty())
        return;
    std::array<std::int16_t, kPaletteSize> entries;
    entries.fill(-1);
    for (int row = to.Top; row < to.Bottom; ++row) {
        const Index* in = from.Row(row - dy) + (to.Left - dx);
        Index* out = Row(row) + to.Left;
        for (int n = 0; n < to.Width(); ++n) {
            std::int16_t& entry = entries[in[n]];
            if (entry < 0)
                entry = IndexOf(from.palette_[in[n]]);
            out[n] = Index(entry);
        }
    }
}
