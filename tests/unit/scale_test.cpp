// High-density displays: the scale the desktop asks for, the rule that places the layout on
// the display, and the whole program shown at a scale and moved to another while it runs.
#include "Unit1.h"
#include "headless_window_system.h"
#include "picture.h"
#include "random_source.h"
#include "scale.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(HighDensity, TheRoundingRulePlacesLayoutPixelsOnTheDisplay)
{
    const struct
    {
        TScale scale;
        std::int64_t layout, device;
    } cases[] = {
        {{3, 2}, 8, 12},    {{3, 2}, 441, 662},                      // 661.5: halves go up
        {{3, 2}, 353, 530}, {{3, 2}, 450, 675},  {{3, 2}, -1, -1},   // -1.5 goes up to -1
        {{3, 2}, -3, -4},   {{5, 4}, 2, 3},      {{5, 4}, 450, 563}, // 562.5
        {{7, 4}, 2, 4},     {{2, 1}, 362, 724},  {{1, 1}, -7, -7},
        {{3, 1}, 2, 6},     {{161, 120}, 8, 11}, // 10.73
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scale.Map(c.layout), c.device)
            << c.layout << " at " << c.scale.Numerator() << "/" << c.scale.Denominator();

    // A window system's size shown back in the layout, and the scales kept within 1..16.
    EXPECT_EQ(TScale(3, 2).ToLayout(675), 450);
    EXPECT_EQ(TScale(5, 4).ToLayout(563), 450);
    EXPECT_EQ(TScale(144, 96), TScale(3, 2));
    EXPECT_EQ(TScale(1, 2), TScale());
    EXPECT_EQ(TScale(40, 2), TScale(16, 1));
    EXPECT_EQ(TScale(3, 0), TScale());

    // A window shrunk to fit a small screen goes below 1, down to a quarter; at 1 and above
    // it is any other scale.
    EXPECT_EQ(TScale::Shrinkable(85, 120).Map(450), 319); // 318.75
    EXPECT_EQ(TScale::Shrinkable(85, 120).ToLayout(319), 450);
    EXPECT_EQ(TScale::Shrinkable(60, 120).Map(-3), -1); // -1.5 goes up
    EXPECT_EQ(TScale::Shrinkable(1, 8), TScale::Shrinkable(1, 4));
    EXPECT_EQ(TScale::Shrinkable(-2, 3), TScale::Shrinkable(1, 4));
    EXPECT_EQ(TScale::Shrinkable(180, 120), TScale(3, 2));
    EXPECT_EQ(TScale::Shrinkable(40, 2), TScale(16, 1));
    EXPECT_EQ(TScale::Shrinkable(3, 0), TScale());
}

TEST(HighDensity, TheScaleComesFromTheXResourcesDensity)
{
    const struct
    {
        std::string_view resources;
        TScale scale;
    } cases[] = {
        {"", {}},
        {"Xft.dpi:\t96\n", {}},
        {"Xft.dpi:\t120\n", {5, 4}},
        {"Xft.dpi:\t144\n", {3, 2}},
        {"Xft.dpi:\t168\n", {7, 4}},
        {"Xft.dpi:\t192\n", {2, 1}},
        {"Xcursor.size:\t48\nXft.dpi: 288.0\nXft.antialias:\t1\n", {3, 1}},
        {"Xft.dpi:\t143.6", {3, 2}}, // to the nearest whole dpi
        {"Xft.dpi:\t72\n", {}},      // below the layout's density: its own size
        {"Xft.dpi:\tlarge\n", {}},
        {"Xft.dpix:\t192\n", {}},
        {"Xft.dpi:\t1e9\n", {}}, // nonsense is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleFromResources(c.resources), c.scale) << c.resources;
}

TimePoint At(std::chrono::milliseconds t)
{
    return HeadlessWindowSystem::kStart + t;
}

// Runs the program with a seeded source on `system`, which the caller has scripted.
void RunSeeded(std::unique_ptr<HeadlessWindowSystem> system, unsigned seed)
{
    SeededSource source(seed);
    UseRandomSource use(source);
    Application.Initialize(std::move(system));
    Application.CreateForm(Form1);
    Application.Run();
    EXPECT_EQ(Application.ExitCode(), 0);
}

// How many pixels thick the run of `colour` is that crosses (x, y) going down.
int ThicknessDown(const TBitmap& b, int x, int y, Pixel colour)
{
    int n = 0;
    while (y + n < b.Height() && b.At(x, y + n) == colour)
        ++n;
    return n;
}

// At 150 %: the window is 675 x 543, the picture area (12, 12)-(662, 530), drawn at the
// display's resolution in the four colours with a pen three pixels wide.
TEST(HighDensity, TheProgramAtOneAndAHalfIsDrawnAtTheDisplaysResolution)
{
    auto windows = std::make_unique<HeadlessWindowSystem>();
    HeadlessWindowSystem* system = windows.get();
    system->SetScale({3, 2});
    bool checked = false;
    system->At(At(105ms), [&] {
        const TBitmap& screen = system->Window()->Screen();
        ASSERT_EQ(screen.Width(), 675);
        ASSERT_EQ(screen.Height(), 543);
        const TBitmap& picture = *Form1->Image1.Bitmap();
        ASSERT_EQ(picture.Width(), 650);
        ASSERT_EQ(picture.Height(), 518);
        std::set<Pixel> colours;
        for (int y = 0; y < screen.Height(); ++y)
            for (int x = 0; x < screen.Width(); ++x) {
                const bool inside = x >= 12 && x < 662 && y >= 12 && y < 530;
                if (!inside)
                    ASSERT_EQ(screen.At(x, y), PixelOf(clBtnFace)) << x << ", " << y;
                else
                    colours.insert(screen.At(x, y));
            }
        EXPECT_EQ(colours, (std::set<Pixel>{PixelOf(clWhite), PixelOf(clRed), PixelOf(clGreen),
                                            PixelOf(clBlue)}));
        // Slot 1 is a rectangle: its top edge, along its middle column, is three pixels.
        const TIdom& box = *Idomok[0];
        const TScale s{3, 2};
        const int x = int(s.Map(8 + box.X)) - 12;
        const int top = int(s.Map(8 + box.Y - static_cast<const TTeglalap&>(box).B / 2)) - 12;
        ASSERT_TRUE(top >= 1 && top + 3 < picture.Height() && x >= 0 && x < picture.Width())
            << "this seed's first rectangle has its top edge in the picture";
        EXPECT_EQ(ThicknessDown(picture, x, top - 1, PixelOf(clGreen)), 3);
        checked = true;
    });
    system->CloseAt(At(110ms));
    RunSeeded(std::move(windows), 7);
    EXPECT_TRUE(checked);
}

// Moved from 100 % to 150 % and on to 200 % while running, the program shows exactly what it
// would show had it run at the new scale from the start: at once, with the picture rebuilt
// before the next tick, and long after. No trail, no pixel of an old scale.
TEST(HighDensity, AScaleChangeWhileRunningLeavesThePictureOfTheNewScale)
{
    constexpr unsigned kSeed = 11;
    // What the window shows at each tick of `ticks`, 10 ms after it.
    const auto screensAt = [&](std::map<int, TScale> changes, std::vector<int> ticks) {
        auto windows = std::make_unique<HeadlessWindowSystem>();
        HeadlessWindowSystem* system = windows.get();
        for (const auto& [tick, scale] : changes) {
            if (tick == 0)
                system->SetScale(scale);
            else
                system->At(At(tick * 20ms + 5ms), [=] { system->ChangeScale(scale); });
        }
        std::vector<TBitmap> screens;
        for (const int tick : ticks)
            system->At(At(tick * 20ms + 10ms),
                       [&] { screens.push_back(system->Window()->Screen()); });
        system->CloseAt(At(ticks.back() * 20ms + 15ms));
        RunSeeded(std::move(windows), kSeed);
        return screens;
    };
    const auto changed = screensAt({{0, {}}, {40, {3, 2}}, {170, {2, 1}}}, {40, 170, 300});
    const auto atOneAndAHalf = screensAt({{0, {3, 2}}}, {40});
    const auto atTwo = screensAt({{0, {2, 1}}}, {170, 300});
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_TRUE(SamePixels(changed[0], atOneAndAHalf[0])) << "just after the change to 150 %";
    EXPECT_TRUE(SamePixels(changed[1], atTwo[0])) << "just after the change to 200 %";
    EXPECT_TRUE(SamePixels(changed[2], atTwo[1])) << "130 ticks later";
    EXPECT_EQ(changed[2].Width(), 900);
    EXPECT_EQ(changed[2].Height(), 724);
}

} // namespace
