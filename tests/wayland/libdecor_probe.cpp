// A libdecor plugin for the tests, loaded through LIBDECOR_PLUGIN_DIR: it draws no frame, and
// notes in the file LIBDECOR_PROBE_LOG names when libdecor's dispatch first reaches it. Like
// the plugins libdecor ships, it gives the display's descriptor as its own; a plugin that runs
// a loop of its own there gets its turn only from that dispatch.
//
// libdecor installs no header for its plugins: what follows declares the part of its plugin
// interface (version 1, libdecor 0.1) that this plugin uses.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <wayland-client-core.h>
#include <wayland-util.h>

extern "C" {

struct libdecor;
struct libdecor_state;
struct libdecor_configuration;
struct libdecor_plugin_private;
struct libdecor_frame_private;

struct libdecor_frame
{
    libdecor_frame_private* priv;
    wl_list link;
};

struct libdecor_plugin
{
    libdecor_plugin_private* priv;
};

struct libdecor_plugin_priority
{
    const char* desktop;
    int priority;
};

struct PluginDescription
{
    int api_version;
    const char* description;
    int capabilities;
    const libdecor_plugin_priority* priorities;
    libdecor_plugin* (*constructor)(libdecor* context);
};

struct libdecor_plugin_interface
{
    void (*destroy)(libdecor_plugin* plugin);
    int (*get_fd)(libdecor_plugin* plugin);
    int (*dispatch)(libdecor_plugin* plugin, int timeout);
    libdecor_frame* (*frame_new)(libdecor_plugin* plugin);
    void (*frame_free)(libdecor_plugin* plugin, libdecor_frame* frame);
    void (*frame_commit)(libdecor_plugin* plugin, libdecor_frame* frame, libdecor_state* state,
                         libdecor_configuration* configuration);
    void (*frame_property_changed)(libdecor_plugin* plugin, libdecor_frame* frame);
    void (*frame_popup_grab)(libdecor_plugin* plugin, libdecor_frame* frame, const char* seat);
    void (*frame_popup_ungrab)(libdecor_plugin* plugin, libdecor_frame* frame, const char* seat);
    bool (*frame_get_border_size)(libdecor_plugin* plugin, libdecor_frame* frame,
                                  libdecor_configuration* configuration, int* left, int* right,
                                  int* top, int* bottom);
    void (*reserved[10])();
};

wl_display* libdecor_get_wl_display(libdecor* context);
void libdecor_notify_plugin_ready(libdecor* context);
int libdecor_plugin_init(libdecor_plugin* plugin, libdecor* context,
                         libdecor_plugin_interface* iface);
void libdecor_plugin_release(libdecor_plugin* plugin);

} // extern "C"

namespace {

struct Probe
{
    libdecor_plugin base; // first: libdecor hands this back
    libdecor* context;
    bool dispatched;
};

Probe* Of(libdecor_plugin* plugin)
{
    return reinterpret_cast<Probe*>(plugin);
}

void Destroy(libdecor_plugin* plugin)
{
    libdecor_plugin_release(plugin);
    delete Of(plugin);
}

int Descriptor(libdecor_plugin* plugin)
{
    return wl_display_get_fd(libdecor_get_wl_display(Of(plugin)->context));
}

int Dispatch(libdecor_plugin* plugin, int)
{
    Probe& probe = *Of(plugin);
    if (!probe.dispatched) {
        probe.dispatched = true;
        if (const char* log = std::getenv("LIBDECOR_PROBE_LOG")) {
            if (std::FILE* file = std::fopen(log, "w")) {
                std::fputs("dispatched\n", file);
                std::fclose(file);
            }
        }
    }
    return 0;
}

libdecor_frame* NewFrame(libdecor_plugin*)
{
    // libdecor frees it with free().
    return static_cast<libdecor_frame*>(std::calloc(1, sizeof(libdecor_frame)));
}

void FreeFrame(libdecor_plugin*, libdecor_frame*) {}
void Commit(libdecor_plugin*, libdecor_frame*, libdecor_state*, libdecor_configuration*) {}
void PropertyChanged(libdecor_plugin*, libdecor_frame*) {}
void Popup(libdecor_plugin*, libdecor_frame*, const char*) {}

// No border. libdecor asks for only some of the sides at times (the others null).
bool BorderSize(libdecor_plugin*, libdecor_frame*, libdecor_configuration*, int* left, int* right,
                int* top, int* bottom)
{
    for (int* side : {left, right, top, bottom})
        if (side)
            *side = 0;
    return true;
}

libdecor_plugin_interface probeInterface = {
    Destroy,         Descriptor, Dispatch, NewFrame,   FreeFrame, Commit,
    PropertyChanged, Popup,      Popup,    BorderSize, {}};

libdecor_plugin* Construct(libdecor* context)
{
    auto* probe = new Probe{{}, context, false};
    libdecor_plugin_init(&probe->base, context, &probeInterface);
    libdecor_notify_plugin_ready(context);
    return &probe->base;
}

const libdecor_plugin_priority priorities[] = {{nullptr, 1000}};

} // namespace

// What libdecor looks for in a plugin: its interface's version, its capabilities (the base
// one), and a priority above any other plugin's.
extern "C" const PluginDescription libdecor_plugin_description = {1, "Formatanc's test probe", 1,
                                                                  priorities, Construct};
