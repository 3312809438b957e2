"""The platform's own options on the real program: --help and --version answer and end it with
0 before any window opens, and every other argument is ignored.

Usage (ctest sets the environment, support/program.py): command_line_test.py [Class.test_method]

FORMATANC_VERSION is the project's version. The program runs with no display at all: had it
gone on to open a window, it would end with 1 and the line saying there is no display. With
FORMATANC_WINE_RUN (the cross build's runner, cmake/wine-run), the program is the Windows
program, run under Wine in the prefix WINEPREFIX names; there the answers are shown in a
message box, whose text is read from Wine's trace of the call to MessageBoxW.
"""

import os
import re
import subprocess
import unittest

from support.cases import only_with
from support.program import executable

VERSION = os.environ.get("FORMATANC_VERSION")
WINE_RUN = os.environ.get("FORMATANC_WINE_RUN")
# Wine takes a few seconds to start a program, more the first time in a prefix.
WAIT = 120

# Wine's relay trace of MessageBoxW: its window, then the text as a C string.
MESSAGE_BOX = re.compile(r'Call user32\.MessageBoxW\([0-9a-f]+,[0-9a-f]+ L"((?:[^"\\]|\\.)*)"')


def no_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def run(*arguments, stdout=subprocess.PIPE):
    """Runs the program with no display: (exit code, stdout, stderr)."""
    done = subprocess.run([executable(), *arguments], env=no_display(), stdin=subprocess.DEVNULL,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=WAIT)
    return done.returncode, (done.stdout or b"").decode(), done.stderr.decode()


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m[1], m[1]), text)


@only_with("formatanc_native_program")
class AnswersTest(unittest.TestCase):
    def test_help_and_version_answer_on_standard_output_without_a_window(self):
        code, out, err = run("--help")
        self.assertEqual((code, err), (0, ""), out)
        self.assertTrue(out.startswith("Usage: formatanc "), out)
        for option in ("--help", "--version"):
            self.assertIn(option, out)

        self.assertEqual(run("--version"), (0, f"formatanc {VERSION}\n", ""))

    def test_other_arguments_are_ignored(self):
        plain = run()
        self.assertEqual(plain[0], 1, "with no display the program ends with 1")
        self.assertIn("no display", plain[2])
        for arguments in (["--speed", "5", "-n", "30", "picture.png"], ["-h"], ["--", "--help"]):
            with self.subTest(arguments=arguments):
                self.assertEqual(run(*arguments), plain)

    def test_an_answer_that_cannot_be_written_ends_with_one_line(self):
        with open("/dev/full", "wb") as full:
            code, _, err = run("--version", stdout=full)
        self.assertEqual(code, 1)
        self.assertRegex(err, r"^formatanc: cannot write to standard output: [^\n]+\n$")


@only_with("formatanc_program_under_wine")
class WindowsAnswersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not WINE_RUN or "WINEPREFIX" not in os.environ:
            raise AssertionError("no WINEPREFIX: run this test through ctest, which makes it")
        # Wine traces the calls of the functions RelayInclude names, with their arguments.
        subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Software\Wine\Debug", "/v",
                        "RelayInclude", "/t", "REG_SZ", "/d", "user32.MessageBoxW", "/f"],
                       env=no_display(), check=True, capture_output=True, timeout=WAIT)

    def answer(self, *arguments):
        """What the program shows for the arguments: its message boxes' texts, exit code and
        standard output."""
        env = no_display()
        env.update(WINEDEBUG="-all,+relay")
        done = subprocess.run([WINE_RUN, executable(), *arguments], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        boxes = [unescape(m) for m in MESSAGE_BOX.findall(done.stderr.decode(errors="replace"))]
        return boxes, done.returncode, done.stdout.decode(errors="replace")

    def test_help_and_version_show_in_a_message_box(self):
        help_box = self.answer("--help")
        self.assertEqual(help_box[1:], (0, ""), help_box)
        self.assertEqual(len(help_box[0]), 1, help_box)
        self.assertTrue(help_box[0][0].startswith("Usage: formatanc "), help_box)
        self.assertIn("/?", help_box[0][0])
        self.assertEqual(self.answer("/?"), help_box)
        self.assertEqual(self.answer("--version"), ([f"formatanc {VERSION}\n"], 0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
