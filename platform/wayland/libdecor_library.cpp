#include "libdecor_library.h"

#include "../posix/shared_library.h"

using posix::Resolve;

std::unique_ptr<LibdecorLibrary> LibdecorLibrary::Load()
{
    void* handle = posix::OpenSharedLibrary("libdecor-0.so.0");
    if (!handle)
        return nullptr;
    std::unique_ptr<LibdecorLibrary> library(new LibdecorLibrary);
    LibdecorLibrary& l = *library;
    const bool complete =
        Resolve(handle, "libdecor_new", l.New) && Resolve(handle, "libdecor_unref", l.Unref) &&
        Resolve(handle, "libdecor_get_fd", l.GetFd) &&
        Resolve(handle, "libdecor_dispatch", l.Dispatch) &&
        Resolve(handle, "libdecor_decorate", l.Decorate) &&
        Resolve(handle, "libdecor_frame_unref", l.FrameUnref) &&
        Resolve(handle, "libdecor_frame_set_title", l.FrameSetTitle) &&
        Resolve(handle, "libdecor_frame_set_app_id", l.FrameSetAppId) &&
        Resolve(handle, "libdecor_frame_set_min_content_size", l.FrameSetMinContentSize) &&
        Resolve(handle, "libdecor_frame_map", l.FrameMap) &&
        Resolve(handle, "libdecor_frame_commit", l.FrameCommit) &&
        Resolve(handle, "libdecor_configuration_get_content_size", l.ConfigurationGetContentSize) &&
        Resolve(handle, "libdecor_configuration_get_window_state", l.ConfigurationGetWindowState) &&
        Resolve(handle, "libdecor_state_new", l.StateNew) &&
        Resolve(handle, "libdecor_state_free", l.StateFree);
    if (!complete) {
        // Not the libdecor this program was built for: the window goes without a frame.
        posix::CloseSharedLibrary(handle);
        return nullptr;
    }
    return library;
}
