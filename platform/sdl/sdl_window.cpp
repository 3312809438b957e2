#include "sdl_window.h"

#include "../application_icon.h"
#include "sdl_session.h"

#include <cmath>
#include <string>

SdlWindow::SdlWindow(const EventQueue& events, WindowList<SdlWindow>& windows,
                     const WindowDesc& desc)
    : events_(events), windows_(windows),
      window_(SDL_CreateWindow(desc.Caption.c_str(), desc.Left, desc.Top, desc.ClientWidth,
                               desc.ClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE))
{
    if (!window_)
        throw EPlatformError(sdl::Failure("cannot create a window"));
    rects_.reserve(TDamage::kCapacity);
    windows_.Add(this);
    SetIcon();
    scale_ = sdl::DisplayScale(window_);
    if (!scale_.IsOne())
        SDL_SetWindowSize(window_, int(scale_.Map(desc.ClientWidth)),
                          int(scale_.Map(desc.ClientHeight)));
}

SdlWindow::~SdlWindow()
{
    windows_.Forget(this);
    SDL_FreeSurface(view_);
    // On a lost display the window's resources went with the connection, and SDL would
    // wait for the display forever as it destroys it.
    if (!events_.Failed())
        SDL_DestroyWindow(window_);
}

void SdlWindow::SetIcon()
{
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

SDL_Surface* SdlWindow::View(const TBitmap& bitmap)
{
    const auto pixels = const_cast<std::uint8_t*>(bitmap.Row(0));
    const Uint32 format = bitmap.Depth() == 8 ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_INDEX4MSB;
    if (!view_ || view_->pixels != pixels || view_->w != bitmap.Width() ||
        view_->h != bitmap.Height() || view_->format->format != format) {
        SDL_FreeSurface(view_);
        view_ = SDL_CreateRGBSurfaceWithFormatFrom(pixels, bitmap.Width(), bitmap.Height(),
                                                   bitmap.Depth(), int(bitmap.Stride()), format);
        if (!view_)
            throw EPlatformError(sdl::Failure("cannot paint the window"));
    }
    // The blit converts through the palette as it is now.
    const std::span<const Pixel> palette = bitmap.Palette();
    SDL_Color colors[TBitmap::kPaletteSize];
    for (std::size_t i = 0; i < palette.size(); ++i)
        colors[i] = {Uint8(palette[i] >> 16), Uint8(palette[i] >> 8), Uint8(palette[i]), 0xFF};
    if (SDL_SetPaletteColors(view_->format->palette, colors, 0, int(palette.size())) != 0)
        throw EPlatformError(sdl::Failure("cannot paint the window"));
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
    painted_.Add(area);
}

void SdlWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    if (bitmap.Width() == 0 || bitmap.Height() == 0)
        return;
    SDL_Rect from = ToSdl(source);
    SDL_Rect to = ToSdl(Offset(source, x - source.Left, y - source.Top));
    SDL_BlitSurface(View(bitmap), &from, Surface(), &to);
    painted_.Add(Offset(Intersection(source, bitmap.Bounds()), x - source.Left, y - source.Top));
}

void SdlWindow::Present()
{
    const SDL_Surface* surface = Surface();
    const TRect bounds{0, 0, surface->w, surface->h};
    rects_.clear();
    for (const TRect& area : painted_.Rects()) {
        const TRect part = Intersection(area, bounds);
        if (!part.IsEmpty())
            rects_.push_back(ToSdl(part));
    }
    painted_.Clear();
    if (!rects_.empty())
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
}
