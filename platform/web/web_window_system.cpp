#include "web_window_system.h"

#include "openers.h"
#include "report.h"
#include "web_page.h"

#include <algorithm>
#include <chrono>

namespace {

void ShowFailure(const std::string& line)
{
    web::ShowFailure("Formatanc: " + line);
}

} // namespace

std::unique_ptr<NativeWindow> WebWindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<WebWindow>(desc, host_);
}

void WebWindowSystem::Look()
{
    hidden_ = web::Hidden();
    const double ratio = web::DevicePixelRatio();
    const web::Viewport room = web::ViewportSize();
    for (WebWindow* window : windows_)
        window->Look(hidden_, ratio, room);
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
        if (web::Wait(wait, double(deadline.time_since_epoch().count())))
            reached_ = std::max(reached_, deadline);
    }
}

std::unique_ptr<WindowSystem> OpenWebDesktop()
{
    SetFailureReport(ShowFailure);
    return std::make_unique<WebWindowSystem>();
}
