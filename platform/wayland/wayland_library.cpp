#include "wayland_library.h"

#include "shared_library.h"

#include <optional>

WaylandClientFunctions wayland_client;

namespace {

std::optional<posix::SharedLibrary> library;

} // namespace

void LoadWaylandClient()
{
    if (library)
        return;
    try {
        library.emplace("libwayland-client.so.0");
        WaylandClientFunctions table;
#define FORMATANC_WAYLAND_RESOLVE(name) library->Resolve(#name, table.name##_);
        FORMATANC_WAYLAND_FUNCTIONS(FORMATANC_WAYLAND_RESOLVE)
#undef FORMATANC_WAYLAND_RESOLVE
        wayland_client = table;
    } catch (...) {
        UnloadWaylandClient();
        throw;
    }
}

void UnloadWaylandClient()
{
    wayland_client = {};
    library.reset();
}
