// The compositor's outputs and their scales, as the windows' buffer scale needs them: each
// wl_output the registry announces is bound here, and the windows that watch are told when a
// scale changes or an output goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct wl_output;
struct wl_registry;
class EventQueue;

class WaylandOutputs
{
public:
    // Told of the outputs' changes.
    class Watcher
    {
    public:
        // An output's scale changed: the window may have to change its own.
        virtual void Rescale() = 0;
        // An output went; the window is no longer on it.
        virtual void OutputGone(const wl_output* output) = 0;

    protected:
        ~Watcher() = default;
    };

    // `events`: where the listeners' failures go.
    explicit WaylandOutputs(EventQueue& events) : events_(events) {}
    ~WaylandOutputs() { Clear(); }
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    // Binds the registry's global `name` as an output (version 2 tells the scale); outputs
    // of version 1 are left out.
    void Bind(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // The registry's global `name` went: if it was an output, its watchers are told.
    void Remove(std::uint32_t name);
    // Destroys every output, before the connection is closed.
    void Clear();

    // The scale of an output the program knows, or 0.
    int Scale(const wl_output* output) const;
    std::vector<int> Scales() const;
    // Whether some output is this size in the compositor's pixels: its current mode, turned
    // as the output is, over its scale.
    bool IsOutputSize(int width, int height) const;

    void Watch(Watcher* watcher) { watchers_.push_back(watcher); }
    void Forget(const Watcher* watcher) { std::erase(watchers_, watcher); }

private:
    struct Output
    {
        wl_output* output;
        std::uint32_t name;
        int scale = 1;
        int pendingScale = 1;
        int width = 0; // the current mode's, in the output's pixels
        int height = 0;
        bool turned = false; // by a quarter or three: the mode's sides swap
    };

    Output* Known(const wl_output* output) const;
    static void OnGeometry(void* data, wl_output* output, std::int32_t x, std::int32_t y,
                           std::int32_t physicalWidth, std::int32_t physicalHeight,
                           std::int32_t subpixel, const char* make, const char* model,
                           std::int32_t transform);
    static void OnMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                       std::int32_t height, std::int32_t refresh);
    static void OnScale(void* data, wl_output* output, std::int32_t factor);
    static void OnDone(void* data, wl_output* output);

    EventQueue& events_;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<Watcher*> watchers_;
};
