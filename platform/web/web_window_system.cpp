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

TScale ScaleForPixelRatio(double ratio)
{
    if (!(ratio >= 1.0) || ratio > 16.0)
        return {};
    return {int(std::lround(ratio * 120)), 120};
}

WebWindow::WebWindow(WebWindowSystem& owner, const WindowDesc& desc, TScale scale)
    : owner_(owner), desc_(desc)
{
    web::SetTitle(desc_.Caption);
    SetScale(scale);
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

void WebWindow::SetScale(TScale scale)
{
    scale_ = scale;
    width_ = int(scale_.Map(desc_.ClientWidth));
    height_ = int(scale_.Map(desc_.ClientHeight));
    // The old picture is freed before the new one is made: memory, once grown, stays.
    back_ = {};
    back_.resize(std::size_t(width_) * std::size_t(height_), CanvasPixel(0));
    web::SizeCanvas(width_, height_);
}

void WebWindow::Fill(const TRect& area, TColor color)
{
    const TRect part = Intersection(area, ClientRect());
    if (part.IsEmpty())
        return;
    const std::uint32_t value = CanvasPixel(PixelOf(color));
    for (int y = part.Top; y < part.Bottom; ++y) {
        std::uint32_t* row = back_.data() + std::size_t(y) * std::size_t(width_);
        std::fill(row + part.Left, row + part.Right, value);
    }
}

void WebWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    const TRect from = Intersection(source, bitmap.Bounds());
    const TRect to = Intersection(Offset(from, x - source.Left, y - source.Top), ClientRect());
    // An intersection that misses may still have rows, with a negative width.
    if (to.IsEmpty())
        return;
    const int dx = source.Left - x, dy = source.Top - y;
    for (int row = to.Top; row < to.Bottom; ++row) {
        const Pixel* in = bitmap.Row(row + dy) + dx;
        std::uint32_t* out = back_.data() + std::size_t(row) * std::size_t(width_);
        for (int col = to.Left; col < to.Right; ++col)
            out[col] = CanvasPixel(in[col]);
    }
}

// The browser shows the canvas once the program gives it its turn, in the loop's next wait:
// what one present puts there appears together.
void WebWindow::Present(std::span<const TRect> areas)
{
    for (const TRect& area : areas) {
        const TRect part = Intersection(area, ClientRect());
        if (!part.IsEmpty())
            web::PutPixels(reinterpret_cast<const std::uint8_t*>(back_.data()), part.Left, part.Top,
                           part.Width(), part.Height());
    }
}

std::unique_ptr<NativeWindow> WebWindowSystem::CreateWindow(const WindowDesc& desc)
{
    if (!web::OpenCanvas())
        throw EPlatformError("the page has no canvas to draw on");
    hidden_ = web::Hidden();
    auto window =
        std::make_unique<WebWindow>(*this, desc, ScaleForPixelRatio(web::DevicePixelRatio()));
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
        const TScale scale = ScaleForPixelRatio(web::DevicePixelRatio());
        if (scale != window_->Scale()) {
            window_->SetScale(scale);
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
