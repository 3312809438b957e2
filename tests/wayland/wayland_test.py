"""The real program on real Wayland compositors that each test starts and stops itself
(support/compositors.py: weston headless and nested on an Xvfb, sway and cage headless, KWin,
mutter and GNOME Shell nested on an Xvfb).

Usage (ctest sets the environment, support/program.py): wayland_test.py [Class.test_method]

What the program asked of weston is read from weston's own protocol log: its title and
app_id, the buffers it attached and the rectangles it damaged. Elsewhere a wire tap between
the program and the compositor reads the protocol (wire_tap.py): the decoration mode asked for
and given, the xdg_surfaces, the buffers and their pixels, the scales; it holds the window to
the rules of presenting (buffers the compositor holds, frame callbacks, configures, damage),
and it sends the pings, configures and preferred scales the compositor does not.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import wire_tap
from support import figures
from support.cases import only_with
from support.compositors import KWin, Mutter, Sway, Cage, Weston, private_runtime_dir, wayland_env
from support.desktop_entry import DESKTOP_ENTRY, DESKTOP_ID, PACKAGING
from support.pictures import (BTN_FACE, CLIENT, FIGURE_COLOURS, FIGURE_HUES, WHITE, Picture, box_of,
                              check_layout, client_size, crop, drawn_at_full_resolution, find_form,
                              measured_picture_rect, picture_rect)
from support.program import (FORM_DESTROYED, STOP_SIGNALS, check_failed, check_lost, check_process,
                             finish, has_socket, mapped_libraries, program_env, required)
from support.waiting import WAIT, wait_for
from support.x_desktop import XDesktop
from support.xlib import XDisplay
from support.xserver import Xvfb, no_server
import support.program as program


# --- Pictures --------------------------------------------------------------------------------


LIBDECOR = r"/libdecor[^/]*$"


def drawn(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) > 90


def check_title_bar(test, bar):
    """bar: a Picture of a title bar, as wide as the window. It is one colour but for the
    title's text in the middle and the buttons at the right end, the rightmost of which is a
    close button, a cross: drawn pixels on both diagonals of its glyph and at its middle.
    Returns the middle of the cross.

    An example, the right end of libdecor's bar ('.' the bar, '#' drawn):
        ..........................#............#.
        ...........................#..........#..
        ............................#........#...
        .............................#......#....
        ..............................#....#.....
        ...............................#..#......
        ................................##.......
        ................................##.......
        ...............................#..#......
    """
    counts = {}
    for y in range(bar.height):
        for x in range(bar.width):
            counts[bar.at(x, y)] = counts.get(bar.at(x, y), 0) + 1
    colour, count = max(counts.items(), key=lambda item: item[1])
    test.assertGreater(count, 0.8 * bar.width * bar.height, f"a title bar of one colour, {colour}")
    # What is drawn on the bar, away from its edges (where a compositor rounds its corners).
    columns = [x for x in range(4, bar.width - 4)
               if any(drawn(bar.at(x, y), colour) for y in range(4, bar.height - 4))]
    middle = [x for x in columns if abs(x - bar.width // 2) < bar.width // 4]
    test.assertTrue(middle, "no title in the middle of the title bar")
    # The rightmost glyph: drawn columns from the right end until a gap of three.
    glyph = [columns[-1]]
    for x in reversed(columns[:-1]):
        if glyph[-1] - x > 3:
            break
        glyph.append(x)
    left, right = min(glyph), max(glyph)
    rows = [y for y in range(4, bar.height - 4) if any(drawn(bar.at(x, y), colour) for x in range(left, right + 1))]
    top, bottom = min(rows), max(rows)
    width, height = right - left, bottom - top
    test.assertTrue(width >= 6 and abs(width - height) <= 3,
                    f"the rightmost button's glyph is {width + 1} x {height + 1} pixels, not a square cross")

    def near(x, y):
        return any(drawn(bar.at(x + dx, y + dy), colour) for dx in (-1, 0, 1) for dy in (-1, 0, 1)
                   if left <= x + dx <= right and top <= y + dy <= bottom)

    for t in (0.2, 0.35, 0.5, 0.65, 0.8):
        y = top + round(t * height)
        test.assertTrue(near(left + round(t * width), y) and near(right - round(t * width), y),
                        f"the rightmost button's glyph is no cross: nothing drawn on its diagonals at row {y - top}")
    # A cross is only its strokes: the middle of each edge is not drawn.
    test.assertFalse(near(left + width // 2, top) or near(left, top + height // 2),
                     "the rightmost button's glyph is no cross: its edges are drawn")
    return (left + right) // 2, (top + bottom) // 2


# The modes of zxdg_toplevel_decoration_v1.
CLIENT_SIDE, SERVER_SIDE = 1, 2
# States of xdg_toplevel: maximized, and the four tiled ones.
MAXIMIZED, TILED = 1, (5, 6, 7, 8)


def libdecor_title_bar(test, connection):
    """libdecor's title bar on the window seen through a wire tap, once it is there: a
    subsurface just above the window's surface, as wide as the window geometry, which
    begins at the bar's top. Checked as check_title_bar checks a bar."""
    geometry = connection.window.geometry
    bars = [(position, rows) for position, rows in connection.frame()
            if position[1] < 0 and position[1] + len(rows) == 0 and len(rows[0]) == geometry[2]]
    if not bars:
        return None
    test.assertEqual(len(bars), 1, "more than one title bar")
    (position, rows), = bars
    test.assertEqual(geometry[:2], position, "the window geometry's corner is not the title bar's")
    bar = Picture(len(rows[0]), len(rows), bytes(v for row in rows for pixel in row for v in pixel))
    check_title_bar(test, bar)
    return bar


# --- Presenting ------------------------------------------------------------------------------


def check_presenting(test, connection):
    """The window kept the rules of presenting that the wire tap holds it to (wire_tap.py):
    no buffer before a configure is acknowledged, none attached again while the compositor
    holds it, each with a frame callback and none while one is pending, and, where the tap
    checks damage, nothing changed outside the damage."""
    faults = list(connection.faults)
    test.assertEqual(faults[:5], [], f"{len(faults)} breaks of the rules of presenting")


def presented(connection, count):
    """Waits until the window has committed count more buffers."""
    until = connection.commits + count
    wait_for(lambda: connection.commits >= until, f"{count} more pictures")


def committing_nothing(connection, frame_pending, what):
    """Waits until the window has committed nothing over the last four looks (some seven
    ticks), a frame callback pending all along or none."""
    seen = []

    def still():
        seen.append((connection.commits, connection.frame_pending()))
        return len(seen) > 3 and all(look == (seen[-1][0], frame_pending) for look in seen[-4:])

    wait_for(still, what)


def slivers(picture):
    """The figure-coloured pixels of a picture with white on both sides, left and right or
    above and below: {pixel index: colour}. No figure drawn at a scale of 1 or more has a line
    one pixel thin (its pen is two layout pixels wide): such a pixel is a piece of an edge
    that the picture has not caught up with."""
    width, rgb = picture.width, picture.rgb
    white, colours = bytes(WHITE), {bytes(colour) for colour in FIGURE_COLOURS}
    row = 3 * width
    found = {}
    for y in range(1, picture.height - 1):
        for i in range(3 * (y * width + 1), 3 * ((y + 1) * width - 1), 3):
            pixel = rgb[i : i + 3]
            if pixel in colours and ((rgb[i - 3 : i] == white and rgb[i + 3 : i + 6] == white)
                                     or (rgb[i - row : i - row + 3] == white
                                         and rgb[i + row : i + row + 3] == white)):
                found[i // 3] = pixel
    return found


def tapped_picture(connection):
    """The picture of the window's last commit, as the tap copied it (check_damage)."""
    width, height, rgb = connection.picture()
    return Picture(width, height, rgb)


# --- The tests -------------------------------------------------------------------------------


class ProgramTest(unittest.TestCase):
    executable = "formatanc"  # the build's executable the tests start (support/program.py)

    def use_xvfb(self, *arguments):
        """An Xvfb of the test's own, for a compositor nested in it, and a connection to it."""
        required("Xvfb")
        self.xvfb = Xvfb(*arguments)
        self.addCleanup(self.xvfb.stop)
        self.x = XDisplay(self.xvfb.display)
        self.addCleanup(self.x.close)

    def start(self, env):
        process = program.start(env, self.executable)
        self.addCleanup(program.kill, process)
        return process

    def stopped(self, process):
        """The program ended in order: exit code 0, nothing written."""
        self.assertEqual(finish(process), (0, "", ""))

    def running(self, process):
        if process.poll() is not None:
            if not hasattr(process, "said"):  # read once: the reason of every later check
                process.said = process.stderr.read().decode(errors="replace")
            raise AssertionError(f"the program ended with {process.returncode}: {process.said}")

    def moves(self, capture, before):
        return figures.moves(capture, before)

    def form_on(self, screenshot):
        """Waits until the form with its figures is somewhere on the screen: a function that
        captures the form's client area from then on, and the first capture."""

        def located():
            screen = screenshot()
            corner = find_form(screen)
            if corner is None:
                raise AssertionError("no form with its picture area on the screen")
            picture = crop(screen, *corner, *CLIENT)
            check_layout(picture, require_every_colour=True)
            return corner, picture

        corner, picture = wait_for(located, "the form on the compositor's screen", timeout=2 * WAIT)
        return (lambda: crop(screenshot(), *corner, *CLIENT)), picture

    def start_tapped(self, runtime_dir, compositor_socket, size=CLIENT, check_damage=False, hold_scales=False,
                     versions=None):
        """Starts the program on the compositor through a wire tap (check_damage, hold_scales,
        versions: as WireTap's): the program, and the tap's connection once the program's
        window has a buffer of the size."""
        tap = wire_tap.WireTap(compositor_socket, check_damage, hold_scales, versions)
        self.addCleanup(tap.close)
        process = self.start(wayland_env(runtime_dir, tap.path))

        def window():
            self.running(process)
            connection = tap.window()
            if connection is None:
                return None
            buffers = [made for kind, made in connection.history() if kind == "buffer"]
            self.assertIn(size, buffers, "the size of the first buffer after each xdg_surface")
            return connection

        return process, wait_for(window, f"the program's window with a buffer of {size}, through the tap")

    def drawn_at(self, connection, scale, buffer_scale, destination, size=CLIENT):
        """Waits until the window's buffers are its client area (of the size) at the scale,
        shown at the buffer scale through a viewport of that destination (None: none), and the
        last one holds the form drawn at the scale: a function that gives the last commit's
        picture."""
        shown = (client_size(scale, size), buffer_scale, destination)

        def committed():
            self.assertEqual(connection.shown()[-1], shown, "the last commit's buffer, buffer scale and viewport")
            return True

        wait_for(committed, f"buffers at {scale[0]}/{scale[1]}")

        def drawn():
            picture = tapped_picture(connection)
            self.assertEqual((picture.width, picture.height), shown[0])
            return check_layout(picture, True, scale)

        wait_for(drawn, f"the form drawn at {scale[0]}/{scale[1]} in the window's buffer")
        return lambda: tapped_picture(connection)


class WestonTest(ProgramTest):
    """weston: the window seen through weston's protocol log and its screen."""

    def start(self, env):
        self.since = self.weston.log_size()
        return super().start(env)

    def window(self, weston, process):
        """Waits for the program's toplevel in weston's log: its Toplevel."""

        def toplevel():
            self.running(process)
            return weston.toplevel_titled("Formatanc", self.since)

        return wait_for(toplevel, 'a toplevel titled "Formatanc" with a buffer')

    def check_toplevel(self):
        """What the program asked of weston for its window, read once the figures moved."""
        t = self.weston.toplevel_titled("Formatanc", self.since)
        # The app_id is the desktop entry's id, by which the compositor finds the entry.
        self.assertEqual((t.title, t.app_id), ("Formatanc", DESKTOP_ID))
        self.assertEqual(t.attached[0], CLIENT, "the first buffer's size")
        # The whole window is damaged for a frame after a configure at most; a tick damages
        # the figures' rectangles.
        whole = sum(1 for rect in t.damage if rect == (0, 0) + CLIENT)
        self.assertLessEqual(whole, t.configures + 1, f"{t.configures} configures")
        last = t.damage[-10:]
        self.assertEqual(len(last), 10, "fewer than ten damaged rectangles")
        self.assertTrue(all(w * h < CLIENT[0] * CLIENT[1] for _, _, w, h in last),
                        f"whole-window damage while the figures move: {last}")

    def check_window(self, screen, seat):
        """The program on this weston, which announces a seat or not (seat): its toplevel,
        the form on weston's screen (captured by `screen`) with its figures moving, what it
        asked of weston, and a clean stop."""
        process = self.start(self.weston.env())
        t = self.window(self.weston, process)
        self.assertEqual("wl_seat" in t.globals, seat,
                         "this weston announces a seat" if not seat else "this weston announces no seat")
        self.assertIn("wl_compositor", t.globals)
        capture, first = self.form_on(screen)
        self.moves(capture, first)
        self.check_toplevel()
        check_process(self, process)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)


class WestonHeadlessTest(WestonTest):
    """weston's headless backend: no seat, no input devices."""

    def setUp(self):
        self.weston = Weston("headless")
        self.addCleanup(self.weston.stop)

    def test_no_seat(self):
        self.check_window(self.weston.screenshot, seat=False)

    def test_scale_2(self):
        # An output at scale 2: the program draws at buffer scale 2, twice the pixels each way,
        # at the output's resolution, and damages what it changed in the buffer's pixels
        # (sway's test looks at what the compositor shows).
        self.weston.stop()
        self.weston = Weston("headless", scale=2)
        self.addCleanup(self.weston.stop)
        process, connection = self.start_tapped(self.weston.runtime_dir,
                                                os.path.join(self.weston.runtime_dir, Weston.SOCKET),
                                                size=client_size((2, 1)), check_damage=True)
        capture = self.drawn_at(connection, (2, 1), 2, None)
        drawn_at_full_resolution(capture(), 2)
        presented(connection, 25)
        check_presenting(self, connection)

    def test_signals(self):
        for number in STOP_SIGNALS:
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                self.window(self.weston, process)
                process.send_signal(number)
                self.stopped(process)

    def test_stalled_while_connecting(self):
        # The connection's first round trips wait for a compositor that does not answer.
        self.weston.stall()
        for number in STOP_SIGNALS:
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                wait_for(lambda: has_socket(process.pid), "the program to connect")
                process.send_signal(number)
                self.stopped(process)

    def test_libdecor_title_bar(self):
        # weston leaves the frame to the program and floats the window: libdecor's title bar is
        # on it (only a window given a whole output before it was shown floating goes without,
        # as on cage).
        process, connection = self.start_tapped(self.weston.runtime_dir,
                                                os.path.join(self.weston.runtime_dir, Weston.SOCKET))
        wait_for(lambda: libdecor_title_bar(self, connection), "libdecor's title bar on the window")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_libdecor_dispatched(self):
        # weston offers no xdg-decoration: the window is framed by libdecor, here with a plugin
        # that notes libdecor's dispatch reaching it, on the display's own descriptor.
        log = os.path.join(self.weston.runtime_dir, "probe.log")
        env = self.weston.env()
        env.update(LIBDECOR_PLUGIN_DIR=os.environ["LIBDECOR_PROBE_DIR"], LIBDECOR_PROBE_LOG=log)
        process = self.start(env)
        self.window(self.weston, process)

        def dispatched():
            self.running(process)
            if not os.path.exists(log):
                return False
            with open(log) as f:
                return f.read() == "dispatched\n"

        wait_for(dispatched, "libdecor's dispatch to reach its plugin")
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_no_libdecor(self):
        # weston leaves the frame to the program, but the libdecor it finds is not libdecor
        # (a copy of another library under its name, which has none of its functions): the
        # window goes without a frame, its figures move, the library is closed again, and the
        # run ends as usual, with nothing said.
        with open("/proc/self/maps") as f:
            libm, = {line.split()[-1] for line in f if line.rstrip().endswith("/libm.so.6")}
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        shutil.copy(libm, os.path.join(folder, "libdecor-0.so.0"))
        env = self.weston.env()
        env.update(LD_LIBRARY_PATH=folder)
        process = self.start(env)
        self.window(self.weston, process)
        capture, first = self.form_on(self.weston.screenshot)
        self.moves(capture, first)
        self.assertEqual(mapped_libraries(process.pid, LIBDECOR), [], "the library that was not libdecor")
        process.send_signal(signal.SIGTERM)
        self.stopped(process)


class WestonDestroyTest(WestonTest):
    """Run with the watched program (tests/desktop/destroy_watch.cpp), which reports
    FormDestroy, on weston headless."""

    def setUp(self):
        self.weston = Weston("headless")
        self.addCleanup(self.weston.stop)

    executable = "destroy_watch"

    def test_stop_runs_form_destroy(self):
        for number in STOP_SIGNALS:
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                self.window(self.weston, process)
                process.send_signal(number)
                self.assertEqual(finish(process), (0, FORM_DESTROYED, ""))

    def test_stalled_while_running(self):
        for number in STOP_SIGNALS:
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                self.window(self.weston, process)
                self.weston.stall()
                try:
                    time.sleep(0.1)  # some ticks' pictures wait on the compositor
                    process.send_signal(number)
                    self.assertEqual(finish(process), (0, FORM_DESTROYED, ""))
                finally:
                    self.weston.resume()

    def test_compositor_killed(self):
        # The plain program too: one line that names the socket, exit code 1, and with the
        # watched program FormDestroy run.
        for name in ("formatanc", self.executable):
            with self.subTest(name):
                weston = Weston("headless")
                self.addCleanup(weston.stop)
                self.since = weston.log_size()
                process = program.start(weston.env(), name)
                self.addCleanup(program.kill, process)
                self.window(weston, process)
                weston.kill()
                check_lost(self, finish(process), Weston.SOCKET, name)


PANEL, TITLE_BAR = 32, 24  # the heights of weston's panel and of libdecor's title bar
# The middles of libdecor's close and maximise buttons, from the right end of its title bar.
CLOSE_BUTTON, MAXIMISE_BUTTON = 12, 36


def check_framed(test, connection, size):
    """The window seen through the tap shows libdecor's frame at this size: its last buffer is
    the size, libdecor's title bar is on it (libdecor_title_bar) and the window geometry begins
    at the bar's top. True, for wait_for."""
    test.assertEqual(connection.shown()[-1][0], size, "the last buffer's size")
    test.assertIsNotNone(libdecor_title_bar(test, connection), "no libdecor title bar on the window")
    test.assertEqual(connection.window.geometry, (0, -TITLE_BAR, size[0], size[1] + TITLE_BAR),
                     "the window geometry")
    return True


class MaximisedKeepsTheBar:
    """For the tests of a desktop compositor nested on the test's Xvfb that leaves the frame
    to the program: libdecor's maximise button, pressed on the compositor's screen, maximises
    the window and restores it, and the window keeps libdecor's title bar all along, so the
    user can restore and close it with the mouse. The test class gives screen() (what the
    compositor shows, read from its X window), point(x, y) on it, title_bar_in_view(process)
    (waits for the window with its bar in view: where the form is) and park(left, top) (puts
    the pointer, which the compositor draws, where it covers neither the form at that corner
    nor the middle and right end of its title bar)."""

    def xdotool(self, *args):
        """xdotool on the test's Xvfb (self.xvfb), the compositor's seat."""
        subprocess.run([required("xdotool")] + list(args), env=program_env(self.xvfb.display),
                       check=True, timeout=WAIT)

    def click(self, x, y):
        self.point(x, y)
        time.sleep(0.2)
        self.xdotool("click", "1")

    def bar_shown(self, connection, corner, size):
        """Waits until the window's last buffer is of this size and the window shows
        libdecor's title bar: in the protocol (a subsurface just above the window's surface, as
        wide as it, the window geometry beginning at its top) and on the compositor's screen,
        the form at the corner and the bar in the rows just above it."""

        def shown():
            check_framed(self, connection, size)
            screen = self.screen()
            self.assertEqual(find_form(screen, size), corner, f"where the form of {size[0]} x {size[1]} is")
            check_title_bar(self, crop(screen, corner[0], corner[1] - TITLE_BAR, size[0], TITLE_BAR))
            return True

        wait_for(shown, f"the window at {size[0]} x {size[1]} with libdecor's title bar")

    def maximise_and_restore(self, runtime_dir, socket, maximised):
        """The window maximised by libdecor's button, its form then at maximised (left, top,
        width, height) on the screen, and restored by it to its own floating size and place;
        the figures move on. The program runs through a wire tap."""
        process, connection = self.start_tapped(runtime_dir, socket)
        floating = self.title_bar_in_view(process)
        self.bar_shown(connection, floating, CLIENT)
        shown = (floating, CLIENT)
        for corner, size in ((maximised[:2], maximised[2:]), (floating, CLIENT)):
            (left, top), (width, _) = shown
            self.click(left + width - MAXIMISE_BUTTON, top - TITLE_BAR // 2)
            self.park(*corner)
            self.bar_shown(connection, corner, size)
            shown = (corner, size)
        capture = lambda: crop(self.screen(), *floating, *CLIENT)  # noqa: E731
        self.moves(capture, capture())
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)


class WestonNestedTest(WestonTest, MaximisedKeepsTheBar):
    """weston's x11 backend in an Xvfb of the test's own: weston's screen is an X window, its
    seat the X server's pointer and keyboard."""

    def setUp(self):
        self.use_xvfb()
        self.weston = Weston("x11", x_display=self.xvfb.display)
        self.addCleanup(self.weston.stop)
        # weston's x11 backend moves its pointer by the X pointer's relative motion, so the two
        # may start apart: take the X pointer to both corners, where weston's pointer stops at
        # its edges and so meets it. Then the pointer on weston's panel: weston draws it, and
        # never over a window there.
        for corner in ((0, 0), (799, 599), (0, 0), (790, 2)):
            self.point(*corner)
            time.sleep(0.1)

    def point(self, x, y):
        """Moves the X pointer to (x, y) on weston's screen: its X window is not always at the
        X screen's origin."""
        left, top, _, _ = self.x.geometry(self.weston.x_window)
        self.xdotool("mousemove", str(left + x), str(top + y))

    def screen(self):
        picture = self.x.capture(self.weston.x_window)
        if picture is None:
            raise AssertionError("weston's X window cannot be captured")
        return picture

    def test_window(self):
        self.check_window(self.screen, seat=True)

    def title_bar_clear(self):
        """Where the form is, once libdecor's title bar above it is below weston's panel."""
        corner = find_form(self.screen())
        return corner if corner is not None and corner[1] - TITLE_BAR >= PANEL else None

    def title_bar_in_view(self, process):
        """Starts the program and waits for its window with libdecor's title bar in view:
        where the form is on weston's screen."""
        self.window(self.weston, process)
        self.form_on(self.screen)
        left, top = find_form(self.screen())
        # weston 10 may place the surface at the top of its work area, just below its panel:
        # libdecor's title bar, 24 pixels above the client area, is then under the panel. Move
        # the window down with weston's Super + drag first.
        if top - TITLE_BAR < PANEL:
            x, y, dy = left + CLIENT[0] // 2, top + CLIENT[1] // 2, PANEL + TITLE_BAR + 8 - top
            self.point(x, y)
            time.sleep(0.2)
            self.xdotool("keydown", "super", "sleep", "0.1", "mousedown", "1", "sleep", "0.1")
            for step in range(1, 5):
                self.point(x, y + dy * step // 4)
                time.sleep(0.1)
            self.xdotool("mouseup", "1", "keyup", "super")
            self.point(790, 2)
            left, top = wait_for(self.title_bar_clear, "the window to move down")
        return left, top

    def test_close_button(self):
        process = self.start(self.weston.env())
        left, top = self.title_bar_in_view(process)
        self.click(left + CLIENT[0] - CLOSE_BUTTON, top - TITLE_BAR // 2)
        self.stopped(process)

    def park(self, left, top):
        self.point(790, 2)  # on weston's panel, where it never draws over a window

    def test_maximise_and_restore(self):
        # Maximised, the window fills weston's work area below its panel, its title bar at the
        # top; restored, weston leaves the size to the program, which takes the floating size
        # it had before.
        self.maximise_and_restore(self.weston.runtime_dir, os.path.join(self.weston.runtime_dir, Weston.SOCKET),
                                  (0, PANEL + TITLE_BAR, 800, 600 - PANEL - TITLE_BAR))


class NestedMutterTest(ProgramTest, MaximisedKeepsTheBar):
    """mutter or GNOME Shell (self.mutter, Mutter) nested on the test's Xvfb."""

    def screen(self):
        picture = self.x.capture(self.mutter.x_window(self.x))
        if picture is None:
            raise AssertionError(f"{self.mutter.name}'s X window cannot be captured")
        return picture

    def point(self, x, y):
        self.xdotool("mousemove", str(x), str(y))


class MutterTest(NestedMutterTest):
    """mutter alone, one monitor of 1024 x 768 and no panel: a window maximised there is given
    the whole monitor, as a kiosk gives its one window, and keeps its bar all the same."""

    def setUp(self):
        self.use_xvfb()
        self.mutter = Mutter(self.xvfb.display)
        self.addCleanup(self.mutter.stop)
        self.point(1023, 767)  # at the corner, away from the new window

    def park(self, left, top):
        # The window may cover the whole monitor: on the left of its title bar.
        self.point(left + 40, top - TITLE_BAR + 1)

    def title_bar_in_view(self, process):
        def found():
            self.running(process)
            return find_form(self.screen())

        return wait_for(found, "the form on mutter's screen")

    def test_maximise_and_restore(self):
        self.maximise_and_restore(self.mutter.runtime_dir, self.mutter.socket(),
                                  (0, TITLE_BAR, 1024, 768 - TITLE_BAR))


class GnomeShellTest(NestedMutterTest):
    """GNOME Shell with two monitors side by side, its top bar on the first: the window opens
    on the second, where the pointer is, and maximised there is given the whole monitor."""

    def setUp(self):
        self.use_xvfb("-screen", "0", "2048x768x24")
        self.mutter = Mutter(self.xvfb.display, shell=True, monitors=2)
        self.addCleanup(self.mutter.stop)
        self.point(2047, 767)  # on the second monitor, away from the new window

    def park(self, left, top):
        self.point(500, 400)  # on the first monitor, below the top bar

    def title_bar_in_view(self, process):
        def on_the_second_monitor():
            self.running(process)
            corner = find_form(self.screen())
            if corner is None:
                # GNOME Shell opens its overview at the start, and shows the window there
                # shrunk: Escape leaves it.
                self.xdotool("key", "Escape")
                return None
            self.assertGreaterEqual(corner[0], Mutter.MONITOR[0], "the window is not on the second monitor")
            return corner

        return wait_for(on_the_second_monitor, "the form on GNOME Shell's second monitor", timeout=2 * WAIT)

    def test_maximise_and_restore_on_the_second_monitor(self):
        self.maximise_and_restore(self.mutter.runtime_dir, self.mutter.socket(),
                                  (Mutter.MONITOR[0], TITLE_BAR, 1024, 768 - TITLE_BAR))


class SwayTest(ProgramTest):
    """sway: server-side decorations; the window as sway's tree has it, its pixels from grim."""

    def setUp(self):
        self.sway = Sway()
        self.addCleanup(self.sway.stop)

    def window(self, process, size=CLIENT, pid=None):
        """Waits for the program's view at this size: its node. pid: the process sway sees at
        the other end of the connection, where it is not the program's."""

        def view():
            self.running(process)
            node = self.sway.view(pid or process.pid)
            if node is None:
                return None
            r = node["window_rect"]
            self.assertEqual((r["width"], r["height"]), size, "the window's size")
            return node

        return wait_for(view, f"the program's window at {size[0]}x{size[1]} in sway's tree")

    def capture(self, process, pid=None):
        """A function that captures the window's client area where sway has it at that moment
        (it moves when sway puts its title bar on, or tiles it). pid: as for window."""

        def capture():
            node = self.sway.view(pid or process.pid)
            r, w = node["rect"], node["window_rect"]
            return self.sway.screenshot(r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])

        return capture

    def test_window(self):
        process = self.start(self.sway.env())
        node = self.window(process)
        self.assertEqual((node["name"], node["app_id"], node["shell"]), ("Formatanc", DESKTOP_ID, "xdg_shell"))
        # "normal": sway draws the title bar; "csd" would mean the client drew its own. Right
        # after the window maps sway may show "none" for a few ms.
        def border():
            self.assertEqual(self.sway.view(process.pid)["border"], "normal")
            return True

        wait_for(border, "sway's title bar on the window")
        self.assertEqual((node["geometry"]["width"], node["geometry"]["height"]), CLIENT)
        capture = self.capture(process)
        first = figures.shows_figures(capture)
        self.moves(capture, first)
        check_process(self, process)
        # Where sway draws the frame, libdecor (and the cairo, pango and libX11 it brings) is
        # not loaded, and nothing of X11 or of keyboards is.
        self.assertEqual(mapped_libraries(process.pid, r"/lib(decor|cairo|X11|xcb|xkbcommon)[^/]*$"), [],
                         "libraries mapped that the program does not need here")

    def test_scale_2(self):
        # An output at scale 2: the buffer has twice the pixels each way, and the figures are
        # drawn at the output's resolution, not in 2 x 2 blocks. wl_compositor has the buffer
        # scale from version 3 on (4 adds damage in buffer pixels): through a tap that
        # announces sway's version as 3, too.
        self.sway.stop()
        self.sway = Sway(scale=2)
        self.addCleanup(self.sway.stop)
        for versions in (None, {"wl_compositor": 3}):
            with self.subTest(versions=versions):
                if versions is None:
                    process = self.start(self.sway.env())
                    pid = process.pid
                else:
                    process, _ = self.start_tapped(self.sway.runtime_dir, self.sway_socket(),
                                                   size=client_size((2, 1)), versions=versions)
                    pid = os.getpid()  # sway sees the tap at the other end of the connection
                self.window(process, pid=pid)
                capture = self.capture(process, pid)

                def blocks():
                    picture = capture()
                    self.assertEqual((picture.width, picture.height), client_size((2, 1)),
                                     "grim's capture at scale 2")
                    check_layout(picture, require_every_colour=True, scale=(2, 1))
                    return drawn_at_full_resolution(picture, 2)

                wait_for(blocks, "the form at scale 2, drawn at the output's resolution")
                check_process(self, process)
                process.send_signal(signal.SIGTERM)
                self.stopped(process)

    def test_ping_answered(self):
        # sway draws the frame, so no libdecor answers for the window: the program's own
        # xdg_wm_base answers a ping, with which a compositor asks whether the window is
        # still alive. The tap sends the pings, as sway itself never does.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket())
        self.assertEqual(connection.window.answered_modes, [SERVER_SIDE])
        serials = [0x7E570001, 0x7E570002]
        for serial in serials:
            connection.ping(serial)
        wait_for(lambda: connection.window.pongs == serials, "a pong for each ping")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_mode_changed_while_shown(self):
        # sway's "border csd" takes sway's frame away from the shown window (the mode
        # client_side). The window stays as it is, without a frame: made again by libdecor, it
        # would lose its state, and sway would give the new window its frame again.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket())
        pid = os.getpid()  # sway sees the tap at the other end of the connection
        self.window(process, pid=pid)
        self.sway.message(f"[app_id={DESKTOP_ID}]", "border csd")
        wait_for(lambda: connection.window.answered_modes == [SERVER_SIDE, CLIENT_SIDE], "the mode client_side")
        # sway's tree shows the new border only once the transaction that the mode began is
        # applied, which may come after the answer.
        wait_for(lambda: self.sway.view(pid)["border"] == "csd", "sway's border csd on the window")
        capture, first = self.form_on(lambda: self.sway.screenshot(0, 0, 1024, 768))
        self.moves(capture, first)
        self.assertEqual(self.sway.view(pid)["border"], "csd", "sway's frame back on the window")
        self.assertEqual([kind for kind, _ in connection.history()], ["xdg_surface", "buffer"],
                         "the window's xdg_surfaces and the first buffer after each")
        self.assertEqual(mapped_libraries(process.pid, LIBDECOR), [], "libdecor loaded")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_scale_changed_while_shown(self):
        # The output's scale set to 2 while the window is shown, and back to 1: each time new
        # buffers at the new scale, the form drawn again at it, which sway shows at the output's
        # resolution, and no trail of the figures as they were drawn before.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket(), check_damage=True)
        screen = self.capture(process, pid=os.getpid())
        # At scale 2 the output is half its mode's size in sway's pixels: a mode of 1024 x 800,
        # and the window in its corner, where it fits with its title bar.
        self.sway.message("output", "HEADLESS-1", "mode", "1024x800")
        self.sway.message(f"[app_id={DESKTOP_ID}]", "move position 0 0")
        for scale in (2, 1):
            with self.subTest(scale=scale):
                self.sway.message("output", "HEADLESS-1", "scale", str(scale))
                capture = self.drawn_at(connection, (scale, 1), scale, None)
                figures.check_no_trail(self, capture, lambda ticks: presented(connection, ticks), (scale, 1))

                def shown():
                    picture = screen()
                    self.assertEqual((picture.width, picture.height), client_size((scale, 1)), "grim's capture")
                    check_layout(picture, True, (scale, 1))
                    return scale == 1 or drawn_at_full_resolution(picture, scale)

                wait_for(shown, f"sway showing the form at scale {scale}")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_hidden_window_commits_nothing(self):
        # On a workspace that is not shown, the window gets no frame callback from sway: it
        # commits nothing meanwhile, and goes on once it is shown again.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket())
        pid = os.getpid()
        self.window(process, pid=pid)
        self.sway.message(f"[app_id={DESKTOP_ID}]", "move to workspace 2")
        # A picture shown before the move may still be answered: then none.
        committing_nothing(connection, True, "the window to stop committing")
        hidden = connection.commits
        # Some fifty ticks: a hidden window shows none to count, and a slow machine only
        # makes the look shorter in ticks.
        time.sleep(1.0)
        self.assertEqual(connection.commits, hidden, "pictures committed while the window is hidden")
        self.assertTrue(connection.frame_pending(), "sway answered a hidden window's frame callback")
        self.sway.message("workspace", "2")
        wait_for(lambda: connection.commits > hidden, "a picture once the window is shown again")
        capture = self.capture(process, pid)
        self.moves(capture, figures.shows_figures(capture))
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def sway_socket(self):
        return os.path.join(self.sway.runtime_dir, self.sway.socket)

    def test_own_size_again_when_floating(self):
        # Tiled or maximised (the states sway gives a client of xdg_wm_base 2 and later, sent
        # here by the tap), the window takes the size it is given; floating again (a configure
        # of no size and no states) it takes its own floating size back, not the one it had
        # while tiled.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket(), check_damage=True)
        for name, states in (("tiled", TILED), ("maximised", (MAXIMIZED,))):
            with self.subTest(name):
                connection.configure(700, 500, states)
                self.drawn_at(connection, (1, 1), 1, None, size=(700, 500))
                connection.configure(0, 0)
                self.drawn_at(connection, (1, 1), 1, None)
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_frames_lost_while_every_buffer_is_held(self):
        # The compositor keeps every buffer for a while (the tap holds its releases back): the
        # ticks meanwhile have no buffer to draw in. Once the buffers come back, what those
        # ticks changed is drawn too: nothing is left of where the figures were.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket(), check_damage=True)
        capture = self.drawn_at(connection, (1, 1), 1, None)
        connection.hold_releases()
        # No frame callback waiting, and still nothing committed: a window that would commit
        # at every tick has nothing to commit into.
        committing_nothing(connection, False, "the window to run out of buffers")
        self.assertGreater(connection.released(), 0, "no release held back")
        connection.give_releases()
        presented(connection, 1)
        figures.check_no_trail(self, capture, lambda ticks: presented(connection, ticks))
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_sizes_from_the_compositor(self):
        process = self.start(self.sway.env())
        self.window(process)
        figures.shows_figures(self.capture(process))
        # Tiled, the window takes the whole workspace below sway's title bar. Floating again,
        # sway leaves the size to the window, which takes its own floating size back: the size
        # it was tiled at belongs to the tiled state. Resized, it is larger, then smaller than
        # the form (what sway leaves inside its frame: None, a size of sway's choosing). The
        # picture area keeps its place and size.
        shown = CLIENT
        for command, size in (("floating disable", None), ("floating enable", CLIENT),
                              ("resize set 600 450", None), ("resize set 300 200", None)):
            with self.subTest(command=command):
                self.sway.message(f"[pid={process.pid}]", command)

                def resized():
                    r = self.sway.view(process.pid)["window_rect"]
                    now = (r["width"], r["height"])
                    self.assertEqual(now, size or now, "the window's size")
                    return now if now != shown else None

                # sway shows what the program drew at the new size: a buffer of the old size
                # would leave the margins on the right or at the bottom without the form's
                # colour, or clip them.
                shown = wait_for(resized, f"the window's size after {command}")
                capture = self.capture(process)
                picture = figures.shows_figures(capture, require_every_colour=False)
                self.moves(capture, picture)

    def test_close_by_compositor(self):
        process = self.start(self.sway.env())
        self.window(process)
        figures.shows_figures(self.capture(process))
        self.sway.message(f"[pid={process.pid}]", "kill")
        self.stopped(process)

    def test_compositor_killed(self):
        process = self.start(self.sway.env())
        self.window(process)
        self.sway.kill()
        check_lost(self, finish(process), self.sway.socket)


def full_stacks_under_lsan():
    """Under LeakSanitizer, full stacks for the program started next: libdecor's own leak of
    the decoration object it makes on cage (tests/lsan-suppressions.txt) is known by
    libdecor's frame in the stack."""
    if "LSAN_OPTIONS" in os.environ and "fast_unwind_on_malloc=0" not in os.environ["LSAN_OPTIONS"]:
        os.environ["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"


class CageTest(ProgramTest):
    """cage: the decoration mode client_side, and so libdecor's frame."""

    def setUp(self):
        self.cage = Cage()
        self.addCleanup(self.cage.stop)

    def whole_output_without_frame(self, process, connection):
        """Waits for the window to fill cage's output without libdecor's frame; the output's size."""
        screen = self.cage.screenshot()
        output = (screen.width, screen.height)

        def whole_output():
            self.running(process)
            self.assertEqual(connection.shown()[-1][0], output, "the last buffer's size")
            self.assertEqual(connection.window.geometry, (0, 0) + output, "the window geometry")
            self.assertEqual(connection.frame(), [], "libdecor's frame is shown")
            return True

        wait_for(whole_output, "the window on the whole of cage's output, without a frame")
        return output

    def test_frame_by_libdecor(self):
        full_stacks_under_lsan()
        process, connection = self.start_tapped(self.cage.runtime_dir, self.cage.socket)
        window = connection.window
        self.assertEqual((window.asked_modes, window.answered_modes[:1]), ([SERVER_SIDE], [CLIENT_SIDE]),
                         "the decoration mode asked for and the first answer")
        # The answer comes with the first configure: the program gives its xdg_surface up for
        # libdecor's before it commits a buffer.
        self.assertEqual([kind for kind, _ in connection.history()], ["xdg_surface", "xdg_surface", "buffer"],
                         "the window's xdg_surfaces and the first buffer after each")
        self.assertEqual(window.app_id, DESKTOP_ID)
        self.assertTrue(mapped_libraries(process.pid, LIBDECOR), "libdecor is not loaded")
        # cage maximises the window to its whole output as it maps it, before it has shown it
        # floating, and shows the surface at the output's corner, whatever its window geometry:
        # the window goes without libdecor's frame there, its client area the whole output.
        # (With the frame, its title bar lay above the output and a black band of the bar's
        # height was left at the output's bottom.)
        self.whole_output_without_frame(process, connection)
        # cage 0.1.4 headless shows a buffer of its output's size only as large as the window's
        # first buffer, the rest black (a buffer of another size, such as one at buffer scale
        # 2, it shows whole): what fills the output is read from the protocol above, and the
        # screen is looked at where the form's first picture was.
        capture, first = self.form_on(self.cage.screenshot)
        self.assertEqual(find_form(self.cage.screenshot()), (0, 0), "the form at the output's corner")
        self.moves(capture, first)
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_frame_back_once_floating(self):
        # The configures of a desktop, sent by the tap. Floating again (a configure of no size
        # and no states), the window gets the frame back at its own size. Shown floating, it is
        # on a desktop: given the whole output again, maximised, it keeps the frame, the bar
        # and the size below it making the output.
        full_stacks_under_lsan()
        process, connection = self.start_tapped(self.cage.runtime_dir, self.cage.socket)
        output = self.whole_output_without_frame(process, connection)
        connection.configure(0, 0)
        wait_for(lambda: check_framed(self, connection, CLIENT), "the frame on the floating window")
        presented(connection, 3)
        connection.configure(*output, (MAXIMIZED,))
        wait_for(lambda: check_framed(self, connection, (output[0], output[1] - TITLE_BAR)),
                 "the frame on the window maximised again")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)


class KWinTest(ProgramTest):
    """KWin: server-side decorations (Breeze), the window matched to its desktop entry by its
    app_id; the desktop entry and icons are installed where KWin looks for them."""

    def setUp(self):
        self.use_xvfb()
        share = tempfile.mkdtemp(prefix="formatanc-share-")
        self.addCleanup(shutil.rmtree, share, True)
        os.makedirs(os.path.join(share, "applications"))
        shutil.copy(DESKTOP_ENTRY, os.path.join(share, "applications"))
        icons = os.path.join(PACKAGING, "icons")
        for size in os.listdir(icons):
            if re.fullmatch(r"\d+x\d+", size) and os.path.isfile(os.path.join(icons, size, "formatanc.png")):
                os.makedirs(os.path.join(share, "icons", "hicolor", size, "apps"))
                shutil.copy(os.path.join(icons, size, "formatanc.png"),
                            os.path.join(share, "icons", "hicolor", size, "apps"))
        self.kwin = KWin(self.xvfb.display, data_dir=share)
        self.addCleanup(self.kwin.stop)

    def screen(self):
        picture = self.x.capture(self.kwin.x_window(self.x))
        if picture is None:
            raise AssertionError("KWin's X window cannot be captured")
        return picture

    def title_bar(self):
        """KWin's title bar above the form: (its left and top on the screen, a Picture of it).
        Its rows run from the form up to KWin's black background."""
        screen = self.screen()
        left, top = find_form(screen)
        y = top
        while y > 0 and screen.at(left + CLIENT[0] // 2, y - 1) != (0, 0, 0):
            y -= 1
        self.assertGreaterEqual(top - y, 16, "no title bar above the form")
        return (left, y), crop(screen, left, y, CLIENT[0], top - y)

    def test_server_side_frame(self):
        process = self.start(self.kwin.env())
        capture, first = self.form_on(self.screen)
        (left, top), bar = self.title_bar()
        x, y = check_title_bar(self, bar)
        self.assertEqual(mapped_libraries(process.pid, LIBDECOR), [], "libdecor loaded where KWin draws the frame")
        check_process(self, process)
        self.moves(capture, first)
        # KWin's close button closes the window.
        window_left, window_top, _, _ = self.x.geometry(self.kwin.x_window(self.x))
        xdotool = [required("xdotool")]
        env = program_env(self.xvfb.display)
        subprocess.run(xdotool + ["mousemove", str(window_left + left + x), str(window_top + top + y)],
                       env=env, check=True, timeout=WAIT)
        time.sleep(0.2)
        subprocess.run(xdotool + ["click", "1"], env=env, check=True, timeout=WAIT)
        self.stopped(process)

    def test_icon_from_the_desktop_entry(self):
        # KWin finds the desktop entry whose id is the window's app_id, and shows the entry's
        # icon at the left end of the title bar: the program's figures, red, green and blue.
        process = self.start(self.kwin.env())
        self.form_on(self.screen)

        def icon():
            _, bar = self.title_bar()
            colours = {bar.at(x, y) for x in range(bar.width // 4) for y in range(bar.height)}
            found = {name for name, test in FIGURE_HUES.items() if any(test(*c) for c in colours)}
            self.assertEqual(found, set(FIGURE_HUES), "the icon's colours at the left of the title bar")
            return True

        wait_for(icon, "the program's icon in KWin's title bar")
        process.send_signal(signal.SIGTERM)
        self.stopped(process)


class KWinFractionalScaleTest(ProgramTest):
    """KWin at a fractional scale: it offers fractional-scale-v1 with wp_viewporter, and tells
    the window its preferred scale before the first configure. The program is tapped."""

    def setUp(self):
        # A screen that holds KWin's output at 1.75, 1120 x 840 (XGetImage reads no window
        # that reaches past the screen).
        self.use_xvfb("-screen", "0", "1280x1024x24")

    def start_on_kwin(self, scale, first, hold_scales=False):
        """KWin at scale ("1.5"): the program, and its tapped connection once the window has
        a buffer at the scale first (numerator, denominator). One KWin at a time on the test's
        Xvfb: an earlier one is stopped."""
        if hasattr(self, "kwin"):
            self.kwin.stop()
        self.kwin = KWin(self.xvfb.display, scale=scale)
        self.addCleanup(self.kwin.stop)
        return self.start_tapped(self.kwin.runtime_dir, os.path.join(self.kwin.runtime_dir, KWin.SOCKET),
                                 size=client_size(first), check_damage=True, hold_scales=hold_scales)

    def shown_on_screen(self, scale):
        """The form as KWin shows it on its output, read with XGetImage: the client area, the
        only pixels of the form's grey, is the buffer's size and holds only the form's grey,
        white and the figures' colours: no pixel of another colour, as scaling would blur
        them. The picture area is where the rule puts it. KWin places a window at a position
        of its own pixels that may fall between the output's: there it shows the buffer one
        pixel narrower or shorter, so sizes and places are held to within a pixel."""

        def shown():
            screen = self.x.capture(self.kwin.x_window(self.x))
            box = box_of(screen, BTN_FACE)
            self.assertIsNotNone(box, "no form on KWin's output")
            left, top, right, bottom = box
            form = crop(screen, left, top, right - left, bottom - top)
            colours = set(form.colours(0, 0, form.width, form.height))
            self.assertEqual(colours - {BTN_FACE, WHITE, *FIGURE_COLOURS}, set(),
                             "colours in the form that it does not draw: blurred")
            expected = client_size(scale) + picture_rect(scale)
            measured = (form.width, form.height) + measured_picture_rect(form)
            self.assertTrue(all(abs(a - b) <= 1 for a, b in zip(measured, expected)),
                            f"form and picture area {measured}, not {expected}")
            self.assertEqual(colours & set(FIGURE_COLOURS), set(FIGURE_COLOURS), "figures missing")
            return form

        return wait_for(shown, "the form on KWin's output")

    def fractional(self, scale, preferred):
        process, connection = self.start_on_kwin(scale, (preferred, 120))
        self.assertEqual(connection.window.preferred_scales[-1:], [preferred], "KWin's preferred scale")
        # KWin tells the scale before the first configure: every buffer is at it.
        self.drawn_at(connection, (preferred, 120), 1, CLIENT)
        self.assertEqual(connection.shown(), [(client_size((preferred, 120)), 1, CLIENT)],
                         "(buffer, buffer scale, viewport) of the commits")
        form = self.shown_on_screen((preferred, 120))
        check_process(self, process)
        wait_for(lambda: self.shown_on_screen((preferred, 120)).rgb != form.rgb,
                 "the figures to move on KWin's output")
        # Resized (the tap's configure), it keeps the scale: the buffer the new size at it, and
        # the viewport's destination the new size.
        connection.configure(600, 400)
        self.drawn_at(connection, (preferred, 120), 1, (600, 400), size=(600, 400))
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def no_slivers(self, scale, preferred, looks=20, spacing=25, stay=6):
        # KWin copies a window's buffer, and repaints its output, only where the window's damage
        # reaches, taken back through the viewport to its own pixels: an edge row or column that
        # its rounding leaves out keeps the old picture there, slivers of figures that moved on.
        # Looks at KWin's output, spaced by the window's commits: a commit comes from at least
        # one tick, so `stay` looks in a row span more ticks than any pixel of a figure stays
        # drawn (about 120: a rectangle's edge 59 pixels long passing and coming back).
        process, connection = self.start_on_kwin(scale, (preferred, 120))
        form = self.shown_on_screen((preferred, 120))
        left, top, _, _ = box_of(self.x.capture(self.kwin.x_window(self.x)), BTN_FACE)
        runs, longest = {}, {}
        for _ in range(looks):
            presented(connection, spacing)
            screen = self.x.capture(self.kwin.x_window(self.x))
            found = slivers(crop(screen, left, top, form.width, form.height))
            runs = {i: (colour, runs[i][1] + 1 if runs.get(i, (None,))[0] == colour else 1)
                    for i, colour in found.items()}
            for i, (_, run) in runs.items():
                longest[i] = max(longest.get(i, 0), run)
        stayed = sorted(i for i, run in longest.items() if run >= stay)
        if stayed:
            self.fail(f"{len(stayed)} figure-coloured pixels one pixel thin stayed on KWin's output for "
                      f"{stay} looks {spacing} commits apart; the first at ({stayed[0] % form.width}, "
                      f"{stayed[0] // form.width}) of the form")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)

    def test_fractional_scales(self):
        # KWin's scale, and the preferred scale it tells (in 120ths): the form drawn at it, and
        # no slivers left on KWin's output where its rounding of the damage leaves pixels out.
        for check, scale, preferred in (
            (self.fractional, "1.5", 180),
            (self.fractional, "1.25", 150),
            (self.no_slivers, "1.25", 150),
            (self.no_slivers, "1.75", 210),
        ):
            with self.subTest(check.__name__, scale=scale):
                check(scale, preferred)

    def test_preferred_scale_changed_while_shown(self):
        # The tap holds KWin's preferred scale back, as from a compositor that tells it only
        # once the window is shown: the window opens at the output's whole scale (KWin's 2 for
        # 1.5). Then the tap tells preferred scales, as a compositor would when the window moves
        # to an output of another scale: 2 (the same scale, now through the viewport), 1.25 and
        # 1.5. At each: new buffers, the form drawn again whole at the scale, and no trail of
        # the figures as they were drawn before.
        process, connection = self.start_on_kwin("1.5", (2, 1), hold_scales=True)
        self.drawn_at(connection, (2, 1), 2, None)
        for preferred in (240, 150, 180):
            with self.subTest(preferred=preferred):
                connection.prefer_scale(preferred)
                capture = self.drawn_at(connection, (preferred, 120), 1, CLIENT)
                figures.check_no_trail(self, capture, lambda ticks: presented(connection, ticks),
                                       (preferred, 120))
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        self.stopped(process)


class FallbackTest(ProgramTest):
    """WAYLAND_DISPLAY names a socket nobody answers on."""

    def dead_sockets(self):
        """A runtime directory with a socket left behind by a compositor that is gone (the
        connection is refused), and a name with no socket at all."""
        runtime_dir = private_runtime_dir()
        self.addCleanup(shutil.rmtree, runtime_dir, True)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.bind(os.path.join(runtime_dir, "wayland-gone"))
        return runtime_dir, ("wayland-gone", "wayland-never")

    @only_with("formatanc_x11")
    def test_falls_back_to_x11(self):
        runtime_dir, names = self.dead_sockets()
        desktop = XDesktop(self)
        for name in names:
            with self.subTest(wayland_display=name):
                process = self.start(wayland_env(runtime_dir, name, desktop.display))
                desktop.shows_figures(desktop.window(process))
                process.send_signal(signal.SIGTERM)
                self.stopped(process)
                desktop.gone()

    def test_nothing_reachable(self):
        runtime_dir, names = self.dead_sockets()
        for name in names:
            for display in (None, no_server()):
                with self.subTest(wayland_display=name, display=display):
                    process = self.start(wayland_env(runtime_dir, name, display))
                    check_failed(self, finish(process))


if __name__ == "__main__":
    unittest.main(verbosity=2)
