/*
 * Opens the client library at run time and publishes its function pointers in one global table,
 * which is either filled completely or left empty.
 */
#include "wayland_client.h"

#include "../posix/shared_library.h"
#include "../window_system.h"

#include <string>

WaylandClientFunctions wayland_client;

namespace {

void* library = nullptr;

} // namespace

void LoadWaylandClient()
{
    if (library)
        return;
    const char* const file = "libwayland-client.so.0";
    library = posix::OpenSharedLibrary(file);
    if (!library)
        throw EPlatformError("cannot load " + std::string(file) + " (" + posix::OpenError() + ")");
    // Filled locally first, so that a failure halfway never shows a partly resolved table to
    // callers.
    WaylandClientFunctions table;
    // Each name in the list is resolved into its slot; the first that is missing is named.
#define FORMATANC_WAYLAND_RESOLVE(name)                                                            \
    if (!posix::Resolve(library, #name, table.name##_)) {                                          \
        UnloadWaylandClient();                                                                     \
        throw EPlatformError(std::string(file) + " has no " #name);                                \
    }
    FORMATANC_WAYLAND_FUNCTIONS(FORMATANC_WAYLAND_RESOLVE)
#undef FORMATANC_WAYLAND_RESOLVE
    wayland_client = table;
}

void UnloadWaylandClient()
{
    if (library)
        posix::CloseSharedLibrary(library);
    // The null handle lets a later load open the library again, and the emptied table keeps no
    // pointers into the closed one.
    library = nullptr;
    wayland_client = {};
}
