/*
 * Load and unload pass to one library object bound to the global function table.
 */
#include "wayland_library.h"

#include "shared_library.h"

WaylandClientFunctions wayland_client;

namespace {

posix::LibraryTable<WaylandClientFunctions> library(wayland_client);

} // namespace

void LoadWaylandClient()
{
    library.Load();
}

void UnloadWaylandClient()
{
    library.Unload();
}
