// A system library opened at run time, for a backend whose library only its own session
// needs: the other window system's client libraries then stay out of the process. Each
// backend opens its libraries and fills its table of their functions through this, so that
// a missing library or function is reported the same way: one line naming it.
#pragma once

#include <string>

namespace posix {

class SharedLibrary
{
public:
    // Opens the library by its file name (for example "libX11.so.6"); throws EPlatformError
    // saying why when it cannot.
    explicit SharedLibrary(const char* file);
    // Closes it again, unless it is kept.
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

    // Leaves the library open for the life of the process.
    void Keep() { handle_ = nullptr; }

private:
    void* Symbol(const char* name) const;

    std::string file_;
    void* handle_;
};

} // namespace posix
