/*
 * Paints a window in software. Fill and Draw write into SDL's window surface and add the area they
 * touched to painted_; Present sends those areas to the screen and empties the record. The surface
 * pointer is fetched when first needed and dropped when the window changes size, so painters go
 * through Surface() each time. A window is in the host's list from its construction to its
 * destruction.
 */
#include "sdl_window.h"

#include "application_icon.h"
#include "sdl_session.h"

#include <cmath>
#include <string>

SdlWindow::SdlWindow(const WindowDesc& desc, SdlHost& host)
    : events_(host.events), windows_(host.windows),
      window_(SDL_CreateWindow(desc.Caption.c_str(), desc.Left, desc.Top, desc.ClientWidth,
                               desc.ClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE))
{
    // Thrown before the window joins the list: the destructor does not run for a half-built
    // object, so nothing would take it out again.
    if (!window_)
        throw EPlatformError(sdl::Failure("cannot create a window"));
    rects_.reserve(Damage::kCapacity);
    windows_.Add(this);
    SetIcon();
    // The scale is asked of an existing window, so the window is created at its layout size and
    // resized afterwards: at scale 2, 400 x 300 becomes 800 x 600.
    scale_ = sdl::ScaleOf(window_);
    if (!scale_.IsOne())
        SDL_SetWindowSize(window_, int(scale_.Map(desc.ClientWidth)),
                          int(scale_.Map(desc.ClientHeight)));
}

SdlWindow::~SdlWindow()
{
    windows_.Forget(this);
    // On a lost display the window's resources went with the connection, and SDL would
    // wait for the display forever as it destroys it.
    if (!events_.Failed())
        SDL_DestroyWindow(window_);
}

void SdlWindow::SetIcon()
{
    // Four bytes a pixel: 4096 bytes are 1024 pixels, a side of 32. An empty icon gives 0 and is
    // skipped.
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
    if (!surface_) {
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_)
            throw EPlatformError(sdl::Failure("cannot paint the window"));
    }
    return surface_;
}

void SdlWindow::Handle(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The window surface is replaced whenever the window changes size.
        surface_ = nullptr;
        events_.Post(WindowEvent::Repaint);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        events_.Post(WindowEvent::Repaint);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        events_.Post(WindowEvent::Close);
        break;
    default:
        break;
    }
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
    const Pixel pixel = PixelOf(color);
    SDL_FillRect(surface, &rect,
                 SDL_MapRGB(surface->format, RedOf(pixel), GreenOf(pixel), BlueOf(pixel)));
    // Recorded as asked, even where it reaches past the surface: SDL clips the fill itself, and
    // Present clips the record.
    painted_.Add(area);
}

void SdlWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    SDL_Surface* surface = Surface();
    const TRect to = DrawnArea(source, bitmap.Bounds(), x, y, {0, 0, surface->w, surface->h});
    if (to.IsEmpty())
        return;
    // Added to a window coordinate, these give the bitmap's: with source.Left 10 drawn at x 50, dx
    // is -40, and window column 55 reads bitmap column 15.
    const int dx = source.Left - x, dy = source.Top - y;
    const std::size_t width = std::size_t(to.Width());
    staging_.resize(width * std::size_t(to.Height()));
    const PixelLookup lookup(bitmap, [](Pixel p) { return Rgb(p); });
    for (int row = to.Top; row < to.Bottom; ++row)
        lookup.Convert(row + dy, to.Left + dx, to.Right + dx,
                       staging_.data() + std::size_t(row - to.Top) * width);
    // This surface borrows staging_ without copying it, so the vector must not be resized until
    // the surface is freed.
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(
        staging_.data(), to.Width(), to.Height(), 32, int(width * sizeof(std::uint32_t)),
        SDL_PIXELFORMAT_RGB888);
    if (!pixels)
        throw EPlatformError(sdl::Failure("cannot paint the window"));
    SDL_Rect place = ToSdl(to);
    // The result is kept so that the surface is freed before a failure is thrown. SDL may rewrite
    // `place` with the clipped rectangle.
    const int blitted = SDL_BlitSurface(pixels, nullptr, surface, &place);
    SDL_FreeSurface(pixels);
    if (blitted != 0)
        throw EPlatformError(sdl::Failure("cannot paint the window"));
    painted_.Add(to);
}

void SdlWindow::Present()
{
    const SDL_Surface* surface = Surface();
    const TRect bounds{0, 0, surface->w, surface->h};
    rects_.clear();
    for (const TRect& area : painted_.Rects()) {
        // The window may have shrunk since the area was painted: on a surface 100 wide, columns 80
        // to 120 are sent as 80 to 100.
        const TRect part = Intersection(area, bounds);
        if (!part.IsEmpty())
            rects_.push_back(ToSdl(part));
    }
    painted_.Clear();
    if (!rects_.empty())
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
}
