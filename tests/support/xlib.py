"""An X server's side of the program's window, read through libX11 with ctypes: finding the
window by name, its place and size, its pixels (XGetImage), its properties, and the client
messages a window manager sends (WM_DELETE_WINDOW, _NET_WM_PING). Ticks are counted as the
bursts of drawing the server reports on the window (the DAMAGE extension).
"""

import ctypes
import select

from support.pictures import BLUE, BTN_FACE, GREEN, MAGENTA, RED, WHITE, Picture
from support.waiting import wait_for

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage; the rest is only read by Xlib itself.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


class Visual(ctypes.Structure):
    _fields_ = [
        ("ext_data", ctypes.c_void_p),
        ("visualid", ctypes.c_ulong),
        ("c_class", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
        ("bits_per_rgb", ctypes.c_int),
        ("map_entries", ctypes.c_int),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("x", "y", "width", "height", "border_width", "depth")] + [
        ("visual", ctypes.POINTER(Visual)),
        ("root", ctypes.c_ulong),
        ("c_class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class XColor(ctypes.Structure):
    _fields_ = [("pixel", ctypes.c_ulong), ("red", ctypes.c_ushort), ("green", ctypes.c_ushort),
                ("blue", ctypes.c_ushort), ("flags", ctypes.c_char), ("pad", ctypes.c_char)]


# Visual classes.
STATIC_GRAY, GRAY_SCALE, STATIC_COLOR, PSEUDO_COLOR, TRUE_COLOR, DIRECT_COLOR = range(6)


def channel_value(value, mask):
    """An 8-bit channel as the nearest value a mask's bits hold, in place."""
    if not mask:
        return 0
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return (value * top + 127) // 255 << shift


def pixel_value(colour, masks):
    """The pixel that shows colour (r, g, b) nearest through a true-colour visual's masks."""
    return sum(channel_value(v, m) for v, m in zip(colour, masks))


def channel_of(pixel, mask):
    """The 8-bit channel a pixel holds in a mask's bits."""
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return ((pixel & mask) >> shift) * 255 // top


# The fields every Xlib event starts with.
EVENT_HEADER = [
    ("type", ctypes.c_int),
    ("serial", ctypes.c_ulong),
    ("send_event", ctypes.c_int),
    ("display", ctypes.c_void_p),
]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = EVENT_HEADER + [
        ("window", Window),
        ("message_type", Atom),
        ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


ZPixmap = 2
ClientMessage = 33
LSBFirst = 0

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XQueryTree.argtypes = [
    ctypes.c_void_p,
    Window,
    ctypes.POINTER(Window),
    ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.POINTER(Window)),
    ctypes.POINTER(ctypes.c_uint),
]
xlib.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XGetGeometry.argtypes = [
    ctypes.c_void_p,
    Window,
    ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_uint),
    ctypes.POINTER(ctypes.c_uint),
    ctypes.POINTER(ctypes.c_uint),
    ctypes.POINTER(ctypes.c_uint),
]
xlib.XTranslateCoordinates.argtypes = [
    ctypes.c_void_p,
    Window,
    Window,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(Window),
]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [
    ctypes.c_void_p,
    Window,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.c_uint,
    ctypes.c_uint,
    ctypes.c_ulong,
    ctypes.c_int,
]
xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
xlib.XQueryColors.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XColor), ctypes.c_int]
xlib.XStoreColors.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XColor), ctypes.c_int]
xlib.XDefaultColormap.restype = ctypes.c_ulong
xlib.XDefaultColormap.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XAllocColorCells.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.c_uint,
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.c_uint]
xlib.XInternAtom.restype = Atom
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XSendEvent.argtypes = [
    ctypes.c_void_p,
    Window,
    ctypes.c_int,
    ctypes.c_long,
    ctypes.POINTER(XEvent),
]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

xlib.XGetWindowProperty.argtypes = [
    ctypes.c_void_p,
    Window,
    Atom,
    ctypes.c_long,
    ctypes.c_long,
    ctypes.c_int,
    Atom,
    ctypes.POINTER(Atom),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_void_p),
]
xlib.XGetAtomName.restype = ctypes.c_void_p
xlib.XGetAtomName.argtypes = [ctypes.c_void_p, Atom]
xlib.XQueryExtension.argtypes = [ctypes.c_void_p, ctypes.c_char_p] + [
    ctypes.POINTER(ctypes.c_int)
] * 3

xlib.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_void_p, ctypes.c_int]
xlib.XDeleteProperty.argtypes = [ctypes.c_void_p, Window, Atom]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xlib.XMapWindow.argtypes = [ctypes.c_void_p, Window]
xlib.XUnmapWindow.argtypes = [ctypes.c_void_p, Window]
xlib.XCreateSimpleWindow.restype = Window
xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window] + [ctypes.c_int] * 2 + [
    ctypes.c_uint
] * 3 + [ctypes.c_ulong] * 2
xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]

XA_ATOM, XA_STRING, XA_RESOURCE_MANAGER = 4, 31, 23
PropModeReplace = 0
SubstructureNotifyMask = 1 << 19
ExposureMask = 1 << 15
Expose = 12

xlib.XResizeWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_uint, ctypes.c_uint]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XCreateGC.restype = ctypes.c_void_p
xlib.XCreateGC.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_void_p]
xlib.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
xlib.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
xlib.XFillRectangle.argtypes = [ctypes.c_void_p, Window, ctypes.c_void_p] + [
    ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
xlib.XGetSelectionOwner.restype = Window
xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, Atom]


class XExposeEvent(ctypes.Structure):
    _fields_ = EVENT_HEADER + [
        ("window", Window),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("count", ctypes.c_int),
    ]


# --- The DAMAGE extension --------------------------------------------------------------------


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = EVENT_HEADER + [
        ("drawable", ctypes.c_ulong),
        ("damage", ctypes.c_ulong),
        ("level", ctypes.c_int),
        ("more", ctypes.c_int),
        ("timestamp", ctypes.c_ulong),
        ("area", XRectangle),
        ("geometry", XRectangle),
    ]


class DamageEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotifyEvent), ("pad", ctypes.c_long * 24)]


XDamageReportRawRectangles = 0
XDamageNotify = 0
# Drawing less than this far apart by the X server's clock belongs to one tick.
SAME_FRAME_MS = 5

_xdamage = None


def xdamage():
    """libXdamage, loaded when first needed."""
    global _xdamage
    if _xdamage is None:
        _xdamage = ctypes.CDLL("libXdamage.so.1")
        _xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int)]
        _xdamage.XDamageCreate.restype = ctypes.c_ulong
        _xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        _xdamage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return _xdamage


# Xlib's default error handler ends the process; a window that goes away between two
# requests is an ordinary event here, and the request that failed reports it by its result.
# Set when the first display is opened.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_quiet = None


def _quiet_errors():
    global _quiet
    if _quiet is None:
        _quiet = ErrorHandler(lambda _display, _event: 0)
        xlib.XSetErrorHandler(_quiet)


class XDisplay:
    """A connection to an X server, as another client on the desktop: a window manager, a
    settings daemon, a screenshot tool."""

    def __init__(self, name):
        _quiet_errors()
        self.name = name
        self.d = xlib.XOpenDisplay(name.encode())
        if not self.d:
            raise RuntimeError(f"cannot open display {name}")
        self.root = xlib.XDefaultRootWindow(self.d)

    def close(self):
        # Once only: a test that ends the server closes its connection first, as Xlib ends a
        # client whose connection breaks.
        if self.d:
            xlib.XCloseDisplay(self.d)
            self.d = None

    def children(self, window):
        """A window's children; none once it is gone."""
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not xlib.XQueryTree(self.d, window, root, parent, children, count):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            xlib.XFree(children)
        return found

    def top_level_windows(self):
        """The root window's children."""
        return self.children(self.root)

    def windows_named(self, name, among=None):
        """The windows with this name among these (the top-level ones unless given)."""
        found = []
        for window in self.top_level_windows() if among is None else among:
            title = ctypes.c_char_p()
            if xlib.XFetchName(self.d, window, ctypes.byref(title)) and title.value:
                if title.value.decode(errors="replace") == name:
                    found.append(window)
                xlib.XFree(title)
        return found

    def geometry(self, window):
        """(left, top, width, height) of the client area, on the screen; None if it is gone."""
        root, x, y = Window(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not xlib.XGetGeometry(self.d, window, root, x, y, w, h, border, depth):
            return None
        sx, sy, child = ctypes.c_int(), ctypes.c_int(), Window()
        if not xlib.XTranslateCoordinates(self.d, window, self.root, 0, 0, sx, sy, child):
            return None
        return (sx.value, sy.value, w.value, h.value)

    def capture(self, window):
        """The client area's pixels, or None while the window is not viewable."""
        geometry = self.geometry(window)
        if geometry is None:
            return None
        _, _, width, height = geometry
        image = xlib.XGetImage(self.d, window, 0, 0, width, height, ~0 & 0xFFFFFFFF, ZPixmap)
        if not image:
            return None
        try:
            im = image.contents
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            if (im.bits_per_pixel, im.byte_order, im.red_mask, im.green_mask, im.blue_mask) == (
                    32, LSBFirst, 0xFF0000, 0xFF00, 0xFF):
                rgb = bytearray(3 * im.width * im.height)
                for y in range(im.height):
                    row = raw[y * im.bytes_per_line : y * im.bytes_per_line + 4 * im.width]
                    out = 3 * im.width * y
                    rgb[out : out + 3 * im.width : 3] = row[2::4]
                    rgb[out + 1 : out + 3 * im.width : 3] = row[1::4]
                    rgb[out + 2 : out + 3 * im.width : 3] = row[0::4]
                return Picture(im.width, im.height, bytes(rgb))
            values = self.pixel_values(im, raw)
            colours = self.colours_of(window, set(values))
            return Picture(im.width, im.height, b"".join(colours[v] for v in values))
        finally:
            xlib.XDestroyImage(image)

    @staticmethod
    def pixel_values(im, raw):
        """An image's pixel values, row after row, at any bits a pixel and byte order."""
        size = im.bits_per_pixel // 8
        if im.bits_per_pixel not in (8, 16, 24, 32):
            raise AssertionError(f"unexpected image layout: {im.bits_per_pixel} bits a pixel")
        order = "little" if im.byte_order == LSBFirst else "big"
        values = []
        for y in range(im.height):
            row = raw[y * im.bytes_per_line : y * im.bytes_per_line + size * im.width]
            if size == 1:
                values.extend(row)
            else:
                values.extend(int.from_bytes(row[i : i + size], order)
                              for i in range(0, len(row), size))
        return values

    def visual(self, window):
        """(class, (red, green, blue masks), colormap) of a window's visual."""
        attributes = XWindowAttributes()
        if not xlib.XGetWindowAttributes(self.d, window, attributes):
            raise AssertionError("the window has no attributes")
        v = attributes.visual.contents
        return v.c_class, (v.red_mask, v.green_mask, v.blue_mask), attributes.colormap

    def colours_of(self, window, values):
        """Each pixel value, decoded through the window's visual, as (r, g, b) bytes: through
        its masks, or its colormap's entries. A value that is the nearest a true-colour visual
        shows of one of the program's colours (or of the tests' magenta) is that colour."""
        kind, masks, colormap = self.visual(window)
        if kind in (TRUE_COLOR, DIRECT_COLOR):
            known = {pixel_value(c, masks): bytes(c) for c in (BTN_FACE, WHITE, RED, GREEN, BLUE, MAGENTA)}
            return {v: known.get(v) or bytes(channel_of(v, m) for m in masks) for v in values}
        cells = (XColor * len(values))()
        for cell, v in zip(cells, values):
            cell.pixel = v
        xlib.XQueryColors(self.d, colormap, cells, len(values))
        return {c.pixel: bytes((c.red >> 8, c.green >> 8, c.blue >> 8)) for c in cells}

    def fill_colormap(self, colours, rest=(30, 30, 30)):
        """Takes every free entry of the default colormap, as other programs on an 8-bit
        display do, the first ones of the colours given (r, g, b) and the rest of one colour;
        they stay taken while this connection is open."""
        colormap = xlib.XDefaultColormap(self.d, 0)
        pixels = []
        pixel = ctypes.c_ulong()
        while xlib.XAllocColorCells(self.d, colormap, False, None, 0, ctypes.byref(pixel), 1):
            pixels.append(pixel.value)
        cells = (XColor * len(pixels))()
        for i, (cell, p) in enumerate(zip(cells, pixels)):
            r, g, b = colours[i] if i < len(colours) else rest
            cell.pixel, cell.red, cell.green, cell.blue = p, r * 257, g * 257, b * 257
            cell.flags = b"\x07"  # DoRed | DoGreen | DoBlue
        xlib.XStoreColors(self.d, colormap, cells, len(pixels))
        xlib.XSync(self.d, False)
        return len(pixels)

    def atom_name(self, atom):
        name = xlib.XGetAtomName(self.d, atom)
        try:
            return ctypes.string_at(name).decode()
        finally:
            xlib.XFree(name)

    def property(self, window, name):
        """(type's name, value) of a window's property: bytes for format 8, a list of
        numbers for 16 and 32; None where the window has no such property."""
        atom = xlib.XInternAtom(self.d, name.encode(), False)
        kind, form = Atom(), ctypes.c_int()
        count, left, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if xlib.XGetWindowProperty(self.d, window, atom, 0, 1 << 20, False, 0, kind, form,
                                   count, left, data) != 0 or not kind.value:
            return None
        try:
            if form.value == 8:
                value = ctypes.string_at(data, count.value)
            else:
                item = ctypes.c_short if form.value == 16 else ctypes.c_long  # Xlib's longs
                value = list((item * count.value).from_address(data.value))
            return self.atom_name(kind.value), value
        finally:
            xlib.XFree(data)

    def has_extension(self, name):
        codes = [ctypes.c_int() for _ in range(3)]
        return bool(xlib.XQueryExtension(self.d, name.encode(), *codes))

    def extension_opcode(self, name):
        """The major opcode of an extension's requests."""
        return self.extension(name)[0]

    def extension(self, name):
        """(major opcode, first event, first error) of an extension."""
        major, event, error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        if not xlib.XQueryExtension(self.d, name.encode(), major, event, error):
            raise AssertionError(f"the server has no {name}")
        return major.value, event.value, error.value

    def set_resources(self, text):
        """Sets the X resources as a desktop does when its settings change (xrdb): the root
        window's RESOURCE_MANAGER."""
        data = text.encode()
        xlib.XChangeProperty(self.d, self.root, XA_RESOURCE_MANAGER, XA_STRING, 8,
                             PropModeReplace, data, len(data))
        xlib.XSync(self.d, False)

    def set_atoms(self, window, name, values):
        """Sets a window's property of atoms (such as _NET_WM_STATE) to the named atoms."""
        atoms = (ctypes.c_long * max(len(values), 1))(
            *[xlib.XInternAtom(self.d, v.encode(), False) for v in values])
        xlib.XChangeProperty(self.d, window, xlib.XInternAtom(self.d, name.encode(), False),
                             XA_ATOM, 32, PropModeReplace, atoms, len(values))
        xlib.XSync(self.d, False)

    def ping(self, window, timestamp):
        """Sends _NET_WM_PING to the window as a window manager does, and waits for the answer
        that the program sends to the root window: the timestamp it echoes. By then the server
        has carried out every request the program made before it answered."""
        if not getattr(self, "watching_root", False):
            xlib.XSelectInput(self.d, self.root, SubstructureNotifyMask)
            self.watching_root = True
        protocols = xlib.XInternAtom(self.d, b"WM_PROTOCOLS", False)
        ping = xlib.XInternAtom(self.d, b"_NET_WM_PING", False)
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = window
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.l[0], event.xclient.l[1], event.xclient.l[2] = ping, timestamp, window
        if not xlib.XSendEvent(self.d, window, False, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        xlib.XSync(self.d, False)

        def answer():
            while xlib.XPending(self.d):
                reply = XEvent()
                xlib.XNextEvent(self.d, ctypes.byref(reply))
                c = reply.xclient
                if (c.type == ClientMessage and c.window == self.root and c.format == 32
                        and c.message_type == protocols and c.l[0] == ping and c.l[2] == window):
                    return c.l[1]
            select.select([xlib.XConnectionNumber(self.d)], [], [], 0.05)
            return None

        return wait_for(answer, "the answer to _NET_WM_PING")

    def send_delete(self, window):
        """What a window manager sends when the user clicks the close button."""
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(self.d, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.l[0] = xlib.XInternAtom(self.d, b"WM_DELETE_WINDOW", False)
        event.xclient.l[1] = 0  # CurrentTime
        if not xlib.XSendEvent(self.d, window, False, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        xlib.XSync(self.d, False)

    def remove_resources(self):
        """Deletes the X resources, as xrdb -remove does: no RESOURCE_MANAGER at all."""
        xlib.XDeleteProperty(self.d, self.root, XA_RESOURCE_MANAGER)
        xlib.XSync(self.d, False)

    def resize(self, window, width, height):
        """Resizes a window, as a window manager does."""
        xlib.XResizeWindow(self.d, window, width, height)
        xlib.XSync(self.d, False)

    def fill(self, window, colour, left, top, width, height):
        """Paints over a window from outside, behind the program's back."""
        gc = xlib.XCreateGC(self.d, window, 0, None)
        try:
            red, green, blue = colour
            xlib.XSetForeground(self.d, gc, red << 16 | green << 8 | blue)
            xlib.XFillRectangle(self.d, window, gc, left, top, width, height)
        finally:
            xlib.XFreeGC(self.d, gc)
        xlib.XSync(self.d, False)


class Ticks:
    """The program's ticks on a window, counted as the bursts of drawing the X server reports
    on it (DAMAGE), on a connection of its own: a test spaces its looks by ticks, whatever
    the machine's load."""

    def __init__(self, display_name, window):
        self.x = XDisplay(display_name)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not xdamage().XDamageQueryExtension(self.x.d, event_base, error_base):
            self.x.close()
            raise AssertionError("the X server has no DAMAGE extension")
        self.event = event_base.value + XDamageNotify
        self.damage = xdamage().XDamageCreate(self.x.d, window, XDamageReportRawRectangles)
        xlib.XSync(self.x.d, False)
        self.times = []  # the server's time (ms) of each burst
        self.last = None

    def close(self):
        if self.x.d:
            xdamage().XDamageDestroy(self.x.d, self.damage)
            self.x.close()

    def read(self, timeout):
        """Reads what the server reported, waiting up to timeout seconds for something."""
        event = DamageEvent()
        if not xlib.XPending(self.x.d):
            select.select([xlib.XConnectionNumber(self.x.d)], [], [], timeout)
        while xlib.XPending(self.x.d):
            xlib.XNextEvent(self.x.d, ctypes.cast(ctypes.byref(event), ctypes.POINTER(XEvent)))
            if event.type == self.event:
                stamp = event.damage.timestamp
                if self.last is None or stamp - self.last >= SAME_FRAME_MS:
                    self.times.append(stamp)
                self.last = stamp

    def wait(self, count, timeout=None):
        """Waits until count more ticks have drawn on the window; their server times."""
        start = len(self.times)
        until = start + count
        wait_for(lambda: self.read(0.05) or len(self.times) >= until, f"{count} ticks",
                 timeout or max(10.0, count / 5))
        return self.times[start:until]
