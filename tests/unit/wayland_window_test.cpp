// A Wayland window on a stand-in for libwayland-client, which hands the window's listeners
// what a compositor sends: the window asks for a Repaint when its picture may be gone (its
// first configure, a new size) and at no other time (a configure for a change of focus).
#include "event_queue.h"
#include "libdecor_context.h"
#include "stand_in.h"
#include "wayland_library.h"
#include "wayland_outputs.h"
#include "wayland_window.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// Every proxy the stand-in made: its interface, and the listener the program gave it.
struct Proxy
{
    const wl_interface* interface = nullptr;
    void (**listener)(void) = nullptr;
    void* data = nullptr;
};
std::map<const void*, Proxy> proxies;
// Only the addresses of these slots matter: each serves as the identity of one proxy, and the ints
// are never read.
int slots[64];
int made = 0;

// Stands in for the call through which the generated protocol functions send their requests. A
// request that creates an object names its interface and gets the next slot; the 65th proxy would
// take the first slot again.
wl_proxy* MarshalFlags(wl_proxy*, std::uint32_t, const wl_interface* interface, std::uint32_t,
                       std::uint32_t, ...)
{
    if (!interface)
        return nullptr; // a request that makes nothing
    void* proxy = &slots[made++ % 64];
    // Replaces the whole entry, so a reused slot keeps no listener or data from its former proxy.
    proxies[proxy] = {interface};
    return static_cast<wl_proxy*>(proxy);
}

int AddListener(wl_proxy* proxy, void (**listener)(void), void* data)
{
    proxies[proxy].listener = listener;
    proxies[proxy].data = data;
    return 0;
}

// The entry stays in the map, so Find can still return a proxy after it was destroyed.
void Destroy(wl_proxy*) {}
std::uint32_t Version(wl_proxy*)
{
    return 1;
}

// Returns the match with the lowest address, or null when there is none. The answer is unambiguous
// only while one object of that interface has been made.
template <class Object>
Object* Find(const wl_interface& interface)
{
    for (auto& [proxy, known] : proxies)
        if (known.interface == &interface)
            return static_cast<Object*>(const_cast<void*>(proxy));
    return nullptr;
}

template <class Listener>
const Listener& ListenerOf(const void* proxy)
{
    // A listener struct is registered as a pointer to its first function pointer; this casts it
    // back, so Listener must be the type that was registered. An unknown proxy makes at() throw.
    return *reinterpret_cast<const Listener*>(proxies.at(proxy).listener);
}

class StandInCompositor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wayland_client.wl_proxy_marshal_flags_ = MarshalFlags;
        wayland_client.wl_proxy_add_listener_ = AddListener;
        wayland_client.wl_proxy_destroy_ = Destroy;
        wayland_client.wl_proxy_get_version_ = Version;
        proxies.clear();
        connection_.compositor = reinterpret_cast<wl_compositor*>(&compositor_);
        connection_.shm = reinterpret_cast<wl_shm*>(&shm_);
        connection_.wmBase = reinterpret_cast<xdg_wm_base*>(&wmBase_);
        // The compositor draws the frame, so libdecor stays out.
        connection_.decorationManager =
            reinterpret_cast<zxdg_decoration_manager_v1*>(&decorationManager_);
        connection_.outputs = &outputs_;
        connection_.libdecor = &libdecor_;
    }

    // The compositor configures the toplevel: a size, and states (activated, maximised...).
    void Configure(int width, int height, std::vector<std::uint32_t> states = {})
    {
        auto* toplevel = Find<xdg_toplevel>(xdg_toplevel_interface);
        auto* surface = Find<xdg_surface>(xdg_surface_interface);
        ASSERT_TRUE(toplevel && surface);
        // Size and capacity are in bytes: one state gives 4 and 4. The array borrows the vector's
        // storage, which lasts until this call returns.
        wl_array array{states.size() * sizeof(std::uint32_t), states.size() * sizeof(std::uint32_t),
                       states.data()};
        const void* data = proxies.at(toplevel).data;
        // The order follows xdg-shell: the toplevel's size and states come first, then the
        // surface's configure with a new serial completes the set. Both listeners get the
        // toplevel's data, so the window must register the two with the same pointer.
        ListenerOf<xdg_toplevel_listener>(toplevel).configure(const_cast<void*>(data), toplevel,
                                                              width, height, &array);
        ListenerOf<xdg_surface_listener>(surface).configure(const_cast<void*>(data), surface,
                                                            ++serial_);
    }

    std::vector<WindowEvent> Events()
    {
        // Empties the queue, so each check sees only the events since the one before.
        std::vector<WindowEvent> taken;
        while (auto event = events_.Take())
            taken.push_back(*event);
        return taken;
    }

    // Before the objects below, so that they are gone before the real table is back.
    const StandIn<WaylandClientFunctions> standIn_{wayland_client};
    EventQueue events_;
    WaylandOutputs outputs_{events_};
    LibdecorContext libdecor_{events_};
    WaylandConnection connection_;
    WaylandHost host_{events_, connection_};

private:
    int compositor_ = 0, shm_ = 0, wmBase_ = 0, decorationManager_ = 0;
    std::uint32_t serial_ = 0;
};

TEST_F(StandInCompositor, TheWindowAsksForARepaintOnlyWhenItsPictureMayBeGone)
{
    WaylandWindow window({"Formatanc", 0, 0, 450, 362}, host_);
    window.Show();
    EXPECT_EQ(Events(), std::vector<WindowEvent>{}) << "nothing before the first configure";

    const std::vector<WindowEvent> expose{WindowEvent::Repaint}, none{};
    const struct
    {
        const char* what;
        int width, height;
        std::vector<std::uint32_t> states;
        const std::vector<WindowEvent>& events;
    } configures[] = {
        {"the first configure: new buffers", 0, 0, {}, expose},
        {"activated: only the focus changed", 0, 0, {XDG_TOPLEVEL_STATE_ACTIVATED}, none},
        {"deactivated again", 450, 362, {}, none},
        {"a new size", 600, 400, {XDG_TOPLEVEL_STATE_ACTIVATED}, expose},
        {"the same size again", 600, 400, {}, none},
    };
    for (const auto& c : configures) {
        Configure(c.width, c.height, c.states);
        EXPECT_EQ(Events(), c.events) << c.what;
    }
    EXPECT_EQ(window.ClientRect(), (TRect{0, 0, 600, 400}));
}

} // namespace
