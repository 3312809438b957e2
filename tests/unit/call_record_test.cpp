// The record of a canvas's calls: what it keeps and drops when the picture is drawn again at
// a new scale, and the rules of the drawing it rests on (call_record.h).
#include "canvas.h"
#include "picture.h"

#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace {

// Below 1 as well, for a page shrunk to fit a small screen.
const DisplayScale kScales[] = {DisplayScale::Shrinkable(1, 4),
                                DisplayScale::Shrinkable(17, 24),
                                {1, 1},
                                {6, 5},
                                {5, 4},
                                {3, 2},
                                {7, 4},
                                {2, 1},
                                {31, 16},
                                {3, 1}};

using Kind = DrawCall::Kind;

const char* Name(Kind kind)
{
    return kind == Kind::Rectangle ? "rectangle" : kind == Kind::Ellipse ? "ellipse" : "line";
}

std::string Text(const DrawCall& c)
{
    return std::string(Name(c.kind)) + " (" + std::to_string(c.x1) + ", " + std::to_string(c.y1) +
           ")-(" + std::to_string(c.x2) + ", " + std::to_string(c.y2) + ") pen " +
           std::to_string(c.penWidth);
}

// Makes the call on the canvas, with its pen and brush.
void Make(TCanvas& canvas, const DrawCall& c)
{
    canvas.Pen.Width = c.penWidth;
    canvas.Pen.Color = c.pen;
    canvas.Brush.Color = c.brush;
    switch (c.kind) {
    case Kind::Rectangle:
        canvas.Rectangle(c.x1, c.y1, c.x2, c.y2);
        break;
    case Kind::Ellipse:
        canvas.Ellipse(c.x1, c.y1, c.x2, c.y2);
        break;
    case Kind::Line:
        canvas.MoveTo(c.x1, c.y1);
        canvas.LineTo(c.x2, c.y2);
        break;
    }
}

// A bitmap of the layout's 40 x 40 pixels at `scale`, its image placed at (8, 8) as the
// program's is.
TBitmap Blank(DisplayScale scale)
{
    return TBitmap(int(scale.Map(48) - scale.Map(8)), int(scale.Map(48) - scale.Map(8)), clWhite);
}

// The calls made at scale 1 and drawn again at `to` give the picture that they give when made
// at `to` from the start.
::testing::AssertionResult DrawnAgainAsMadeAt(DisplayScale to, const std::vector<DrawCall>& calls)
{
    TBitmap bitmap = Blank({});
    TCanvas canvas(bitmap, {}, 8, 8);
    for (const DrawCall& c : calls)
        Make(canvas, c);
    bitmap = Blank(to);
    canvas.Redraw(to);

    TBitmap expected = Blank(to);
    TCanvas direct(expected, to, 8, 8);
    for (const DrawCall& c : calls)
        Make(direct, c);
    return SamePixels(bitmap, expected);
}

// ---------------------------------------------------------------------------------------
// The rules the record rests on.

// The same geometry touches the same pixels in any colours of pen and brush, white among
// them: on a grey bitmap, the pixels each call leaves grey are the same.
TEST(CallRecordRules, TheSameGeometryTouchesTheSamePixelsInAnyColour)
{
    constexpr TColor kGrey = 0x808080;
    const struct
    {
        TColor pen, brush;
    } colours[] = {{clRed, clWhite}, {clWhite, clWhite}, {clBlue, clGreen}, {clWhite, clRed}};
    const Kind kinds[] = {Kind::Rectangle, Kind::Ellipse, Kind::Line};
    const int boxes[][4] = {
        {12, 12, 12, 12}, {12, 12, 13, 14}, {10, 11, 27, 20}, {25, 30, 14, 13}, {2, -3, 40, 33}};
    for (const DisplayScale scale : kScales)
        for (const Kind kind : kinds)
            for (const auto& box : boxes)
                for (const int pen : {1, 2, 3}) {
                    std::vector<TBitmap> masks;
                    for (const auto& colour : colours) {
                        TBitmap b(int(scale.Map(48) - scale.Map(8)),
                                  int(scale.Map(48) - scale.Map(8)), kGrey);
                        TCanvas canvas(b, scale, 8, 8);
                        Make(canvas,
                             {kind, box[0], box[1], box[2], box[3], pen, colour.pen, colour.brush});
                        // Where the call wrote, black; elsewhere white.
                        TBitmap mask(b.Width(), b.Height(), clWhite);
                        const TBitmap::Index touched = mask.IndexOf(PixelOf(clBlack));
                        for (int y = 0; y < b.Height(); ++y)
                            for (int x = 0; x < b.Width(); ++x)
                                if (b.At(x, y) != PixelOf(kGrey))
                                    mask.Set(x, y, touched);
                        masks.push_back(std::move(mask));
                    }
                    for (std::size_t i = 1; i < masks.size(); ++i)
                        ASSERT_TRUE(SamePixels(masks[i], masks[0]))
                            << Text({kind, box[0], box[1], box[2], box[3], pen, 0, 0}) << " at "
                            << ToText(scale) << ", colours " << i << " against 0";
                }
}

// Two calls in the same box, of different kinds, are not the same geometry: the second does
// not cover the first, and drawn again both are there (a rectangle's corners stick out of
// the ellipse in its box).
TEST(CallRecord, CallsOfAnotherKindInTheSameBoxAreKept)
{
    const Kind kinds[] = {Kind::Rectangle, Kind::Ellipse, Kind::Line};
    for (const Kind first : kinds)
        for (const Kind second : kinds) {
            if (first == second)
                continue;
            const std::vector<DrawCall> calls = {
                {first, 10, 10, 30, 24, 2, clGreen, clWhite},
                {second, 10, 10, 30, 24, 2, clRed, clWhite},
            };
            for (const DisplayScale to : {DisplayScale{3, 2}, DisplayScale{2, 1}})
                EXPECT_TRUE(DrawnAgainAsMadeAt(to, calls))
                    << Text(calls[0]) << " then " << Name(second) << ", drawn again at "
                    << ToText(to);
        }
}

// The same in pictures of hundreds of calls, where the record compacts as it fills and the
// two calls of a box may meet in its table of geometries: each box is a rectangle and then an
// ellipse or a line on the same corners, the boxes on a grid, apart. Where they meet depends
// on the geometries, so there are many such pictures, each its grid shifted and its boxes
// sized anew. Drawn again at a new scale, each picture is the one its calls make there afresh,
// and every rectangle's corners that the second call does not reach still show.
TEST(CallRecord, ARectangleStaysUnderACallOfAnotherKindOnItsCornersInALargePicture)
{
    constexpr int kCell = 17, kColumns = 15, kRows = 12;
    const DisplayScale scales[] = {{3, 2}, {2, 1}, {7, 4}};
    const auto blank = [](DisplayScale scale) {
        return TBitmap(int(scale.Map(kColumns * kCell + 8)), int(scale.Map(kRows * kCell + 8)),
                       clWhite);
    };
    for (int picture = 0; picture < 48; ++picture) {
        std::vector<DrawCall> calls;
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const int x = column * kCell + picture % 4, y = row * kCell + picture / 4 % 4;
                const int w = 10 + (row + column + picture) % 4;
                const int h = 10 + (3 * row + column + picture / 16) % 5;
                const Kind second = (row + column) % 2 ? Kind::Line : Kind::Ellipse;
                calls.push_back({Kind::Rectangle, x, y, x + w, y + h, 2, clGreen, clWhite});
                calls.push_back({second, x, y, x + w, y + h, 2, clRed, clWhite});
            }
        const DisplayScale to = scales[picture % 3];
        SCOPED_TRACE("picture " + std::to_string(picture) + ", drawn again at " + ToText(to));
        TBitmap bitmap = blank({});
        TCanvas canvas(bitmap);
        for (const DrawCall& c : calls)
            Make(canvas, c);
        bitmap = blank(to);
        canvas.Redraw(to);

        TBitmap afresh = blank(to);
        TCanvas direct(afresh, to);
        for (const DrawCall& c : calls)
            Make(direct, c);
        EXPECT_TRUE(SamePixels(bitmap, afresh));

        for (std::size_t i = 0; i < calls.size(); i += 2) {
            const DrawCall& r = calls[i];
            // A line runs through the corners at its ends; an ellipse reaches none.
            const bool line = calls[i + 1].kind == Kind::Line;
            const int corners[][2] = {{r.x2, r.y1}, {r.x1, r.y2}, {r.x1, r.y1}, {r.x2, r.y2}};
            for (int k = 0; k < (line ? 2 : 4); ++k) {
                const int x = int(to.Map(corners[k][0])), y = int(to.Map(corners[k][1]));
                ASSERT_EQ(bitmap.At(x, y), PixelOf(clGreen))
                    << "the corner (" << corners[k][0] << ", " << corners[k][1] << ") of "
                    << Text(r) << " under the " << Name(calls[i + 1].kind);
            }
        }
    }
}

// A white call is dropped only when it writes white over white at every scale: one that
// touches the pixels of an earlier coloured call, at any scale, is kept, however little its
// pen reaches into them. Each pair is a coloured call and a white one beside it, their
// outlines a few pixels apart to either side, above, below and across the corner; with the
// pen's reach taken too small, the white call's bite out of the coloured one comes back when
// the picture is drawn again.
TEST(CallRecord, AWhiteCallIsDroppedOnlyWhereItWritesWhiteOverWhite)
{
    const Kind kinds[] = {Kind::Rectangle, Kind::Ellipse, Kind::Line};
    const int offsets[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}};
    for (const int pen : {1, 2, 3, 5})
        for (const Kind coloured : kinds)
            for (const Kind white : kinds)
                for (const auto& offset : offsets)
                    for (int gap = 0; gap <= pen + 2; ++gap) {
                        // The white call's box starts `gap` pixels past the coloured one's.
                        const int dx = offset[0] * (6 + gap), dy = offset[1] * (6 + gap);
                        const std::vector<DrawCall> calls = {
                            {coloured, 17, 17, 23, 23, pen, clBlue, clWhite},
                            {white, 17 + dx, 17 + dy, 23 + dx, 23 + dy, pen, clWhite, clWhite},
                        };
                        for (const DisplayScale to : kScales)
                            ASSERT_TRUE(DrawnAgainAsMadeAt(to, calls))
                                << Text(calls[0]) << ", then in white " << Text(calls[1])
                                << ", drawn again at " << ToText(to);
                    }
}

} // namespace
