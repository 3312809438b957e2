"""The packaging checks on trees made wrong on purpose: each must fail, naming the fault, where
the tree as it is passes. check-install on the build's install with an icon whose size is not
its folder's; check-manual-environment on the sources and the manual page when the manual lacks
a variable the program reads, or names one it does not.

Usage (ctest sets the environment): packaging_checks_test.py [Class.test_method]

FORMATANC_BUILD_DIR is the build whose install check-install looks at, FORMATANC_VERSION its
version, FORMATANC_CMAKE the cmake that installs it.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PACKAGING = SOURCE / "packaging"
MANUAL = PACKAGING / "formatanc.1.in"
ICONS = "usr/share/icons/hicolor"

# Stands in for cmake --install: copies the tree that TREE names into DESTDIR, as the install
# would put it there.
COPY_TREE = """#!/bin/sh
mkdir -p "$DESTDIR" && cp -a "$TREE/." "$DESTDIR/"
"""


def environment(name):
    value = os.environ.get(name)
    if not value:
        raise AssertionError(f"{name} is not set: run the test through ctest")
    return value


def png_header(width, height):
    """The start of a PNG: its signature and an IHDR chunk of the size, as far as a reader of
    the size looks."""
    ihdr = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    return b"\x89PNG\r\n\x1a\n" + len(ihdr).to_bytes(4, "big") + b"IHDR" + ihdr + bytes(4)


class CheckInstallTest(unittest.TestCase):
    """check-install install on the build's own install, copied into its root by a stand-in
    for cmake, once as installed and once for each icon put wrong."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="formatanc-check-install-")
        cls.installed = os.path.join(cls.scratch, "installed")
        subprocess.run([environment("FORMATANC_CMAKE"), "--install", environment("FORMATANC_BUILD_DIR"),
                        "--prefix", "/usr"], env=dict(os.environ, DESTDIR=cls.installed),
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        cls.copy = os.path.join(cls.scratch, "copy-tree")
        with open(cls.copy, "w") as f:
            f.write(COPY_TREE)
        os.chmod(cls.copy, 0o755)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def check(self, change):
        """check-install's exit code and what it wrote, on the install with `change` made to
        it (a function of the tree's root)."""
        tree = tempfile.mkdtemp(prefix="tree-", dir=self.scratch)
        shutil.copytree(self.installed, tree, symlinks=True, dirs_exist_ok=True)
        change(pathlib.Path(tree))
        result = subprocess.run(
            [PACKAGING / "check-install", "install", environment("FORMATANC_BUILD_DIR"),
             tree + "-root", environment("FORMATANC_VERSION"), self.copy],
            env=dict(os.environ, TREE=tree), capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout + result.stderr

    def test_an_icon_of_another_size_than_its_folder(self):
        def replace(size, content):
            def change(root):
                (root / ICONS / f"{size}x{size}/apps/formatanc.png").write_bytes(content(root))
            return change

        def icon(size):
            return lambda root: (root / ICONS / f"{size}x{size}/apps/formatanc.png").read_bytes()

        cases = (
            ("the 32 x 32 icon in 48x48", replace(48, icon(32)), "48x48/apps/formatanc.png is 32x32"),
            ("the 256 x 256 icon in 128x128", replace(128, icon(256)),
             "128x128/apps/formatanc.png is 256x256"),
            ("48 wide and 32 high in 48x48", replace(48, lambda root: png_header(48, 32)),
             "48x48/apps/formatanc.png is 48x32"),
            ("the SVG in 16x16", replace(16, lambda root: (root / ICONS / "scalable/apps/formatanc.svg")
                                         .read_bytes()), "16x16/apps/formatanc.png is not a PNG"),
        )
        self.assertEqual(self.check(lambda root: None), (0, "ok\n"), "the install as it is")
        for name, change, failure in cases:
            with self.subTest(name):
                code, said = self.check(change)
                self.assertEqual(code, 1, said)
                self.assertEqual([line for line in said.splitlines() if line.startswith("FAIL")],
                                 [f"FAIL: {failure}"])


class CheckManualEnvironmentTest(unittest.TestCase):
    """check-manual-environment on a copy of the sources and of the manual page, each made
    wrong in one way."""

    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="formatanc-check-manual-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        for folder in ("src", "platform"):
            shutil.copytree(SOURCE / folder, self.scratch / folder)
        self.manual = self.scratch / "formatanc.1.in"
        self.manual.write_text(MANUAL.read_text(encoding="utf-8"), encoding="utf-8")

    def check(self):
        result = subprocess.run(
            [sys.executable, PACKAGING / "check-manual-environment", self.scratch, self.manual],
            capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout.splitlines()

    def entry(self, name):
        """The manual's ENVIRONMENT entry for the variable: its .TP line up to the next."""
        text = self.manual.read_text(encoding="utf-8")
        start = text.index(f".TP\n.B {name}\n")
        end = min(i for i in (text.find("\n.TP\n", start + 1), text.find("\n.SH ", start)) if i >= 0)
        return text, text[start : end + 1]

    def test_the_manual_lacks_a_variable_or_names_one_not_read(self):
        code, said = self.check()
        self.assertEqual(code, 0, said)
        text, gdk_scale = self.entry("GDK_SCALE")
        made_up = ".TP\n.B FORMATANC_UNREAD\nA variable nothing reads.\n"
        cases = (
            ("the manual without GDK_SCALE", lambda: self.manual.write_text(text.replace(gdk_scale, "")),
             "GDK_SCALE, read in "),
            ("a variable that nothing reads in the manual",
             lambda: self.manual.write_text(text.replace(gdk_scale, gdk_scale + made_up)),
             "the manual's ENVIRONMENT names FORMATANC_UNREAD, which the program never reads"),
            ("a variable read in the sources, not in the manual",
             lambda: (self.scratch / "platform" / "read_more.cpp").write_text(
                 '#include <cstdlib>\nconst char* More() { return std::getenv("FORMATANC_MORE"); }\n'),
             "FORMATANC_MORE, read in platform/read_more.cpp:2, is not in the manual's ENVIRONMENT"),
        )
        for name, change, failure in cases:
            with self.subTest(name):
                self.manual.write_text(text)
                (self.scratch / "platform" / "read_more.cpp").unlink(missing_ok=True)
                change()
                code, said = self.check()
                self.assertEqual(code, 1, said)
                failures = [line for line in said if line.startswith("FAIL")]
                self.assertEqual(len(failures), 1, said)
                self.assertTrue(failures[0].startswith(f"FAIL: {failure}"), failures)


if __name__ == "__main__":
    unittest.main(verbosity=2)
