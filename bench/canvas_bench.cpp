// Each canvas primitive as the figures call it: a pen 2 pixels wide, at the figures' sizes,
// in the middle of a bitmap of the image's size, drawn in colour and in white in turn.
#include "canvas.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 433, kHeight = 345;
constexpr int kX = kWidth / 2, kY = kHeight / 2;

// Counts the pixels one drawing writes, on a bitmap of a colour the drawing does not use.
template <class Draw>
long PixelsOf(Draw draw, int a, int b)
{
    constexpr TColor kUnused = 0x123456;
    TBitmap bitmap(kWidth, kHeight, kUnused);
    TCanvas canvas(bitmap);
    canvas.Pen = {.Width = 2, .Color = clRed};
    draw(canvas, a, b);
    long count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            count += bitmap.At(x, y) != PixelOf(kUnused);
    return count;
}

template <class Draw>
void Drawing(benchmark::State& state, Draw draw)
{
    const int a = int(state.range(0)), b = int(state.range(1));
    TBitmap bitmap(kWidth, kHeight, clWhite);
    TCanvas canvas(bitmap);
    canvas.Pen.Width = 2;
    bool erase = false;
    for (auto _ : state) {
        canvas.Pen.Color = erase ? clWhite : clRed;
        erase = !erase;
        draw(canvas, a, b);
        canvas.Changes().Clear();
    }
    const long pixels = PixelsOf(draw, a, b);
    state.counters["pixels"] = double(pixels);
    state.SetItemsProcessed(state.iterations() * pixels);
}

// A rectangle A wide and B high, as TTeglalap draws it.
void BM_Rectangle(benchmark::State& state)
{
    Drawing(state, [](TCanvas& canvas, int a, int b) {
        canvas.Rectangle(kX - a / 2, kY - b / 2, kX + a / 2, kY + b / 2);
    });
}
BENCHMARK(BM_Rectangle)->ArgNames({"A", "B"})->Args({10, 10})->Args({35, 35})->Args({59, 59});

// A circle of radius R, as TKor draws it.
void BM_Ellipse(benchmark::State& state)
{
    Drawing(state,
            [](TCanvas& canvas, int r, int) { canvas.Ellipse(kX - r, kY - r, kX + r, kY + r); });
}
BENCHMARK(BM_Ellipse)->ArgNames({"R", ""})->Args({10, 0})->Args({20, 0})->Args({29, 0});

// A triangle's base, A long: a horizontal line.
void BM_LineToBase(benchmark::State& state)
{
    Drawing(state, [](TCanvas& canvas, int a, int b) {
        canvas.MoveTo(kX - a / 2, kY + b / 2);
        canvas.LineTo(kX + a / 2, kY + b / 2);
    });
}
BENCHMARK(BM_LineToBase)->ArgNames({"A", "B"})->Args({10, 10})->Args({35, 35})->Args({59, 59});

// A triangle's side, from the base's right end up to the apex: mostly vertical unless the
// triangle is much wider than high.
void BM_LineToSide(benchmark::State& state)
{
    Drawing(state, [](TCanvas& canvas, int a, int b) {
        canvas.MoveTo(kX + a / 2, kY + b / 2);
        canvas.LineTo(kX, kY - b / 2);
    });
}
BENCHMARK(BM_LineToSide)
    ->ArgNames({"A", "B"})
    ->Args({10, 10})
    ->Args({35, 35})
    ->Args({59, 59})
    ->Args({59, 10});

} // namespace
