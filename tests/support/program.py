"""The program under test as a process: where it is, starting it as a terminal would, the
ways to stop it, and how it must end.

ctest names the executables in the environment: FORMATANC_PROGRAM the real program,
FORMATANC_DESTROY_WATCH the program with its form's destroy handler watched
(tests/desktop/destroy_watch.cpp), FORMATANC_POKE_WINDOW the Windows stand-in
(tests/windows/poke_window.cpp), FORMATANC_WIN32_WINDOW_TESTS the Windows window's own tests
(tests/windows/win32_window_test.cpp).
"""

import os
import shutil
import re
import signal
import subprocess

from support.waiting import WAIT

EXECUTABLES = {
    "formatanc": "FORMATANC_PROGRAM",
    "destroy_watch": "FORMATANC_DESTROY_WATCH",
    "poke_window": "FORMATANC_POKE_WINDOW",
    "win32_window_tests": "FORMATANC_WIN32_WINDOW_TESTS",
}

# What the watched program writes once FormDestroy has run.
FORM_DESTROYED = "FormDestroy freed 15 of 15 figures\n"

# The signals that stop the program in order, as a terminal, a service manager and a closed
# terminal send them.
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

# What a GL stack maps into a process: the program draws into shared memory and needs none.
GL_LIBRARIES = r"/(libEGL|libGL|libGLX|libGLdispatch|libgbm|libvulkan)[^/]*$|mesa|/dri/"


def executable(name="formatanc"):
    """The path of one of the build's executables, from the environment ctest gives."""
    variable = EXECUTABLES[name]
    path = os.environ.get(variable)
    if not path:
        raise AssertionError(f"{variable} is not set: run the test through ctest")
    return path


def program_env(display, **extra):
    """The environment of a program on the X display (None: no DISPLAY at all)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GDK_SCALE")}
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    env.update(extra)
    return env


def default_signals():
    # A child of a non-interactive shell may have SIGINT ignored, and ignored signals stay
    # ignored across exec: start the program as a terminal would.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def start(env, name="formatanc", command=None):
    """Starts an executable of the build (or command) with its pipes: the process."""
    return subprocess.Popen(
        command or [executable(name)],
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=default_signals,
    )


def kill(process):
    """Ends the process, however it is, and reaps it."""
    if process.poll() is None:
        process.kill()
    process.communicate()


def stop_process(process, sig=signal.SIGTERM):
    """Sends the process sig if it is still running and reaps it, killing it if it has not
    ended within 5 s."""
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def finish(process, timeout=WAIT):
    """Waits for the program to end: (exit code, stdout, stderr)."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise AssertionError(f"the program did not end within {timeout} s")
    return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def has_socket(pid):
    """True once the process has a socket open: it is connecting to its display."""
    fds = f"/proc/{pid}/fd"
    try:
        return any(os.readlink(os.path.join(fds, fd)).startswith("socket:") for fd in os.listdir(fds))
    except OSError:
        return False


def check_failed(test, result, name="formatanc", line=None, out=""):
    """A program (of that executable's name) that failed: exit code 1, out on stdout, and one
    line on stderr after the program's name; with line, that line."""
    code, stdout, err = result
    test.assertEqual((code, stdout), (1, out), err)
    lines = err.splitlines()
    test.assertEqual(len(lines), 1, f"not one line: {err!r}")
    program = os.path.basename(executable(name))
    test.assertTrue(lines[0].startswith(f"{program}: ") and err.endswith("\n"), f"unexpected: {err!r}")
    if line is not None:
        test.assertEqual(lines[0], f"{program}: {line}")


def check_lost(test, result, display, name="formatanc"):
    """The end of a program whose display (an X display, or a Wayland socket's name) went
    away: exit code 1, FormDestroy run where the program is the watched one, and one line
    naming the display."""
    check_failed(test, result, name, f"lost the connection to the display {display}",
                 FORM_DESTROYED if name == "destroy_watch" else "")


def proc_status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.split(":", 1)[1].strip()
    raise AssertionError(f"no {key} in /proc/{pid}/status")


def mapped_libraries(pid, pattern):
    """The files mapped into the process whose names match the pattern, sorted."""
    with open(f"/proc/{pid}/maps") as f:
        return sorted({line.split()[-1] for line in f if re.search(pattern, line.split()[-1])})


def check_process(test, process):
    """One thread, and no GL stack mapped."""
    test.assertEqual(proc_status(process.pid, "Threads"), "1", "the program runs more than one thread")
    test.assertEqual(mapped_libraries(process.pid, GL_LIBRARIES), [], "the program maps a GL stack")


def required(command):
    """The path of a command the test needs; a clear failure if it is missing."""
    path = shutil.which(command)
    if path is None:
        raise AssertionError(f"{command} is not installed (scripts/setup-deps tests installs it)")
    return path

