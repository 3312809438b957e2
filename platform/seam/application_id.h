// The program's id for desktops, in reverse-DNS form: the name of its desktop entry (without
// ".desktop"). Windows carry it as the Wayland app_id and the X11 window class, by which the
// desktop finds the entry, and with it the program's name and icon. The program that links
// the desktop backend provides it.
#pragma once

extern const char kApplicationId[];
