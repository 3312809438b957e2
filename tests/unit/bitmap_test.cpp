// The bitmap's palette at its edges (a colour met again, the colour past the last entry, an
// entry no pixel uses any more), copies between bitmaps whose palettes differ, and the
// conversion of pixels to a window system's format.
#include "bitmap.h"
#include "picture.h"
#include "raster.h"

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
        bitmap.Fill({i % 16, i / 16, i % 16 + 1, i / 16 + 1}, Pixel(i) << 8 | Pixel(i));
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
    bitmap.Fill({0, 0, 1, 1}, 0x0A0A0A);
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
    const TBitmap::Index freed = bitmap.Row(2)[5];
    bitmap.Fill({5, 2, 6, 3}, 0x000000); // the colour of pixel (0, 0): its old one is gone
    bitmap.Fill({7, 7, 8, 8}, kRed);
    EXPECT_EQ(bitmap.At(7, 7), kRed);
    EXPECT_EQ(bitmap.Row(7)[7], freed);
    EXPECT_EQ(bitmap.At(5, 2), Pixel{0});
    EXPECT_EQ(bitmap.At(8, 7), Pixel{0x007878}); // pixel 120 as it was
}

// A call takes its pen's entry and then its brush's: with one entry free, the pen's new colour
// gets it and keeps it, and the brush's falls back to the nearest colour.
TEST(Palette, APensNewEntryIsNotReclaimedForItsBrush)
{
    TBitmap bitmap = FullPalette();
    bitmap.Fill({15, 15, 16, 16}, 0x000000); // frees white's entry
    raster::Rectangle(bitmap, 0, 0, 3, 3, {1, kRed}, 0x010000);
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

// Each pixel through the palette in the device's format; only the columns asked for, on any
// row, whatever the padding between rows.
TEST(PixelLookup, ConvertsThePixelsAskedForThroughThePalette)
{
    const TBitmap bitmap = FromPicture(R"(
        R.G
        .BK)");
    const TPixelLookup lookup(bitmap, [](Pixel p) { return p ^ 0xFF000000u; });
    std::vector<std::uint32_t> out(4, 0x12345678);
    lookup.Convert(1, 0, 3, out.data());
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFF0000FF, 0xFF000000, 0x12345678}));
    lookup.Convert(0, 2, 3, out.data());
    EXPECT_EQ(out[0], 0xFF008000u);
    EXPECT_EQ(out[1], 0xFF0000FFu);
}

} // namespace
