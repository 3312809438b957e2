#include "wayland_window_system.h"

#include "../desktop.h"
#include "../posix/stop_signals.h"
#include "libdecor_library.h"
#include "wayland_client.h"
#include "wayland_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Who hears libdecor's errors, which come without a pointer of their own.
WaylandWindowSystem* libdecorUser = nullptr;

extern "C" void OnLibdecorError(libdecor*, libdecor_error, const char* message)
{
    if (libdecorUser)
        libdecorUser->Fail(std::string("the window frame failed: ") +
                           (message ? message : "no reason given"));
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

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener wmBaseListener{OnPing};

// libwayland's own reports would make a second line beside the program's one: the failures
// they tell of reach the program as errors of the connection, which it reports itself.
extern "C" void Quiet(const char*, va_list) {}

void IgnoreText(void*, wl_output*, const char*) {}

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
    display_ = wl_display_connect(nullptr);
    if (!display_)
        throw EPlatformError("cannot connect to the Wayland display " + name_);
    try {
        static const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &registryListener, this);
        // The globals, then what the outputs say about themselves.
        if (wl_display_roundtrip(display_) < 0)
            Lost();
        const char* missing = !compositor_ ? "wl_compositor"
                              : !shm_      ? "wl_shm"
                              : !wmBase_   ? "xdg_wm_base"
                                           : nullptr;
        if (missing)
            throw EPlatformError("the Wayland display " + name_ + " offers no " + missing);
        if (wl_display_roundtrip(display_) < 0)
            Lost();
    } catch (...) {
        Disconnect();
        throw;
    }
    posix::CutOnStop(wl_display_get_fd(display_));
}

WaylandWindowSystem::~WaylandWindowSystem()
{
    Disconnect();
    posix::CutOnStop(-1);
}

void WaylandWindowSystem::Disconnect()
{
    if (!display_)
        return;
    if (libdecorContext_)
        libdecorLibrary_->Unref(libdecorContext_);
    libdecorContext_ = nullptr;
    if (libdecorUser == this)
        libdecorUser = nullptr;
    for (const auto& output : outputs_)
        wl_output_destroy(output->output);
    outputs_.clear();
    if (decorationManager_)
        zxdg_decoration_manager_v1_destroy(decorationManager_);
    if (fractionalScaleManager_)
        wp_fractional_scale_manager_v1_destroy(fractionalScaleManager_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    if (wmBase_)
        xdg_wm_base_destroy(wmBase_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    decorationManager_ = nullptr;
    fractionalScaleManager_ = nullptr;
    viewporter_ = nullptr;
    wmBase_ = nullptr;
    shm_ = nullptr;
    compositor_ = nullptr;
    registry_ = nullptr;
    wl_display_disconnect(display_);
    display_ = nullptr;
}

void WaylandWindowSystem::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                   const char* interface, std::uint32_t version)
{
    auto& self = *static_cast<WaylandWindowSystem*>(data);
    const std::string_view id = interface;
    if (id == wl_compositor_interface.name && !self.compositor_) {
        // Version 3 for the buffer scale, 4 for damage in buffer pixels.
        self.compositorVersion_ = std::min<std::uint32_t>(version, 4);
        self.compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, self.compositorVersion_));
    } else if (id == wl_shm_interface.name && !self.shm_) {
        self.shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (id == xdg_wm_base_interface.name && !self.wmBase_) {
        self.wmBase_ =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(self.wmBase_, &wmBaseListener, &self);
    } else if (id == zxdg_decoration_manager_v1_interface.name && !self.decorationManager_) {
        self.decorationManager_ = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    } else if (id == wp_viewporter_interface.name && !self.viewporter_) {
        self.viewporter_ = static_cast<wp_viewporter*>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (id == wp_fractional_scale_manager_v1_interface.name &&
               !self.fractionalScaleManager_) {
        self.fractionalScaleManager_ = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (id == wl_output_interface.name && version >= 2) {
        // Version 2 tells the output's scale.
        static const wl_output_listener outputListener{OnOutputGeometry, OnOutputMode, OnOutputDone,
                                                       OnOutputScale,    IgnoreText,   IgnoreText};
        auto output = std::make_unique<Output>();
        output->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        output->name = name;
        wl_output_add_listener(output->output, &outputListener, &self);
        self.outputs_.push_back(std::move(output));
    }
    // No seat: the program takes no input.
}

void WaylandWindowSystem::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto& self = *static_cast<WaylandWindowSystem*>(data);
    const auto gone = std::find_if(self.outputs_.begin(), self.outputs_.end(),
                                   [name](const auto& output) { return output->name == name; });
    if (gone == self.outputs_.end())
        return;
    wl_output* output = (*gone)->output;
    self.outputs_.erase(gone);
    for (WaylandWindow* window : self.windows_)
        window->OutputGone(output);
    wl_output_destroy(output);
}

WaylandWindowSystem::Output* WaylandWindowSystem::Known(const wl_output* output) const
{
    for (const auto& known : outputs_)
        if (known->output == output)
            return known.get();
    return nullptr;
}

void WaylandWindowSystem::OnOutputScale(void* data, wl_output* output, std::int32_t factor)
{
    if (Output* known = static_cast<WaylandWindowSystem*>(data)->Known(output))
        known->pendingScale = factor;
}

void WaylandWindowSystem::OnOutputGeometry(void* data, wl_output* output, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           const char*, const char*, std::int32_t transform)
{
    if (Output* known = static_cast<WaylandWindowSystem*>(data)->Known(output))
        known->turned = transform % 2 == 1; // 90 and 270 degrees, flipped or not
}

void WaylandWindowSystem::OnOutputMode(void* data, wl_output* output, std::uint32_t flags,
                                       std::int32_t width, std::int32_t height, std::int32_t)
{
    Output* known = static_cast<WaylandWindowSystem*>(data)->Known(output);
    if (known && (flags & WL_OUTPUT_MODE_CURRENT)) {
        known->width = width;
        known->height = height;
    }
}

void WaylandWindowSystem::OnOutputDone(void* data, wl_output* output)
{
    auto& self = *static_cast<WaylandWindowSystem*>(data);
    for (const auto& known : self.outputs_) {
        if (known->output == output && known->scale != known->pendingScale) {
            known->scale = known->pendingScale;
            for (WaylandWindow* window : self.windows_)
                window->ScalesChanged();
        }
    }
}

int WaylandWindowSystem::OutputScale(const wl_output* output) const
{
    const Output* known = Known(output);
    return known ? known->scale : 0;
}

bool WaylandWindowSystem::IsOutputSize(int width, int height) const
{
    return std::any_of(outputs_.begin(), outputs_.end(), [&](const auto& known) {
        const int scale = std::max(known->scale, 1);
        const int across = known->turned ? known->height : known->width;
        const int down = known->turned ? known->width : known->height;
        return width * scale == across && height * scale == down;
    });
}

std::vector<int> WaylandWindowSystem::OutputScales() const
{
    std::vector<int> scales;
    for (const auto& known : outputs_)
        scales.push_back(known->scale);
    return scales;
}

const LibdecorLibrary* WaylandWindowSystem::Libdecor()
{
    if (!libdecorTried_) {
        libdecorTried_ = true;
        KeepOffAStartedBus();
        libdecorLibrary_ = LibdecorLibrary::Load();
        if (libdecorLibrary_) {
            libdecorUser = this;
            libdecorContext_ = libdecorLibrary_->New(display_, LibdecorInterface());
            if (!libdecorContext_)
                libdecorLibrary_.reset();
        }
    }
    return libdecorLibrary_.get();
}

void WaylandWindowSystem::Fail(std::string what)
{
    failure_.Keep(what);
}

void WaylandWindowSystem::Forget(WaylandWindow* window)
{
    std::erase(windows_, window);
}

std::unique_ptr<NativeWindow> WaylandWindowSystem::CreateWindow(const WindowDesc& desc)
{
    auto window = std::make_unique<WaylandWindow>(*this, desc);
    windows_.push_back(window.get());
    return window;
}

std::optional<WindowEvent> WaylandWindowSystem::TakeEvent()
{
    failure_.ThrowIfSet();
    if (events_.empty())
        return std::nullopt;
    const WindowEvent event = events_.front();
    events_.pop_front();
    return event;
}

std::optional<WindowEvent> WaylandWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (StopRequested())
            return WindowEvent::Close;
        if (auto event = TakeEvent())
            return event;
        Dispatch(deadline);
        if (auto event = TakeEvent())
            return event;
        if (Now() >= deadline)
            return StopRequested() ? std::optional(WindowEvent::Close) : std::nullopt;
    }
}

// The reading protocol of libwayland: events already queued are dispatched first; only then
// is the connection flushed and slept on, so nothing that arrived is left waiting.
void WaylandWindowSystem::Dispatch(TimePoint deadline)
{
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0)
            Lost();
    if (!events_.empty() || failure_.IsSet()) {
        wl_display_cancel_read(display_);
        return;
    }
    bool writable = true;
    if (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display_);
            Lost();
        }
        writable = false; // the rest is sent when the socket takes it
    }
    // libdecor's descriptor is usually the display's own; it is polled apart only when not.
    const int fd = wl_display_get_fd(display_);
    const int frameFd = libdecorContext_ ? libdecorLibrary_->GetFd(libdecorContext_) : -1;
    pollfd fds[2] = {{fd, short(POLLIN | (writable ? 0 : POLLOUT)), 0},
                     {frameFd != fd ? frameFd : -1, POLLIN, 0}};
    const int ready = posix::Wait(fds, deadline);
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        if (wl_display_read_events(display_) < 0)
            Lost();
    } else {
        wl_display_cancel_read(display_);
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            Lost();
    }
    if (ready > 0 && (fds[0].revents & POLLOUT) && wl_display_flush(display_) < 0 &&
        errno != EAGAIN)
        Lost();
    if (wl_display_dispatch_pending(display_) < 0)
        Lost();
    // libdecor is dispatched whenever its descriptor has data, as its documentation asks,
    // even where that is the display's and the events were read above: a plugin may run a
    // loop of its own there.
    const bool frameData = frameFd == fd ? fds[0].revents & POLLIN : fds[1].revents & POLLIN;
    if (libdecorContext_ && frameData && libdecorLibrary_->Dispatch(libdecorContext_, 0) < 0 &&
        wl_display_get_error(display_))
        Lost();
}

void WaylandWindowSystem::Lost()
{
    std::string what = LostConnection(name_);
    if (wl_display_get_error(display_) == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        what += ": protocol error " + std::to_string(code) + " on " +
                (interface ? interface->name : "the display");
    }
    throw EPlatformError(what);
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
