// libwayland-client for the Wayland backend, opened at run time (LoadWaylandClient) so that
// an X11 session does not map it. The functions the backend and the protocols' inline
// wrappers call are pointers in one table; their names are defined to those pointers
// before the protocol headers, so the code reads as plain libwayland-client. The core
// protocol's interfaces are the program's own (generated from wayland.xml). Include this
// before any other Wayland header.
#pragma once

#include "shared_library.h"

#include <wayland-client-core.h>

#define FORMATANC_WAYLAND_FUNCTIONS(X)                                                             \
    X(wl_display_cancel_read)                                                                      \
    X(wl_display_connect)                                                                          \
    X(wl_display_disconnect)                                                                       \
    X(wl_display_dispatch_pending)                                                                 \
    X(wl_display_flush)                                                                            \
    X(wl_display_get_error)                                                                        \
    X(wl_display_get_fd)                                                                           \
    X(wl_display_get_protocol_error)                                                               \
    X(wl_display_prepare_read)                                                                     \
    X(wl_display_read_events)                                                                      \
    X(wl_display_roundtrip)                                                                        \
    X(wl_log_set_handler_client)                                                                   \
    X(wl_proxy_add_listener)                                                                       \
    X(wl_proxy_destroy)                                                                            \
    X(wl_proxy_get_version)                                                                        \
    X(wl_proxy_marshal_flags)

// The table, loaded by a posix::LibraryTable.
struct WaylandClientFunctions
{
    FORMATANC_WAYLAND_FUNCTIONS(FORMATANC_TABLE_POINTER)

    static constexpr const char* kFiles[] = {"libwayland-client.so.0"};
    template <class Resolve>
    void Each(Resolve&& resolve)
    {
        FORMATANC_WAYLAND_FUNCTIONS(FORMATANC_IN_LIBRARY_0)
    }
};
extern WaylandClientFunctions wayland_client;

// Opens libwayland-client.so.0 and fills the table, once; throws EPlatformError, with one
// line, when the library or one of its functions is missing.
void LoadWaylandClient();
// Closes it again, when the Wayland session failed and X11 may be tried next: that session
// then does not keep libwayland-client and libffi mapped. Nothing of it may be in use.
void UnloadWaylandClient();

// clang-format off
#define wl_display_cancel_read wayland_client.wl_display_cancel_read_
#define wl_display_connect wayland_client.wl_display_connect_
#define wl_display_disconnect wayland_client.wl_display_disconnect_
#define wl_display_dispatch_pending wayland_client.wl_display_dispatch_pending_
#define wl_display_flush wayland_client.wl_display_flush_
#define wl_display_get_error wayland_client.wl_display_get_error_
#define wl_display_get_fd wayland_client.wl_display_get_fd_
#define wl_display_get_protocol_error wayland_client.wl_display_get_protocol_error_
#define wl_display_prepare_read wayland_client.wl_display_prepare_read_
#define wl_display_read_events wayland_client.wl_display_read_events_
#define wl_display_roundtrip wayland_client.wl_display_roundtrip_
#define wl_log_set_handler_client wayland_client.wl_log_set_handler_client_
#define wl_proxy_add_listener wayland_client.wl_proxy_add_listener_
#define wl_proxy_destroy wayland_client.wl_proxy_destroy_
#define wl_proxy_get_version wayland_client.wl_proxy_get_version_
#define wl_proxy_marshal_flags wayland_client.wl_proxy_marshal_flags_
// clang-format on

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client-protocol.h>
