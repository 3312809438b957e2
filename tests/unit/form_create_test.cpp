// FormCreate's random draws, their order and ranges, and the figures made from them; and the
// default random source.
#include "Unit1.h"
#include "random_source.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One slot's draws as the script returns them: first the velocity pairs that are drawn again
// (both 2, that is (0, 0)), then the kept pair, Y, the sizes (A and B, or R) and X.
struct Slot
{
    int redraws;
    int vx, vy, y, a, b, x; // b unused for circles
};

std::vector<int> ScriptOf(const std::vector<Slot>& slots)
{
    std::vector<int> script;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Slot& s = slots[i];
        for (int k = 0; k < s.redraws; ++k)
            script.insert(script.end(), {2, 2});
        script.insert(script.end(), {s.vx, s.vy, s.y, s.a});
        if ((i + 1) % 3 != 0)
            script.push_back(s.b);
        script.push_back(s.x);
    }
    return script;
}

// Randomize once, then for each slot: DX and DY (again while both are 0), Y, then A, B and X
// for rectangles and triangles, R and X for circles.
std::vector<std::string> CallsOf(const std::vector<Slot>& slots, int width, int height)
{
    const auto random = [](int n) { return "Random(" + std::to_string(n) + ")"; };
    std::vector<std::string> calls{"Randomize"};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        for (int k = 0; k <= slots[i].redraws; ++k)
            calls.insert(calls.end(), {random(5), random(5)});
        calls.push_back(random(height));
        if ((i + 1) % 3 != 0)
            calls.insert(calls.end(), {random(50), random(50)});
        else
            calls.push_back(random(20));
        calls.push_back(random(width));
    }
    return calls;
}

class FormCreateTest : public ::testing::Test
{
protected:
    // Frees what a test left in the table, without relying on the handler under test.
    void TearDown() override
    {
        for (auto& idom : Idomok)
            idom.reset();
    }
    TForm1 form;
};

TEST_F(FormCreateTest, DrawsInOrderAndMakesTheFiguresFromTheDraws)
{
    const std::vector<Slot> slots = {
        {2, 4, 0, 344, 49, 0, 432}, // two (0, 0) pairs drawn again
        {0, 2, 3, 0, 0, 49, 0},     // DX 0 is kept when DY is not 0
        {1, 0, 2, 17, 19, 0, 5},    // DY 0 likewise; a circle: R
        {0, 1, 1, 100, 10, 20, 200}, {0, 3, 4, 101, 11, 21, 201}, {0, 4, 4, 102, 0, 0, 202},
        {1, 0, 0, 103, 12, 22, 203}, {0, 1, 3, 104, 13, 23, 204}, {0, 2, 1, 105, 7, 0, 205},
        {0, 3, 2, 106, 14, 24, 206}, {0, 4, 3, 107, 15, 25, 207}, {0, 0, 4, 108, 1, 0, 208},
        {0, 1, 0, 109, 16, 26, 209}, {0, 3, 0, 110, 17, 27, 210}, {0, 4, 1, 111, 18, 0, 211},
    };
    ScriptedSource source(ScriptOf(slots));
    UseRandomSource use(source);
    form.FormCreate(&form);

    EXPECT_EQ(source.calls, CallsOf(slots, 433, 345));
    EXPECT_EQ(source.overrun, 0);
    EXPECT_EQ(source.Left(), 0u);
    for (int i = 1; i <= 15; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const Slot& s = slots[i - 1];
        TIdom* idom = Idomok[i - 1].get();
        ASSERT_NE(idom, nullptr);
        EXPECT_EQ(idom->X, s.x);
        EXPECT_EQ(idom->Y, s.y);
        EXPECT_EQ(idom->DX, s.vx - 2);
        EXPECT_EQ(idom->DY, s.vy - 2);
        EXPECT_EQ(idom->Kep, &form.Image1);
        if (i % 3 == 1) {
            const auto* r = dynamic_cast<TTeglalap*>(idom);
            ASSERT_NE(r, nullptr) << "a rectangle";
            EXPECT_EQ(r->A, s.a + 10);
            EXPECT_EQ(r->B, s.b + 10);
        } else if (i % 3 == 2) {
            const auto* t = dynamic_cast<THaromszog*>(idom);
            ASSERT_NE(t, nullptr) << "a triangle";
            EXPECT_EQ(t->A, s.a + 10);
            EXPECT_EQ(t->B, s.b + 10);
        } else {
            const auto* c = dynamic_cast<TKor*>(idom);
            ASSERT_NE(c, nullptr) << "a circle";
            EXPECT_EQ(c->R, s.a + 10);
        }
    }
}

// The ranges of X and Y are the image's size at the time.
TEST_F(FormCreateTest, PositionsAreDrawnOverTheImagesSize)
{
    form.Image1.SetBounds(8, 8, 120, 70);
    const std::vector<Slot> slots(15, Slot{0, 0, 0, 69, 0, 0, 119});
    ScriptedSource source(ScriptOf(slots));
    UseRandomSource use(source);
    form.FormCreate(&form);
    EXPECT_EQ(source.calls, CallsOf(slots, 120, 70));
    EXPECT_EQ(source.overrun, 0);
}

TEST_F(FormCreateTest, FormDestroyFreesEveryFigureAndErasesNothing)
{
    SeededSource source(1);
    UseRandomSource use(source);
    form.FormCreate(&form);
    const TBitmap drawn = *form.Image1.Bitmap();
    form.FormDestroy(&form);
    for (const auto& idom : Idomok)
        EXPECT_EQ(idom, nullptr);
    for (int y = 0; y < drawn.Height(); ++y)
        for (int x = 0; x < drawn.Width(); ++x)
            ASSERT_EQ(form.Image1.Bitmap()->At(x, y), drawn.At(x, y)) << x << ", " << y;
}

// Random(n) gives every value of 0..n-1 about equally often. The bounds are generous (the
// counts would have to stray by eight standard deviations or more), so the test does not
// flake; a biased draw such as a plain modulo over a range near 2^31 fails it by far.
TEST(Random, DefaultSourceIsUniformOverItsRange)
{
    Randomize();
    for (int n : {1, 2, 5, 20, 433}) {
        SCOPED_TRACE("Random(" + std::to_string(n) + ")");
        constexpr int kPerValue = 4000;
        std::vector<int> counts(n);
        for (int i = 0; i < n * kPerValue; ++i) {
            const int v = Random(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            ++counts[v];
        }
        for (int v = 0; v < n; ++v) {
            EXPECT_GT(counts[v], kPerValue * 85 / 100) << "value " << v;
            EXPECT_LT(counts[v], kPerValue * 115 / 100) << "value " << v;
        }
    }
    // With n = 3 * 2^29, two thirds of the values lie below 2^30; a modulo of 32-bit draws
    // would put three quarters of the draws there.
    constexpr int kLarge = 3 << 29, kDraws = 40000;
    int below = 0;
    for (int i = 0; i < kDraws; ++i) {
        const int v = Random(kLarge);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, kLarge);
        below += v < (1 << 30);
    }
    EXPECT_NEAR(double(below) / kDraws, 2.0 / 3.0, 0.02);

    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-3), 0);
}

} // namespace
