"""A relay in front of an X server that reads the X protocol both ways: what the program
sends, and when it gets the server's answers."""

import os
import select
import socket
import struct
import threading
import time

from support.xserver import claim_display

X_SHM_ATTACH = 1  # MIT-SHM's request to attach a segment
X_SHM_PUT_IMAGE = 3  # MIT-SHM's put from a segment
X_MAP_WINDOW = 8
X_PUT_IMAGE = 72


class Relay:
    """A display of its own in front of an X server, reached on a local socket or over TCP: it
    passes one client's connection on to the server, both ways, and notes (seen) when the
    client sends the request with the given (major, minor) opcodes (minor None: any). With
    hold, the server's replies and events are held from that request on, as from a server that
    stopped answering. A watch (RelayWatch) is shown every request and every message of the
    server, and may hold a message back for a while; what comes after it waits behind it."""

    def __init__(self, server, request=None, hold=False, tcp=False, watch=None):
        self.request, self.hold, self.watch = request, hold, watch
        self.upstream = f"/tmp/.X11-unix/X{server.lstrip(':')}"
        self.seen = threading.Event()
        self.closing = False
        def listen(number):
            if tcp:
                return socket.create_server(("127.0.0.1", 6000 + number))
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(f"/tmp/.X11-unix/X{number}")
            listener.listen(1)
            return listener

        number, self.lock, self.listener = claim_display(listen, "relay")
        self.path = None if tcp else f"/tmp/.X11-unix/X{number}"
        self.display = f"127.0.0.1:{number}" if tcp else f":{number}"
        self.sockets = [self.listener]
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            client, _ = self.listener.accept()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sockets += [client, server]
            server.connect(self.upstream)
            requests = Requests(self.request, self.watch)
            messages = Messages()
            held = []  # (when it goes, message), in the order they came
            while not self.closing:
                timeout = 0.1
                if held:
                    timeout = min(timeout, max(0.0, held[0][0] - time.monotonic()))
                ready, _, _ = select.select([client, server], [], [], timeout)
                if client in ready:
                    data = client.recv(65536)
                    if not data:
                        return
                    if requests.feed(data):
                        self.seen.set()
                    server.sendall(data)
                if server in ready:
                    data = server.recv(65536)
                    if not data:
                        return
                    if self.watch is None:
                        if not (self.hold and self.seen.is_set()):
                            client.sendall(data)
                        continue
                    messages.order = requests.order
                    for message in messages.feed(data):
                        delay = self.watch.message(requests.order, message)
                        when = time.monotonic() + delay
                        held.append((max(when, held[-1][0]) if held else when, message))
                while held and held[0][0] <= time.monotonic():
                    _, message = held.pop(0)
                    client.sendall(message)
                    self.watch.delivered(requests.order, message)
        except OSError:
            return  # closed under it
        finally:
            # Either side's end is the other's: the server frees the client's window.
            for s in self.sockets[1:]:
                s.close()

    def stop(self):
        self.closing = True
        for s in self.sockets:
            s.close()
        self.thread.join(5)
        for path in (self.path, self.lock):
            if path and os.path.exists(path):
                os.unlink(path)


class RelayWatch:
    """What a relay shows a test: each request of the client, each message of the server (and
    how many seconds to hold it back), and each message once it was passed on. The data are
    whole requests and messages, in the connection's byte order ("<" or ">")."""

    def request(self, order, major, minor, data):
        pass

    def message(self, order, data):
        return 0.0

    def delivered(self, order, data):
        pass


class Requests:
    """The X protocol from the client's side, read as it arrives: the connection's set-up,
    then requests, each told by its opcodes and its length."""

    def __init__(self, request, watch=None):
        self.request, self.watch = request, watch
        self.data = b""
        self.order = None
        self.seen = False

    def feed(self, data):
        """True once the watched request has come (its first bytes are enough)."""
        self.data += data
        if self.order is None:
            if len(self.data) < 12:
                return self.seen
            order = "<" if self.data[0:1] == b"l" else ">"
            name, auth = struct.unpack_from(order + "HH", self.data, 6)
            size = 12 + (name + 3) // 4 * 4 + (auth + 3) // 4 * 4
            if len(self.data) < size:
                return self.seen
            self.order = order
            self.data = self.data[size:]
        while len(self.data) >= 4:
            major, minor, length = struct.unpack_from(self.order + "BBH", self.data)
            if length == 0:  # BIG-REQUESTS: the length follows
                if len(self.data) < 8:
                    break
                (length,) = struct.unpack_from(self.order + "I", self.data, 4)
            if self.request and major == self.request[0] and self.request[1] in (None, minor):
                self.seen = True
            if len(self.data) < 4 * length:
                break
            if self.watch:
                self.watch.request(self.order, major, minor, self.data[: 4 * length])
            self.data = self.data[4 * length :]
        return self.seen


class Messages:
    """The X protocol from the server's side: the answer to the connection's set-up, then
    replies, errors and events, each whole."""

    def __init__(self):
        self.data = b""
        self.order = "<"
        self.setup = True

    def feed(self, data):
        """The messages completed by data."""
        self.data += data
        found = []
        while True:
            if self.setup:
                if len(self.data) < 8:
                    break
                (extra,) = struct.unpack_from(self.order + "H", self.data, 6)
                size = 8 + 4 * extra
            else:
                if len(self.data) < 32:
                    break
                size = 32
                if self.data[0] in (1, 35):  # a reply, or an event of the Generic Event Extension
                    (extra,) = struct.unpack_from(self.order + "I", self.data, 4)
                    size += 4 * extra
            if len(self.data) < size:
                break
            found.append(self.data[:size])
            self.data = self.data[size:]
            self.setup = False
        return found


class SegmentWatch(RelayWatch):
    """Holds each MIT-SHM completion event back for a while, and notes every put from a
    segment that the program sends after asking for a completion and before it was given it:
    the program then wrote into memory that the server may still have been reading."""

    def __init__(self, opcode, completion, hold=0.05):
        self.opcode, self.completion, self.hold = opcode, completion, hold
        self.busy = set()  # segments with a completion not yet given to the program
        self.puts = self.completions = 0
        self.early = []  # (put number, segment)

    def request(self, order, major, minor, data):
        if (major, minor) != (self.opcode, X_SHM_PUT_IMAGE):
            return
        fields = struct.unpack_from(order + "BBHIIHHHHHHhhBBBBII", data)
        send_event, segment = fields[15], fields[17]
        self.puts += 1
        if segment in self.busy:
            self.early.append((self.puts, segment))
        if send_event:
            self.busy.add(segment)

    def message(self, order, data):
        return self.hold if data[0] & 0x7F == self.completion else 0.0

    def delivered(self, order, data):
        if data[0] & 0x7F == self.completion:
            (segment,) = struct.unpack_from(order + "I", data, 12)
            self.busy.discard(segment)
            self.completions += 1


class PutWatch(RelayWatch):
    """Counts the puts of pixels to the server, from shared memory or in the requests."""

    def __init__(self, shm_opcode):
        self.shm_opcode = shm_opcode
        self.puts = 0

    def request(self, order, major, minor, data):
        if major == X_PUT_IMAGE or (major, minor) == (self.shm_opcode, X_SHM_PUT_IMAGE):
            self.puts += 1
