// High-density displays: a layout designed at 96 pixels per inch is shown at a whole
// multiple of its size, every pixel a square block, so it stays crisp.
#pragma once

#include "types.h"

#include <string_view>

// The scale for a display of the given density: 2 from 192 dpi, 3 from 288, and so on;
// 1 below 192.
int ScaleForDpi(double dpi);

// The scale a desktop asks for through its X resources ("Xft.dpi: 192"), or 1.
int ScaleFromResources(std::string_view resources);

// The scale an X11 session asks for: GDK_SCALE where it is set to a whole number from 1 to
// 16, else the X resources' Xft.dpi (`resources` may be null), else 1.
int ScaleOfX11Session(const char* resources);

constexpr TRect Scaled(const TRect& r, int scale)
{
    return {r.Left * scale, r.Top * scale, r.Right * scale, r.Bottom * scale};
}
