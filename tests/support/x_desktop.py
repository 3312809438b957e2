"""A desktop on an X server for one test: an Xvfb (of the test's own, or one it is given), a
connection to it, and the program's window "Formatanc" found, captured and watched on it; and
the window managers of Debian's that a test may start on it (WindowManager)."""

import json
import os
import shutil
import subprocess
import tempfile

from support import figures, program
from support.pictures import CLIENT, crop
from support.waiting import WAIT, wait_for
from support.xlib import Ticks, XDisplay, xlib
from support.xserver import Xvfb

TITLE = "Formatanc"


class XDesktop:
    def __init__(self, test, *xvfb_arguments, xvfb=None, **xvfb_options):
        self.test = test
        if xvfb is None:
            xvfb = Xvfb(*xvfb_arguments, **xvfb_options)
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
            windows = self.windows_named(TITLE)
            self.test.assertLessEqual(len(windows), 1, f"more than one window named {TITLE}")
            return windows[0] if windows else None

        return wait_for(found, f'a window named "{TITLE}"', timeout)

    def gone(self):
        """Waits until no window is named "Formatanc"."""
        wait_for(lambda: not self.windows_named(TITLE), "the window to go")

    def windows_named(self, name):
        """The windows with this name: top-level ones, and those a window manager framed (the
        children of a top-level window)."""
        top_level = self.x.top_level_windows()
        framed = [child for frame in top_level for child in self.x.children(frame)]
        return self.x.windows_named(name, top_level) + self.x.windows_named(name, framed)

    def capture(self, window):
        return lambda: self.x.capture(window)

    def on_screen(self, window):
        """A capture of what the screen shows where the window is (the root window read back):
        under a compositing manager, what it painted, not the window's own pixels."""

        def capture():
            geometry = self.x.geometry(window)
            screen = self.x.capture(self.x.root)
            return None if geometry is None or screen is None else crop(screen, *geometry)

        return capture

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


I3_CONFIG = """\
# i3 config file (v4)
font pango:monospace 8
ipc-socket {socket}
"""


class WindowManager:
    """A window manager or compositing manager of Debian's on the desktop's display, started by
    the test and stopped when it ends:
      - "picom": picom 9 alone, its xrender backend and no configuration file (no shadows, no
        fading): it redirects every window and paints them on the screen itself;
      - "i3": i3 4.22 with a configuration of its own, the least it takes (no bar, no key
        bindings): it frames every window with its title bar and tiles it to the whole
        screen; asked through its IPC socket (i3-msg)."""

    def __init__(self, test, desktop, name):
        self.name, self.desktop = name, desktop
        self.dir = tempfile.mkdtemp(prefix=f"formatanc-{name}-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        if name == "picom":
            command = [program.required("picom"), "--backend", "xrender", "--config", "/dev/null"]
        else:
            self.socket = os.path.join(self.dir, "ipc.sock")
            config = os.path.join(self.dir, "config")
            with open(config, "w") as f:
                f.write(I3_CONFIG.format(socket=self.socket))
            command = [program.required("i3"), "-c", config]
        env = desktop.env(HOME=self.dir)
        self.output = os.path.join(self.dir, "output")
        with open(self.output, "wb") as output:
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.STDOUT)
        test.addCleanup(program.stop_process, self.process)
        if name == "picom":
            # picom takes the screen's compositing selection once it paints the screen.
            selection = xlib.XInternAtom(desktop.x.d, b"_NET_WM_CM_S0", False)
            wait_for(lambda: self.running() and xlib.XGetSelectionOwner(desktop.x.d, selection), "picom to composite")
        else:
            wait_for(lambda: self.running() and os.path.exists(self.socket) and self.message("-t", "get_version"),
                     "i3 to answer on its socket")

    def running(self):
        if self.process.poll() is not None:
            with open(self.output, errors="replace") as f:
                raise AssertionError(f"{self.name} ended with {self.process.returncode}: {f.read()[-2000:]}")
        return True

    def message(self, *args):
        """i3-msg's answer, parsed."""
        result = subprocess.run([program.required("i3-msg"), "-s", self.socket] + list(args),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if result.returncode != 0:
            raise AssertionError(f"i3-msg {' '.join(args)}: {result.stdout.decode()}{result.stderr.decode()}")
        return json.loads(result.stdout)

    def place(self, window):
        """Where the manager has the window's client area on the screen: (left, top, width,
        height). picom leaves it where it asks to be, at the form's size; i3 tiles it, larger
        than the form each way, where its tree says."""
        if self.name == "picom":
            return (0, 0) + CLIENT
        self.running()
        stack = [self.message("-t", "get_tree")]
        while stack:
            node = stack.pop()
            if node.get("window") == window:
                r, w = node["rect"], node["window_rect"]
                if w["width"] <= CLIENT[0] or w["height"] <= CLIENT[1]:
                    raise AssertionError(f"i3 tiled the window to {w['width']} x {w['height']}")
                return (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        raise AssertionError("the window is not in i3's tree")

    def close(self, window):
        """Closes the window as the manager's user would: i3's kill; picom, which manages no
        window, as a window manager's close button does (WM_DELETE_WINDOW)."""
        if self.name == "picom":
            self.desktop.x.send_delete(window)
        else:
            self.message(f"[id={window}]", "kill")

