// libdecor-0, for a compositor that leaves the window's frame to the program (no
// xdg-decoration). It is opened only then, at run time (LoadLibdecor), so that with
// server-side decorations it and its plugin (cairo, pango and their fonts) stay out of the
// process. Its functions are pointers in one table, whose names are defined to those
// pointers after the header, so the code reads as plain libdecor (posix/shared_library.h).
#pragma once

#include "wayland_library.h"

#include <libdecor.h>

#define FORMATANC_LIBDECOR_FUNCTIONS(X)                                                            \
    X(libdecor_configuration_get_content_size)                                                     \
    X(libdecor_configuration_get_window_state)                                                     \
    X(libdecor_decorate)                                                                           \
    X(libdecor_dispatch)                                                                           \
    X(libdecor_frame_commit)                                                                       \
    X(libdecor_frame_is_visible)                                                                   \
    X(libdecor_frame_map)                                                                          \
    X(libdecor_frame_set_app_id)                                                                   \
    X(libdecor_frame_set_title)                                                                    \
    X(libdecor_frame_set_visibility)                                                               \
    X(libdecor_frame_translate_coordinate)                                                         \
    X(libdecor_frame_unref)                                                                        \
    X(libdecor_get_fd)                                                                             \
    X(libdecor_new)                                                                                \
    X(libdecor_state_free)                                                                         \
    X(libdecor_state_new)                                                                          \
    X(libdecor_unref)

// The table, loaded by a posix::LibraryTable.
struct LibdecorFunctions
{
    FORMATANC_LIBDECOR_FUNCTIONS(FORMATANC_TABLE_POINTER)

    static constexpr const char* kFiles[] = {"libdecor-0.so.0"};
    template <class Resolve>
    void Each(Resolve&& resolve)
    {
        FORMATANC_LIBDECOR_FUNCTIONS(FORMATANC_IN_LIBRARY_0)
    }
};
extern LibdecorFunctions libdecor_library;

// Opens libdecor-0.so.0 and fills the table, once; throws EPlatformError, with one line,
// when the library or one of its functions is missing (not installed, or not the libdecor
// this program was built for).
void LoadLibdecor();
// Closes it again, when no context could be made of it. Nothing of it may be in use.
void UnloadLibdecor();

// clang-format off
#define libdecor_configuration_get_content_size libdecor_library.libdecor_configuration_get_content_size_
#define libdecor_configuration_get_window_state libdecor_library.libdecor_configuration_get_window_state_
#define libdecor_decorate libdecor_library.libdecor_decorate_
#define libdecor_dispatch libdecor_library.libdecor_dispatch_
#define libdecor_frame_commit libdecor_library.libdecor_frame_commit_
#define libdecor_frame_is_visible libdecor_library.libdecor_frame_is_visible_
#define libdecor_frame_map libdecor_library.libdecor_frame_map_
#define libdecor_frame_set_app_id libdecor_library.libdecor_frame_set_app_id_
#define libdecor_frame_set_title libdecor_library.libdecor_frame_set_title_
#define libdecor_frame_set_visibility libdecor_library.libdecor_frame_set_visibility_
#define libdecor_frame_translate_coordinate libdecor_library.libdecor_frame_translate_coordinate_
#define libdecor_frame_unref libdecor_library.libdecor_frame_unref_
#define libdecor_get_fd libdecor_library.libdecor_get_fd_
#define libdecor_new libdecor_library.libdecor_new_
#define libdecor_state_free libdecor_library.libdecor_state_free_
#define libdecor_state_new libdecor_library.libdecor_state_new_
#define libdecor_unref libdecor_library.libdecor_unref_
// clang-format on
