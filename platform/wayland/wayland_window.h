// A top-level window on a Wayland compositor: an xdg_toplevel, framed by the compositor
// where it offers xdg-decoration and grants the server-side mode, and by libdecor where it
// leaves the frame to the program; presented from a chain of wl_shm buffers, drawn at the
// compositor's preferred fractional scale where it tells one, else at its outputs' scale.
#pragma once

#include "buffer_chain.h"
#include "event_queue.h"
#include "frame_visibility.h"
#include "shm_buffer.h"
#include "wayland_outputs.h"
#include "window_size.h"
#include "window_system.h"

#include <cstdint>
#include <string>
#include <vector>

struct wl_array;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_shm;
struct wl_surface;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;
struct libdecor_frame;
struct libdecor_configuration;
struct libdecor;
class LibdecorContext;

// What the windows share of their window system's connection to the compositor: its
// globals, its outputs and libdecor's context.
struct WaylandConnection
{
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    std::uint32_t compositorVersion = 0;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    WaylandOutputs* outputs = nullptr;
    LibdecorContext* libdecor = nullptr;

    // Both where the compositor tells windows a fractional scale, else neither.
    bool TellsFractionalScale() const { return viewporter && fractionalScaleManager; }
};

// What the window system gives each window it makes: the queue where the window's listeners
// post its events and failures, and its connection. No scale and no list of windows, as other
// hosts have: the compositor tells each window its scale, and the outputs keep the windows
// that watch them.
struct WaylandHost
{
    EventQueue& events;
    const WaylandConnection& connection;
};

class WaylandWindow final : public NativeWindow,
                            private ShmBuffer::Owner,
                            private WaylandOutputs::Watcher
{
public:
    WaylandWindow(const WindowDesc& desc, WaylandHost& host);
    ~WaylandWindow() override;
    WaylandWindow(const WaylandWindow&) = delete;
    WaylandWindow& operator=(const WaylandWindow&) = delete;

    void Show() override;
    bool IsShowing() const override { return configured_ && chain_.Width() > 0; }
    // The buffers' size: the compositor's size for the window at the buffers' scale.
    TRect ClientRect() const override { return {0, 0, chain_.Width(), chain_.Height()}; }
    DisplayScale Scale() const override { return scaling_.Scale; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

private:
    void Released(ShmBuffer* buffer) override;
    // The outputs' or the preferred scale changed: the window may have to change its own.
    void Rescale() override;
    void OutputGone(const wl_output* output) override;

    // Takes a size the compositor asked for, or one as near it as buffers can be had for;
    // `floating`: the window is neither maximised, full-screen nor tiled.
    void Configure(int width, int height, bool floating);
    // Makes buffers for the size at the scaling; false, with the buffers as they were, when
    // none can be had.
    bool UseSize(Size size, SurfaceScaling scaling);
    void Commit();
    SurfaceScaling WantedScaling() const;
    // Frames the window with libdecor, in place of the program's own xdg_toplevel; false when
    // libdecor cannot.
    bool MakeLibdecorFrame(libdecor* context);
    // The compositor left the frame to a window that has not shown a picture yet: the window
    // moves to libdecor, where it is installed. False when it is not: the window stays as it
    // is, without a frame.
    bool MoveToLibdecor();

    static void OnEnter(void* data, wl_surface* surface, wl_output* output);
    static void OnLeave(void* data, wl_surface* surface, wl_output* output);
    static void OnFrameDone(void* data, wl_callback* callback, std::uint32_t time);
    static void OnPreferredScale(void* data, wp_fractional_scale_v1* object, std::uint32_t scale);
    static void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
    static void OnToplevelConfigure(void* data, xdg_toplevel* toplevel, std::int32_t width,
                                    std::int32_t height, wl_array* states);
    static void OnToplevelClose(void* data, xdg_toplevel* toplevel);
    static void OnDecorationConfigure(void* data, zxdg_toplevel_decoration_v1* decoration,
                                      std::uint32_t mode);
    static void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration,
                                 void* data);
    static void OnFrameClose(libdecor_frame* frame, void* data);
    static void OnFrameCommit(libdecor_frame* frame, void* data);

    const WaylandConnection& connection_;
    EventQueue& events_;
    std::string caption_;
    BufferChain chain_;
    wl_surface* surface_ = nullptr;
    // Where the compositor tells a fractional scale:
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractionalScale_ = nullptr;
    unsigned preferredScale_ = 0; // in 120ths; 0 until the compositor tells one
    // Framed by the compositor, or without a frame:
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    bool clientSide_ = false; // the decoration mode of the configure under way
    // Framed by libdecor:
    libdecor_frame* frame_ = nullptr;
    FrameVisibility frameVisibility_;

    WindowSizes sizes_; // the client area, in the compositor's (the layout's) pixels
    Size requested_;    // the last configure's, before it was taken
    bool requestedFloating_ = true;
    SurfaceScaling scaling_;      // of the buffers made
    int bufferScale_ = 1;         // told to the compositor
    Size destination_ = {-1, -1}; // the viewport's, told to the compositor; -1: none
    bool configured_ = false;
    bool committed_ = false; // a buffer was committed
    bool shown_ = false;
    wl_callback* frameCallback_ = nullptr; // the compositor has not yet shown the last commit
    bool lostPaint_ = false;               // painting found no buffer to go into
    std::vector<const wl_output*> entered_;
};
