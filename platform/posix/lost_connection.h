// The line for a display connection that broke, the same on every POSIX window system.
#pragma once

#include <string>

inline std::string LostConnection(const std::string& display)
{
    return "lost the connection to the display " + display;
}
