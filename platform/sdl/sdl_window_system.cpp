/*
 * Opens SDL's video subsystem, creates windows on it and turns SDL's events into the few the
 * program knows. The window system holds what its windows share: the list by which events find
 * their window, the display connection to sleep on and the failure that marks a lost display. A
 * window paints into SDL's surface, and its caller names the areas to show in Present. NextEvent
 * drains SDL's queue, then reports a failure, and only then sleeps.
 */
#include "sdl_window_system.h"

#include "../application_icon.h"
#include "../damage.h"
#include "../desktop.h"
#include "../posix/stop_signals.h"
#include "../scale.h"
#include "sdl_session.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

std::string SdlError(const std::string& what)
{
    return what + ": " + SDL_GetError();
}

} // namespace

// A window that enters itself in the system's list and leaves it when destroyed, so the system
// must outlive it. It keeps no record of what was painted: Present shows just the areas it is
// given.
class SdlWindow final : public NativeWindow
{
public:
    SdlWindow(SdlWindowSystem& system, const WindowDesc& desc);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    unsigned Id() const { return SDL_GetWindowID(window_); }
    // The window surface is replaced whenever the window changes size.
    void Resized() { surface_ = nullptr; }

    void Show() override { SDL_ShowWindow(window_); }
    bool IsShowing() const override
    {
        return !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
    }
    TRect ClientRect() const override;
    TScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present(std::span<const TRect> areas) override;

private:
    SDL_Surface* Surface();
    void SetIcon();
    // An SDL view of the bitmap's pixels and palette, made once per bitmap.
    SDL_Surface* View(const TBitmap& bitmap);

    SdlWindowSystem& system_;
    SDL_Window* window_;
    TScale scale_;
    SDL_Surface* surface_ = nullptr; // owned by the window
    // Owned here, but it borrows the pixels of the bitmap last drawn.
    SDL_Surface* view_ = nullptr;
    std::vector<SDL_Rect> rects_;
};

SdlWindow::SdlWindow(SdlWindowSystem& system, const WindowDesc& desc)
    : system_(system),
      window_(SDL_CreateWindow(desc.Caption.c_str(), desc.Left, desc.Top, desc.ClientWidth,
                               desc.ClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE))
{
    if (!window_)
        throw EPlatformError(SdlError("cannot create a window"));
    rects_.reserve(TDamage::kCapacity);
    system_.windows_.push_back(this);
    // The connection is known only once a window exists, so the first window supplies it. Where
    // there is none to wait on, it stays -1 and NextEvent uses SDL's own wait.
    if (system_.connection_ < 0) {
        system_.connection_ = sdl::ConnectionOf(window_);
        sdl::WatchWindowConnection(window_);
    }
    SetIcon();
    scale_ = sdl::DisplayScale(window_);
    if (!scale_.IsOne())
        SDL_SetWindowSize(window_, int(scale_.Map(desc.ClientWidth)),
                          int(scale_.Map(desc.ClientHeight)));
}

SdlWindow::~SdlWindow()
{
    // Leaves the list first, so that Find cannot return a window being destroyed. The view is
    // plain memory and is freed even on a lost display, but SDL_DestroyWindow would wait for a
    // server that no longer answers.
    std::erase(system_.windows_, this);
    SDL_FreeSurface(view_);
    if (!system_.DisplayLost())
        SDL_DestroyWindow(window_);
}

void SdlWindow::SetIcon()
{
    // The icon is taken as a square of four-byte pixels: 16384 bytes give a side of 64, and an
    // empty icon gives 0 and is skipped.
    const int side = int(std::sqrt(double(kApplicationIcon.size() / 4)));
    if (side == 0)
        return;
    // SDL copies the pixels; the surface only lends them.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(kApplicationIcon.data()), side,
                                           side, 32, side * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
}

SDL_Surface* SdlWindow::Surface()
{
    // Fetched on first use and again after Resized, since SDL's old surface is invalid once the
    // window changes size.
    if (!surface_) {
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_)
            throw EPlatformError(SdlError("cannot paint the window"));
    }
    return surface_;
}

SDL_Surface* SdlWindow::View(const TBitmap& bitmap)
{
    // SDL wants a mutable pointer, but the view only serves as the source of a blit, so the bitmap
    // is not written through it.
    const auto pixels = const_cast<TBitmap::Index*>(bitmap.Row(0));
    // The view is reused while address and size match. Pixels changed in place need no new view,
    // as it reads the bitmap's own memory; the palette is a copy and is therefore refreshed below
    // on each call.
    if (!view_ || view_->pixels != pixels || view_->w != bitmap.Width() ||
        view_->h != bitmap.Height()) {
        SDL_FreeSurface(view_);
        view_ = SDL_CreateRGBSurfaceWithFormatFrom(pixels, bitmap.Width(), bitmap.Height(), 8,
                                                   int(bitmap.Stride()), SDL_PIXELFORMAT_INDEX8);
        if (!view_)
            throw EPlatformError(SdlError("cannot paint the window"));
    }
    // The blit converts through the palette as it is now.
    const std::span<const Pixel> palette = bitmap.Palette();
    SDL_Color colors[TBitmap::kPaletteSize];
    // A Pixel is 0x00RRGGBB, so 0x00336699 gives red 0x33, green 0x66 and blue 0x99.
    for (std::size_t i = 0; i < palette.size(); ++i)
        colors[i] = {Uint8(palette[i] >> 16), Uint8(palette[i] >> 8), Uint8(palette[i]), 0xFF};
    if (SDL_SetPaletteColors(view_->format->palette, colors, 0, int(palette.size())) != 0)
        throw EPlatformError(SdlError("cannot paint the window"));
    return view_;
}

TRect SdlWindow::ClientRect() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {0, 0, w, h};
}

namespace {

SDL_Rect ToSdl(const TRect& r)
{
    return {r.Left, r.Top, r.Width(), r.Height()};
}

} // namespace

void SdlWindow::Fill(const TRect& area, TColor color)
{
    SDL_Surface* surface = Surface();
    const SDL_Rect rect = ToSdl(area);
    SDL_FillRect(surface, &rect,
                 SDL_MapRGB(surface->format, color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF));
}

void SdlWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    // An empty bitmap has no pixels to make a view of.
    if (bitmap.Width() == 0 || bitmap.Height() == 0)
        return;
    SDL_Rect from = ToSdl(source);
    // The source rectangle moved so that its top left corner lands on (x, y): a source at (10, 20)
    // drawn at (4, 5) moves by (-6, -15). SDL clips both rectangles to their surfaces.
    SDL_Rect to = ToSdl(Offset(source, x - source.Left, y - source.Top));
    SDL_BlitSurface(View(bitmap), &from, Surface(), &to);
}

void SdlWindow::Present(std::span<const TRect> areas)
{
    const SDL_Surface* surface = Surface();
    const TRect bounds{0, 0, surface->w, surface->h};
    rects_.clear();
    for (const TRect& area : areas) {
        // Areas come from the caller and may reach beyond the surface, for instance after the
        // window shrank; only the part inside is passed on.
        const TRect part = Intersection(area, bounds);
        if (!part.IsEmpty())
            rects_.push_back(ToSdl(part));
    }
    if (!rects_.empty())
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
}

SdlWindowSystem::SdlWindowSystem()
{
    // Copy the window surface straight to the display: no GL, and no threads of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Behave as an ordinary window: leave the compositor and the screen saver alone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl::PrepareSession();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // The message is copied before SDL_Quit, which may clear SDL's error. The destructor does
        // not run after this throw, so SDL is shut down here.
        const std::string error = SdlError("cannot open the display");
        SDL_Quit();
        throw EPlatformError(error);
    }
    // Must follow the opening of the video subsystem: the X11 handler is installed only if SDL's
    // current driver is x11.
    sdl::WatchDisplayConnection(&failure_);
    // The program takes no text input.
    SDL_StopTextInput();
}

// On a lost display the window and SDL's video are left as they are: their resources on the
// display went with the connection, and SDL's own teardown would wait for the display forever
// (XIfEvent, as it hides a window). The process ends next.
SdlWindowSystem::~SdlWindowSystem()
{
    if (!DisplayLost()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    // Withdrawn last, because the connection can still break while SDL shuts down; after this the
    // handler no longer refers to failure_.
    sdl::WatchDisplayConnection(nullptr);
}

std::unique_ptr<NativeWindow> SdlWindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<SdlWindow>(*this, desc);
}

// Gives null for an event whose window has already left the list.
SdlWindow* SdlWindowSystem::Find(unsigned id) const
{
    for (SdlWindow* window : windows_)
        if (window->Id() == id)
            return window;
    return nullptr;
}

std::optional<WindowEvent> SdlWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        // Tested on each round, so a stop request goes ahead of events still queued and is noticed
        // after a signal ends the sleep.
        if (StopRequested())
            return WindowEvent::Close;
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            if (const auto translated = Translate(event))
                return translated;
            // An event of no interest leads to the next one, not to sleep: Xlib may already have
            // read events off the connection, and polling the descriptor would not reveal those.
            continue;
        }
        // Checked after polling, since reading the connection is what can discover its loss.
        failure_.ThrowIfSet();
        const TimePoint now = Now();
        // A deadline already past makes the call a plain poll of the queue.
        if (deadline <= now)
            return std::nullopt;
        // Sleep until the display has something to say, a signal arrives or the deadline
        // passes: on X11 in one poll of the connection, to the nanosecond.
        if (connection_ >= 0) {
            pollfd connection{connection_, POLLIN, 0};
            posix::Wait({&connection, 1}, deadline);
        } else {
            // TimePoint::max() means no deadline and is marked by -1, which also avoids
            // subtracting from it.
            const auto wait = deadline == TimePoint::max()
                                  ? std::chrono::nanoseconds(-1)
                                  : std::chrono::nanoseconds(deadline - now);
            // Rounded up, so that 0.3 ms left waits 1 ms instead of spinning on waits of 0.
            // Rounding turns the -1 ns mark into 0, which is why the sign is tested on wait
            // itself. A wait cut to INT_MAX is simply resumed by the loop.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
            // With a null event SDL leaves what arrived in its queue, for SDL_PollEvent to take on
            // the next round.
            SDL_WaitEventTimeout(nullptr,
                                 wait.count() < 0 ? -1 : int(std::min<long long>(ms, INT_MAX)));
        }
    }
}

std::optional<WindowEvent> SdlWindowSystem::Translate(const SDL_Event& event)
{
    if (event.type == SDL_QUIT)
        return WindowEvent::Close;
    if (event.type != SDL_WINDOWEVENT)
        return std::nullopt;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The old surface must be forgotten before the caller repaints in answer to Expose. A
        // window no longer listed is passed over, and Expose is still returned.
        if (SdlWindow* window = Find(event.window.windowID))
            window->Resized();
        return WindowEvent::Expose;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        return WindowEvent::Expose;
    default:
        return std::nullopt;
    }
}

// Throws EPlatformError when the session offers no display or SDL cannot open it.
std::unique_ptr<WindowSystem> OpenSdlDesktop()
{
    return std::make_unique<SdlWindowSystem>();
}
