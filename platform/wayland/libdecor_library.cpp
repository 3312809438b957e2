#include "libdecor_library.h"

#include "../posix/shared_library.h"
#include "../window_system.h"

std::unique_ptr<LibdecorLibrary> LibdecorLibrary::Load()
{
    std::unique_ptr<LibdecorLibrary> library(new LibdecorLibrary);
    LibdecorLibrary& l = *library;
    try {
        posix::SharedLibrary file("libdecor-0.so.0");
        file.Resolve("libdecor_new", l.New);
        file.Resolve("libdecor_unref", l.Unref);
        file.Resolve("libdecor_get_fd", l.GetFd);
        file.Resolve("libdecor_dispatch", l.Dispatch);
        file.Resolve("libdecor_decorate", l.Decorate);
        file.Resolve("libdecor_frame_unref", l.FrameUnref);
        file.Resolve("libdecor_frame_set_title", l.FrameSetTitle);
        file.Resolve("libdecor_frame_set_app_id", l.FrameSetAppId);
        file.Resolve("libdecor_frame_set_min_content_size", l.FrameSetMinContentSize);
        file.Resolve("libdecor_frame_set_visibility", l.FrameSetVisibility);
        file.Resolve("libdecor_frame_is_visible", l.FrameIsVisible);
        file.Resolve("libdecor_frame_translate_coordinate", l.FrameTranslateCoordinate);
        file.Resolve("libdecor_frame_map", l.FrameMap);
        file.Resolve("libdecor_frame_commit", l.FrameCommit);
        file.Resolve("libdecor_configuration_get_content_size", l.ConfigurationGetContentSize);
        file.Resolve("libdecor_configuration_get_window_state", l.ConfigurationGetWindowState);
        file.Resolve("libdecor_state_new", l.StateNew);
        file.Resolve("libdecor_state_free", l.StateFree);
        file.Keep();
    } catch (const EPlatformError&) {
        // Not installed, or not the libdecor this program was built for: the window goes
        // without a frame.
        return nullptr;
    }
    return library;
}
