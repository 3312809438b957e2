"""scripts/setup-deps while another package manager holds apt's locks: it waits for them,
says so, and gives up only when the wait is over or apt fails for another reason.

Usage: setup_deps_test.py [Class.test_method]

apt-get, dpkg-query, id and sleep are stand-ins on PATH: every package counts as missing, the
user as root, and apt-get update fails on the lists' lock as many times as the case says
(for ever with -1) before it succeeds, or fails once for another reason. Each stand-in
apt-get call is written to a log, one line of arguments.
"""

import os
import pathlib
import subprocess
import tempfile
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

APT_GET = r"""#!/bin/sh
echo "$*" >>"$STUB_LOG"
case " $* " in
*" update "*)
    count=$(cat "$STUB_COUNT" 2>/dev/null || echo 0)
    echo $((count + 1)) >"$STUB_COUNT"
    if [ "$STUB_FAILURE" = network ]; then
        echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease" >&2
        exit 100
    fi
    if [ "$STUB_LOCKED" -lt 0 ] || [ "$count" -lt "$STUB_LOCKED" ]; then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        exit 100
    fi
    ;;
esac
exit 0
"""

STUBS = {
    "apt-get": APT_GET,
    "dpkg-query": "#!/bin/sh\nexit 1\n",
    "id": "#!/bin/sh\necho 0\n",
    "sleep": "#!/bin/sh\nexit 0\n",
}


def run_setup(locked, failure=""):
    """Runs setup-deps run: (exit code, its output, the apt-get calls)."""
    with tempfile.TemporaryDirectory() as scratch:
        bin_dir = pathlib.Path(scratch, "bin")
        bin_dir.mkdir()
        for name, text in STUBS.items():
            stub = bin_dir / name
            stub.write_text(text)
            stub.chmod(0o755)
        log = pathlib.Path(scratch, "apt.log")
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", STUB_LOG=str(log),
                   STUB_COUNT=str(pathlib.Path(scratch, "count")), STUB_LOCKED=str(locked),
                   STUB_FAILURE=failure)
        done = subprocess.run([os.path.join(SOURCE, "scripts", "setup-deps"), "run"], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
        calls = log.read_text().splitlines() if log.exists() else []
        return done.returncode, done.stdout + done.stderr, calls


class LockTest(unittest.TestCase):
    def test_waits_for_the_lock_and_says_so(self):
        # (times update finds the lists locked, other failure, succeeds, waits announced)
        cases = (
            (0, "", True, 0),
            (3, "", True, 3),
            (-1, "", False, None),
            (0, "network", False, 0),
        )
        for locked, failure, succeeds, waits in cases:
            with self.subTest(locked=locked, failure=failure):
                code, output, calls = run_setup(locked, failure)
                updates = [c for c in calls if c.endswith(" update")]
                installs = [c for c in calls if " install " in c]
                self.assertTrue(calls, output)
                for call in calls:
                    self.assertIn("-o DPkg::Lock::Timeout=", call)
                announced = output.count("Waiting for another package manager to finish: "
                                         "Could not get lock /var/lib/apt/lists/lock")
                if succeeds:
                    self.assertEqual(code, 0, output)
                    self.assertEqual((len(updates), len(installs)), (waits + 1, 1), calls)
                    self.assertEqual(announced, waits, output)
                else:
                    self.assertNotEqual(code, 0, output)
                    self.assertEqual(installs, [], "installed after a failed update")
                    if waits is None:
                        # Held for ever: it waits a while, saying so at each try, then gives up.
                        self.assertGreater(len(updates), 10)
                        self.assertEqual(announced, len(updates) - 1)
                    else:
                        self.assertEqual((len(updates), announced), (1, 0), output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
