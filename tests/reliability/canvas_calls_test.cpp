// The canvas against any value, in the normal build: the fuzz target's checked-in seeds and
// the scripts it has found faults with, each run through the fuzz target's property checks.
#include "canvas_calls.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using canvas_calls::Call;
using canvas_calls::Op;
using canvas_calls::Script;

Call PenWidth(int w)
{
    return {Op::PenWidth, {w}};
}
Call PenColor(unsigned c)
{
    return {Op::PenColor, {c}};
}
Call Ellipse(int a, int b, int c, int d)
{
    return {Op::Ellipse, {a, b, c, d}};
}
Call Rectangle(int a, int b, int c, int d)
{
    return {Op::Rectangle, {a, b, c, d}};
}
Call MoveTo(int x, int y)
{
    return {Op::MoveTo, {x, y}};
}
Call LineTo(int x, int y)
{
    return {Op::LineTo, {x, y}};
}

struct Case
{
    const char* name;
    Script script;
};

// Scripts with extreme values, and every script the fuzzer has failed on.
const Case kCases[] = {
    {"CornersAtTheEndsOfTheIntegers",
     {40,
      40,
      {PenColor(0x0000FF), Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
       Rectangle(INT_MAX, INT_MIN, INT_MIN, INT_MAX), MoveTo(INT_MIN, INT_MIN),
       LineTo(INT_MAX, INT_MAX), LineTo(INT_MIN, INT_MAX)}}},
    {"PensOfNoNegativeAndGreatestWidth",
     {30,
      30,
      {PenWidth(0), Rectangle(3, 3, 20, 20), PenWidth(INT_MIN), Ellipse(0, 0, 29, 29),
       PenWidth(INT_MAX), LineTo(25, 6), Ellipse(INT_MAX, 1, 2, INT_MIN)}}},
    {"EmptyBitmap",
     {0, 0, {PenWidth(2), Ellipse(0, 0, 10, 10), Rectangle(-1, -1, 1, 1), LineTo(5, 5)}}},
    {"BitmapOnePixelWide",
     {1, 300, {PenWidth(2), Rectangle(0, 0, 0, 299), MoveTo(0, INT_MIN), LineTo(0, INT_MAX)}}},
    // At 16 the corners reach 16 times the integers' range; drawn again at 161/120.
    {"CornersAtTheEndsOfTheIntegersAtTheLargestScale",
     {40,
      40,
      {PenWidth(INT_MAX), Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX), PenWidth(2),
       PenColor(0xFFFFFF), Rectangle(INT_MAX, INT_MIN, INT_MIN, INT_MAX), MoveTo(INT_MIN, 3),
       LineTo(INT_MAX, 5), PenColor(0x008000), LineTo(INT_MIN, INT_MAX)},
      7,
      6}},
    // A steep line whose columns, at 16 times, lie far beyond the range of int to one side:
    // no span of it may reach the bitmap.
    {"ASteepLineFarToTheSideAtTheLargestScale",
     {50, 30, {PenWidth(0), MoveTo(-1381126739, -1381126739), LineTo(1900717, 805634048)}, 7, 6}},
    // The figures' erasures at 3/2, drawn again at 2: what they erased stays erased.
    {"FiguresErasedAtOneAndAHalfDrawnAgainAtTwo",
     {60,
      50,
      {PenWidth(2), PenColor(0x0000FF), Ellipse(5, 5, 25, 25), PenColor(0x008000),
       Rectangle(15, 10, 35, 30), PenColor(0xFFFFFF), Ellipse(5, 5, 25, 25), PenColor(0xFF0000),
       MoveTo(10, 30), LineTo(30, 30), LineTo(20, 12), LineTo(10, 30)},
      2,
      4}},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Scripts : public ::testing::TestWithParam<Case>
{
};

TEST_P(Scripts, KeepTheCanvasProperties)
{
    const Script& script = GetParam().script;
    EXPECT_EQ(canvas_calls::Check(script), "") << canvas_calls::Describe(script);
}

INSTANTIATE_TEST_SUITE_P(Canvas, Scripts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Canvas, SeedCorpusKeepsTheCanvasProperties)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const Script script = canvas_calls::Decode(bytes);
        EXPECT_EQ(canvas_calls::Check(script), "") << entry.path().filename() << "\n"
                                                   << canvas_calls::Describe(script);
        ++seeds;
    }
    EXPECT_GT(seeds, 0) << "no seeds in " << FUZZ_CORPUS_DIR;
}

} // namespace
