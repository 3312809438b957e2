#include "sdl_session.h"

#include "application_id.h"
#include "event_queue.h"
#include "scale.h"
#include "stop_signals.h"
#include "window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) || defined(__FreeBSD__)
#define FORMATANC_X11_SESSION 1
#include "xlib_errors.h"
#endif

namespace sdl {

std::string Failure(const std::string& what)
{
    return what + ": " + SDL_GetError();
}

void PrepareSession()
{
#ifdef FORMATANC_X11_SESSION
    // Use the displays the session names, unless a driver was asked for by name
    // (SDL_VIDEODRIVER): SDL would otherwise try every driver, report errors from each, and
    // settle for one that shows nothing.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        const bool wayland = std::getenv("WAYLAND_DISPLAY"), x11 = std::getenv("DISPLAY");
        if (!wayland && !x11)
            throw EPlatformError("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11"
                                          : wayland      ? "wayland"
                                                         : "x11");
    }
    // The program uses nothing from the session bus (no input method, no screen-saver
    // inhibition). Without a bus address libdbus would read the machine id and start a
    // helper program to find one, so SDL's connection is switched off instead.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Nor does it take text input, so the input method SDL opens needs none of the user's
    // compose sequences: Xlib is pointed at an empty list instead of ~/.XCompose.
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    // The window's class on X11 and its app_id on Wayland: the program's id, by which desktops
    // match the window to its desktop entry (SDL reads these from the environment).
    setenv("SDL_VIDEO_X11_WMCLASS", kApplicationId, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kApplicationId, 1);
#endif
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    posix::CatchStopSignals();
}

DisplayScale ScaleOf(SDL_Window* window)
{
    const char* resources = nullptr;
#ifdef FORMATANC_X11_SESSION
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        resources = XResourceManagerString(info.info.x11.display);
#else
    (void)window;
#endif
    return ScaleOfX11Session(resources);
}

int ConnectionOf(SDL_Window* window)
{
#ifdef FORMATANC_X11_SESSION
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

// A stop signal does not cut SDL's connection short: SDL waits for the server in places no
// failure ends (XIfEvent, as it destroys a window), so its calls are left to answer.
void WatchDisplayConnection(EventQueue* watching)
{
    posix::CutOnStop(-1);
#ifdef FORMATANC_X11_SESSION
    posix::KeepXlibFailuresIn(watching, XGetErrorText);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0)
        XSetIOErrorHandler(posix::OnXlibConnectionLost);
#else
    (void)watching;
#endif
}

void WatchWindowConnection(SDL_Window* window)
{
#ifdef FORMATANC_X11_SESSION
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSetIOErrorExitHandler(info.info.x11.display, posix::GoOnAfterXlibConnectionLost, nullptr);
#else
    (void)window;
#endif
}

} // namespace sdl
