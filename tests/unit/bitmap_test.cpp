// The bitmap's palette at its edges (a colour met again, the widening past 16 colours, the
// colour past the last entry, an entry no pixel uses any more), copies between bitmaps whose
// palettes differ, and the conversion of pixels to a window system's format.
#include "bitmap.h"
#include "picture.h"
#include "raster.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr Pixel kWhite = PixelOf(clWhite);
constexpr Pixel kRed = PixelOf(clRed);
constexpr Pixel kBlue = PixelOf(clBlue);

// A 16 x 16 bitmap whose pixels have 256 colours, one each, the palette's every entry: pixel
// i, row by row, is 0x00iiii, and the last one is left white.
TBitmap FullPalette()
{
    TBitmap bitmap(16, 16, clWhite);
    for (int i = 0; i < 255; ++i)
        bitmap.Fill({i % 16, i / 16, i % 16 + 1, i / 16 + 1},
                    Pixel(std::uint32_t(i) << 8 | std::uint32_t(i)));
    return bitmap;
}

TEST(Palette, EachColourHasOneEntryInTheOrderMet)
{
    TBitmap bitmap(4, 1, clWhite);
    EXPECT_EQ(bitmap.IndexOf(kWhite), 0);
    EXPECT_EQ(bitmap.IndexOf(kRed), 1);
    EXPECT_EQ(bitmap.IndexOf(kBlue), 2);
    EXPECT_EQ(bitmap.IndexOf(kRed), 1);
    bitmap.Fill({1, 0, 3, 1}, kBlue);
    EXPECT_EQ(bitmap.Palette().size(), 3u);
    EXPECT_TRUE(IsPicture(bitmap, ".BB."));
}

TEST(Palette, PastTheLastEntryANewColourIsDrawnAsTheNearest)
{
    TBitmap bitmap = FullPalette();
    ASSERT_EQ(bitmap.Palette().size(), 256u);
    const TBitmap before = bitmap;
    // Nearest to 0x0A0A0A: 0x000A0A, at 10^2; 0x000909 and 0x000B0B are at 10^2 + 2.
    bitmap.Fill({0, 0, 1, 1}, Pixel(0x0A0A0A));
    EXPECT_EQ(bitmap.At(0, 0), Pixel{0x000A0A});
    EXPECT_EQ(bitmap.Palette().size(), 256u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x || y) {
                ASSERT_EQ(bitmap.At(x, y), before.At(x, y)) << x << ", " << y;
            }
}

TEST(Palette, AnEntryNoPixelUsesIsTakenByTheNextNewColour)
{
    TBitmap bitmap = FullPalette();
    const TBitmap::Index freed = bitmap.IndexAt(5, 2);
    bitmap.Fill({5, 2, 6, 3}, Pixel(0x000000)); // the colour of pixel (0, 0): its old one is gone
    bitmap.Fill({7, 7, 8, 8}, kRed);
    EXPECT_EQ(bitmap.At(7, 7), kRed);
    EXPECT_EQ(bitmap.IndexAt(7, 7), freed);
    EXPECT_EQ(bitmap.At(5, 2), Pixel{0});
    EXPECT_EQ(bitmap.At(8, 7), Pixel{0x007878}); // pixel 120 as it was
}

// A call takes its pen's entry and then its brush's: with one entry free, the pen's new colour
// gets it and keeps it, and the brush's falls back to the nearest colour.
TEST(Palette, APensNewEntryIsNotReclaimedForItsBrush)
{
    TBitmap bitmap = FullPalette();
    bitmap.Fill({15, 15, 16, 16}, Pixel(0x000000)); // frees white's entry
    raster::Rectangle(bitmap, 0, 0, 3, 3, {1, kRed}, Pixel(0x010000));
    EXPECT_EQ(bitmap.At(0, 0), kRed);
    EXPECT_EQ(bitmap.At(3, 3), kRed);
    EXPECT_EQ(bitmap.At(1, 1), Pixel{0x000000}); // nearest to 0x010000
}

TEST(Copy, KeepsTheColoursAcrossPalettesAndClipsAtBothBitmaps)
{
    const TBitmap from = FromPicture(R"(
        RG.
        BKR)");
    TBitmap to(4, 3, clBlack);
    to.Fill({0, 0, 4, 1}, kBlue); // palette: black, blue
    to.Copy(from, {-1, 0, 3, 2}, 2, 1);
    EXPECT_TRUE(IsPicture(to, R"(
        BBBB
        KKKR
        KKKB)"));
    to.Copy(from, from.Bounds(), -2, 0);
    EXPECT_TRUE(IsPicture(to, R"(
        .BBB
        RKKR
        KKKB)"));
}

// Into a full palette, a colour it lacks comes as a fill of that colour would draw it: as
// the nearest, when every entry is in use.
TEST(Copy, IntoAFullPaletteAColourItLacksIsDrawnAsAFillDrawsIt)
{
    TBitmap from(1, 1, 0x0A0A0A);
    TBitmap copied = FullPalette(), filled = FullPalette();
    copied.Copy(from, from.Bounds(), 3, 0);
    filled.Fill({3, 0, 4, 1}, Pixel(0x0A0A0A));
    EXPECT_EQ(copied.At(3, 0), Pixel{0x000A0A});
    EXPECT_EQ(copied.At(3, 0), filled.At(3, 0));
}

TEST(Palette, PastSixteenColoursThePixelsWidenAndKeepTheirColours)
{
    TBitmap bitmap = FromPicture(R"(
        R.G
        .BK)");
    EXPECT_EQ(bitmap.Depth(), 4);
    for (std::uint32_t grey = 1; grey <= 11; ++grey)
        bitmap.IndexOf(Pixel(grey * 0x010101));
    EXPECT_EQ(bitmap.Depth(), 4); // 5 + 11 = 16 colours
    bitmap.IndexOf(Pixel(0x808080));
    EXPECT_EQ(bitmap.Depth(), 8);
    EXPECT_EQ(bitmap.Palette().size(), 17u);
    EXPECT_TRUE(IsPicture(bitmap, R"(
        R.G
        .BK)"));
}

// Every way of placing a part of one bitmap on another, against the colours pixel by pixel,
// in both depths: onto a palette that lacks some of the source's colours, onto one that holds
// them all in another order (translated by a table, a byte at a time where both bitmaps hold
// as many pixels a byte in step), and onto one that begins the source's (which takes the rest
// of it, and copies the bytes as they are).
TEST(Copy, EveryPlacementGivesTheSourcesColours)
{
    enum class Target { Lacks, Holds, Begins };
    TBitmap from = FromPicture(R"(
        R.GBK.
        .BKR.G
        GG.BBR)");
    for (const int fromDepth : {4, 8})
        for (const Target target : {Target::Lacks, Target::Holds, Target::Begins})
            for (const int toDepth : {4, 8})
                for (int x = -2; x <= 3; ++x)
                    for (int left = 0; left <= 2; ++left)
                        for (const int right : {left + 1, 5, 6}) {
                            while (from.Depth() != fromDepth)
                                from.IndexOf(
                                    Pixel(std::uint32_t(from.Palette().size()) * 0x010101));
                            if (fromDepth == 8) // a pixel whose entry needs all 8 bits
                                from.Fill({5, 2, 6, 3}, from.Palette().back());
                            TBitmap to(7, 4, target == Target::Begins ? clWhite : clBlack);
                            if (target == Target::Holds)
                                for (const Pixel p : from.Palette())
                                    to.IndexOf(p);
                            if (target == Target::Begins ? toDepth != fromDepth
                                                         : to.Depth() > toDepth)
                                continue; // it takes the source's depth; 17 colours need 8 bits
                            while (target != Target::Begins && to.Depth() != toDepth)
                                to.IndexOf(Pixel(std::uint32_t(to.Palette().size()) * 0x020202));
                            const TBitmap before = to;
                            const TRect source{left, 1, right, 3};
                            to.Copy(from, source, x, 0);
                            bool copied = false;
                            for (int ty = 0; ty < to.Height(); ++ty)
                                for (int tx = 0; tx < to.Width(); ++tx) {
                                    const int sx = tx - x + left, sy = ty + 1;
                                    const bool inside = sx >= left && sx < right && sy < 3;
                                    copied = copied || inside;
                                    ASSERT_EQ(to.At(tx, ty),
                                              inside ? from.At(sx, sy) : before.At(tx, ty))
                                        << "depths " << fromDepth << " to " << toDepth
                                        << ", target " << int(target) << ", source " << left
                                        << " to " << right << " at " << x << ": " << tx << ", "
                                        << ty;
                                }
                            if (target == Target::Begins && copied) {
                                ASSERT_TRUE(std::ranges::equal(to.Palette(), from.Palette()));
                            }
                        }
}

// Every run of pixels [left, right) of every row, through the palette in the device's format,
// in both depths: 4 bits pack two pixels a byte, so odd and even ends differ.
TEST(PixelLookup, ConvertsThePixelsAskedForThroughThePalette)
{
    TBitmap bitmap = FromPicture(R"(
        R.GBK
        .BKR.
        GG.BB)");
    const auto device = [](Pixel p) { return Rgb(p) ^ 0xFF000000u; };
    for (const int depth : {4, 8}) {
        while (bitmap.Depth() != depth)
            bitmap.IndexOf(Pixel(std::uint32_t(bitmap.Palette().size()) * 0x010101));
        const PixelLookup lookup(bitmap, device);
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int left = 0; left <= bitmap.Width(); ++left)
                for (int right = left; right <= bitmap.Width(); ++right) {
                    std::vector<std::uint32_t> out(6, 0x12345678), expected = out;
                    lookup.Convert(y, left, right, out.data());
                    for (int x = left; x < right; ++x)
                        expected[std::size_t(x - left)] = device(bitmap.At(x, y));
                    ASSERT_EQ(out, expected)
                        << "depth " << depth << ", row " << y << ", " << left << " to " << right;
                }
    }
}

} // namespace
