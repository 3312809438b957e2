#!/usr/bin/env python3
"""The program's page in headless Chromium, watched from outside the program.

Usage: web_test.py PAGE_FOLDER [unittest arguments]; PAGE_FOLDER holds index.html,
formatanc.js and formatanc.wasm. The browser runs the page on its virtual clock wherever
time matters, so ticks are counted and timed on that clock, not on the machine's.
"""

import collections
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

PAGE = None
PLAIN_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "web",
                          "plain-canvas.html")

GREY, WHITE = (240, 240, 240), (255, 255, 255)
GREEN, BLUE, RED = (0, 128, 0), (0, 0, 255), (255, 0, 0)
CLIENT = (450, 362)
PICTURE = (8, 8, 441, 353)  # left, top, right, bottom in the client area


def device(c, ratio):
    """A layout coordinate on a display of this device pixel ratio: the ratio in 120ths, and
    round(c x ratio) with halves up, as the platform places the layout."""
    numerator = round(ratio * 120)
    return (2 * c * numerator + 120) // 240


def picture_faults(width, height, rows, ratio):
    """What is wrong with a picture of the client area at a device pixel ratio: a list of
    lines, empty when the grey frame is whole, the picture area holds only white and the three
    figures' colours, and each of those colours is there."""
    faults = []
    if (width, height) != tuple(device(c, ratio) for c in CLIENT):
        return ["the canvas is %d x %d at ratio %s" % (width, height, ratio)]
    left, top, right, bottom = (device(edge, ratio) for edge in PICTURE)
    frame = collections.Counter()
    inside = collections.Counter()
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if left <= x < right and top <= y < bottom:
                inside[pixel] += 1
            else:
                frame[pixel] += 1
    if set(frame) != {GREY}:
        faults.append("the frame around the picture is not all grey: %s" % frame.most_common(5))
    stray = {colour: n for colour, n in inside.items() if colour not in (WHITE, GREEN, BLUE, RED)}
    if stray:
        faults.append("%d colours that no figure has, on %d pixels: %s" % (
            len(stray), sum(stray.values()), sorted(stray.items(), key=lambda i: -i[1])[:5]))
    for name, colour in (("green", GREEN), ("blue", BLUE), ("red", RED)):
        if not inside[colour]:
            faults.append("no %s figure" % name)
    return faults


def covers(frame, width, height):
    """Whether a frame's rectangles together cover the whole canvas (a repaint of all)."""
    covered = set()
    for x, y, w, h in frame["rects"]:
        covered.update((col, row) for row in range(y, y + h) for col in range(x, x + w))
    return len(covered) == width * height


class PageTest(unittest.TestCase):
    def setUp(self):
        self.server = browser.Server(PAGE, {"/plain.html": PLAIN_PAGE})
        self.addCleanup(self.server.close)
        self.browser = browser.Browser()
        self.addCleanup(self.browser.close)

    def open(self, before="", ratio=1, url=""):
        """The page, loaded with the frame watch, its first frame painted."""
        page = self.browser.new_page()
        page.resize(800, 600, ratio)
        page.before_scripts(browser.FRAME_WATCH + before)
        page.navigate(self.server.url + url)
        return page

    def first_frame(self, page):
        """Waits for the first frame, then stops the page's clock: from then on it runs only
        in page.advance."""
        self.assertTrue(page.evaluate(
            "new Promise(done => { const look = () => formatancWatch.frames.length ? done(true)"
            " : setTimeout(look, 10); look(); })", 30), "no frame was painted")
        page.send("Emulation.setVirtualTimePolicy", {"policy": "pause"})

    def frames(self, page, start=0):
        return page.evaluate("formatancWatch.frames")[start:]

    def assertPicture(self, page, ratio=1):
        width, height, rows = page.canvas()
        self.assertEqual([], picture_faults(width, height, rows, ratio))
        return rows

    def test_page(self):
        """The page: its title and icon, the picture in the canvas, nothing asked for but its
        three files, nothing on the console."""
        page = self.open()
        self.first_frame(page)
        self.assertEqual("Formatanc", page.evaluate("document.title"))
        self.assertTrue(page.evaluate("document.querySelector('link[rel=icon]').href")
                        .startswith("data:image/svg+xml,"))
        self.assertEqual([450, 362], page.evaluate(
            "(r => [r.width, r.height])(document.querySelector('canvas').getBoundingClientRect())"))
        self.assertPicture(page)
        # Ten seconds of ticks: every figure erased and drawn 500 times, and still nothing but
        # the four colours (no anti-aliased edges, no ghosts of erased figures).
        page.advance(10000)
        self.assertPicture(page)
        self.assertEqual([("/", 200), ("/formatanc.js", 200), ("/formatanc.wasm", 200)],
                         sorted(self.server.requests))
        self.assertEqual([], page.problems())

    def test_plain_canvas_fails_the_picture_check(self):
        """The same picture drawn with the 2D canvas's own strokes fails the check that the
        program passes: its edges are anti-aliased, and erasing in white leaves ghosts."""
        page = self.open(url="plain.html")
        page.advance(2000)
        width, height, rows = page.canvas()
        faults = picture_faults(width, height, rows, 1)
        self.assertTrue(any("colours that no figure has" in fault for fault in faults), faults)

    def test_ticks(self):
        """Every 20 ms of the page's clock one frame puts the changed rectangles, and only
        those: 50 ticks a second, none missed or doubled, and the figures move."""
        page = self.open()
        self.first_frame(page)
        page.advance(100)
        before = page.canvas()[2]
        start = len(self.frames(page))
        page.advance(2000)
        frames = self.frames(page, start)
        self.assertTrue(45 <= len(frames) / 2 <= 55, "%d ticks in 2 s" % len(frames))
        gaps = [round(b["time"] - a["time"], 1) for a, b in zip(frames, frames[1:])]
        self.assertEqual([], [gap for gap in gaps if abs(gap - 20) > 0.5], "off the 20 ms grid")
        left, top, right, bottom = PICTURE
        for frame in frames:
            area = 0
            for x, y, w, h in frame["rects"]:
                self.assertTrue(left <= x and x + w <= right and top <= y and y + h <= bottom,
                                "a rectangle outside the picture: %s" % frame["rects"])
                area += w * h
            self.assertLess(area, (right - left) * (bottom - top) / 2, "more than the changes")
        self.assertNotEqual(before, page.canvas()[2], "the figures did not move")
        self.assertEqual([], page.problems())

    def test_hidden_page(self):
        """A hidden page paints nothing and sets no timer; shown again, it is painted whole,
        the figures go on from where they were, and the ticks keep their rate."""
        page = self.open()
        self.first_frame(page)
        page.advance(200)
        before = page.canvas()[2]
        page.set_hidden(True)
        start = len(self.frames(page))
        page.advance(2000)
        self.assertEqual([], self.frames(page, start), "frames while hidden")
        self.assertEqual(0, page.evaluate("formatancWatch.hiddenTimers"), "timers while hidden")

        page.set_hidden(False)
        page.advance(10)
        frames = self.frames(page, start)
        self.assertTrue(frames and covers(frames[0], *CLIENT), "not painted whole when shown")
        after = self.assertPicture(page)
        # Each figure has moved a tick or two at most, 2 pixels an axis a tick: nearly every
        # coloured pixel has one of its colour within 4 pixels in the picture before.
        coloured = [(x, y) for y, row in enumerate(after) for x, pixel in enumerate(row)
                    if pixel in (GREEN, BLUE, RED)]
        near = sum(1 for x, y in coloured if any(
            before[j][i] == after[y][x]
            for j in range(max(0, y - 4), min(CLIENT[1], y + 5))
            for i in range(max(0, x - 4), min(CLIENT[0], x + 5))))
        self.assertGreater(near / len(coloured), 0.9, "the figures jumped while hidden")

        start = len(self.frames(page))
        page.advance(1000)
        ticks = len(self.frames(page, start))
        self.assertTrue(45 <= ticks <= 55, "%d ticks in the second after showing" % ticks)
        self.assertEqual([], page.problems())

    def test_device_pixel_ratio(self):
        """The canvas has the client area's size at the device pixel ratio, in the display's
        own pixels, and its CSS size stays the layout's; when the ratio changes the canvas is
        made anew at the new size and painted whole."""
        ratios = (1.5, 2, 1.25, 1)
        page = self.open(ratio=ratios[0])
        self.first_frame(page)
        for ratio in ratios:
            with self.subTest(ratio=ratio):
                if ratio != ratios[0]:
                    start = len(self.frames(page))
                    page.resize(800, 600, ratio)
                    page.advance(100)
                    frames = self.frames(page, start)
                    size = [device(c, ratio) for c in CLIENT]
                    self.assertTrue(frames and covers(frames[0], *size), "not painted whole")
                self.assertEqual([450, 362], page.evaluate(
                    "(r => [r.width, r.height])"
                    "(document.querySelector('canvas').getBoundingClientRect())"))
                self.assertPicture(page, ratio)
        self.assertEqual([], page.problems())

    def test_failures(self):
        """Without WebAssembly or a 2D canvas the page shows one line, says it once on the
        console, and nothing else."""
        cases = [
            ("no WebAssembly", "delete window.WebAssembly;",
             "Formatanc: this browser cannot run WebAssembly"),
            ("no 2D canvas", "HTMLCanvasElement.prototype.getContext = () => null;",
             "Formatanc: the page has no canvas to draw on"),
        ]
        for name, before, line in cases:
            with self.subTest(name):
                page = self.open(before)
                shown = page.evaluate(
                    "new Promise(done => { const look = () => document.querySelector('p') ?"
                    " done(document.body.innerText.trim()) : setTimeout(look, 10); look(); })")
                self.assertEqual(line, shown)
                self.assertIsNone(page.evaluate("document.querySelector('canvas')"))
                self.browser.pump(0.3)
                self.assertEqual(["console.error: " + line], page.problems())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PAGE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
