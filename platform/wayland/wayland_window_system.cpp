#include "wayland_window_system.h"

#include "lost_connection.h"
#include "openers.h"
#include "stop_request.h"
#include "stop_signals.h"
#include "wayland_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

// libwayland's own reports would make a second line beside the program's one: the failures
// they tell of reach the program as errors of the connection, which it reports itself.
extern "C" void Quiet(const char*, va_list) {}

} // namespace

WaylandWindowSystem::WaylandWindowSystem()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    name_ = name && *name ? name : "wayland-0";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name_.front() != '/' && !(runtime && *runtime))
        throw EPlatformError("cannot connect to the Wayland display " + name_ +
                             ": XDG_RUNTIME_DIR is not set");
    // The connection's first round trips wait for the compositor however long it takes: a
    // stop signal ends the process meanwhile.
    posix::CatchStopSignals();
    wl_log_set_handler_client(Quiet);
    connection_.display = wl_display_connect(nullptr);
    if (!connection_.display)
        throw EPlatformError("cannot connect to the Wayland display " + name_);
    connection_.outputs = &outputs_;
    connection_.libdecor = &libdecor_;
    try {
        static const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};
        registry_ = wl_display_get_registry(connection_.display);
        wl_registry_add_listener(registry_, &registryListener, this);
        // The globals, then what the outputs say about themselves.
        if (wl_display_roundtrip(connection_.display) < 0)
            Lost();
        events_.ThrowIfFailed();
        const char* missing = !connection_.compositor ? "wl_compositor"
                              : !connection_.shm      ? "wl_shm"
                              : !connection_.wmBase   ? "xdg_wm_base"
                                                      : nullptr;
        if (missing)
            throw EPlatformError("the Wayland display " + name_ + " offers no " + missing);
        if (wl_display_roundtrip(connection_.display) < 0)
            Lost();
        events_.ThrowIfFailed();
    } catch (...) {
        Disconnect();
        throw;
    }
    posix::CutOnStop(wl_display_get_fd(connection_.display));
}

WaylandWindowSystem::~WaylandWindowSystem()
{
    Disconnect();
    posix::CutOnStop(-1);
}

void WaylandWindowSystem::Disconnect()
{
    WaylandConnection& c = connection_;
    if (!c.display)
        return;
    libdecor_.Stop();
    outputs_.Clear();
    if (c.decorationManager)
        zxdg_decoration_manager_v1_destroy(c.decorationManager);
    if (c.fractionalScaleManager)
        wp_fractional_scale_manager_v1_destroy(c.fractionalScaleManager);
    if (c.viewporter)
        wp_viewporter_destroy(c.viewporter);
    if (c.wmBase)
        xdg_wm_base_destroy(c.wmBase);
    if (c.shm)
        wl_shm_destroy(c.shm);
    if (c.compositor)
        wl_compositor_destroy(c.compositor);
    if (registry_)
        wl_registry_destroy(registry_);
    registry_ = nullptr;
    wl_display_disconnect(c.display);
    c = {};
}

void WaylandWindowSystem::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                   const char* interface, std::uint32_t version)
{
    auto& self = *static_cast<WaylandWindowSystem*>(data);
    WaylandConnection& c = self.connection_;
    self.events_.Catch([&] {
        const std::string_view id = interface;
        if (id == wl_compositor_interface.name && !c.compositor) {
            // Version 3 for the buffer scale, 4 for damage in buffer pixels.
            c.compositorVersion = std::min<std::uint32_t>(version, 4);
            c.compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, c.compositorVersion));
        } else if (id == wl_shm_interface.name && !c.shm) {
            c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (id == xdg_wm_base_interface.name && !c.wmBase) {
            c.wmBase = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            static const xdg_wm_base_listener wmBaseListener{OnPing};
            xdg_wm_base_add_listener(c.wmBase, &wmBaseListener, &self);
        } else if (id == zxdg_decoration_manager_v1_interface.name && !c.decorationManager) {
            c.decorationManager = static_cast<zxdg_decoration_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
        } else if (id == wp_viewporter_interface.name && !c.viewporter) {
            c.viewporter = static_cast<wp_viewporter*>(
                wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        } else if (id == wp_fractional_scale_manager_v1_interface.name &&
                   !c.fractionalScaleManager) {
            c.fractionalScaleManager = static_cast<wp_fractional_scale_manager_v1*>(
                wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
        } else if (id == wl_output_interface.name) {
            self.outputs_.Bind(registry, name, version);
        }
        // No seat: the program takes no input.
    });
}

void WaylandWindowSystem::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto& self = *static_cast<WaylandWindowSystem*>(data);
    self.events_.Catch([&] { self.outputs_.Remove(name); });
}

// The compositor asks whether the program still answers.
void WaylandWindowSystem::OnPing(void* data, xdg_wm_base* base, std::uint32_t serial)
{
    auto& self = *static_cast<WaylandWindowSystem*>(data);
    self.events_.Catch([&] { xdg_wm_base_pong(base, serial); });
}

std::unique_ptr<NativeWindow> WaylandWindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<WaylandWindow>(desc, host_);
}

std::optional<WindowEvent> WaylandWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (StopRequested())
            return WindowEvent::Close;
        if (auto event = events_.Take())
            return event;
        Dispatch(deadline);
        if (auto event = events_.Take())
            return event;
        if (Now() >= deadline)
            return StopRequested() ? std::optional(WindowEvent::Close) : std::nullopt;
    }
}

// The reading protocol of libwayland: events already queued are dispatched first; only then
// is the connection flushed and slept on, so nothing that arrived is left waiting. A broken
// connection is kept as the failure, and the loop throws it.
void WaylandWindowSystem::Dispatch(TimePoint deadline)
{
    wl_display* display = connection_.display;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return Lost();
    if (!events_.IsEmpty() || events_.Failed()) {
        wl_display_cancel_read(display);
        return;
    }
    bool writable = true;
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            return Lost();
        }
        writable = false; // the rest is sent when the socket takes it
    }
    // libdecor's descriptor is usually the display's own; it is polled apart only when not.
    libdecor* frames = libdecor_.Started();
    const int fd = wl_display_get_fd(display);
    const int frameFd = frames ? libdecor_get_fd(frames) : -1;
    pollfd fds[2] = {{fd, short(POLLIN | (writable ? 0 : POLLOUT)), 0},
                     {frameFd != fd ? frameFd : -1, POLLIN, 0}};
    int ready = 0;
    try {
        ready = posix::Wait(fds, deadline);
    } catch (...) {
        wl_display_cancel_read(display);
        throw;
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        if (wl_display_read_events(display) < 0)
            return Lost();
    } else {
        wl_display_cancel_read(display);
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return Lost();
    }
    if (ready > 0 && (fds[0].revents & POLLOUT) && wl_display_flush(display) < 0 && errno != EAGAIN)
        return Lost();
    if (wl_display_dispatch_pending(display) < 0)
        return Lost();
    // libdecor is dispatched whenever its descriptor has data, as its documentation asks,
    // even where that is the display's and the events were read above: a plugin may run a
    // loop of its own there.
    const bool frameData = frameFd == fd ? fds[0].revents & POLLIN : fds[1].revents & POLLIN;
    if (frames && frameData && libdecor_dispatch(frames, 0) < 0 && wl_display_get_error(display))
        Lost();
}

void WaylandWindowSystem::Lost()
{
    events_.Catch([&] {
        std::string what = LostConnection(name_);
        if (wl_display_get_error(connection_.display) == EPROTO) {
            const wl_interface* interface = nullptr;
            std::uint32_t id = 0;
            const std::uint32_t code =
                wl_display_get_protocol_error(connection_.display, &interface, &id);
            what += ": protocol error " + std::to_string(code) + " on " +
                    (interface ? interface->name : "the display");
        }
        events_.Fail(what);
    });
}

std::unique_ptr<WindowSystem> OpenWaylandDesktop()
{
    LoadWaylandClient();
    try {
        return std::make_unique<WaylandWindowSystem>();
    } catch (...) {
        UnloadWaylandClient();
        throw;
    }
}
