#include "web_window_system.h"

#include "openers.h"
#include "report.h"
#include "scale.h"
#include "web_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

void ShowFailure(const std::string& line)
{
    web::ShowFailure("Formatanc: " + line);
}

} // namespace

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

std::unique_ptr<NativeWindow> WebWindowSystem::CreateWindow(const WindowDesc& desc)
{
    ratio_ = web::DevicePixelRatio();
    scale_ = ScaleForPage(ratio_, web::ViewportSize(), desc.ClientWidth, desc.ClientHeight);
    return std::make_unique<WebWindow>(desc, host_);
}

void WebWindowSystem::Look()
{
    hidden_ = web::Hidden();
    ratio_ = web::DevicePixelRatio();
    for (WebWindow* window : windows_)
        window->Look(hidden_,
                     ScaleForPage(ratio_, web::ViewportSize(), window->Desc().ClientWidth,
                                  window->Desc().ClientHeight),
                     ratio_);
}

std::optional<WindowEvent> WebWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        Look();
        if (auto event = events_.Take())
            return event;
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
