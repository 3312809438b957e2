"""The real program on real Wayland compositors that each test starts and stops itself.

Usage: wayland_test.py PROGRAM [unittest arguments, e.g. WestonNestedTest.test_window]

Compositors, each with a private XDG_RUNTIME_DIR (mode 0700) and socket of its own:
  - weston headless: no seat; screenshots through weston-screenshooter (weston --debug);
  - weston nested on an Xvfb of the test's own (x11 backend, with a seat): its output is an
    X window, read with XGetImage; the user's clicks are X events sent with xdotool;
  - sway headless (pixman renderer, no input devices): server-side decorations; the window
    tree from swaymsg, screenshots from grim. sway refuses to run as root: as root the test
    starts it as the user nobody;
  - cage headless (likewise, and as nobody): the decoration mode client_side, so libdecor's
    frame; screenshots from grim;
  - KWin nested on an Xvfb of the test's own (x11 windowed backend, QPainter compositing):
    server-side decorations (Breeze), and at a fractional scale fractional-scale-v1 with
    wp_viewporter; its output is an X window, read with XGetImage.
What the program asked of weston is read from weston's own protocol log (--logger-scopes=proto):
its title and app_id, the buffers it attached and the rectangles it damaged. Elsewhere a wire
tap between the program and the compositor reads the protocol (wire_tap.py): the decoration
mode asked for and given, the xdg_surfaces, the buffers and their pixels, the scales; it holds
the window to the rules of presenting (buffers the compositor holds, frame callbacks,
configures, damage), and it sends the pings and preferred scales the compositor does not.
The X side reuses the helpers of tests/desktop/desktop_test.py.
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
import time
import unittest
import zlib

import wire_tap

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop_test as x11  # noqa: E402  (found through the path above)
from desktop_test import (BTN_FACE, CLIENT, DESKTOP_ID, FIGURE_COLOURS, PICTURE, WAIT, WHITE,  # noqa: E402
                          Picture, wait_for)

PROGRAM = None  # set from the command line

LOST = "formatanc: lost the connection to the display"
# What a GL stack maps into a process: the program draws into shared memory and needs none.
GL_LIBRARIES = re.compile(r"/(libEGL|libGL|libGLX|libGLdispatch|libgbm|libvulkan)[^/]*$|mesa|/dri/")


def required(command):
    """The path of a command the test needs; a clear failure if it is missing."""
    path = shutil.which(command)
    if path is None:
        raise AssertionError(f"{command} is not installed (scripts/setup-deps tests installs it)")
    return path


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


def stop_process(process, sig=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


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


# --- The program -----------------------------------------------------------------------------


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


def start_program(env):
    return subprocess.Popen(
        [PROGRAM],
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=x11.default_signals,
    )


def proc_status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.split(":", 1)[1].strip()
    raise AssertionError(f"no {key} in /proc/{pid}/status")


def check_process(test, process):
    """One thread, and no GL stack mapped."""
    test.assertEqual(proc_status(process.pid, "Threads"), "1", "the program runs more than one thread")
    with open(f"/proc/{process.pid}/maps") as f:
        gl = sorted({line.split()[-1] for line in f if GL_LIBRARIES.search(line.split()[-1])})
    test.assertEqual(gl, [], "the program maps a GL stack")


def check_stopped(test, process, expected_code=0):
    """The program ends with expected_code; for 0 it writes nothing, otherwise exactly one
    line starting LOST. Returns stderr."""
    code, out, err = x11.finish(process)
    if expected_code == 0:
        test.assertEqual((code, out, err), (0, "", ""))
    else:
        test.assertEqual(code, expected_code, err)
        test.assertEqual(out, "")
        lines = err.splitlines()
        test.assertEqual(len(lines), 1, f"not one line: {err!r}")
        test.assertTrue(lines[0].startswith(LOST) and err.endswith("\n"), f"unexpected: {err!r}")
    return err


# --- Pictures --------------------------------------------------------------------------------


def crop(picture, left, top, width, height):
    return Picture(width, height, picture.region(left, top, width, height))


def find_form(picture, size=CLIENT):
    """The top-left corner of the form in a screenshot of a whole desktop, or None.

    The form's margins around the picture area are all BTN_FACE, and the picture area holds
    none: look for a row where a run of BTN_FACE ends at the picture area's left edge and
    starts again just past its right edge, then check the whole frame."""
    left, top, width, _ = PICTURE
    face = bytes(BTN_FACE)
    stride = 3 * picture.width
    rgb = picture.rgb
    for y in range(top, picture.height - (size[1] - top)):
        row = rgb[y * stride : (y + 1) * stride]
        start = 0
        while True:
            i = row.find(face * left, start)
            if i < 0:
                break
            start = i + 3
            if i % 3:
                continue
            x = i // 3 + left  # candidate left edge of the picture area
            if x + width >= picture.width or row[3 * x : 3 * x + 3] == face:
                continue
            if row[3 * (x + width) : 3 * (x + width) + 3] != face:
                continue
            inside = row[3 * x : 3 * (x + width)]
            if any(inside[j : j + 3] == face for j in range(0, len(inside), 3)):
                continue
            fx, fy = x - left, y - top
            if fx + size[0] > picture.width or fy < 0:
                continue
            try:
                x11.check_layout(crop(picture, fx, fy, *size), require_every_colour=False)
            except AssertionError:
                continue
            return fx, fy
    return None


def read_png(path):
    """An 8-bit RGB or RGBA PNG, as a Picture (alpha dropped)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise AssertionError(f"unexpected PNG: depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    prior = bytearray(stride)
    rgb = bytearray()
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prior))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prior[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prior[i]
                c = prior[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise AssertionError(f"unknown PNG filter {kind}")
        prior = line
        if bpp == 3:
            rgb += line
        else:
            out = bytearray(3 * width)
            out[0::3], out[1::3], out[2::3] = line[0::4], line[1::4], line[2::4]
            rgb += out
    return Picture(width, height, bytes(rgb))


def read_ppm(data):
    """A binary PPM (P6, 8 bits), as a Picture."""
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise AssertionError(f"not a PPM: {data[:20]!r}")
    width, height = int(match.group(1)), int(match.group(2))
    rgb = data[match.end() : match.end() + 3 * width * height]
    if len(rgb) != 3 * width * height:
        raise AssertionError("a short PPM")
    return Picture(width, height, rgb)


def mapped_libraries(pid, pattern):
    """The files mapped into the process whose names match the pattern, sorted."""
    with open(f"/proc/{pid}/maps") as f:
        return sorted({line.split()[-1] for line in f if re.search(pattern, line.split()[-1])})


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

# The figures' colours, as drawn (an icon's pixels are blended at their edges).
FIGURE_HUES = {
    "red": lambda r, g, b: r > 150 and r > g + 80 and r > b + 80,
    "green": lambda r, g, b: g > 90 and g > r + 50 and g > b + 50,
    "blue": lambda r, g, b: b > 150 and b > r + 80 and b > g + 80,
}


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


def buffer_size(scale, size=CLIENT):
    """The buffer of a client area at scale (numerator, denominator): round(side x scale)."""
    return tuple(x11.device(side, scale) for side in size)


def tapped_picture(connection):
    """The picture of the window's last commit, as the tap copied it (check_damage)."""
    width, height, rgb = connection.picture()
    return Picture(width, height, rgb)


def check_no_trail(test, capture, scale, seconds=4.0):
    """Captures of the form at a scale, taken for some seconds, keep no pixel of the picture
    area in one figure colour all along. Every figure moves, and a pixel of one stays drawn
    for about two seconds at most (the edge of a rectangle 59 pixels tall that moves one pixel
    a tick along it and bounces back): a pixel that stays longer is left from a drawing that
    is no longer there, a trail."""
    first = capture()
    left, top, width, height = x11.picture_rect(scale)
    colours = {bytes(colour) for colour in FIGURE_COLOURS}
    rgb = first.rgb
    stale = {i for y in range(top, top + height)
             for i in range(3 * (y * first.width + left), 3 * (y * first.width + left + width), 3)
             if rgb[i : i + 3] in colours}
    start, changed = time.monotonic(), False
    while stale and time.monotonic() - start < seconds:
        time.sleep(0.2)
        picture = capture()
        test.assertEqual((picture.width, picture.height), (first.width, first.height))
        changed = changed or picture.rgb != rgb
        stale = {i for i in stale if picture.rgb[i : i + 3] == rgb[i : i + 3]}
    test.assertTrue(changed, f"the picture did not change in {seconds} s")
    if stale:
        i = min(stale) // 3
        test.fail(f"{len(stale)} pixels kept a figure's colour for {seconds} s, a trail; the first "
                  f"at ({i % first.width}, {i // first.width})")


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
        self.scale = 1  # the surface's buffer scale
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
            elif message == "set_buffer_scale":
                t.scale = int(args)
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
            wait_for(lambda: compositor.answers_on(path), "weston to answer on its socket")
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

    def env(self, display=None):
        return wayland_env(self.runtime_dir, self.SOCKET, display)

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

    def stop(self):
        self.process.send_signal(signal.SIGCONT)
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

    def env(self, display=None):
        return wayland_env(self.runtime_dir, self.socket, display)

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
            wait_for(lambda: compositor.answers_on(path), "KWin to answer on its socket")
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


# --- The tests -------------------------------------------------------------------------------


class ProgramTest(unittest.TestCase):
    def use_xvfb(self, *arguments):
        """An Xvfb of the test's own, for a compositor nested in it, and a connection to it."""
        required("Xvfb")
        self.xvfb = x11.Xvfb(*arguments)
        self.addCleanup(self.xvfb.stop)
        self.x = x11.XDisplay(self.xvfb.display)
        self.addCleanup(self.x.close)

    def start(self, env):
        process = start_program(env)
        self.addCleanup(x11.stop_program, process)
        return process

    def running(self, process):
        if process.poll() is not None:
            if not hasattr(process, "said"):  # read once: the reason of every later check
                process.said = process.stderr.read().decode(errors="replace")
            raise AssertionError(f"the program ended with {process.returncode}: {process.said}")

    def moves(self, capture, before):
        """Waits until the picture area differs from before, and only there: the frame around
        it stays the form's colour. Returns the new capture."""
        time.sleep(0.3)

        def changed():
            picture = capture()
            if picture is None or x11.picture_area(picture) == x11.picture_area(before):
                return None
            x11.check_layout(picture, require_every_colour=False)
            return picture

        return wait_for(changed, "the figures to move")

    def form_on(self, screenshot):
        """Waits until the form with its figures is somewhere on the screen: a function that
        captures the form's client area from then on, and the first capture."""

        def located():
            screen = screenshot()
            corner = find_form(screen)
            if corner is None:
                raise AssertionError("no form with its picture area on the screen")
            picture = crop(screen, *corner, *CLIENT)
            x11.check_layout(picture, require_every_colour=True)
            return corner, picture

        corner, picture = wait_for(located, "the form on the compositor's screen", timeout=2 * WAIT)
        return (lambda: crop(screenshot(), *corner, *CLIENT)), picture

    def start_tapped(self, runtime_dir, compositor_socket, size=CLIENT, check_damage=False, hold_scales=False):
        """Starts the program on the compositor through a wire tap (check_damage, hold_scales:
        as WireTap's): the program, and the tap's connection once the program's window has a
        buffer of the size."""
        tap = wire_tap.WireTap(compositor_socket, check_damage, hold_scales)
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
        shown = (buffer_size(scale, size), buffer_scale, destination)

        def committed():
            self.assertEqual(connection.shown()[-1], shown, "the last commit's buffer, buffer scale and viewport")
            return True

        wait_for(committed, f"buffers at {scale[0]}/{scale[1]}")

        def drawn():
            picture = tapped_picture(connection)
            self.assertEqual((picture.width, picture.height), shown[0])
            return x11.check_layout(picture, True, scale)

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


class WestonHeadlessTest(WestonTest):
    """weston's headless backend: no seat, no input devices."""

    def setUp(self):
        self.weston = Weston("headless")
        self.addCleanup(self.weston.stop)

    def test_no_seat(self):
        process = self.start(self.weston.env())
        t = self.window(self.weston, process)
        self.assertNotIn("wl_seat", t.globals, "this weston announces a seat")
        self.assertIn("wl_compositor", t.globals)
        capture, first = self.form_on(self.weston.screenshot)
        self.moves(capture, first)
        self.check_toplevel()
        check_process(self, process)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

    def test_scale_2(self):
        # An output at scale 2: the program draws at buffer scale 2, twice the pixels each way,
        # at the output's resolution, and damages what it changed in the buffer's pixels
        # (sway's test looks at what the compositor shows).
        self.weston.stop()
        self.weston = Weston("headless", scale=2)
        self.addCleanup(self.weston.stop)
        process, connection = self.start_tapped(self.weston.runtime_dir,
                                                os.path.join(self.weston.runtime_dir, Weston.SOCKET),
                                                size=buffer_size((2, 1)), check_damage=True)
        capture = self.drawn_at(connection, (2, 1), 2, None)
        self.assertTrue(x11.drawn_at_full_resolution(capture(), 2))
        presented(connection, 25)
        check_presenting(self, connection)

    def test_signals(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                self.window(self.weston, process)
                process.send_signal(number)
                check_stopped(self, process)

    def test_compositor_killed(self):
        process = self.start(self.weston.env())
        self.window(self.weston, process)
        killed = time.monotonic()
        self.weston.kill()
        err = check_stopped(self, process, expected_code=1)
        print(f"\n  weston killed: {err.strip()!r} after {time.monotonic() - killed:.3f} s", file=sys.stderr)

    def test_stalled_while_connecting(self):
        # The connection's first round trips wait for a compositor that does not answer.
        self.weston.stall()
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                wait_for(lambda: x11.has_socket(process.pid), "the program to connect")
                process.send_signal(number)
                check_stopped(self, process)

    def test_libdecor_title_bar(self):
        # weston leaves the frame to the program and floats the window: libdecor's title bar is
        # on it (a window given a whole output goes without, as on cage).
        process, connection = self.start_tapped(self.weston.runtime_dir,
                                                os.path.join(self.weston.runtime_dir, Weston.SOCKET))
        wait_for(lambda: libdecor_title_bar(self, connection), "libdecor's title bar on the window")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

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
        check_stopped(self, process)


class WestonDestroyTest(WestonTest):
    """Run with the watched program (tests/desktop/destroy_watch.cpp), which reports
    FormDestroy, on weston headless."""

    def setUp(self):
        self.weston = Weston("headless")
        self.addCleanup(self.weston.stop)

    def test_stop_runs_form_destroy(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                self.window(self.weston, process)
                process.send_signal(number)
                self.assertEqual(x11.finish(process), (0, x11.FORM_DESTROYED, ""))

    def test_stalled_while_running(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                process = self.start(self.weston.env())
                self.window(self.weston, process)
                self.weston.process.send_signal(signal.SIGSTOP)
                try:
                    time.sleep(0.1)  # some ticks' pictures wait on the compositor
                    process.send_signal(number)
                    self.assertEqual(x11.finish(process), (0, x11.FORM_DESTROYED, ""))
                finally:
                    self.weston.process.send_signal(signal.SIGCONT)

    def test_compositor_killed(self):
        process = self.start(self.weston.env())
        self.window(self.weston, process)
        self.weston.kill()
        code, out, err = x11.finish(process)
        self.assertEqual((code, out), (1, x11.FORM_DESTROYED), err)
        name = os.path.basename(PROGRAM)
        self.assertEqual(err, f"{name}: lost the connection to the display {Weston.SOCKET}\n")


PANEL, TITLE_BAR = 32, 24  # the heights of weston's panel and of libdecor's title bar
# The middles of libdecor's close and maximise buttons, from the right end of its title bar.
CLOSE_BUTTON, MAXIMISE_BUTTON = 12, 36


class WestonNestedTest(WestonTest):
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

    def xdotool(self, *args):
        subprocess.run([required("xdotool")] + list(args), env=x11.program_env(self.xvfb.display),
                       check=True, timeout=WAIT)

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
        process = self.start(self.weston.env())
        t = self.window(self.weston, process)
        self.assertIn("wl_seat", t.globals, "this weston announces no seat")
        capture, first = self.form_on(self.screen)
        self.moves(capture, first)
        self.check_toplevel()
        check_process(self, process)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

    def title_bar_clear(self):
        """Where the form is, once libdecor's title bar above it is below weston's panel."""
        corner = find_form(self.screen())
        return corner if corner is not None and corner[1] - TITLE_BAR >= PANEL else None

    def click(self, x, y):
        self.point(x, y)
        time.sleep(0.2)
        self.xdotool("click", "1")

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
        check_stopped(self, process)

    def test_maximise_and_restore(self):
        # libdecor's maximise button maximises the window and restores it: weston then leaves
        # the size to the program, which takes the floating size it had before.
        process = self.start(self.weston.env())
        left, top = self.title_bar_in_view(process)
        self.click(left + CLIENT[0] - MAXIMISE_BUTTON, top - TITLE_BAR // 2)

        def maximised():
            t = self.weston.toplevel_titled("Formatanc", self.since)
            width, height = t.attached[-1]
            return (width, height) if width > CLIENT[0] and height > CLIENT[1] else None

        width, _ = wait_for(maximised, "a buffer larger than the form")
        # Maximised, the title bar runs along the top of weston's work area, below its panel.
        corner = wait_for(lambda: find_form(self.screen()), "the maximised form on the screen")
        self.click(corner[0] + width - MAXIMISE_BUTTON, corner[1] - TITLE_BAR // 2)

        def restored():
            t = self.weston.toplevel_titled("Formatanc", self.since)
            self.assertEqual(t.attached[-1], CLIENT, "the last buffer's size")
            return True

        wait_for(restored, "the form's own size again")
        self.point(790, 2)
        capture, first = self.form_on(self.screen)
        self.moves(capture, first)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)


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

    def shows_figures(self, capture, require_every_colour=True):
        def layout():
            picture = capture()
            x11.check_layout(picture, require_every_colour)
            return picture

        return wait_for(layout, "the figures on the picture area")

    def test_window(self):
        process = self.start(self.sway.env())
        node = self.window(process)
        self.assertEqual((node["name"], node["app_id"], node["shell"]), ("Formatanc", DESKTOP_ID, "xdg_shell"))
        # "normal": sway draws the title bar; "csd" would mean the client drew its own. Right
        # after the window maps sway may show "none" for a few ms.
        def border():
            self.assertEqual(self.sway.view(process.pid)["border"], "normal")
            return True

        wait_for(border, "sway's title bar on the window", timeout=2)
        self.assertEqual((node["geometry"]["width"], node["geometry"]["height"]), CLIENT)
        capture = self.capture(process)
        first = self.shows_figures(capture)
        self.moves(capture, first)
        check_process(self, process)
        # Where sway draws the frame, libdecor (and the cairo, pango and libX11 it brings) is
        # not loaded, and nothing of X11 or of keyboards is.
        with open(f"/proc/{process.pid}/maps") as f:
            mapped = sorted({line.split()[-1] for line in f
                             if re.search(r"/lib(decor|cairo|X11|xcb|xkbcommon)[^/]*$", line.split()[-1])})
        self.assertEqual(mapped, [], "libraries mapped that the program does not need here")

    def test_scale_2(self):
        # An output at scale 2: the buffer has twice the pixels each way, and the figures are
        # drawn at the output's resolution, not in 2 x 2 blocks.
        self.sway.stop()
        self.sway = Sway(scale=2)
        self.addCleanup(self.sway.stop)
        process = self.start(self.sway.env())
        self.window(process)
        capture = self.capture(process)

        def blocks():
            picture = capture()
            self.assertEqual((picture.width, picture.height), (2 * CLIENT[0], 2 * CLIENT[1]),
                             "grim's capture at scale 2")
            x11.check_layout(picture, require_every_colour=True, scale=(2, 1))
            return x11.drawn_at_full_resolution(picture, 2)

        wait_for(blocks, "the form at scale 2, drawn at the output's resolution")
        check_process(self, process)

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
        check_stopped(self, process)

    def test_mode_changed_while_shown(self):
        # sway's "border csd" takes sway's frame away from the shown window (the mode
        # client_side). The window stays as it is, without a frame: made again by libdecor, it
        # would lose its state, and sway would give the new window its frame again.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket())
        pid = os.getpid()  # sway sees the tap at the other end of the connection
        self.window(process, pid=pid)
        self.sway.message(f"[app_id={DESKTOP_ID}]", "border csd")
        wait_for(lambda: connection.window.answered_modes == [SERVER_SIDE, CLIENT_SIDE], "the mode client_side")
        self.assertEqual(self.sway.view(pid)["border"], "csd")
        capture, first = self.form_on(lambda: self.sway.screenshot(0, 0, 1024, 768))
        self.moves(capture, first)
        self.assertEqual([kind for kind, _ in connection.history()], ["xdg_surface", "buffer"],
                         "the window's xdg_surfaces and the first buffer after each")
        self.assertEqual(mapped_libraries(process.pid, LIBDECOR), [], "libdecor loaded")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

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
                check_no_trail(self, capture, (scale, 1))

                def shown():
                    picture = screen()
                    self.assertEqual((picture.width, picture.height), buffer_size((scale, 1)), "grim's capture")
                    x11.check_layout(picture, True, (scale, 1))
                    return scale == 1 or x11.drawn_at_full_resolution(picture, scale)

                wait_for(shown, f"sway showing the form at scale {scale}")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

    def test_hidden_window_commits_nothing(self):
        # On a workspace that is not shown, the window gets no frame callback from sway: it
        # commits nothing meanwhile, and goes on once it is shown again.
        process, connection = self.start_tapped(self.sway.runtime_dir, self.sway_socket())
        pid = os.getpid()
        self.window(process, pid=pid)
        self.sway.message(f"[app_id={DESKTOP_ID}]", "move to workspace 2")
        time.sleep(0.5)  # a picture shown before the move may still be answered
        hidden = connection.commits
        time.sleep(1.0)  # fifty ticks
        self.assertEqual(connection.commits, hidden, "pictures committed while the window is hidden")
        self.assertTrue(connection.frame_pending(), "sway answered a hidden window's frame callback")
        self.sway.message("workspace", "2")
        wait_for(lambda: connection.commits > hidden, "a picture once the window is shown again")
        capture = self.capture(process, pid)
        self.moves(capture, self.shows_figures(capture))
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

    def sway_socket(self):
        return os.path.join(self.sway.runtime_dir, self.sway.socket)

    def test_sizes_from_the_compositor(self):
        process = self.start(self.sway.env())
        self.window(process)
        self.shows_figures(self.capture(process))
        size = CLIENT
        # Tiled, the window takes the whole workspace below sway's title bar; floating again
        # and resized, it is larger, then smaller than the form. The picture area keeps its
        # place and size.
        for command in ("floating disable", "floating enable, resize set 600 450",
                        "resize set 300 200"):
            with self.subTest(command=command):
                self.sway.message(f"[pid={process.pid}]", command)

                def resized():
                    node = self.sway.view(process.pid)
                    r = node["window_rect"]
                    return node if (r["width"], r["height"]) != size else None

                # sway shows what the program drew at the new size: a buffer of the old size
                # would leave the margins on the right or at the bottom without the form's
                # colour, or clip them.
                node = wait_for(resized, "a new size")
                size = (node["window_rect"]["width"], node["window_rect"]["height"])
                print(f"\n  {command}: {node['window_rect']}", file=sys.stderr)
                capture = self.capture(process)
                picture = self.shows_figures(capture, require_every_colour=False)
                self.moves(capture, picture)

    def test_close_by_compositor(self):
        process = self.start(self.sway.env())
        self.window(process)
        self.shows_figures(self.capture(process))
        self.sway.message(f"[pid={process.pid}]", "kill")
        check_stopped(self, process)

    def test_compositor_killed(self):
        process = self.start(self.sway.env())
        self.window(process)
        killed = time.monotonic()
        self.sway.kill()
        err = check_stopped(self, process, expected_code=1)
        print(f"\n  sway killed: {err.strip()!r} after {time.monotonic() - killed:.3f} s", file=sys.stderr)


class CageTest(ProgramTest):
    """cage: the decoration mode client_side, and so libdecor's frame."""

    def setUp(self):
        self.cage = Cage()
        self.addCleanup(self.cage.stop)

    def test_frame_by_libdecor(self):
        # Under LeakSanitizer, full stacks: libdecor's own leak of the decoration object it
        # makes here (tests/lsan-suppressions.txt) is known by libdecor's frame in the stack.
        if "LSAN_OPTIONS" in os.environ:
            os.environ["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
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
        # cage maximises the window to its whole output and shows the surface at the output's
        # corner, whatever its window geometry: the window goes without libdecor's frame there,
        # its client area the whole output. (With the frame, its title bar lay above the output
        # and a black band of the bar's height was left at the output's bottom.)
        screen = self.cage.screenshot()
        output = (screen.width, screen.height)

        def whole_output():
            self.running(process)
            self.assertEqual(connection.shown()[-1][0], output, "the last buffer's size")
            self.assertEqual(window.geometry, (0, 0) + output, "the window geometry")
            self.assertEqual(connection.frame(), [], "libdecor's frame is shown")
            return True

        wait_for(whole_output, "the window on the whole of cage's output, without a frame")
        # cage 0.1.4 headless shows a buffer of its output's size only as large as the window's
        # first buffer, the rest black (a buffer of another size, such as one at buffer scale
        # 2, it shows whole): what fills the output is read from the protocol above, and the
        # screen is looked at where the form's first picture was.
        capture, first = self.form_on(self.cage.screenshot)
        self.assertEqual(find_form(self.cage.screenshot()), (0, 0), "the form at the output's corner")
        self.moves(capture, first)
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)


class KWinTest(ProgramTest):
    """KWin: server-side decorations (Breeze), the window matched to its desktop entry by its
    app_id; the desktop entry and icons are installed where KWin looks for them."""

    def setUp(self):
        self.use_xvfb()
        share = tempfile.mkdtemp(prefix="formatanc-share-")
        self.addCleanup(shutil.rmtree, share, True)
        os.makedirs(os.path.join(share, "applications"))
        shutil.copy(x11.DESKTOP_ENTRY, os.path.join(share, "applications"))
        icons = os.path.join(x11.PACKAGING, "icons")
        for size in os.listdir(icons):
            if os.path.isfile(os.path.join(icons, size, "formatanc.png")):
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
        env = x11.program_env(self.xvfb.display)
        subprocess.run(xdotool + ["mousemove", str(window_left + left + x), str(window_top + top + y)],
                       env=env, check=True, timeout=WAIT)
        time.sleep(0.2)
        subprocess.run(xdotool + ["click", "1"], env=env, check=True, timeout=WAIT)
        check_stopped(self, process)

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
        check_stopped(self, process)


def box_of(picture, colour):
    """(left, top, right, bottom) around the pixels of one colour, or None."""
    pixel, stride = bytes(colour), 3 * picture.width
    left = top = right = bottom = None
    for y in range(picture.height):
        row = picture.rgb[y * stride : (y + 1) * stride]
        first = row.find(pixel)
        while first % 3 and first >= 0:
            first = row.find(pixel, first + 1)
        if first < 0:
            continue
        last = row.rfind(pixel)
        while last % 3:
            last = row.rfind(pixel, 0, last + 2)
        top = y if top is None else top
        bottom = y + 1
        left = first // 3 if left is None else min(left, first // 3)
        right = last // 3 + 1 if right is None else max(right, last // 3 + 1)
    return None if top is None else (left, top, right, bottom)


class KWinFractionalScaleTest(ProgramTest):
    """KWin at a fractional scale: it offers fractional-scale-v1 with wp_viewporter, and tells
    the window its preferred scale before the first configure. The program is tapped."""

    def setUp(self):
        # A screen that holds KWin's output at 1.75, 1120 x 840 (XGetImage reads no window
        # that reaches past the screen).
        self.use_xvfb("-screen", "0", "1280x1024x24")

    def start_on_kwin(self, scale, first, hold_scales=False):
        """KWin at scale ("1.5"): the program, and its tapped connection once the window has
        a buffer at the scale first (numerator, denominator)."""
        self.kwin = KWin(self.xvfb.display, scale=scale)
        self.addCleanup(self.kwin.stop)
        return self.start_tapped(self.kwin.runtime_dir, os.path.join(self.kwin.runtime_dir, KWin.SOCKET),
                                 size=buffer_size(first), check_damage=True, hold_scales=hold_scales)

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
            # The picture area's edges: where the middle row and column leave the form's grey.
            row = [x for x in range(form.width) if form.at(x, form.height // 2) != BTN_FACE]
            column = [y for y in range(form.height) if form.at(form.width // 2, y) != BTN_FACE]
            area = (row[0], column[0], row[-1] + 1 - row[0], column[-1] + 1 - column[0])
            expected = buffer_size(scale) + x11.picture_rect(scale)
            measured = (form.width, form.height) + area
            self.placed = f"at ({left}, {top}), {form.width} x {form.height}, its picture area {area}"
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
        self.assertEqual(connection.shown(), [(buffer_size((preferred, 120)), 1, CLIENT)],
                         "(buffer, buffer scale, viewport) of the commits")
        form = self.shown_on_screen((preferred, 120))
        print(f"\n  KWin at {scale} shows the form {self.placed}", file=sys.stderr)
        check_process(self, process)
        time.sleep(0.3)
        wait_for(lambda: self.shown_on_screen((preferred, 120)).rgb != form.rgb,
                 "the figures to move on KWin's output")
        # Resized (the tap's configure), it keeps the scale: the buffer the new size at it, and
        # the viewport's destination the new size.
        connection.configure(600, 400)
        self.drawn_at(connection, (preferred, 120), 1, (600, 400), size=(600, 400))
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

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
        runs, longest, seen = {}, {}, 0
        for _ in range(looks):
            presented(connection, spacing)
            screen = self.x.capture(self.kwin.x_window(self.x))
            found = slivers(crop(screen, left, top, form.width, form.height))
            seen += len(found)
            runs = {i: (colour, runs[i][1] + 1 if runs.get(i, (None,))[0] == colour else 1)
                    for i, colour in found.items()}
            for i, (_, run) in runs.items():
                longest[i] = max(longest.get(i, 0), run)
        stayed = sorted(i for i, run in longest.items() if run >= stay)
        print(f"\n  KWin at {scale}: {seen} sliver pixels in {looks} looks, {len(stayed)} stayed "
              f"{stay} looks or more", file=sys.stderr)
        if stayed:
            self.fail(f"{len(stayed)} figure-coloured pixels one pixel thin stayed on KWin's output for "
                      f"{stay} looks {spacing} commits apart; the first at ({stayed[0] % form.width}, "
                      f"{stayed[0] // form.width}) of the form")
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)

    def test_no_slivers_at_1_25(self):
        self.no_slivers("1.25", 150)

    def test_no_slivers_at_1_75(self):
        self.no_slivers("1.75", 210)

    def test_scale_1_5(self):
        self.fractional("1.5", 180)

    def test_scale_1_25(self):
        self.fractional("1.25", 150)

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
                check_no_trail(self, capture, (preferred, 120))
        check_presenting(self, connection)
        process.send_signal(signal.SIGTERM)
        check_stopped(self, process)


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

    def test_falls_back_to_x11(self):
        runtime_dir, names = self.dead_sockets()
        xvfb = x11.Xvfb()
        self.addCleanup(xvfb.stop)
        x = x11.XDisplay(xvfb.display)
        self.addCleanup(x.close)
        for name in names:
            with self.subTest(wayland_display=name):
                process = self.start(wayland_env(runtime_dir, name, xvfb.display))

                def window():
                    self.running(process)
                    found = x.windows_named("Formatanc")
                    return found[0] if len(found) == 1 else None

                w = wait_for(window, 'a window named "Formatanc" on the X server')

                def layout():
                    picture = x.capture(w)
                    return picture is not None and x11.check_layout(picture, True)

                wait_for(layout, "the figures on the X window")
                process.send_signal(signal.SIGTERM)
                check_stopped(self, process)
                wait_for(lambda: not x.windows_named("Formatanc"), "the window to go")

    def test_nothing_reachable(self):
        runtime_dir, names = self.dead_sockets()
        free = next(n for n in range(700, 800) if not os.path.exists(f"/tmp/.X{n}-lock")
                    and not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        for name in names:
            for display in (None, f":{free}"):
                with self.subTest(wayland_display=name, display=display):
                    process = self.start(wayland_env(runtime_dir, name, display))
                    code, out, err = x11.finish(process)
                    self.assertEqual((code, out), (1, ""), err)
                    lines = err.splitlines()
                    self.assertEqual(len(lines), 1, err)
                    self.assertTrue(lines[0].startswith("formatanc: ") and err.endswith("\n"), err)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = x11.PROGRAM = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
