// The web backend's window: the page's canvas, shown at the page's device pixel ratio and
// shrunk to fit a smaller viewport. The canvas keeps the picture: what is painted goes straight
// onto it.
#pragma once

#include "../window_list.h"
#include "../window_system.h"

#include <cstdint>
#include <vector>

class WebWindow final : public NativeWindow
{
public:
    // The page's canvas as a window at the scale, for the device pixel ratio; it adds itself
    // to `windows` and leaves it when destroyed.
    WebWindow(WindowList<WebWindow>& windows, const WindowDesc& desc, TScale scale, double ratio);
    ~WebWindow() override;

    void Show() override;
    bool IsShowing() const override;
    TRect ClientRect() const override { return {0, 0, width_, height_}; }
    TScale Scale() const override { return scale_; }
    const WindowDesc& Desc() const { return desc_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

    // The client area takes its size at the new scale, and the canvas that size at the device
    // pixel ratio (CanvasSide), its size on the page that many of the display's pixels.
    void Rescale(TScale scale, double ratio);

private:
    WindowList<WebWindow>& windows_;
    WindowDesc desc_;
    TScale scale_;
    int width_ = 0; // the client area: the canvas's size in its own pixels
    int height_ = 0;
    bool shown_ = false;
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
