"""The real program in a real window, on an Xvfb server of each test's own.

Usage (ctest sets the environment, support/program.py): desktop_test.py [Class.test_method]

The X side is read through libX11 from outside (support/xlib.py): the window found by its
name, its place and size, its pixels, the messages a window manager sends. Resizing goes
through xdotool, as a user's window manager would. WindowManagerTest runs the program under
real managers: picom (compositing) and i3 (tiling).
"""

import os
import signal
import subprocess
import time
import unittest

from support import figures
from support.cases import only_with
from support.desktop_entry import DESKTOP_ID, ICON, entry_value
from support.link import Link
from support.pictures import (BLUE, BTN_FACE, CLIENT, GREEN, MAGENTA, RED, Picture, check_layout,
                              client_size, drawn_at_full_resolution, measured_picture_rect, only,
                              outline_widths)
from support.program import FORM_DESTROYED, STOP_SIGNALS, check_failed, check_lost, finish
from support.relay import X_MAP_WINDOW, X_SHM_ATTACH, PutWatch, Relay, SegmentWatch
from support.waiting import WAIT, wait_for
from support.x_desktop import WindowManager, XDesktop
from support.xlib import DIRECT_COLOR, PSEUDO_COLOR, TRUE_COLOR, xlib
from support.xserver import Xvfb, no_server
import support.program as program


def desktop_resources(dpi):
    """The X resources a desktop sets for its scaling, Xft.dpi among its other settings."""
    return (f"Xcursor.size:\t24\nXcursor.theme:\tAdwaita\nXft.antialias:\t1\nXft.dpi:\t{dpi}\n"
            "Xft.hinting:\t1\nXft.hintstyle:\thintslight\nXft.rgba:\trgb\n")


def xdotool_size(desktop, window, width, height):
    subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)],
                   env=desktop.env(), check=True, timeout=WAIT)
    wait_for(lambda: desktop.x.geometry(window) == (0, 0, width, height),
             f"the window to become {width}x{height}")


def stop_cleanly(test, desktop, process):
    process.send_signal(signal.SIGTERM)
    test.assertEqual(finish(process), (0, "", ""))
    desktop.gone()


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.desktop = XDesktop(self)
        self.x = self.desktop.x

    def test_window_appears(self):
        _, window = self.desktop.start()
        self.assertEqual(self.x.geometry(window), (0, 0) + CLIENT)
        self.desktop.shows_figures(window)

    def test_figures_move(self):
        _, window = self.desktop.start()
        first = self.desktop.shows_figures(window)
        self.desktop.moves(window, first)
        # Still only the figures on white after moving: erasing leaves nothing behind.
        self.desktop.shows_figures(window)
        self.desktop.check_no_trail(window)

    def test_close_by_window_manager(self):
        process, window = self.desktop.start()
        self.desktop.shows_figures(window)
        self.x.send_delete(window)
        self.assertEqual(finish(process), (0, "", ""))

    def test_signals(self):
        for number in STOP_SIGNALS:
            with self.subTest(signal=number.name):
                process, window = self.desktop.start()
                self.desktop.shows_figures(window)
                process.send_signal(number)
                self.assertEqual(finish(process), (0, "", ""))
                self.desktop.gone()

    def test_window_manners(self):
        process, window = self.desktop.start()
        self.desktop.shows_figures(window)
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
        _, window = self.desktop.start(GDK_SCALE="2")
        self.assertEqual(self.x.geometry(window), (0, 0) + client_size((2, 1)))

        def sharp():
            picture = self.x.capture(window)
            self.assertIsNotNone(picture, "the window cannot be captured")
            check_layout(picture, require_every_colour=True, scale=(2, 1))
            return drawn_at_full_resolution(picture, 2)

        wait_for(sharp, "the layout at scale 2, drawn at the display's resolution")
        self.x.set_resources(desktop_resources(120))
        self.x.ping(window, 1)  # answered after the change was seen
        self.assertEqual(self.x.geometry(window), (0, 0) + client_size((2, 1)))

    @only_with("formatanc_x11")
    def test_scale_from_xft_dpi(self):
        # A desktop at 150 % and at 200 % (Xft.dpi 144, 192): the window is the layout's size
        # at that scale, the picture area where the scale puts it, and the figures are drawn
        # at the display's resolution with a pen round(2 x scale) wide; erasing leaves no trail
        # at that resolution either, over some 160 ticks.
        cases = (
            (144, (3, 2), (675, 543), (12, 12, 650, 518), 3),
            (192, (2, 1), (900, 724), (16, 16, 866, 690), 4),
        )
        for dpi, scale, client, area, pen in cases:
            with self.subTest(dpi=dpi):
                self.x.set_resources(desktop_resources(dpi))
                process, window = self.desktop.start()
                self.assertEqual(self.x.geometry(window), (0, 0) + client)
                picture = self.desktop.shows_figures(window, scale)
                self.assertEqual(measured_picture_rect(picture), area, "the picture area")
                widths = outline_widths(picture, scale, GREEN)
                self.assertEqual(max(widths, key=widths.get), pen,
                                 f"the rectangles' outlines, width: times seen: {widths}")
                if scale[1] == 1:  # a circle's outline is not made of blocks either
                    drawn_at_full_resolution(only(picture, RED), scale[0])
                self.desktop.check_no_trail(window, scale)
                stop_cleanly(self, self.desktop, process)

    @only_with("formatanc_x11")
    def test_scale_change_while_running(self):
        # The desktop's scaling changed while the program runs, and its resources removed at
        # last (xrdb -remove: no Xft.dpi, so 96): the window keeps its size in the layout's
        # pixels at the new scale, and the picture is drawn again at it, with nothing of the
        # old scale's pixels left and the figures moving on.
        self.x.set_resources(desktop_resources(96))
        _, window = self.desktop.start()
        self.desktop.shows_figures(window)
        for dpi, scale in ((144, (3, 2)), (192, (2, 1)), (96, (1, 1)), (144, (3, 2)), (None, (1, 1))):
            with self.subTest(dpi=dpi):
                if dpi is None:
                    self.x.remove_resources()
                else:
                    self.x.set_resources(desktop_resources(dpi))
                client = client_size(scale)
                wait_for(lambda: self.x.geometry(window) == (0, 0) + client,
                         f"the window to become {client[0]}x{client[1]}")
                first = self.desktop.shows_figures(window, scale)
                for picture in self.desktop.check_no_trail(window, scale):
                    check_layout(picture, require_every_colour=False, scale=scale)
                self.desktop.moves(window, first, scale)

    def test_exposed_area_painted_again(self):
        # A black window of another program covers the form's left part, its margin among it,
        # and goes: the server keeps no copy of what it covered and asks for it again
        # (Expose). No figure ever draws on the margin, so only painting it again clears it.
        _, window = self.desktop.start()
        self.desktop.shows_figures(window)
        cover = xlib.XCreateSimpleWindow(self.x.d, self.x.root, 0, 0, 100, 300, 0, 0, 0)
        self.addCleanup(xlib.XDestroyWindow, self.x.d, cover)
        xlib.XMapWindow(self.x.d, cover)
        xlib.XSync(self.x.d, False)
        xlib.XUnmapWindow(self.x.d, cover)
        xlib.XSync(self.x.d, False)
        self.desktop.shows_figures(window, require_every_colour=False)

    def test_answers_ping(self):
        # A window manager asks whether the program still answers (and offers to end one that
        # does not): the answer goes to the root window, with the timestamp asked with.
        _, window = self.desktop.start()
        self.desktop.shows_figures(window)
        for timestamp in (1, 0x7FFFFFFF, 0):
            with self.subTest(timestamp=timestamp):
                self.assertEqual(self.x.ping(window, timestamp), timestamp)

    def test_resize_keeps_the_picture_area(self):
        # Larger and then smaller than designed, and one side alone: the picture area neither
        # moves nor scales, the form's colour fills the rest, and the figures keep moving.
        _, window = self.desktop.start()
        self.desktop.shows_figures(window)
        for size in ((700, 500), (300, 200), (300, 450), (500, 450)):
            with self.subTest(size=size):
                xdotool_size(self.desktop, window, *size)
                picture = self.desktop.shows_figures(window, require_every_colour=False)
                self.desktop.moves(window, picture)


class WindowManagerTest(unittest.TestCase):
    """The program under window managers of Debian's (support/x_desktop.py, WindowManager):
    the window opens at the size the manager gives it, the screen shows the form at that size
    (read from the root window: under a compositing manager, what it painted), the picture
    area 433 x 345 at (8, 8) in it, only the form's grey, white and the figures' colours, the
    figures moving; closed as the manager closes it, the program ends with 0."""

    def test_under_window_managers(self):
        for name in ("picom", "i3"):
            with self.subTest(name):
                desktop = XDesktop(self)
                manager = WindowManager(self, desktop, name)
                process, window = desktop.start()

                def placed():
                    geometry = desktop.x.geometry(window)
                    self.assertEqual(geometry, manager.place(window), f"where {name} has the window")
                    return geometry

                _, _, width, height = wait_for(placed, f"the window where {name} puts it")
                capture = desktop.on_screen(window)
                picture = figures.shows_figures(capture)
                self.assertEqual((picture.width, picture.height), (width, height))
                figures.moves(capture, picture)
                manager.close(window)
                self.assertEqual(finish(process), (0, "", ""))
                manager.running()


class NoSharedMemoryTest(unittest.TestCase):
    """A display without MIT-SHM, as a remote one: the pixels go in the requests."""

    def test_figures_without_shared_memory(self):
        desktop = XDesktop(self, "-extension", "MIT-SHM")
        self.assertFalse(desktop.x.has_extension("MIT-SHM"), "the server still offers MIT-SHM")
        _, window = desktop.start()
        self.assertEqual(desktop.x.geometry(window), (0, 0) + CLIENT)
        desktop.moves(window, desktop.shows_figures(window))
        desktop.shows_figures(window)
        # A new size gets a new image.
        xdotool_size(desktop, window, 600, 400)
        desktop.moves(window, desktop.shows_figures(window, require_every_colour=False))


@only_with("formatanc_x11")
class VisualTest(unittest.TestCase):
    """The default visual of servers of every depth: the window takes it, and its pixels read
    back through that visual (its masks, or its colormap) are the program's five colours."""

    # (screen, extra arguments, the class of the default visual, of the window's)
    CASES = (
        ("1024x768x8", (), PSEUDO_COLOR, PSEUDO_COLOR),
        ("1024x768x15", (), TRUE_COLOR, TRUE_COLOR),
        ("1024x768x16", (), TRUE_COLOR, TRUE_COLOR),
        ("1024x768x24", (), TRUE_COLOR, TRUE_COLOR),
        ("1024x768x30", (), TRUE_COLOR, TRUE_COLOR),
        # Direct colour: the true-colour visual of its depth, with a colormap of its own.
        ("1024x768x24", ("-cc", "5"), DIRECT_COLOR, TRUE_COLOR),
    )

    def test_every_depth(self):
        for screen, arguments, default, used in self.CASES:
            with self.subTest(screen=screen, arguments=arguments):
                desktop = XDesktop(self, *arguments, screen=screen)
                process, window = desktop.start()
                self.assertEqual(desktop.x.geometry(window), (0, 0) + CLIENT)
                self.assertEqual(desktop.x.visual(window)[0], used)
                self.assertEqual(desktop.x.visual(desktop.x.root)[0], default)
                desktop.moves(window, desktop.shows_figures(window))
                desktop.check_no_trail(window)
                desktop.x.send_delete(window)
                self.assertEqual(finish(process), (0, "", ""))

    def test_full_colormap(self):
        # An 8-bit display whose colormap other programs have taken whole: the program draws
        # with the entries nearest its colours (white is one of the server's own). Read back
        # through the colormap, those entries stand for the colours they are nearest to.
        desktop = XDesktop(self, screen="1024x768x8")
        nearest = {(238, 238, 238): BTN_FACE, (200, 0, 0): RED, (0, 100, 0): GREEN, (0, 0, 200): BLUE}
        self.assertGreater(desktop.x.fill_colormap(list(nearest)), len(nearest))
        process, window = desktop.start()

        def capture():
            picture = desktop.x.capture(window)
            if picture is None:
                return None
            rgb = bytearray(picture.rgb)
            for i in range(0, len(rgb), 3):
                rgb[i : i + 3] = bytes(nearest.get(tuple(rgb[i : i + 3]), rgb[i : i + 3]))
            return Picture(picture.width, picture.height, bytes(rgb))

        figures.moves(capture, figures.shows_figures(capture))
        desktop.x.send_delete(window)
        self.assertEqual(finish(process), (0, "", ""))

    def test_no_colours(self):
        # A grey-only visual shows none of the colours: one line naming it, and exit code 1.
        # (Xvfb has no screens of depth 1, which are refused alike.)
        xvfb = Xvfb("-cc", "0", screen="1024x768x8")
        self.addCleanup(xvfb.stop)
        process = program.start(program.program_env(xvfb.display))
        check_failed(self, finish(process),
                     line="the display's visual (StaticGray, depth 8) cannot show colours")


class DestroyTest(unittest.TestCase):
    """The watched program (destroy_watch.cpp), which reports FormDestroy."""

    def test_every_stop_runs_form_destroy(self):
        self.desktop = XDesktop(self)
        stops = {number.name: (lambda number: lambda process, _: process.send_signal(number))(number)
                 for number in STOP_SIGNALS}
        stops["close button"] = lambda _, window: self.desktop.x.send_delete(window)
        for name, stop in stops.items():
            with self.subTest(stop=name):
                process, window = self.desktop.start("destroy_watch")
                self.desktop.shows_figures(window)
                stop(process, window)
                self.assertEqual(finish(process), (0, FORM_DESTROYED, ""))

    def test_lost_display_runs_form_destroy(self):
        # The server killed under the program, and under the watched one, which shows that
        # FormDestroy runs even so: one line, and exit code 1.
        for name in ("formatanc", "destroy_watch"):
            with self.subTest(name):
                desktop = XDesktop(self)
                process, window = desktop.start(name)
                desktop.shows_figures(window)
                desktop.lose()
                check_lost(self, finish(process), desktop.display, name)


@only_with("formatanc_x11")
class TcpDisplayTest(unittest.TestCase):
    """The server reached through a relay, on a local socket or over TCP: shared memory only
    where the server and the program are known to share a machine, on the local socket."""

    def test_shared_memory_only_on_a_local_connection(self):
        desktop = XDesktop(self)
        attach = (desktop.x.extension_opcode("MIT-SHM"), X_SHM_ATTACH)
        for tcp, attaches in ((False, True), (True, False)):
            with self.subTest(tcp=tcp):
                relay = Relay(desktop.display, attach, tcp=tcp)
                self.addCleanup(relay.stop)
                process, window = desktop.start(display=relay.display)
                desktop.moves(window, desktop.shows_figures(window))
                self.assertEqual(relay.seen.is_set(), attaches, "a segment attach was asked for")
                stop_cleanly(self, desktop, process)


@only_with("formatanc_x11")
class NetworkTest(unittest.TestCase):
    """A display reached over TCP, where the server cannot read the program's memory: the bytes
    the program sends, counted by a link in front of the server over ticks counted on the
    server (DAMAGE), against a bound. 32-bit pixels would be about 100 000 bytes a tick."""

    BYTES_A_TICK = 20_000
    TICKS = 100

    def test_bytes_a_tick(self):
        # At the depths whose pixels the fills and stipples take from the visual's masks (24,
        # 16) and from the colormap (8).
        for screen in ("1024x768x24", "1024x768x16", "1024x768x8"):
            with self.subTest(screen=screen):
                desktop = XDesktop(self, screen=screen, tcp=True)
                link = Link(desktop.display)
                self.addCleanup(link.stop)
                process, window = desktop.start(display=link.display)
                desktop.moves(window, desktop.shows_figures(window))
                ticks = desktop.ticks(window)
                ticks.wait(5)
                before = link.sent
                ticks.wait(self.TICKS)
                sent = link.sent - before
                self.assertLessEqual(sent / self.TICKS, self.BYTES_A_TICK,
                                     f"{sent} bytes sent in {self.TICKS} ticks")
                # And what it sent is the picture, exactly: the figures go on moving with no
                # trail.
                desktop.check_no_trail(window)
                desktop.x.send_delete(window)
                self.assertEqual(finish(process), (0, "", ""))


@only_with("formatanc_x11")
class RelayTest(unittest.TestCase):
    """The program behind a relay (Relay) that watches what it sends and can hold back what the
    server answers: when its pictures go, seen from outside."""

    def setUp(self):
        self.desktop = XDesktop(self)
        self.x = self.desktop.x

    def relay(self, **arguments):
        relay = Relay(self.desktop.display, **arguments)
        self.addCleanup(relay.stop)
        return relay

    def test_first_picture_goes_with_the_map(self):
        # Where no window manager redirects the map, the server maps the window as it reads
        # the request: the first picture goes right behind it, without waiting for an answer.
        # The relay holds every answer from the map on, and the picture is shown all the same.
        relay = self.relay(request=(X_MAP_WINDOW, None), hold=True)
        process, window = self.desktop.start(display=relay.display)
        wait_for(relay.seen.is_set, "the window to be mapped")
        self.desktop.shows_figures(window)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(finish(process), (0, "", ""))

    def test_no_put_into_a_segment_the_server_still_reads(self):
        # The server reads a shared-memory put when it gets to it, and says so with a completion
        # event; the relay gives each one to the program 50 ms late. The program must not draw
        # into the segment, and so not put from it, until it has been given the completion.
        opcode, first_event, _ = self.x.extension("MIT-SHM")
        watch = SegmentWatch(opcode, first_event)
        relay = self.relay(watch=watch)
        process, window = self.desktop.start(display=relay.display)
        self.desktop.shows_figures(window)
        wait_for(lambda: watch.completions >= 30, "30 frames completed", timeout=3 * WAIT)
        self.assertEqual(watch.early[:5], [], "puts from a segment before its completion came")
        self.desktop.shows_figures(window)
        stop_cleanly(self, self.desktop, process)

    def test_nothing_presented_while_hidden(self):
        # A window unmapped, or minimised by a window manager that keeps it mapped and marks it
        # hidden: no picture is sent while it cannot be seen, and it is painted again, whole,
        # when it is shown: what another window left on it meanwhile (here painted over it
        # from outside) is gone. Each _NET_WM_PING answered tells that the program has seen
        # what came before.
        watch = PutWatch(self.x.extension_opcode("MIT-SHM"))
        relay = self.relay(watch=watch)
        process, window = self.desktop.start(display=relay.display)
        self.desktop.shows_figures(window)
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
                self.x.fill(window, MAGENTA, 0, 0, *CLIENT)
                # Some 25 ticks: a hidden window shows none to count, and a slow machine only
                # makes the look shorter in ticks.
                time.sleep(0.5)
                self.x.ping(window, 2 * stamp + 1)
                self.assertEqual(watch.puts, before, "pictures were sent while it was hidden")
                show()
                xlib.XSync(self.x.d, False)
                self.desktop.shows_figures(window)
                self.assertGreater(watch.puts, before)
        stop_cleanly(self, self.desktop, process)


class NoDisplayTest(unittest.TestCase):
    def test_no_display(self):
        # DISPLAY unset, and a display number with neither a server's lock file nor its socket.
        for case, display in (("DISPLAY unset", None), ("no server there", no_server())):
            with self.subTest(case):
                process = program.start(program.program_env(display))
                check_failed(self, finish(process))


if __name__ == "__main__":
    unittest.main(verbosity=2)
