// libdecor's context, for a compositor that leaves the window's frame to the program: made
// from the library's table (libdecor_library.h), which is loaded only then.
#pragma once

#include "event_queue.h"
#include "libdecor_library.h"

// libdecor's context on a connection, started the first time a window needs a frame. Its
// errors, which come without data of their own, go to the connection's event queue.
class LibdecorContext
{
public:
    explicit LibdecorContext(EventQueue& events) : events_(events) {}
    ~LibdecorContext() { Stop(); }
    LibdecorContext(const LibdecorContext&) = delete;
    LibdecorContext& operator=(const LibdecorContext&) = delete;

    // The context on the display, started on first use; none where libdecor is not installed.
    libdecor* Get(wl_display* display);
    // The context, once started; else none.
    libdecor* Started() const { return context_; }
    // Ends the context, before the connection is closed.
    void Stop();

private:
    EventQueue& events_;
    libdecor* context_ = nullptr;
    bool tried_ = false;
};
