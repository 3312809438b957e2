"""The program's desktop entry and icons, as packaging/ installs them."""

import os

PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging")
# The built-in window icon's pixels, 64 x 64 in RGBA bytes.
ICON = os.path.join(PACKAGING, "icons", "formatanc-64.rgba")
# The desktop entry, and its id (its file's name less ".desktop"): the program's windows carry
# that id as their X11 class and Wayland app_id, by which desktops match them to the entry.
(DESKTOP_ENTRY,) = [os.path.join(PACKAGING, name) for name in os.listdir(PACKAGING)
                    if name.endswith(".desktop")]
DESKTOP_ID = os.path.basename(DESKTOP_ENTRY)[: -len(".desktop")]


def entry_value(key):
    """The value of key in the desktop entry's [Desktop Entry] group, or None."""
    with open(DESKTOP_ENTRY) as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    return None
