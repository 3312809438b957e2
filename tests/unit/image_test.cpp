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
