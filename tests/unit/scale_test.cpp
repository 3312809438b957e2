// High-density displays: the scale the desktop asks for, and the layout shown at it.
#include "Unit1.h"
#include "headless_window_system.h"
#include "scale.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string_view>

using namespace std::chrono_literals;

TEST(HighDensity, TheScaleComesFromTheXResourcesDensity)
{
    const struct
    {
        std::string_view resources;
        int scale;
    } cases[] = {
        {"", 1},
        {"Xft.dpi:\t96\n", 1},
        {"Xft.dpi:\t144\n", 1}, // one and a half: no whole multiple yet
        {"Xft.dpi:\t192\n", 2},
        {"Xcursor.size:\t48\nXft.dpi: 288.0\nXft.antialias:\t1\n", 3},
        {"Xft.dpi:\t191.9", 1},
        {"Xft.dpi:\tlarge\n", 1},
        {"Xft.dpix:\t192\n", 1},
        {"Xft.dpi:\t1e9\n", 1}, // nonsense is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleFromResources(c.resources), c.scale) << c.resources;
}

TEST(HighDensity, EveryPixelOfTheLayoutBecomesABlock)
{
    auto windows = std::make_unique<HeadlessWindowSystem>();
    HeadlessWindowSystem* system = windows.get();
    system->SetScale(2);
    bool checked = false;
    // After five ticks, presented: the whole client area, background and picture.
    system->At(HeadlessWindowSystem::kStart + 105ms, [&] {
        const HeadlessWindow& window = *system->Window();
        const TBitmap& screen = window.Screen();
        ASSERT_EQ(screen.Width(), 900);
        ASSERT_EQ(screen.Height(), 724);
        EXPECT_EQ(window.ClientRect(), (TRect{0, 0, 450, 362}));
        const TBitmap& picture = *Form1->Image1.Bitmap();
        int wrong = 0;
        for (int y = 0; y < screen.Height(); ++y) {
            for (int x = 0; x < screen.Width(); ++x) {
                const int px = x / 2 - 8, py = y / 2 - 8;
                const bool inside = px >= 0 && py >= 0 && px < 433 && py < 345;
                const Pixel expected = inside ? picture.At(px, py) : PixelOf(clBtnFace);
                wrong += screen.At(x, y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that are not their layout pixel's block";
        checked = true;
    });
    system->CloseAt(HeadlessWindowSystem::kStart + 110ms);
    Application.Initialize(std::move(windows));
    Application.CreateForm(Form1);
    Application.Run();
    EXPECT_TRUE(checked);
    EXPECT_EQ(Application.ExitCode(), 0);
}
