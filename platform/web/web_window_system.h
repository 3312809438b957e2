// The web backend: the program in a browser page, compiled to WebAssembly. The window is the
// page's canvas, shown at the page's device pixel ratio and shrunk to fit a smaller viewport;
// the message loop's wait returns to the browser (asyncify) and comes back at the deadline or
// when the page changes.
#pragma once

#include "../window_system.h"
#include "web_page.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class WebWindowSystem;

class WebWindow final : public NativeWindow
{
public:
    WebWindow(WebWindowSystem& owner, const WindowDesc& desc, TScale scale, double ratio);
    ~WebWindow() override;

    void Show() override;
    bool IsShowing() const override;
    TRect ClientRect() const override { return {0, 0, width_, height_}; }
    TScale Scale() const override { return scale_; }
    const WindowDesc& Desc() const { return desc_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present(std::span<const TRect> areas) override;

    // The client area takes its size at the new scale, and the canvas that size at the device
    // pixel ratio (CanvasSide), its size on the page that many of the display's pixels.
    void SetScale(TScale scale, double ratio);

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
    double ratio_ = 0; // the device pixel ratio the canvas was last sized at
    TimePoint reached_;
};

// Browsers show a canvas pixel for pixel only when its size on the page, its size over the
// device pixel ratio, is a whole number of CSS pixels (Chromium gives a canvas's layer whole
// CSS pixels, and scales it to them): the canvas's sides are multiples of the fewest device
// pixels that make one (1 at ratio 1, 2 at 2, 3 at 1.5 and 3, 5 at 1.25), the window's client
// area at its top left corner, the rest white like the page around it.
int CanvasStep(double ratio);
int CanvasSide(std::int64_t side, int step);

// The scale of a window of width x height layout pixels on a page: the device pixel ratio in
// 120ths, rounded (the steps browsers zoom by and screens come in: 1.25, 1.5, 1.75, 2...),
// or, on a viewport (in CSS pixels) too small for the window's canvas at that scale, the
// largest in 120ths that shows it whole, down to a quarter.
TScale ScaleForPage(double ratio, web::Viewport viewport, int width, int height);
