// The X11 backend's image in shared memory, on a stand-in for Xlib: the SysV segment is
// marked for removal before the server is asked to attach it, so that a process killed at
// any point after leaves no segment behind.

// GoogleTest before Xlib's headers, whose macros (None) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "x11_image.h"
// clang-format on

#include "stand_in.h"
#include "stand_in_image.h"

#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <type_traits>

namespace {

// What the stand-in saw, and whether the server refuses the attach.
struct Server
{
    bool refuses = false;
    int attaches = 0;
    int markedAtAttach = 0;
    int shmid = -1; // the segment attached last
    XErrorHandler handler = nullptr;
} server;

bool MarkedForRemoval(int shmid)
{
    shmid_ds state{};
    return shmctl(shmid, IPC_STAT, &state) == 0 && (state.shm_perm.mode & SHM_DEST) != 0;
}

bool Exists(int shmid)
{
    shmid_ds state{};
    return shmctl(shmid, IPC_STAT, &state) == 0;
}

int DestroyPlainImage(XImage* image)
{
    std::free(image->data);
    delete image;
    return 1;
}

XImage* ShmCreateImage(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned width,
                       unsigned height)
{
    return NewStandInImage(width, height); // the pixels are the segment's
}

XImage* CreateImage(Display*, Visual*, unsigned, int, int, char*, unsigned width, unsigned height,
                    int, int)
{
    return NewStandInImage(width, height, DestroyPlainImage);
}

Bool ShmAttach(Display* display, XShmSegmentInfo* segment)
{
    ++server.attaches;
    server.shmid = int(segment->shmid);
    server.markedAtAttach += MarkedForRemoval(int(segment->shmid));
    ++reinterpret_cast<_XPrivDisplay>(display)->request;
    return True;
}

// The server's answer: an error for the attach when it refuses.
int Sync(Display* display, Bool)
{
    if (server.refuses && server.handler) {
        XErrorEvent error{};
        error.serial = reinterpret_cast<_XPrivDisplay>(display)->request;
        server.handler(display, &error);
    }
    return 1;
}

XErrorHandler SetErrorHandler(XErrorHandler handler)
{
    const XErrorHandler old = server.handler;
    server.handler = handler;
    return old;
}

Bool ShmDetach(Display*, XShmSegmentInfo*)
{
    return True;
}

TEST(X11Image, TheSegmentIsMarkedForRemovalBeforeTheAttach)
{
    const StandIn standIn(xlib);
    xlib.XShmCreateImage_ = ShmCreateImage;
    xlib.XCreateImage_ = CreateImage;
    xlib.XShmAttach_ = ShmAttach;
    xlib.XShmDetach_ = ShmDetach;
    xlib.XSync_ = Sync;
    xlib.XSetErrorHandler_ = SetErrorHandler;
    std::remove_pointer_t<_XPrivDisplay> display{};

    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "a server that cannot reach this machine's memory"
                             : "a server that attaches it");
        server = Server{.refuses = refuses};
        const EventQueue events;
        {
            X11Image image(reinterpret_cast<Display*>(&display), nullptr, 24, true, 99, events);
            image.Resize(8, 4);
            EXPECT_EQ(server.attaches, 1);
            EXPECT_EQ(server.markedAtAttach, 1);
            EXPECT_EQ(image.Width(), 8);
            if (refuses) {
                EXPECT_FALSE(Exists(server.shmid)) << "the refused segment outlived its attach";
            }
        }
        EXPECT_FALSE(Exists(server.shmid)) << "the segment outlived the image";
    }
}

} // namespace
