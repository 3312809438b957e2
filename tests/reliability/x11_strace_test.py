"""What the real program touches outside itself, traced with strace on an Xvfb server.

Usage (ctest sets the environment, support/program.py): x11_strace_test.py [Class.test_method]

For a few seconds of animation and an orderly close, the program and every process it
might start are traced. It must create or change no file, open none for writing, read
nothing but the system's libraries with their data, the display's authority file and
/dev/null, and start no program.

HangTest checks the test itself: on a program that does not end, it fails, and soon.
"""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

from support.cases import only_with
from support.program import default_signals, executable
from support.waiting import WAIT
from support.x_desktop import XDesktop

# Shared libraries, the loader's cache, and the data of the C library and of libX11.
SYSTEM = re.compile(
    r"^(/etc/ld\.so\.cache|/(usr/)?lib(32|64|x32)?/.*|/usr/share/locale/.*|/usr/share/X11/.*)$"
)
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE")
# Calls that create, change or remove a file, whatever their result.
CHANGING = re.compile(
    r"^(creat|mkdir|mkdirat|mknod|mknodat|rename|renameat2?|link|linkat|symlink|symlinkat|"
    r"unlink|unlinkat|rmdir|truncate|chmod|fchmodat|chown|fchownat|utimensat)$"
)
CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)$")


def allowed_files():
    """The files that hold the display's credentials (part of the display connection), and
    /dev/null, which holds nothing."""
    paths = {os.environ.get("XAUTHORITY"), "/dev/null"}
    if "HOME" in os.environ:
        paths.add(os.path.join(os.environ["HOME"], ".Xauthority"))
    return paths - {None}


def violations(trace):
    """What the traced program did that it should not have, one line each."""
    found = []
    programs = 0
    allowed = allowed_files()
    for line in trace.splitlines():
        match = CALL.match(line)
        if not match:
            continue
        name, args = match.group(2), match.group(3)
        path = re.search(r'"([^"]*)"', args)
        path = path.group(1) if path else "?"
        if name in ("execve", "execveat"):
            programs += 1
            if programs > 1:
                found.append(f"started a program: {line}")
        elif name in ("open", "openat", "openat2"):
            if any(flag in args for flag in WRITE_FLAGS):
                found.append(f"opened for writing: {line}")
            elif not SYSTEM.match(path) and path not in allowed:
                found.append(f"read: {line}")
        elif CHANGING.match(name):
            found.append(f"changed a file: {line}")
    return found


def end_group(process):
    """Ends strace and every process it traces, and waits for them: they share its process
    group, and a traced program left running once strace is gone would hold the test's pipes
    open."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.communicate()


def finish(process):
    """Waits for strace to end with the traced program: (exit code, stdout, stderr)."""
    try:
        out, err = process.communicate(timeout=WAIT)
    except subprocess.TimeoutExpired:
        end_group(process)
        raise AssertionError(f"the program did not end within {WAIT} s")
    return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")


@only_with("formatanc_traceable")
class StraceTest(unittest.TestCase):
    def setUp(self):
        self.desktop = XDesktop(self)

    def test_reads_writes_and_starts_nothing_else(self):
        strace = shutil.which("strace")
        self.assertIsNotNone(strace, "strace is not installed")
        out = tempfile.NamedTemporaryFile(prefix="formatanc-strace-", delete=False)
        out.close()
        self.addCleanup(os.unlink, out.name)
        process = subprocess.Popen(
            [strace, "-f", "-qq", "-o", out.name, "-e", "trace=%file,%process",
             executable()],
            env=self.desktop.env(),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            preexec_fn=default_signals,
            start_new_session=True,
        )
        self.addCleanup(end_group, process)

        window = self.desktop.window(process)
        self.desktop.shows_figures(window)
        self.desktop.ticks(window).wait(150)  # some three seconds of figures moving
        self.desktop.x.send_delete(window)
        self.assertEqual(finish(process), (0, "", ""))

        with open(out.name) as f:
            trace = f.read()
        self.assertRegex(trace, r"execve\(", "the trace is empty")
        found = violations(trace)
        self.assertEqual(found, [], "\n" + "\n".join(found))


@only_with("formatanc_traceable")
class HangTest(unittest.TestCase):
    """StraceTest on a program that shows the window and closes it, but does not end: the real
    program, and then a process that sleeps in its place with the test's pipes."""

    def test_a_program_that_does_not_end_fails_the_test(self):
        folder = tempfile.mkdtemp(prefix="formatanc-hang-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = os.path.join(folder, "formatanc")
        with open(program, "w") as f:
            f.write(f'#!/bin/sh\n"{os.path.abspath(executable())}"\nexec sleep 600\n')
        os.chmod(program, stat.S_IRWXU)
        test = subprocess.Popen([sys.executable, os.path.abspath(__file__),
                                 "StraceTest.test_reads_writes_and_starts_nothing_else"],
                                env=dict(os.environ, FORMATANC_PROGRAM=program),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        # Far beyond the test's own waits: a test that hangs fails here, not at ctest's limit.
        try:
            out, _ = test.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            end_group(test)
            self.fail("the strace test hung on a program that does not end")
        out = out.decode(errors="replace")
        self.assertEqual(test.returncode, 1, out)
        self.assertIn("AssertionError: the program did not end within", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
