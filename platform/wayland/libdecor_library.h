// libdecor-0, loaded only for a compositor that leaves the window's frame to the program
// (no xdg-decoration): with server-side decorations it and its plugin (cairo, pango and
// their fonts) stay out of the process.
#pragma once

#include "wayland_client.h"

#include <libdecor.h>
#include <memory>

struct LibdecorLibrary
{
    // The library's entry points, or none when it is not installed.
    // The library stays loaded for the life of the process.
    static std::unique_ptr<LibdecorLibrary> Load();
    LibdecorLibrary(const LibdecorLibrary&) = delete;
    LibdecorLibrary& operator=(const LibdecorLibrary&) = delete;

    decltype(&libdecor_new) New = nullptr;
    decltype(&libdecor_unref) Unref = nullptr;
    decltype(&libdecor_get_fd) GetFd = nullptr;
    decltype(&libdecor_dispatch) Dispatch = nullptr;
    decltype(&libdecor_decorate) Decorate = nullptr;
    decltype(&libdecor_frame_unref) FrameUnref = nullptr;
    decltype(&libdecor_frame_set_title) FrameSetTitle = nullptr;
    decltype(&libdecor_frame_set_app_id) FrameSetAppId = nullptr;
    decltype(&libdecor_frame_set_min_content_size) FrameSetMinContentSize = nullptr;
    decltype(&libdecor_frame_set_visibility) FrameSetVisibility = nullptr;
    decltype(&libdecor_frame_is_visible) FrameIsVisible = nullptr;
    decltype(&libdecor_frame_translate_coordinate) FrameTranslateCoordinate = nullptr;
    decltype(&libdecor_frame_map) FrameMap = nullptr;
    decltype(&libdecor_frame_commit) FrameCommit = nullptr;
    decltype(&libdecor_configuration_get_content_size) ConfigurationGetContentSize = nullptr;
    decltype(&libdecor_configuration_get_window_state) ConfigurationGetWindowState = nullptr;
    decltype(&libdecor_state_new) StateNew = nullptr;
    decltype(&libdecor_state_free) StateFree = nullptr;

private:
    LibdecorLibrary() = default;
};
