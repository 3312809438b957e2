// The way of a window's pixels to the X server: a staging image that each frame's
// rectangles are packed into and sent from, in a shared-memory segment (MIT-SHM) where the
// server can attach one, else in ordinary memory whose pixels XPutImage copies into its
// requests. Its pixels are as the server's images hold them (x11_pixels.h).
#pragma once

#include "event_queue.h"
#include "xlib_library.h"

#include <cstdint>
#include <optional>

class X11Image
{
public:
    // `shared`: the server has MIT-SHM, whose completion events have type `completion`.
    // `events`: the window system's, with what failed in its error handlers.
    X11Image(Display* display, Visual* visual, int depth, bool shared, int completion,
             const EventQueue& events);
    ~X11Image();
    X11Image(const X11Image&) = delete;
    X11Image& operator=(const X11Image&) = delete;

    // Makes the image width x height; its pixels are then undefined. Throws EPlatformError
    // when the memory cannot be had.
    void Resize(int width, int height);
    int Width() const { return image_ ? image_->width : 0; }
    int Height() const { return image_ ? image_->height : 0; }

    // The drawable and GC the puts go to.
    void Target(Drawable drawable, GC gc)
    {
        drawable_ = drawable;
        gc_ = gc;
    }

    // Starts a part of a frame, of `area` pixels, to be reserved and put block by block. It
    // goes through shared memory unless it is more than the image holds (a whole window,
    // after an exposure): such a part is copied into its requests block by block instead,
    // so that it does not wait for the server.
    void Begin(long area);
    // Room for a block of width x height pixels (at most the image's size), to draw into:
    // its first pixel, the distance between its rows in bytes, and its place (x, y) in the
    // image. With shared memory, when the server may still read the segment (the last
    // frame's puts, or this frame's when the image is full), it first waits until it is done.
    std::uint8_t* Reserve(int width, int height, int& stride, int& x, int& y);
    // Puts the block reserved at (x, y) at `to` on the drawable.
    void Put(int x, int y, const TRect& to);
    // Sends what is left of the frame; with shared memory its last put asks for the
    // completion event that frees the segment.
    void Finish();

    // False once the server cannot read this process's memory: the pixels go in requests.
    bool Shared() const { return shared_; }

    // Takes note of the event when it says that the server finished reading this image's
    // segment; true then.
    bool Completes(const XEvent& event);

private:
    void Release();
    bool CreateShared(int width, int height);
    void CreatePlain(int width, int height);
    void WaitUntilFree();
    void Send(int x, int y, const TRect& to, bool last);

    Display* display_;
    Visual* visual_;
    int depth_;
    bool shared_;
    int completion_;
    const EventQueue& events_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool busy_ = false;    // the server may still read the segment
    bool copying_ = false; // this frame's pixels go in its requests
    Drawable drawable_ = 0;
    GC gc_ = nullptr;
    // Blocks are packed in shelves: left to right, then a new shelf below the highest.
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    struct Pending
    {
        int x, y;
        TRect to;
    };
    std::optional<Pending> pending_; // the last put, sent when the next one or the end comes
};
