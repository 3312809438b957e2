#include "web_window.h"

#include "web_page.h"

#include <algorithm>
#include <cmath>

namespace {

// 0x00RRGGBB as the canvas's bytes red, green, blue and alpha, in one little-endian word.
constexpr std::uint32_t CanvasPixel(Pixel p)
{
    return 0xFF000000u | std::uint32_t(BlueOf(p)) << 16 | std::uint32_t(GreenOf(p)) << 8 | RedOf(p);
}

} // namespace

int CanvasStep(double ratio)
{
    for (int step = 1; step < 64; ++step) {
        const double units = step / ratio;
        if (std::abs(units - std::round(units)) < 1e-6)
            return step;
    }
    return 1;
}

int CanvasSide(std::int64_t side, int step)
{
    return int((side + step - 1) / step * step);
}

DisplayScale ScaleForPage(double ratio, web::Viewport viewport, int width, int height)
{
    if (!(ratio > 0) || ratio > 16.0)
        return {};
    const int step = CanvasStep(ratio);
    int scale = int(std::lround(ratio * 120));
    // The viewport in the display's pixels; one that has no size yet shows the window unshrunk.
    const double across = viewport.width * ratio, down = viewport.height * ratio;
    if (!(across >= 1 && down >= 1))
        return DisplayScale::Shrinkable(scale, 120);
    // In doubles first: a viewport of any size, and int only once it is at most the ratio's.
    scale = int(std::min(
        {double(scale), std::floor(across * 120 / width), std::floor(down * 120 / height)}));
    const auto fits = [&](int s) {
        const DisplayScale t = DisplayScale::Shrinkable(s, 120);
        return CanvasSide(t.Map(width), step) <= across && CanvasSide(t.Map(height), step) <= down;
    };
    while (scale > 30 && !fits(scale))
        --scale;
    return DisplayScale::Shrinkable(scale, 120);
}

WebWindow::WebWindow(const WindowDesc& desc, WebHost& host)
    : events_(host.events), windows_(host.windows), desc_(desc), hidden_(web::Hidden())
{
    if (!web::OpenCanvas())
        throw EPlatformError("the page has no canvas to draw on");
    web::SetTitle(desc_.Caption);
    const double ratio = web::DevicePixelRatio();
    Rescale(ScaleForPage(ratio, web::ViewportSize(), desc_.ClientWidth, desc_.ClientHeight), ratio);
    windows_.Add(this);
}

WebWindow::~WebWindow()
{
    windows_.Forget(this);
}

void WebWindow::Show()
{
    shown_ = true;
}

bool WebWindow::IsShowing() const
{
    return shown_ && !web::Hidden();
}

void WebWindow::Look(bool hidden, double ratio, web::Viewport room)
{
    const DisplayScale scale = ScaleForPage(ratio, room, desc_.ClientWidth, desc_.ClientHeight);
    if (hidden != hidden_) {
        hidden_ = hidden;
        if (!hidden)
            events_.Post(WindowEvent::Repaint);
    }
    // A new ratio at the same scale still changes the canvas's size on the page.
    if (scale != scale_ || ratio != ratio_) {
        Rescale(scale, ratio);
        events_.Post(WindowEvent::Repaint);
    }
}

void WebWindow::Rescale(DisplayScale scale, double ratio)
{
    scale_ = scale;
    ratio_ = ratio;
    width_ = int(scale_.Map(desc_.ClientWidth));
    height_ = int(scale_.Map(desc_.ClientHeight));
    const int step = CanvasStep(ratio);
    web::SizeCanvas(CanvasSide(width_, step), CanvasSide(height_, step), step);
}

// The canvas keeps the picture itself: each painted area goes straight onto it, converted to
// its byte order in strips of at most kStripPixels, so that no copy of the whole window is
// kept in the module's memory. The browser shows what one paint puts there together, once
// the loop's next wait gives it its turn.
template <class Row>
void WebWindow::Put(const TRect& part, Row row)
{
    const int rows = std::max(1, kStripPixels / part.Width());
    for (int top = part.Top; top < part.Bottom; top += rows) {
        const int height = std::min(rows, part.Bottom - top);
        for (int y = 0; y < height; ++y)
            row(top + y, strip_.data() + std::size_t(y) * std::size_t(part.Width()));
        if (!web::PutPixels(reinterpret_cast<const std::uint8_t*>(strip_.data()), part.Left, top,
                            part.Width(), height)) {
            events_.Fail("the page's canvas refused the picture");
            return;
        }
    }
}

void WebWindow::Fill(const TRect& area, TColor color)
{
    const TRect part = Intersection(area, ClientRect());
    if (part.IsEmpty())
        return;
    const std::uint32_t value = CanvasPixel(PixelOf(color));
    Put(part, [&](int, std::uint32_t* out) { std::fill(out, out + part.Width(), value); });
}

void WebWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    const TRect to = DrawnArea(source, bitmap.Bounds(), x, y, ClientRect());
    if (to.IsEmpty())
        return;
    const int dx = source.Left - x, dy = source.Top - y;
    const PixelLookup lookup(bitmap, CanvasPixel);
    Put(to, [&](int row, std::uint32_t* out) {
        lookup.Convert(row + dy, to.Left + dx, to.Right + dx, out);
    });
}

// Painting has put everything on the canvas already.
void WebWindow::Present() {}
