#include "desktop.h"

#include "command_line.h"
#include "forms.h"

#include <cstdlib>
#include <string>

namespace {

[[maybe_unused]] bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::unique_ptr<WindowSystem> OpenDesktop()
{
#if defined(FORMATANC_SDL)
    return OpenSdlDesktop();
#elif defined(FORMATANC_WIN32)
    return OpenWin32Desktop();
#elif defined(FORMATANC_WEB)
    return OpenWebDesktop();
#else
    const bool wayland = IsSet("WAYLAND_DISPLAY"), x11 = IsSet("DISPLAY");
    if (!wayland && !x11)
        throw EPlatformError("no display: neither WAYLAND_DISPLAY nor DISPLAY is set");
    std::string failed;
#if defined(FORMATANC_WAYLAND)
    if (wayland) {
        try {
            return OpenWaylandDesktop();
        } catch (const EPlatformError& e) {
            failed = e.what();
        }
    }
#endif
#if defined(FORMATANC_X11)
    if (x11) {
        try {
            return OpenX11Desktop();
        } catch (const EPlatformError& e) {
            failed += (failed.empty() ? "" : "; ") + std::string(e.what());
        }
    }
#endif
    if (failed.empty())
        failed = "this build has no backend for the session's display";
    throw EPlatformError(failed);
#endif
}

namespace {

// The desktop's own way to tell its user why the program ends and what was asked of it, in
// place before anything is shown.
void UseDesktopReports()
{
#if defined(FORMATANC_WIN32)
    UseWin32Reports();
#endif
}

} // namespace

// The program's window system is the desktop's.
void TApplication::Initialize()
{
    Initialize(0, nullptr);
}

// The same, once the platform has answered its own options among the program's arguments.
void TApplication::Initialize(int argc, char* argv[])
{
    UseDesktopReports();
    AnswerCommandLine(argc, argv);
    Guard([this] { Initialize(OpenDesktop()); });
}
