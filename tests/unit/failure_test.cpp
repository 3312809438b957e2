// A failure of the window system: reported once, as one line, the way the platform shows
// failures (report.h), and the program ends with exit code 1 after FormDestroy.
#include "Unit1.h"
#include "headless_window_system.h"
#include "report.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A desktop on which no window can be created.
class NoWindows final : public WindowSystem
{
public:
    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc&) override
    {
        throw EPlatformError("cannot create a window: out of windows");
    }
    TimePoint Now() const override { return {}; }
    std::optional<WindowEvent> NextEvent(TimePoint) override { return std::nullopt; }
};

std::vector<std::string> reported;

void Collect(const std::string& line)
{
    reported.push_back(line);
}

// Runs the program on `windows`, after `prepare` has seen its form; `destroyed` tells
// whether FormDestroy ran.
int RunOn(
    std::unique_ptr<WindowSystem> windows, bool& destroyed,
    void (*prepare)(TForm1&) = [](TForm1&) {})
{
    Application.Initialize(std::move(windows));
    Application.CreateForm(Form1);
    Form1->OnDestroy = [&destroyed, destroy = Form1->OnDestroy](TObject* sender) {
        destroy(sender);
        destroyed = true;
    };
    prepare(*Form1);
    Application.Run();
    return Application.ExitCode();
}

int RunWithoutWindows(bool& destroyed)
{
    return RunOn(std::make_unique<NoWindows>(), destroyed);
}

TEST(Failure, AWindowThatCannotBeCreatedIsReportedOnceThroughTheHook)
{
    reported.clear();
    SetFailureReport(Collect);
    bool destroyed = false;
    const int exitCode = RunWithoutWindows(destroyed);
    SetFailureReport(nullptr);

    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(destroyed) << "FormDestroy runs after a failure too";
    EXPECT_EQ(reported, std::vector<std::string>{"cannot create a window: out of windows"});
}

// A window system that fails twice before the loop looks, as X11 does when the display
// refuses a request and then drops the connection over it: the line names the cause.
TEST(Failure, TheFirstFailureIsReportedNotTheOneThatFollowedFromIt)
{
    using namespace std::chrono_literals;
    reported.clear();
    SetFailureReport(Collect);
    auto windows = std::make_unique<HeadlessWindowSystem>();
    windows->At(HeadlessWindowSystem::kStart + 30ms, [w = windows.get()] {
        w->Fail("the display refused a request (53.0): BadAlloc (insufficient resources)");
        w->Fail("lost the connection to the display :9");
    });
    bool destroyed = false;
    const int exitCode = RunOn(std::move(windows), destroyed);
    SetFailureReport(nullptr);

    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(reported, std::vector<std::string>{"the display refused a request (53.0): BadAlloc "
                                                 "(insufficient resources)"});
}

// With its timer stopped and nothing scheduled, a real loop would sleep for good: headless,
// where time only passes in waits, the run ends as a failure, never as a close that a test
// would take for a clean end.
TEST(Failure, ARunWhoseTimerDiedEndsAsAFailure)
{
    reported.clear();
    SetFailureReport(Collect);
    bool destroyed = false;
    const int exitCode = RunOn(std::make_unique<HeadlessWindowSystem>(), destroyed,
                               [](TForm1& form) { form.Timer1.Enabled = false; });
    SetFailureReport(nullptr);

    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(reported, std::vector<std::string>{
                            "the program waits for nothing: no timer runs and no event will come"});
}

// Without a hook the line goes to stderr after the program's name, with neither its folder
// nor, on Windows, ".exe".
TEST(Failure, ByDefaultTheLineGoesToStderrAfterTheProgramsName)
{
    SetFailureReport(nullptr);
    bool destroyed = false;
    testing::internal::CaptureStderr();
    const int exitCode = RunWithoutWindows(destroyed);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(err, "formatanc_unit_tests: cannot create a window: out of windows\n");
}

// A stop cuts the display connection short, so that what fails after it is its consequence:
// the run ends as stopped, with FormDestroy, nothing reported and exit code 0. The stop
// request is the process's own, so the run goes in a child process.
TEST(Failure, AFailureAfterAStopRequestEndsTheRunAsStopped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reported.clear();
            SetFailureReport(Collect);
            RequestStop();
            bool destroyed = false;
            const int exitCode = RunWithoutWindows(destroyed);
            std::exit(exitCode == 0 && destroyed && reported.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
