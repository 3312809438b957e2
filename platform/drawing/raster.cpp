#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace raster {
namespace {

using i64 = std::int64_t;
__extension__ typedef unsigned __int128 u128;

// Pens wider than this draw as this wide; it keeps every sum below in range.
constexpr int kMaxPenWidth = 1 << 20;

// Ellipses' corners are first brought within +-2^29, far beyond any bitmap, which bounds
// their axes below 2^31; only ellipses larger than that are changed by it.
constexpr i64 kFar = i64{1} << 29;

// How far the stroke reaches before and after an outline pixel.
struct Reach
{
    i64 before;
    i64 after;
};

Reach ReachOf(int width)
{
    const i64 w = std::clamp(width, 1, kMaxPenWidth);
    return {w / 2, (w - 1) / 2};
}

// Two values in order, by value: std::minmax would return references to temporaries.
std::pair<i64, i64> Sorted(i64 a, i64 b)
{
    return a <= b ? std::pair{a, b} : std::pair{b, a};
}

i64 FloorDiv2(i64 v)
{
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}
i64 CeilDiv2(i64 v)
{
    return -FloorDiv2(-v);
}

// The part of the box [x0, x1] x [y0, y1] (corners included) that lies inside the bitmap.
TRect Clip(const TBitmap& bitmap, i64 x0, i64 y0, i64 x1, i64 y1)
{
    if (x0 > x1 || y0 > y1)
        return {};
    const auto left = std::max<i64>(x0, 0), top = std::max<i64>(y0, 0);
    const auto right = std::min<i64>(x1 + 1, bitmap.Width());
    const auto bottom = std::min<i64>(y1 + 1, bitmap.Height());
    if (left >= right || top >= bottom)
        return {};
    return {int(left), int(top), int(right), int(bottom)};
}

using Index = TBitmap::Index;

void Fill(TBitmap& bitmap, const TRect& area, Index entry)
{
    for (int y = area.Top; y < area.Bottom; ++y)
        bitmap.SetSpan(y, area.Left, area.Right, entry);
}

void FillBox(TBitmap& bitmap, i64 x0, i64 y0, i64 x1, i64 y1, Index entry)
{
    Fill(bitmap, Clip(bitmap, x0, y0, x1, y1), entry);
}

// Floor of the square root, for n < 2^124.
std::uint64_t Isqrt(u128 n)
{
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    if (r > 0 && n >= (u128{1} << 104)) // the double's guess is off by up to 2^10 here
        r = (r + static_cast<std::uint64_t>(n / r)) / 2;
    while (u128{r} * r > n)
        --r;
    while (u128{r + 1} * (r + 1) <= n)
        ++r;
    return r;
}

// Half the width of an ellipse's row, all in doubled units measured from the ellipse's
// centre: the largest h with (h/a)^2 + (dy/b)^2 <= 1, or -1 when the row misses it.
// Needs a, b < 2^31 so that a^2 (b^2 - dy^2) fits in 128 bits.
i64 HalfWidth(i64 a, i64 b, i64 dy)
{
    if (a <= 0 || b <= 0 || dy > b || dy < -b)
        return -1;
    // Axes below 2^15, any figure on any screen, keep the product below 2^60: 64-bit
    // arithmetic is exact there, and much cheaper where 128 bits are emulated (WebAssembly).
    constexpr i64 kNarrow = i64{1} << 15;
    if (a < kNarrow && b < kNarrow) {
        const auto n = std::uint64_t(a * a) * std::uint64_t((b - dy) * (b + dy));
        auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
        while (r * r > n)
            --r;
        while ((r + 1) * (r + 1) <= n)
            ++r;
        return i64(r / std::uint64_t(b));
    }
    const u128 rest = u128(b - dy) * u128(b + dy);
    return i64(Isqrt(u128(a) * u128(a) * rest) / std::uint64_t(b));
}

// The skeleton of a line, one pixel wide: its k-th pixel along the major axis lies
// offset() pixels from the start along the minor axis, that is k * rise / run rounded
// to the nearest pixel, ties going toward the nearer end (toward the start up to the
// middle). So broken, ties give the same pixels whichever way a line is drawn, and
// mirror images for mirrored lines.
class Skeleton
{
public:
    // Needs 0 <= rise <= run and 0 <= k <= run.
    Skeleton(i64 run, i64 rise, i64 k) : run_(run), rise_(rise), k_(k)
    {
        if (run == 0)
            return;
        // offset_ * 2run + rem_ == 2k * rise + run - [2k <= run]
        const u128 n = u128(2 * k) * u128(rise) + u128(run) - (2 * k <= run ? 1 : 0);
        offset_ = i64(n / u128(2 * run));
        rem_ = i64(n % u128(2 * run));
    }

    i64 k() const { return k_; }
    i64 offset() const { return offset_; }

    void Step()
    {
        rem_ += 2 * rise_ + (2 * k_ <= run_ && 2 * (k_ + 1) > run_ ? 1 : 0);
        ++k_;
        while (rem_ >= 2 * run_) {
            rem_ -= 2 * run_;
            ++offset_;
        }
    }

private:
    i64 run_, rise_, k_;
    i64 offset_ = 0;
    i64 rem_ = 0;
};

} // namespace

TRect Rectangle(TBitmap& bitmap, Coord x1, Coord y1, Coord x2, Coord y2, Stroke stroke, Pixel brush)
{
    const auto [left, right] = Sorted(x1, x2);
    const auto [top, bottom] = Sorted(y1, y2);
    const Reach r = ReachOf(stroke.width);
    const Index ink = bitmap.IndexOf(stroke.color), paper = bitmap.IndexOf(brush);
    // The stroke's band, corners included, and the brush's inside.
    const i64 x0 = left - r.before, y0 = top - r.before, x3 = right + r.after,
              y3 = bottom + r.after;
    const i64 ix0 = left + r.after + 1, iy0 = top + r.after + 1;
    const i64 ix1 = right - r.before - 1, iy1 = bottom - r.before - 1;
    if (ix0 > ix1 || iy0 > iy1) {
        FillBox(bitmap, x0, y0, x3, y3, ink);
    } else {
        FillBox(bitmap, x0, y0, x3, iy0 - 1, ink);
        FillBox(bitmap, x0, iy0, ix0 - 1, iy1, ink);
        FillBox(bitmap, ix0, iy0, ix1, iy1, paper);
        FillBox(bitmap, ix1 + 1, iy0, x3, iy1, ink);
        FillBox(bitmap, x0, iy1 + 1, x3, y3, ink);
    }
    return Clip(bitmap, x0, y0, x3, y3);
}

TRect Ellipse(TBitmap& bitmap, Coord x1, Coord y1, Coord x2, Coord y2, Stroke stroke, Pixel brush)
{
    const auto near = [](i64 v) { return std::clamp<i64>(v, -kFar, kFar); };
    const auto [left, right] = Sorted(near(x1), near(x2));
    const auto [top, bottom] = Sorted(near(y1), near(y2));
    const i64 w = std::clamp(stroke.width, 1, kMaxPenWidth);
    const Reach r = ReachOf(stroke.width);
    const Index ink = bitmap.IndexOf(stroke.color), paper = bitmap.IndexOf(brush);

    // In doubled units the centre of pixel (x, y) is (2x+1, 2y+1). An even stroke is centred on
    // pixel corners, an odd one on pixel centres, so the ellipse's centre moves with it.
    const i64 cx = left + right + (w & 1), cy = top + bottom + (w & 1);
    const i64 outerA = right - left + w, outerB = bottom - top + w;
    const i64 innerA = right - left - w, innerB = bottom - top - w;

    const TRect box =
        Clip(bitmap, left - r.before, top - r.before, right + r.after, bottom + r.after);
    // The pixels of a row whose centres lie within h of the centre.
    const auto from = [cx](i64 h) { return CeilDiv2(cx - 1 - h); };
    const auto to = [cx](i64 h) { return FloorDiv2(cx - 1 + h); };
    // Paints row y, where the outline reaches `outer` from the centre and the inside `inner`.
    const auto paintRow = [&](i64 y, i64 outer, i64 inner) {
        if (y < box.Top || y >= box.Bottom)
            return;
        const auto span = [&](i64 x0, i64 x1, Index entry) {
            x0 = std::max<i64>(x0, box.Left);
            x1 = std::min<i64>(x1, box.Right - 1);
            if (x0 <= x1)
                bitmap.SetSpan(int(y), int(x0), int(x1 + 1), entry);
        };
        if (inner < 0 || from(inner) > to(inner)) {
            span(from(outer), to(outer), ink);
        } else {
            span(from(outer), from(inner) - 1, ink);
            span(from(inner), to(inner), paper);
            span(to(inner) + 1, to(outer), ink);
        }
    };
    // Rows `upper` and cy - 1 - upper lie as far below the centre as above it and have the
    // same spans, which are worked out once for both. The upper rows to work out are those in
    // the box above the centre, and those above the box whose lower row is in it.
    const auto paintPair = [&](i64 upper) {
        const i64 dy = 2 * upper + 1 - cy;
        const i64 outer = HalfWidth(outerA, outerB, dy);
        if (outer < 0)
            return;
        const i64 inner = HalfWidth(innerA, innerB, dy);
        paintRow(upper, outer, inner);
        if (cy - 1 - upper != upper)
            paintRow(cy - 1 - upper, outer, inner);
    };
    const i64 middle = FloorDiv2(cy - 1);
    for (i64 upper = cy - box.Bottom; upper < box.Top && upper <= cy - 1 - box.Top; ++upper)
        paintPair(upper);
    for (i64 upper = box.Top; upper < box.Bottom && upper <= middle; ++upper)
        paintPair(upper);
    return box;
}

TRect Line(TBitmap& bitmap, Coord x0, Coord y0, Coord x1, Coord y1, Stroke stroke)
{
    const Reach r = ReachOf(stroke.width);
    const Index ink = bitmap.IndexOf(stroke.color);
    // Work along the major axis, the one the line covers more of, in increasing order.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    i64 m0 = xMajor ? x0 : y0, n0 = xMajor ? y0 : x0;
    i64 m1 = xMajor ? x1 : y1, n1 = xMajor ? y1 : x1;
    if (m1 < m0) {
        std::swap(m0, m1);
        std::swap(n0, n1);
    }
    const i64 run = m1 - m0, rise = std::abs(n1 - n0), dir = n1 < n0 ? -1 : 1;
    const i64 majorSize = xMajor ? bitmap.Width() : bitmap.Height();
    const i64 minorSize = xMajor ? bitmap.Height() : bitmap.Width();

    // Major rows and columns that the stroke reaches, inside the bitmap.
    const i64 first = std::max<i64>(m0 - r.before, 0), last = std::min(m1 + r.after, majorSize - 1);
    // The squares that cover major position c are those of skeleton pixels c-after-m0 up to
    // c+before-m0. Their minor offsets grow monotonically, so on c the line is one span,
    // from the first of those squares to the last.
    const auto back = [&](i64 c) { return std::clamp(c - r.after - m0, i64{0}, run); };
    const auto front = [&](i64 c) { return std::clamp(c + r.before - m0, i64{0}, run); };
    if (rise == 0) {
        // Along an axis the line is a box as wide as the stroke.
        if (xMajor)
            FillBox(bitmap, m0 - r.before, n0 - r.before, m1 + r.after, n0 + r.after, ink);
        else
            FillBox(bitmap, n0 - r.before, m0 - r.before, n0 + r.after, m1 + r.after, ink);
    } else if (first <= last && minorSize > 0) {
        Skeleton b(run, rise, back(first)), f(run, rise, front(first));
        for (i64 c = first; c <= last; ++c) {
            while (b.k() < back(c))
                b.Step();
            while (f.k() < front(c))
                f.Step();
            const i64 p = n0 + dir * b.offset(), q = n0 + dir * f.offset();
            const i64 lo = std::max(std::min(p, q) - r.before, i64{0});
            const i64 hi = std::min(std::max(p, q) + r.after, minorSize - 1);
            // lo and hi are inside the bitmap only when lo <= hi: a line far outside it
            // gives an lo beyond any int.
            if (lo > hi)
                continue;
            if (xMajor)
                bitmap.SetColumn(int(c), int(lo), int(hi + 1), ink);
            else
                bitmap.SetSpan(int(c), int(lo), int(hi + 1), ink);
        }
    }
    const auto [left, right] = Sorted(x0, x1);
    const auto [top, bottom] = Sorted(y0, y1);
    return Clip(bitmap, left - r.before, top - r.before, right + r.after, bottom + r.after);
}

} // namespace raster
