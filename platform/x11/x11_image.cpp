#include "x11_image.h"

#include "stop_signals.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// The attach of a segment is the one request whose failure is expected: a server on
// another machine cannot reach this one's memory. Its error is noted, others pass on.
unsigned long attachRequest = 0;
bool attachFailed = false;
XErrorHandler otherErrors = nullptr;

extern "C" int OnAttachError(Display* display, XErrorEvent* error)
{
    if (error->serial == attachRequest) {
        attachFailed = true;
        return 0;
    }
    return otherErrors ? otherErrors(display, error) : 0;
}

// The bytes of a row of `width` pixels of the image, padded as the server pads its rows.
int PackedStride(const XImage& image, int width)
{
    const int pad = image.bitmap_pad;
    return (width * image.bits_per_pixel + pad - 1) / pad * pad / 8;
}

extern "C" Bool IsCompletionOf(Display*, XEvent* event, XPointer image)
{
    return reinterpret_cast<X11Image*>(image)->Completes(*event);
}

} // namespace

X11Image::X11Image(Display* display, Visual* visual, int depth, bool shared, int completion,
                   const EventQueue& events)
    : display_(display), visual_(visual), depth_(depth), shared_(shared), completion_(completion),
      events_(events)
{
}

X11Image::~X11Image()
{
    Release();
}

// The server keeps its own mapping of a segment until it has handled the detach, which
// comes after every put that reads it: the client's side may go at once.
void X11Image::Release()
{
    if (!image_)
        return;
    if (shared_) {
        XShmDetach(display_, &segment_);
        XDestroyImage(image_); // leaves the segment's memory alone
        shmdt(segment_.shmaddr);
    } else {
        XDestroyImage(image_); // frees the pixels
    }
    image_ = nullptr;
    busy_ = false;
    pending_.reset();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
}

void X11Image::Resize(int width, int height)
{
    Release();
    if (shared_ && !CreateShared(width, height))
        shared_ = false; // for good: the server cannot read this process's memory
    if (!shared_)
        CreatePlain(width, height);
    // Every page is touched here, before the window is shown, rather than one by one as the
    // first picture is drawn into it once the window is on the screen: a page fault is dear.
    std::fill_n(image_->data, std::size_t(image_->bytes_per_line) * unsigned(height), 0);
}

bool X11Image::CreateShared(int width, int height)
{
    image_ = XShmCreateImage(display_, visual_, unsigned(depth_), ZPixmap, nullptr, &segment_,
                             unsigned(width), unsigned(height));
    if (!image_)
        return false;
    segment_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * unsigned(height),
                            IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    // Marked for removal at once, so that it goes once both sides have let it go however the
    // process ends, a kill during the attach's round trip included. Linux lets the server
    // attach a segment so marked while this process has it attached.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    segment_.readOnly = True;
    bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
        // The one round trip of a new segment: the server's answer to the attach.
        attachFailed = false;
        attachRequest = NextRequest(display_);
        otherErrors = XSetErrorHandler(OnAttachError);
        XShmAttach(display_, &segment_);
        XSync(display_, False);
        XSetErrorHandler(otherErrors);
        attached = !attachFailed;
        if (!attached)
            shmdt(segment_.shmaddr);
    }
    if (!attached) {
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
    }
    return attached;
}

void X11Image::CreatePlain(int width, int height)
{
    image_ = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, unsigned(width),
                          unsigned(height), 32, 0);
    if (!image_)
        throw EPlatformError("cannot make an image for the window");
    // The pixels are written in the server's own byte order, which Xlib sends as they are.
    image_->data = static_cast<char*>(
        std::malloc(std::size_t(image_->bytes_per_line) * unsigned(height ? height : 1)));
    if (!image_->data) {
        XDestroyImage(image_);
        image_ = nullptr;
        throw EPlatformError("out of memory for the window's image");
    }
}

void X11Image::Begin(long area)
{
    // A part that could never fit (a whole window) is copied; one that does not fit as
    // packed waits for the server once in a while, which costs less than copying it. Copying
    // starts at the image's first pixel: what the shelves hold goes first, and the next
    // reserve waits until the server has read it.
    const bool copying = !shared_ || area > long(Width()) * Height();
    if (copying && !copying_)
        Finish();
    copying_ = copying;
}

std::uint8_t* X11Image::Reserve(int width, int height, int& stride, int& x, int& y)
{
    stride = image_->bytes_per_line;
    WaitUntilFree();
    if (copying_) {
        // Each block is copied out by its put before the next is drawn: one place will do.
        // Its rows lie one after another, padded as the server pads them, so that Xlib sends
        // them as they are instead of copying them into a buffer of its own (which it keeps).
        stride = PackedStride(*image_, width);
        x = y = 0;
        return reinterpret_cast<std::uint8_t*>(image_->data);
    }
    if (shelfX_ + width > Width()) {
        shelfY_ += shelfHeight_;
        shelfX_ = shelfHeight_ = 0;
    }
    if (shelfY_ + height > Height()) {
        Finish(); // full: what it holds goes first, and the server reads it
        WaitUntilFree();
    }
    x = shelfX_;
    y = shelfY_;
    shelfX_ += width;
    shelfHeight_ = std::max(shelfHeight_, height);
    return reinterpret_cast<std::uint8_t*>(image_->data) + std::ptrdiff_t(y) * stride +
           std::ptrdiff_t(x) * (image_->bits_per_pixel / 8);
}

void X11Image::Put(int x, int y, const TRect& to)
{
    if (copying_) {
        Send(x, y, to, false);
        return;
    }
    if (pending_)
        Send(pending_->x, pending_->y, pending_->to, false);
    pending_ = Pending{x, y, to};
}

void X11Image::Finish()
{
    if (pending_) {
        Send(pending_->x, pending_->y, pending_->to, true);
        pending_.reset();
        busy_ = true;
    }
    shelfX_ = shelfY_ = shelfHeight_ = 0;
}

// XPutImage copies the pixels into the request before it returns; the server reads a
// shared segment later.
void X11Image::Send(int x, int y, const TRect& to, bool last)
{
    if (copying_) {
        XImage block = *image_; // the block's rows as Reserve packed them
        block.width = to.Width();
        block.height = to.Height();
        block.bytes_per_line = PackedStride(block, block.width);
        XPutImage(display_, drawable_, gc_, &block, 0, 0, to.Left, to.Top, unsigned(to.Width()),
                  unsigned(to.Height()));
    } else
        XShmPutImage(display_, drawable_, gc_, image_, x, y, to.Left, to.Top, unsigned(to.Width()),
                     unsigned(to.Height()), last);
}
bool X11Image::Completes(const XEvent& event)
{
    if (event.type != completion_ || !shared_ || !image_ ||
        reinterpret_cast<const XShmCompletionEvent&>(event).shmseg != segment_.shmseg)
        return false;
    busy_ = false;
    return true;
}

// The completion of a frame's last put usually arrives within the tick and has been read by
// the time the next frame is drawn; otherwise this waits for it, leaving other events queued.
void X11Image::WaitUntilFree()
{
    while (busy_) {
        XEvent event;
        if (XCheckIfEvent(display_, &event, IsCompletionOf, reinterpret_cast<XPointer>(this)))
            return;
        // A put that failed is never completed, nor is one on a lost connection: the failure
        // ends the run instead. A stop cuts the connection short, which ends it the same way.
        events_.ThrowIfFailed();
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        posix::Wait({&connection, 1}, TimePoint::max());
    }
}
