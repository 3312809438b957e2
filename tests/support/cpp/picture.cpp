/*
 * Turns bitmaps into text and text into bitmaps through one table of letters, and builds the
 * tests' comparisons on that. A written picture is first reduced to clean rows, which are then
 * either painted into a new bitmap or joined again and compared with a bitmap's own text. Bitmap
 * against bitmap is compared by pixel colour instead, so two colours that share the letter '#'
 * still count as different. The mirrored, transposed and cropped copies come from one helper that
 * asks a function for the colour of each target pixel.
 */
#include "picture.h"

#include <iomanip>
#include <sstream>
#include <vector>

namespace {

constexpr Pixel kWhite = PixelOf(clWhite);

struct Named
{
    char letter;
    Pixel colour;
};
// Read in both directions, so a colour added here can at once be printed and written in pictures.
// '#' must stay out of it: it stands for many colours and could not be turned back into one.
constexpr Named kLetters[] = {{'.', kWhite},
                              {'R', PixelOf(clRed)},
                              {'G', PixelOf(clGreen)},
                              {'B', PixelOf(clBlue)},
                              {'K', PixelOf(clBlack)}};

char Letter(Pixel p)
{
    for (const Named& n : kLetters)
        if (n.colour == p)
            return n.letter;
    return '#';
}

// The picture's rows, without the first newline and leading blanks.
std::vector<std::string> Rows(std::string_view picture)
{
    std::vector<std::string> rows;
    std::istringstream in{std::string(picture)};
    for (std::string line; std::getline(in, line);) {
        // Blank lines before the first row are dropped, but one between rows is kept as an empty
        // row, so the rows below it keep their y.
        const auto start = line.find_first_not_of(" \t");
        if (start != std::string::npos)
            rows.push_back(line.substr(start));
        else if (!rows.empty())
            rows.emplace_back();
    }
    // A raw string whose closing delimiter stands on its own line ends in a line of blanks, which
    // would otherwise count as one more row.
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// source(x, y) names the colour that goes to (x, y) of the result, so callers write the inverse
// mapping. Colours pass through the result's own palette, whose order may differ from the
// source's.
template <class F>
TBitmap Mapped(int width, int height, F source)
{
    TBitmap result(width, height, clWhite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.Set(x, y, result.IndexOf(source(x, y)));
    return result;
}

} // namespace

std::string ToText(const TBitmap& bitmap)
{
    std::string text;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x)
            text += Letter(bitmap.At(x, y));
        text += '\n';
    }
    return text;
}

TBitmap FromPicture(std::string_view picture)
{
    const std::vector<std::string> rows = Rows(picture);
    // The first row sets the width: later rows are cut to it, and a picture without rows gives a 0
    // x 0 bitmap.
    TBitmap bitmap(rows.empty() ? 0 : int(rows[0].size()), int(rows.size()), clWhite);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width() && x < int(rows[y].size()); ++x)
            for (const Named& n : kLetters)
                if (n.letter == rows[y][x])
                    bitmap.Fill({x, y, x + 1, y + 1}, n.colour);
    return bitmap;
}

::testing::AssertionResult IsPicture(const TBitmap& bitmap, std::string_view picture)
{
    // Each row keeps its newline, so a difference in size fails too. Unlike in FromPicture, a
    // short row is not filled up with white.
    std::string expected;
    for (const auto& row : Rows(picture))
        expected += row + '\n';
    const std::string actual = ToText(bitmap);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\nexpected:\n" << expected << "actual:\n" << actual;
}

bool AllWhite(const TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.At(x, y) != kWhite)
                return false;
    return true;
}

::testing::AssertionResult SamePixels(const TBitmap& actual, const TBitmap& expected)
{
    // Compared first, since the loops below read both bitmaps at coordinates bounded by the first
    // one's size.
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
        return ::testing::AssertionFailure()
               << "size " << actual.Width() << "x" << actual.Height() << ", expected "
               << expected.Width() << "x" << expected.Height();
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width(); ++x)
            if (actual.At(x, y) != expected.At(x, y)) {
                auto failure = ::testing::AssertionFailure();
                failure << "first difference at (" << x << ", " << y << "): " << std::hex
                        << actual.At(x, y) << ", expected " << expected.At(x, y) << std::dec;
                if (actual.Width() <= 80 && actual.Height() <= 80)
                    failure << "\nexpected:\n" << ToText(expected) << "actual:\n" << ToText(actual);
                return failure;
            }
    return ::testing::AssertionSuccess();
}

TBitmap MirrorX(const TBitmap& b)
{
    // At width 3, column 0 takes column 2 and the middle column stays.
    return Mapped(b.Width(), b.Height(), [&](int x, int y) { return b.At(b.Width() - 1 - x, y); });
}

TBitmap MirrorY(const TBitmap& b)
{
    return Mapped(b.Width(), b.Height(), [&](int x, int y) { return b.At(x, b.Height() - 1 - y); });
}

TBitmap Transpose(const TBitmap& b)
{
    // Width and height change places: a 3 x 2 bitmap becomes 2 x 3, and its pixel (2, 1) lands at
    // (1, 2).
    return Mapped(b.Height(), b.Width(), [&](int x, int y) { return b.At(y, x); });
}

TBitmap Crop(const TBitmap& b, int width, int height)
{
    // Nothing is clipped here, so the size asked for must fit within the bitmap.
    return Mapped(width, height, [&](int x, int y) { return b.At(x, y); });
}

::testing::AssertionResult DrawsItsPicture(const DrawingCase& row)
{
    TBitmap bitmap(row.width, row.height, clWhite);
    TCanvas canvas(bitmap, row.scale);
    canvas.Pen.Width = row.pen;
    canvas.Pen.Color = clRed;
    row.draw(canvas);
    return IsPicture(bitmap, row.picture);
}

std::string NameOf(const ::testing::TestParamInfo<DrawingCase>& info)
{
    return info.param.name;
}

void PrintTo(const TRect& r, std::ostream* os)
{
    *os << "{" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "}";
}

std::ostream& operator<<(std::ostream& os, Pixel p)
{
    // std::hex stays set on a stream, so the caller's flags are put back for the numbers printed
    // next.
    const auto flags = os.flags();
    os << "0x" << std::hex << std::setw(6) << std::setfill('0') << Rgb(p);
    os.flags(flags);
    return os;
}

void PrintTo(const DisplayScale& s, std::ostream* os)
{
    *os << ToText(s);
}

std::string ToText(DisplayScale scale)
{
    return std::to_string(scale.Numerator()) + "/" + std::to_string(scale.Denominator());
}
