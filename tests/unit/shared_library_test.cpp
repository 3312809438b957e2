// The loader of the POSIX backends' libraries: what is missing is named in one line.
#include "posix/shared_library.h"
#include "window_system.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Takes a plain function pointer, so only lambdas without captures fit. A step that throws nothing
// yields "no failure", which then fails the caller's comparison; exceptions of other types pass
// through.
std::string FailureOf(void (*step)())
{
    try {
        step();
    } catch (const EPlatformError& e) {
        return e.what();
    }
    return "no failure";
}

TEST(SharedLibrary, NamesTheLibraryOrTheFunctionThatIsMissing)
{
    const std::string library = FailureOf([] { posix::SharedLibrary("libformatanc-none.so.0"); });
    // rfind from position 0 can match only at the start, so this tests the prefix; the reason in
    // the parentheses is left open.
    EXPECT_EQ(library.rfind("cannot load libformatanc-none.so.0 (", 0), 0u) << library;
    EXPECT_EQ(library.back(), ')') << library;

    EXPECT_EQ(FailureOf([] {
                  void (*none)() = nullptr;
                  posix::SharedLibrary("libc.so.6").Resolve("formatanc_none", none);
              }),
              "libc.so.6 has no formatanc_none");

    int (*found)(const char*) = nullptr;
    posix::SharedLibrary("libc.so.6").Resolve("puts", found);
    EXPECT_NE(found, nullptr);
}

} // namespace
