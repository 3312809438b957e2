#include "bitmap.h"

#include <algorithm>
#include <bitset>

TBitmap::TBitmap(int width, int height, TColor fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), stride_(StrideOf(width_, depth_)),
      pixels_(stride_ * std::size_t(height_), 0)
{
    palette_[0] = PixelOf(fill);
}

TBitmap::Index TBitmap::IndexOf(Pixel colour)
{
    Entries kept;
    kept.set(last_);
    last_ = Entry(colour, kept);
    return last_;
}

std::size_t TBitmap::Find(Pixel colour) const
{
    const auto end = palette_.begin() + std::ptrdiff_t(count_);
    return std::size_t(std::find(palette_.begin(), end, colour) - palette_.begin());
}

TBitmap::Index TBitmap::Entry(Pixel colour, const Entries& kept)
{
    std::size_t entry = Find(colour);
    if (entry < count_)
        return Index(entry);
    if (count_ == std::size_t(1) << depth_ && depth_ < 8)
        Widen();
    if (count_ < kPaletteSize)
        ++count_;
    else
        entry = Unused(kept);
    if (entry == kPaletteSize)
        return Index(Nearest(colour));
    palette_[entry] = colour;
    return Index(entry);
}

void TBitmap::Widen()
{
    const std::size_t stride = StrideOf(width_, 8);
    std::vector<std::uint8_t> wide(stride * std::size_t(height_), 0);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            wide[std::size_t(y) * stride + std::size_t(x)] = IndexAt(x, y);
    pixels_ = std::move(wide);
    stride_ = stride;
    depth_ = 8;
}

// Only a full palette is searched, whose pixels are a byte each.
std::size_t TBitmap::Unused(const Entries& kept) const
{
    Entries used = kept;
    for (int y = 0; y < height_ && !used.all(); ++y)
        for (const std::uint8_t* pixel = Row(y); pixel != Row(y) + width_; ++pixel)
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
    const auto distance = [colour](Pixel other) { return ColourDistance(colour, other); };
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
        SetSpan(y, part.Left, part.Right, entry);
}

void TBitmap::Read(int x, int y, int count, Index* out) const
{
    const std::uint8_t* row = Row(y);
    if (depth_ == 8) {
        std::memcpy(out, row + x, std::size_t(count));
        return;
    }
    const int end = x + count;
    if (x < end && x & 1)
        *out++ = row[x++ >> 1] & 0xF;
    for (; x + 1 < end; x += 2) {
        *out++ = row[x >> 1] >> 4;
        *out++ = row[x >> 1] & 0xF;
    }
    if (x < end)
        *out = row[x >> 1] >> 4;
}

void TBitmap::Write(int x, int y, int count, const Index* in)
{
    std::uint8_t* row = MutableRow(y);
    if (depth_ == 8) {
        std::memcpy(row + x, in, std::size_t(count));
        return;
    }
    const int end = x + count;
    if (x < end && x & 1)
        Set(x++, y, *in++);
    for (; x + 1 < end; x += 2, in += 2)
        row[x >> 1] = std::uint8_t(in[0] << 4 | in[1]);
    if (x < end)
        Set(x, y, *in);
}

void TBitmap::Copy(const TBitmap& from, const TRect& source, int x, int y)
{
    const int dx = x - source.Left, dy = y - source.Top;
    const TRect to = DrawnArea(source, from.Bounds(), x, y, Bounds());
    if (to.IsEmpty())
        return;
    constexpr int kPiece = 256;
    std::array<Index, kPiece> piece;

    // A palette that begins the source's, as a new bitmap's does when both were made in the
    // same colour, takes the rest of it: the entries then copy unchanged.
    if (count_ <= from.count_ &&
        std::equal(palette_.begin(), palette_.begin() + std::ptrdiff_t(count_),
                   from.palette_.begin())) {
        std::copy(from.palette_.begin() + std::ptrdiff_t(count_),
                  from.palette_.begin() + std::ptrdiff_t(from.count_),
                  palette_.begin() + std::ptrdiff_t(count_));
        count_ = from.count_;
        if (count_ > 16 && depth_ == 4)
            Widen();
    }

    // Once this palette holds every colour of the source's, as when a window has been painted
    // whole, the entries translate by a table made up front: a byte at a time where both
    // bitmaps hold as many pixels a byte, in step, and by a plain copy where the table
    // changes nothing.
    std::array<Index, kPaletteSize> table;
    std::size_t known = 0;
    bool same = true;
    for (std::size_t entry; known < from.count_ && (entry = Find(from.palette_[known])) < count_;
         ++known) {
        table[known] = Index(entry);
        same = same && entry == known;
    }
    if (known == from.count_) {
        if (depth_ == from.depth_ && (depth_ == 8 || (dx & 1) == 0)) {
            std::array<std::uint8_t, 256> bytes;
            for (std::size_t b = 0; !same && b < bytes.size(); ++b)
                bytes[b] = depth_ == 8 ? (b < known ? table[b] : 0)
                                       : std::uint8_t(table[b >> 4 & 0xF] << 4 | table[b & 0xF]);
            const int perByte = 8 / depth_;
            for (int row = to.Top; row < to.Bottom; ++row) {
                int left = to.Left, right = to.Right;
                if (depth_ == 4 && left & 1) {
                    Set(left, row, table[from.IndexAt(left - dx, row - dy)]);
                    ++left;
                }
                if (depth_ == 4 && left < right && right & 1) {
                    --right;
                    Set(right, row, table[from.IndexAt(right - dx, row - dy)]);
                }
                if (left >= right)
                    continue;
                const std::uint8_t* in = from.Row(row - dy) + (left - dx) / perByte;
                std::uint8_t* out = MutableRow(row) + left / perByte;
                const int n = (right - left) / perByte;
                if (same)
                    std::memcpy(out, in, std::size_t(n));
                else
                    for (int i = 0; i < n; ++i)
                        out[i] = bytes[in[i]];
            }
            return;
        }
        for (int row = to.Top; row < to.Bottom; ++row)
            for (int left = to.Left; left < to.Right; left += kPiece) {
                const int count = std::min(kPiece, to.Right - left);
                from.Read(left - dx, row - dy, count, piece.data());
                for (int i = 0; i < count; ++i)
                    piece[i] = table[piece[i]];
                Write(left, row, count, piece.data());
            }
        return;
    }

    // Else row by row, in pieces: the source's entries, each looked up here once, when a pixel
    // first needs it. The entries handed out are kept from a reclaim until the copy is done.
    std::array<std::int16_t, kPaletteSize> entries;
    entries.fill(-1);
    Entries kept;
    for (int row = to.Top; row < to.Bottom; ++row)
        for (int left = to.Left; left < to.Right; left += kPiece) {
            const int count = std::min(kPiece, to.Right - left);
            from.Read(left - dx, row - dy, count, piece.data());
            for (int i = 0; i < count; ++i) {
                std::int16_t& entry = entries[piece[i]];
                if (entry < 0) {
                    entry = Entry(from.palette_[piece[i]], kept);
                    kept.set(std::size_t(entry));
                }
                piece[i] = Index(entry);
            }
            Write(left, row, count, piece.data());
        }
}
