#include "web_window_system.h"

#include "../desktop.h"
#include "../report.h"
#include "../scale.h"
#include "web_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Enough for a band of a few dozen rows of the window at any scale, and a figure's change
// in one go; larger areas go in several bands.
constexpr std::size_t kStagingPixels = 64 * 1024;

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

int ScaleForPixelRatio(double ratio)
{
    return ScaleForDpi(96.0 * ratio);
}

WebWindow::WebWindow(WebWindowSystem& owner, const WindowDesc& desc, int scale)
    : owner_(owner), desc_(desc), scale_(scale), staging_(kStagingPixels)
{
    web::SetTitle(desc_.Caption);
    web::SizeCanvas(desc_.ClientWidth * scale_, desc_.ClientHeight * scale_);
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

void WebWindow::SetScale(int scale)
{
    scale_ = scale;
    web::SizeCanvas(desc_.ClientWidth * scale_, desc_.ClientHeight * scale_);
}

TRect WebWindow::CanvasBounds() const
{
    return {0, 0, desc_.ClientWidth * scale_, desc_.ClientHeight * scale_};
}

template <class PixelAt>
void WebWindow::Put(const TRect& area, PixelAt&& pixel)
{
    const TRect part = Intersection(area, CanvasBounds());
    if (part.IsEmpty())
        return;
    const int width = part.Width();
    const int band = std::max(1, int(staging_.size() / std::size_t(width)));
    for (int top = part.Top; top < part.Bottom; top += band) {
        const int bottom = std::min(part.Bottom, top + band);
        std::uint32_t* out = staging_.data();
        for (int y = top; y < bottom; ++y)
            for (int x = part.Left; x < part.Right; ++x)
                *out++ = CanvasPixel(pixel(x, y));
        web::PutPixels(reinterpret_cast<const std::uint8_t*>(staging_.data()), width, bottom - top,
                       part.Left, top);
    }
}

void WebWindow::Fill(const TRect& area, TColor color)
{
    const Pixel value = PixelOf(color);
    Put(Scaled(area, scale_), [value](int, int) { return value; });
}

// Each of the bitmap's pixels becomes a block of scale x scale.
void WebWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    const TRect from = Intersection(source, bitmap.Bounds());
    if (from.IsEmpty())
        return;
    const int dx = source.Left - x, dy = source.Top - y, scale = scale_;
    Put(Scaled(Offset(from, x - source.Left, y - source.Top), scale_),
        [&bitmap, dx, dy, scale](int col, int row) {
            return bitmap.At(col / scale + dx, row / scale + dy);
        });
}

// Fill and Draw put their pixels on the canvas at once. The browser shows the canvas only
// once the program gives it its turn, in the loop's next wait: so what was painted appears
// together, as with a present.
void WebWindow::Present(std::span<const TRect>) {}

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
        if (!hidden)
            events_.push_back(WindowEvent::Expose);
    }
    if (window_) {
        const int scale = ScaleForPixelRatio(web::DevicePixelRatio());
        if (scale != window_->Scale()) {
            window_->SetScale(scale);
            events_.push_back(WindowEvent::Expose);
        }
    }
}

std::optional<WindowEvent> WebWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        Look();
        if (!events_.empty()) {
            const WindowEvent event = events_.front();
            events_.pop_front();
            return event;
        }
        const TimePoint now = Now();
        if (deadline <= now)
            return std::nullopt;
        // Whole milliseconds, rounded up: the browser's timers would round a fraction down
        // and wake the loop just before its deadline.
        double wait = -1;
        if (!hidden_ && deadline != TimePoint::max())
            wait = double(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        web::Wait(wait);
    }
}

std::unique_ptr<WindowSystem> OpenWebDesktop()
{
    SetFailureReport(ShowFailure);
    return std::make_unique<WebWindowSystem>();
}
