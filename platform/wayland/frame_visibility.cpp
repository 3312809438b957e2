/*
 * Hides a shown frame only on a committed, non-floating, whole-output window with fewer than two
 * floating pictures counted.
 */
#include "frame_visibility.h"

bool FrameVisibility::Configure(bool shown, bool floating, bool whole, bool committed)
{
    floating_ = floating;
    if (!shown)
        return floating || !whole;
    return floating || !whole || !committed || shownFloating_ >= 2;
}

void FrameVisibility::Presented()
{
    if (floating_ && shownFloating_ < 2)
        ++shownFloating_;
}
