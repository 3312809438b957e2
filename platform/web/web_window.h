// The web backend's window: the page's canvas, shown at the page's device pixel ratio and
// shrunk to fit a smaller viewport. The canvas keeps the picture: what is painted goes straight
// onto it.
#pragma once

#include "event_queue.h"
#include "web_page.h"
#include "window_list.h"
#include "window_system.h"

#include <cstdint>
#include <vector>

class WebWindow;

// What the window system gives each window it makes: the queue where the window posts its
// events and failures, and the list of its windows.
struct WebHost
{
    EventQueue& events;
    WindowList<WebWindow>& windows;
};

class WebWindow final : public NativeWindow
{
public:
    // The page's canvas as a window at the page's scale for its size (ScaleForPage); it adds
    // itself to the host's windows and leaves them when destroyed.
    WebWindow(const WindowDesc& desc, WebHost& host);
    ~WebWindow() override;

    void Show() override;
    bool IsShowing() const override;
    TRect ClientRect() const override { return {0, 0, width_, height_}; }
    DisplayScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

    // The page as the window system looked at it now: its device pixel ratio and the room it
    // leaves for the canvas. The window posts a Repaint when the page is shown again, and when
    // it takes a new scale or device pixel ratio.
    void Look(bool hidden, double ratio, web::Viewport room);

private:
    // The client area takes its size at the new scale, and the canvas that size at the device
    // pixel ratio (CanvasSide), its size on the page that many of the display's pixels.
    void Rescale(DisplayScale scale, double ratio);

    EventQueue& events_;
    WindowList<WebWindow>& windows_;
    WindowDesc desc_;
    DisplayScale scale_;
    double ratio_ = 0; // the device pixel ratio the canvas was last sized at
    int width_ = 0;    // the client area: the canvas's size in its own pixels
    int height_ = 0;
    bool shown_ = false;
    bool hidden_ = false; // the page, when last looked at
    // Puts `part` on the canvas strip by strip; row(y, out) writes row y's pixels to out.
    template <class Row>
    void Put(const TRect& part, Row row);

    static constexpr int kStripPixels = 64 * 1024;
    std::vector<std::uint32_t> strip_ = std::vector<std::uint32_t>(kStripPixels);
};

// Browsers show a canvas pixel for pixel only when its size on the page, its size over the
// device pixel ratio, is a whole number of CSS pixels (Chromium gives a canvas's layer whole
// CSS pixels, and scales it to them): the canvas's sides are multiples of the fewest device
// pixels that make one (1 at ratio 1, 2 at 2, 3 at 1.5 and 3, 5 at 1.25), the window's client
// area at its top left corner, the rest the window's grey.
int CanvasStep(double ratio);
int CanvasSide(std::int64_t side, int step);

// The scale of a window of width x height layout pixels on a page: the device pixel ratio in
// 120ths, rounded (the steps browsers zoom by and screens come in: 1.25, 1.5, 1.75, 2...),
// or, where the room the page leaves for the canvas (in CSS pixels, web::ViewportSize) is too
// small for the window's canvas at that scale, the largest in 120ths that shows it whole, down
// to a quarter.
DisplayScale ScaleForPage(double ratio, web::Viewport viewport, int width, int height);
