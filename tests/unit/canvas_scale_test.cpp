// The canvas at a display's scale: pictures of small shapes drawn at the display's resolution,
// erasure, symmetry and clipping at 1.25, 1.5, 2 and 3, and below 1 for a window shrunk to fit
// a small screen, an image's points on the window's pixel grid, and a picture drawn again at a
// new scale from the calls that made it.
#include "canvas.h"
#include "picture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr Pixel kWhite = PixelOf(clWhite);

const DisplayScale kScales[] = {{5, 4},
                                {3, 2},
                                {2, 1},
                                {3, 1},
                                DisplayScale::Shrinkable(17, 24),
                                DisplayScale::Shrinkable(1, 4)};

// ---------------------------------------------------------------------------------------
// Pictures. Each corner is the layout's, mapped to round(c x scale) with halves up; the pen
// of width w is round(w x scale) pixels wide and reaches w/2 up and left, (w-1)/2 down and
// right of each outline pixel (raster.h).

class ScaledCanvasPicture : public ::testing::TestWithParam<DrawingCase>
{
};

TEST_P(ScaledCanvasPicture, DrawsAtTheDisplaysResolution)
{
    EXPECT_TRUE(DrawsItsPicture(GetParam()));
}

// The bitmap's size in the display's pixels; the pen 2 wide in the layout's, as the figures'.
const DrawingCase kScaledPictures[] = {
    // Corners 0 and 5 (4 x 1.25), a pen of 3 (2.5 up): its outer row and column at -1 are
    // clipped.
    {"RectangleAtOneAndAQuarter", {5, 4}, 8, 8, 2, [](TCanvas& c) { c.Rectangle(0, 0, 4, 4); }, R"(
        RRRRRRR.
        RRRRRRR.
        RR..RRR.
        RR..RRR.
        RRRRRRR.
        RRRRRRR.
        RRRRRRR.
        ........)"},
    // Corners 3 and 9, a pen of 3: an edge three pixels thick.
    {"RectangleAtOneAndAHalf", {3, 2}, 11, 11, 2, [](TCanvas& c) { c.Rectangle(2, 2, 6, 6); }, R"(
        ...........
        ...........
        ..RRRRRRRRR
        ..RRRRRRRRR
        ..RRRRRRRRR
        ..RRR...RRR
        ..RRR...RRR
        ..RRR...RRR
        ..RRRRRRRRR
        ..RRRRRRRRR
        ..RRRRRRRRR)"},
    // Corners 2 and 8, a pen of 4.
    {"RectangleAtTwo", {2, 1}, 11, 11, 2, [](TCanvas& c) { c.Rectangle(1, 1, 4, 4); }, R"(
        RRRRRRRRRR.
        RRRRRRRRRR.
        RRRRRRRRRR.
        RRRRRRRRRR.
        RRRR..RRRR.
        RRRR..RRRR.
        RRRRRRRRRR.
        RRRRRRRRRR.
        RRRRRRRRRR.
        RRRRRRRRRR.
        ...........)"},
    // The figures' triangle, base (1, 5)-(9, 5), apex (5, 1): at 2 its sides are 45-degree
    // lines of single-pixel steps, a pen of 4 wide, not a staircase of 2 x 2 blocks.
    {"TriangleAtTwo",
     {2, 1},
     21,
     12,
     2,
     [](TCanvas& c) {
         c.MoveTo(1, 5);
         c.LineTo(9, 5);
         c.LineTo(5, 1);
         c.LineTo(1, 5);
     },
     R"(
        ........RRRR.........
        .......RRRRRR........
        ......RRRRRRRR.......
        .....RRRRRRRRRR......
        ....RRRRRRRRRRRR.....
        ...RRRRRRRRRRRRRR....
        ..RRRRRRR..RRRRRRR...
        .RRRRRRR....RRRRRRR..
        RRRRRRRRRRRRRRRRRRRR.
        RRRRRRRRRRRRRRRRRRRR.
        RRRRRRRRRRRRRRRRRRRR.
        RRRRRRRRRRRRRRRRRRRR.)"},
    // A circle of radius 2 at 3: corners 3 and 15, a pen of 6 reaching 3 before and 2 after,
    // so the box is 0..17. Pixels are painted whose centres lie within 9 of (9, 9) and
    // outside 3 of it: the outline is 6 thick all round, with no steps of 3 x 3 blocks.
    {"CircleAtThree", {3, 1}, 18, 18, 2, [](TCanvas& c) { c.Ellipse(1, 1, 5, 5); }, R"(
        ......RRRRRR......
        ....RRRRRRRRRR....
        ...RRRRRRRRRRRR...
        ..RRRRRRRRRRRRRR..
        .RRRRRRRRRRRRRRRR.
        .RRRRRRRRRRRRRRRR.
        RRRRRRR....RRRRRRR
        RRRRRR......RRRRRR
        RRRRRR......RRRRRR
        RRRRRR......RRRRRR
        RRRRRR......RRRRRR
        RRRRRRR....RRRRRRR
        .RRRRRRRRRRRRRRRR.
        .RRRRRRRRRRRRRRRR.
        ..RRRRRRRRRRRRRR..
        ...RRRRRRRRRRRR...
        ....RRRRRRRRRR....
        ......RRRRRR......)"},
    // Below 1 the pen keeps one pixel: a pen of 1 at a quarter maps to none. Corners 3 and 9
    // (12 and 36 x 1/4).
    {"RectangleAtAQuarter", DisplayScale::Shrinkable(1, 4), 11, 11, 1,
     [](TCanvas& c) { c.Rectangle(12, 12, 36, 36); },
     R"(
        ...........
        ...........
        ...........
        ...RRRRRRR.
        ...R.....R.
        ...R.....R.
        ...R.....R.
        ...R.....R.
        ...R.....R.
        ...RRRRRRR.
        ...........)"},
};

INSTANTIATE_TEST_SUITE_P(Pictures, ScaledCanvasPicture, ::testing::ValuesIn(kScaledPictures),
                         NameOf);

// ---------------------------------------------------------------------------------------
// Properties at every scale.

// One figure's call, as the figures make them: a box, a circle or the triangle's three lines.
struct Figure
{
    int kind; // 0 rectangle, 1 circle, 2 triangle
    int x, y, a, b;

    void Draw(TCanvas& canvas, TColor colour) const
    {
        canvas.Pen.Width = 2;
        canvas.Pen.Color = colour;
        switch (kind) {
        case 0:
            canvas.Rectangle(x - a / 2, y - b / 2, x + a / 2, y + b / 2);
            break;
        case 1:
            canvas.Ellipse(x - a, y - a, x + a, y + a);
            break;
        default:
            canvas.MoveTo(x - a / 2, y + b / 2);
            canvas.LineTo(x + a / 2, y + b / 2);
            canvas.LineTo(x, y - b / 2);
            canvas.LineTo(x - a / 2, y + b / 2);
            break;
        }
    }
    std::string Text() const
    {
        return "figure " + std::to_string(kind) + " at " + std::to_string(x) + ", " +
               std::to_string(y) + " size " + std::to_string(a) + " x " + std::to_string(b);
    }
};

Figure RandomFigure(std::mt19937& random, int width, int height)
{
    std::uniform_int_distribution<int> kind(0, 2), x(-8, width + 8), y(-8, height + 8), size(0, 15);
    return {kind(random), x(random), y(random), size(random), size(random)};
}

// A figure drawn again in white leaves the bitmap white, at every scale and wherever the
// image lies on the window, for figures partly outside the bitmap too.
TEST(ScaledCanvas, TheSameFigureInWhiteCoversExactlyWhatItDrew)
{
    std::mt19937 random(5);
    for (const DisplayScale scale : kScales)
        for (int i = 0; i < 400; ++i) {
            const Figure f = RandomFigure(random, 20, 16);
            const int origin = i % 7;
            TBitmap b(int(scale.Map(20)), int(scale.Map(16)), clWhite);
            TCanvas canvas(b, scale, origin, origin);
            f.Draw(canvas, clBlue);
            f.Draw(canvas, clWhite);
            ASSERT_TRUE(AllWhite(b))
                << f.Text() << " at " << ToText(scale) << ", origin " << origin;
        }
}

// The part of the bitmap that is not white.
TBitmap Drawing(const TBitmap& b)
{
    TRect box{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.At(x, y) != kWhite)
                box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                       std::max(box.Bottom, y + 1)};
    TBitmap part(box.Width(), box.Height(), clWhite);
    part.Copy(b, box, 0, 0);
    return part;
}

// A circle is symmetric about its centre both ways and across its diagonal, at every scale.
TEST(ScaledCanvas, ACircleIsSymmetricAtEveryScale)
{
    for (const DisplayScale scale : kScales)
        for (const int r : {3, 7, 10, 29}) {
            SCOPED_TRACE("radius " + std::to_string(r) + " at " + ToText(scale));
            const int side = int(scale.Map(2 * r + 6));
            TBitmap b(side, side, clWhite);
            TCanvas canvas(b, scale);
            canvas.Pen.Width = 2;
            canvas.Pen.Color = clRed;
            canvas.Ellipse(3, 3, 3 + 2 * r, 3 + 2 * r);
            const TBitmap circle = Drawing(b);
            EXPECT_EQ(circle.Width(), int(scale.Map(3 + 2 * r) - scale.Map(3) + scale.Map(2)));
            EXPECT_TRUE(SamePixels(MirrorX(circle), circle));
            EXPECT_TRUE(SamePixels(MirrorY(circle), circle));
            EXPECT_TRUE(SamePixels(Transpose(circle), circle));
        }
}

// Clipped at the picture's edge, a figure shows exactly the part that lies inside: the same
// figure on a canvas reaching further left and up holds the same pixels there.
TEST(ScaledCanvas, ClippingAtThePicturesEdgeKeepsTheVisiblePartExact)
{
    constexpr int kW = 40, kH = 30, kMore = 20; // the larger canvas starts 20 layout pixels earlier
    std::mt19937 random(9);
    for (const DisplayScale scale : kScales)
        for (int i = 0; i < 200; ++i) {
            Figure f = RandomFigure(random, 8, 8); // about the top-left corner
            TBitmap small(int(scale.Map(8 + kW) - scale.Map(8)),
                          int(scale.Map(8 + kH) - scale.Map(8)), clWhite);
            TBitmap large(int(scale.Map(8 + kW) - scale.Map(8 - kMore)),
                          int(scale.Map(8 + kH) - scale.Map(8 - kMore)), clWhite);
            TCanvas onSmall(small, scale, 8, 8), onLarge(large, scale, 8 - kMore, 8 - kMore);
            f.Draw(onSmall, clGreen);
            Figure shifted = f;
            shifted.x += kMore;
            shifted.y += kMore;
            shifted.Draw(onLarge, clGreen);
            const int dx = int(scale.Map(8) - scale.Map(8 - kMore));
            TBitmap part(small.Width(), small.Height(), clWhite);
            part.Copy(large, Offset(part.Bounds(), dx, dx), 0, 0);
            ASSERT_TRUE(SamePixels(small, part)) << f.Text() << " at " << ToText(scale);
        }
}

// The image's points lie on the window's pixel grid, not on one of the image's own: drawn on
// an image at (8, 8), a figure has exactly the pixels that it has drawn on the whole window at
// the same place. At these scales 8 layout pixels are not a whole number of the display's,
// so mapping from the image's corner would put outlines a pixel off.
TEST(ScaledCanvas, AnImagesPointsLieOnTheWindowsPixelGrid)
{
    constexpr int kW = 40, kH = 30, kAt = 8;
    std::mt19937 random(3);
    for (const DisplayScale scale :
         {DisplayScale{6, 5}, DisplayScale{4, 3}, DisplayScale{161, 120}, DisplayScale{7, 5}})
        for (int i = 0; i < 200; ++i) {
            const Figure f = RandomFigure(random, kW, kH);
            const int left = int(scale.Map(kAt)); // where the image starts on the window
            TBitmap image(int(scale.Map(kAt + kW)) - left, int(scale.Map(kAt + kH)) - left,
                          clWhite);
            TBitmap window(int(scale.Map(kAt + kW)), int(scale.Map(kAt + kH)), clWhite);
            TCanvas onImage(image, scale, kAt, kAt), onWindow(window, scale);
            f.Draw(onImage, clGreen);
            Figure placed = f;
            placed.x += kAt;
            placed.y += kAt;
            placed.Draw(onWindow, clGreen);
            TBitmap part(image.Width(), image.Height(), clWhite);
            part.Copy(window, {left, left, left + part.Width(), left + part.Height()}, 0, 0);
            ASSERT_TRUE(SamePixels(image, part)) << f.Text() << " at " << ToText(scale);
        }
}

// ---------------------------------------------------------------------------------------
// Drawing again at a new scale.

// A scene as the program makes one: figures that move, each erased and drawn again a step
// further, over one another; and a figure that was freed, whose last drawing stays.
struct Scene
{
    std::vector<Figure> moving;
    Figure freed;

    // Plays the scene's steps from `from` up to `to` onto the canvas.
    void Play(TCanvas& canvas, int from, int to) const
    {
        for (int step = from; step < to; ++step) {
            if (step == 0) {
                freed.Draw(canvas, clRed);
                for (const Figure& f : moving)
                    At(f, 0).Draw(canvas, ColourOf(f));
                continue;
            }
            for (const Figure& f : moving) {
                At(f, step - 1).Draw(canvas, clWhite);
                At(f, step).Draw(canvas, ColourOf(f));
            }
        }
    }
    static Figure At(Figure f, int step)
    {
        f.x += 2 * step;
        f.y -= step;
        return f;
    }
    static TColor ColourOf(const Figure& f)
    {
        return f.kind == 0 ? clGreen : f.kind == 1 ? clRed : clBlue;
    }
};

TBitmap PlayedAt(const Scene& scene, DisplayScale scale, int steps)
{
    TBitmap b(int(scale.Map(48)), int(scale.Map(40)), clWhite);
    TCanvas canvas(b, scale, 8, 8);
    scene.Play(canvas, 0, steps);
    return b;
}

// Drawn again at a new scale, the picture is exactly the one the same calls make at that
// scale from the start, the freed figure's last drawing and the gaps erasures cut in other
// figures included; and the figures go on from there with no trail.
TEST(ScaledCanvas, APictureDrawnAgainAtANewScaleIsThatScalesOwn)
{
    const Scene scene{{{0, 10, 30, 12, 9}, {1, 16, 24, 6, 6}, {2, 12, 28, 14, 10}},
                      {0, 20, 22, 10, 8}};
    // The moving figures cross the freed one, so erasures cut into its drawing.
    for (const DisplayScale from : {DisplayScale{}, DisplayScale{3, 2}})
        for (const DisplayScale to : kScales) {
            if (to == from)
                continue;
            SCOPED_TRACE(ToText(from) + " to " + ToText(to));
            TBitmap b(int(from.Map(48)), int(from.Map(40)), clWhite);
            TCanvas canvas(b, from, 8, 8);
            scene.Play(canvas, 0, 6);
            b = TBitmap(int(to.Map(48)), int(to.Map(40)), clWhite);
            canvas.Redraw(to);
            EXPECT_TRUE(SamePixels(b, PlayedAt(scene, to, 6))) << "drawn again";
            scene.Play(canvas, 6, 9);
            EXPECT_TRUE(SamePixels(b, PlayedAt(scene, to, 9))) << "and three steps on";
        }
}

} // namespace
