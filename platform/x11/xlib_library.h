// Xlib's headers for the X11 backend.
//
// libX11 and libXext are opened at run time (LoadXlib), so that a Wayland session does not
// map them: the functions the backend calls are pointers in one table, and their names are
// defined to those pointers after the headers, so the backend's code reads as plain Xlib.
// Every library a backend opens at run time is held so (posix/shared_library.h).
#pragma once

#include "shared_library.h"
#include "window_system.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
// clang-format on

// The functions of libX11 (first) and of libXext's MIT-SHM (second) that the backend uses.
#define FORMATANC_X11_FUNCTIONS(X)                                                                 \
    X(XAllocColor)                                                                                 \
    X(XChangeProperty)                                                                             \
    X(XCheckIfEvent)                                                                               \
    X(XCloseDisplay)                                                                               \
    X(XCreateColormap)                                                                             \
    X(XCreateGC)                                                                                   \
    X(XCreateImage)                                                                                \
    X(XCreatePixmap)                                                                               \
    X(XCreateWindow)                                                                               \
    X(XDestroyWindow)                                                                              \
    X(XFillRectangle)                                                                              \
    X(XFree)                                                                                       \
    X(XFreeColormap)                                                                               \
    X(XFreeGC)                                                                                     \
    X(XFreePixmap)                                                                                 \
    X(XGetErrorText)                                                                               \
    X(XGetWindowAttributes)                                                                        \
    X(XGetWindowProperty)                                                                          \
    X(XInitImage)                                                                                  \
    X(XInternAtoms)                                                                                \
    X(XListPixmapFormats)                                                                          \
    X(XMapWindow)                                                                                  \
    X(XMatchVisualInfo)                                                                            \
    X(XNextEvent)                                                                                  \
    X(XOpenDisplay)                                                                                \
    X(XPending)                                                                                    \
    X(XPutImage)                                                                                   \
    X(XQueryColors)                                                                                \
    X(XResizeWindow)                                                                               \
    X(XSelectInput)                                                                                \
    X(XSendEvent)                                                                                  \
    X(XSetClassHint)                                                                               \
    X(XSetErrorHandler)                                                                            \
    X(XSetFillStyle)                                                                               \
    X(XSetForeground)                                                                              \
    X(XSetIOErrorExitHandler)                                                                      \
    X(XSetIOErrorHandler)                                                                          \
    X(XSetStipple)                                                                                 \
    X(XSetTSOrigin)                                                                                \
    X(XSetWMHints)                                                                                 \
    X(XSetWMNormalHints)                                                                           \
    X(XStoreColors)                                                                                \
    X(XSync)
#define FORMATANC_XEXT_FUNCTIONS(X)                                                                \
    X(XShmAttach)                                                                                  \
    X(XShmCreateImage)                                                                             \
    X(XShmDetach)                                                                                  \
    X(XShmGetEventBase)                                                                            \
    X(XShmPutImage)                                                                                \
    X(XShmQueryExtension)

// The table, loaded by a posix::LibraryTable.
struct XlibFunctions
{
    FORMATANC_X11_FUNCTIONS(FORMATANC_TABLE_POINTER)
    FORMATANC_XEXT_FUNCTIONS(FORMATANC_TABLE_POINTER)

    static constexpr const char* kFiles[] = {"libX11.so.6", "libXext.so.6"};
    template <class Resolve>
    void Each(Resolve&& resolve)
    {
        FORMATANC_X11_FUNCTIONS(FORMATANC_IN_LIBRARY_0)
        FORMATANC_XEXT_FUNCTIONS(FORMATANC_IN_LIBRARY_1)
    }
};
extern XlibFunctions xlib;

// Opens libX11.so.6 and libXext.so.6 and fills the table, once; throws EPlatformError, with
// one line, when either library or one of its functions is missing.
void LoadXlib();
// Closes them again, when the X11 session could not start. Nothing of them may be in use.
void UnloadXlib();

class EventQueue;

// From now on Xlib's error handlers (xlib_errors.h) keep what they hear in `events`, the
// queue of the window system connected to `display`, until this is called again with none.
void SendXlibErrorsTo(EventQueue* events, Display* display);

// clang-format off
#define XAllocColor xlib.XAllocColor_
#define XChangeProperty xlib.XChangeProperty_
#define XCheckIfEvent xlib.XCheckIfEvent_
#define XCloseDisplay xlib.XCloseDisplay_
#define XCreateColormap xlib.XCreateColormap_
#define XCreateGC xlib.XCreateGC_
#define XCreateImage xlib.XCreateImage_
#define XCreatePixmap xlib.XCreatePixmap_
#define XCreateWindow xlib.XCreateWindow_
#define XDestroyWindow xlib.XDestroyWindow_
#define XFillRectangle xlib.XFillRectangle_
#define XFree xlib.XFree_
#define XFreeColormap xlib.XFreeColormap_
#define XFreeGC xlib.XFreeGC_
#define XFreePixmap xlib.XFreePixmap_
#define XGetErrorText xlib.XGetErrorText_
#define XGetWindowAttributes xlib.XGetWindowAttributes_
#define XGetWindowProperty xlib.XGetWindowProperty_
#define XInitImage xlib.XInitImage_
#define XInternAtoms xlib.XInternAtoms_
#define XListPixmapFormats xlib.XListPixmapFormats_
#define XMapWindow xlib.XMapWindow_
#define XMatchVisualInfo xlib.XMatchVisualInfo_
#define XNextEvent xlib.XNextEvent_
#define XOpenDisplay xlib.XOpenDisplay_
#define XPending xlib.XPending_
#define XPutImage xlib.XPutImage_
#define XQueryColors xlib.XQueryColors_
#define XResizeWindow xlib.XResizeWindow_
#define XSelectInput xlib.XSelectInput_
#define XSendEvent xlib.XSendEvent_
#define XSetClassHint xlib.XSetClassHint_
#define XSetErrorHandler xlib.XSetErrorHandler_
#define XSetFillStyle xlib.XSetFillStyle_
#define XSetForeground xlib.XSetForeground_
#define XSetIOErrorExitHandler xlib.XSetIOErrorExitHandler_
#define XSetIOErrorHandler xlib.XSetIOErrorHandler_
#define XSetStipple xlib.XSetStipple_
#define XSetTSOrigin xlib.XSetTSOrigin_
#define XSetWMHints xlib.XSetWMHints_
#define XSetWMNormalHints xlib.XSetWMNormalHints_
#define XStoreColors xlib.XStoreColors_
#define XSync xlib.XSync_
#define XShmAttach xlib.XShmAttach_
#define XShmCreateImage xlib.XShmCreateImage_
#define XShmDetach xlib.XShmDetach_
#define XShmGetEventBase xlib.XShmGetEventBase_
#define XShmPutImage xlib.XShmPutImage_
#define XShmQueryExtension xlib.XShmQueryExtension_
// clang-format on
