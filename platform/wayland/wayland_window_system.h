// The desktop window system on a Wayland compositor, on libwayland-client alone: xdg-shell
// windows painted in software into wl_shm buffers. The loop waits in one poll of the display
// connection (and of libdecor's, where that is another) until the next event, stop signal or
// deadline, on the program's one thread.
#pragma once

#include "event_queue.h"
#include "libdecor_context.h"
#include "wayland_outputs.h"
#include "wayland_window.h"
#include "window_system.h"

#include <cstdint>
#include <memory>
#include <string>

struct wl_registry;
struct xdg_wm_base;

class WaylandWindowSystem final : public WindowSystem
{
public:
    // Connects to the compositor named by WAYLAND_DISPLAY; throws EPlatformError when there
    // is none or it lacks what a window needs.
    WaylandWindowSystem();
    ~WaylandWindowSystem() override;
    WaylandWindowSystem(const WaylandWindowSystem&) = delete;
    WaylandWindowSystem& operator=(const WaylandWindowSystem&) = delete;

    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    TimePoint Now() const override { return Clock::now(); }
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

private:
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void OnPing(void* data, xdg_wm_base* base, std::uint32_t serial);

    void Disconnect();
    // Reads what the compositor sent, waiting for it until the deadline at the latest.
    void Dispatch(TimePoint deadline);
    // Keeps the connection's failure, saying what broke it.
    void Lost();

    std::string name_; // the display, as the user knows it
    wl_registry* registry_ = nullptr;
    // The events for the loop, and the failures found while dispatching, where nothing may
    // be thrown.
    EventQueue events_;
    WaylandOutputs outputs_{events_};
    LibdecorContext libdecor_{events_};
    WaylandConnection connection_{};
    WaylandHost host_{events_, connection_};
};
