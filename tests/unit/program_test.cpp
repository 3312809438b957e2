// The whole program on the headless window system and its virtual clock: when ticks come,
// what a long run leaves in the picture, and what the window shows.
#include "Unit1.h"
#include "headless_window_system.h"
#include "picture.h"
#include "random_source.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TimePoint At(milliseconds t)
{
    return HeadlessWindowSystem::kStart + t;
}

milliseconds Elapsed(TimePoint t)
{
    return std::chrono::duration_cast<milliseconds>(t - HeadlessWindowSystem::kStart);
}

// Starts the program as idom does, on the given window system; `watch` sees the main form
// once it is created, before the loop runs. Returns the exit code.
int RunProgram(std::unique_ptr<WindowSystem> windows, const std::function<void(TForm1&)>& watch)
{
    Application.Initialize(std::move(windows));
    Application.CreateForm(Form1);
    watch(*Form1);
    Application.Run();
    return Application.ExitCode();
}

// Calls `before` and `after` around every tick of the form's timer.
void AroundTicks(TForm1& form, std::function<void()> before, std::function<void()> after)
{
    form.Timer1.OnTimer = [tick = form.Timer1.OnTimer, before, after](TObject* sender) {
        before();
        tick(sender);
        after();
    };
}

bool AllFilled()
{
    for (const auto& idom : Idomok)
        if (!idom)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// The timer and the loop.

TEST(Loop, TicksKeepTheScheduleFromCreateToDestroy)
{
    auto windows = std::make_unique<HeadlessWindowSystem>();
    // Events between ticks wake the loop early; they must not move the ticks.
    for (auto t : {33ms, 71ms, 400ms, 401ms})
        windows->At(At(t), [w = windows.get()] { w->Post(WindowEvent::Repaint); });
    windows->CloseAt(At(1005ms));
    HeadlessWindowSystem* system = windows.get();

    std::vector<milliseconds> ticks;
    int destroyed = 0;
    const int exitCode = RunProgram(std::move(windows), [&](TForm1& form) {
        AroundTicks(
            form,
            [&] {
                EXPECT_TRUE(AllFilled()) << "a tick before the figures are all made";
                EXPECT_EQ(destroyed, 0) << "a tick after FormDestroy";
                ticks.push_back(Elapsed(system->Now()));
            },
            [] {});
        form.OnDestroy = [&, destroy = form.OnDestroy](TObject* sender) {
            const TBitmap before = *Form1->Image1.Bitmap();
            destroy(sender);
            ++destroyed;
            EXPECT_FALSE(std::any_of(Idomok.begin(), Idomok.end(), [](auto& i) { return !!i; }))
                << "FormDestroy freed every figure";
            EXPECT_TRUE(SamePixels(*Form1->Image1.Bitmap(), before)) << "and erased nothing";
        };
    });

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(destroyed, 1);
    std::vector<milliseconds> expected;
    for (int k = 1; k <= 50; ++k)
        expected.push_back(k * 20ms);
    EXPECT_EQ(ticks, expected);
}

// Forwards to a headless window system, but the program can be made to fall behind: after
// Stall(d) the clock it sees runs d ahead, as if the process had not run for that long.
class StallingWindowSystem final : public WindowSystem
{
public:
    HeadlessWindowSystem inner;

    void Stall(milliseconds d) { lag_ += d; }

    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override
    {
        return inner.CreateWindow(desc);
    }
    TimePoint Now() const override { return inner.Now() + lag_; }
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override
    {
        if (deadline != TimePoint::min() && deadline != TimePoint::max())
            deadline -= lag_;
        return inner.NextEvent(deadline);
    }

private:
    milliseconds lag_{};
};

// A loop that wakes late gets one tick at once, not one for each period it missed, and the
// ticks after it keep to the original 20 ms grid.
TEST(Loop, ALateLoopGetsOneTickAndKeepsTheGrid)
{
    struct Case
    {
        milliseconds stallAt, stall;
        std::vector<milliseconds> ticks;
    };
    const Case cases[] = {
        {50ms, 5ms, {20ms, 40ms, 65ms, 80ms, 100ms}},
        {50ms, 75ms, {20ms, 40ms, 135ms, 140ms, 160ms}},
        {50ms, 80ms, {20ms, 40ms, 140ms, 160ms, 180ms}},
        {41ms, 19ms, {20ms, 40ms, 79ms, 80ms, 100ms}},
        {50ms, 1000ms, {20ms, 40ms, 1060ms, 1080ms, 1100ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stalled " + std::to_string(c.stall.count()) + " ms at " +
                     std::to_string(c.stallAt.count()));
        auto windows = std::make_unique<StallingWindowSystem>();
        StallingWindowSystem* system = windows.get();
        system->inner.At(At(c.stallAt), [system, &c] { system->Stall(c.stall); });
        std::vector<milliseconds> ticks;
        const int exitCode = RunProgram(std::move(windows), [&](TForm1& form) {
            AroundTicks(
                form, [&] { ticks.push_back(Elapsed(system->Now())); },
                [&] {
                    if (ticks.size() == c.ticks.size())
                        system->inner.Post(WindowEvent::Close);
                });
        });
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(ticks, c.ticks);
    }
}

// ---------------------------------------------------------------------------------------
// A long run.

std::unique_ptr<TIdom> CopyOn(const TIdom& idom, TImage* image)
{
    if (const auto* k = dynamic_cast<const TKor*>(&idom))
        return TKor::Create(k->X, k->Y, k->DX, k->DY, k->R, image);
    if (const auto* t = dynamic_cast<const TTeglalap*>(&idom))
        return TTeglalap::Create(t->X, t->Y, t->DX, t->DY, t->A, t->B, image);
    if (const auto* h = dynamic_cast<const THaromszog*>(&idom))
        return THaromszog::Create(h->X, h->Y, h->DX, h->DY, h->A, h->B, image);
    ADD_FAILURE() << "a figure of an unknown kind";
    return nullptr;
}

std::uint8_t ColourBit(Pixel p)
{
    switch (p) {
    case PixelOf(clRed):
        return 1;
    case PixelOf(clGreen):
        return 2;
    case PixelOf(clBlue):
        return 4;
    default:
        return 0;
    }
}

// The picture holds only white, red, green and blue, and every coloured pixel belongs to
// the current drawing of a figure of its colour, each drawn alone on a white image of the
// same size: nothing is left where a figure was.
::testing::AssertionResult NoTrails(const TImage& image)
{
    const TBitmap& picture = *image.Bitmap();
    const int w = picture.Width(), h = picture.Height();
    std::vector<std::uint8_t> covered(std::size_t(w) * h);
    for (const auto& idom : Idomok) {
        TForm form;
        TImage alone(&form);
        alone.SetBounds(0, 0, w, h);
        CopyOn(*idom, &alone);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                covered[std::size_t(y) * w + x] |= ColourBit(alone.Bitmap()->At(x, y));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel p = picture.At(x, y);
            if (p == PixelOf(clWhite))
                continue;
            if (ColourBit(p) == 0)
                return ::testing::AssertionFailure()
                       << "colour " << std::hex << p << std::dec << " at " << x << ", " << y;
            if (!(covered[std::size_t(y) * w + x] & ColourBit(p)))
                return ::testing::AssertionFailure()
                       << "a trail at " << x << ", " << y << ": no figure of its colour there";
        }
    return ::testing::AssertionSuccess();
}

class LongRun : public ::testing::TestWithParam<unsigned>
{
};

// Many thousands of ticks: centres stay within 0..433 x 0..345, speeds keep their
// magnitude, and the picture never holds a trail or a foreign colour.
TEST_P(LongRun, FiguresStayInBoundsKeepTheirSpeedsAndLeaveNoTrail)
{
    constexpr int kTicks = 20000, kCheckEvery = 250;
    SeededSource source(GetParam());
    UseRandomSource use(source);
    auto windows = std::make_unique<HeadlessWindowSystem>();
    windows->CloseAt(At(kTicks * 20ms + 10ms));

    std::array<int, 15> speedX{}, speedY{};
    int ticks = 0, pictures = 0;
    const auto checkPicture = [&] {
        ++pictures;
        EXPECT_TRUE(NoTrails(Form1->Image1)) << "after " << ticks << " ticks";
    };
    RunProgram(std::move(windows), [&](TForm1& form) {
        for (std::size_t i = 0; i < Idomok.size(); ++i) {
            speedX[i] = std::abs(Idomok[i]->DX);
            speedY[i] = std::abs(Idomok[i]->DY);
            EXPECT_GT(speedX[i] + speedY[i], 0);
        }
        checkPicture();
        AroundTicks(
            form, [] {},
            [&] {
                ++ticks;
                for (std::size_t i = 0; i < Idomok.size(); ++i) {
                    const TIdom& f = *Idomok[i];
                    EXPECT_TRUE(0 <= f.X && f.X <= 433 && 0 <= f.Y && f.Y <= 345)
                        << "slot " << i + 1 << " at " << f.X << ", " << f.Y << " after " << ticks;
                    EXPECT_EQ(std::abs(f.DX), speedX[i]) << "slot " << i + 1;
                    EXPECT_EQ(std::abs(f.DY), speedY[i]) << "slot " << i + 1;
                }
                if (ticks % kCheckEvery == 0)
                    checkPicture();
                if (::testing::Test::HasFailure())
                    Application.Terminate();
            });
    });
    EXPECT_EQ(ticks, kTicks);
    EXPECT_EQ(pictures, 1 + kTicks / kCheckEvery);
    EXPECT_EQ(source.randomized, 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LongRun, ::testing::Values(1u, 2u, 20240607u));

// ---------------------------------------------------------------------------------------
// What the window shows.

constexpr TRect kImageArea{8, 8, 8 + 433, 8 + 345};

// What the client area should show at (x, y): the image's bitmap at (8, 8), 433 x 345, and
// the form's colour around it.
Pixel ExpectedAt(int x, int y)
{
    const bool inImage = kImageArea.Left <= x && x < kImageArea.Right && kImageArea.Top <= y &&
                         y < kImageArea.Bottom;
    return inImage ? Form1->Image1.Bitmap()->At(x - kImageArea.Left, y - kImageArea.Top)
                   : PixelOf(clBtnFace);
}

// The whole client area, as presented, shows what it should.
::testing::AssertionResult ShowsFormAndPicture(const HeadlessWindow& window)
{
    const TBitmap& screen = window.Screen();
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x)
            if (screen.At(x, y) != ExpectedAt(x, y))
                return ::testing::AssertionFailure()
                       << "at " << x << ", " << y << " the screen shows " << std::hex
                       << screen.At(x, y) << ", not " << ExpectedAt(x, y) << std::dec;
    return ::testing::AssertionSuccess();
}

bool HasFigures(const TBitmap& picture)
{
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (ColourBit(picture.At(x, y)))
                return true;
    return false;
}

// Runs the program headless with scripted actions, counting ticks.
class Painting : public ::testing::Test
{
protected:
    void At(milliseconds t, std::function<void()> action) { windows_->At(::At(t), action); }
    HeadlessWindow& Window() { return *system_->Window(); }

    // Runs until `closeAt`.
    void Run(milliseconds closeAt)
    {
        windows_->CloseAt(::At(closeAt));
        SeededSource source(5);
        UseRandomSource use(source);
        const int exitCode = RunProgram(std::move(windows_), [this](TForm1& form) {
            AroundTicks(
                form, [] {}, [this] { ++ticks; });
        });
        EXPECT_EQ(exitCode, 0);
    }

    std::unique_ptr<HeadlessWindowSystem> windows_ = std::make_unique<HeadlessWindowSystem>();
    HeadlessWindowSystem* system_ = windows_.get(); // still there while the program runs
    int ticks = 0;
};

TEST_F(Painting, TheWindowShowsTheFormAndPictureFromTheStartAndAfterEveryTick)
{
    At(0ms, [this] {
        const WindowDesc& desc = Window().Desc();
        EXPECT_EQ(desc.Caption, "Formatanc");
        EXPECT_EQ(desc.Left, 0);
        EXPECT_EQ(desc.Top, 0);
        EXPECT_EQ(Window().ClientRect(), (TRect{0, 0, 450, 362}));
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(Window().Presents(), 1);
        EXPECT_TRUE(HasFigures(*Form1->Image1.Bitmap()));
        EXPECT_TRUE(ShowsFormAndPicture(Window()));
    });
    // Each tick changes the picture and is presented once, when the loop is idle.
    for (int k : {1, 2, 9}) {
        At(k * 20ms + 10ms, [this, k] {
            EXPECT_EQ(ticks, k);
            EXPECT_EQ(Window().Presents(), 1 + k);
            EXPECT_TRUE(ShowsFormAndPicture(Window())) << "after tick " << k;
        });
    }
    Run(200ms);
}

// A tick presents only what changed; an exposure presents everything.
TEST_F(Painting, ARepaintPaintsTheWholeClientArea)
{
    // Resizing to the same size leaves the client area black until it is painted.
    At(30ms, [this] { Window().Resize(450, 362); });
    At(50ms, [this] {
        const TBitmap& screen = Window().Screen();
        int shown = 0, black = 0;
        for (int y = 0; y < screen.Height(); ++y)
            for (int x = 0; x < screen.Width(); ++x) {
                const Pixel p = screen.At(x, y);
                if (p == PixelOf(clBlack)) {
                    ++black;
                    continue;
                }
                ++shown;
                ASSERT_EQ(p, ExpectedAt(x, y)) << "at " << x << ", " << y;
            }
        EXPECT_GT(shown, 0) << "the tick's changes are presented";
        EXPECT_EQ(screen.At(0, 0), PixelOf(clBlack)) << "the background is not repainted";
        EXPECT_GT(black, 450 * 362 - 433 * 345) << "nor is the whole picture";
        Window().Resize(450, 362);
        system_->Post(WindowEvent::Repaint);
    });
    At(55ms, [this] { EXPECT_TRUE(ShowsFormAndPicture(Window())); });
    Run(100ms);
}

TEST_F(Painting, AMinimisedWindowKeepsTickingButPresentsNothing)
{
    int presents = 0, ticksBefore = 0;
    std::optional<TBitmap> pictureBefore;
    At(30ms, [&] {
        Window().SetMinimized(true);
        presents = Window().Presents();
        ticksBefore = ticks;
        pictureBefore = *Form1->Image1.Bitmap();
    });
    At(230ms, [&] {
        EXPECT_EQ(Window().Presents(), presents);
        EXPECT_EQ(ticks, ticksBefore + 10);
        EXPECT_FALSE(SamePixels(*Form1->Image1.Bitmap(), *pictureBefore)) << "the figures moved";
        Window().SetMinimized(false);
        system_->Post(WindowEvent::Repaint);
    });
    At(235ms, [&] {
        EXPECT_EQ(Window().Presents(), presents + 1);
        EXPECT_TRUE(ShowsFormAndPicture(Window()));
    });
    Run(300ms);
}

class Resizing : public Painting, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

// Whatever the window's size, the image stays at (8, 8), 433 x 345, clipped by the client
// area, and the rest is the form's colour, after the exposure and after later ticks.
TEST_P(Resizing, LeavesThePictureInPlace)
{
    const int w = GetParam().first;
    const int h = GetParam().second;
    At(30ms, [&] {
        Window().Resize(w, h);
        system_->Post(WindowEvent::Repaint);
    });
    At(35ms, [&] {
        EXPECT_EQ(Window().ClientRect(), (TRect{0, 0, w, h}));
        EXPECT_EQ(Form1->Image1.BoundsRect(), kImageArea);
        EXPECT_TRUE(ShowsFormAndPicture(Window()));
    });
    At(95ms, [&] { EXPECT_TRUE(ShowsFormAndPicture(Window())) << "after more ticks"; });
    Run(100ms);
}

// The window system never hands out a window that the forms have destroyed.
TEST(Headless, ForgetsAWindowOnceItIsDestroyed)
{
    HeadlessWindowSystem windows;
    auto first = windows.CreateWindow({"first", 0, 0, 10, 10});
    auto second = windows.CreateWindow({"second", 0, 0, 10, 10});
    EXPECT_EQ(windows.Window()->Desc().Caption, "second");
    second.reset();
    EXPECT_EQ(windows.Window()->Desc().Caption, "first");
    first.reset();
    EXPECT_EQ(windows.Window(), nullptr);
    windows.ChangeScale({3, 2}); // with no window to move, a scale change posts nothing
    EXPECT_EQ(windows.NextEvent(TimePoint::min()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resizing,
                         ::testing::Values(std::pair{800, 600}, std::pair{200, 100},
                                           std::pair{5, 3}, std::pair{450, 362}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

} // namespace
