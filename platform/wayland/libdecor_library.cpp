/*
 * Binds the global function table to one file-local loader, which both calls go through.
 */
#include "libdecor_library.h"

#include "shared_library.h"

LibdecorFunctions libdecor_library;

namespace {

posix::LibraryTable<LibdecorFunctions> library(libdecor_library);

} // namespace

void LoadLibdecor()
{
    library.Load();
}

void UnloadLibdecor()
{
    library.Unload();
}
