// A window system without a screen, on a virtual clock: time passes only while the message
// loop waits, and jumps straight to the next deadline. Windows paint into a bitmap of their
// client area, and scripted actions stand in for the user.
#pragma once

#include "../window_system.h"

#include <deque>
#include <functional>
#include <vector>

class HeadlessWindow final : public NativeWindow
{
public:
    // A window on a display of the given scale, its client area the designed size at it.
    HeadlessWindow(const WindowDesc& desc, TScale scale);

    void Show() override { shown_ = true; }
    bool IsShowing() const override { return shown_ && !minimized_; }
    TRect ClientRect() const override { return back_.Bounds(); }
    TScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present(std::span<const TRect> areas) override;

    const WindowDesc& Desc() const { return desc_; }
    // What the client area shows, in the display's pixels: what was presented, not what was
    // merely painted.
    const TBitmap& Screen() const { return screen_; }
    int Presents() const { return presents_; }
    void SetMinimized(bool minimized) { minimized_ = minimized; }
    // Gives the client area a new size in the display's pixels; it is black until painted.
    void Resize(int width, int height);
    // Moves the window to a display of another scale: it keeps its size in the layout's pixels.
    void Rescale(TScale scale);

private:
    WindowDesc desc_;
    TScale scale_;
    TBitmap back_;   // what has been painted
    TBitmap screen_; // what has been presented
    bool shown_ = false;
    bool minimized_ = false;
    int presents_ = 0;
};

class HeadlessWindowSystem final : public WindowSystem
{
public:
    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    TimePoint Now() const override { return now_; }
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

    // Runs `action` when the clock reaches `at`; it may post events or change the window.
    void At(TimePoint at, std::function<void()> action);
    void Post(WindowEvent event) { events_.push_back(event); }
    // Closes the window at `at`.
    void CloseAt(TimePoint at);
    // The display's scale for the windows created from now on.
    void SetScale(TScale scale) { scale_ = scale; }
    // Moves the last window created to a display of this scale, as a window system does:
    // the window takes its new size and an Expose follows.
    void ChangeScale(TScale scale);
    // The last window created, or none.
    HeadlessWindow* Window() const { return window_; }
    // When the clock starts.
    static constexpr TimePoint kStart{};

private:
    struct Action
    {
        TimePoint at;
        std::function<void()> run;
    };

    TimePoint now_ = kStart;
    std::deque<WindowEvent> events_;
    std::vector<Action> actions_; // kept in order of time
    HeadlessWindow* window_ = nullptr;
    TScale scale_;
};
