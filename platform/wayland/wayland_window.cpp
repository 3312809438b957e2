#include "wayland_window.h"

#include "application_id.h"
#include "buffer_paint.h"
#include "libdecor_context.h"
#include "wayland_library.h"

#include <algorithm>

namespace {

void IgnoreBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void IgnoreCapabilities(void*, xdg_toplevel*, wl_array*) {}
void IgnorePopup(libdecor_frame*, const char*, void*) {}

} // namespace

WaylandWindow::WaylandWindow(const WindowDesc& desc, WaylandHost& host)
    : connection_(host.connection), events_(host.events), caption_(desc.Caption),
      chain_([this](int width, int height) -> std::unique_ptr<ChainBuffer> {
          return ShmBuffer::Create(connection_.shm, width, height, *this);
      }),
      sizes_({std::max(desc.ClientWidth, 1), std::max(desc.ClientHeight, 1)})
{
    surface_ = wl_compositor_create_surface(connection_.compositor);
    if (!surface_)
        throw EPlatformError("cannot create a window");
    static const wl_surface_listener surfaceListener{OnEnter, OnLeave};
    wl_surface_add_listener(surface_, &surfaceListener, this);
    // The compositor's preferred scale, where it tells one, comes for the surface.
    if (connection_.TellsFractionalScale()) {
        static const wp_fractional_scale_v1_listener fractionalScaleListener{OnPreferredScale};
        viewport_ = wp_viewporter_get_viewport(connection_.viewporter, surface_);
        fractionalScale_ = wp_fractional_scale_manager_v1_get_fractional_scale(
            connection_.fractionalScaleManager, surface_);
        wp_fractional_scale_v1_add_listener(fractionalScale_, &fractionalScaleListener, this);
    }

    // A compositor without xdg-decoration leaves the frame to the program: libdecor draws it,
    // where it is installed; else the window goes without one.
    if (!connection_.decorationManager) {
        if (libdecor* context = connection_.libdecor->Get(connection_.display)) {
            if (!MakeLibdecorFrame(context)) {
                if (fractionalScale_)
                    wp_fractional_scale_v1_destroy(fractionalScale_);
                if (viewport_)
                    wp_viewport_destroy(viewport_);
                wl_surface_destroy(surface_);
                throw EPlatformError("cannot create a window frame");
            }
            connection_.outputs->Watch(this);
            return;
        }
    }
    static const xdg_surface_listener xdgSurfaceListener{OnSurfaceConfigure};
    static const xdg_toplevel_listener toplevelListener{OnToplevelConfigure, OnToplevelClose,
                                                        IgnoreBounds, IgnoreCapabilities};
    xdgSurface_ = xdg_wm_base_get_xdg_surface(connection_.wmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &xdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, caption_.c_str());
    xdg_toplevel_set_app_id(toplevel_, kApplicationId);
    if (connection_.decorationManager) {
        // The program asks the compositor to draw the frame. Its answer comes with the first
        // configure, before the first buffer: a window left to frame itself moves to libdecor
        // (OnSurfaceConfigure).
        static const zxdg_toplevel_decoration_v1_listener decorationListener{OnDecorationConfigure};
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(
            connection_.decorationManager, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &decorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    connection_.outputs->Watch(this);
}

bool WaylandWindow::MakeLibdecorFrame(libdecor* context)
{
    static libdecor_frame_interface frameInterface = [] {
        libdecor_frame_interface made{}; // the reserved entries stay empty
        made.configure = OnFrameConfigure;
        made.close = OnFrameClose;
        made.commit = OnFrameCommit;
        made.dismiss_popup = IgnorePopup;
        return made;
    }();
    frame_ = libdecor_decorate(context, surface_, &frameInterface, this);
    if (!frame_)
        return false;
    libdecor_frame_set_title(frame_, caption_.c_str());
    libdecor_frame_set_app_id(frame_, kApplicationId);
    return true;
}

// libdecor makes an xdg_surface and toplevel of its own for the same wl_surface, and asks the
// compositor for the decoration mode again itself: the program's are destroyed first, the
// decoration before its toplevel. libdecor's first configure then sizes and shows the window.
bool WaylandWindow::MoveToLibdecor()
{
    libdecor* context = connection_.libdecor->Get(connection_.display);
    if (!context)
        return false;
    zxdg_toplevel_decoration_v1_destroy(decoration_);
    decoration_ = nullptr;
    xdg_toplevel_destroy(toplevel_);
    toplevel_ = nullptr;
    xdg_surface_destroy(xdgSurface_);
    xdgSurface_ = nullptr;
    configured_ = false;
    if (!MakeLibdecorFrame(context))
        events_.Fail("cannot create a window frame");
    else if (shown_)
        libdecor_frame_map(frame_);
    return true;
}

WaylandWindow::~WaylandWindow()
{
    connection_.outputs->Forget(this);
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
    if (frame_)
        libdecor_frame_unref(frame_);
    if (decoration_)
        zxdg_toplevel_decoration_v1_destroy(decoration_);
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_)
        xdg_surface_destroy(xdgSurface_);
    if (fractionalScale_)
        wp_fractional_scale_v1_destroy(fractionalScale_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    wl_surface_destroy(surface_);
}

void WaylandWindow::Show()
{
    if (shown_)
        return;
    shown_ = true;
    // The compositor answers with the first configure; the window is painted after it.
    if (frame_)
        libdecor_frame_map(frame_);
    else
        wl_surface_commit(surface_);
}

SurfaceScaling WaylandWindow::WantedScaling() const
{
    int outputScale = 1;
    if (connection_.compositorVersion >= 3) { // no buffer scale before version 3
        std::vector<int> entered;
        for (const wl_output* output : entered_)
            if (const int scale = connection_.outputs->Scale(output))
                entered.push_back(scale);
        outputScale = SurfaceScale(entered, connection_.outputs->Scales());
    }
    return ChooseScaling(preferredScale_, outputScale);
}

bool WaylandWindow::UseSize(Size size, SurfaceScaling scaling)
{
    if (!BufferFits(size, scaling.Scale))
        return false;
    const Size buffer = BufferSize(size, scaling.Scale);
    if (!chain_.Resize(buffer.Width, buffer.Height))
        return false;
    scaling_ = scaling;
    lostPaint_ = false;
    return true;
}

void WaylandWindow::Configure(int width, int height, bool floating)
{
    const SurfaceScaling scaling = WantedScaling();
    const Size buffers{chain_.Width(), chain_.Height()};
    const SurfaceScaling before = scaling_;
    // A size no buffer can be had for leaves the window at the size it has, with the buffers
    // it has; a first size that cannot be had at the wanted scale is tried at scale 1.
    const auto make = [&](Size size) {
        const bool made = chain_.Width() > 0 && size == sizes_.Current();
        if (made && scaling == scaling_)
            return true;
        return UseSize(size, scaling) || made ||
               (chain_.Width() == 0 && UseSize(size, {DisplayScale(), scaling.Viewport}));
    };
    if (!sizes_.Configure(width, height, floating, make)) {
        events_.Fail("cannot make a buffer of " + std::to_string(sizes_.Current().Width) + " x " +
                     std::to_string(sizes_.Current().Height) + " pixels for the window");
        return;
    }
    // New buffers hold no picture yet. A configure that changes neither the size nor the
    // scale (a change of focus, say) leaves the picture as it is.
    const bool first = !configured_;
    configured_ = true;
    if (first || buffers != Size{chain_.Width(), chain_.Height()} || scaling_ != before)
        events_.Post(WindowEvent::Repaint);
}

void WaylandWindow::Rescale()
{
    if (!configured_)
        return; // the first configure takes the scale
    // New buffers at the new scale, painted whole: the form draws its picture again at it.
    const SurfaceScaling scaling = WantedScaling();
    if (scaling != scaling_ && UseSize(sizes_.Current(), scaling))
        events_.Post(WindowEvent::Repaint);
}

void WaylandWindow::OutputGone(const wl_output* output)
{
    std::erase(entered_, output);
    Rescale();
}

void WaylandWindow::Fill(const TRect& area, TColor color)
{
    if (lostPaint_)
        return;
    if (ChainBuffer* back = chain_.Back())
        chain_.AddDamage(FillBuffer(*back, area, color));
    else
        lostPaint_ = true;
}

void WaylandWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    if (lostPaint_)
        return;
    if (ChainBuffer* back = chain_.Back())
        chain_.AddDamage(CopyToBuffer(*back, bitmap, source, x, y));
    else
        lostPaint_ = true;
}

// What was painted is on its way at once, unless the compositor has not yet shown the last
// picture: then it goes with the frame callback, together with what is painted meanwhile.
void WaylandWindow::Present()
{
    if (!lostPaint_ && chain_.HasDamage() && !frameCallback_)
        Commit();
}

void WaylandWindow::Commit()
{
    auto* buffer = static_cast<ShmBuffer*>(chain_.Back());
    const std::span<const TRect> areas = chain_.Present();
    // At a fractional scale the viewport shows the buffer at the client area's size.
    if (bufferScale_ != scaling_.BufferScale()) {
        bufferScale_ = scaling_.BufferScale();
        wl_surface_set_buffer_scale(surface_, bufferScale_);
    }
    const Size destination = scaling_.Viewport ? sizes_.Current() : Size{-1, -1};
    if (viewport_ && destination != destination_) {
        destination_ = destination;
        wp_viewport_set_destination(viewport_, destination.Width, destination.Height);
    }
    wl_surface_attach(surface_, buffer->Handle(), 0, 0);
    // At a fractional scale the changes are damaged as one rectangle around them all.
    const bool whole = scaling_.Scale.Denominator() == 1;
    const TRect around =
        whole ? TRect{} : DamageAround(areas, scaling_.Scale, {buffer->Width(), buffer->Height()});
    for (const TRect& r : whole ? areas : std::span<const TRect>(&around, 1)) {
        if (connection_.compositorVersion >= 4) {
            wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Width(), r.Height());
        } else {
            const TRect s = SurfaceDamage(r, scaling_.Scale);
            wl_surface_damage(surface_, s.Left, s.Top, s.Width(), s.Height());
        }
    }
    static const wl_callback_listener frameListener{OnFrameDone};
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &frameListener, this);
    wl_surface_commit(surface_);
    committed_ = true;
}

void WaylandWindow::Released(ShmBuffer* buffer)
{
    events_.Catch([&] {
        chain_.Release(buffer);
        // A picture that found no buffer is painted again now that one is free.
        if (lostPaint_ && chain_.CanPaint()) {
            lostPaint_ = false;
            events_.Post(WindowEvent::Repaint);
        }
    });
}

void WaylandWindow::OnFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] {
        wl_callback_destroy(callback);
        self.frameCallback_ = nullptr;
        self.frameVisibility_.Presented();
        if (!self.lostPaint_ && self.chain_.HasDamage())
            self.Commit();
    });
}

void WaylandWindow::OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] {
        self.preferredScale_ = scale;
        self.Rescale();
    });
}

void WaylandWindow::OnEnter(void* data, wl_surface*, wl_output* output)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] {
        self.entered_.push_back(output);
        self.Rescale();
    });
}

void WaylandWindow::OnLeave(void* data, wl_surface*, wl_output* output)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] {
        std::erase(self.entered_, output);
        self.Rescale();
    });
}

void WaylandWindow::OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] {
        // A window left to frame itself before it shows anything takes libdecor's configure
        // instead of this one. Once it has shown a picture it stays as it is, without a frame:
        // moving it to libdecor would unmap it and make it anew, losing its state (full-screen,
        // maximised), and the compositors that take their frame away from a shown window (KWin
        // for full-screen and "no border", sway's "border csd") give a new window theirs again.
        if (self.clientSide_ && !self.committed_ && self.MoveToLibdecor())
            return;
        xdg_surface_ack_configure(surface, serial);
        self.Configure(self.requested_.Width, self.requested_.Height, self.requestedFloating_);
    });
}

void WaylandWindow::OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width,
                                        std::int32_t height, wl_array* states)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] {
        self.requested_ = {width, height};
        self.requestedFloating_ = true;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
            switch (state[i]) {
            case XDG_TOPLEVEL_STATE_MAXIMIZED:
            case XDG_TOPLEVEL_STATE_FULLSCREEN:
            case XDG_TOPLEVEL_STATE_TILED_LEFT:
            case XDG_TOPLEVEL_STATE_TILED_RIGHT:
            case XDG_TOPLEVEL_STATE_TILED_TOP:
            case XDG_TOPLEVEL_STATE_TILED_BOTTOM:
                self.requestedFloating_ = false;
                break;
            default:
                break;
            }
        }
    });
}

void WaylandWindow::OnToplevelClose(void* data, xdg_toplevel*)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] { self.events_.Post(WindowEvent::Close); });
}

// Part of the configure that the next xdg_surface.configure ends.
void WaylandWindow::OnDecorationConfigure(void* data, zxdg_toplevel_decoration_v1*,
                                          std::uint32_t mode)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch(
        [&] { self.clientSide_ = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE; });
}

void WaylandWindow::OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration,
                                     void* data)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] {
        libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
        libdecor_configuration_get_window_state(configuration, &state);
        const unsigned fixed = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                               LIBDECOR_WINDOW_STATE_TILED_LEFT |
                               LIBDECOR_WINDOW_STATE_TILED_RIGHT | LIBDECOR_WINDOW_STATE_TILED_TOP |
                               LIBDECOR_WINDOW_STATE_TILED_BOTTOM;
        const bool floating = (state & fixed) == 0;
        int width = 0, height = 0;
        bool sized = libdecor_configuration_get_content_size(configuration, frame, &width, &height);
        // Shown, the frame leaves only the title bar to a window given a whole output: the bar
        // and the size below it make the output. The frame goes only on a kiosk
        // (FrameVisibility).
        const bool visible = libdecor_frame_is_visible(frame);
        int left = 0, top = 0;
        if (visible)
            libdecor_frame_translate_coordinate(frame, 0, 0, &left, &top);
        const bool whole =
            sized && left == 0 && self.connection_.outputs->IsOutputSize(width, height + top);
        const bool wanted =
            self.frameVisibility_.Configure(visible, floating, whole, self.committed_);
        if (wanted != visible) {
            libdecor_frame_set_visibility(frame, wanted);
            sized = libdecor_configuration_get_content_size(configuration, frame, &width, &height);
        }
        if (!sized)
            width = height = 0;
        self.Configure(width, height, floating);
        const Size size = self.sizes_.Current();
        libdecor_state* taken = libdecor_state_new(size.Width, size.Height);
        libdecor_frame_commit(frame, taken, configuration);
        libdecor_state_free(taken);
    });
}

void WaylandWindow::OnFrameClose(libdecor_frame*, void* data)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] { self.events_.Post(WindowEvent::Close); });
}

void WaylandWindow::OnFrameCommit(libdecor_frame*, void* data)
{
    auto& self = *static_cast<WaylandWindow*>(data);
    self.events_.Catch([&] { wl_surface_commit(self.surface_); });
}
