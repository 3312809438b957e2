"""A relay on the Wayland wire between one client and a compositor, for tests: the client
connects to the tap's socket (WAYLAND_DISPLAY set to its path), the tap connects to the
compositor's, and every message passes through it whole, in order, with the file
descriptors that came with it.

On the way it reads what the client's window is made of: its title and app_id, the
decoration mode asked for and answered, the xdg_surfaces made for its wl_surface, the
buffers attached to it and to its subsurfaces (their pixels read from the shared-memory
pools the client passed), the window geometry, the buffer scale, the viewport's destination,
the preferred scales the compositor sent, and the pongs. It can send the client an
xdg_wm_base.ping, an xdg_toplevel configure or a wp_fractional_scale_v1.preferred_scale of
its own, as a compositor would, and keeps the client's answer to a ping or a configure to
itself; with hold_scales it keeps the compositor's preferred scales from the client (as from
a compositor that tells none until the tap does); with versions it announces globals at
lower versions than the compositor's; and it can hold the compositor's releases of buffers
back, as from a compositor that holds every buffer for a while.

It holds the window's surface to the rules of presenting, and notes each break of them in
Connection.faults:
  - a buffer is committed only once a configure of the surface's xdg_surface was
    acknowledged;
  - a buffer the compositor holds (committed, not yet released) is not attached again;
  - a buffer is committed with a frame callback, and not while an earlier one is pending
    (a compositor that does not show the window sends none);
  - with check_damage, what a commit changed lies inside its damage: the pixels outside it
    are those of the commit before (the tap keeps a copy of each picture committed).

Only what the program and libdecor send is understood: the client passes file descriptors
with wl_shm.create_pool alone.
"""

import mmap
import os
import select
import socket
import struct
import tempfile
import threading

HEADER = struct.Struct("<II")
MAX_FDS = 28  # libwayland sends at most this many with one message batch
FORMATS = {0: "argb8888", 1: "xrgb8888"}


class Buffer:
    def __init__(self, pool, offset, width, height, stride, fmt):
        self.pool, self.offset = pool, offset
        self.width, self.height, self.stride, self.format = width, height, stride, fmt

    def raw(self):
        """The pixels, XRGB little-endian, rows packed, read from the pool now."""
        data = self.pool.read(self.offset, self.stride * self.height)
        if self.stride == 4 * self.width:
            return data
        return b"".join(data[y * self.stride : y * self.stride + 4 * self.width] for y in range(self.height))

    def pixels(self):
        """Rows of (r, g, b), read from the pool now."""
        data = self.pool.read(self.offset, self.stride * self.height)
        rows = []
        for y in range(self.height):
            line = data[y * self.stride : y * self.stride + 4 * self.width]
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
        return rows


def outside_damage(old, new, width, height, damage):
    """The first pixel (x, y) that differs between two XRGB pictures outside the damage's
    rectangles (left, top, right, bottom), or None."""
    stride = 4 * width
    for y in range(height):
        spans = sorted((max(l, 0), min(r, width)) for l, t, r, b in damage if t <= y < b and l < r)
        x = 0
        for left, right in spans + [(width, width)]:
            if left > x:
                start, end = y * stride + 4 * x, y * stride + 4 * left
                a, b = old[start:end], new[start:end]
                if a != b:
                    i = next((i for i in range(0, len(a), 4) if a[i : i + 3] != b[i : i + 3]), None)
                    if i is not None:  # not only the unused byte
                        return (x + i // 4, y)
            x = max(x, right)
    return None


class Pool:
    def __init__(self, fd, size):
        self.fd, self.size = fd, size

    def read(self, offset, length):
        with mmap.mmap(self.fd, self.size, mmap.MAP_SHARED, mmap.PROT_READ) as m:
            return bytes(m[offset : offset + length])


class Surface:
    def __init__(self):
        self.pending = None  # buffer attached since the last commit: a Buffer, or "none"
        self.buffer = None  # the buffer of the last commit, if it had one
        # ("xdg_surface", id) for each xdg_surface made for it, and ("buffer", (w, h)) for the
        # first buffer committed after each, in the order they came.
        self.history = []
        self.xdg_surface = None  # the latest made for it
        self.acknowledged = False  # a configure of that xdg_surface
        self.damage = []  # since the last commit, in buffer pixels: (left, top, right, bottom)
        self.surface_damage = False  # damage in surface coordinates since the last commit
        self.frames = []  # frame callbacks asked for since the last commit
        self.pending_frames = set()  # committed, not yet done
        self.scale, self.pending_scale = 1, None
        self.destination, self.pending_destination = None, None  # the viewport's
        self.picture = None  # (width, height, XRGB bytes) of the last commit, with check_damage
        # (buffer (w, h), buffer scale, viewport destination) of each commit that changed them
        self.shown = []


class Subsurface:
    def __init__(self, surface, parent):
        self.surface, self.parent = surface, parent
        self.position = (0, 0)


class Window:
    """What the client made of its window, as the tap saw it."""

    def __init__(self):
        self.title = self.app_id = None
        self.surface = None  # the wl_surface id of the latest xdg_surface
        self.wm_base = None  # the xdg_wm_base that made it
        self.asked_modes = []  # zxdg_toplevel_decoration_v1.set_mode, in order
        self.answered_modes = []  # zxdg_toplevel_decoration_v1.configure, in order
        self.geometry = None  # the last set_window_geometry (x, y, width, height)
        self.pongs = []  # serials of xdg_wm_base.pong sent to the tap's pings
        self.preferred_scales = []  # wp_fractional_scale_v1.preferred_scale sent, in order
        self.toplevel = self.xdg_surface = None  # the latest xdg_toplevel and its xdg_surface


class Connection:
    """One client's connection, relayed in a thread of its own."""

    def __init__(self, tap, client, compositor, check_damage=False, hold_scales=False, versions=None):
        self.tap, self.client, self.compositor = tap, client, compositor
        self.check_damage, self.hold_scales = check_damage, hold_scales
        self.versions = versions or {}  # interface: the highest version announced
        self.releases = None  # while releases are held back: those held, in order
        self.objects = {1: "wl_display"}
        self.fds = []  # received from the client, not yet taken by a create_pool
        self.pools, self.buffers, self.surfaces, self.subsurfaces = {}, {}, {}, {}
        self.xdg_surfaces, self.viewports, self.fractional_scales = {}, {}, {}  # id: wl_surface id
        self.held = set()  # buffers committed and not released
        self.commits = 0  # of a buffer on the window's surface
        self.faults = []
        self.window = Window()
        self.pings = set()  # the tap's own pings not yet answered
        self.configures = set()  # serials of the tap's own configures not yet acknowledged
        self.serial = 0x7E570100  # of the tap's next configure
        self.inject = []  # messages to send to the client at the next chance
        self.lock = threading.Lock()
        self.wake_read, self.wake = os.pipe()  # a ping to inject wakes the relay
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    # --- Relaying --------------------------------------------------------------------------

    def run(self):
        pending = {self.client: b"", self.compositor: b""}
        wake_read = self.wake_read
        try:
            while True:
                readable, _, _ = select.select([self.client, self.compositor, wake_read], [], [])
                if wake_read in readable:
                    os.read(wake_read, 64)
                for source in (s for s in readable if s is not wake_read):
                    data, ancillary, _, _ = source.recvmsg(65536, socket.CMSG_SPACE(4 * MAX_FDS))
                    if not data:
                        return
                    fds = []
                    for level, kind, payload in ancillary:
                        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                            fds += struct.unpack(f"{len(payload) // 4}i", payload[: len(payload) // 4 * 4])
                    pending[source] += data
                    with self.lock:
                        if source is self.client:
                            self.fds += [os.dup(fd) for fd in fds]
                            out, pending[source] = self.requests(pending[source])
                            self.send(self.compositor, out, fds)
                        else:
                            out, pending[source] = self.events(pending[source])
                            self.send(self.client, out, fds)
                    for fd in fds:
                        os.close(fd)
                with self.lock:
                    if self.inject:
                        self.send(self.client, b"".join(self.inject), [])
                        self.inject.clear()
        except OSError:
            return
        finally:
            os.close(wake_read)
            os.close(self.wake)
            for fd in self.fds + [pool.fd for pool in self.pools.values()]:
                os.close(fd)
            self.client.close()
            self.compositor.close()

    @staticmethod
    def send(target, data, fds):
        while data or fds:
            ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack(f"{len(fds)}i", *fds))] if fds else []
            sent = target.sendmsg([data], ancillary)
            data, fds = data[sent:], []

    @staticmethod
    def messages(data):
        """Whole messages in data: (sender, opcode, body, raw) each, and what is left."""
        found = []
        while len(data) >= 8:
            sender, size_opcode = HEADER.unpack_from(data)
            size = size_opcode >> 16
            if size < 8 or len(data) < size:
                break
            found.append((sender, size_opcode & 0xFFFF, data[8:size], data[:size]))
            data = data[size:]
        return found, data

    # --- What the client asks --------------------------------------------------------------

    def requests(self, data):
        found, rest = self.messages(data)
        out = b""
        for sender, opcode, body, raw in found:
            if self.request(self.objects.get(sender), sender, opcode, body):
                out += raw
        return out, rest

    def request(self, interface, sender, opcode, body):
        """Reads one request; False to keep it from the compositor."""
        u = lambda i: struct.unpack_from("<I", body, 4 * i)[0]  # noqa: E731
        n = lambda i: struct.unpack_from("<i", body, 4 * i)[0]  # noqa: E731
        w = self.window
        if interface == "wl_display" and opcode == 1:
            self.objects[u(0)] = "wl_registry"
        elif interface == "wl_registry" and opcode == 0:
            length = u(1)
            name = body[8 : 8 + length - 1].decode()
            after = 8 + (length + 3) // 4 * 4
            self.objects[struct.unpack_from("<I", body, after + 4)[0]] = name
        elif interface == "wl_compositor" and opcode == 0:
            self.objects[u(0)] = "wl_surface"
            self.surfaces[u(0)] = Surface()
        elif interface == "wl_shm" and opcode == 0:
            self.objects[u(0)] = "wl_shm_pool"
            self.pools[u(0)] = Pool(self.fds.pop(0), n(1))
        elif interface == "wl_shm_pool":
            pool = self.pools.get(sender)
            if opcode == 0:
                self.objects[u(0)] = "wl_buffer"
                self.buffers[u(0)] = Buffer(pool, n(1), n(2), n(3), n(4), u(5))
            elif opcode == 2:
                pool.size = n(0)
        elif interface == "wl_buffer" and opcode == 0:
            self.held.discard(sender)
        elif interface == "wl_subcompositor" and opcode == 1:
            self.objects[u(0)] = "wl_subsurface"
            self.subsurfaces[u(0)] = Subsurface(u(1), u(2))
        elif interface == "wl_subsurface" and opcode == 0:
            self.subsurfaces.pop(sender, None)
        elif interface == "wl_subsurface" and opcode == 1:
            self.subsurfaces[sender].position = (n(0), n(1))
        elif interface == "wl_surface" and opcode == 1:
            surface = self.surfaces[sender]
            surface.pending = self.buffers.get(u(0)) if u(0) else "none"
            if u(0) and sender == w.surface and u(0) in self.held:
                self.faults.append(f"wl_buffer@{u(0)} attached again while the compositor holds it")
        elif interface == "wl_surface" and opcode == 2:
            self.surfaces[sender].surface_damage = True
        elif interface == "wl_surface" and opcode == 3:
            self.objects[u(0)] = "wl_callback"
            self.surfaces[sender].frames.append(u(0))
        elif interface == "wl_surface" and opcode == 6:
            self.commit(sender, self.surfaces[sender])
        elif interface == "wl_surface" and opcode == 8:
            self.surfaces[sender].pending_scale = n(0)
        elif interface == "wl_surface" and opcode == 9:
            self.surfaces[sender].damage.append((n(0), n(1), n(0) + n(2), n(1) + n(3)))
        elif interface == "wl_surface" and opcode == 0:
            self.surfaces.pop(sender, None)
        elif interface == "wp_viewporter" and opcode == 1:
            self.objects[u(0)] = "wp_viewport"
            self.viewports[u(0)] = u(1)
        elif interface == "wp_viewport" and opcode == 2:
            surface = self.surfaces.get(self.viewports.get(sender))
            if surface:
                surface.pending_destination = (n(0), n(1)) if n(0) > 0 else "none"
        elif interface == "wp_fractional_scale_manager_v1" and opcode == 1:
            self.objects[u(0)] = "wp_fractional_scale_v1"
            self.fractional_scales[u(0)] = u(1)
        elif interface == "xdg_wm_base" and opcode == 2:
            self.objects[u(0)] = "xdg_surface"
            self.xdg_surfaces[u(0)] = u(1)
            w.surface, w.wm_base = u(1), sender
            w.title = w.app_id = None  # the new toplevel's are set again
            surface = self.surfaces[u(1)]
            surface.history.append(("xdg_surface", u(0)))
            surface.xdg_surface, surface.acknowledged = u(0), False
        elif interface == "xdg_surface" and opcode == 4:
            surface = self.surfaces.get(self.xdg_surfaces.get(sender))
            if surface and surface.xdg_surface == sender:
                surface.acknowledged = True
            if u(0) in self.configures:  # the tap's own: the compositor never sent it
                self.configures.discard(u(0))
                return False
        elif interface == "xdg_wm_base" and opcode == 3 and u(0) in self.pings:
            self.pings.discard(u(0))
            w.pongs.append(u(0))
            return False
        elif interface == "xdg_surface" and opcode == 1:
            self.objects[u(0)] = "xdg_toplevel"
            w.toplevel, w.xdg_surface = u(0), sender
        elif interface == "xdg_surface" and opcode == 3:
            w.geometry = tuple(n(i) for i in range(4))
        elif interface == "xdg_toplevel" and opcode in (2, 3):
            text = body[4 : 4 + u(0) - 1].decode()
            if opcode == 2:
                w.title = text
            else:
                w.app_id = text
        elif interface == "zxdg_decoration_manager_v1" and opcode == 1:
            self.objects[u(0)] = "zxdg_toplevel_decoration_v1"
        elif interface == "zxdg_toplevel_decoration_v1" and opcode == 1:
            w.asked_modes.append(u(0))
        return True

    def commit(self, id, surface):
        """A wl_surface.commit: the pending state applied; for a buffer on the window's
        surface, the rules of presenting checked."""
        buffer = surface.pending
        if surface.pending_scale is not None:
            surface.scale, surface.pending_scale = surface.pending_scale, None
        if surface.pending_destination is not None:
            destination = surface.pending_destination
            surface.destination = None if destination == "none" else destination
            surface.pending_destination = None
        if isinstance(buffer, Buffer):
            surface.buffer = buffer
            if surface.history and surface.history[-1][0] == "xdg_surface":
                surface.history.append(("buffer", (buffer.width, buffer.height)))
            state = ((buffer.width, buffer.height), surface.scale, surface.destination)
            if not surface.shown or surface.shown[-1] != state:
                surface.shown.append(state)
            if id == self.window.surface:
                self.presented(surface, buffer)
        elif buffer == "none":
            surface.buffer = None
        surface.pending = None
        surface.pending_frames.update(surface.frames)
        surface.frames, surface.damage, surface.surface_damage = [], [], False

    def presented(self, surface, buffer):
        self.commits += 1
        number = next(k for k, v in self.buffers.items() if v is buffer)
        if not surface.acknowledged:
            self.faults.append(f"wl_buffer@{number} committed before a configure was acknowledged")
        if surface.pending_frames:
            self.faults.append(f"wl_buffer@{number} committed while a frame callback is pending")
        if not surface.frames:
            self.faults.append(f"wl_buffer@{number} committed without a frame callback")
        self.held.add(number)
        if self.check_damage:
            picture = (buffer.width, buffer.height, buffer.raw())
            if surface.picture and surface.picture[:2] == picture[:2] and not surface.surface_damage:
                changed = outside_damage(surface.picture[2], picture[2], buffer.width, buffer.height,
                                         surface.damage)
                if changed:
                    self.faults.append(f"wl_buffer@{number}: pixel {changed} changed outside the damage "
                                       f"{surface.damage}")
            surface.picture = picture

    # --- What the compositor sends ---------------------------------------------------------

    def events(self, data):
        found, rest = self.messages(data)
        out = b""
        for sender, opcode, body, raw in found:
            if self.hold_scales and self.objects.get(sender) == "wp_fractional_scale_v1":
                self.window.preferred_scales.append(struct.unpack_from("<I", body)[0])
                continue
            if self.objects.get(sender) == "wl_buffer" and opcode == 0 and self.releases is not None:
                self.releases.append((sender, raw))
                continue
            if self.objects.get(sender) == "wl_registry" and opcode == 0:
                raw = self.announced(raw)
            out += raw
            if sender == 1 and opcode == 1:
                # wl_display.delete_id: the client may make a new object of that id from now.
                self.objects.pop(struct.unpack_from("<I", body)[0], None)
            elif self.objects.get(sender) == "zxdg_toplevel_decoration_v1" and opcode == 0:
                self.window.answered_modes.append(struct.unpack_from("<I", body)[0])
            elif self.objects.get(sender) == "wl_buffer" and opcode == 0:
                self.held.discard(sender)
            elif self.objects.get(sender) == "wl_callback" and opcode == 0:
                for surface in self.surfaces.values():
                    surface.pending_frames.discard(sender)
            elif self.objects.get(sender) == "wp_fractional_scale_v1" and opcode == 0:
                if self.fractional_scales.get(sender) == self.window.surface:
                    self.window.preferred_scales.append(struct.unpack_from("<I", body)[0])
        return out, rest

    def announced(self, raw):
        """A wl_registry.global, its version lowered to the one in versions."""
        length = struct.unpack_from("<I", raw, 12)[0]
        interface = raw[16 : 16 + length - 1].decode()
        version = struct.unpack_from("<I", raw, len(raw) - 4)[0]
        lowered = min(version, self.versions.get(interface, version))
        return raw[:-4] + struct.pack("<I", lowered)

    def hold_releases(self):
        """From now on keeps the compositor's wl_buffer.release events from the client."""
        with self.lock:
            if self.releases is None:
                self.releases = []

    def give_releases(self):
        """Passes the releases held back on to the client, and holds none from now on."""
        with self.lock:
            for buffer, raw in self.releases or []:
                self.held.discard(buffer)
                self.inject.append(raw)
            self.releases = None
        os.write(self.wake, b"!")

    def released(self):
        """How many releases are held back."""
        with self.lock:
            return len(self.releases or [])

    def ping(self, serial):
        """Sends xdg_wm_base.ping to the xdg_wm_base that made the window."""
        with self.lock:
            self.pings.add(serial)
            self.inject.append(HEADER.pack(self.window.wm_base, (12 << 16) | 0) + struct.pack("<I", serial))
        os.write(self.wake, b"!")

    def prefer_scale(self, scale):
        """Sends the window's wp_fractional_scale_v1 a preferred scale, in 120ths."""
        with self.lock:
            target = next(k for k, v in self.fractional_scales.items() if v == self.window.surface)
            self.inject.append(HEADER.pack(target, (12 << 16) | 0) + struct.pack("<I", scale))
        os.write(self.wake, b"!")

    def configure(self, width, height, states=()):
        """Sends the window's xdg_toplevel a configure of this size and states (numbers of
        xdg_toplevel.state), and keeps the client's acknowledgement to itself."""
        w = self.window
        with self.lock:
            self.serial += 1
            self.configures.add(self.serial)
            body = struct.pack("<iiI", width, height, 4 * len(states)) + struct.pack(f"<{len(states)}I", *states)
            self.inject.append(HEADER.pack(w.toplevel, ((8 + len(body)) << 16) | 0) + body)
            self.inject.append(HEADER.pack(w.xdg_surface, (12 << 16) | 0) + struct.pack("<I", self.serial))
        os.write(self.wake, b"!")

    def shown(self):
        """(buffer (w, h), buffer scale, viewport destination or None) of each commit to the
        window's surface that changed them, in order."""
        with self.lock:
            return list(self.surfaces[self.window.surface].shown)

    def frame_pending(self):
        """Whether the window's surface waits for a frame callback it committed."""
        with self.lock:
            return bool(self.surfaces[self.window.surface].pending_frames)

    def picture(self):
        """(width, height, rgb bytes) of the window's last commit, with check_damage."""
        with self.lock:
            picture = self.surfaces[self.window.surface].picture
        if picture is None:
            return None
        width, height, raw = picture
        rgb = bytearray(3 * width * height)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return width, height, bytes(rgb)

    def frame(self):
        """The window's subsurfaces that show a buffer: (position, rows of (r, g, b)) each,
        the pixels as they are now."""
        with self.lock:
            shown = []
            for sub in self.subsurfaces.values():
                surface = self.surfaces.get(sub.surface)
                if sub.parent == self.window.surface and surface and surface.buffer:
                    shown.append((sub.position, surface.buffer.pixels()))
            return shown

    def history(self):
        """The window's wl_surface's history (Surface.history)."""
        with self.lock:
            return list(self.surfaces[self.window.surface].history)


class WireTap:
    """Listens on a socket of its own and relays each client to the compositor's socket."""

    def __init__(self, compositor_socket, check_damage=False, hold_scales=False, versions=None):
        self.compositor_socket = compositor_socket
        self.check_damage, self.hold_scales, self.versions = check_damage, hold_scales, versions
        self.dir = tempfile.mkdtemp(prefix="formatanc-tap-")
        self.path = os.path.join(self.dir, "wayland-tap")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(4)
        self.connections = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                compositor.connect(self.compositor_socket)
            except OSError:
                client.close()
                continue
            self.connections.append(Connection(self, client, compositor, self.check_damage, self.hold_scales,
                                               self.versions))

    def window(self):
        """The window of the one client that made one, or None."""
        made = [c for c in self.connections if c.window.surface is not None]
        if len(made) > 1:
            raise AssertionError(f"{len(made)} clients made windows through the tap")
        return made[0] if made else None

    def close(self):
        self.listener.close()
        for c in self.connections:
            try:
                c.client.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.thread.join(5)
        os.unlink(self.path)
        os.rmdir(self.dir)
