// The outputs' listeners, on a stand-in for libwayland-client that calls them from a C frame
// as libwayland does: a scale that changes tells the windows that watch, and what a window's
// work throws stays in the event queue instead of unwinding through libwayland.
#include "c_callback.h"
#include "event_queue.h"
#include "failure_of.h"
#include "stand_in.h"
#include "wayland_library.h"
#include "wayland_outputs.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The one output the stand-in's registry offers, and the listener the program gave it.
int proxy;
const wl_output_listener* listener = nullptr;
void* listenerData = nullptr;

wl_proxy* MarshalFlags(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t, std::uint32_t,
                       ...)
{
    return reinterpret_cast<wl_proxy*>(&proxy);
}

int AddListener(wl_proxy*, void (**implementation)(void), void* data)
{
    listener = reinterpret_cast<const wl_output_listener*>(implementation);
    listenerData = data;
    return 0;
}

void Destroy(wl_proxy*) {}

class Window final : public WaylandOutputs::Watcher
{
public:
    int rescaled = 0;
    bool fails = false;

    void Rescale() override
    {
        ++rescaled;
        if (fails)
            throw std::runtime_error("cannot make a buffer of 900 x 724 pixels for the window");
    }
    void OutputGone(const wl_output*) override {}
};

// The compositor says the output's scale is `scale`, from a C frame.
void Announce(std::int32_t scale)
{
    static std::int32_t told;
    told = scale;
    CallBackFromC(
        [](void*) {
            auto* output = reinterpret_cast<wl_output*>(&proxy);
            listener->scale(listenerData, output, told);
            listener->done(listenerData, output);
        },
        nullptr);
}

TEST(WaylandOutputs, AScaleChangeTellsTheWindowsAndTheirFailureStaysInTheQueue)
{
    const StandIn standIn(wayland_client);
    wayland_client.wl_proxy_marshal_flags_ = MarshalFlags;
    wayland_client.wl_proxy_add_listener_ = AddListener;
    wayland_client.wl_proxy_destroy_ = Destroy;
    EventQueue events;
    WaylandOutputs outputs(events);
    Window window;
    outputs.Watch(&window);
    outputs.Bind(nullptr, 7, 2);
    ASSERT_NE(listener, nullptr);

    Announce(1); // as it was: nothing to tell
    EXPECT_EQ(window.rescaled, 0);
    Announce(2);
    EXPECT_EQ(window.rescaled, 1);
    EXPECT_EQ(outputs.Scales(), std::vector<int>{2});
    EXPECT_FALSE(events.Failed());

    window.fails = true;
    Announce(3);
    EXPECT_EQ(window.rescaled, 2);
    EXPECT_EQ(FailureOf([&] { events.Take(); }),
              "cannot make a buffer of 900 x 724 pixels for the window");
    outputs.Forget(&window);
}

} // namespace
