// The rasteriser and the canvas: pictures of small shapes, erasure, symmetry, clipping at
// extreme coordinates, and the changed rectangles they report.
#include "canvas.h"
#include "picture.h"
#include "raster.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr Pixel kWhite = PixelOf(clWhite);
constexpr Pixel kRed = PixelOf(clRed);

// ---------------------------------------------------------------------------------------
// Pictures. Each is derived by hand from the geometry in raster.h: a pen of width w lays a
// w x w square on every outline pixel, reaching w/2 up and left and (w-1)/2 down and right.

class CanvasPicture : public ::testing::TestWithParam<DrawingCase>
{
};

TEST_P(CanvasPicture, DrawsThePicture)
{
    EXPECT_TRUE(DrawsItsPicture(GetParam()));
}

// At scale 1 ({}); each row gives its pen.
const DrawingCase kPictures[] = {
    {"RectanglePen1", {}, 6, 5, 1, [](TCanvas& c) { c.Rectangle(1, 1, 4, 3); }, R"(
        ......
        .RRRR.
        .R..R.
        .RRRR.
        ......)"},
    // The corners may come in any order.
    {"RectangleCornersSwapped", {}, 6, 5, 1, [](TCanvas& c) { c.Rectangle(4, 3, 1, 1); }, R"(
        ......
        .RRRR.
        .R..R.
        .RRRR.
        ......)"},
    {"RectanglePen2", {}, 7, 7, 2, [](TCanvas& c) { c.Rectangle(1, 1, 5, 5); }, R"(
        RRRRRR.
        RRRRRR.
        RR..RR.
        RR..RR.
        RRRRRR.
        RRRRRR.
        .......)"},
    // Too small for an inside: the pen's band covers all of it.
    {"RectangleNoInsidePen2", {}, 5, 4, 2, [](TCanvas& c) { c.Rectangle(1, 1, 3, 2); }, R"(
        RRRR.
        RRRR.
        RRRR.
        .....)"},
    {"RectanglePointPen2", {}, 4, 4, 2, [](TCanvas& c) { c.Rectangle(2, 2, 2, 2); }, R"(
        ....
        .RR.
        .RR.
        ....)"},
    {"CirclePen1", {}, 9, 9, 1, [](TCanvas& c) { c.Ellipse(0, 0, 8, 8); }, R"(
        ..RRRRR..
        .RR...RR.
        RR.....RR
        R.......R
        R.......R
        R.......R
        RR.....RR
        .RR...RR.
        ..RRRRR..)"},
    {"SmallCirclePen1", {}, 5, 5, 1, [](TCanvas& c) { c.Ellipse(4, 4, 0, 0); }, R"(
        .RRR.
        R...R
        R...R
        R...R
        .RRR.)"},
    {"FlatEllipsePen1", {}, 7, 3, 1, [](TCanvas& c) { c.Ellipse(0, 0, 6, 2); }, R"(
        .RRRRR.
        R.....R
        .RRRRR.)"},
    // An even pen is centred on pixel corners: this circle's centre is the corner at (3, 3).
    {"CirclePen2", {}, 7, 7, 2, [](TCanvas& c) { c.Ellipse(1, 1, 5, 5); }, R"(
        .RRRR..
        RRRRRR.
        RR..RR.
        RR..RR.
        RRRRRR.
        .RRRR..
        .......)"},
    // Ties between two rows go toward the nearer end.
    {"ShallowLinePen1",
     {},
     5,
     3,
     1,
     [](TCanvas& c) {
         c.MoveTo(0, 0);
         c.LineTo(4, 2);
     },
     R"(
        RR...
        ..R..
        ...RR)"},
    {"SteepLinePen1",
     {},
     3,
     5,
     1,
     [](TCanvas& c) {
         c.MoveTo(2, 4);
         c.LineTo(1, 0);
     },
     R"(
        .R.
        .R.
        .R.
        ..R
        ..R)"},
    {"HorizontalLinePen2",
     {},
     7,
     3,
     2,
     [](TCanvas& c) {
         c.MoveTo(1, 1);
         c.LineTo(5, 1);
     },
     R"(
        RRRRRR.
        RRRRRR.
        .......)"},
    {"DiagonalLinePen2",
     {},
     6,
     6,
     2,
     [](TCanvas& c) {
         c.MoveTo(1, 1);
         c.LineTo(4, 4);
     },
     R"(
        RR....
        RRR...
        .RRR..
        ..RRR.
        ...RR.
        ......)"},
    // LineTo goes on from where the last one ended.
    {"PolylinePen1",
     {},
     7,
     4,
     1,
     [](TCanvas& c) {
         c.MoveTo(0, 3);
         c.LineTo(3, 0);
         c.LineTo(6, 3);
     },
     R"(
        ...R...
        ..R.R..
        .R...R.
        R.....R)"},
    // Extreme coordinates: clipped, drawn exactly.
    {"HugeRectangleFillsWithTheBrush",
     {},
     4,
     3,
     1,
     [](TCanvas& c) {
         c.Brush.Color = clBlue;
         c.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
     },
     R"(
        BBBB
        BBBB
        BBBB)"},
    {"HugeFlatEllipse",
     {},
     4,
     3,
     1,
     [](TCanvas& c) {
         c.Brush.Color = clBlue;
         c.Ellipse(INT_MIN, 0, INT_MAX, 2);
     },
     R"(
        RRRR
        BBBB
        RRRR)"},
    {"HugeRectangleEdge", {}, 4, 3, 1, [](TCanvas& c) { c.Rectangle(INT_MIN, 1, INT_MAX, 5); }, R"(
        ....
        RRRR
        ....)"},
    {"HugeDiagonal",
     {},
     4,
     3,
     1,
     [](TCanvas& c) {
         c.MoveTo(INT_MIN, INT_MIN);
         c.LineTo(INT_MAX, INT_MAX);
     },
     R"(
        R...
        .R..
        ..R.)"},
    {"HugePenPoint",
     {},
     4,
     3,
     INT_MAX,
     [](TCanvas& c) {
         c.MoveTo(2, 1);
         c.LineTo(2, 1);
     },
     R"(
        RRRR
        RRRR
        RRRR)"},
};

INSTANTIATE_TEST_SUITE_P(Pictures, CanvasPicture, ::testing::ValuesIn(kPictures), NameOf);

// ---------------------------------------------------------------------------------------
// Properties over many shapes.

enum class Shape { Rectangle, Ellipse, Line };

const char* Name(Shape s)
{
    return s == Shape::Rectangle ? "Rectangle" : s == Shape::Ellipse ? "Ellipse" : "Line";
}

TRect Draw(TBitmap& b, Shape s, int x1, int y1, int x2, int y2, int pen, Pixel color,
           Pixel brush = kWhite)
{
    switch (s) {
    case Shape::Rectangle:
        return raster::Rectangle(b, x1, y1, x2, y2, {pen, color}, brush);
    case Shape::Ellipse:
        return raster::Ellipse(b, x1, y1, x2, y2, {pen, color}, brush);
    case Shape::Line:
        return raster::Line(b, x1, y1, x2, y2, {pen, color});
    }
    return {};
}

TBitmap Drawn(int w, int h, Shape s, int x1, int y1, int x2, int y2, int pen)
{
    TBitmap b(w, h, clWhite);
    Draw(b, s, x1, y1, x2, y2, pen, kRed);
    return b;
}

constexpr Shape kShapes[] = {Shape::Rectangle, Shape::Ellipse, Shape::Line};

std::string Call(Shape s, int x1, int y1, int x2, int y2, int pen)
{
    return std::string(Name(s)) + "(" + std::to_string(x1) + ", " + std::to_string(y1) + ", " +
           std::to_string(x2) + ", " + std::to_string(y2) + ") pen " + std::to_string(pen);
}

// The same call in white removes every trace of the coloured one, for odd and even sizes,
// pens, and shapes that are partly outside the bitmap. The triangle is the figures' own
// polyline.
TEST(Erasure, TheSameCallInWhiteLeavesAllWhite)
{
    const int pens[] = {1, 2, 3, 4, 5, 8};
    const int sizes[] = {0, 1, 2, 3, 5, 8, 11};
    const int corners[] = {-6, -1, 0, 3, 7, 12};
    for (int pen : pens)
        for (int w : sizes)
            for (int h : sizes)
                for (int x : corners)
                    for (int y : corners) {
                        for (Shape s : kShapes) {
                            TBitmap b(16, 14, clWhite);
                            Draw(b, s, x, y, x + w, y + h, pen, kRed);
                            Draw(b, s, x, y, x + w, y + h, pen, kWhite);
                            ASSERT_TRUE(AllWhite(b)) << Call(s, x, y, x + w, y + h, pen);
                        }
                        TBitmap b(16, 14, clWhite);
                        TCanvas canvas(b);
                        canvas.Pen.Width = pen;
                        for (TColor color : {clBlue, clWhite}) {
                            canvas.Pen.Color = color;
                            canvas.MoveTo(x - w / 2, y + h / 2);
                            canvas.LineTo(x + w / 2, y + h / 2);
                            canvas.LineTo(x, y - h / 2);
                            canvas.LineTo(x - w / 2, y + h / 2);
                        }
                        ASSERT_TRUE(AllWhite(b)) << "triangle at " << x << ", " << y << " size "
                                                 << w << "x" << h << " pen " << pen;
                    }
}

// Mirrored calls give mirrored pictures. Under x -> W-1-x a pen's reach before and after
// swap, so with an even pen the mirrored call's coordinates are one further right: an even
// figure is symmetric about a pixel corner, an odd one about a pixel centre.
//
// One mirror cannot hold for a line whose middle falls between two pixels of its minor axis
// (an even run and an odd rise): the middle pixel of the line and of its mirror image along
// the major axis lie on different sides. So that mirror is checked only for other lines.
TEST(Symmetry, MirroredAndTransposedCallsGiveMirroredPictures)
{
    constexpr int kSize = 20;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-3, kSize + 2);
    for (int pen = 1; pen <= 5; ++pen) {
        const int e = kSize - 1 + (pen % 2 == 0 ? 1 : 0);
        for (int i = 0; i < 300; ++i) {
            const int x1 = coordinate(random), y1 = coordinate(random);
            const int x2 = coordinate(random), y2 = coordinate(random);
            const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
            const bool middleTie = std::max(dx, dy) % 2 == 0 && std::min(dx, dy) % 2 == 1;
            for (Shape s : kShapes) {
                SCOPED_TRACE(Call(s, x1, y1, x2, y2, pen));
                const bool line = s == Shape::Line;
                const TBitmap picture = Drawn(kSize, kSize, s, x1, y1, x2, y2, pen);
                if (!(line && middleTie && dx > dy)) {
                    ASSERT_TRUE(SamePixels(Drawn(kSize, kSize, s, e - x1, y1, e - x2, y2, pen),
                                           MirrorX(picture)));
                }
                if (!(line && middleTie && dy > dx)) {
                    ASSERT_TRUE(SamePixels(Drawn(kSize, kSize, s, x1, e - y1, x2, e - y2, pen),
                                           MirrorY(picture)));
                }
                ASSERT_TRUE(
                    SamePixels(Drawn(kSize, kSize, s, y1, x1, y2, x2, pen), Transpose(picture)));
            }
        }
    }
}

TEST(Symmetry, ALineDrawnEitherWayGivesTheSamePixels)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-5, 25);
    for (int pen = 1; pen <= 4; ++pen)
        for (int i = 0; i < 1000; ++i) {
            const int x0 = coordinate(random), y0 = coordinate(random);
            const int x1 = coordinate(random), y1 = coordinate(random);
            ASSERT_TRUE(SamePixels(Drawn(21, 17, Shape::Line, x1, y1, x0, y0, pen),
                                   Drawn(21, 17, Shape::Line, x0, y0, x1, y1, pen)))
                << Call(Shape::Line, x0, y0, x1, y1, pen);
        }
}

// ---------------------------------------------------------------------------------------
// Clipping. A bitmap that is larger to the right and below holds the same pixels in its
// top-left part: a write outside the small bitmap, wrapped into a neighbouring row, shows
// as a difference. Extreme coordinates and pens must neither overflow nor hang.

TEST(Clipping, ExtremeCoordinatesDrawExactlyTheVisiblePart)
{
    const int values[] = {INT_MIN, INT_MIN + 1, -(1 << 30), -1000003, -3,          -1,     0, 1,
                          4,       6,           1000003,    1 << 30,  INT_MAX - 1, INT_MAX};
    const int pens[] = {INT_MIN, -1, 0, 1, 2, 3, 1000, 1 << 20, (1 << 20) + 1, INT_MAX};
    constexpr int kW = 7, kH = 5, kGuard = 9;
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> value(0, std::size(values) - 1);
    std::uniform_int_distribution<std::size_t> penOf(0, std::size(pens) - 1);
    for (int i = 0; i < 6000; ++i) {
        const int x1 = values[value(random)], y1 = values[value(random)];
        const int x2 = values[value(random)], y2 = values[value(random)];
        const int pen = pens[penOf(random)];
        for (Shape s : kShapes) {
            SCOPED_TRACE(Call(s, x1, y1, x2, y2, pen));
            TBitmap small(kW, kH, clWhite), large(kW + kGuard, kH + kGuard, clWhite);
            const TRect changed = Draw(small, s, x1, y1, x2, y2, pen, kRed, PixelOf(clBlue));
            Draw(large, s, x1, y1, x2, y2, pen, kRed, PixelOf(clBlue));
            ASSERT_TRUE(SamePixels(small, Crop(large, kW, kH)));
            ASSERT_TRUE(changed.IsEmpty() || Intersection(changed, small.Bounds()) == changed);
        }
    }
}

TEST(Clipping, EmptyAndSinglePixelBitmaps)
{
    for (Shape s : kShapes)
        for (int pen : {1, 2, INT_MAX}) {
            SCOPED_TRACE(Call(s, INT_MIN, INT_MIN, INT_MAX, INT_MAX, pen));
            TBitmap empty(0, 0, clWhite);
            EXPECT_TRUE(Draw(empty, s, INT_MIN, INT_MIN, INT_MAX, INT_MAX, pen, kRed).IsEmpty());
            EXPECT_TRUE(Draw(empty, s, 0, 0, 0, 0, pen, kRed).IsEmpty());
        }

    struct Case
    {
        Shape shape;
        int x1, y1, x2, y2, pen;
        char pixel;
    };
    const Case cases[] = {
        {Shape::Rectangle, 0, 0, 0, 0, 1, 'R'},
        {Shape::Ellipse, 0, 0, 0, 0, 1, 'R'},
        {Shape::Line, 0, 0, 0, 0, 1, 'R'},
        {Shape::Rectangle, -5, -5, 5, 5, 1, 'B'}, // inside: the brush
        {Shape::Ellipse, -5, -5, 5, 5, 1, 'B'},
        {Shape::Line, -5, 0, 5, 0, 1, 'R'},
        {Shape::Line, -5, 1, 5, 1, 1, '.'}, // misses it
        {Shape::Line, -5, 1, 5, 1, 2, 'R'}, // an even pen reaches up
        {Shape::Line, -5, -1, 5, -1, 2, '.'},
        {Shape::Rectangle, 1, 1, 1, 1, 1, '.'},
        {Shape::Ellipse, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, 'B'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Call(c.shape, c.x1, c.y1, c.x2, c.y2, c.pen));
        TBitmap one(1, 1, clWhite);
        const TRect changed =
            Draw(one, c.shape, c.x1, c.y1, c.x2, c.y2, c.pen, kRed, PixelOf(clBlue));
        EXPECT_EQ(ToText(one), std::string(1, c.pixel) + '\n');
        if (c.pixel != '.') {
            EXPECT_EQ(changed, (TRect{0, 0, 1, 1}));
        }
    }
}

// ---------------------------------------------------------------------------------------
// What a call changed. The background is a colour no call draws in, so every pixel a call
// touches changes, and each must lie in the rectangle it reports; the canvas collects them.

TEST(ChangedArea, CoversEveryChangedPixel)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-12, 40), penOf(1, 6), shapeOf(0, 2);
    for (int i = 0; i < 3000; ++i) {
        TBitmap bitmap(30, 24, clBlack);
        TCanvas canvas(bitmap);
        std::string calls;
        // A few calls on one canvas, so that its damage has to merge rectangles.
        for (int k = 0; k < 4; ++k) {
            const Shape s = kShapes[shapeOf(random)];
            const int x1 = coordinate(random), y1 = coordinate(random);
            const int x2 = coordinate(random), y2 = coordinate(random), pen = penOf(random);
            calls += Call(s, x1, y1, x2, y2, pen) + "; ";
            const TBitmap before = bitmap;
            canvas.Pen.Width = pen;
            canvas.Pen.Color = k % 2 ? clRed : clBlue;
            switch (s) {
            case Shape::Rectangle:
                canvas.Rectangle(x1, y1, x2, y2);
                break;
            case Shape::Ellipse:
                canvas.Ellipse(x1, y1, x2, y2);
                break;
            case Shape::Line:
                canvas.MoveTo(x1, y1);
                canvas.LineTo(x2, y2);
                break;
            }
            TBitmap again = before;
            const TRect reported = Draw(again, s, x1, y1, x2, y2, pen, PixelOf(canvas.Pen.Color));
            ASSERT_TRUE(SamePixels(bitmap, again)) << calls;
            for (int y = 0; y < bitmap.Height(); ++y)
                for (int x = 0; x < bitmap.Width(); ++x) {
                    if (bitmap.At(x, y) == before.At(x, y))
                        continue;
                    const TRect pixel{x, y, x + 1, y + 1};
                    ASSERT_EQ(Intersection(reported, pixel), pixel)
                        << calls << "pixel " << x << ", " << y;
                    bool covered = false;
                    for (const TRect& r : canvas.Changes().Rects())
                        covered = covered || Intersection(r, pixel) == pixel;
                    ASSERT_TRUE(covered) << calls << "canvas misses " << x << ", " << y;
                }
        }
    }
}

} // namespace
