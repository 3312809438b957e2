/*
 * Opens libX11 and libXext at run time and publishes their functions in one table, or closes both
 * again when a step throws.
 */
#include "../posix/shared_library.h"
#include "x11_xlib.h"

#include <optional>

XlibFunctions xlib;

namespace {

std::optional<posix::SharedLibrary> x11, xext;

} // namespace

void LoadXlib()
{
    if (x11)
        return;
    try {
        x11.emplace("libX11.so.6");
        xext.emplace("libXext.so.6");
        XlibFunctions table;
#define FORMATANC_X11_RESOLVE(name) x11->Resolve(#name, table.name##_);
#define FORMATANC_XEXT_RESOLVE(name) xext->Resolve(#name, table.name##_);
        FORMATANC_X11_FUNCTIONS(FORMATANC_X11_RESOLVE)
        FORMATANC_XEXT_FUNCTIONS(FORMATANC_XEXT_RESOLVE)
#undef FORMATANC_X11_RESOLVE
#undef FORMATANC_XEXT_RESOLVE
        xlib = table;
    } catch (...) {
        UnloadXlib();
        throw;
    }
}

void UnloadXlib()
{
    // The pointers are cleared before the libraries close, so none is left pointing into unmapped
    // code.
    xlib = {};
    xext.reset();
    x11.reset();
}
