#include "web_window_system.h"

#include "../desktop.h"
#include "../report.h"
#include "../scale.h"
#include "web_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// 0x00RRGGBB as the canvas's bytes red, green, blue and alpha, in one little-endian word.
constexpr std::uint32_t CanvasPixel(Pixel p)
{
    return 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
}

void ShowFailure(const std::string& line)
{
    web::ShowFailure("Formatanc: " + line);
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

TScale ScaleForPage(double ratio, web::Viewport viewport, int width, int height)
{
    if (!(ratio > 0) || ratio > 16.0)
        return {};
    const int step = CanvasStep(ratio);
    int scale = int(std::lround(ratio * 120));
    // The viewport in the display's pixels; one that has no size yet shows the window unshrunk.
    const double across = viewport.width * ratio, down = viewport.height * ratio;
    if (!(across >= 1 && down >= 1))
        return TScale::Shrinkable(scale, 120);
    // In doubles first: a viewport of any size, and int only once it is at most the ratio's.
    scale = int(std::min(
        {double(scale), std::floor(across * 120 / width), std::floor(down * 120 / height)}));
    const auto fits = [&](int s) {
        const TScale t = TScale::Shrinkable(s, 120);
        return CanvasSide(t.Map(width), step) <= across && CanvasSide(t.Map(height), step) <= down;
    };
    while (scale > 30 && !fits(scale))
        --scale;
    return TScale::Shrinkable(scale, 120);
}

WebWindow::WebWindow(WebWindowSystem& owner, const WindowDesc& desc, TScale scale, double ratio)
    : owner_(owner), desc_(desc)
{
    web::SetTitle(desc_.Caption);
    SetScale(scale, ratio);
}

WebWindow::~WebWindow()
{
    owner_.Forget(this);
}

void WebWindow::Show()
{
    shown_ = true;
}

bool WebWindow::IsShowing() const
{
    return shown_ && !web::Hidden();
}

void WebWindow::SetScale(TScale scale, double ratio)
{
    scale_ = scale;
    width_ = int(scale_.Map(desc_.ClientWidth));
    height_ = int(scale_.Map(desc_.ClientHeight));
    const int step = CanvasStep(ratio);
    web::SizeCanvas(CanvasSide(width_, step), CanvasSide(height_, step));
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
        web::PutPixels(reinterpret_cast<const std::uint8_t*>(strip_.data()), part.Left, top,
                       part.Width(), height);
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
    const TRect from = Intersection(source, bitmap.Bounds());
    const TRect to = Intersection(Offset(from, x - source.Left, y - source.Top), ClientRect());
    // An intersection that misses may still have rows, with a negative width.
    if (to.IsEmpty())
        return;
    const int dx = source.Left - x, dy = source.Top - y;
    const TPixelLookup lookup(bitmap, CanvasPixel);
    Put(to, [&](int row, std::uint32_t* out) {
        lookup.Convert(row + dy, to.Left + dx, to.Right + dx, out);
    });
}

// Painting has put everything on the canvas already.
void WebWindow::Present(std::span<const TRect>) {}

std::unique_ptr<NativeWindow> WebWindowSystem::CreateWindow(const WindowDesc& desc)
{
    if (!web::OpenCanvas())
        throw EPlatformError("the page has no canvas to draw on");
    hidden_ = web::Hidden();
    ratio_ = web::DevicePixelRatio();
    auto window = std::make_unique<WebWindow>(
        *this, desc, ScaleForPage(ratio_, web::ViewportSize(), desc.ClientWidth, desc.ClientHeight),
        ratio_);
    window_ = window.get();
    return window;
}

void WebWindowSystem::Forget(const WebWindow* window)
{
    if (window_ == window)
        window_ = nullptr;
}

void WebWindowSystem::Look()
{
    const bool hidden = web::Hidden();
    if (hidden != hidden_) {
        hidden_ = hidden;
        exposed_ = exposed_ || !hidden;
    }
    if (window_) {
        // A new ratio at the same scale still changes the canvas's size on the page.
        const double ratio = web::DevicePixelRatio();
        const TScale scale = ScaleForPage(ratio, web::ViewportSize(), window_->Desc().ClientWidth,
                                          window_->Desc().ClientHeight);
        if (scale != window_->Scale() || ratio != ratio_) {
            ratio_ = ratio;
            window_->SetScale(scale, ratio);
            exposed_ = true;
        }
    }
}

std::optional<WindowEvent> WebWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        Look();
        if (exposed_) {
            exposed_ = false;
            return WindowEvent::Expose;
        }
        const TimePoint now = Now();
        if (deadline <= now)
            return std::nullopt;
        // Whole milliseconds, rounded up: the browser's timers would round a fraction down
        // and wake the loop just before its deadline.
        double wait = -1;
        if (!hidden_ && deadline != TimePoint::max())
            wait = double(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        if (web::Wait(wait))
            reached_ = std::max(reached_, deadline);
    }
}

std::unique_ptr<WindowSystem> OpenWebDesktop()
{
    SetFailureReport(ShowFailure);
    return std::make_unique<WebWindowSystem>();
}
