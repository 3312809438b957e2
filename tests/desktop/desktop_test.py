"""The real program in a real window, on an Xvfb server of each test's own.

Usage: desktop_test.py PROGRAM [unittest arguments, e.g. DesktopTest.test_window_appears]

The X side is read through libX11 with ctypes: finding the window by name, its place and
size, its pixels (XGetImage), and the WM_DELETE_WINDOW message a window manager sends when
the user closes a window. Resizing goes through xdotool, as a user's window manager would.
"""

import ctypes
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

PROGRAM = None  # set from the command line

BTN_FACE = (240, 240, 240)
WHITE = (255, 255, 255)
RED = (255, 0, 0)
GREEN = (0, 128, 0)
BLUE = (0, 0, 255)
FIGURE_COLOURS = {RED: "red", GREEN: "green", BLUE: "blue"}

CLIENT = (450, 362)
PICTURE = (8, 8, 433, 345)  # left, top, width, height inside the client area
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

# Long enough for a loaded machine; a program that never gets there fails, it does not hang.
WAIT = 10.0


def wait_for(check, what, timeout=WAIT):
    """Calls check() until it returns something other than None or False; returns that.

    check may raise AssertionError while the state is not there yet: the last such message
    is the failure's reason when time runs out."""
    deadline = time.monotonic() + timeout
    reason = ""
    while True:
        try:
            result = check()
            if result is not None and result is not False:
                return result
        except AssertionError as e:
            reason = str(e)
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}" + (f": {reason}" if reason else ""))
        time.sleep(0.05)


# --- libX11 through ctypes -------------------------------------------------------------------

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


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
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

# Xlib's default error handler ends the process; a window that goes away between two
# requests is an ordinary event here, and the request that failed reports it by its result.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
on_x_error = ErrorHandler(lambda _display, _event: 0)
xlib.XSetErrorHandler(on_x_error)


class Picture:
    """A capture of a window's client area, as rows of (r, g, b)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i : i + 3])

    def region(self, left, top, width, height):
        """The bytes of a rectangle, clipped to the capture."""
        right, bottom = min(left + width, self.width), min(top + height, self.height)
        return b"".join(self.rgb[3 * (y * self.width + left) : 3 * (y * self.width + right)]
                        for y in range(top, bottom))

    def colours(self, left, top, width, height):
        """Each colour in a rectangle, clipped to the capture, with one place where it is."""
        found = {}
        right, bottom = min(left + width, self.width), min(top + height, self.height)
        for y in range(top, bottom):
            row = self.rgb[3 * y * self.width : 3 * (y + 1) * self.width]
            for x in range(left, right):
                found.setdefault(tuple(row[3 * x : 3 * x + 3]), (x, y))
        return found


def one_pixel_a_block(picture, scale):
    """The picture with each scale x scale block taken as one pixel; AssertionError naming the
    first block that is not of one colour."""
    width, height = picture.width // scale, picture.height // scale
    rgb = bytearray()
    for y in range(height):
        top = 3 * picture.width * y * scale
        row = picture.rgb[top : top + 3 * picture.width]
        for dy in range(1, scale):
            other = top + 3 * picture.width * dy
            if picture.rgb[other : other + 3 * picture.width] != row:
                raise AssertionError(f"row {y * scale + dy} differs from row {y * scale}")
        for x in range(width):
            pixel = row[3 * x * scale : 3 * x * scale + 3]
            if row[3 * x * scale : 3 * (x + 1) * scale] != pixel * scale:
                raise AssertionError(f"the block at ({x * scale}, {y * scale}) is not one colour")
            rgb += pixel
    return Picture(width, height, bytes(rgb))


def drawn_at_full_resolution(picture, scale):
    """True when the picture is not the layout blown up into scale x scale blocks; else an
    AssertionError."""
    try:
        one_pixel_a_block(picture, scale)
    except AssertionError:
        return True
    raise AssertionError(f"every {scale} x {scale} block is one colour: the layout was blown up, "
                         "not drawn at the display's resolution")


class XDisplay:
    def __init__(self, name):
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

    def top_level_windows(self):
        """The root window's children."""
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not xlib.XQueryTree(self.d, self.root, root, parent, children, count):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            xlib.XFree(children)
        return found

    def windows_named(self, name):
        """The top-level windows with this name (there is no window manager to reparent them)."""
        found = []
        for window in self.top_level_windows():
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
            if (im.bits_per_pixel, im.byte_order) != (32, LSBFirst) or (
                im.red_mask,
                im.green_mask,
                im.blue_mask,
            ) != (0xFF0000, 0xFF00, 0xFF):
                raise AssertionError(
                    f"unexpected image layout: {im.bits_per_pixel} bpp, order {im.byte_order}"
                )
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            rgb = bytearray(3 * im.width * im.height)
            for y in range(im.height):
                row = raw[y * im.bytes_per_line : y * im.bytes_per_line + 4 * im.width]
                out = 3 * im.width * y
                rgb[out : out + 3 * im.width : 3] = row[2::4]
                rgb[out + 1 : out + 3 * im.width : 3] = row[1::4]
                rgb[out + 2 : out + 3 * im.width : 3] = row[0::4]
            return Picture(im.width, im.height, bytes(rgb))
        finally:
            xlib.XDestroyImage(image)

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


# --- The X server and the program ------------------------------------------------------------


class Xvfb:
    """An X server on a display number it picks itself (-displayfd), local connections only."""

    def __init__(self, *arguments):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24", "-noreset", *arguments],
            pass_fds=[write_end],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        os.close(write_end)
        try:
            # The display number arrives once the server accepts connections.
            number = b""
            deadline = time.monotonic() + WAIT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not become ready")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended: " + self.process.stderr.read().decode())
                number += chunk
            self.display = ":" + number.decode().strip()
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()


X_SHM_ATTACH = 1  # MIT-SHM's request to attach a segment
X_SHM_PUT_IMAGE = 3  # MIT-SHM's put from a segment
X_MAP_WINDOW = 8
X_PUT_IMAGE = 72


class Relay:
    """A display of its own in front of an X server, reached on a local socket or over TCP: it
    passes one client's connection on to the server, both ways, and notes (seen) when the
    client sends the request with the given (major, minor) opcodes (minor None: any). With
    hold, the server's replies and events are held from that request on, as from a server that
    stopped answering. A watch (RelayWatch) is shown every request and every message of the
    server, and may hold a message back for a while; what comes after it waits behind it."""

    def __init__(self, server, request=None, hold=False, tcp=False, watch=None):
        self.request, self.hold, self.watch = request, hold, watch
        self.upstream = f"/tmp/.X11-unix/X{server.lstrip(':')}"
        self.seen = threading.Event()
        self.closing = False
        # Above the numbers the no-display tests take as free (700 to 799): a program of
        # theirs that came upon a relay would be relayed in place of this test's.
        for number in range(900, 1000):
            self.lock = f"/tmp/.X{number}-lock"
            self.path = f"/tmp/.X11-unix/X{number}"
            if os.path.exists(self.lock) or os.path.exists(self.path):
                continue
            try:
                # The lock file keeps X servers started meanwhile off the number.
                with open(self.lock, "x") as f:
                    f.write(f"{os.getpid():10d}\n")
            except FileExistsError:
                continue
            try:
                if tcp:
                    self.path = None
                    self.listener = socket.create_server(("127.0.0.1", 6000 + number))
                    self.display = f"127.0.0.1:{number}"
                else:
                    self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    self.listener.bind(self.path)
                    self.listener.listen(1)
                    self.display = f":{number}"
                break
            except OSError:
                os.unlink(self.lock)
        else:
            raise RuntimeError("no free display number for a relay")
        self.sockets = [self.listener]
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            client, _ = self.listener.accept()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sockets += [client, server]
            server.connect(self.upstream)
            requests = Requests(self.request, self.watch)
            messages = Messages()
            held = []  # (when it goes, message), in the order they came
            while not self.closing:
                timeout = 0.1
                if held:
                    timeout = min(timeout, max(0.0, held[0][0] - time.monotonic()))
                ready, _, _ = select.select([client, server], [], [], timeout)
                if client in ready:
                    data = client.recv(65536)
                    if not data:
                        return
                    if requests.feed(data):
                        self.seen.set()
                    server.sendall(data)
                if server in ready:
                    data = server.recv(65536)
                    if not data:
                        return
                    if self.watch is None:
                        if not (self.hold and self.seen.is_set()):
                            client.sendall(data)
                        continue
                    messages.order = requests.order
                    for message in messages.feed(data):
                        delay = self.watch.message(requests.order, message)
                        when = time.monotonic() + delay
                        held.append((max(when, held[-1][0]) if held else when, message))
                while held and held[0][0] <= time.monotonic():
                    _, message = held.pop(0)
                    client.sendall(message)
                    self.watch.delivered(requests.order, message)
        except OSError:
            return  # closed under it
        finally:
            # Either side's end is the other's: the server frees the client's window.
            for s in self.sockets[1:]:
                s.close()

    def stop(self):
        self.closing = True
        for s in self.sockets:
            s.close()
        self.thread.join(5)
        for path in (self.path, self.lock):
            if path and os.path.exists(path):
                os.unlink(path)


class RelayWatch:
    """What a relay shows a test: each request of the client, each message of the server (and
    how many seconds to hold it back), and each message once it was passed on. The data are
    whole requests and messages, in the connection's byte order ("<" or ">")."""

    def request(self, order, major, minor, data):
        pass

    def message(self, order, data):
        return 0.0

    def delivered(self, order, data):
        pass


class Requests:
    """The X protocol from the client's side, read as it arrives: the connection's set-up,
    then requests, each told by its opcodes and its length."""

    def __init__(self, request, watch=None):
        self.request, self.watch = request, watch
        self.data = b""
        self.order = None
        self.seen = False

    def feed(self, data):
        """True once the watched request has come (its first bytes are enough)."""
        self.data += data
        if self.order is None:
            if len(self.data) < 12:
                return self.seen
            order = "<" if self.data[0:1] == b"l" else ">"
            name, auth = struct.unpack_from(order + "HH", self.data, 6)
            size = 12 + (name + 3) // 4 * 4 + (auth + 3) // 4 * 4
            if len(self.data) < size:
                return self.seen
            self.order = order
            self.data = self.data[size:]
        while len(self.data) >= 4:
            major, minor, length = struct.unpack_from(self.order + "BBH", self.data)
            if length == 0:  # BIG-REQUESTS: the length follows
                if len(self.data) < 8:
                    break
                (length,) = struct.unpack_from(self.order + "I", self.data, 4)
            if self.request and major == self.request[0] and self.request[1] in (None, minor):
                self.seen = True
            if len(self.data) < 4 * length:
                break
            if self.watch:
                self.watch.request(self.order, major, minor, self.data[: 4 * length])
            self.data = self.data[4 * length :]
        return self.seen


class Messages:
    """The X protocol from the server's side: the answer to the connection's set-up, then
    replies, errors and events, each whole."""

    def __init__(self):
        self.data = b""
        self.order = "<"
        self.setup = True

    def feed(self, data):
        """The messages completed by data."""
        self.data += data
        found = []
        while True:
            if self.setup:
                if len(self.data) < 8:
                    break
                (extra,) = struct.unpack_from(self.order + "H", self.data, 6)
                size = 8 + 4 * extra
            else:
                if len(self.data) < 32:
                    break
                size = 32
                if self.data[0] in (1, 35):  # a reply, or an event of the Generic Event Extension
                    (extra,) = struct.unpack_from(self.order + "I", self.data, 4)
                    size += 4 * extra
            if len(self.data) < size:
                break
            found.append(self.data[:size])
            self.data = self.data[size:]
            self.setup = False
        return found


class SegmentWatch(RelayWatch):
    """Holds each MIT-SHM completion event back for a while, and notes every put from a
    segment that the program sends after asking for a completion and before it was given it:
    the program then wrote into memory that the server may still have been reading."""

    def __init__(self, opcode, completion, hold=0.05):
        self.opcode, self.completion, self.hold = opcode, completion, hold
        self.busy = set()  # segments with a completion not yet given to the program
        self.puts = self.completions = 0
        self.early = []  # (put number, segment)

    def request(self, order, major, minor, data):
        if (major, minor) != (self.opcode, X_SHM_PUT_IMAGE):
            return
        fields = struct.unpack_from(order + "BBHIIHHHHHHhhBBBBII", data)
        send_event, segment = fields[15], fields[17]
        self.puts += 1
        if segment in self.busy:
            self.early.append((self.puts, segment))
        if send_event:
            self.busy.add(segment)

    def message(self, order, data):
        return self.hold if data[0] & 0x7F == self.completion else 0.0

    def delivered(self, order, data):
        if data[0] & 0x7F == self.completion:
            (segment,) = struct.unpack_from(order + "I", data, 12)
            self.busy.discard(segment)
            self.completions += 1


class PutWatch(RelayWatch):
    """Counts the puts of pixels to the server, from shared memory or in the requests."""

    def __init__(self, shm_opcode):
        self.shm_opcode = shm_opcode
        self.puts = 0

    def request(self, order, major, minor, data):
        if major == X_PUT_IMAGE or (major, minor) == (self.shm_opcode, X_SHM_PUT_IMAGE):
            self.puts += 1


def program_env(display, **extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GDK_SCALE")}
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    env.update(extra)
    return env


def default_signals():
    # A child of a non-interactive shell may have SIGINT ignored, and ignored signals stay
    # ignored across exec: start the program as a terminal would.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def start_program(display, **env):
    return subprocess.Popen(
        [PROGRAM],
        env=program_env(display, **env),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=default_signals,
    )


def stop_program(process):
    if process.poll() is None:
        process.kill()
    process.communicate()


def has_socket(pid):
    """True once the process has a socket open: it is connecting to its display."""
    fds = f"/proc/{pid}/fd"
    try:
        return any(os.readlink(os.path.join(fds, fd)).startswith("socket:") for fd in os.listdir(fds))
    except OSError:
        return False


def finish(process, timeout=WAIT):
    """Waits for the program to end: (exit code, stdout, stderr)."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise AssertionError(f"the program did not end within {timeout} s")
    return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")


# What the watched program (destroy_watch.cpp) writes once FormDestroy has run.
FORM_DESTROYED = "FormDestroy freed 15 of 15 figures\n"


# --- What the window must show ---------------------------------------------------------------


def device(c, scale):
    """Where the layout's coordinate c lands on a display of scale (numerator, denominator):
    round(c x scale), halves up."""
    numerator, denominator = scale
    return (2 * c * numerator + denominator) // (2 * denominator)


def picture_rect(scale=(1, 1)):
    """The picture area (left, top, width, height) on a display of the given scale."""
    left, top, width, height = PICTURE
    x, y = device(left, scale), device(top, scale)
    return (x, y, device(left + width, scale) - x, device(top + height, scale) - y)


def check_layout(picture, require_every_colour, scale=(1, 1)):
    """The form's colour around the picture area, and in the picture area only white and the
    figures' colours. Raises AssertionError naming the first thing that is wrong."""
    left, top, width, height = area = picture_rect(scale)
    outside = {}
    for band in (
        (0, 0, picture.width, top),
        (0, top, left, picture.height - top),
        (left + width, top, picture.width - left - width, picture.height - top),
        (left, top + height, width, picture.height - top - height),
    ):
        if band[2] > 0 and band[3] > 0:
            outside.update(picture.colours(*band))
    for colour, (x, y) in outside.items():
        if colour != BTN_FACE:
            raise AssertionError(f"pixel ({x}, {y}) outside the picture area is {colour}")
    inside = picture.colours(*area)
    for colour, (x, y) in inside.items():
        if colour != WHITE and colour not in FIGURE_COLOURS:
            raise AssertionError(f"pixel ({x}, {y}) in the picture area is {colour}")
    if WHITE not in inside:
        raise AssertionError("the picture area has no white")
    shown = [name for colour, name in FIGURE_COLOURS.items() if colour in inside]
    if not shown or (require_every_colour and len(shown) < len(FIGURE_COLOURS)):
        raise AssertionError(f"the picture area shows figures in {shown or 'no colour'}")
    return True


def picture_area(picture):
    return picture.region(*PICTURE)


def desktop_resources(dpi):
    """The X resources a desktop sets for its scaling, Xft.dpi among its other settings."""
    return (f"Xcursor.size:\t24\nXcursor.theme:\tAdwaita\nXft.antialias:\t1\nXft.dpi:\t{dpi}\n"
            "Xft.hinting:\t1\nXft.hintstyle:\thintslight\nXft.rgba:\trgb\n")


def only(picture, colour):
    """The picture with every pixel of another colour made white."""
    pixel, white = bytes(colour), bytes(WHITE)
    rgb = b"".join(pixel if picture.rgb[i : i + 3] == pixel else white
                   for i in range(0, len(picture.rgb), 3))
    return Picture(picture.width, picture.height, rgb)


def stale_pixels(pictures, area):
    """The pixels of the area that show the same figure colour in every picture. Each figure
    moves at least a pixel a tick, so over many ticks none of its pixels stays where it was:
    what does is left behind (a trail, or a picture of another scale)."""
    left, top, width, height = area
    white = bytes(WHITE)
    found = []
    for y in range(top, top + height):
        rows = [p.rgb[3 * (y * p.width + left) : 3 * (y * p.width + left + width)]
                for p in pictures]
        first, others = rows[0], rows[1:]
        for x in range(width):
            pixel = first[3 * x : 3 * x + 3]
            if pixel != white and all(row[3 * x : 3 * x + 3] == pixel for row in others):
                found.append((left + x, y))
    return found


def outline_widths(picture, colour, area):
    """How often each width of the figures' outlines in one colour shows: the runs of that
    colour, across (the upright sides) and down (the level ones), with white at both ends."""
    left, top, width, height = area
    widths = {}

    def runs(pixels):
        run, before = 0, None
        for pixel in pixels:
            if pixel == colour:
                run += 1
                continue
            if run and before == WHITE and pixel == WHITE:
                widths[run] = widths.get(run, 0) + 1
            run, before = 0, pixel

    for y in range(top, top + height):
        runs(picture.at(x, y) for x in range(left, left + width))
    for x in range(left, left + width):
        runs(picture.at(x, y) for y in range(top, top + height))
    return widths


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.x = XDisplay(self.xvfb.display)
        self.addCleanup(self.x.close)

    def start(self, **env):
        """Starts the program and waits for its window: (process, window)."""
        process = start_program(self.xvfb.display, **env)
        self.addCleanup(stop_program, process)

        def window():
            if process.poll() is not None:
                raise AssertionError(f"the program ended with {process.returncode}")
            found = self.x.windows_named("Formatanc")
            self.assertLessEqual(len(found), 1, "more than one window named Formatanc")
            return found[0] if found else None

        return process, wait_for(window, 'a window named "Formatanc"')

    def shows_figures(self, window, require_every_colour=True):
        """Waits until the window shows the figures on their picture area; that capture."""

        def layout():
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            check_layout(picture, require_every_colour)
            return picture

        return wait_for(layout, "the figures on the picture area")

    def moves(self, window, before):
        """Waits until the picture area differs from the capture before."""
        time.sleep(0.3)

        def changed():
            picture = self.x.capture(window)
            return picture is not None and picture_area(picture) != picture_area(before)

        wait_for(changed, "the figures to move")

    def test_window_appears(self):
        _, window = self.start()
        self.assertEqual(self.x.geometry(window), (0, 0) + CLIENT)
        self.shows_figures(window)

    def test_figures_move(self):
        _, window = self.start()
        first = self.shows_figures(window)
        self.moves(window, first)
        # Still only the figures on white after moving: erasing leaves nothing behind.
        self.shows_figures(window)

    def test_close_by_window_manager(self):
        process, window = self.start()
        self.shows_figures(window)
        self.x.send_delete(window)
        code, out, err = finish(process)
        self.assertEqual((code, out, err), (0, "", ""))

    def test_signals(self):
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                process, window = self.start()
                self.shows_figures(window)
                process.send_signal(number)
                code, out, err = finish(process)
                self.assertEqual((code, out, err), (0, "", ""))
                wait_for(lambda: not self.x.windows_named("Formatanc"), "the window to go")

    def test_window_manners(self):
        process, window = self.start()
        self.shows_figures(window)
        p = lambda name: self.x.property(window, name)  # noqa: E731
        self.assertEqual(p("WM_NAME"), ("STRING", b"Formatanc"))
        self.assertEqual(p("_NET_WM_NAME"), ("UTF8_STRING", b"Formatanc"))
        # The window's class (and instance) is the desktop entry's id, and the entry names it
        # as its StartupWMClass, by which task bars match the window to the entry.
        self.assertEqual(entry_value("StartupWMClass"), DESKTOP_ID)
        self.assertEqual(p("WM_CLASS"), ("STRING", f"{DESKTOP_ID}\0{DESKTOP_ID}\0".encode()))
        self.assertEqual(p("_NET_WM_PID"), ("CARDINAL", [process.pid]))
        self.assertEqual(p("WM_CLIENT_MACHINE"), ("STRING", os.uname().nodename.encode()))
        kind, protocols = p("WM_PROTOCOLS")
        self.assertIn("WM_DELETE_WINDOW", [self.x.atom_name(a) for a in protocols])
        # WM_NORMAL_HINTS: flags, then x, y, width, height; the position (0, 0) is asked for
        # (USPosition or PPosition), so a window manager does not place the window itself.
        kind, hints = p("WM_NORMAL_HINTS")
        us_position, p_position = 1, 4
        self.assertTrue(hints[0] & (us_position | p_position), hex(hints[0]))
        self.assertEqual(hints[1:3], [0, 0])
        # The icon: 64 x 64, each pixel 0xAARRGGBB from the built-in icon's RGBA bytes.
        kind, icon = p("_NET_WM_ICON")
        with open(ICON, "rb") as f:
            rgba = f.read()
        self.assertEqual((kind, icon[:2]), ("CARDINAL", [64, 64]))
        expected = [a << 24 | r << 16 | g << 8 | b
                    for r, g, b, a in zip(rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4])]
        self.assertEqual([v & 0xFFFFFFFF for v in icon[2:]], expected)

    def test_scale_from_gdk_scale(self):
        # At scale 2 the window is twice the layout's size, and the figures are drawn at the
        # display's resolution: their outlines are not made of 2 x 2 blocks. GDK_SCALE wins
        # over the desktop's Xft.dpi, at the start and when the desktop changes it.
        self.x.set_resources(desktop_resources(144))
        _, window = self.start(GDK_SCALE="2")
        self.assertEqual(self.x.geometry(window), (0, 0, 2 * CLIENT[0], 2 * CLIENT[1]))

        def sharp():
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            check_layout(picture, require_every_colour=True, scale=(2, 1))
            return drawn_at_full_resolution(picture, 2)

        wait_for(sharp, "the layout at scale 2, drawn at the display's resolution")
        self.x.set_resources(desktop_resources(120))
        self.x.ping(window, 1)  # answered after the change was seen
        self.assertEqual(self.x.geometry(window), (0, 0, 2 * CLIENT[0], 2 * CLIENT[1]))

    def pictures_over(self, window, pauses):
        """Captures of the window after each pause, in seconds."""
        pictures = []
        for pause in pauses:
            time.sleep(pause)
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            pictures.append(picture)
        return pictures

    def assert_no_trail(self, pictures, scale):
        """No pixel of the picture area keeps a figure's colour through the pictures."""
        stale = stale_pixels(pictures, picture_rect(scale))
        self.assertEqual(stale[:10], [], f"{len(stale)} pixels keep their colour throughout")

    def shows_figures_at(self, window, scale):
        def layout():
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            check_layout(picture, require_every_colour=True, scale=scale)
            return picture

        return wait_for(layout, f"the figures at scale {scale[0]}/{scale[1]}")

    def test_scale_from_xft_dpi(self):
        # A desktop at 150 % and at 200 % (Xft.dpi 144, 192): the window is the layout's size
        # at that scale, the picture area where the scale puts it, and the figures are drawn
        # at the display's resolution with a pen round(2 x scale) wide; erasing leaves no trail
        # at that resolution either, over some 300 ticks.
        cases = (
            (144, (3, 2), (675, 543), (12, 12, 662, 530), 3),
            (192, (2, 1), (900, 724), (16, 16, 882, 706), 4),
        )
        for dpi, scale, client, (left, top, right, bottom), pen in cases:
            with self.subTest(dpi=dpi):
                self.x.set_resources(desktop_resources(dpi))
                process, window = self.start()
                self.assertEqual(self.x.geometry(window), (0, 0) + client)
                self.assertEqual(picture_rect(scale), (left, top, right - left, bottom - top))
                picture = self.shows_figures_at(window, scale)
                widths = outline_widths(picture, GREEN, picture_rect(scale))
                self.assertEqual(max(widths, key=widths.get), pen,
                                 f"the rectangles' outlines, width: times seen: {widths}")
                if scale[1] == 1:  # a circle's outline is not made of blocks either
                    drawn_at_full_resolution(only(picture, RED), scale[0])
                pictures = self.pictures_over(window, (0, 1.3, 1.1, 1.4, 1.2, 1.0))
                self.assert_no_trail(pictures, scale)
                process.send_signal(signal.SIGTERM)
                self.assertEqual(finish(process), (0, "", ""))
                wait_for(lambda: not self.x.windows_named("Formatanc"), "the window to go")

    def test_scale_change_while_running(self):
        # The desktop's scaling changed while the program runs: the window keeps its size in
        # the layout's pixels at the new scale, and the picture is drawn again at it, with
        # nothing of the old scale's pixels left and the figures moving on.
        self.x.set_resources(desktop_resources(96))
        _, window = self.start()
        self.shows_figures(window)
        for dpi, scale, client in ((144, (3, 2), (675, 543)), (192, (2, 1), (900, 724)),
                                   (96, (1, 1), CLIENT)):
            with self.subTest(dpi=dpi):
                self.x.set_resources(desktop_resources(dpi))
                wait_for(lambda: self.x.geometry(window) == (0, 0) + client,
                         f"the window to become {client[0]}x{client[1]}")
                self.shows_figures_at(window, scale)
                pictures = self.pictures_over(window, (0, 0.7, 0.6, 0.8, 0.7))
                for picture in pictures:
                    check_layout(picture, require_every_colour=False, scale=scale)
                self.assert_no_trail(pictures, scale)
                area = picture_rect(scale)
                self.assertNotEqual(pictures[0].region(*area), pictures[-1].region(*area),
                                    "the figures do not move")

    def test_exposed_area_painted_again(self):
        # A black window of another program covers the form's left part, its margin among it,
        # and goes: the server keeps no copy of what it covered and asks for it again
        # (Expose). No figure ever draws on the margin, so only painting it again clears it.
        _, window = self.start()
        self.shows_figures(window)
        cover = xlib.XCreateSimpleWindow(self.x.d, self.x.root, 0, 0, 100, 300, 0, 0, 0)
        self.addCleanup(xlib.XDestroyWindow, self.x.d, cover)
        xlib.XMapWindow(self.x.d, cover)
        xlib.XSync(self.x.d, False)
        xlib.XUnmapWindow(self.x.d, cover)
        xlib.XSync(self.x.d, False)
        self.shows_figures(window, require_every_colour=False)

    def test_answers_ping(self):
        # A window manager asks whether the program still answers (and offers to end one that
        # does not): the answer goes to the root window, with the timestamp asked with.
        _, window = self.start()
        self.shows_figures(window)
        for timestamp in (1, 0x7FFFFFFF, 0):
            with self.subTest(timestamp=timestamp):
                self.assertEqual(self.x.ping(window, timestamp), timestamp)

    def test_resize_keeps_the_picture_area(self):
        _, window = self.start()
        self.shows_figures(window)
        # Larger and then smaller than designed: the picture area neither moves nor scales,
        # the form's colour fills the rest, and the figures keep moving.
        for width, height in ((700, 500), (300, 200)):
            with self.subTest(size=(width, height)):
                subprocess.run(
                    ["xdotool", "windowsize", str(window), str(width), str(height)],
                    env=program_env(self.xvfb.display),
                    check=True,
                    timeout=WAIT,
                )
                wait_for(
                    lambda: self.x.geometry(window) == (0, 0, width, height),
                    f"the window to become {width}x{height}",
                )
                picture = self.shows_figures(window, require_every_colour=False)
                self.moves(window, picture)


class NoSharedMemoryTest(DesktopTest):
    """A display without MIT-SHM, as a remote one: the pixels go in the requests."""

    def setUp(self):
        self.xvfb = Xvfb("-extension", "MIT-SHM")
        self.addCleanup(self.xvfb.stop)
        self.x = XDisplay(self.xvfb.display)
        self.addCleanup(self.x.close)

    def test_figures_without_shared_memory(self):
        self.assertFalse(self.x.has_extension("MIT-SHM"), "the server still offers MIT-SHM")
        _, window = self.start()
        self.assertEqual(self.x.geometry(window), (0, 0) + CLIENT)
        self.moves(window, self.shows_figures(window))
        self.shows_figures(window)
        # A new size gets a new image.
        subprocess.run(["xdotool", "windowsize", str(window), "600", "400"],
                       env=program_env(self.xvfb.display), check=True, timeout=WAIT)
        wait_for(lambda: self.x.geometry(window) == (0, 0, 600, 400), "the window to grow")
        self.moves(window, self.shows_figures(window, require_every_colour=False))


def check_lost(test, result, display):
    """The end of a program whose display went away: exit code 1, FormDestroy reported on
    stdout by the watched program, and one line on stderr after the program's name."""
    code, out, err = result
    test.assertEqual((code, out), (1, FORM_DESTROYED), err)
    name = os.path.basename(PROGRAM)
    test.assertEqual(err, f"{name}: lost the connection to the display {display}\n")


class DestroyTest(unittest.TestCase):
    """Run with the watched program (destroy_watch.cpp), which reports FormDestroy."""

    setUp = DesktopTest.setUp
    start = DesktopTest.start
    shows_figures = DesktopTest.shows_figures

    def test_every_stop_runs_form_destroy(self):
        stops = {
            "SIGINT": lambda process, _: process.send_signal(signal.SIGINT),
            "SIGTERM": lambda process, _: process.send_signal(signal.SIGTERM),
            "SIGHUP": lambda process, _: process.send_signal(signal.SIGHUP),
            "close button": lambda _, window: self.x.send_delete(window),
        }
        for name, stop in stops.items():
            with self.subTest(stop=name):
                process, window = self.start()
                self.shows_figures(window)
                stop(process, window)
                self.assertEqual(finish(process), (0, FORM_DESTROYED, ""))

    def test_lost_display_runs_form_destroy(self):
        process, window = self.start()
        self.shows_figures(window)
        self.x.close()
        self.xvfb.process.kill()
        check_lost(self, finish(process), self.xvfb.display)


class TcpDisplayTest(unittest.TestCase):
    """The server reached through a relay, on a local socket or over TCP: shared memory only
    where the server and the program are known to share a machine, on the local socket."""

    setUp = DesktopTest.setUp
    start = DesktopTest.start
    shows_figures = DesktopTest.shows_figures
    moves = DesktopTest.moves

    def test_shared_memory_only_on_a_local_connection(self):
        attach = (self.x.extension_opcode("MIT-SHM"), X_SHM_ATTACH)
        for tcp, attaches in ((False, True), (True, False)):
            with self.subTest(tcp=tcp):
                relay = Relay(self.xvfb.display, attach, tcp=tcp)
                self.addCleanup(relay.stop)
                process, window = self.start(DISPLAY=relay.display)
                self.moves(window, self.shows_figures(window))
                self.assertEqual(relay.seen.is_set(), attaches, "a segment attach was asked for")
                process.send_signal(signal.SIGTERM)
                self.assertEqual(finish(process), (0, "", ""))
                wait_for(lambda: not self.x.windows_named("Formatanc"), "the window to go")


class RelayTest(unittest.TestCase):
    """The program behind a relay (Relay) that watches what it sends and can hold back what the
    server answers: when its pictures go, seen from outside."""

    setUp = DesktopTest.setUp
    start = DesktopTest.start
    shows_figures = DesktopTest.shows_figures

    def relay(self, **arguments):
        relay = Relay(self.xvfb.display, **arguments)
        self.addCleanup(relay.stop)
        return relay

    def stop(self, process):
        process.send_signal(signal.SIGTERM)
        self.assertEqual(finish(process), (0, "", ""))

    def test_first_picture_goes_with_the_map(self):
        # Where no window manager redirects the map, the server maps the window as it reads
        # the request: the first picture goes right behind it, without waiting for an answer.
        # The relay holds every answer from the map on, and the picture is shown all the same.
        relay = self.relay(request=(X_MAP_WINDOW, None), hold=True)
        process, window = self.start(DISPLAY=relay.display)
        wait_for(relay.seen.is_set, "the window to be mapped")
        self.shows_figures(window)
        self.stop(process)

    def test_no_put_into_a_segment_the_server_still_reads(self):
        # The server reads a shared-memory put when it gets to it, and says so with a completion
        # event; the relay gives each one to the program 50 ms late. The program must not draw
        # into the segment, and so not put from it, until it has been given the completion.
        opcode, first_event, _ = self.x.extension("MIT-SHM")
        watch = SegmentWatch(opcode, first_event)
        relay = self.relay(watch=watch)
        process, window = self.start(DISPLAY=relay.display)
        self.shows_figures(window)
        wait_for(lambda: watch.completions >= 30, "30 frames completed", timeout=3 * WAIT)
        self.assertEqual(watch.early[:5], [], "puts from a segment before its completion came")
        self.shows_figures(window)
        self.stop(process)

    def test_nothing_presented_while_hidden(self):
        # A window unmapped, or minimised by a window manager that keeps it mapped and marks it
        # hidden: no picture is sent while it cannot be seen, and it is painted again when it
        # is shown. Each _NET_WM_PING answered tells that the program has seen what came before.
        watch = PutWatch(self.x.extension_opcode("MIT-SHM"))
        relay = self.relay(watch=watch)
        process, window = self.start(DISPLAY=relay.display)
        self.shows_figures(window)
        ways = {
            "unmapped": (lambda: xlib.XUnmapWindow(self.x.d, window),
                         lambda: xlib.XMapWindow(self.x.d, window)),
            "hidden": (lambda: self.x.set_atoms(window, "_NET_WM_STATE", ["_NET_WM_STATE_HIDDEN"]),
                       lambda: self.x.set_atoms(window, "_NET_WM_STATE", [])),
        }
        for stamp, (name, (hide, show)) in enumerate(ways.items()):
            with self.subTest(name):
                hide()
                xlib.XSync(self.x.d, False)
                self.x.ping(window, 2 * stamp)
                before = watch.puts
                time.sleep(0.5)  # some 25 ticks
                self.x.ping(window, 2 * stamp + 1)
                self.assertEqual(watch.puts, before, "pictures were sent while it was hidden")
                show()
                xlib.XSync(self.x.d, False)
                self.shows_figures(window)
                self.assertGreater(watch.puts, before)
        self.stop(process)


class NoDisplayTest(unittest.TestCase):
    def run_without(self, display):
        process = subprocess.Popen(
            [PROGRAM],
            env=program_env(display),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        return finish(process)

    def test_no_display(self):
        # A display number with neither a server's lock file nor its socket.
        free = next(
            n
            for n in range(700, 800)
            if not os.path.exists(f"/tmp/.X{n}-lock")
            and not os.path.exists(f"/tmp/.X11-unix/X{n}")
        )
        for case, display in (("DISPLAY unset", None), ("no server there", f":{free}")):
            with self.subTest(case):
                code, out, err = self.run_without(display)
                self.assertEqual(code, 1, err)
                self.assertEqual(out, "")
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(err.endswith("\n") and lines[0].strip(), err)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
