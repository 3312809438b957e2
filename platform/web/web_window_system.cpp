#include "web_window_system.h"

#include "../desktop.h"
#include "../report.h"
#include "../scale.h"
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

TScale ScaleForPixelRatio(double ratio)
{
    if (!(ratio >= 1.0) || ratio > 16.0)
        return {};
    return {int(std::lround(ratio * 120)), 120};
}

std::unique_ptr<NativeWindow> WebWindowSystem::CreateWindow(const WindowDesc& desc)
{
    if (!web::OpenCanvas())
        throw EPlatformError("the page has no canvas to draw on");
    hidden_ = web::Hidden();
    return std::make_unique<WebWindow>(windows_, desc, ScaleForPixelRatio(web::DevicePixelRatio()));
}

void WebWindowSystem::Look()
{
    const bool hidden = web::Hidden();
    if (hidden != hidden_) {
        hidden_ = hidden;
        if (!hidden)
            events_.Post(WindowEvent::Expose);
    }
    const TScale scale = ScaleForPixelRatio(web::DevicePixelRatio());
    for (WebWindow* window : windows_) {
        if (scale != window->Scale()) {
            window->Rescale(scale);
            events_.Post(WindowEvent::Expose);
        }
    }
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
