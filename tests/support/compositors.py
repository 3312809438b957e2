"""Wayland compositors that a test starts and stops itself, each with a private
XDG_RUNTIME_DIR (mode 0700) and socket of its own:
  - weston headless (no seat; screenshots by weston-screenshooter, weston --debug) or nested
    on an X server (x11 backend, with a seat): what clients ask is read from weston's own
    protocol log (--logger-scopes=proto);
  - sway headless (pixman renderer, no input devices): server-side decorations; the window
    tree from swaymsg, screenshots from grim;
  - cage headless: the decoration mode client_side, so libdecor's frame; screenshots from grim;
  - KWin nested on an X server (x11 windowed backend, QPainter compositing): server-side
    decorations (Breeze), and at a fractional scale fractional-scale-v1 with wp_viewporter.
  - mutter, and GNOME Shell on its monitors, nested on an X server: the frame left to the
    program (libdecor's), the pointer and keyboard the X server's.
sway and cage refuse to run as root: as root they run as the user nobody.
"""

import ctypes
import glob
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile

from support.desktop_entry import DESKTOP_ID
from support.pictures import read_png, read_ppm
from support.program import required, stop_process
from support.waiting import WAIT, wait_for


def wayland_round_trip(path, timeout=1.0):
    """True once a compositor answers on the socket: wl_display.sync, then its callback's done."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(timeout)
            s.connect(path)
            # Object 1 (wl_display), request 0 (sync), 12 bytes, new callback id 2.
            s.sendall(struct.pack("<III", 1, 12 << 16, 2))
            data = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    return False
                data += chunk
                while len(data) >= 8:
                    sender, size_opcode = struct.unpack_from("<II", data)
                    size = size_opcode >> 16
                    if size < 8 or len(data) < size:
                        break
                    if sender == 2:
                        return True
                    data = data[size:]
    except OSError:
        return False


def private_runtime_dir(owner=None):
    """A fresh XDG_RUNTIME_DIR, mode 0700, owned by owner (uid, gid) if given."""
    path = tempfile.mkdtemp(prefix="formatanc-wayland-")
    if owner is not None:
        os.chown(path, *owner)
    return path


libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def die_with_the_test():
    """In a compositor's child process: killed when the test ends, however it ends (a test
    killed for its timeout would otherwise leave the compositor running)."""
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    os.setsid()  # and not stopped by a Ctrl-C meant for the test


class Compositor:
    """A compositor process whose output goes to a file in its runtime directory (a pipe
    nobody reads would fill up)."""

    def __init__(self, name, command, env, runtime_dir, stdin=subprocess.DEVNULL):
        self.name = name
        self.output = os.path.join(runtime_dir, name.lower() + ".out")
        with open(self.output, "wb") as output:
            self.process = subprocess.Popen(command, env=env, stdin=stdin, stdout=output,
                                            stderr=subprocess.STDOUT, preexec_fn=die_with_the_test)

    def check_running(self):
        """Raises with the end of its output once it has ended."""
        if self.process.poll() is not None:
            with open(self.output, errors="replace") as f:
                raise RuntimeError(f"{self.name} ended with {self.process.returncode}: {f.read()[-2000:]}")

    def answers_on(self, path):
        self.check_running()
        return os.path.exists(path) and wayland_round_trip(path)

    def says(self, text):
        with open(self.output, errors="replace") as f:
            return text in f.read()

    def wait_until_answering(self, path, timeout=WAIT, said=None):
        """Waits for it to answer on the socket, and to have printed `said` if given; a
        timeout's failure ends with its output."""
        what = f"{self.name} to answer on its socket" + (f" and say {said!r}" if said else "")
        try:
            wait_for(lambda: self.answers_on(path) and (said is None or self.says(said)), what, timeout=timeout)
        except AssertionError as e:
            with open(self.output, errors="replace") as f:
                raise AssertionError(f"{e}; its output ends:\n{f.read()[-2000:]}") from None


def wlroots_headless_env(runtime_dir):
    """A wlroots compositor headless, rendering with pixman, with no input devices."""
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": runtime_dir,
            "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
            "HOME": runtime_dir}


def wayland_sockets(runtime_dir):
    return [p for p in glob.glob(os.path.join(runtime_dir, "wayland-*")) if not p.endswith(".lock")]


def grim(env, geometry=None):
    """A screenshot by wlroots' screencopy: the whole output, or "x,y wxh" of it."""
    result = subprocess.run(
        [required("grim")] + (["-g", geometry] if geometry else []) + ["-t", "ppm", "-"],
        env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
    if result.returncode != 0:
        raise AssertionError(f"grim: {result.stderr.decode(errors='replace')}")
    return read_ppm(result.stdout)


def wayland_env(runtime_dir, socket_name, display=None):
    """The session of a Wayland desktop; DISPLAY only where a test gives one, so that a
    Wayland failure cannot hide behind the X11 fallback."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("WAYLAND_DISPLAY", "DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DEBUG")}
    env["XDG_RUNTIME_DIR"] = runtime_dir
    env["WAYLAND_DISPLAY"] = socket_name
    if display is not None:
        env["DISPLAY"] = display
    return env




# --- weston ----------------------------------------------------------------------------------

PROTO = re.compile(r"\]\[proto\] client (0x[0-9a-f]+) (rq|ev) (\w+)@(\d+)\.(\w+)\((.*)\)")


class Toplevel:
    """What one client asked of weston for its xdg toplevel, from the protocol log."""

    def __init__(self):
        self.title = self.app_id = None
        self.surface = None  # the wl_surface of the xdg_surface
        self.attached = []  # (width, height) of each buffer attached to it
        self.commits = 0  # commits of that surface after a buffer was attached
        self.damage = []  # damage_buffer rectangles on that surface
        self.configures = 0  # xdg_surface.configure events
        self.globals = set()  # the globals weston announced to the client


def read_protocol(path, offset=0):
    """Each client's Toplevel, by client, from weston's protocol log from offset on."""
    with open(path, "rb") as f:
        f.seek(offset)
        text = f.read().decode(errors="replace")
    clients, buffers = {}, {}
    for match in PROTO.finditer(text):
        client, direction, interface, number, message, args = match.groups()
        t = clients.setdefault(client, Toplevel())
        if direction == "ev":
            if interface == "xdg_surface" and message == "configure":
                t.configures += 1
            elif interface == "wl_registry" and message == "global":
                parts = args.split(", ")
                if len(parts) == 3:
                    t.globals.add(parts[1].strip('"'))
            continue
        if interface == "xdg_toplevel" and message in ("set_title", "set_app_id"):
            setattr(t, "title" if message == "set_title" else "app_id", args.strip('"'))
        elif interface == "xdg_wm_base" and message == "get_xdg_surface":
            t.surface = re.search(r"wl_surface@(\d+)", args).group(1)
        elif interface == "wl_shm_pool" and message == "create_buffer":
            new = re.match(r"new id wl_buffer@(\d+), (-?\d+), (\d+), (\d+)", args)
            buffers[client, new.group(1)] = (int(new.group(3)), int(new.group(4)))
        elif interface == "wl_surface" and number == t.surface:
            if message == "attach":
                ref = re.match(r"wl_buffer@(\d+)", args)
                if ref:
                    t.attached.append(buffers.get((client, ref.group(1))))
            elif message == "commit" and t.attached:
                t.commits += 1
            elif message == "damage_buffer":
                t.damage.append(tuple(int(v) for v in args.split(", ")))
    return clients


class Weston:
    """weston 10 with a private runtime directory; headless (no seat, no input devices at
    all), or nested in an X window on an X server (a seat with the X pointer and keyboard).
    xwayland: load the xwayland module (its X display is self.x_display)."""

    SOCKET = "formatanc-test"

    def __init__(self, backend, x_display=None, xwayland=False, protocol_log=True, scale=1):
        required("weston")
        self.runtime_dir = private_runtime_dir()
        self.log = os.path.join(self.runtime_dir, "weston.log")
        command = ["weston", f"--socket={self.SOCKET}", "--no-config", "--idle-time=0",
                   "--use-pixman", f"--log={self.log}"]
        # --debug lets weston-screenshooter take screenshots and weston-debug subscribe to
        # the protocol log; without a subscriber it costs nothing.
        command.append("--debug")
        if protocol_log:
            command.append("--logger-scopes=log,proto")
        if backend == "headless":
            command += ["--backend=headless-backend.so", "--width=640", "--height=480",
                        f"--scale={scale}"]
        else:
            command += ["--backend=x11-backend.so", "--width=800", "--height=600"]
        if xwayland:
            required("Xwayland")
            command.append("--xwayland")
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        if x_display:
            env["DISPLAY"] = x_display
        # Its output (and Xwayland's) goes to a file.
        compositor = Compositor("weston", command, env, self.runtime_dir)
        self.process = compositor.process
        try:
            path = os.path.join(self.runtime_dir, self.SOCKET)
            compositor.wait_until_answering(path)
            self.x_window = None
            if backend == "x11":
                self.x_window = int(wait_for(lambda: self.log_match(r"x11 output \d+x\d+, window id (\d+)"),
                                             "weston's X window"))
            self.x_display = None
            if xwayland:
                self.x_display = wait_for(lambda: self.log_match(r"xserver listening on display (:\d+)"),
                                          "weston's Xwayland display")
        except BaseException:
            self.stop()
            raise

    def log_match(self, pattern):
        with open(self.log, errors="replace") as f:
            match = re.search(pattern, f.read())
        return match.group(1) if match else None

    def env(self):
        return wayland_env(self.runtime_dir, self.SOCKET)

    def log_size(self):
        """Where the log ends now: what clients that connect later ask comes after it."""
        return os.path.getsize(self.log)

    def toplevel_titled(self, title, since):
        """The Toplevel of the client that set this title after the log offset since, once it
        has attached a buffer."""
        found = [t for t in read_protocol(self.log, since).values() if t.title == title]
        if len(found) > 1:
            raise AssertionError(f"{len(found)} clients set the title {title!r}")
        return found[0] if found and found[0].commits else None

    def screenshot(self):
        """The whole output, taken by weston-screenshooter (it needs weston --debug)."""
        shots = os.path.join(self.runtime_dir, "shots")
        os.makedirs(shots, exist_ok=True)
        for old in glob.glob(os.path.join(shots, "*.png")):
            os.remove(old)
        subprocess.run([required("weston-screenshooter")], cwd=shots, env=self.env(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       check=True, timeout=WAIT)
        found = glob.glob(os.path.join(shots, "*.png"))
        if len(found) != 1:
            raise AssertionError(f"weston-screenshooter wrote {found}")
        return read_png(found[0])

    def kill(self):
        stop_process(self.process, signal.SIGKILL)

    def stall(self):
        """Stops weston (SIGSTOP) until it is stopped for good: it answers no client."""
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def stop(self):
        self.resume()
        # weston's own clients (the shell, the keyboard, Xwayland) end with its socket.
        stop_process(self.process)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


# --- sway ------------------------------------------------------------------------------------


def not_as_root():
    """For a compositor that refuses to run as root: when the test runs as root, the owner
    (uid, gid) of its runtime directory and the command prefix that starts it as the user
    nobody; else no owner and no prefix."""
    if os.geteuid() != 0:
        return None, []
    # setpriv sets the parent's death signal again: a change of user clears it.
    return (65534, 65534), [required("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups",
                            "--pdeathsig=SIGKILL"]


SWAY_CONFIG = f"""\
# The window opens floating at the size it asks for; tests tile it with swaymsg.
output HEADLESS-1 mode 1024x768 position 0 0
default_border normal
xwayland disable
for_window [app_id="{DESKTOP_ID}"] floating enable
"""


class Sway:
    """sway 1.7 headless, pixman renderer, no input devices, a private runtime directory and
    a configuration of its own."""

    def __init__(self, scale=1):
        required("sway")
        self.swaymsg = required("swaymsg")
        owner, prefix = not_as_root()  # sway refuses to start as root
        self.runtime_dir = private_runtime_dir(owner)
        config = os.path.join(self.runtime_dir, "config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG + f"output HEADLESS-1 scale {scale}\n")
        compositor = Compositor("sway", prefix + ["sway", "--config", config],
                                wlroots_headless_env(self.runtime_dir), self.runtime_dir)
        self.process = compositor.process
        try:
            def ready():
                compositor.check_running()
                sockets = wayland_sockets(self.runtime_dir)
                ipc = glob.glob(os.path.join(self.runtime_dir, "sway-ipc.*.sock"))
                if len(sockets) == 1 and len(ipc) == 1 and wayland_round_trip(sockets[0]):
                    return os.path.basename(sockets[0]), ipc[0]
                return None

            self.socket, self.ipc = wait_for(ready, "sway to answer on its sockets")
            wait_for(lambda: self.message("-t", "get_outputs") and True, "sway's IPC")
        except BaseException:
            self.stop()
            raise

    def message(self, *args):
        result = subprocess.run([self.swaymsg, "-s", self.ipc, "-r"] + list(args),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if result.returncode != 0:
            raise AssertionError(f"swaymsg {' '.join(args)}: {result.stdout.decode()}{result.stderr.decode()}")
        return json.loads(result.stdout)

    def view(self, pid):
        """The node of the client with this pid in sway's tree, or None."""
        stack = [self.message("-t", "get_tree")]
        while stack:
            node = stack.pop()
            if node.get("pid") == pid:
                return node
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def env(self):
        return wayland_env(self.runtime_dir, self.socket)

    def screenshot(self, left, top, width, height):
        return grim(self.env(), f"{left},{top} {width}x{height}")

    def kill(self):
        stop_process(self.process, signal.SIGKILL)

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


# --- cage ------------------------------------------------------------------------------------


class Cage:
    """cage 0.1.4 (wlroots 0.15) headless, pixman renderer, no input devices: a kiosk that
    shows one window at a time, maximised, and answers the decoration mode client_side. It
    runs a program of its own, a shell that waits on a pipe from the test: closing the pipe
    ends it, and cage with it. cage refuses to start as root: as root the test starts it as
    the user nobody. Screenshots from grim (wlroots' screencopy)."""

    def __init__(self):
        required("cage")
        owner, prefix = not_as_root()
        self.runtime_dir = private_runtime_dir(owner)
        compositor = Compositor("cage", prefix + ["cage", "--", "sh", "-c", "read -r line"],
                                wlroots_headless_env(self.runtime_dir), self.runtime_dir,
                                stdin=subprocess.PIPE)
        self.process = compositor.process
        try:
            def ready():
                compositor.check_running()
                sockets = wayland_sockets(self.runtime_dir)
                return sockets[0] if len(sockets) == 1 and wayland_round_trip(sockets[0]) else None

            self.socket = wait_for(ready, "cage to answer on its socket")
        except BaseException:
            self.stop()
            raise

    def env(self):
        return wayland_env(self.runtime_dir, os.path.basename(self.socket))

    def screenshot(self):
        return grim(self.env())

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()  # cage's program ends, and cage after it
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                pass
        stop_process(self.process)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


# --- KWin ------------------------------------------------------------------------------------


class KWin:
    """KWin 5.27 nested in an Xvfb of the test's own (its x11 windowed backend, with the X
    server's pointer as its seat), its frame Breeze's (kwin-style-breeze): its output is an X
    window, read with XGetImage; clicks are X events sent with xdotool.

    - Its OpenGL compositing finds no EGL image support on Xvfb: KWIN_COMPOSE=Q makes it
      composite with QPainter, in software.
    - kwin_wayland is installed with the file capability cap_sys_resource, which a process
      cannot take where its capability bounding set lacks it (execve fails, EPERM): the test
      runs a copy without it. The copy keeps the name kwin_wayland, the only program that
      KWin's own Qt platform plugin loads into.
    - A home, configuration and runtime directory of its own; no session bus (KWin goes
      without global shortcuts and its D-Bus interfaces), no lock screen.
    - data_dir: a folder KWin looks in first for desktop entries and icons (XDG_DATA_DIRS).
    - scale: the output's scale (--scale, "1.5"): KWin then offers fractional-scale-v1 and
      tells each window its scale; its output, 640 x 480 of its own pixels, is an X window of
      that size at the scale."""

    SOCKET = "formatanc-test"

    def __init__(self, x_display, data_dir=None, scale=None):
        size = (640, 480) if scale else (800, 600)
        self.size = tuple(round(side * float(scale or 1)) for side in size)
        self.home = tempfile.mkdtemp(prefix="formatanc-kwin-")
        self.runtime_dir = private_runtime_dir()
        try:
            program = os.path.join(self.home, "kwin_wayland")
            shutil.copyfile(required("kwin_wayland"), program)
            os.chmod(program, 0o755)
            data_dirs = "/usr/local/share:/usr/share"
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                   "XDG_RUNTIME_DIR": self.runtime_dir, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                   "XDG_DATA_DIRS": f"{data_dir}:{data_dirs}" if data_dir else data_dirs,
                   "DISPLAY": x_display, "KWIN_COMPOSE": "Q"}
            compositor = Compositor(
                "KWin",
                [program, "--x11-display", x_display, f"--socket={self.SOCKET}",
                 f"--width={size[0]}", f"--height={size[1]}", "--no-lockscreen",
                 "--no-global-shortcuts", "--no-kactivities"] + (["--scale", scale] if scale else []),
                env, self.runtime_dir)
            self.process = compositor.process
            path = os.path.join(self.runtime_dir, self.SOCKET)
            compositor.wait_until_answering(path)
        except BaseException:
            self.stop()
            raise

    def env(self):
        return wayland_env(self.runtime_dir, self.SOCKET)

    def x_window(self, x):
        """KWin's output: the X server's one top-level window of its size."""
        found = [w for w in x.top_level_windows() if x.geometry(w)[2:] == self.size]
        if len(found) != 1:
            raise AssertionError(f"{len(found)} X windows of KWin's output size")
        return found[0]

    def stop(self):
        if hasattr(self, "process"):
            stop_process(self.process)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)


# --- mutter and GNOME Shell ------------------------------------------------------------------


class Mutter:
    """mutter 43, or GNOME Shell 43 (shell=True), nested in an Xvfb of the test's own, as a
    Wayland compositor alone (no Xwayland): its monitors, each 1024 x 768 side by side, are one
    X window, read with XGetImage; its seat is the X server's pointer and keyboard, so clicks
    are X events sent with xdotool. It leaves the frame to the program (libdecor's), and draws
    the pointer on its monitors itself.

    - It renders with Mesa's software rasteriser through EGL on the X server.
    - A D-Bus session bus of its own (dbus-run-session), and a home, configuration, runtime
      directory and settings (GSETTINGS_BACKEND=memory) of its own.
    - Its buses start no service on demand. GNOME Shell asks for the accessibility bus, and
      waits for the answer, before it opens its socket: a bus that started the accessibility
      service would hold the start up for as long as that service takes (a D-Bus call gives
      up after 25 s).
    - GNOME Shell also asks the system bus for logind, and ends at the start where there is
      none: it gets a bus of its own on which nothing answers, and goes on without logind,
      polkit and the other services. It opens its overview at the start.
    - GNOME Shell 43 starts ibus-daemon as it starts: it forks and, in the child, runs a
      function of its JavaScript before the exec. Now and then the child deadlocks on a lock
      that another thread held at the fork, and GNOME Shell waits for the child for good,
      answering nobody. It is ready once it says it has started; until then it is started
      again, up to three times.
    - monitors: how many (MUTTER_DEBUG_NUM_DUMMY_MONITORS). With GNOME Shell the first has
      the top bar; a new window goes on the monitor the pointer is on."""

    SOCKET = "formatanc-test"
    MONITOR = (1024, 768)
    # A session bus's configuration without its service directories.
    BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __init__(self, x_display, shell=False, monitors=1):
        self.name = "GNOME Shell" if shell else "mutter"
        self.size = (self.MONITOR[0] * monitors, self.MONITOR[1])
        self.home = tempfile.mkdtemp(prefix="formatanc-mutter-")
        self.runtime_dir = private_runtime_dir()
        self.processes = []
        try:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                   "XDG_RUNTIME_DIR": self.runtime_dir, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                   "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                   "XDG_DATA_HOME": os.path.join(self.home, "data"), "GSETTINGS_BACKEND": "memory",
                   "DISPLAY": x_display, "MUTTER_DEBUG_NUM_DUMMY_MONITORS": str(monitors),
                   "MUTTER_DEBUG_DUMMY_MODE_SPECS": "x".join(map(str, self.MONITOR))}
            bus_config = os.path.join(self.home, "bus.conf")
            with open(bus_config, "w") as f:
                f.write(self.BUS)
            if shell:
                bus = os.path.join(self.runtime_dir, "system_bus_socket")
                system_bus = Compositor("system bus", [required("dbus-daemon"), f"--config-file={bus_config}",
                                                       "--nofork", "--nopidfile", f"--address=unix:path={bus}"],
                                        env, self.runtime_dir)
                self.processes.append(system_bus.process)
                wait_for(lambda: system_bus.check_running() or os.path.exists(bus), "a system bus")
                env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={bus}"
            command = [required("dbus-run-session"), f"--config-file={bus_config}", "--",
                       required("gnome-shell" if shell else "mutter"), "--nested", "--wayland", "--no-x11",
                       f"--wayland-display={self.SOCKET}"]
            starts, timeout, said = (3, WAIT, "GNOME Shell started") if shell else (1, 2 * WAIT, None)
            for start in range(1, starts + 1):
                compositor = Compositor(self.name, command, env, self.runtime_dir)
                self.processes.append(compositor.process)
                try:
                    compositor.wait_until_answering(self.socket(), timeout, said)
                    break
                except AssertionError as e:
                    if start == starts:
                        raise
                    print(f"{e}\n(start {start} of {starts}; starting it again)", file=sys.stderr, flush=True)
                    self.stop_process(self.processes.pop(), signal.SIGKILL)  # it answers no signal
        except BaseException:
            self.stop()
            raise

    def env(self):
        return wayland_env(self.runtime_dir, self.SOCKET)

    def socket(self):
        return os.path.join(self.runtime_dir, self.SOCKET)

    def x_window(self, x):
        """Its monitors: the X server's one top-level window of their size."""
        found = [w for w in x.top_level_windows() if x.geometry(w)[2:] == self.size]
        if len(found) != 1:
            raise AssertionError(f"{len(found)} X windows of {self.name}'s size")
        return found[0]

    @staticmethod
    def stop_process(process, sig=signal.SIGTERM):
        # The compositor, and what its session bus started, are in the bus's process group.
        if process.poll() is None:
            os.killpg(process.pid, sig)
        stop_process(process, sig)

    def stop(self):
        for process in reversed(self.processes):
            self.stop_process(process)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)

