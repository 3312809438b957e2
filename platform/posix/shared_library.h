// A system library opened at run time, for a backend whose library only its own session
// needs: the other window system's client libraries then stay out of the process. Each
// backend opens its libraries and fills its table of their functions through this, so that
// a missing library or function is reported the same way: one line naming it.
//
// Every such library (libX11 and libXext in xlib_library.h, libwayland-client in
// wayland_library.h, libdecor in libdecor_library.h) is held the same way: a table of its
// functions, whose names are defined to the table's pointers so that the code reads as
// plain C, filled by Load<Library>() and emptied by Unload<Library>(). The SharedLibrary
// lives in that file, from the Load to the Unload. Unload comes only where the session could
// not start, with nothing of the library in use: a library in use stays open for the rest
// of the process.
#pragma once

#include <string>

namespace posix {

class SharedLibrary
{
public:
    // Opens the library by its file name (for example "libX11.so.6"); throws EPlatformError
    // saying why when it cannot.
    explicit SharedLibrary(const char* file);
    // Closes it again.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets a function pointer of a table to the library's function of that name; throws
    // EPlatformError naming the library and the function when it has none.
    template <class Function>
    void Resolve(const char* name, Function& function) const
    {
        function = reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;

    std::string file_;
    void* const handle_;
};

} // namespace posix
