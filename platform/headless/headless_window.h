// A window of the headless window system: it paints into a bitmap of its client area, and
// what it presents goes into a second one, its screen, which tests look at.
#pragma once

#include "event_queue.h"
#include "window_list.h"
#include "window_picture.h"
#include "window_system.h"

class HeadlessWindow;

// What the window system gives each window it makes: the queue where the window posts its
// events, the list of its windows, and the display's scale.
struct HeadlessHost
{
    EventQueue& events;
    WindowList<HeadlessWindow>& windows;
    const DisplayScale& scale; // the scale windows are made at
};

class HeadlessWindow final : public NativeWindow
{
public:
    // A window on a display of the host's scale, its client area the designed size at it; it
    // adds itself to the host's windows and leaves them when destroyed.
    HeadlessWindow(const WindowDesc& desc, HeadlessHost& host);
    ~HeadlessWindow() override;
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    void Show() override { shown_ = true; }
    bool IsShowing() const override { return shown_ && !minimized_; }
    TRect ClientRect() const override { return picture_.Bounds(); }
    DisplayScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override { picture_.Fill(area, color); }
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override
    {
        picture_.Draw(bitmap, source, x, y);
    }
    void Present() override;

    const WindowDesc& Desc() const { return desc_; }
    // What the client area shows, in the display's pixels: what was presented, not what was
    // merely painted.
    const TBitmap& Screen() const { return screen_; }
    int Presents() const { return presents_; }
    void SetMinimized(bool minimized) { minimized_ = minimized; }
    // Gives the client area a new size in the display's pixels; it is black until painted.
    // A test posts the Repaint, or not, itself.
    void Resize(int width, int height);
    // Moves the window to a display of another scale: it keeps its size in the layout's pixels,
    // and posts a Repaint.
    void Rescale(DisplayScale scale);
    // The user presses the window's close button: it posts a Close.
    void PressClose() { events_.Post(WindowEvent::Close); }

private:
    EventQueue& events_;
    WindowList<HeadlessWindow>& windows_;
    WindowDesc desc_;
    DisplayScale scale_;
    WindowPicture picture_; // what has been painted
    TBitmap screen_;        // what has been presented
    bool shown_ = false;
    bool minimized_ = false;
    int presents_ = 0;
};
