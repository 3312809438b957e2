// The web backend: the program in a browser page, compiled to WebAssembly. The window is the
// page's canvas, shown at the page's device pixel ratio; the message loop's wait returns to
// the browser (asyncify) and comes back at the deadline or when the page changes.
#pragma once

#include "../window_system.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class WebWindowSystem;

class WebWindow final : public NativeWindow
{
public:
    WebWindow(WebWindowSystem& owner, const WindowDesc& desc, TScale scale);
    ~WebWindow() override;

    void Show() override;
    bool IsShowing() const override;
    TRect ClientRect() const override { return {0, 0, width_, height_}; }
    TScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

    // The canvas's backing store gets the size of the client area at the new scale.
    void SetScale(TScale scale);

private:
    WebWindowSystem& owner_;
    WindowDesc desc_;
    TScale scale_;
    int width_ = 0; // the client area: the canvas's size in its own pixels
    int height_ = 0;
    bool shown_ = false;
    // Puts `part` on the canvas strip by strip; row(y, out) writes row y's pixels to out.
    template <class Row>
    void Put(const TRect& part, Row row);

    static constexpr int kStripPixels = 16 * 1024;
    std::vector<std::uint32_t> strip_ = std::vector<std::uint32_t>(kStripPixels);
};

class WebWindowSystem final : public WindowSystem
{
public:
    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    // The browser's clock, which reads a little coarsely, made no earlier than the deadline
    // of a wait that has run out: the timer that ended it proves the time has come.
    TimePoint Now() const override { return std::max(Clock::now(), reached_); }
    // While the page is hidden no timer is due: the wait lasts until the page is shown
    // again, and then the whole window is painted anew.
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

    void Forget(const WebWindow* window);

private:
    // Notes what changed on the page since the last look.
    void Look();

    // The page's only event: the whole canvas must be painted again (shown again, or made
    // anew at a new pixel ratio).
    bool exposed_ = false;
    WebWindow* window_ = nullptr;
    bool hidden_ = false;
    TimePoint reached_;
};

// The scale for a device pixel ratio, in 120ths (the steps browsers zoom by and screens come
// in: 1.25, 1.5, 1.75, 2...).
TScale ScaleForPixelRatio(double ratio);
