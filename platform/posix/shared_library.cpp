/*
 * Wraps dlopen, dlsym and dlclose, turning a missing library or function into an EPlatformError.
 */
#include "shared_library.h"

#include "window_system.h"

#include <dlfcn.h>

namespace posix {

SharedLibrary::SharedLibrary(const char* file)
    : file_(file), handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_) {
        const char* why = dlerror();
        throw EPlatformError("cannot load " + file_ + " (" + (why ? why : "unknown error") + ")");
    }
}

SharedLibrary::~SharedLibrary()
{
    // The handle is not null here, since the constructor throws when dlopen fails and no
    // destructor runs then.
    dlclose(handle_);
}

void* SharedLibrary::Symbol(const char* name) const
{
    void* symbol = dlsym(handle_, name);
    if (!symbol)
        throw EPlatformError(file_ + " has no " + name);
    return symbol;
}

} // namespace posix
