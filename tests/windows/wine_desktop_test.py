"""The Windows program in a real window: formatanc.exe under Wine, on an Xvfb server.

Usage (ctest sets the environment, support/program.py): wine_desktop_test.py [Class]

The X side is the other desktop tests' (support/): the window is found by its name, measured
and captured through libX11 from outside, and closed with the WM_DELETE_WINDOW message a
window manager sends. Ticks are counted from outside too, as the bursts of drawing the X
server reports on the window (the DAMAGE extension).

The Windows side of what Wine does not do itself (a move to a monitor of another density, a
part of the window invalidated, the process ended at log off) is done by poke_window.cpp,
under Wine beside the program. The watched program (tests/desktop/destroy_watch.cpp) writes
a line once FormDestroy has run.

WindowHandlerTest runs the window's own GoogleTest cases (win32_window_test.cpp), which send
it those messages themselves, in a prefix and on an X server of its own.

NoDisplayTest runs in the prefix ctest makes for the headless tests, with no display at all.

Wine's processes belong to WineDesktopTest: a prefix of its own in a temporary folder, made
once for all the tests here with the test's X server as its display, and its wineserver ended
(and the prefix removed) at the end.
"""

import fractions
import os
import shutil
import statistics
import subprocess
import tempfile
import time
import unittest

from support import figures
from support.pictures import (BTN_FACE, CLIENT, FIGURE_COLOURS, MAGENTA, WHITE, check_layout,
                              crop, drawn_at_full_resolution, pen_width)
from support.program import FORM_DESTROYED, executable, finish, program_env
from support.waiting import WAIT, wait_for
from support.x_desktop import XDesktop
from support.xserver import Xvfb
import support.program as program

# The program ticks every 20 ms: by the X server's clock, the gaps between its bursts of
# drawing are that long, most of them, and an odd late one on a loaded machine does not move
# their median.
TICKS_MEASURED = 100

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

# How long the window stays hidden: the figures move on meanwhile.
HIDDEN_SECONDS = 2.0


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


def check_tick_rate(test, times):
    """The ticks' times (ms, the X server's clock) come every 20 ms: the median gap is that
    of 45 to 55 ticks a second."""
    gaps = [b - a for a, b in zip(times, times[1:])]
    median = statistics.median(gaps)
    test.assertTrue(1000 / 55 <= median <= 1000 / 45, f"the median gap is {median} ms: {gaps}")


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
        self.env = dict(program_env(display))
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
            [self.loader, executable("poke_window"), *map(str, arguments)],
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
        cls.xvfb = Xvfb()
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
        self.desktop = XDesktop(self, xvfb=self.xvfb)
        self.x = self.desktop.x

    def start(self, name="formatanc"):
        """Starts the program under Wine and waits for its window: (process, window)."""
        process = self.wine.start(executable(name))
        self.addCleanup(program.kill, process)
        return process, self.desktop.window(process, START_WAIT)

    def client_area(self, window, size):
        """Waits until the client area has this size (the X window exists, unmapped, before
        the program sizes it for the display's density); its geometry then."""

        def sized():
            geometry = self.x.geometry(window)
            self.assertIsNotNone(geometry, "the window went away")
            self.assertEqual(geometry[2:], size)
            return geometry

        return wait_for(sized, f"a client area of {size[0]}x{size[1]}")

    def stop(self, process):
        """Ends the program and waits for its window to go, before the next one starts."""
        program.kill(process)
        self.desktop.gone()

    def capture(self, window):
        return figures.captured(self.desktop.capture(window))

    def client_picture(self, state):
        """The client area's pixels where poke_window's state says it is on the screen (Wine's
        own frame is in the X window, and part of a maximised one is off the screen)."""
        left, top = state["client_at"]
        return crop(self.capture(self.x.root), left, top, *state["client"])

    def shows_density(self, window, dpi, pen, state=None):
        """Waits until the window shows the layout at dpi / 96: the form's colour around the
        picture area in its place, the figures' colours in it, and the rectangles' edges as
        thick as the pen at that scale, drawn at the display's resolution. The picture then.
        With poke_window's state, the client area is taken where that says."""
        scale = fractions.Fraction(dpi, 96)
        scale = (scale.numerator, scale.denominator)

        def drawn():
            picture = self.capture(window) if state is None else self.client_picture(state)
            check_layout(picture, require_every_colour=True, scale=scale)
            self.assertEqual(pen_width(picture, scale), pen, "the rectangles' edges")
            if scale[1] == 1 and scale[0] > 1:
                drawn_at_full_resolution(picture, scale[0])
            return picture

        return wait_for(drawn, f"the figures drawn at {dpi} dpi")

    def leaves_no_trail(self, window, dpi):
        """Nothing stands still on the picture area while the figures move: what a trail, a
        stale pixel or the old scale's picture would leave."""
        scale = fractions.Fraction(dpi, 96)
        self.desktop.check_no_trail(window, (scale.numerator, scale.denominator))

    def test_window_shows_moving_figures(self):
        _, window = self.start()
        # Wine makes the client area the X window, inside the frame it leaves to the window
        # manager; with none, the frame stays where the program put it, at the top-left.
        left, top, width, height = self.client_area(window, CLIENT)
        self.assertTrue(0 <= left <= FRAME[0] and 0 <= top <= FRAME[1], (left, top))
        first = self.desktop.shows_figures(window)
        self.desktop.moves(window, first)
        # Still only the figures on white after moving: erasing leaves nothing behind.
        self.desktop.shows_figures(window)

    def test_ticks_per_second(self):
        _, window = self.start()
        self.desktop.shows_figures(window)
        check_tick_rate(self, self.desktop.ticks(window).wait(TICKS_MEASURED))

    def test_resize_keeps_the_picture_area(self):
        _, window = self.start()
        self.desktop.shows_figures(window)
        left, top, _, _ = self.x.geometry(window)
        # Larger and then smaller than designed: the picture area neither moves nor scales,
        # the form's colour fills the rest, and the figures keep moving.
        for width, height in ((700, 500), (300, 200)):
            with self.subTest(size=(width, height)):
                subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)],
                               env=self.desktop.env(), check=True, timeout=WAIT)
                wait_for(lambda: self.x.geometry(window) == (left, top, width, height),
                         f"the window to become {width}x{height}")
                before = self.desktop.shows_figures(window, require_every_colour=False)
                self.desktop.moves(window, before)

    def test_ticks_go_on_while_the_frame_is_dragged(self):
        # A drag of the window's caption runs the system's modal loop, as on Windows: the
        # figures must keep moving meanwhile.
        self.wine.set_managed(False)
        self.addCleanup(self.wine.set_managed, True)
        _, window = self.start()

        def client():
            # The client area inside Wine's frame: the same border left, right and below.
            picture = self.capture(window)
            border = (picture.width - CLIENT[0]) // 2
            top = picture.height - CLIENT[1] - border
            self.assertTrue(border >= 0 and top >= 0, (picture.width, picture.height))
            return crop(picture, border, top, *CLIENT)

        figures.shows_figures(client)

        def xdotool(*args):
            subprocess.run(["xdotool", *args], env=self.desktop.env(), check=True, timeout=WAIT)

        ticks = self.desktop.ticks(window)
        # With Wine's own frame the X window is the whole window: its caption is at the top.
        xdotool("mousemove", "100", "10", "mousedown", "1", "mousemove", "120", "20")
        try:
            ticks.wait(10)  # the drag's modal loop under way
            times = ticks.wait(TICKS_MEASURED)
        finally:
            xdotool("mousemove", "140", "30", "mouseup", "1")
        wait_for(lambda: self.x.geometry(window)[:2] == (40, 20), "the window to move")
        check_tick_rate(self, times)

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
        self.desktop.shows_figures(window)
        width, height = CLIENT
        part = (0, 0, width // 2, height // 2)
        allowed = {BTN_FACE, WHITE, *FIGURE_COLOURS}
        for case, pokes, area in (
            ("a part invalidated", [("invalidate", *part)], part),
            ("hidden and shown", [("show", "hide"), ("show", "show")], (0, 0, width, height)),
            ("minimised and restored", [("show", "minimize"), ("show", "restore")],
             (0, 0, width, height)),
        ):
            with self.subTest(case):
                self.x.fill(window, MAGENTA, 0, 0, width, height)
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

                wait_for(painted, f"{area} painted again")
                self.leaves_no_trail(window, 96)

    def test_alt_space_opens_the_window_menu(self):
        # Alt+Space becomes a character (WM_SYSCHAR) only where the program's loop translates
        # its keys; the system answers it with the window menu, a window of the program's that
        # Escape closes again.
        _, window = self.start()
        self.desktop.shows_figures(window)
        env = self.desktop.env()

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=WAIT)

        def shown():
            return set(xdotool("search", "--onlyvisible", "--class", "formatanc.exe").stdout.split())

        before = shown()
        self.assertIn(str(window), before)
        xdotool("windowfocus", "--sync", str(window))
        xdotool("key", "alt+space")
        menu = wait_for(lambda: shown() - before or None, "the window menu")
        xdotool("key", "Escape")
        wait_for(lambda: not shown() & menu, "the window menu to close")

    def test_close_by_window_manager(self):
        process, window = self.start()
        self.desktop.shows_figures(window)
        self.x.send_delete(window)
        code, out, err = finish(process, timeout=START_WAIT)
        self.assertEqual((code, out, err), (0, "", ""))

    def end_session_as_windows(self, _window):
        self.assertEqual(self.wine.poke("end-session")["ended_by_itself"], 1,
                         "the run was not over when WM_ENDSESSION returned")

    def test_every_way_out_runs_form_destroy(self):
        # The close button (the window manager's WM_DELETE_WINDOW, which Wine turns into
        # WM_CLOSE), and the session's end at log off or shut down, after which the system
        # ends the process if it is still there: FormDestroy runs, and the exit code is 0.
        for way, stop in (
            ("close", self.x.send_delete),
            ("session end", lambda _window: self.wine.end_session()),
            # As Windows ends the session: the process may be ended once WM_ENDSESSION
            # returns, so the run must be over by then, its thread gone before the message
            # comes back (Wine waits for the process instead).
            ("session end, the process ended after the message", self.end_session_as_windows),
        ):
            with self.subTest(way):
                process, window = self.start("destroy_watch")
                self.desktop.shows_figures(window)
                stop(window)
                code, out, err = finish(process, timeout=START_WAIT)
                self.assertEqual((code, out.replace("\r\n", "\n"), err),
                                 (0, FORM_DESTROYED, ""))
                self.desktop.gone()


class WindowHandlerTest(unittest.TestCase):
    """The window's own handling of what Windows sends it and Wine does not, in GoogleTest
    (win32_window_test.cpp): under Wine in a prefix of its own, on an X server of its own, as
    Wine makes no window without a display. Wine draws the frames itself, as Windows does: a
    window manager's frame, with none running, would have Wine restore a maximised window."""

    def test_the_windows_own_tests(self):
        xvfb = Xvfb()
        self.addCleanup(xvfb.stop)
        wine = Wine(xvfb.display)
        self.addCleanup(wine.stop)
        wine.set_managed(False)
        result = subprocess.run([wine.loader, executable("win32_window_tests")], env=wine.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=START_WAIT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"\[  PASSED  \] [1-9][0-9]* tests?\.")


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
            [wine_loader(), executable()],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        code, out, err = finish(process, timeout=START_WAIT)
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("trace:dialog:", err, "no message box")
        self.assertNotIn("formatanc:", err, "the failure went to stderr")

if __name__ == "__main__":
    unittest.main(verbosity=2)
