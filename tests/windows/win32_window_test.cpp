// The Win32 window's own handling of a move to a monitor of another density (WM_DPICHANGED),
// sent to it by hand as Windows sends it: Wine moves no window between monitors.
#include "picture.h" // prints rectangles
#include "win32_window.h"
#include "win32_window_system.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

// What the window system has for the loop now.
std::vector<WindowEvent> Events(WindowSystem& system)
{
    std::vector<WindowEvent> taken;
    while (auto event = system.NextEvent(system.Now()))
        taken.push_back(*event);
    return taken;
}

// Maximised, the window is suggested the other monitor's work area, here of the same size in
// pixels as this one's: neither its frame nor its client area changes size, so no WM_SIZE
// tells it to paint; the new density alone must have it drawn again, at that density.
TEST(Win32Window, AMaximisedWindowMovedToADensityOfTheSameSizeIsDrawnAgainAtIt)
{
    Win32WindowSystem system;
    const auto window = system.CreateWindow({"Formatanc at another density", 0, 0, 450, 362});
    HWND hwnd = FindWindowW(Win32Window::kClassName, L"Formatanc at another density");
    ASSERT_NE(hwnd, nullptr);
    window->Show();
    ShowWindow(hwnd, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(hwnd));
    Events(system);
    ASSERT_EQ(window->Scale(), DisplayScale()) << "Wine's display at 96 dpi";

    RECT frame;
    ASSERT_TRUE(GetWindowRect(hwnd, &frame));
    const TRect painted = window->ClientRect();
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&frame));

    EXPECT_EQ(window->Scale(), DisplayScale(3, 2));
    EXPECT_EQ(window->ClientRect(), painted) << "the same size in pixels";
    EXPECT_EQ(Events(system), std::vector<WindowEvent>{WindowEvent::Repaint})
        << "drawn again at the new density";
    EXPECT_TRUE(IsZoomed(hwnd));
}

} // namespace
