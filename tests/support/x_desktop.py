"""A desktop on an X server for one test: an Xvfb (of the test's own, or one it is given), a
connection to it, and the program's window "Formatanc" found, captured and watched on it."""

from support import figures, program
from support.waiting import WAIT, wait_for
from support.xlib import Ticks, XDisplay
from support.xserver import Xvfb

TITLE = "Formatanc"


class XDesktop:
    def __init__(self, test, *xvfb_arguments, xvfb=None):
        self.test = test
        if xvfb is None:
            xvfb = Xvfb(*xvfb_arguments)
            test.addCleanup(xvfb.stop)
        self.xvfb = xvfb
        self.display = xvfb.display
        self.x = XDisplay(xvfb.display)
        test.addCleanup(self.x.close)

    def env(self, **extra):
        return program.program_env(self.display, **extra)

    def start(self, name="formatanc", display=None, **env):
        """Starts an executable of the build on the display (or another, such as a relay's)
        and waits for its window: (process, window)."""
        process = program.start(program.program_env(display or self.display, **env), name)
        self.test.addCleanup(program.kill, process)
        return process, self.window(process)

    def window(self, process, timeout=WAIT):
        """Waits for the process's one window named "Formatanc"."""

        def found():
            if process.poll() is not None:
                raise AssertionError(f"the program ended with {process.returncode}")
            windows = self.x.windows_named(TITLE)
            self.test.assertLessEqual(len(windows), 1, f"more than one window named {TITLE}")
            return windows[0] if windows else None

        return wait_for(found, f'a window named "{TITLE}"', timeout)

    def gone(self):
        """Waits until no window is named "Formatanc"."""
        wait_for(lambda: not self.x.windows_named(TITLE), "the window to go")

    def capture(self, window):
        return lambda: self.x.capture(window)

    def shows_figures(self, window, scale=(1, 1), require_every_colour=True):
        return figures.shows_figures(self.capture(window), scale, require_every_colour)

    def moves(self, window, before, scale=(1, 1)):
        return figures.moves(self.capture(window), before, scale)

    def ticks(self, window):
        """The window's ticks, counted from now on (Ticks)."""
        ticks = Ticks(self.display, window)
        self.test.addCleanup(ticks.close)
        return ticks

    def check_no_trail(self, window, scale=(1, 1)):
        return figures.check_no_trail(self.test, self.capture(window), self.ticks(window).wait, scale)

    def stall(self):
        """Stops the server until the test ends (or resume): it answers nobody."""
        self.xvfb.stall()
        self.test.addCleanup(self.xvfb.resume)  # before this connection closes

    def lose(self):
        """The server killed: this connection closed first, as Xlib ends a client whose
        connection breaks."""
        self.x.close()
        self.xvfb.kill()
