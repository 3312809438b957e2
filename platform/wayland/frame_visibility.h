// Whether libdecor's frame is shown on a window, through the configures of its life. A kiosk
// (cage) maximises a window to its whole output as it maps it, and shows the surface at the
// output's corner whatever its window geometry: a title bar would lie above the output and
// leave a band of its height at the bottom. Only there does the frame go: on a window given a
// whole output that the compositor has never shown floating. A desktop shows a new window
// floating first, and it gives a window the user maximises the whole output too (mutter,
// GNOME Shell on a monitor without its top bar, weston without a panel): that window keeps
// its frame, or it could not be restored or closed with the mouse. A window without the frame
// gets it back when it floats again.
#pragma once

class FrameVisibility
{
public:
    // Takes a configure: whether the frame is shown in it. `shown`: whether it is shown now;
    // `whole`: the configure gives the window a whole output (with the frame shown: its title
    // bar, nothing at the left, and the size below the bar); `committed`: the window has
    // committed a picture (hiding the frame sets the window geometry to the picture's size).
    bool Configure(bool shown, bool floating, bool whole, bool committed);
    // The compositor has shown a picture of the window: its frame callback came back.
    void Presented();

private:
    bool floating_ = true; // the last configure's
    // Pictures shown while floating, up to two. A kiosk sends its configure in answer to the
    // window's first picture, and the answer to that picture's frame callback may come before
    // it; the next picture goes only after that answer, so its own comes after the configure.
    int shownFloating_ = 0;
};
