"""The real program against a misbehaving window system, on an Xvfb server of each test's own.

Usage: x11_faults_test.py PROGRAM [unittest arguments, e.g. FaultTest.test_resize_storm]

The X server, the program's process, captures and the layout check come from the desktop
tests (tests/desktop/desktop_test.py); this adds what a hostile window system does: resizes,
unmapping and mapping, exposures, the server's death, and signals during shutdown.
StallTest, run with the watched program (tests/desktop/destroy_watch.cpp), stops a server
that no longer answers: stopped with SIGSTOP, or behind a relay that holds its replies
(desktop_test.Relay).
"""

import ctypes
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop_test  # noqa: E402
from desktop_test import Window, XEvent, finish, xlib  # noqa: E402

xlib.XResizeWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_uint, ctypes.c_uint]
xlib.XFlush.argtypes = [ctypes.c_void_p]


class XExposeEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", Window),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("count", ctypes.c_int),
    ]


Expose = 12
ExposureMask = 1 << 15


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.xvfb = desktop_test.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.x = desktop_test.XDisplay(self.xvfb.display)
        self.addCleanup(self.disconnect)

    def disconnect(self):
        # Before the server goes: Xlib ends a client whose connection breaks.
        if self.x is not None:
            self.x.close()
            self.x = None

    # The desktop tests' ways to start the program and to look at its window.
    start = desktop_test.DesktopTest.start
    shows_figures = desktop_test.DesktopTest.shows_figures
    moves = desktop_test.DesktopTest.moves

    def still_fine(self, process, window, size):
        """The program survived: its window has the given size, shows the picture area at
        (8, 8), 433 x 345 amid the form's colour, and the figures still move."""
        self.assertIsNone(process.poll(), "the program ended")
        desktop_test.wait_for(
            lambda: self.x.geometry(window)[2:] == size, f"the window to be {size[0]}x{size[1]}"
        )
        picture = self.shows_figures(window, require_every_colour=False)
        self.moves(window, picture)
        self.assertIsNone(process.poll(), "the program ended")
        # And it still stops in order.
        process.send_signal(signal.SIGTERM)
        self.assertEqual(finish(process), (0, "", ""))

    def test_resize_storm(self):
        process, window = self.start()
        self.shows_figures(window)
        # 200 sizes in about two seconds, from a single pixel to beyond the screen.
        sizes = [(1, 1), (2000, 1500), (449, 361), (451, 363), (8, 8), (441, 353), (100, 700)]
        sizes += [(50 + 37 * i % 900, 40 + 53 * i % 700) for i in range(200 - len(sizes))]
        for width, height in sizes:
            xlib.XResizeWindow(self.x.d, window, width, height)
            xlib.XFlush(self.x.d)
            time.sleep(0.01)
        xlib.XResizeWindow(self.x.d, window, 600, 450)
        xlib.XSync(self.x.d, False)
        self.still_fine(process, window, (600, 450))

    def test_unmap_map_cycles(self):
        process, window = self.start()
        self.shows_figures(window)
        # As a window manager minimises and restores a window: quickly, and with pauses long
        # enough for ticks to pass while nothing is shown.
        for cycle in range(60):
            xlib.XUnmapWindow(self.x.d, window)
            xlib.XSync(self.x.d, False)
            time.sleep(0.1 if cycle % 10 == 0 else 0.005)
            xlib.XMapWindow(self.x.d, window)
            xlib.XSync(self.x.d, False)
            time.sleep(0.005)
        self.still_fine(process, window, desktop_test.CLIENT)

    def test_exposure_storm(self):
        process, window = self.start()
        self.shows_figures(window)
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
        self.still_fine(process, window, desktop_test.CLIENT)

    def test_server_killed(self):
        process, window = self.start()
        self.shows_figures(window)
        self.disconnect()
        self.xvfb.process.kill()
        killed = time.monotonic()
        # The X server's end is seen on the program's connection at once: a second is ample,
        # and a program that hangs fails here rather than at the test's own timeout.
        code, out, err = finish(process, timeout=1.0)
        ended = time.monotonic() - killed
        self.assertEqual(code, 1, f"exit status {code} (negative: killed by that signal)\n{err}")
        self.assertEqual(out, "")
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, f"stderr should be one line:\n{err}")
        self.assertTrue(err.endswith("\n") and lines[0].strip(), err)
        print(f"ended {ended:.3f} s after the X server: {lines[0]}")

    def test_sighup(self):
        process, window = self.start()
        self.shows_figures(window)
        process.send_signal(signal.SIGHUP)
        self.assertEqual(finish(process), (0, "", ""))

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
        for second in (None, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            self.stop_twice("close", lambda _, window: self.x.send_delete(window), second)

    def stop_twice(self, name, stop, second):
        """Stops the program, then sends `second` (if any) 0, 2 or 20 ms later: it must end
        with exit code 0, nothing on stderr, and its window gone."""
        for delay in (0, 0.002, 0.02):
            with self.subTest(first=name, second=second.name if second else "none", delay=delay):
                process, window = self.start()
                self.shows_figures(window)
                stop(process, window)
                time.sleep(delay)
                if second and process.poll() is None:
                    process.send_signal(second)
                self.assertEqual(finish(process), (0, "", ""))
                desktop_test.wait_for(
                    lambda: not self.x.windows_named("Formatanc"), "the window to go"
                )


STOPS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class StallTest(unittest.TestCase):
    """A server that stops answering: each stop signal still ends the program at once, with
    exit code 0 and, once the form exists, FormDestroy run."""

    def setUp(self):
        self.xvfb = desktop_test.Xvfb()
        self.addCleanup(self.xvfb.stop)

    def stall(self):
        self.xvfb.process.send_signal(signal.SIGSTOP)
        self.addCleanup(self.xvfb.process.send_signal, signal.SIGCONT)

    def start(self, display):
        process = desktop_test.start_program(display)
        self.addCleanup(desktop_test.stop_program, process)
        return process

    def test_stalled_while_connecting(self):
        # XOpenDisplay waits for the server's answer to the connection's set-up.
        self.stall()
        for stop in STOPS:
            with self.subTest(signal=stop.name):
                process = self.start(self.xvfb.display)
                desktop_test.wait_for(lambda: desktop_test.has_socket(process.pid), "the program to connect")
                process.send_signal(stop)
                self.assertEqual(finish(process), (0, "", ""))

    def test_stalled_while_setting_up(self):
        # The form exists and its window is being made: the server stops answering from the
        # shared-memory attach on, whose round trip the image's set-up waits for.
        x = desktop_test.XDisplay(self.xvfb.display)
        self.addCleanup(x.close)
        attach = (x.extension_opcode("MIT-SHM"), desktop_test.X_SHM_ATTACH)
        for stop in STOPS:
            with self.subTest(signal=stop.name):
                relay = desktop_test.Relay(self.xvfb.display, attach, hold=True)
                self.addCleanup(relay.stop)
                process = self.start(relay.display)
                desktop_test.wait_for(relay.seen.is_set, "the program to attach a segment")
                process.send_signal(stop)
                self.assertEqual(finish(process), (0, desktop_test.FORM_DESTROYED, ""))

    shows_figures = desktop_test.DesktopTest.shows_figures

    def test_stalled_while_running(self):
        self.x = desktop_test.XDisplay(self.xvfb.display)
        self.addCleanup(self.x.close)
        for stop in STOPS:
            with self.subTest(signal=stop.name):
                process = self.start(self.xvfb.display)
                window = desktop_test.wait_for(lambda: self.x.windows_named("Formatanc") or None,
                                               'a window named "Formatanc"')[0]
                self.shows_figures(window)
                self.xvfb.process.send_signal(signal.SIGSTOP)
                try:
                    time.sleep(0.1)  # some ticks' pictures wait on the server
                    process.send_signal(stop)
                    self.assertEqual(finish(process), (0, desktop_test.FORM_DESTROYED, ""))
                finally:
                    self.xvfb.process.send_signal(signal.SIGCONT)
                desktop_test.wait_for(lambda: not self.x.windows_named("Formatanc"),
                                      "the window to go")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    desktop_test.PROGRAM = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
