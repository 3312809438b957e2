// A tick of the real figures on the real bitmap, the same tick with the form's present path,
// and a plain fill loop that writes as many pixels as a tick does.
#include "Unit1.h"
#include "bench_support.h"
#include "headless_window_system.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

TSeededSource seeded;

// Creates the main form on a headless window system, as the program does on the desktop,
// on a display of the given scale.
HeadlessWindowSystem& StartForm(DisplayScale scale = {})
{
    SetRandomSource(seeded);
    auto windows = std::make_unique<HeadlessWindowSystem>();
    HeadlessWindowSystem& headless = *windows;
    headless.SetScale(scale);
    Application.Initialize(std::move(windows));
    Application.CreateForm(Form1);
    return headless;
}

// Closes the form, which frees the figures as at the end of the program.
void StopForm(HeadlessWindowSystem& windows)
{
    windows.Post(WindowEvent::Close);
    Application.Run();
}

// A figure drawn alone on an image of its own, over a colour no figure uses: the pixels
// that differ from that colour afterwards are the ones the drawing set.
class TScratch
{
public:
    TScratch(TForm& form, const TImage& like) : image(&form)
    {
        image.SetBounds(0, 0, like.Width, like.Height);
    }

    TImage image;

    void Reset()
    {
        TCanvas& canvas = image.Canvas();
        canvas.Pen = {.Width = 1, .Color = kUnused};
        canvas.Brush.Color = kUnused;
        canvas.Rectangle(0, 0, image.Width - 1, image.Height - 1);
        canvas.Brush.Color = clWhite;
    }

    long Count() const
    {
        const TBitmap& bitmap = *image.Bitmap();
        long count = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                count += bitmap.At(x, y) != PixelOf(kUnused);
        return count;
    }

    const TBitmap& Bitmap() const { return *image.Bitmap(); }

private:
    static constexpr TColor kUnused = 0x123456;
};

bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

// The pixels the figure's Rajzol (and so its Torol) writes where it stands now. Each
// primitive writes a pixel once; a triangle's three lines overlap at the corners, where
// each line writes it again, so they are counted line by line.
long Written(TIdom& idom, TScratch& alone, TScratch& lines)
{
    TImage* const kep = idom.Kep;
    idom.Kep = &alone.image;
    alone.Reset();
    idom.Rajzol();
    long count = alone.Count();
    idom.Kep = kep;

    if (const auto* t = dynamic_cast<const THaromszog*>(&idom)) {
        const int hA = t->A / 2, hB = t->B / 2;
        const std::array<std::pair<int, int>, 4> path{{{t->X - hA, t->Y + hB},
                                                       {t->X + hA, t->Y + hB},
                                                       {t->X, t->Y - hB},
                                                       {t->X - hA, t->Y + hB}}};
        TCanvas& canvas = lines.image.Canvas();
        count = 0;
        for (std::size_t i = 1; i < path.size(); ++i) {
            alone.Reset();
            TCanvas& one = alone.image.Canvas();
            one.Pen = {.Width = 2, .Color = clBlue};
            one.MoveTo(path[i - 1].first, path[i - 1].second);
            one.LineTo(path[i].first, path[i].second);
            count += alone.Count();
        }
        // The three lines together must be the triangle the figure draws.
        lines.Reset();
        canvas.Pen = {.Width = 2, .Color = clBlue};
        canvas.MoveTo(path[0].first, path[0].second);
        for (std::size_t i = 1; i < path.size(); ++i)
            canvas.LineTo(path[i].first, path[i].second);
        idom.Kep = &alone.image;
        alone.Reset();
        idom.Rajzol();
        idom.Kep = kep;
        if (!SamePixels(alone.Bitmap(), lines.Bitmap())) {
            std::fprintf(stderr,
                         "formatanc_bench: the triangle's lines here differ from THaromszog's\n");
            std::exit(1);
        }
    }
    return count;
}

constexpr int kCountedTicks = 5000;

} // namespace

double PixelsPerTick()
{
    static const double pixels = [] {
        HeadlessWindowSystem& windows = StartForm();
        TForm scratchForm;
        TScratch alone(scratchForm, Form1->Image1), lines(scratchForm, Form1->Image1);
        long total = 0;
        for (int tick = 0; tick < kCountedTicks; ++tick) {
            for (auto& idom : Idomok) {
                total += Written(*idom, alone, lines); // the erase
                idom->Mozgat();
                total += Written(*idom, alone, lines); // the draw
            }
            Form1->Image1.Canvas().Changes().Clear();
        }
        StopForm(windows);
        return double(total) / kCountedTicks;
    }();
    return pixels;
}

namespace {

// The display's scale of a benchmark: its argument in halves (2 is 1, 3 is 1.5, 4 is 2).
DisplayScale ScaleOf(const benchmark::State& state)
{
    return {int(state.range(0)), 2};
}

// Fifteen erase-and-draw pairs, as the timer raises them, drawn at the display's scale. The
// form takes the canvas's changes once a frame, so they are dropped after each tick here.
void BM_Tick(benchmark::State& state)
{
    HeadlessWindowSystem& windows = StartForm();
    Form1->Image1.SetScale(ScaleOf(state)); // as the form does when its window shows
    TCanvas& canvas = Form1->Image1.Canvas();
    for (auto _ : state) {
        Form1->Timer1Timer(&Form1->Timer1);
        canvas.Changes().Clear();
    }
    StopForm(windows);
}
BENCHMARK(BM_Tick)->ArgName("scale_x2")->Arg(2)->Arg(3)->Arg(4);

// The same number of pixels, written by whole rows of 32-bit pixels of the image's size: the
// yardstick of every ratio recorded for the tick, kept in that form since the bitmaps pack
// their pixels, so that the ratio stays comparable.
void BM_PlainFill(benchmark::State& state)
{
    constexpr int kWidth = 433, kHeight = 345;
    const long pixels = std::lround(PixelsPerTick());
    std::vector<Pixel> image(std::size_t(kWidth) * kHeight, PixelOf(clWhite));
    benchmark::DoNotOptimize(image.data());
    Pixel color = PixelOf(clRed);
    for (auto _ : state) {
        long left = pixels;
        for (int y = 0; left > 0; y = (y + 1) % kHeight) {
            const long n = std::min<long>(left, kWidth);
            Pixel* row = image.data() + std::size_t(y) * kWidth;
            std::fill(row, row + n, color);
            left -= n;
        }
        color = Pixel(Rgb(color) ^ 0xFFFFFF);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_PlainFill);

// A tick with everything the message loop does for it on a headless window at the display's
// scale: the timer, the fifteen pairs, taking the changes, and painting and presenting the
// changed rectangles.
// The time reported is per tick, over the ticks of ten virtual seconds.
void BM_TickWithPresent(benchmark::State& state)
{
    long allTicks = 0, allPresents = 0;
    for (auto _ : state) {
        HeadlessWindowSystem& windows = StartForm(ScaleOf(state));
        const TNotifyEvent tick = Form1->Timer1.OnTimer;
        long ticks = 0;
        int presents = 0;
        bool counting = false;
        Form1->Timer1.OnTimer = [&, tick](TObject* sender) {
            ticks += counting ? 1 : 0;
            tick(sender);
        };
        Clock::time_point begin, end;
        windows.At(HeadlessWindowSystem::kStart + 1s, [&] {
            counting = true;
            presents = windows.Window()->Presents();
            begin = Clock::now();
        });
        windows.At(HeadlessWindowSystem::kStart + 11s, [&] {
            end = Clock::now();
            counting = false;
            presents = windows.Window()->Presents() - presents;
            windows.Post(WindowEvent::Close);
        });
        Application.Run();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count() / double(ticks));
        allTicks += ticks;
        allPresents += presents;
    }
    state.counters["presents_per_tick"] = double(allPresents) / double(allTicks);
}
BENCHMARK(BM_TickWithPresent)
    ->ArgName("scale_x2")
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(20);

} // namespace
