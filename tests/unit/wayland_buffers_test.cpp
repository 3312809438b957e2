// The Wayland backend's bookkeeping, apart from the protocol: which buffer is painted, what
// it is brought up to date with, what is damaged, and the sizes and scales it takes.
#include "buffer_chain.h"
#include "buffer_paint.h"
#include "frame_visibility.h"
#include "picture.h"
#include "window_size.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// A buffer in ordinary memory, its pixels black when made (as a fresh memfd is zeros).
class MemoryBuffer final : public ChainBuffer
{
public:
    MemoryBuffer(std::vector<std::uint32_t>&& pixels, int width, int height, int* alive)
        : ChainBuffer(pixels.data(), width, height, width), pixels_(std::move(pixels)),
          alive_(alive)
    {
        ++*alive_;
    }
    ~MemoryBuffer() override { --*alive_; }

private:
    std::vector<std::uint32_t> pixels_;
    int* alive_;
};

// Makes buffers up to a number of pixels, as a system short of memory would.
struct Memory
{
    int alive = 0;
    int made = 0;
    long long maxPixels = 1 << 20;

    BufferChain::Allocator Allocator()
    {
        return [this](int width, int height) -> std::unique_ptr<ChainBuffer> {
            if (static_cast<long long>(width) * height > maxPixels)
                return nullptr;
            ++made;
            return std::make_unique<MemoryBuffer>(
                std::vector<std::uint32_t>(std::size_t(width) * height, 0), width, height, &alive);
        };
    }
};

// The buffer's colours; the top byte of every pixel must be set (opaque) where painted.
TBitmap Pixels(const ChainBuffer& buffer)
{
    TBitmap copy(buffer.Width(), buffer.Height(), clBlack);
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x) {
            const std::uint32_t p = buffer.Row(y)[x];
            const Pixel seen = p == 0            ? PixelOf(clBlack)
                               : p >> 24 == 0xFF ? Pixel(p & 0xFFFFFF)
                                                 : Pixel(0x123456);
            copy.Set(x, y, copy.IndexOf(seen));
        }
    return copy;
}

void Fill(BufferChain& chain, const TRect& area, TColor color)
{
    ChainBuffer* back = chain.Back();
    ASSERT_NE(back, nullptr);
    chain.AddDamage(FillBuffer(*back, area, color));
}

std::vector<TRect> Present(BufferChain& chain)
{
    const auto areas = chain.Present();
    return {areas.begin(), areas.end()};
}

} // namespace

// Lets GoogleTest print sizes.
static void PrintTo(const Size& size, std::ostream* os)
{
    *os << size.Width << " x " << size.Height;
}

// Two buffers taking turns: each, before it is painted again, gets from the picture shown
// last what changed while the compositor held it; only what was painted is damaged.
TEST(WaylandBuffers, EachBufferIsBroughtUpToDateBeforeItIsPainted)
{
    Memory memory;
    BufferChain chain(memory.Allocator(), 2);
    ASSERT_TRUE(chain.Resize(5, 3));

    Fill(chain, {0, 0, 5, 3}, clWhite);
    ChainBuffer* a = chain.Back();
    EXPECT_EQ(Present(chain), (std::vector<TRect>{{0, 0, 5, 3}}));

    // A is held: the second picture goes into a new buffer, first made equal to A.
    Fill(chain, {0, 0, 1, 1}, clRed);
    ChainBuffer* b = chain.Back();
    ASSERT_NE(b, a);
    EXPECT_TRUE(IsPicture(Pixels(*b), R"(
        R....
        .....
        .....)"));
    EXPECT_EQ(Present(chain), (std::vector<TRect>{{0, 0, 1, 1}}));

    // Both held: nothing to paint into until the compositor gives one back.
    EXPECT_EQ(chain.Back(), nullptr);
    EXPECT_FALSE(chain.CanPaint());
    chain.Release(a);

    // A again, with B's red copied in: the picture stays whole.
    Fill(chain, {3, 1, 5, 3}, clBlue);
    ASSERT_EQ(chain.Back(), a);
    EXPECT_TRUE(IsPicture(Pixels(*a), R"(
        R....
        ...BB
        ...BB)"));
    EXPECT_EQ(Present(chain), (std::vector<TRect>{{3, 1, 5, 3}}));

    // B, given back, gets the blue it missed and keeps its red.
    chain.Release(b);
    Fill(chain, {2, 0, 3, 1}, clGreen);
    ASSERT_EQ(chain.Back(), b);
    EXPECT_TRUE(IsPicture(Pixels(*b), R"(
        R.G..
        ...BB
        ...BB)"));
    EXPECT_EQ(Present(chain), (std::vector<TRect>{{2, 0, 3, 1}}));
    EXPECT_EQ(memory.made, 2);
}

// While the compositor has not shown the last picture, ticks paint into the same back
// buffer, and one commit later carries all of their areas.
TEST(WaylandBuffers, PaintingWithoutPresentingKeepsOneBackBuffer)
{
    Memory memory;
    BufferChain chain(memory.Allocator(), 3);
    ASSERT_TRUE(chain.Resize(6, 2));
    Fill(chain, {0, 0, 6, 2}, clWhite);
    Present(chain);
    Fill(chain, {0, 0, 1, 1}, clRed);
    ChainBuffer* back = chain.Back();
    Fill(chain, {4, 1, 6, 2}, clGreen);
    EXPECT_EQ(chain.Back(), back);
    EXPECT_TRUE(chain.HasDamage());
    EXPECT_EQ(Present(chain), (std::vector<TRect>{{0, 0, 1, 1}, {4, 1, 6, 2}}));
    EXPECT_FALSE(chain.HasDamage());
    EXPECT_EQ(Present(chain), (std::vector<TRect>{})); // nothing painted, nothing to present
}

// A third buffer is made only while two are held, and never more than the limit.
TEST(WaylandBuffers, MoreBuffersOnlyWhileTheOthersAreHeld)
{
    Memory memory;
    BufferChain chain(memory.Allocator(), 3);
    ASSERT_TRUE(chain.Resize(2, 2));
    std::vector<ChainBuffer*> held;
    for (int frame = 0; frame < 4; ++frame) {
        Fill(chain, {0, 0, 1, 1}, clRed);
        held.push_back(chain.Back());
        Present(chain);
        if (frame == 0) { // the compositor gives the first back at once: it is used again
            chain.Release(held.back());
            held.pop_back();
        }
    }
    EXPECT_EQ(memory.made, 3);
    EXPECT_EQ(chain.Back(), nullptr);
    chain.Release(held[1]);
    EXPECT_EQ(chain.Back(), held[1]);
    EXPECT_EQ(memory.made, 3);
}

// A size no buffer can be had for (a configure of 32767 x 32767, a pool that fails) leaves
// the chain at the size it had, its picture intact.
TEST(WaylandBuffers, ASizeThatCannotBeHadLeavesTheOldOne)
{
    Memory memory;
    memory.maxPixels = 100;
    BufferChain chain(memory.Allocator(), 2);
    EXPECT_FALSE(chain.Resize(0, 5));
    ASSERT_TRUE(chain.Resize(4, 2));
    Fill(chain, {0, 0, 4, 2}, clWhite);
    Fill(chain, {1, 1, 2, 2}, clBlue);
    Present(chain);

    EXPECT_FALSE(chain.Resize(32767, 32767));
    EXPECT_EQ(chain.Width(), 4);
    EXPECT_EQ(chain.Height(), 2);
    Fill(chain, {3, 0, 4, 1}, clRed);
    EXPECT_TRUE(IsPicture(Pixels(*chain.Back()), R"(
        ...R
        .B..)"));
}

// Buffers of an old size go as soon as they are free: at once when not held, on release
// when held; the new size starts with one buffer.
TEST(WaylandBuffers, AResizeRetiresTheOldBuffers)
{
    Memory memory;
    BufferChain chain(memory.Allocator(), 3);
    ASSERT_TRUE(chain.Resize(3, 3));
    Fill(chain, {0, 0, 3, 3}, clWhite);
    ChainBuffer* held = chain.Back();
    Present(chain);
    Fill(chain, {0, 0, 1, 1}, clRed); // a second buffer, painted but not presented
    EXPECT_EQ(memory.alive, 2);

    ASSERT_TRUE(chain.Resize(5, 4));
    EXPECT_EQ(memory.alive, 2); // the held one and the new size's first
    EXPECT_EQ(chain.Front(), nullptr);
    EXPECT_FALSE(chain.HasDamage());
    EXPECT_FALSE(chain.Release(held));
    EXPECT_EQ(memory.alive, 1);
    ChainBuffer* back = chain.Back();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 5);
    EXPECT_EQ(back->Height(), 4);
}

// A compositor that never releases the buffers of old sizes holds no more than a size's
// worth of them through a storm of resizes; the newest are kept, and go on release.
TEST(WaylandBuffers, TheBuffersOfOldSizesHeldByTheCompositorAreBounded)
{
    Memory memory;
    BufferChain chain(memory.Allocator(), 3);
    std::vector<ChainBuffer*> held;
    for (int size = 1; size <= 40; ++size) {
        ASSERT_TRUE(chain.Resize(size, 2));
        for (int shown = 0; shown < 2; ++shown) {
            Fill(chain, {0, 0, 1, 1}, clRed);
            held.push_back(chain.Back());
            Present(chain);
        }
        ASSERT_LE(memory.alive, 3 + 2) << "after size " << size; // the old ones and this one's
    }
    ASSERT_TRUE(chain.Resize(50, 2));
    EXPECT_EQ(memory.alive, 3 + 1);
    // The last three presented are the ones kept.
    for (auto kept = held.end() - 3; kept != held.end(); ++kept)
        EXPECT_FALSE(chain.Release(*kept));
    EXPECT_EQ(memory.alive, 1);
}

TEST(WaylandBuffers, PaintingCopiesPixelForPixelAndStaysInTheBuffer)
{
    Memory memory;
    BufferChain chain(memory.Allocator(), 1);
    ASSERT_TRUE(chain.Resize(7, 5));
    ChainBuffer& buffer = *chain.Back();
    EXPECT_EQ(FillBuffer(buffer, {-1, -1, 9, 9}, clWhite), (TRect{0, 0, 7, 5}));

    const TBitmap bitmap = FromPicture(R"(
        R.G
        .B.)");
    // The bitmap at (5, 3): cut at the buffer's edge.
    EXPECT_EQ(CopyToBuffer(buffer, bitmap, bitmap.Bounds(), 5, 3), (TRect{5, 3, 7, 5}));
    EXPECT_TRUE(IsPicture(Pixels(buffer), R"(
        .......
        .......
        .......
        .....R.
        ......B)"));

    // Part of the bitmap, with a source that reaches outside the bitmap.
    EXPECT_EQ(CopyToBuffer(buffer, bitmap, {1, 0, 5, 2}, 0, 0), (TRect{0, 0, 2, 2}));
    EXPECT_TRUE(IsPicture(Pixels(buffer), R"(
        .G.....
        B......
        .......
        .....R.
        ......B)"));
    // Wholly outside: nothing.
    EXPECT_TRUE(CopyToBuffer(buffer, bitmap, bitmap.Bounds(), 9, 0).IsEmpty());
}

// A configure of 0 x 0 leaves the size to the program; after maximised it is the window's
// own floating size again, not the maximised one; a size that cannot be made is passed over.
TEST(WaylandWindowSize, ConfiguresAreTakenWhereBuffersCanBeMade)
{
    const auto upTo = [](int most) {
        return [most](Size size) { return size.Width * size.Height <= most; };
    };
    const struct Step
    {
        int width, height;
        bool floating;
        Size expected;
    } steps[] = {
        {0, 0, true, {450, 362}},         // the first configure: its own size
        {800, 0, true, {800, 362}},       // one side chosen by the compositor
        {1000, 700, false, {1000, 700}},  // maximised
        {0, 0, true, {800, 362}},         // given back: the size it had floating
        {32767, 32767, true, {800, 362}}, // too big: stays
        {0, 0, true, {800, 362}},         {-5, 600, true, {800, 600}}, // nonsense side: its own
    };
    WindowSizes sizes({450, 362});
    for (const Step& step : steps) {
        EXPECT_TRUE(sizes.Configure(step.width, step.height, step.floating, upTo(1'000'000)));
        EXPECT_EQ(sizes.Current(), step.expected) << step.width << " x " << step.height;
    }
    // Nothing can be made: the configure is refused and nothing changes.
    EXPECT_FALSE(sizes.Configure(640, 480, true, upTo(0)));
    EXPECT_EQ(sizes.Current(), (Size{800, 600}));
    EXPECT_TRUE(sizes.Configure(0, 0, true, upTo(1'000'000)));
    EXPECT_EQ(sizes.Current(), (Size{800, 600}));
}

// libdecor's frame goes only on a window given a whole output before the compositor has shown
// it floating, as a kiosk maximises a window as it maps it; a window once shown floating keeps
// it in every state, and one without it gets it back when it floats again. Each step: how many
// pictures the compositor showed (frame callbacks answered) since the step before, then a
// configure; the window commits its first picture after the first configure.
TEST(WaylandFrameVisibility, TheFrameGoesOnlyWhereTheWindowNeverFloated)
{
    struct Step
    {
        int presented;
        bool floating, whole;
        bool shown; // the frame, after the configure
    };
    const Step cage[] = {
        {0, true, false, true},  // before the first picture
        {1, false, true, false}, // maximised in answer to it; one callback answered first
        {3, false, true, false}, // a new output size, say
        {0, true, false, true},  // floating again (a tap's configure): the frame is back
        {2, false, true, true},  // and stays once the window was shown floating
        {0, false, false, true},
    };
    const Step mutter[] = {
        {0, true, false, true}, // the first configure
        {2, true, false, true}, // placed, floating (mutter's second configure)
        {9, false, true, true}, // maximised by the user on a monitor without a top bar
        {4, true, false, true}, // restored
    };
    const Step weston[] = {
        {0, true, false, true},  // no configure after the first
        {50, false, true, true}, // maximised where no panel is
        {0, false, false, true}, // the work area below a panel
    };
    const Step wholeFromTheStart[] = {
        {0, false, true, true},  // before any picture the frame stays: no geometry to set
        {0, false, true, false}, // then it goes
        {5, false, true, false}, // shown, not floating, all along
        {0, false, false, true}, // less than the output: back
        {2, false, true, false}, // never shown floating
    };
    const struct
    {
        const char* name;
        std::span<const Step> steps;
    } lives[] = {{"cage", cage},
                 {"mutter", mutter},
                 {"weston", weston},
                 {"whole from the start", wholeFromTheStart}};
    for (const auto& life : lives) {
        FrameVisibility frame;
        bool shown = true, committed = false;
        for (std::size_t i = 0; i < life.steps.size(); ++i) {
            const Step& step = life.steps[i];
            for (int n = 0; n < step.presented; ++n)
                frame.Presented();
            shown = frame.Configure(shown, step.floating, step.whole, committed);
            committed = true;
            EXPECT_EQ(shown, step.shown) << life.name << ", step " << i;
        }
    }
}

// The buffer is round(side x scale) each way, halves up, as fractional-scale-v1 asks; no
// side may pass the limit once scaled.
TEST(WaylandWindowSize, BuffersAreTheClientAreaScaledUpToTheLimit)
{
    const struct
    {
        Size size;
        DisplayScale scale;
        Size buffer;
        bool fits;
    } cases[] = {
        {{450, 362}, {1, 1}, {450, 362}, true},
        {{450, 362}, {2, 1}, {900, 724}, true},
        {{450, 362}, {180, 120}, {675, 543}, true},
        {{450, 362}, {150, 120}, {563, 453}, true}, // 562.5 and 452.5 round up
        {{450, 362}, {210, 120}, {788, 634}, true}, // 787.5, 633.5
        {{451, 363}, {180, 120}, {677, 545}, true}, // 676.5, 544.5
        {{kMaxBufferSide, kMaxBufferSide}, {1, 1}, {kMaxBufferSide, kMaxBufferSide}, true},
        {{kMaxBufferSide + 1, 10}, {1, 1}, {kMaxBufferSide + 1, 10}, false},
        {{kMaxBufferSide / 2, 362}, {2, 1}, {kMaxBufferSide, 724}, true},
        {{kMaxBufferSide / 2 + 1, 362}, {2, 1}, {kMaxBufferSide + 2, 724}, false},
        {{5461, 100}, {3, 2}, {8192, 150}, true}, // 8191.5
        {{5462, 100}, {3, 2}, {8193, 150}, false},
        {{32767, 32767}, {1, 1}, {32767, 32767}, false},
        {{0, 362}, {1, 1}, {0, 362}, false},
    };
    for (const auto& c : cases) {
        const auto where = ::testing::Message()
                           << c.size.Width << " x " << c.size.Height << " at " << ToText(c.scale);
        EXPECT_EQ(BufferSize(c.size, c.scale), c.buffer) << where;
        EXPECT_EQ(BufferFits(c.size, c.scale), c.fits) << where;
    }
}

TEST(WaylandWindowSize, TheScaleIsTheHighestOfTheOutputsTheWindowIsOn)
{
    const struct
    {
        std::vector<int> entered;
        std::vector<int> all;
        int scale;
    } cases[] = {
        {{}, {}, 1},         // no outputs at all
        {{}, {1, 2}, 2},     // on none yet: the highest there is
        {{1}, {1, 2}, 1},    // on the plain one only
        {{1, 2}, {1, 2}, 2}, // across both: the sharper one
        {{3, 0}, {3, 2}, 3}, // nonsense counts as 1
        {{99}, {99}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SurfaceScale(c.entered, c.all), c.scale);
}

// Where the compositor tells a preferred scale (fractional-scale-v1), it goes before the
// outputs' and is shown through a viewport at buffer scale 1; else the outputs' whole scale is
// the buffer scale.
TEST(WaylandWindowSize, ThePreferredScaleGoesBeforeTheOutputs)
{
    const struct
    {
        unsigned preferred;
        int outputScale;
        DisplayScale scale;
        bool viewport;
        int bufferScale;
    } cases[] = {
        {0, 1, {1, 1}, false, 1}, // none told: the outputs'
        {0, 2, {2, 1}, false, 2},
        {180, 2, {3, 2}, true, 1}, // KWin at 150 %, whose outputs say 2
        {150, 1, {5, 4}, true, 1},
        {120, 2, {1, 1}, true, 1}, // told 1: not the outputs' 2
        {240, 1, {2, 1}, true, 1},
        {90, 1, {1, 1}, true, 1},              // below 1 counts as 1
        {4'000'000'000u, 1, {16, 1}, true, 1}, // above 16 as 16
    };
    for (const auto& c : cases) {
        const SurfaceScaling scaling = ChooseScaling(c.preferred, c.outputScale);
        EXPECT_EQ(scaling.Scale, c.scale) << c.preferred << " and " << c.outputScale;
        EXPECT_EQ(scaling.Viewport, c.viewport) << c.preferred << " and " << c.outputScale;
        EXPECT_EQ(scaling.BufferScale(), c.bufferScale) << c.preferred << " and " << c.outputScale;
    }
}

// Damage in the surface's coordinates, for compositors that take no other: the rectangle
// covers every buffer pixel changed, rounded outwards.
TEST(WaylandWindowSize, SurfaceDamageCoversTheBufferDamage)
{
    const struct
    {
        TRect buffer;
        DisplayScale scale;
        TRect surface;
    } cases[] = {
        {{3, 5, 9, 10}, {1, 1}, {3, 5, 9, 10}},       {{3, 5, 9, 10}, {2, 1}, {1, 2, 5, 5}},
        {{0, 0, 900, 724}, {2, 1}, {0, 0, 450, 362}}, {{0, 0, 675, 543}, {3, 2}, {0, 0, 450, 362}},
        {{1, 1, 2, 2}, {3, 2}, {0, 0, 2, 2}},         {{4, 4, 5, 5}, {5, 4}, {3, 3, 4, 4}},
        {{-3, -3, 1, 1}, {2, 1}, {-2, -2, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SurfaceDamage(c.buffer, c.scale), c.surface)
            << c.buffer.Left << ", " << c.buffer.Top << ", " << c.buffer.Right << ", "
            << c.buffer.Bottom << " at " << ToText(c.scale);
}

// At a fractional scale the changes go as one rectangle around them all, two layout pixels
// wider on each side (3 buffer pixels at 5/4, 4 at 7/4), within the buffer.
TEST(WaylandWindowSize, FractionalDamageIsOneRectangleAroundTheChanges)
{
    const TRect apart[] = {{100, 50, 110, 60}, {10, 200, 20, 210}, {300, 20, 320, 30}};
    const TRect corner[] = {{0, 0, 5, 5}, {558, 448, 563, 453}};
    const struct
    {
        std::span<const TRect> areas;
        DisplayScale scale;
        TRect around;
    } cases[] = {
        {apart, {5, 4}, {7, 17, 323, 213}},
        {apart, {7, 4}, {6, 16, 324, 214}},
        {corner, {5, 4}, {0, 0, 563, 453}},
        {std::span(corner, 1), {3, 2}, {0, 0, 8, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DamageAround(c.areas, c.scale, {563, 453}), c.around)
            << c.areas.size() << " areas at " << ToText(c.scale);
}
