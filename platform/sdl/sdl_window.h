// A top-level window on SDL2: painted in software into SDL's window surface and presented
// rectangle by rectangle; it keeps no picture of its own.
#pragma once

#include "damage.h"
#include "event_queue.h"
#include "window_list.h"
#include "window_system.h"

#include <SDL.h>
#include <cstdint>
#include <vector>

class SdlWindow;

// What the window system gives each window it makes: the queue where the window posts its
// events, whose failure says that the display is lost, and the list of its windows. SDL
// tells each window its scale.
struct SdlHost
{
    EventQueue& events;
    WindowList<SdlWindow>& windows;
};

class SdlWindow final : public NativeWindow
{
public:
    // A window that adds itself to the host's windows and leaves them when destroyed.
    SdlWindow(const WindowDesc& desc, SdlHost& host);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    unsigned Id() const { return SDL_GetWindowID(window_); }
    SDL_Window* Sdl() const { return window_; }
    // What SDL says happened to the window: the window posts what it means for the loop.
    void Handle(const SDL_WindowEvent& event);

    void Show() override { SDL_ShowWindow(window_); }
    bool IsShowing() const override
    {
        return !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
    }
    TRect ClientRect() const override;
    DisplayScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

private:
    SDL_Surface* Surface();
    void SetIcon();

    EventQueue& events_;
    WindowList<SdlWindow>& windows_;
    SDL_Window* window_;
    DisplayScale scale_;
    SDL_Surface* surface_ = nullptr; // owned by the window
    // The pixels being drawn, converted from the bitmap's palette to 0x00RRGGBB: SDL 2.26
    // blits from a surface of 4 bits a pixel as if every source rectangle began at column 0.
    std::vector<std::uint32_t> staging_;
    std::vector<SDL_Rect> rects_;
    Damage painted_; // since the last Present
};
