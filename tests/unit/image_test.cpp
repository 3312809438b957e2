// TImage: the bitmap behind its canvas.
#include "controls.h"
#include "forms.h"
#include "picture.h"

#include <gtest/gtest.h>

namespace {

TEST(Image, CanvasCreatesAWhiteBitmapOfTheControlsSizeOnFirstUse)
{
    TForm form;
    TImage image(&form);
    image.SetBounds(8, 8, 5, 3);
    EXPECT_EQ(image.Bitmap(), nullptr);

    TCanvas& canvas = image.Canvas();
    ASSERT_NE(image.Bitmap(), nullptr);
    EXPECT_TRUE(IsPicture(*image.Bitmap(), R"(
        .....
        .....
        .....)"));
    EXPECT_EQ(canvas.Brush.Color, clWhite);

    // Later uses keep the canvas and its bitmap, whatever the control's size becomes.
    canvas.Pen.Width = 2;
    canvas.Pen.Color = clGreen;
    canvas.Rectangle(2, 1, 2, 1);
    image.SetBounds(8, 8, 50, 30);
    EXPECT_EQ(&image.Canvas(), &canvas);
    EXPECT_EQ(image.Canvas().Pen.Width, 2);
    EXPECT_EQ(image.Canvas().Pen.Color, clGreen);
    EXPECT_TRUE(IsPicture(*image.Bitmap(), R"(
        .GG..
        .GG..
        .....)"));
}

// At a new scale the bitmap is made anew, white, and what the canvas drew is drawn on it
// again: a figure that was erased leaves nothing, on white.
TEST(Image, AtANewScaleTheBitmapIsMadeAnewWhiteAndDrawnAgain)
{
    TForm form;
    TImage image(&form);
    image.SetBounds(8, 8, 6, 4);
    TCanvas& canvas = image.Canvas();
    canvas.Pen.Width = 1;
    canvas.Pen.Color = clRed;
    canvas.Rectangle(0, 0, 3, 2);
    canvas.Pen.Color = clWhite;
    canvas.Rectangle(0, 0, 3, 2);
    canvas.Pen.Color = clGreen;
    canvas.MoveTo(4, 1);
    canvas.LineTo(5, 1);

    image.SetScale({3, 2});
    ASSERT_NE(image.Bitmap(), nullptr);
    // The line runs from 6 to 8 at 2, its pen 2 pixels wide here, reaching one up and left.
    EXPECT_TRUE(IsPicture(*image.Bitmap(), R"(
        .........
        .....GGGG
        .....GGGG
        .........
        .........
        .........)"));
}

TEST(Image, ZeroSizedImageHasAnEmptyBitmap)
{
    TForm form;
    TImage image(&form);
    image.Canvas().Ellipse(-5, -5, 5, 5);
    ASSERT_NE(image.Bitmap(), nullptr);
    EXPECT_EQ(image.Bitmap()->Width(), 0);
    EXPECT_EQ(image.Bitmap()->Height(), 0);
}

} // namespace
