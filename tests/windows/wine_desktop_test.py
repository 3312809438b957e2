"""The Windows program in a real window: formatanc.exe under Wine, on an Xvfb server.

Usage: wine_desktop_test.py PROGRAM.exe POKE.exe WATCHED.exe [unittest arguments, e.g.
       WineDesktopTest.test_ticks_per_second]

The X side is the Linux desktop tests' (tests/desktop/desktop_test.py): the window is found
by its name, measured and captured through libX11 from outside, and closed with the
WM_DELETE_WINDOW message a window manager sends. Ticks are counted from outside too, as the
bursts of drawing the X server reports on the window (the DAMAGE extension).

The Windows side of what Wine does not do itself (a move to a monitor of another density, a
part of the window invalidated) is done by POKE.exe, poke_window.cpp, under Wine beside the
program. WATCHED.exe is the program with its form's destroy handler watched
(tests/desktop/destroy_watch.cpp): it writes a line once FormDestroy has run.

NoDisplayTest runs in the prefix ctest makes for the headless tests, with no display at all.

Wine's processes belong to WineDesktopTest: a prefix of its own in a temporary folder, made once for
all the tests here with the test's X server as its display, and its wineserver ended (and the
prefix removed) at the end.
"""

import collections
import ctypes
import fractions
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

PROGRAM = POKE = WATCHED = None  # set from the command line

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

# Windows' usual densities (125 %, 150 %, 175 % and 200 %): dots per inch, the client area the
# window opens with, round(450 x s) x round(362 x s), and the pen of 2 in device pixels.
AT_100 = (96, (450, 362), 2)
DENSITIES = (
    (120, (563, 453), 3),
    (144, (675, 543), 3),
    (168, (788, 634), 4),
    (192, (900, 724), 4),
)

# What the test paints over the window from the X side, a colour the program never draws.
MAGENTA = (255, 0, 255)

# How long the window stays hidden: the figures move on meanwhile.
HIDDEN_SECONDS = 2.0

# Pictures taken this many ticks apart: every figure moves by 1 or 2 of the layout's pixels a
# tick along one axis at least, and is at most 59 long, so none covers one place in all of them,
# even where it bounces back between two.
STILL_PICTURES = 5
STILL_TICKS = 40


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


def frame_times(display, window, seconds, count=None):
    """The X server's times (ms) of the bursts of drawing on the window during `seconds`, or
    until `count` of them began."""
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not xdamage.XDamageQueryExtension(display.d, event_base, error_base):
        raise AssertionError("the X server has no DAMAGE extension")
    damage = xdamage.XDamageCreate(display.d, window, XDamageReportRawRectangles)
    xlib.XSync(display.d, False)
    frames, last = [], None
    try:
        fd = xlib.XConnectionNumber(display.d)
        end = time.monotonic() + seconds
        event = Event()
        while count is None or len(frames) < count:
            while xlib.XPending(display.d):
                xlib.XNextEvent(display.d, ctypes.byref(event))
                if event.type == event_base.value + XDamageNotify:
                    stamp = event.damage.timestamp
                    if last is None or stamp - last >= SAME_FRAME_MS:
                        frames.append(stamp)
                    last = stamp
            left = end - time.monotonic()
            if left <= 0:
                break
            select.select([fd], [], [], left)
    finally:
        xdamage.XDamageDestroy(display.d, damage)
        xlib.XSync(display.d, False)
    return frames


def rate_of(frames):
    """Frames a second, from their times in ms."""
    if len(frames) < 3:
        raise AssertionError(f"{len(frames)} frames drawn")
    return (len(frames) - 1) * 1000.0 / (frames[-1] - frames[0])


# --- The picture -----------------------------------------------------------------------------


def pen_width(picture, scale):
    """The thickness of the rectangles' top and bottom edges: the length that the vertical runs
    of green in the picture area have most often (their sides give one long run a column)."""
    left, top, width, height = dt.picture_rect(scale)
    runs = collections.Counter()
    green = bytes(dt.GREEN)
    for x in range(left, left + width):
        run = 0
        for y in range(top, top + height):
            i = 3 * (y * picture.width + x)
            if picture.rgb[i : i + 3] == green:
                run += 1
            elif run:
                runs[run] += 1
                run = 0
        if run:
            runs[run] += 1
    if not runs:
        raise AssertionError("no rectangle on the picture area")
    return runs.most_common(1)[0][0]


def still_pixels(pictures, scale):
    """The places in the picture area with the same figure colour in every one of the pictures."""
    left, top, width, height = dt.picture_rect(scale)
    first, rest = pictures[0], pictures[1:]
    if any((p.width, p.height) != (first.width, first.height) for p in rest):
        raise AssertionError("the window changed its size between the pictures")
    colours = {bytes(c) for c in dt.FIGURE_COLOURS}
    found = []
    for y in range(top, top + height):
        for x in range(left, left + width):
            i = 3 * (y * first.width + x)
            pixel = first.rgb[i : i + 3]
            if pixel in colours and all(p.rgb[i : i + 3] == pixel for p in rest):
                found.append((x, y))
    return found


class Painter:
    """Paints over a window from the X side, behind the back of the program and of Wine."""

    def __init__(self, display):
        self.x = display
        xlib.XCreateGC.restype = ctypes.c_void_p
        xlib.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
        xlib.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xlib.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
        xlib.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p] + [
            ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]

    def fill(self, window, colour, left, top, width, height):
        gc = xlib.XCreateGC(self.x.d, window, 0, None)
        try:
            red, green, blue = colour
            xlib.XSetForeground(self.x.d, gc, red << 16 | green << 8 | blue)
            xlib.XFillRectangle(self.x.d, window, gc, left, top, width, height)
        finally:
            xlib.XFreeGC(self.x.d, gc)
        xlib.XSync(self.x.d, False)


def state_of(line):
    """poke_window's line of key=value pairs: numbers as tuples (one number as itself)."""
    state = {}
    for pair in line.split():
        key, _, value = pair.partition("=")
        try:
            numbers = tuple(int(n) for n in value.split(","))
            state[key] = numbers[0] if len(numbers) == 1 else numbers
        except ValueError:
            state[key] = value
    return state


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
            self.run("wineboot", "-i", timeout=300)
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
        self.run("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f")

    def end_session(self):
        """What Windows does at log off or shut down: WM_QUERYENDSESSION and WM_ENDSESSION to
        every window, and then an end to the processes still running."""
        self.run("wineboot", "--end-session")

    def run(self, *command, timeout=60):
        """Runs one of Wine's own programs to its end; a failure raises."""
        subprocess.run(
            [self.loader, *command],
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            timeout=timeout,
            check=True,
        )

    def poke(self, *arguments):
        """Runs poke_window.exe on the program's window: the window's state afterwards."""
        result = subprocess.run(
            [self.loader, POKE, *map(str, arguments)],
            env=self.env,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=60,
        )
        if result.returncode != 0:
            raise AssertionError(f"poke_window {' '.join(map(str, arguments))}: "
                                 f"{result.stderr.strip()}")
        return state_of(result.stdout)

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

    def start(self, program=None):
        """Starts the program and waits for its window: (process, window)."""
        process = self.wine.start(program or PROGRAM)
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

    def stop(self, process):
        """Ends the program and waits for its window to go, before the next one starts."""
        dt.stop_program(process)
        dt.wait_for(lambda: not self.x.windows_named("Formatanc"), "the window to go")

    def capture(self, window):
        picture = self.x.capture(window)
        self.assertIsNotNone(picture, "the window cannot be captured")
        return picture

    def shows_figures(self, window, require_every_colour=True):
        def layout():
            picture = self.capture(window)
            dt.check_layout(picture, require_every_colour)
            return picture

        return dt.wait_for(layout, "the figures on the picture area")

    def client_picture(self, state):
        """The client area's pixels where poke_window's state says it is on the screen (Wine's
        own frame is in the X window, and part of a maximised one is off the screen)."""
        screen = self.capture(self.x.root)
        left, top = state["client_at"]
        width, height = state["client"]
        return dt.Picture(width, height, screen.region(left, top, width, height))

    def shows_density(self, window, dpi, pen, state=None):
        """Waits until the window shows the layout at dpi / 96: the form's colour around the
        picture area in its place, the figures' colours in it, and the rectangles' edges as
        thick as the pen at that scale, drawn at the display's resolution. The picture then.
        With poke_window's state, the client area is taken where that says."""
        scale = fractions.Fraction(dpi, 96)
        scale = (scale.numerator, scale.denominator)

        def drawn():
            picture = self.capture(window) if state is None else self.client_picture(state)
            dt.check_layout(picture, require_every_colour=True, scale=scale)
            self.assertEqual(pen_width(picture, scale), pen, "the rectangles' edges")
            if scale[1] == 1 and scale[0] > 1:
                dt.drawn_at_full_resolution(picture, scale[0])
            return picture

        return dt.wait_for(drawn, f"the figures drawn at {dpi} dpi")

    def leaves_no_trail(self, window, dpi):
        """Nothing stands still on the picture area while the figures move: what a trail, a
        stale pixel or the old scale's picture would leave."""
        scale = fractions.Fraction(dpi, 96)
        pictures = [self.capture(window)]
        while len(pictures) < STILL_PICTURES:
            ticks = len(frame_times(self.x, window, START_WAIT, count=STILL_TICKS))
            self.assertEqual(ticks, STILL_TICKS, "the figures stopped moving")
            pictures.append(self.capture(window))
        still = still_pixels(pictures, (scale.numerator, scale.denominator))
        self.assertEqual(still[:10], [], f"{len(still)} pixels of the figures' colours stood "
                         f"still over {STILL_PICTURES} pictures, {STILL_TICKS} ticks apart")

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

    def test_each_density_from_the_start(self):
        # Started on a display of each density (Wine's LogPixels), the window opens sized for
        # it, per-monitor DPI aware as its manifest asks, and the figures are drawn at the
        # display's resolution: at 150 % the picture area is (12, 12)-(662, 530) and a pen of
        # 2 is 3 pixels; at 200 % not 2 x 2 blocks.
        self.addCleanup(self.wine.set_dpi, 96)
        for dpi, client, pen in DENSITIES:
            with self.subTest(dpi=dpi):
                self.wine.set_dpi(dpi)
                process, window = self.start()
                self.client_area(window, client)
                self.assertEqual(self.wine.poke("state")["per_monitor"], 1,
                                 "the window is not per-monitor DPI aware")
                self.shows_density(window, dpi, pen)
                self.stop(process)

    def test_density_changes_while_running(self):
        # As Windows moves the window to a monitor of another density: it asks the window
        # which size it wants there (WM_GETDPISCALEDSIZE), then suggests a rectangle of that
        # size in its place (WM_DPICHANGED). The size asked for leaves the layout's client
        # area at the new scale; the window takes the rectangle, and the picture is drawn
        # again at the new scale with nothing left of the old one. Wine's frame stays at the
        # density the window started with, so the client area it leaves inside that
        # rectangle differs from the one asked for by the frame's difference.
        self.addCleanup(self.wine.set_dpi, 96)
        for (start_dpi, start_client, start_pen), (dpi, client, pen) in (
            (AT_100, DENSITIES[1]),
            (DENSITIES[3], DENSITIES[0]),
        ):
            with self.subTest(start=start_dpi, dpi=dpi):
                self.wine.set_dpi(start_dpi)
                process, window = self.start()
                self.client_area(window, start_client)
                self.shows_density(window, start_dpi, start_pen)
                state = self.wine.poke("scaled-size", dpi)
                self.assertNotEqual(state["scaled-size"], "none",
                                    f"the window does not say its size at {dpi} dpi")
                self.assertEqual(state["scaled-client"], client, "the size it asks for")
                left, top = state["window"][:2]
                width, height = state["scaled-size"]
                suggested = (left, top, left + width, top + height)
                state = self.wine.poke("dpi-changed", dpi, *suggested)
                self.assertEqual(state["window"], suggested, "the rectangle it took")
                self.client_area(window, state["client"])
                self.shows_density(window, dpi, pen)
                self.leaves_no_trail(window, dpi)
                self.stop(process)

    def test_maximised_window_stays_so_at_a_new_density(self):
        # A maximised window moved to a monitor of another density is suggested that
        # monitor's whole work area; taking it keeps the window maximised. Here the one
        # monitor's own, at 150 %. Wine keeps the window maximised only where it draws the
        # frame itself, as Windows does: a window manager's frame follows the window
        # manager's idea of the window's state.
        self.wine.set_managed(False)
        self.addCleanup(self.wine.set_managed, True)
        _, window = self.start()
        dpi, _, pen = AT_100
        self.shows_density(window, dpi, pen, self.wine.poke("state"))
        state = self.wine.poke("show", "maximize")
        self.assertEqual(state["zoomed"], 1)
        suggested = state["window"]
        state = self.wine.poke("dpi-changed", 144, *suggested)
        self.assertEqual((state["zoomed"], state["window"]), (1, suggested))
        self.shows_density(window, 144, 3, state)

    def test_exposed_areas_are_painted_again(self):
        # Something that covered the window leaves its own pixels there, here painted by the
        # X server straight onto the window, behind the back of Wine (which keeps its own
        # copy of the window) and of the program. Windows then tells the window which part
        # to paint again (WM_PAINT): the program paints it from its picture. The picture area
        # is also drawn anew at every tick; the form's colour around it is not.
        # A window hidden and shown again, or minimised and restored: the figures moved on
        # meanwhile, and nothing of where they were stays on the picture.
        _, window = self.start()
        self.shows_figures(window)
        painter = Painter(self.x)
        width, height = dt.CLIENT
        part = (0, 0, width // 2, height // 2)
        allowed = {dt.BTN_FACE, dt.WHITE, *dt.FIGURE_COLOURS}
        for case, pokes, area in (
            ("a part invalidated", [("invalidate", *part)], part),
            ("hidden and shown", [("show", "hide"), ("show", "show")], (0, 0, width, height)),
            ("minimised and restored", [("show", "minimize"), ("show", "restore")],
             (0, 0, width, height)),
        ):
            with self.subTest(case):
                painter.fill(window, MAGENTA, 0, 0, width, height)
                self.assertIn(MAGENTA, self.capture(window).colours(0, 0, width, height))
                for arguments in pokes:
                    self.wine.poke(*arguments)
                    time.sleep(HIDDEN_SECONDS if arguments[-1] in ("hide", "minimize") else 0)
                left, top, right, bottom = area

                def painted():
                    found = self.capture(window).colours(left, top, right - left, bottom - top)
                    wrong = {c: at for c, at in found.items() if c not in allowed}
                    self.assertEqual(wrong, {}, "colours the program does not paint")
                    return True

                dt.wait_for(painted, f"{area} painted again")
                self.leaves_no_trail(window, 96)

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

    def test_every_way_out_runs_form_destroy(self):
        # The close button (the window manager's WM_DELETE_WINDOW, which Wine turns into
        # WM_CLOSE), and the session's end at log off or shut down, after which the system
        # ends the process if it is still there: FormDestroy runs, and the exit code is 0.
        for way, stop in (
            ("close", self.x.send_delete),
            ("session end", lambda _window: self.wine.end_session()),
        ):
            with self.subTest(way):
                process, window = self.start(WATCHED)
                self.shows_figures(window)
                stop(window)
                code, out, err = dt.finish(process, timeout=START_WAIT)
                self.assertEqual((code, out.replace("\r\n", "\n"), err),
                                 (0, dt.FORM_DESTROYED, ""))
                dt.wait_for(lambda: not self.x.windows_named("Formatanc"), "the window to go")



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
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PROGRAM, POKE, WATCHED = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
