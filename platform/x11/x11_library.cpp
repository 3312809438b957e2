#include "../posix/shared_library.h"
#include "x11_xlib.h"

XlibFunctions xlib;

// Both libraries stay open for the life of the process once the table is whole.
void LoadXlib()
{
    if (xlib.XShmQueryExtension_)
        return;
    XlibFunctions table;
    posix::SharedLibrary x11("libX11.so.6"), xext("libXext.so.6");
#define FORMATANC_X11_RESOLVE(name) x11.Resolve(#name, table.name##_);
#define FORMATANC_XEXT_RESOLVE(name) xext.Resolve(#name, table.name##_);
    FORMATANC_X11_FUNCTIONS(FORMATANC_X11_RESOLVE)
    FORMATANC_XEXT_FUNCTIONS(FORMATANC_XEXT_RESOLVE)
#undef FORMATANC_X11_RESOLVE
#undef FORMATANC_XEXT_RESOLVE
    x11.Keep();
    xext.Keep();
    xlib = table;
}
