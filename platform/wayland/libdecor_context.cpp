#include "libdecor_context.h"

#include "window_system.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// Who hears libdecor's errors: the queue of the context that is started.
EventQueue* libdecorEvents = nullptr;

extern "C" void OnLibdecorError(libdecor*, libdecor_error, const char* message)
{
    if (libdecorEvents)
        libdecorEvents->Catch([&] {
            libdecorEvents->Fail(std::string("the window frame failed: ") +
                                 (message ? message : "no reason given"));
        });
}

libdecor_interface* LibdecorInterface()
{
    static libdecor_interface interface = [] {
        libdecor_interface made{}; // the reserved entries stay empty
        made.error = OnLibdecorError;
        return made;
    }();
    return &interface;
}

// libdecor asks the session bus for the cursor settings. Where the session has no bus
// (no address, no bus socket in XDG_RUNTIME_DIR), libdbus would start a program to make
// one (dbus-launch): the bus is switched off for this process instead, and libdecor uses
// the cursor it finds without it.
void KeepOffAStartedBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus
    {
    };
    if (runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 &&
        S_ISSOCK(bus.st_mode))
        return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace

void LibdecorContext::Stop()
{
    if (context_)
        libdecor_unref(context_);
    context_ = nullptr;
    if (libdecorEvents == &events_)
        libdecorEvents = nullptr;
}

libdecor* LibdecorContext::Get(wl_display* display)
{
    if (tried_)
        return context_;
    tried_ = true;
    KeepOffAStartedBus();
    try {
        LoadLibdecor();
    } catch (const EPlatformError&) {
        // Not installed, or not the libdecor this program was built for: the window goes
        // without a frame of the program's own.
        return nullptr;
    }
    libdecorEvents = &events_;
    context_ = libdecor_new(display, LibdecorInterface());
    if (!context_) {
        libdecorEvents = nullptr;
        UnloadLibdecor();
    }
    return context_;
}
