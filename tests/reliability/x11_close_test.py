"""Closing the real program's window, and a signal during that shutdown, on Xvfb.

Usage: x11_close_test.py PROGRAM [unittest arguments]

Fails intermittently while the machine is loaded: the program ends with exit code 1 and
Xlib's five-line "X Error of failed request: BadWindow ... X_SendEvent" report.
"""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop_test  # noqa: E402
from desktop_test import finish  # noqa: E402


class CloseTest(unittest.TestCase):
    setUp = desktop_test.DesktopTest.setUp
    start = desktop_test.DesktopTest.start
    shows_figures = desktop_test.DesktopTest.shows_figures

    def test_close_then_a_signal(self):
        # The close button, then (or not) a stop signal at once or a few milliseconds later,
        # as shutdown runs: the shutdown goes on and ends with exit 0 and nothing on stderr.
        for second in (None, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            for delay in (0, 0.002, 0.02):
                name = second.name if second else "none"
                with self.subTest(second=name, delay=delay):
                    process, window = self.start()
                    self.shows_figures(window)
                    self.x.send_delete(window)
                    time.sleep(delay)
                    if second and process.poll() is None:
                        process.send_signal(second)
                    self.assertEqual(finish(process), (0, "", ""))
                    desktop_test.wait_for(
                        lambda: not self.x.windows_named("Formatanc"), "the window to go"
                    )


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    desktop_test.PROGRAM = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
