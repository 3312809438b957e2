// A long run of the headless program: a million ticks, over five hours of animation.
// Every tick: each centre within the picture, each speed of the same magnitude as at the
// start. Every few thousand ticks, and at the end: the picture holds only white and the
// figures' colours, every coloured pixel belongs to the current drawing of a figure of that
// colour (so erasing left no trail), and the window shows exactly the picture.
#include "headless_program.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

constexpr long kTicks = 1'000'000;
constexpr long kPictureEvery = 4'999; // prime to the figures' periods of motion

struct Speed
{
    int dx, dy;
};

// What is wrong with the figures' positions and speeds, or nothing.
std::string CheckFigures(const std::array<Speed, 15>& start, const TImage& image)
{
    for (std::size_t i = 0; i < Idomok.size(); ++i) {
        const TIdom& f = *Idomok[i];
        std::ostringstream out;
        if (f.X < 0 || f.X > image.Width || f.Y < 0 || f.Y > image.Height)
            out << "centre (" << f.X << ", " << f.Y << ") out of bounds";
        else if (std::abs(f.DX) != std::abs(start[i].dx) || std::abs(f.DY) != std::abs(start[i].dy))
            out << "speed (" << f.DX << ", " << f.DY << ") was (" << start[i].dx << ", "
                << start[i].dy << ")";
        if (!out.str().empty())
            return "slot " + std::to_string(i + 1) + ": " + out.str();
    }
    return {};
}

// What is wrong with the picture and what the window shows, or nothing.
std::string CheckPicture(const TImage& image, const HeadlessWindow& window)
{
    const TBitmap& picture = *image.Bitmap();
    // Each kind of figure drawn alone, where it stands now, on a white image of its own.
    TForm scratch;
    TImage rectangles(&scratch), triangles(&scratch), circles(&scratch);
    for (TImage* alone : {&rectangles, &triangles, &circles})
        alone->SetBounds(0, 0, image.Width, image.Height);
    for (const auto& idom : Idomok) {
        TImage* alone = dynamic_cast<TKor*>(idom.get())        ? &circles
                        : dynamic_cast<TTeglalap*>(idom.get()) ? &rectangles
                                                               : &triangles;
        TImage* const kep = idom->Kep;
        idom->Kep = alone;
        idom->Rajzol();
        idom->Kep = kep;
    }
    const TBitmap& screen = window.Screen();
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const Pixel p = picture.At(x, y);
            const TImage* drawing = p == PixelOf(clRed)     ? &circles
                                    : p == PixelOf(clGreen) ? &rectangles
                                    : p == PixelOf(clBlue)  ? &triangles
                                                            : nullptr;
            std::ostringstream out;
            if (!drawing && p != PixelOf(clWhite))
                out << "colour " << std::hex << Rgb(p);
            else if (drawing && drawing->Bitmap()->At(x, y) != p)
                out << "a trail: no figure of its colour is drawn there";
            else if (screen.At(image.Left + x, image.Top + y) != p)
                out << "the window shows " << std::hex
                    << Rgb(screen.At(image.Left + x, image.Top + y)) << " for " << Rgb(p);
            if (!out.str().empty())
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + out.str();
        }
    }
    return {};
}

TEST(Soak, AMillionTicksKeepEveryInvariant)
{
    std::array<Speed, 15> start{};
    std::string fault;
    long pictures = 0, checked = 0;
    // The check in tick n sees the state after n - 1 ticks, painted and presented.
    const int exitCode = RunHeadless(kTicks + 1, [&](long n, HeadlessWindowSystem& windows) {
        if (n == 1)
            for (std::size_t i = 0; i < Idomok.size(); ++i)
                start[i] = {Idomok[i]->DX, Idomok[i]->DY};
        fault = CheckFigures(start, Form1->Image1);
        if (fault.empty() && (n % kPictureEvery == 1 || n == kTicks + 1)) {
            fault = CheckPicture(Form1->Image1, *windows.Window());
            ++pictures;
        }
        if (!fault.empty()) {
            fault = "after " + std::to_string(n - 1) + " ticks, " + fault;
            Application.Terminate();
        }
        checked = n - 1;
    });
    EXPECT_EQ(fault, "");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(checked, kTicks);
    std::printf("%ld ticks, %ld pictures checked\n", checked, pictures);
}

} // namespace
