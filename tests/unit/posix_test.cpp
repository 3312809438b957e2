// What the POSIX backends share: the loader of their libraries, which names what is missing
// in one line, the wait that a stop signal ends, and the signals a parent chose to ignore.
#include "failure_of.h"
#include "shared_library.h"
#include "stop_request.h"
#include "stop_signals.h"
#include "window_system.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <sys/resource.h>

namespace {

TEST(SharedLibrary, NamesTheLibraryOrTheFunctionThatIsMissing)
{
    const std::string library = FailureOf([] { posix::SharedLibrary("libformatanc-none.so.0"); });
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

// A table of functions from two libraries, as the backends' tables are (xlib_library.h): the
// second library and its function are the template's, so that either can be missing.
constexpr char kLibm[] = "libm.so.6";
constexpr char kNoLibrary[] = "libformatanc-none.so.0";
constexpr char kCos[] = "cos";
constexpr char kNoFunction[] = "formatanc_none";

template <const char* Second, const char* Function>
struct TwoLibraries
{
    static constexpr const char* kFiles[] = {"libc.so.6", Second};
    int (*puts_)(const char*) = nullptr;
    double (*cos_)(double) = nullptr;

    template <class Resolve>
    void Each(Resolve&& resolve)
    {
        resolve(0, "puts", puts_);
        resolve(1, Function, cos_);
    }
};

TEST(LibraryTable, HoldsEveryFunctionOrNone)
{
    TwoLibraries<kLibm, kCos> table;
    posix::LibraryTable loader(table);
    loader.Load();
    ASSERT_NE(table.puts_, nullptr);
    ASSERT_NE(table.cos_, nullptr);
    EXPECT_EQ(table.cos_(0.0), 1.0);
    loader.Unload();
    EXPECT_EQ(table.puts_, nullptr);
    EXPECT_EQ(table.cos_, nullptr);

    // What is missing is named in one line, and the first library's function is not kept.
    TwoLibraries<kNoLibrary, kCos> noLibrary;
    posix::LibraryTable lost(noLibrary);
    const std::string library = FailureOf([&] { lost.Load(); });
    EXPECT_EQ(library.rfind("cannot load libformatanc-none.so.0 (", 0), 0u) << library;
    EXPECT_EQ(noLibrary.puts_, nullptr);

    TwoLibraries<kLibm, kNoFunction> noFunction;
    posix::LibraryTable incomplete(noFunction);
    EXPECT_EQ(FailureOf([&] { incomplete.Load(); }), "libm.so.6 has no formatanc_none");
    EXPECT_EQ(noFunction.puts_, nullptr);
    EXPECT_EQ(noFunction.cos_, nullptr);
}

// A stop signal that comes after the loop looked for a stop and before it sleeps is held back
// (blocked) until the sleep, which it then ends. The stop request is the process's own, so
// this runs in a child process.
TEST(StopSignals, ASignalHeldBackUntilTheSleepEndsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            posix::CatchStopSignals();
            posix::CutOnStop(-1); // connected: a signal requests the stop
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &term, nullptr);
            std::raise(SIGTERM);
            posix::Wait({}, Clock::now() + std::chrono::seconds(2));
            std::exit(StopRequested() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A wait that fails for good (here more descriptors than the process may have) ends the run
// with one line, instead of passing for "nothing ready" and spinning the loop until the
// deadline, and again after it.
TEST(StopSignals, AWaitThatFailsThrowsInsteadOfSpinning)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit one = limit;
    one.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &one), 0);
    pollfd two[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
    std::exception_ptr thrown;
    try {
        posix::Wait(two, Clock::now() + std::chrono::milliseconds(1));
    } catch (...) {
        thrown = std::current_exception();
    }
    // The limit back first: the sanitizers' checks open files of their own.
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(FailureOf([&] {
                  if (thrown)
                      std::rethrow_exception(thrown);
              }),
              "cannot wait for the display: Invalid argument");
}

// A stop signal that the parent set to be ignored (nohup ignores SIGHUP) stays ignored; the
// other two still ask for the stop.
TEST(StopSignals, ASignalTheParentIgnoredStaysIgnored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int ignored : signals) {
        const int other = ignored == SIGTERM ? SIGINT : SIGTERM;
        EXPECT_EXIT(
            {
                std::signal(ignored, SIG_IGN);
                posix::CatchStopSignals();
                posix::CutOnStop(-1);
                std::raise(ignored);
                if (StopRequested())
                    std::exit(1);
                std::raise(other);
                std::exit(StopRequested() ? 0 : 2);
            },
            testing::ExitedWithCode(0), "")
            << strsignal(ignored) << " ignored by the parent";
    }
}

} // namespace
