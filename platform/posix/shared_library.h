// A system library opened at run time, for a backend whose library only its own session
// needs: the other window system's client libraries then stay out of the process.
//
// Every such library (libX11 and libXext in xlib_library.h, libwayland-client in
// wayland_library.h, libdecor in libdecor_library.h) is held the same way: a table of its
// functions, whose names are defined to the table's pointers so that the code reads as
// plain C, loaded by a LibraryTable below from Load<Library>() and emptied by
// Unload<Library>(). Unload comes only where the session could not start, with nothing of
// the library in use: a library in use stays open for the rest of the process. A library or
// function that is missing is reported the same way by every loader: an EPlatformError, one
// line naming it.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#define FORMATANC_TABLE_POINTER(name) decltype(&::name) name##_ = nullptr;
#define FORMATANC_IN_LIBRARY_0(name) resolve(0, #name, name##_);
#define FORMATANC_IN_LIBRARY_1(name) resolve(1, #name, name##_);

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

// Loads a table of functions from the libraries that have them. `Table` is a struct of
// function pointers that names its libraries' files (kFiles) and hands each of its pointers,
// with its name and the index of its library there, to `resolve` (Each). The backend's code
// calls through one instance of it, `table`, which holds either every function or none.
//
// A table is written from a list of its functions, FORMATANC_<LIBRARY>_FUNCTIONS(X), which
// calls X(name) for each: the list with FORMATANC_TABLE_POINTER gives the pointers (the
// pointer to `name` is `name_`), with FORMATANC_IN_LIBRARY_<i>, in Each, their entries.
template <class Table>
class LibraryTable
{
public:
    constexpr explicit LibraryTable(Table& table) : table_(table) {}

    // Opens the libraries and fills the table, once. Throws EPlatformError, with one line
    // naming the library or the function that is missing; the table then stays empty and
    // none of the libraries stays open.
    void Load()
    {
        if (libraries_.front())
            return;
        try {
            for (std::size_t i = 0; i < kCount; ++i)
                libraries_[i].emplace(Table::kFiles[i]);
            Table loaded;
            loaded.Each([this](std::size_t library, const char* name, auto& function) {
                libraries_[library]->Resolve(name, function);
            });
            table_ = loaded;
        } catch (...) {
            Unload();
            throw;
        }
    }

    // Empties the table and closes the libraries, the last opened first.
    void Unload()
    {
        table_ = {};
        for (std::size_t i = kCount; i-- > 0;)
            libraries_[i].reset();
    }

private:
    static constexpr std::size_t kCount = std::size(Table::kFiles);

    Table& table_;
    std::array<std::optional<SharedLibrary>, kCount> libraries_;
};

} // namespace posix
