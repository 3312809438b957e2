#include "shared_library.h"

#include <dlfcn.h>

namespace posix {

void* OpenSharedLibrary(const char* name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

std::string OpenError()
{
    const char* error = dlerror();
    return error ? error : "unknown error";
}

void CloseSharedLibrary(void* library)
{
    dlclose(library);
}

void* FindSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

} // namespace posix
