// Bitmaps as text, one character a pixel, so that tests can compare drawings with pictures
// written in the source.
#pragma once

#include "bitmap.h"
#include "canvas.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

// '.' white, 'R' red, 'G' green (0, 128, 0), 'B' blue, 'K' black, '#' any other colour;
// each row ends with a newline.
std::string ToText(const TBitmap& bitmap);

// A bitmap drawn as the picture says, in the same letters ('#' is not one of them); rows
// shorter than the first are white at their end.
TBitmap FromPicture(std::string_view picture);

// Whether the bitmap looks like the picture, written in the same letters; prints both when it
// does not. Leading blanks on a line and the first newline are ignored, so pictures can be
// written as indented raw strings.
::testing::AssertionResult IsPicture(const TBitmap& bitmap, std::string_view picture);

// Whether every pixel is white.
bool AllWhite(const TBitmap& bitmap);

// Whether two bitmaps hold the same pixels; on a mismatch names the first differing pixel
// and, when they are small, prints both.
::testing::AssertionResult SamePixels(const TBitmap& actual, const TBitmap& expected);

// Transformations for symmetry checks.
TBitmap MirrorX(const TBitmap& bitmap); // left to right
TBitmap MirrorY(const TBitmap& bitmap); // top to bottom
TBitmap Transpose(const TBitmap& bitmap);
// The part of `bitmap` with the given size at its top-left corner.
TBitmap Crop(const TBitmap& bitmap, int width, int height);

// A row of a table of small drawings: on a white bitmap of width x height display pixels, a
// canvas at `scale` with a red pen `pen` wide draws, and the bitmap must look like `picture`.
struct DrawingCase
{
    const char* name;
    DisplayScale scale;
    int width, height;
    int pen;
    std::function<void(TCanvas&)> draw;
    const char* picture;
};
// Whether the row's drawing looks like its picture (IsPicture).
::testing::AssertionResult DrawsItsPicture(const DrawingCase& row);
// The row's name, as INSTANTIATE_TEST_SUITE_P names its cases.
std::string NameOf(const ::testing::TestParamInfo<DrawingCase>& info);

// Lets GoogleTest print rectangles and scales, and streams print pixels, as 0xRRGGBB.
void PrintTo(const TRect& r, std::ostream* os);
std::ostream& operator<<(std::ostream& os, Pixel p);
void PrintTo(const DisplayScale& s, std::ostream* os);
// A scale as its fraction, "3/2".
std::string ToText(DisplayScale scale);
