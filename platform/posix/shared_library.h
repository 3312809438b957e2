// A system library opened at run time, for a backend whose library only its own session
// needs: the other window system's client libraries then stay out of the process.
#pragma once

#include <string>

namespace posix {

// Opens the library by its file name (for example "libX11.so.6"). Null when it cannot be
// opened; OpenError() says why.
void* OpenSharedLibrary(const char* name);
std::string OpenError();

// Closes a library opened with OpenSharedLibrary, once nothing of it is in use.
void CloseSharedLibrary(void* library);

// The address of the library's symbol, or null when the library has none by that name.
void* FindSymbol(void* library, const char* name);

// Sets a function pointer to the library's function of that name; false when there is none.
template <class Function>
bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(FindSymbol(library, name));
    return function != nullptr;
}

} // namespace posix
