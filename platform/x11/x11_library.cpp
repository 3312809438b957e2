#include "../posix/shared_library.h"
#include "x11_xlib.h"

#include <string>

XlibFunctions xlib;

namespace {

// Opens one library and resolves its part of the table.
template <class ResolveAll>
void Load(const char* file, ResolveAll resolveAll)
{
    void* library = posix::OpenSharedLibrary(file);
    if (!library)
        throw EPlatformError("cannot load " + std::string(file) + " (" + posix::OpenError() + ")");
    if (const char* missing = resolveAll(library))
        throw EPlatformError(std::string(file) + " has no " + missing);
}

} // namespace

void LoadXlib()
{
    if (xlib.XShmQueryExtension_)
        return;
        // Each name in the list is resolved into its slot; the first that is missing is named.
#define FORMATANC_X11_RESOLVE(name)                                                                \
    if (!posix::Resolve(library, #name, table.name##_))                                            \
        return #name;
    XlibFunctions table;
    Load("libX11.so.6", [&table](void* library) -> const char* {
        FORMATANC_X11_FUNCTIONS(FORMATANC_X11_RESOLVE)
        return nullptr;
    });
    Load("libXext.so.6", [&table](void* library) -> const char* {
        FORMATANC_XEXT_FUNCTIONS(FORMATANC_X11_RESOLVE)
        return nullptr;
    });
#undef FORMATANC_X11_RESOLVE
    xlib = table;
}
