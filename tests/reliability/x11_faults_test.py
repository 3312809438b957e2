"""The real program against a misbehaving window system, on an Xvfb server of each test's own.

Usage (ctest sets the environment, support/program.py): x11_faults_test.py [Class.test_method]

What a hostile window system does: resizes, unmapping and mapping, exposures, and signals
during shutdown. StallTest, run with the watched program (tests/desktop/destroy_watch.cpp),
stops a server that no longer answers: stopped with SIGSTOP, or behind a relay that holds its
replies (support/relay.py).
"""

import ctypes
import signal
import time
import unittest

from support.cases import only_with
from support.pictures import CLIENT
from support.program import FORM_DESTROYED, STOP_SIGNALS, finish, has_socket
from support.relay import X_SHM_ATTACH, Relay
from support.waiting import wait_for
from support.x_desktop import XDesktop
from support.xlib import Expose, ExposureMask, XEvent, XExposeEvent, xlib
import support.program as program


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.desktop = XDesktop(self)
        self.x = self.desktop.x

    def still_fine(self, process, window, size):
        """The program survived: its window has the given size, shows the picture area at
        (8, 8), 433 x 345 amid the form's colour, and the figures still move."""
        self.assertIsNone(process.poll(), "the program ended")
        wait_for(lambda: self.x.geometry(window)[2:] == size, f"the window to be {size[0]}x{size[1]}")
        picture = self.desktop.shows_figures(window, require_every_colour=False)
        self.desktop.moves(window, picture)
        self.assertIsNone(process.poll(), "the program ended")
        # And it still stops in order.
        process.send_signal(signal.SIGTERM)
        self.assertEqual(finish(process), (0, "", ""))

    def test_resize_storm(self):
        process, window = self.desktop.start()
        self.desktop.shows_figures(window)
        # 200 sizes in a row, from a single pixel to beyond the screen.
        sizes = [(1, 1), (2000, 1500), (449, 361), (451, 363), (8, 8), (441, 353), (100, 700)]
        sizes += [(50 + 37 * i % 900, 40 + 53 * i % 700) for i in range(200 - len(sizes))]
        for width, height in sizes:
            xlib.XResizeWindow(self.x.d, window, width, height)
            xlib.XFlush(self.x.d)
            time.sleep(0.01)
        self.x.resize(window, 600, 450)
        self.still_fine(process, window, (600, 450))

    def test_unmap_map_cycles(self):
        process, window = self.desktop.start()
        self.desktop.shows_figures(window)
        # As a window manager minimises and restores a window: quickly, and with pauses long
        # enough for ticks to pass while nothing is shown.
        for cycle in range(60):
            xlib.XUnmapWindow(self.x.d, window)
            xlib.XSync(self.x.d, False)
            time.sleep(0.1 if cycle % 10 == 0 else 0.005)
            xlib.XMapWindow(self.x.d, window)
            xlib.XSync(self.x.d, False)
            time.sleep(0.005)
        self.still_fine(process, window, CLIENT)

    def test_exposure_storm(self):
        process, window = self.desktop.start()
        self.desktop.shows_figures(window)
        # Real exposures: a window of another client covers part of the program's and goes.
        cover = xlib.XCreateSimpleWindow(self.x.d, self.x.root, 100, 100, 200, 150, 0, 0, 0)
        self.addCleanup(xlib.XDestroyWindow, self.x.d, cover)
        for _ in range(300):
            xlib.XMapWindow(self.x.d, cover)
            xlib.XUnmapWindow(self.x.d, cover)
            xlib.XFlush(self.x.d)
        # And a flood of exposures sent to it, as a confused window manager might.
        event = XEvent()
        expose = ctypes.cast(ctypes.byref(event), ctypes.POINTER(XExposeEvent)).contents
        expose.type, expose.window = Expose, window
        for i in range(3000):
            expose.x, expose.y, expose.width, expose.height = i % 400, i % 300, 50, 60
            expose.count = 2 - i % 3
            xlib.XSendEvent(self.x.d, window, False, ExposureMask, ctypes.byref(event))
            if i % 100 == 0:
                xlib.XFlush(self.x.d)
        xlib.XSync(self.x.d, False)
        self.still_fine(process, window, CLIENT)

    def test_second_signal_during_shutdown(self):
        # Each stop signal, followed at once (or after a few milliseconds, as shutdown runs)
        # by another: the shutdown goes on and ends as it would have.
        pairs = (
            (signal.SIGINT, signal.SIGTERM),
            (signal.SIGTERM, signal.SIGHUP),
            (signal.SIGHUP, signal.SIGINT),
            (signal.SIGTERM, signal.SIGTERM),
        )
        for first, second in pairs:
            self.stop_twice(first.name, lambda process, _: process.send_signal(first), second)

    def test_close_then_a_signal(self):
        # The close button, then (or not) a stop signal during the shutdown it starts.
        for second in (None,) + STOP_SIGNALS:
            self.stop_twice("close", lambda _, window: self.x.send_delete(window), second)

    def stop_twice(self, name, stop, second):
        """Stops the program, then sends `second` (if any) 0, 2 or 20 ms later: it must end
        with exit code 0, nothing on stderr, and its window gone."""
        for delay in (0, 0.002, 0.02):
            with self.subTest(first=name, second=second.name if second else "none", delay=delay):
                process, window = self.desktop.start()
                self.desktop.shows_figures(window)
                stop(process, window)
                time.sleep(delay)
                if second and process.poll() is None:
                    process.send_signal(second)
                self.assertEqual(finish(process), (0, "", ""))
                self.desktop.gone()


class StallTest(unittest.TestCase):
    """A server that stops answering: each stop signal still ends the program at once, with
    exit code 0 and, once the form exists, FormDestroy run. The watched program."""

    def setUp(self):
        self.desktop = XDesktop(self)

    def start(self, display=None):
        process = program.start(program.program_env(display or self.desktop.display), "destroy_watch")
        self.addCleanup(program.kill, process)
        return process

    def test_stalled_while_connecting(self):
        # XOpenDisplay waits for the server's answer to the connection's set-up.
        self.desktop.stall()
        for stop in STOP_SIGNALS:
            with self.subTest(signal=stop.name):
                process = self.start()
                wait_for(lambda: has_socket(process.pid), "the program to connect")
                process.send_signal(stop)
                self.assertEqual(finish(process), (0, "", ""))

    @only_with("formatanc_x11")
    def test_stalled_while_setting_up(self):
        # The form exists and its window is being made: the server stops answering from the
        # shared-memory attach on, whose round trip the image's set-up waits for.
        attach = (self.desktop.x.extension_opcode("MIT-SHM"), X_SHM_ATTACH)
        for stop in STOP_SIGNALS:
            with self.subTest(signal=stop.name):
                relay = Relay(self.desktop.display, attach, hold=True)
                self.addCleanup(relay.stop)
                process = self.start(relay.display)
                wait_for(relay.seen.is_set, "the program to attach a segment")
                process.send_signal(stop)
                self.assertEqual(finish(process), (0, FORM_DESTROYED, ""))

    @only_with("formatanc_x11")
    def test_stalled_while_running(self):
        for stop in STOP_SIGNALS:
            with self.subTest(signal=stop.name):
                process, window = self.desktop.start("destroy_watch")
                self.desktop.shows_figures(window)
                self.desktop.xvfb.stall()
                try:
                    time.sleep(0.1)  # some ticks' pictures wait on the server
                    process.send_signal(stop)
                    self.assertEqual(finish(process), (0, FORM_DESTROYED, ""))
                finally:
                    self.desktop.xvfb.resume()
                self.desktop.gone()


if __name__ == "__main__":
    unittest.main(verbosity=2)
