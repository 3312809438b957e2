// The program's icon, shown by the window system on the window and in task bars. The
// program that links the desktop backend provides it, built into its executable.
#pragma once

#include <cstdint>
#include <span>

// Square, in rows of 8-bit red, green, blue and alpha.
extern const std::span<const std::uint8_t> kApplicationIcon;
