"""X servers for the tests: an Xvfb of a test's own, and the display numbers nobody uses."""

import os
import select
import signal
import subprocess
import time

from support.program import stop_process
from support.waiting import WAIT


def free_display(numbers):
    """The first display number in numbers with neither a server's lock file nor its socket."""
    for number in numbers:
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise RuntimeError(f"no free display number in {numbers}")


# Display numbers the no-display tests take as free: nothing of the tests' own listens there.
# Relays take theirs above them.
NO_SERVER_NUMBERS = range(700, 800)
RELAY_NUMBERS = range(900, 1000)


def claim_display(listen, what):
    """A display number of the relays' own: the first free one of RELAY_NUMBERS, apart from the
    numbers the no-display tests take as free (a program of theirs that came upon a relay would
    be relayed in place of this test's), held by its lock file, and the socket listen(number)
    makes there. Returns (number, lock, listener);
    listen raises OSError where the number is taken after all."""
    for number in RELAY_NUMBERS:
        lock = f"/tmp/.X{number}-lock"
        if os.path.exists(lock) or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        try:
            # The lock file keeps X servers started meanwhile off the number.
            with open(lock, "x") as f:
                f.write(f"{os.getpid():10d}\n")
        except FileExistsError:
            continue
        try:
            return number, lock, listen(number)
        except OSError:
            os.unlink(lock)
    raise RuntimeError(f"no free display number for a {what}")


def no_server():
    """A display name where no server is."""
    return f":{free_display(NO_SERVER_NUMBERS)}"


class Xvfb:
    """An X server on a display number it picks itself (-displayfd), local connections only
    (unless tcp): a screen of 1024 x 768 at depth 24, or the screen given (WxHxD)."""

    def __init__(self, *arguments, screen="1024x768x24", tcp=False):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), *(["-listen", "tcp"] if tcp else ["-nolisten", "tcp"]),
             "-screen", "0", screen, "-noreset", *arguments],
            pass_fds=[write_end],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        os.close(write_end)
        try:
            # The display number arrives once the server accepts connections.
            number = b""
            deadline = time.monotonic() + WAIT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not become ready")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended: " + self.process.stderr.read().decode())
                number += chunk
            self.display = ":" + number.decode().strip()
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)

    def stop(self):
        self.resume()
        stop_process(self.process)
        self.process.stderr.close()

    def kill(self):
        """Kills the server, as a crash would."""
        self.process.kill()
        self.process.wait()

    def stall(self):
        """Stops the server (SIGSTOP): it answers nobody until it goes on (resume)."""
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)
