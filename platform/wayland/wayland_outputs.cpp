/*
 * Keeps a record for each bound output, found again by its registry name or its wl_output pointer.
 * Bind attaches the listeners, whose geometry and mode events change the record directly, while a
 * new scale waits in pendingScale until the done event makes it current and calls Rescale on the
 * watchers. The listener bodies run inside the event queue's Catch, since an exception must not
 * unwind through libwayland's C code.
 */
#include "wayland_outputs.h"

#include "event_queue.h"
#include "wayland_library.h"

#include <algorithm>

namespace {

void IgnoreText(void*, wl_output*, const char*) {}

} // namespace

void WaylandOutputs::Bind(wl_registry* registry, std::uint32_t name, std::uint32_t version)
{
    if (version < 2)
        return;
    // Bound at version 2, the output sends no name or description events, which came with version
    // 4; IgnoreText only fills their slots.
    static const wl_output_listener listener{OnGeometry, OnMode,     OnDone,
                                             OnScale,    IgnoreText, IgnoreText};
    auto output = std::make_unique<Output>();
    output->output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    output->name = name;
    wl_output_add_listener(output->output, &listener, this);
    outputs_.push_back(std::move(output));
}

void WaylandOutputs::Remove(std::uint32_t name)
{
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                   [name](const auto& output) { return output->name == name; });
    if (gone == outputs_.end())
        return;
    wl_output* output = (*gone)->output;
    // The record goes first, so a watcher that rescales in OutputGone no longer counts this
    // output's scale. The proxy goes last, as watchers still compare its pointer.
    outputs_.erase(gone);
    for (Watcher* watcher : watchers_)
        watcher->OutputGone(output);
    wl_output_destroy(output);
}

void WaylandOutputs::Clear()
{
    for (const auto& output : outputs_)
        wl_output_destroy(output->output);
    // Emptied so that the destructor's own call after an earlier Clear destroys nothing twice.
    outputs_.clear();
}

WaylandOutputs::Output* WaylandOutputs::Known(const wl_output* output) const
{
    for (const auto& known : outputs_)
        if (known->output == output)
            return known.get();
    return nullptr;
}

int WaylandOutputs::Scale(const wl_output* output) const
{
    const Output* known = Known(output);
    return known ? known->scale : 0;
}

bool WaylandOutputs::IsOutputSize(int width, int height) const
{
    return std::any_of(outputs_.begin(), outputs_.end(), [&](const auto& known) {
        // Multiplying avoids the rounding of a division. A 2560 x 1440 mode at scale 2 matches
        // 1280 x 720, or 720 x 1280 when the output is turned.
        const int scale = std::max(known->scale, 1);
        const int across = known->turned ? known->height : known->width;
        const int down = known->turned ? known->width : known->height;
        return width * scale == across && height * scale == down;
    });
}

std::vector<int> WaylandOutputs::Scales() const
{
    std::vector<int> scales;
    for (const auto& known : outputs_)
        scales.push_back(known->scale);
    return scales;
}

void WaylandOutputs::OnGeometry(void* data, wl_output* output, std::int32_t, std::int32_t,
                                std::int32_t, std::int32_t, std::int32_t, const char*, const char*,
                                std::int32_t transform)
{
    auto& self = *static_cast<WaylandOutputs*>(data);
    self.events_.Catch([&] {
        if (Output* known = self.Known(output))
            known->turned = transform % 2 == 1; // 90 and 270 degrees, flipped or not
    });
}

void WaylandOutputs::OnMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                            std::int32_t height, std::int32_t)
{
    auto& self = *static_cast<WaylandOutputs*>(data);
    self.events_.Catch([&] {
        Output* known = self.Known(output);
        if (known && (flags & WL_OUTPUT_MODE_CURRENT)) {
            known->width = width;
            known->height = height;
        }
    });
}

void WaylandOutputs::OnScale(void* data, wl_output* output, std::int32_t factor)
{
    auto& self = *static_cast<WaylandOutputs*>(data);
    self.events_.Catch([&] {
        if (Output* known = self.Known(output))
            known->pendingScale = factor;
    });
}

void WaylandOutputs::OnDone(void* data, wl_output* output)
{
    auto& self = *static_cast<WaylandOutputs*>(data);
    self.events_.Catch([&] {
        Output* known = self.Known(output);
        // Done also ends changes of geometry or mode alone, which leave both scales equal and wake
        // no watcher.
        if (!known || known->scale == known->pendingScale)
            return;
        known->scale = known->pendingScale;
        for (Watcher* watcher : self.watchers_)
            watcher->Rescale();
    });
}
