// High-density displays: the scale the desktop asks for, the rule that places the layout on
// the display, and the whole program shown at a scale and moved to another while it runs.
#include "Unit1.h"
#include "forms.h"
#include "headless_window_system.h"
#include "picture.h"
#include "random_source.h"
#include "scale.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(HighDensity, TheRoundingRulePlacesLayoutPixelsOnTheDisplay)
{
    const struct
    {
        DisplayScale scale;
        std::int64_t layout, device;
    } cases[] = {
        {{3, 2}, 8, 12},    {{3, 2}, 441, 662},                      // 661.5: halves go up
        {{3, 2}, 353, 530}, {{3, 2}, 450, 675},  {{3, 2}, -1, -1},   // -1.5 goes up to -1
        {{3, 2}, -3, -4},   {{5, 4}, 2, 3},      {{5, 4}, 450, 563}, // 562.5
        {{7, 4}, 2, 4},     {{2, 1}, 362, 724},  {{1, 1}, -7, -7},
        {{3, 1}, 2, 6},     {{161, 120}, 8, 11}, // 10.73
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scale.Map(c.layout), c.device) << c.layout << " at " << ToText(c.scale);

    // A window system's size shown back in the layout, to the nearest layout pixel.
    const struct
    {
        DisplayScale scale;
        int device, layout;
    } sizes[] = {
        {{3, 2}, 675, 450}, {{5, 4}, 563, 450}, // 450.4
        {{5, 4}, 562, 450},                     // 449.6
        {{3, 2}, 676, 451},                     // 450.67
        {{6, 5}, 541, 451},                     // 450.83
        {{7, 4}, 787, 450},                     // 449.71
        {{2, 1}, 723, 362},                     // 361.5: halves go up
    };
    for (const auto& c : sizes)
        EXPECT_EQ(c.scale.ToLayout(c.device), c.layout) << c.device << " at " << ToText(c.scale);

    // The scales kept within 1..16.
    EXPECT_EQ(DisplayScale(144, 96), DisplayScale(3, 2));
    EXPECT_EQ(DisplayScale(1, 2), DisplayScale());
    EXPECT_EQ(DisplayScale(40, 2), DisplayScale(16, 1));
    EXPECT_EQ(DisplayScale(3, 0), DisplayScale());

    // A window shrunk to fit a small screen goes below 1, down to a quarter; at 1 and above
    // it is any other scale.
    EXPECT_EQ(DisplayScale::Shrinkable(85, 120).Map(450), 319); // 318.75
    EXPECT_EQ(DisplayScale::Shrinkable(85, 120).ToLayout(319), 450);
    EXPECT_EQ(DisplayScale::Shrinkable(60, 120).Map(-3), -1); // -1.5 goes up
    EXPECT_EQ(DisplayScale::Shrinkable(1, 8), DisplayScale::Shrinkable(1, 4));
    EXPECT_EQ(DisplayScale::Shrinkable(-2, 3), DisplayScale::Shrinkable(1, 4));
    EXPECT_EQ(DisplayScale::Shrinkable(180, 120), DisplayScale(3, 2));
    EXPECT_EQ(DisplayScale::Shrinkable(40, 2), DisplayScale(16, 1));
    EXPECT_EQ(DisplayScale::Shrinkable(3, 0), DisplayScale());
}

TEST(HighDensity, TheScaleComesFromTheXResourcesDensity)
{
    const struct
    {
        std::string_view resources;
        DisplayScale scale;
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

// Any fraction becomes a scale whose Map is exact over the whole range a canvas gives
// (layout coordinates of 64 bits, from two ints): large denominators are brought to the
// nearest multiple of 1 / DisplayScale::kMaxDenominator.
TEST(HighDensity, AnyFractionGivesAScaleThatMapsExactly)
{
    __extension__ typedef __int128 Wide;
    const struct
    {
        int numerator, denominator;
    } fractions[] = {
        {2147483647, 1073741824}, // just below 2
        {1234567891, 987654321},  // just below 5/4
        {2000000011, 1500000000}, // just above 4/3
        {2147483647, 134217728},  // just below 16
        {2147483647, 2147483646}, // just above 1
        {161, 120},               // already small: kept as it is
    };
    for (const auto& f : fractions) {
        const DisplayScale s(f.numerator, f.denominator);
        SCOPED_TRACE(std::to_string(f.numerator) + "/" + std::to_string(f.denominator) + " as " +
                     ToText(s));
        EXPECT_LE(s.Denominator(), DisplayScale::kMaxDenominator);
        // Within half a step of what was asked.
        EXPECT_LE(std::abs(Wide{s.Numerator()} * f.denominator * 2 * DisplayScale::kMaxDenominator -
                           Wide{f.numerator} * s.Denominator() * 2 * DisplayScale::kMaxDenominator),
                  Wide{f.denominator} * s.Denominator());
        for (const std::int64_t c : {std::int64_t{1} << 32, -(std::int64_t{1} << 32),
                                     std::int64_t{4294967295}, std::int64_t{8}, std::int64_t{-3}}) {
            // round(c x n / d), halves up, in 128 bits.
            const Wide n = s.Numerator(), d = s.Denominator(), twice = 2 * Wide{c} * n + d;
            const Wide exact = twice >= 0 ? twice / (2 * d) : -((2 * d - 1 - twice) / (2 * d));
            EXPECT_TRUE(Wide{s.Map(c)} == exact) << c;
        }
    }
    EXPECT_EQ(DisplayScale(2147483647, 1073741824), DisplayScale(2, 1));
    EXPECT_EQ(DisplayScale(1234567891, 987654321), DisplayScale(5, 4));
    EXPECT_EQ(DisplayScale(161, 120).Denominator(), 120);
}

// A fraction not in lowest terms, as a window system or a density may give one (7000/6000,
// 15456/11520 = 161/120), is the scale of its lowest terms, and places every coordinate where
// the fraction's own round(c x n / d), halves up, puts it; below 1 too.
TEST(HighDensity, AnUnreducedFractionIsTheScaleOfItsLowestTerms)
{
    const struct
    {
        int numerator, denominator;
        DisplayScale lowest;
    } cases[] = {
        {7000, 6000, {7, 6}},
        {15456, 11520, {161, 120}},
        {40960, 20480, {2, 1}},
        {6000, 7000, DisplayScale::Shrinkable(6, 7)},
    };
    for (const auto& c : cases) {
        const std::int64_t n = c.numerator, d = c.denominator;
        const DisplayScale s = n < d ? DisplayScale::Shrinkable(c.numerator, c.denominator)
                                     : DisplayScale(c.numerator, c.denominator);
        SCOPED_TRACE(std::to_string(n) + "/" + std::to_string(d));
        EXPECT_EQ(s, c.lowest);
        for (std::int64_t layout = -3000; layout <= 3000; ++layout) {
            const std::int64_t twice = 2 * layout * n + d;
            const std::int64_t device =
                twice >= 0 ? twice / (2 * d) : -((2 * d - 1 - twice) / (2 * d));
            ASSERT_EQ(s.Map(layout), device) << layout;
        }
        for (int device = 0; device <= 3000; ++device)
            ASSERT_EQ(s.ToLayout(device), (2 * device * d + n) / (2 * n)) << device;
    }
}

// Sets an environment variable for the test's length, or unsets it (null).
class Environment
{
public:
    Environment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        Set(value);
    }
    ~Environment() { Set(old_ ? old_->c_str() : nullptr); }
    void Set(const char* value)
    {
#ifdef _WIN32
        _putenv_s(name_, value ? value : ""); // empty unsets
#else
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
#endif
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// GDK_SCALE, a whole number, goes before the X resources, even when it asks for 1; a value
// that is not a scale from 1 to 16 counts as unset, however large.
TEST(HighDensity, AnX11SessionsScaleIsGdkScaleElseItsResources)
{
    constexpr const char* kDense = "Xft.dpi:\t144\n";
    const struct
    {
        const char* gdkScale;
        const char* resources;
        DisplayScale scale;
    } cases[] = {
        {nullptr, kDense, {3, 2}},
        {nullptr, nullptr, {}},
        {"2", nullptr, {2, 1}},
        {"1", kDense, {}},
        {"2", kDense, {2, 1}},
        {"16", nullptr, {16, 1}},
        {"2.5", kDense, {2, 1}}, // its leading digits, as GTK reads it
        {"3x", nullptr, {3, 1}},
        {"0", kDense, {3, 2}},
        {"17", kDense, {3, 2}},
        {"-2", kDense, {3, 2}},
        {"", kDense, {3, 2}},
        {"large", kDense, {3, 2}},
        {"4294967298", kDense, {3, 2}}, // 2^32 + 2
        {"18446744073709551618", kDense, {3, 2}},
    };
    Environment gdkScale("GDK_SCALE", nullptr);
    for (const auto& c : cases) {
        gdkScale.Set(c.gdkScale);
        EXPECT_EQ(ScaleOfX11Session(c.resources), c.scale)
            << "GDK_SCALE " << (c.gdkScale ? c.gdkScale : "unset") << ", resources "
            << (c.resources ? c.resources : "none");
    }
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
        const DisplayScale s{3, 2};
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

// A form designed at 48 dpi is shown at twice the display's scale: its window is given its
// size at the standard density, and its image is drawn at the resolution of both.
template <int Dpi>
class DesignedAt : public TForm
{
public:
    DesignedAt()
    {
        ClientWidth = 100;
        ClientHeight = 60;
        PixelsPerInch = Dpi;
        Image.SetBounds(8, 8, 30, 20);
        OnCreate = [this](TObject*) { Image.Canvas(); };
    }
    TImage Image{this};
};

TEST(HighDensity, AFormIsShownAtTheDisplaysDensityOverItsOwn)
{
    const struct
    {
        DisplayScale display;
        TRect client, image;
    } cases[] = {
        {{}, {0, 0, 200, 120}, {16, 16, 76, 56}},
        {{3, 2}, {0, 0, 300, 180}, {24, 24, 114, 84}},
    };
    for (const auto& c : cases) {
        auto windows = std::make_unique<HeadlessWindowSystem>();
        HeadlessWindowSystem* system = windows.get();
        system->SetScale(c.display);
        DesignedAt<48>* form = nullptr;
        bool checked = false;
        system->At(At(5ms), [&] {
            EXPECT_EQ(system->Window()->Desc().ClientWidth, 200);
            EXPECT_EQ(system->Window()->ClientRect(), c.client);
            EXPECT_EQ(form->Image.DeviceRect(), c.image);
            ASSERT_NE(form->Image.Bitmap(), nullptr);
            EXPECT_EQ(form->Image.Bitmap()->Width(), c.image.Width());
            checked = true;
        });
        system->CloseAt(At(10ms));
        Application.Initialize(std::move(windows));
        Application.CreateForm(form);
        Application.Run();
        EXPECT_TRUE(checked) << "at " << ToText(c.display);
    }
}

// Moved from 100 % to 150 % and on to 200 % while running, the program shows exactly what it
// would show had it run at the new scale from the start: at once, with the picture rebuilt
// before the next tick, and long after. No trail, no pixel of an old scale.
TEST(HighDensity, AScaleChangeWhileRunningLeavesThePictureOfTheNewScale)
{
    constexpr unsigned kSeed = 11;
    // What the window shows at each tick of `ticks`, 10 ms after it.
    const auto screensAt = [&](std::map<int, DisplayScale> changes, std::vector<int> ticks) {
        auto windows = std::make_unique<HeadlessWindowSystem>();
        HeadlessWindowSystem* system = windows.get();
        for (const auto& [tick, scale] : changes) {
            if (tick == 0)
                system->SetScale(scale);
            else
                system->At(At(tick * 20ms + 5ms),
                           [system, to = scale] { system->ChangeScale(to); });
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
