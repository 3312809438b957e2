// The desktop window system on a Wayland compositor, on libwayland-client alone: xdg-shell
// windows painted in software into wl_shm buffers. The loop waits in one poll of the display
// connection (and of libdecor's, where that is another) until the next event, stop signal or
// deadline, on the program's one thread.
#pragma once

#include "../ending.h"
#include "../window_system.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct libdecor;
struct LibdecorLibrary;
class WaylandWindow;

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

    // For the windows.
    wl_display* Display() const { return display_; }
    wl_compositor* Compositor() const { return compositor_; }
    std::uint32_t CompositorVersion() const { return compositorVersion_; }
    wl_shm* Shm() const { return shm_; }
    xdg_wm_base* WmBase() const { return wmBase_; }
    zxdg_decoration_manager_v1* DecorationManager() const { return decorationManager_; }
    // Both where the compositor tells windows a fractional scale, else neither.
    wp_viewporter* Viewporter() const { return fractionalScaleManager_ ? viewporter_ : nullptr; }
    wp_fractional_scale_manager_v1* FractionalScaleManager() const
    {
        return viewporter_ ? fractionalScaleManager_ : nullptr;
    }
    // libdecor, started on first use; none where it is not installed.
    const LibdecorLibrary* Libdecor();
    libdecor* LibdecorContext() const { return libdecorContext_; }
    // The scale of an output the program knows, or 0.
    int OutputScale(const wl_output* output) const;
    std::vector<int> OutputScales() const;
    // Whether some output is this size in the compositor's pixels: its current mode, turned
    // as the output is, over its scale.
    bool IsOutputSize(int width, int height) const;

    void Post(WindowEvent event) { events_.push_back(event); }
    // A failure found while dispatching (where nothing may be thrown), thrown from the loop.
    void Fail(std::string what);
    void Forget(WaylandWindow* window);

private:
    struct Output
    {
        wl_output* output;
        std::uint32_t name;
        int scale = 1;
        int pendingScale = 1;
        int width = 0; // the current mode's, in the output's pixels
        int height = 0;
        bool turned = false; // by a quarter or three: the mode's sides swap
    };

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void OnOutputScale(void* data, wl_output* output, std::int32_t factor);
    static void OnOutputGeometry(void* data, wl_output* output, std::int32_t x, std::int32_t y,
                                 std::int32_t physicalWidth, std::int32_t physicalHeight,
                                 std::int32_t subpixel, const char* make, const char* model,
                                 std::int32_t transform);
    static void OnOutputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                             std::int32_t height, std::int32_t refresh);
    Output* Known(const wl_output* output) const;
    static void OnOutputDone(void* data, wl_output* output);
    void ScalesChanged();

    void Disconnect();
    std::optional<WindowEvent> TakeEvent();
    // Reads what the compositor sent, waiting for it until the deadline at the latest.
    void Dispatch(TimePoint deadline);
    [[noreturn]] void Lost();

    std::string name_; // the display, as the user knows it
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    std::uint32_t compositorVersion_ = 0;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    zxdg_decoration_manager_v1* decorationManager_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractionalScaleManager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::unique_ptr<LibdecorLibrary> libdecorLibrary_;
    libdecor* libdecorContext_ = nullptr;
    bool libdecorTried_ = false;
    std::vector<WaylandWindow*> windows_;
    std::deque<WindowEvent> events_;
    PendingFailure failure_;
};
