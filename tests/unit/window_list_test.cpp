// The windows a window system reaches: with two open and one of them destroyed, it hands out
// the one still open, never the destroyed one, and none once both are gone (window_list.h, on
// the headless window system).
#include "headless_window_system.h"
#include "picture.h" // prints rectangles

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(WindowList, TheSystemHandsOutAWindowStillOpenNeverADestroyedOne)
{
    for (const int gone : {0, 1}) {
        SCOPED_TRACE(gone == 0 ? "the first window destroyed" : "the second destroyed");
        HeadlessWindowSystem system;
        std::unique_ptr<NativeWindow> windows[] = {system.CreateWindow({"first", 0, 0, 40, 30}),
                                                   system.CreateWindow({"second", 0, 0, 50, 20})};
        ASSERT_EQ(system.Window(), windows[1].get()) << "the last one made";

        const int open = 1 - gone;
        windows[gone].reset();
        ASSERT_EQ(system.Window(), windows[open].get());
        // What the system does to the window it hands out reaches the open one.
        system.ChangeScale({2, 1});
        EXPECT_EQ(windows[open]->Scale(), DisplayScale(2, 1));
        EXPECT_EQ(windows[open]->ClientRect(),
                  (TRect{0, 0, open == 0 ? 80 : 100, open == 0 ? 60 : 40}));

        windows[open].reset();
        ASSERT_EQ(system.Window(), nullptr);
        system.ChangeScale({3, 2}); // with no window: nothing to move
    }
}

} // namespace
