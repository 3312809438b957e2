// A window's pixels on the client side and their way to the X server: a shared-memory
// segment (MIT-SHM) where the server can attach one, else an ordinary image sent with
// XPutImage. The pixels are 32-bit 0x00RRGGBB, as in the platform's bitmaps.
#pragma once

#include "x11_xlib.h"

#include <span>
#include <string>

class X11Image
{
public:
    // `shared`: the server has MIT-SHM, whose completion events have type `completion`.
    // `failure`: the window system's first protocol error, empty while there is none.
    X11Image(Display* display, Visual* visual, int depth, bool shared, int completion,
             const std::string& failure);
    ~X11Image();
    X11Image(const X11Image&) = delete;
    X11Image& operator=(const X11Image&) = delete;

    // Makes the image width x height; its pixels are then undefined. Throws EPlatformError
    // when the memory cannot be had.
    void Resize(int width, int height);
    int Width() const { return image_ ? image_->width : 0; }
    int Height() const { return image_ ? image_->height : 0; }
    bool Shared() const { return shared_; }

    // The first row of pixels and the distance between rows, in pixels, to draw into. With
    // shared memory it first waits until the server has finished reading the segment.
    Pixel* Pixels(int& stride);

    // Sends the rectangles, which lie inside the image, to the same place on the drawable.
    // With shared memory the server reads the segment after this returns: the segment is
    // busy until its completion event arrives.
    void Put(Drawable drawable, GC gc, std::span<const TRect> rects);

    // Takes note of the event when it says that the server finished reading this image's
    // segment; true then.
    bool Completes(const XEvent& event);

private:
    void Release();
    bool CreateShared(int width, int height);
    void CreatePlain(int width, int height);
    void WaitUntilFree();

    Display* display_;
    Visual* visual_;
    int depth_;
    bool shared_;
    int completion_;
    const std::string& failure_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool busy_ = false; // the server may still read the segment
};
