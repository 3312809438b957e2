// The figures: how each is drawn, erased and freed, and how a step moves and bounces it.
#include "Unit2.h"
#include "forms.h"
#include "picture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// An image of the given size on a form of its own, as the figures' surface.
struct Surface
{
    TForm form;
    TImage image{&form};

    Surface(int width, int height) { image.SetBounds(0, 0, width, height); }

    const TBitmap& Bitmap()
    {
        image.Canvas();
        return *image.Bitmap();
    }

    // Covers the whole surface with black, standing for whatever else was drawn there.
    void Blacken()
    {
        TCanvas& canvas = image.Canvas();
        canvas.Pen.Width = 1;
        canvas.Pen.Color = clBlack;
        canvas.Brush.Color = clBlack;
        canvas.Rectangle(-1, -1, image.Width, image.Height);
        canvas.Brush.Color = clWhite;
    }
};

enum class Kind { Rectangle, Triangle, Circle };

// A figure of the kind, with A and B (R for a circle: A) for its size.
std::unique_ptr<TIdom> Make(Kind kind, int X, int Y, int DX, int DY, int A, int B, TImage* Kep)
{
    switch (kind) {
    case Kind::Rectangle:
        return TTeglalap::Create(X, Y, DX, DY, A, B, Kep);
    case Kind::Triangle:
        return THaromszog::Create(X, Y, DX, DY, A, B, Kep);
    case Kind::Circle:
        return TKor::Create(X, Y, DX, DY, A, Kep);
    }
    return nullptr;
}

const char* Name(Kind kind)
{
    return kind == Kind::Rectangle ? "rectangle" : kind == Kind::Triangle ? "triangle" : "circle";
}

constexpr Kind kKinds[] = {Kind::Rectangle, Kind::Triangle, Kind::Circle};

// ---------------------------------------------------------------------------------------
// Creation draws the figure at once, by its own class, in its colour, pen 2.

struct FigurePicture
{
    Kind kind;
    int width, height;
    int X, Y, A, B;
    const char* picture;
};

TEST(Figures, CreateDrawsTheFigureAtOnce)
{
    const FigurePicture cases[] = {
        // Rectangle(1, 1, 7, 5).
        {Kind::Rectangle, 9, 7, 4, 3, 6, 4, R"(
            GGGGGGGG.
            GGGGGGGG.
            GG....GG.
            GG....GG.
            GGGGGGGG.
            GGGGGGGG.
            .........)"},
        // Ellipse(1, 1, 7, 7), centred on the pixel corner (4, 4).
        {Kind::Circle, 9, 9, 4, 4, 3, 0, R"(
            ..RRRR...
            .RRRRRR..
            RRR..RRR.
            RR....RR.
            RR....RR.
            RRR..RRR.
            .RRRRRR..
            ..RRRR...
            .........)"},
        // Base from (1, 9) to (11, 9), apex (6, 1); not filled.
        {Kind::Triangle, 13, 11, 6, 5, 10, 8, R"(
            .....BB......
            ....BBBB.....
            ....BBBB.....
            ...BBBBBB....
            ...BB..BB....
            ..BBB..BBB...
            .BBB....BBB..
            .BB......BB..
            BBBBBBBBBBBB.
            BBBBBBBBBBBB.
            .............)"},
    };
    for (const FigurePicture& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        Surface surface(c.width, c.height);
        const auto figure = Make(c.kind, c.X, c.Y, -1, 2, c.A, c.B, &surface.image);
        EXPECT_TRUE(IsPicture(surface.Bitmap(), c.picture));
        EXPECT_EQ(figure->X, c.X);
        EXPECT_EQ(figure->Y, c.Y);
        EXPECT_EQ(figure->DX, -1);
        EXPECT_EQ(figure->DY, 2);
        EXPECT_EQ(figure->Kep, &surface.image);
    }
}

TEST(Figures, OddSizesLoseTheirFraction)
{
    for (Kind kind : {Kind::Rectangle, Kind::Triangle}) {
        SCOPED_TRACE(Name(kind));
        Surface even(40, 40), odd(40, 40);
        Make(kind, 20, 20, 1, 1, 10, 14, &even.image);
        Make(kind, 20, 20, 1, 1, 11, 15, &odd.image);
        EXPECT_TRUE(SamePixels(odd.Bitmap(), even.Bitmap()));
    }
    Surface rectangle(40, 40);
    const auto r = TTeglalap::Create(20, 20, 1, 1, 11, 15, &rectangle.image);
    EXPECT_EQ(r->A, 11);
    EXPECT_EQ(r->B, 15);
}

// A circle is symmetric about its centre and its axes, a rectangle about its axes, a
// triangle about its vertical axis. With the pen 2 wide they are centred on the pixel
// corner at (X, Y), which here is the middle of the surface.
TEST(Figures, AreSymmetricWhereTheShapeIs)
{
    for (int R = 1; R <= 30; ++R) {
        SCOPED_TRACE("circle R=" + std::to_string(R));
        Surface s(64, 64);
        TKor::Create(32, 32, 1, 1, R, &s.image);
        const TBitmap& b = s.Bitmap();
        ASSERT_TRUE(SamePixels(MirrorX(b), b));
        ASSERT_TRUE(SamePixels(MirrorY(b), b));
        ASSERT_TRUE(SamePixels(Transpose(b), b));
    }
    for (int A = 2; A <= 60; A += 3)
        for (int B = 2; B <= 60; B += 7) {
            SCOPED_TRACE("A=" + std::to_string(A) + " B=" + std::to_string(B));
            Surface rectangle(64, 64), triangle(64, 64);
            TTeglalap::Create(32, 32, 1, 1, A, B, &rectangle.image);
            THaromszog::Create(32, 32, 1, 1, A, B, &triangle.image);
            ASSERT_TRUE(SamePixels(MirrorX(rectangle.Bitmap()), rectangle.Bitmap()));
            ASSERT_TRUE(SamePixels(MirrorY(rectangle.Bitmap()), rectangle.Bitmap()));
            ASSERT_TRUE(SamePixels(MirrorX(triangle.Bitmap()), triangle.Bitmap()));
        }
}

// ---------------------------------------------------------------------------------------
// Mozgat: erase, bounce off 0..Width and 0..Height (bounds included), move, draw.

struct Step
{
    const char* name;
    int X, Y, DX, DY;
    int steps;
    int endX, endY, endDX, endDY;
};

TEST(Figures, MozgatMovesAndBouncesOffTheEdges)
{
    const Step cases[] = {
        {"no horizontal speed", 100, 100, 0, 1, 3, 100, 103, 0, 1},
        {"no vertical speed", 100, 100, -2, 0, 3, 94, 100, -2, 0},
        {"past the right edge reflects", 432, 100, 2, 1, 1, 430, 101, -2, 1},
        {"onto the right edge", 431, 100, 2, 1, 1, 433, 101, 2, 1},
        {"off the right edge next step", 431, 100, 2, 1, 2, 431, 102, -2, 1},
        {"past the left edge reflects", 1, 100, -2, 1, 1, 3, 101, 2, 1},
        {"onto the left edge", 2, 100, -2, 1, 1, 0, 101, -2, 1},
        {"past the bottom reflects", 100, 344, 1, 2, 1, 101, 342, 1, -2},
        {"onto the bottom", 100, 343, 1, 2, 1, 101, 345, 1, 2},
        {"past the top reflects", 100, 1, 1, -2, 1, 101, 3, 1, 2},
        {"corner flips both", 432, 344, 2, 2, 1, 430, 342, -2, -2},
        {"top-left corner", 0, 0, -1, -1, 1, 1, 1, 1, 1},
        {"from the far corner", 433, 345, 1, 1, 1, 432, 344, -1, -1},
        {"there and back", 420, 100, 2, 0, 20, 404, 100, -2, 0},
    };
    for (const Step& c : cases) {
        for (Kind kind : kKinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(kind));
            Surface surface(433, 345);
            const auto figure = Make(kind, c.X, c.Y, c.DX, c.DY, 20, 12, &surface.image);
            for (int i = 0; i < c.steps; ++i)
                figure->Mozgat();
            EXPECT_EQ(figure->X, c.endX);
            EXPECT_EQ(figure->Y, c.endY);
            EXPECT_EQ(figure->DX, c.endDX);
            EXPECT_EQ(figure->DY, c.endDY);
            // Erased where it was, drawn where it is: as if just made there.
            Surface expected(433, 345);
            Make(kind, c.endX, c.endY, 0, 0, 20, 12, &expected.image);
            EXPECT_TRUE(SamePixels(surface.Bitmap(), expected.Bitmap()));
        }
    }
}

TEST(Figures, MozgatReadsTheImagesSizeEveryStep)
{
    Surface surface(433, 345);
    const auto figure = TKor::Create(100, 100, 2, 2, 10, &surface.image);
    figure->Mozgat();
    EXPECT_EQ(figure->X, 102);
    EXPECT_EQ(figure->Y, 102);
    surface.image.Width = 103;
    surface.image.Height = 104;
    figure->Mozgat(); // 104 > 103 reflects; 104 does not
    EXPECT_EQ(figure->X, 100);
    EXPECT_EQ(figure->DX, -2);
    EXPECT_EQ(figure->Y, 104);
    EXPECT_EQ(figure->DY, 2);
}

// ---------------------------------------------------------------------------------------
// Erasing and freeing.

TEST(Figures, FreeingAFigureLeavesItsDrawing)
{
    for (Kind kind : kKinds) {
        SCOPED_TRACE(Name(kind));
        Surface surface(40, 40);
        auto figure = Make(kind, 20, 20, 1, 1, 16, 12, &surface.image);
        const TBitmap drawn = surface.Bitmap();
        figure.reset();
        EXPECT_TRUE(SamePixels(surface.Bitmap(), drawn));
        EXPECT_NE(ToText(drawn).find_first_of("RGB"), std::string::npos);
    }
}

// On a surface covered with other drawings (black here), a rectangle or circle paints its
// whole box or disc and Torol clears all of it to white, the others' pixels included; a
// triangle paints and clears only its lines. Nothing outside changes.
TEST(Figures, TorolClearsExactlyWhatTheFigureCovers)
{
    constexpr int X = 20, Y = 18, A = 21, B = 15, R = 9;
    struct Case
    {
        Kind kind;
        std::function<bool(int x, int y, const TBitmap& drawn)> covered;
        bool centreCovered;
    };
    const Case cases[] = {
        // Rectangle(X-10, Y-7, X+10, Y+7) with the pen reaching one pixel up and left.
        {Kind::Rectangle,
         [](int x, int y, const TBitmap&) {
             return X - A / 2 - 1 <= x && x <= X + A / 2 && Y - B / 2 - 1 <= y && y <= Y + B / 2;
         },
         true},
        // Pixels whose centres lie within R+1 of the corner (X, Y).
        {Kind::Circle,
         [](int x, int y, const TBitmap&) {
             const int dx = 2 * x + 1 - 2 * X, dy = 2 * y + 1 - 2 * Y;
             return dx * dx + dy * dy <= (2 * R + 2) * (2 * R + 2);
         },
         true},
        {Kind::Triangle,
         [](int x, int y, const TBitmap& drawn) { return drawn.At(x, y) == PixelOf(clBlue); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        Surface surface(40, 36);
        surface.Blacken();
        const auto figure =
            Make(c.kind, X, Y, 1, 1, c.kind == Kind::Circle ? R : A, B, &surface.image);
        const TBitmap drawn = surface.Bitmap();
        EXPECT_EQ(c.covered(X, Y, drawn), c.centreCovered);
        figure->Torol();
        const TBitmap& erased = surface.Bitmap();
        for (int y = 0; y < erased.Height(); ++y)
            for (int x = 0; x < erased.Width(); ++x) {
                const bool covered = c.covered(x, y, drawn);
                ASSERT_EQ(drawn.At(x, y) != PixelOf(clBlack), covered) << x << ", " << y;
                ASSERT_EQ(erased.At(x, y), PixelOf(covered ? clWhite : clBlack)) << x << ", " << y;
            }
    }
}

} // namespace
