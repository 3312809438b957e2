// The web backend's window: the page's canvas, shown at the page's device pixel ratio. The
// canvas keeps the picture: what is painted goes straight onto it.
#pragma once

#include "../window_list.h"
#include "../window_system.h"

#include <cstdint>
#include <vector>

class WebWindow final : public NativeWindow
{
public:
    // The page's canvas as a window at the scale; it adds itself to `windows` and leaves it
    // when destroyed.
    WebWindow(WindowList<WebWindow>& windows, const WindowDesc& desc, TScale scale);
    ~WebWindow() override;

    void Show() override;
    bool IsShowing() const override;
    TRect ClientRect() const override { return {0, 0, width_, height_}; }
    TScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

    // The canvas's backing store gets the size of the client area at the new scale.
    void Rescale(TScale scale);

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

    static constexpr int kStripPixels = 16 * 1024;
    std::vector<std::uint32_t> strip_ = std::vector<std::uint32_t>(kStripPixels);
};
