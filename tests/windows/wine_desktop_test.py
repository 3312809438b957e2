"""The Windows program in a real window: formatanc.exe under Wine, on an Xvfb server.

Usage: wine_desktop_test.py PROGRAM.exe [unittest arguments, e.g. WineDesktopTest.test_ticks]

The X side is the Linux desktop tests' (tests/desktop/desktop_test.py): the window is found
by its name, measured and captured through libX11 from outside, and closed with the
WM_DELETE_WINDOW message a window manager sends. Ticks are counted from outside too, as the
bursts of drawing the X server reports on the window (the DAMAGE extension).

NoDisplayTest runs in the prefix ctest makes for the headless tests, with no display at all.

Wine's processes belong to WineDesktopTest: a prefix of its own in a temporary folder, made once for
all the tests here with the test's X server as its display, and its wineserver ended (and the
prefix removed) at the end.
"""

import ctypes
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop_test as dt  # noqa: E402

PROGRAM = None  # set from the command line

# The program ticks every 20 ms: 50 a second.
TICKS_PER_SECOND = (45.0, 55.0)
MEASURE_SECONDS = 3.0
# Drawing less than this far apart by the X server's clock belongs to one tick.
SAME_FRAME_MS = 5

# The most a frame's border and caption take at 96 dots an inch: the client area lies at most
# this far from the window's top-left corner.
FRAME = (16, 48)

# Wine takes longer than a native program to start, the first time in a prefix above all.
START_WAIT = 60.0


def wine_loader():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise AssertionError("Wine is not installed: scripts/setup-deps tests installs it")


def wineserver():
    for candidate in ("/usr/lib/wine/wineserver64", shutil.which("wineserver")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise AssertionError("wineserver is not installed: scripts/setup-deps tests installs it")


# --- The DAMAGE extension through ctypes -------------------------------------------------------


class XRectangle(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
    ]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("drawable", ctypes.c_ulong),
        ("damage", ctypes.c_ulong),
        ("level", ctypes.c_int),
        ("more", ctypes.c_int),
        ("timestamp", ctypes.c_ulong),
        ("area", XRectangle),
        ("geometry", XRectangle),
    ]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotifyEvent), ("pad", ctypes.c_long * 24)]


XDamageReportRawRectangles = 0
XDamageNotify = 0

xdamage = ctypes.CDLL("libXdamage.so.1")
xdamage.XDamageQueryExtension.argtypes = [
    ctypes.c_void_p,
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int),
]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib = dt.xlib
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]


def frame_times(display, window, seconds):
    """The X server's times (ms) of the bursts of drawing on the window during `seconds`."""
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not xdamage.XDamageQueryExtension(display.d, event_base, error_base):
        raise AssertionError("the X server has no DAMAGE extension")
    damage = xdamage.XDamageCreate(display.d, window, XDamageReportRawRectangles)
    xlib.XSync(display.d, False)
    stamps = []
    try:
        fd = xlib.XConnectionNumber(display.d)
        end = time.monotonic() + seconds
        event = Event()
        while True:
            while xlib.XPending(display.d):
                xlib.XNextEvent(display.d, ctypes.byref(event))
                if event.type == event_base.value + XDamageNotify:
                    stamps.append(event.damage.timestamp)
            left = end - time.monotonic()
            if left <= 0:
                break
            select.select([fd], [], [], left)
    finally:
        xdamage.XDamageDestroy(display.d, damage)
        xlib.XSync(display.d, False)
    frames = []
    for stamp in stamps:
        if not frames or stamp - frames[-1][-1] >= SAME_FRAME_MS:
            frames.append([stamp])
        else:
            frames[-1].append(stamp)
    return [burst[0] for burst in frames]


def rate_of(frames):
    """Frames a second, from their times in ms."""
    if len(frames) < 3:
        raise AssertionError(f"{len(frames)} frames drawn")
    return (len(frames) - 1) * 1000.0 / (frames[-1] - frames[0])


# --- Wine -----------------------------------------------------------------------------------


class Wine:
    """A prefix of its own in a temporary folder, on the given X display."""

    def __init__(self, display):
        self.folder = tempfile.mkdtemp(prefix="formatanc-wine-")
        self.env = dict(dt.program_env(display))
        self.env.update(
            WINEPREFIX=os.path.join(self.folder, "prefix"),
            WINEDEBUG="-all",
            # No prompts to install Mono or Gecko.
            WINEDLLOVERRIDES="mscoree,mshtml=",
        )
        self.loader = wine_loader()
        try:
            subprocess.run(
                [self.loader, "wineboot", "-i"],
                env=self.env,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE,
                timeout=300,
                check=True,
            )
        except BaseException:
            self.stop()
            raise

    def start(self, program):
        return subprocess.Popen(
            [self.loader, program],
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )

    def set_dpi(self, dpi):
        """The display density Wine gives the programs started from now on."""
        self.set_value(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(dpi))

    def set_managed(self, managed):
        """Whether the window manager frames the windows of programs started from now on
        (by default), or Wine draws the frame itself and moves and sizes windows in a modal
        loop of its own, as Windows does."""
        self.set_value(r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ",
                       "Y" if managed else "N")

    def set_value(self, key, name, kind, data):
        subprocess.run(
            [self.loader, "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"],
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            timeout=60,
            check=True,
        )

    def stop(self):
        """Ends every process of the prefix, waits for its wineserver and removes the prefix."""
        server = wineserver()
        subprocess.run([server, "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run([server, "-w"], env=self.env, timeout=60)
        shutil.rmtree(self.folder, ignore_errors=True)


class WineDesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = dt.Xvfb()
        try:
            cls.wine = Wine(cls.xvfb.display)
        except BaseException:
            cls.xvfb.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.wine.stop()
        cls.xvfb.stop()

    def setUp(self):
        self.x = dt.XDisplay(self.xvfb.display)
        self.addCleanup(self.x.close)

    def start(self):
        """Starts the program and waits for its window: (process, window)."""
        process = self.wine.start(PROGRAM)
        self.addCleanup(dt.stop_program, process)

        def window():
            if process.poll() is not None:
                raise AssertionError(f"the program ended with {process.returncode}")
            found = self.x.windows_named("Formatanc")
            self.assertLessEqual(len(found), 1, "more than one window named Formatanc")
            return found[0] if found else None

        return process, dt.wait_for(window, 'a window named "Formatanc"', START_WAIT)

    def client_area(self, window, size):
        """Waits until the client area has this size (the X window exists, unmapped, before
        the program sizes it for the display's density); its geometry then."""

        def sized():
            geometry = self.x.geometry(window)
            self.assertIsNotNone(geometry, "the window went away")
            self.assertEqual(geometry[2:], size)
            return geometry

        return dt.wait_for(sized, f"a client area of {size[0]}x{size[1]}")

    def shows_figures(self, window, require_every_colour=True):
        def layout():
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            dt.check_layout(picture, require_every_colour)
            return picture

        return dt.wait_for(layout, "the figures on the picture area")

    def test_window_shows_moving_figures(self):
        _, window = self.start()
        # Wine makes the client area the X window, inside the frame it leaves to the window
        # manager; with none, the frame stays where the program put it, at the top-left.
        left, top, width, height = self.client_area(window, dt.CLIENT)
        self.assertTrue(0 <= left <= FRAME[0] and 0 <= top <= FRAME[1], (left, top))
        first = self.shows_figures(window)
        time.sleep(0.3)
        dt.wait_for(
            lambda: dt.picture_area(self.x.capture(window)) != dt.picture_area(first),
            "the figures to move",
        )
        # Still only the figures on white after moving: erasing leaves nothing behind.
        self.shows_figures(window)

    def test_ticks_per_second(self):
        _, window = self.start()
        self.shows_figures(window)
        rate = rate_of(frame_times(self.x, window, MEASURE_SECONDS))
        print(f"\nticks per second under Wine: {rate:.1f}", file=sys.stderr)
        low, high = TICKS_PER_SECOND
        self.assertTrue(low <= rate <= high, f"{rate:.1f} ticks a second")

    def test_resize_keeps_the_picture_area(self):
        _, window = self.start()
        self.shows_figures(window)
        left, top, _, _ = self.x.geometry(window)
        # Larger and then smaller than designed: the picture area neither moves nor scales,
        # the form's colour fills the rest, and the figures keep moving.
        for width, height in ((700, 500), (300, 200)):
            with self.subTest(size=(width, height)):
                subprocess.run(
                    ["xdotool", "windowsize", str(window), str(width), str(height)],
                    env=dt.program_env(self.xvfb.display),
                    check=True,
                    timeout=dt.WAIT,
                )
                dt.wait_for(
                    lambda: self.x.geometry(window) == (left, top, width, height),
                    f"the window to become {width}x{height}",
                )
                before = self.shows_figures(window, require_every_colour=False)
                time.sleep(0.3)
                dt.wait_for(
                    lambda: dt.picture_area(self.x.capture(window)) != dt.picture_area(before),
                    "the figures to move",
                )

    def test_ticks_go_on_while_the_frame_is_dragged(self):
        # A drag of the window's caption runs the system's modal loop, as on Windows: the
        # figures must keep moving meanwhile.
        self.wine.set_managed(False)
        self.addCleanup(self.wine.set_managed, True)
        _, window = self.start()
        env = dt.program_env(self.xvfb.display)

        def layout():
            # The client area inside Wine's frame: the same border left, right and below.
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            border = (picture.width - dt.CLIENT[0]) // 2
            top = picture.height - dt.CLIENT[1] - border
            self.assertTrue(border >= 0 and top >= 0, (picture.width, picture.height))
            client = dt.Picture(*dt.CLIENT, picture.region(border, top, *dt.CLIENT))
            return dt.check_layout(client, require_every_colour=True)

        dt.wait_for(layout, "the figures on the picture area, inside the frame")

        def xdotool(*args):
            subprocess.run(["xdotool", *args], env=env, check=True, timeout=dt.WAIT)

        # With Wine's own frame the X window is the whole window: its caption is at the top.
        xdotool("mousemove", "100", "10", "mousedown", "1", "mousemove", "120", "20")
        try:
            time.sleep(0.3)
            frames = frame_times(self.x, window, MEASURE_SECONDS)
        finally:
            xdotool("mousemove", "140", "30", "mouseup", "1")
        dt.wait_for(lambda: self.x.geometry(window)[:2] == (40, 20), "the window to move")
        rate = rate_of(frames)
        print(f"\nticks per second during the drag: {rate:.1f}", file=sys.stderr)
        low, high = TICKS_PER_SECOND
        self.assertTrue(low <= rate <= high, f"{rate:.1f} ticks a second")

    def test_high_density_display(self):
        # At 192 dots an inch the client area is twice the layout's size, the frame is sized
        # for that density, and the figures are drawn at its resolution, not in 2 x 2 blocks.
        self.wine.set_dpi(192)
        self.addCleanup(self.wine.set_dpi, 96)
        _, window = self.start()
        width, height = dt.CLIENT
        self.client_area(window, (2 * width, 2 * height))

        def layout():
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            dt.check_layout(picture, require_every_colour=True, scale=(2, 1))
            return dt.drawn_at_full_resolution(picture, 2)

        dt.wait_for(layout, "the figures on the picture area at 192 dpi, drawn at its resolution")

    def test_alt_space_opens_the_window_menu(self):
        # Alt+Space becomes a character (WM_SYSCHAR) only where the program's loop translates
        # its keys; the system answers it with the window menu, a window of the program's that
        # Escape closes again.
        _, window = self.start()
        self.shows_figures(window)
        env = dt.program_env(self.xvfb.display)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=dt.WAIT)

        def shown():
            return set(xdotool("search", "--onlyvisible", "--class", "formatanc.exe").stdout.split())

        before = shown()
        self.assertIn(str(window), before)
        xdotool("windowfocus", "--sync", str(window))
        xdotool("key", "alt+space")
        menu = dt.wait_for(lambda: shown() - before or None, "the window menu")
        xdotool("key", "Escape")
        dt.wait_for(lambda: not shown() & menu, "the window menu to close")

    def test_close_by_window_manager(self):
        process, window = self.start()
        self.shows_figures(window)
        self.x.send_delete(window)
        code, out, err = dt.finish(process, timeout=START_WAIT)
        self.assertEqual((code, out, err), (0, "", ""))



class NoDisplayTest(unittest.TestCase):
    """Run in the Wine prefix the environment names, with no display (ctest's fixture)."""

    def test_no_display(self):
        # Wine has no display to open: the window cannot be created. The program says so in a
        # message box, which cannot show either and returns at once, and ends with 1.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        if "WINEPREFIX" not in env:
            self.fail("no WINEPREFIX: run this test through ctest, which makes the prefix")
        # Wine's trace of the dialogs it builds tells a message box from a line on stderr.
        env.update(WINEDEBUG="-all,trace+dialog", WINEDLLOVERRIDES="mscoree,mshtml=")
        process = subprocess.Popen(
            [wine_loader(), PROGRAM],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        code, out, err = dt.finish(process, timeout=START_WAIT)
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("trace:dialog:", err, "no message box")
        self.assertNotIn("formatanc:", err, "the failure went to stderr")

if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
