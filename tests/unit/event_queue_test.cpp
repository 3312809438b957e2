// The event queue that every backend's NextEvent takes from: the order of its events, the
// Repaints it merges, and the one failure it keeps.
#include "c_callback.h"
#include "event_queue.h"
#include "failure_of.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr auto Close = WindowEvent::Close;
constexpr auto Repaint = WindowEvent::Repaint;

std::vector<WindowEvent> TakeAll(EventQueue& queue)
{
    std::vector<WindowEvent> taken;
    while (auto event = queue.Take())
        taken.push_back(*event);
    return taken;
}

// A Repaint waiting takes in the ones posted after it, wherever they come; the order of the
// rest is kept.
TEST(EventQueue, ARepaintWaitingTakesInTheLaterOnes)
{
    const struct
    {
        std::vector<WindowEvent> posted, taken;
    } cases[] = {
        {{}, {}},
        {{Repaint, Repaint, Repaint}, {Repaint}},
        {{Close, Repaint, Repaint}, {Close, Repaint}},
        {{Repaint, Close, Repaint}, {Repaint, Close}},
        {{Close, Close}, {Close, Close}},
    };
    for (const auto& c : cases) {
        EventQueue queue;
        for (WindowEvent event : c.posted)
            queue.Post(event);
        EXPECT_EQ(TakeAll(queue), c.taken) << c.posted.size() << " posted";
    }
    // Once taken, the next Repaint is waited for again.
    EventQueue queue;
    queue.Post(Repaint);
    queue.Take();
    queue.Post(Repaint);
    EXPECT_EQ(TakeAll(queue), std::vector{Repaint});
}

// The first failure is the cause: what fails after it (the lost connection after a refused
// request) is its consequence, and the one line names the cause. It goes before any event,
// and stays.
TEST(EventQueue, KeepsTheFirstFailureAndThrowsItBeforeAnyEvent)
{
    EventQueue queue;
    queue.Post(Close);
    queue.Fail("the display refused a request (53.0): BadAlloc");
    queue.Fail("lost the connection to the display :9");
    queue.Fail(std::make_exception_ptr(std::runtime_error("out of memory")));
    EXPECT_TRUE(queue.Failed());
    EXPECT_EQ(FailureOf([&] { queue.Take(); }), "the display refused a request (53.0): BadAlloc");
    EXPECT_EQ(FailureOf([&] { queue.Take(); }), "the display refused a request (53.0): BadAlloc");
}

// A callback's work that throws, called from a C library's frame: the exception stops at
// Catch and waits in the queue, instead of unwinding through the library (which ends the
// process).
TEST(EventQueue, CatchKeepsWhatACallbackThrowsOutOfTheCFrames)
{
    EventQueue queue;
    CallBackFromC(
        [](void* data) {
            auto& events = *static_cast<EventQueue*>(data);
            events.Catch([&] {
                events.Post(Repaint);
                throw EPlatformError("cannot make a buffer of 9000 x 9000 pixels for the window");
            });
        },
        &queue);
    EXPECT_EQ(FailureOf([&] { queue.Take(); }),
              "cannot make a buffer of 9000 x 9000 pixels for the window");
}

} // namespace
