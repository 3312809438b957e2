#include "sdl_window_system.h"

#include "openers.h"
#include "sdl_session.h"
#include "stop_request.h"
#include "stop_signals.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <string>

SdlWindowSystem::SdlWindowSystem()
{
    // Copy the window surface straight to the display: no GL, and no threads of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Behave as an ordinary window: leave the compositor and the screen saver alone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl::PrepareSession();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string error = sdl::Failure("cannot open the display");
        SDL_Quit();
        throw EPlatformError(error);
    }
    sdl::WatchDisplayConnection(&events_);
    // The program takes no text input.
    SDL_StopTextInput();
}

// On a lost display the window and SDL's video are left as they are: their resources on the
// display went with the connection, and SDL's own teardown would wait for the display forever
// (XIfEvent, as it hides a window). The process ends next.
SdlWindowSystem::~SdlWindowSystem()
{
    if (!DisplayLost()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    // Withdrawn last, because the connection can still break while SDL shuts down; after this the
    // handler no longer refers to failure_.
    sdl::WatchDisplayConnection(nullptr);
}

std::unique_ptr<NativeWindow> SdlWindowSystem::CreateWindow(const WindowDesc& desc)
{
    auto window = std::make_unique<SdlWindow>(desc, host_);
    if (connection_ < 0) {
        connection_ = sdl::ConnectionOf(window->Sdl());
        sdl::WatchWindowConnection(window->Sdl());
    }
    return window;
}

// Gives null for an event whose window has already left the list.
SdlWindow* SdlWindowSystem::Find(unsigned id) const
{
    for (SdlWindow* window : windows_)
        if (window->Id() == id)
            return window;
    return nullptr;
}

std::optional<WindowEvent> SdlWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (StopRequested())
            return WindowEvent::Close;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Route(event);
        if (auto event = events_.Take())
            return event;
        const TimePoint now = Now();
        if (deadline <= now)
            return std::nullopt;
        // Sleep until the display has something to say, a signal arrives or the deadline
        // passes: on X11 in one poll of the connection, to the nanosecond.
        if (connection_ >= 0) {
            pollfd connection{connection_, POLLIN, 0};
            posix::Wait({&connection, 1}, deadline);
        } else {
            const auto wait = deadline == TimePoint::max()
                                  ? std::chrono::nanoseconds(-1)
                                  : std::chrono::nanoseconds(deadline - now);
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
            SDL_WaitEventTimeout(nullptr,
                                 wait.count() < 0 ? -1 : int(std::min<long long>(ms, INT_MAX)));
        }
    }
}

// SDL_QUIT follows the close of the last window, which that window has posted already.
void SdlWindowSystem::Route(const SDL_Event& event)
{
    if (event.type != SDL_WINDOWEVENT)
        return;
    if (SdlWindow* window = Find(event.window.windowID))
        window->Handle(event.window);
}

// Throws EPlatformError when the session offers no display or SDL cannot open it.
std::unique_ptr<WindowSystem> OpenSdlDesktop()
{
    return std::make_unique<SdlWindowSystem>();
}
