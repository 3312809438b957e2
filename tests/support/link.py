"""A network link in front of an X server that listens on TCP: a display of its own on
127.0.0.1 that passes one client's connection on to the server, counts the bytes each way,
and can hold each way to a rate (bytes a second) and a delay, as a modest network does."""

import collections
import os
import socket
import threading
import time

from support.xserver import claim_display


class Direction:
    """One way of the link: bytes read from one socket are written to the other once the
    link's rate has let them through and its delay has passed. It holds at most WINDOW bytes
    not yet written, as a TCP connection's window does: a sender that gets ahead waits."""

    CHUNK = 4096
    WINDOW = 64 * 1024
    GAP = 0.005

    def __init__(self, source, sink, rate, delay):
        self.source, self.sink, self.rate, self.delay = source, sink, rate, delay
        self.bytes = 0
        self.lock = threading.Condition()
        self.queue = collections.deque()  # (when it arrives, data)
        self.free = 0.0  # when the link has sent what it holds
        self.held = 0  # bytes read and not yet written
        self.ended = False
        # The bursts of what the source wrote: reads less than GAP apart belong to one.
        self.bursts = 0
        self.last = None

    def read(self):
        try:
            while True:
                data = self.source.recv(self.CHUNK)
                if not data:
                    break
                with self.lock:
                    while self.held > self.WINDOW:
                        self.lock.wait()
                    now = time.monotonic()
                    if self.last is None or now - self.last >= self.GAP:
                        self.bursts += 1
                    self.last = now
                    self.bytes += len(data)
                    self.held += len(data)
                    sent = max(now, self.free) + (len(data) / self.rate if self.rate else 0.0)
                    self.free = sent
                    self.queue.append((sent + self.delay, data))
                    self.lock.notify_all()
        except OSError:
            pass
        with self.lock:
            self.ended = True
            self.lock.notify_all()

    def write(self):
        try:
            while True:
                with self.lock:
                    while not self.queue and not self.ended:
                        self.lock.wait()
                    if not self.queue:
                        break
                    when, data = self.queue[0]
                    left = when - time.monotonic()
                    if left > 0:
                        self.lock.wait(left)
                        continue
                    self.queue.popleft()
                self.sink.sendall(data)
                with self.lock:
                    self.held -= len(data)
                    self.lock.notify_all()
        except OSError:
            pass
        # Either side's end is the other's.
        for s in (self.sink, self.source):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Link:
    """A TCP display (display) in front of the X server listening on TCP at display number
    server, as fast as it goes until held (hold). sent and received count what the client
    sent and got."""

    def __init__(self, server):
        self.upstream = ("127.0.0.1", 6000 + int(server.split(":")[-1]))
        self.rate, self.delay = None, 0.0  # bytes a second (None: no limit), seconds each way
        self.ways = []
        def listen(number):
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            # The kernel's buffer of what the client sent is small too: the link's window is
            # what holds the client back.
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 * 1024)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", 6000 + number))
            listener.listen(1)
            return listener

        number, self.lock, self.listener = claim_display(listen, "link")
        self.display = f"127.0.0.1:{number}"
        self.sockets = [self.listener]
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            client, _ = self.listener.accept()
            server = socket.create_connection(self.upstream)
        except OSError:
            return
        self.sockets += [client, server]
        for s in (client, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.ways = [Direction(client, server, self.rate, self.delay),
                     Direction(server, client, self.rate, self.delay)]
        for way in self.ways:
            for work in (way.read, way.write):
                threading.Thread(target=work, daemon=True).start()

    def hold(self, rate, delay):
        """Holds the link to a new rate and delay from now on."""
        self.rate, self.delay = rate, delay
        for way in self.ways:
            with way.lock:
                way.rate, way.delay = rate, delay

    @property
    def sent(self):
        """Bytes the client sent to the server so far."""
        return self.ways[0].bytes if self.ways else 0

    @property
    def bursts(self):
        """The bursts the client sent: a program that draws a frame a tick and then waits for
        the next sends one a tick, while the link keeps up with it."""
        return self.ways[0].bursts if self.ways else 0

    @property
    def received(self):
        return self.ways[1].bytes if self.ways else 0

    def stop(self):
        for s in self.sockets:
            try:
                if s is not self.listener:
                    s.shutdown(socket.SHUT_RDWR)
                s.close()
            except OSError:
                pass
        self.thread.join(5)
        if os.path.exists(self.lock):
            os.unlink(self.lock)
