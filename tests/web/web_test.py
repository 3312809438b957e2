#!/usr/bin/env python3
"""The program's page in headless Chromium, watched from outside the program.

Usage: web_test.py SITE_FOLDER [unittest arguments]; SITE_FOLDER is the site the web build
makes (build/web/site). The browser runs the page on its virtual clock wherever time matters,
so ticks are counted and timed on that clock, not on the machine's.
"""

import base64
import collections
import gzip
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import engines  # noqa: E402

PAGE = None
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PLAIN_PAGE = os.path.join(ROOT, "bench", "web", "plain-canvas.html")
SOURCES = os.path.join(ROOT, "platform", "web")  # the site's worker and how it is written

GREY, WHITE = (240, 240, 240), (255, 255, 255)
GREEN, BLUE, RED = (0, 128, 0), (0, 0, 255), (255, 0, 0)
CLIENT = (450, 362)
PICTURE = (8, 8, 441, 353)  # left, top, right, bottom in the client area
# What the first frame needs; everything else comes after it.
FIRST_FRAME_FILES = ("index.html", "page.css", "start.js", "formatanc.js", "formatanc.wasm")
SITE_FILES = FIRST_FRAME_FILES + (
    "sw.js", "manifest.webmanifest", "formatanc.svg", "apple-touch-icon.png", "icon-192.png",
    "icon-512.png", "icon-maskable-512.png")
ARCHIVE = os.path.join("..", "formatanc-web.zip")  # beside the site folder


def device(c, scale):
    """A layout coordinate at a scale in 120ths: round(c x scale) with halves up, as the
    platform places the layout."""
    return (2 * c * scale + 120) // 240


def in_120ths(ratio):
    return round(ratio * 120)


def picture_faults(width, height, rows, scale):
    """What is wrong with a canvas showing the client area at a scale in 120ths: a list of
    lines, empty when the grey frame is whole, the picture area holds only white and the three
    figures' colours, and each of those colours is there. The canvas may be a few pixels
    larger than the client area, grey beyond it as the window's frame is."""
    faults = []
    client = tuple(device(c, scale) for c in CLIENT)
    if not (0 <= width - client[0] < 64 and 0 <= height - client[1] < 64):
        return ["the canvas is %d x %d for a client area of %d x %d at %d/120"
                % (width, height, client[0], client[1], scale)]
    left, top, right, bottom = (device(edge, scale) for edge in PICTURE)
    frame = collections.Counter()
    inside = collections.Counter()
    beyond = collections.Counter()
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if x >= client[0] or y >= client[1]:
                beyond[pixel] += 1
            elif left <= x < right and top <= y < bottom:
                inside[pixel] += 1
            else:
                frame[pixel] += 1
    if set(frame) != {GREY}:
        faults.append("the frame around the picture is not all grey: %s" % frame.most_common(5))
    if set(beyond) - {GREY}:
        faults.append("the canvas beyond the client area is not the window's grey: %s"
                      % beyond.most_common(5))
    stray = {colour: n for colour, n in inside.items() if colour not in (WHITE, GREEN, BLUE, RED)}
    if stray:
        faults.append("%d colours that no figure has, on %d pixels: %s" % (
            len(stray), sum(stray.values()), sorted(stray.items(), key=lambda i: -i[1])[:5]))
    for name, colour in (("green", GREEN), ("blue", BLUE), ("red", RED)):
        if not inside[colour]:
            faults.append("no %s figure" % name)
    return faults


def figure_kinds(rows, scale):
    """The whole figures in the picture area of a canvas at a scale in 120ths, each as (colour,
    kind): every 8-connected patch of one figure colour whose outline is clearly a box, an
    upright triangle or a circle. Patches cut by the edges, by other figures or merged with
    one of their colour are left out."""
    left, top, right, bottom = (device(edge, scale) for edge in PICTURE)
    seen = set()
    found = []
    for y0 in range(top, bottom):
        for x0 in range(left, right):
            colour = rows[y0][x0]
            if colour not in (GREEN, BLUE, RED) or (x0, y0) in seen:
                continue
            patch, todo = [], [(x0, y0)]
            seen.add((x0, y0))
            while todo:
                x, y = todo.pop()
                patch.append((x, y))
                for j in (-1, 0, 1):
                    for i in (-1, 0, 1):
                        n = (x + i, y + j)
                        if (left <= n[0] < right and top <= n[1] < bottom and n not in seen
                                and rows[n[1]][n[0]] == colour):
                            seen.add(n)
                            todo.append(n)
            kind = outline_kind(patch, (left, top, right, bottom))
            if kind:
                found.append((colour, kind))
    return found


def outline_kind(patch, area):
    """"box", "triangle" or "circle" for a patch of outline pixels, or None when it is none of
    them clearly: a box has full edges on all four sides; the triangle a full base, a narrow
    top and straight sides; a circle is as wide as high, narrow at top and bottom."""
    xs = [x for x, _ in patch]
    ys = [y for _, y in patch]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    width, height = x1 - x0 + 1, y1 - y0 + 1
    if (width < 12 or height < 12 or x0 == area[0] or y0 == area[1] or x1 == area[2] - 1
            or y1 == area[3] - 1):
        return None
    rows = collections.defaultdict(list)
    columns = collections.Counter()
    for x, y in patch:
        rows[y].append(x)
        columns[x] += 1
    filled = {y: len(rows[y]) for y in rows}
    if (filled[y0] >= 0.9 * width and filled[y1] >= 0.9 * width
            and columns[x0] >= 0.9 * height and columns[x1] >= 0.9 * height):
        return "box"
    if filled[y1] >= 0.9 * width and max(rows[y0]) - min(rows[y0]) < 0.3 * width:
        # Each side's outer edge runs straight from the apex to a corner of the base.
        for side, corner in ((min, x0), (max, x1)):
            apex = side(rows[y0])
            if any(abs(side(rows[y]) - (apex + (corner - apex) * (y - y0) / (y1 - y0))) > 2
                   for y in range(y0, y1 + 1) if rows[y]):
                return None
        return "triangle"
    if (abs(width - height) <= 1 and max(rows[y0]) - min(rows[y0]) < 0.6 * width
            and max(rows[y1]) - min(rows[y1]) < 0.6 * width
            and max(rows[(y0 + y1) // 2]) - min(rows[(y0 + y1) // 2]) >= width - 2):
        return "circle"
    return None


def covers(frame, width, height):
    """Whether a frame's rectangles together cover the whole canvas (a repaint of all)."""
    covered = set()
    for x, y, w, h in frame["rects"]:
        covered.update((col, row) for row in range(y, y + h) for col in range(x, x + w))
    return len(covered) == width * height


# Put in the page before its own scripts: the page's clock, that the program reads, in steps of
# 16 ms, as browsers coarsen it against timing attacks (Firefox's resistFingerprinting, for
# one). A wait's timer fires at its deadline while this clock still reads up to 16 ms before it.
COARSE_CLOCK = """(() => {
    const now = performance.now.bind(performance);
    performance.now = () => Math.floor(now() / 16) * 16;
})();"""

# Wakes the program's waits early every 37 ms of the page's clock, with resizes that change
# nothing.
EARLY_WAKES = "setInterval(() => window.dispatchEvent(new Event('resize')), 37);"

# Waits until the page has painted so many frames, its first or the 50 after one.
FRAMES = ("new Promise(done => { const look = () => formatancWatch.frames.length >= %d ?"
          " done(true) : setTimeout(look, 5); look(); })")
WHOLE_FIRST_FRAME = FRAMES % 1


class PageTest(unittest.TestCase):
    def setUp(self):
        self.server = self.serve()
        self.browser = browser.Browser()
        self.addCleanup(self.browser.close)

    def serve(self, extra=None, types=None):
        return self.serve_folder(PAGE, dict({"/plain.html": PLAIN_PAGE}, **(extra or {})), types)

    def serve_folder(self, folder, extra=None, types=None):
        server = browser.Server(folder, extra, types)
        self.addCleanup(server.close)
        return server

    def open(self, before="", ratio=1, url="", size=(800, 600), mobile=False, server=None):
        """The page, loaded with the frame watch."""
        page = self.browser.new_page()
        page.resize(*size, ratio, mobile)
        page.before_scripts(browser.FRAME_WATCH + before)
        page.navigate((server or self.server).url + url)
        return page

    def first_frame(self, page):
        """Waits for the first frame, then stops the page's clock: from then on it runs only
        in page.advance."""
        self.assertTrue(page.evaluate(WHOLE_FIRST_FRAME, 30), "no frame was painted")
        page.send("Emulation.setVirtualTimePolicy", {"policy": "pause"})

    def frames(self, page, start=0):
        return page.evaluate("formatancWatch.frames")[start:]

    def first_frame_resized(self, page, resize):
        """The first frame put on the canvas at its new size after resize() has changed the
        page, the page's clock let on 20 ms at a time until it comes: the browser may pass the
        change on a little later than the clock runs."""
        start = len(self.frames(page))
        size = self.frames(page)[-1]["size"]
        resize()
        for _ in range(50):
            page.advance(20)
            frame = next((f for f in self.frames(page, start) if f["size"] != size), None)
            if frame:
                return frame
        self.fail("the canvas kept its size")

    def assertPicture(self, page, scale=120):
        width, height, rows = page.canvas()
        self.assertEqual([], picture_faults(width, height, rows, scale))
        return rows

    def assertShownSharp(self, page, scale, screenshot=True, exact=True):
        """The canvas holds the picture at the scale, the whole of it inside the viewport,
        with nothing to scroll and no zoom, and its size on the page is its size in the
        display's pixels; and the screen shows it pixel for pixel, no colour but the five.
        (A screenshot after the viewport changed on a page whose clock is stopped may never
        come in this browser: pages changed while running are looked at without one.)"""
        self.assertPicture(page, scale)
        view = page.evaluate("""(e => [e.scrollWidth <= e.clientWidth,
            e.scrollHeight <= e.clientHeight, visualViewport.scale])(document.documentElement)""")
        self.assertEqual([True, True, 1], view, "scrolled or zoomed")
        shown = page.evaluate("""(c => { const r = c.getBoundingClientRect();
            return [c.width, c.height, r.width * devicePixelRatio, r.height * devicePixelRatio,
                    r.right <= innerWidth && r.bottom <= innerHeight]; })
            (document.querySelector('canvas'))""")
        # A ratio that no whole number of CSS pixels matches is shown as near as the layout's
        # 64ths of a CSS pixel come.
        places = 6 if exact else 1
        self.assertEqual(shown[:2] + [True], [round(c, places) for c in shown[2:4]] + shown[4:],
                         "the canvas's size on the screen, and whether it is all in view")
        if screenshot:
            self.assertEqual([], page.screen_faults())

    def test_page(self):
        """The page: its title, icon, description and text alternative, the window with its
        caption bar in the page's main landmark, the picture in the canvas, only the first
        frame's files asked for before it, nothing on the console."""
        page = self.open()
        self.first_frame(page)
        self.assertEqual("Formatanc", page.evaluate("document.title"))
        # The caption bar says the window's title in text beside the icon, right over the
        # canvas, and is as wide as it.
        self.assertEqual(["Formatanc", True, True, True], page.evaluate("""((h, c) => {
            const r = h.getBoundingClientRect(), s = c.getBoundingClientRect();
            return [h.textContent, !!h.querySelector('svg'), r.bottom == s.top,
                    r.left == s.left && r.right == s.right]; })
            (document.querySelector('main h1'), document.querySelector('main canvas'))"""))
        self.assertEqual(self.server.url + "formatanc.svg",
                         page.evaluate("document.querySelector('link[rel=icon]').href"))
        self.assertEqual(["img", True], page.evaluate(
            "(c => [c.getAttribute('role'), /red circles/.test(c.getAttribute('aria-label'))])"
            "(document.querySelector('canvas'))"))
        self.assertTrue(page.evaluate("document.querySelector('meta[name=description]').content"))
        self.assertIn("JavaScript", page.evaluate("document.querySelector('noscript').textContent"))
        self.assertEqual([450, 362], page.evaluate(
            "(r => [r.width, r.height])(document.querySelector('canvas').getBoundingClientRect())"))
        self.assertPicture(page)
        # Ten seconds of ticks: every figure erased and drawn 500 times, and still nothing but
        # the four colours (no anti-aliased edges, no ghosts of erased figures).
        page.advance(10000)
        self.assertPicture(page)
        painted = page.evaluate("formatancWatch.firstPaintEpoch") / 1000
        before = sorted(e["params"]["request"]["url"][len(self.server.url):] or "index.html"
                        for e in page.events("Network.requestWillBeSent")
                        if e["params"]["wallTime"] < painted)
        self.assertEqual(sorted(FIRST_FRAME_FILES), before, "asked for before the first frame")
        self.assertEqual([], [r for r in self.server.requests if r[1] != 200])
        self.assertEqual([], page.problems())

    def test_plain_canvas_fails_the_picture_check(self):
        """The same picture drawn with the 2D canvas's own strokes fails the check that the
        program passes: its edges are anti-aliased, and erasing in white leaves ghosts."""
        page = self.open(url="plain.html")
        page.advance(2000)
        width, height, rows = page.canvas()
        faults = picture_faults(width, height, rows, 120)
        self.assertTrue(any("colours that no figure has" in fault for fault in faults), faults)

    def test_figure_colours(self):
        """Each figure has its kind's colour: boxes green, triangles blue, circles red. The
        picture is looked at every 2 s of the page's clock until each kind has been seen whole."""
        page = self.open()
        self.first_frame(page)
        kinds = collections.Counter()
        for _ in range(10):
            found = figure_kinds(page.canvas()[2], 120)
            wrong = [f for f in found if f not in ((GREEN, "box"), (BLUE, "triangle"),
                                                   (RED, "circle"))]
            self.assertEqual([], wrong, "figures in another kind's colour")
            kinds.update(kind for _, kind in found)
            if len(kinds) == 3:
                break
            page.advance(2000)
        self.assertEqual({"box", "triangle", "circle"}, set(kinds), "not every kind seen whole")

    def test_ticks(self):
        """Every 20 ms of the page's clock one frame puts the changed rectangles, and only
        those: 50 ticks a second, none missed or doubled, and the figures move. So too when
        the clock reads coarsely: a wait whose timer ran out has reached its deadline, and one
        woken early goes on with the same timer. With that clock the ticks run late by less
        than 4 ms once settled (each tick's deadline 4 ms on in the clock's 16 ms steps), and a
        tick woken early may come as the clock passes its deadline, before its timer: those
        ticks are that close to the grid."""
        for name, before, off in (
            ("the browser's clock", "", 0.5),
            ("a clock of 16 ms steps", COARSE_CLOCK, 0.5),
            ("a clock of 16 ms steps, the waits woken early", COARSE_CLOCK + EARLY_WAKES, 4),
        ):
            with self.subTest(name):
                page = self.open(before)
                self.first_frame(page)
                page.advance(100)
                before = page.canvas()[2]
                start = len(self.frames(page))
                page.advance(2000)
                frames = self.frames(page, start)
                self.assertTrue(49 <= len(frames) / 2 <= 51, "%d ticks in 2 s" % len(frames))
                gaps = [round(b["time"] - a["time"], 1) for a, b in zip(frames, frames[1:])]
                self.assertEqual([], [gap for gap in gaps if abs(gap - 20) > off],
                                 "off the 20 ms grid")
                left, top, right, bottom = PICTURE
                for frame in frames:
                    area = 0
                    for x, y, w, h in frame["rects"]:
                        self.assertTrue(left <= x and x + w <= right and top <= y
                                        and y + h <= bottom,
                                        "a rectangle outside the picture: %s" % frame["rects"])
                        area += w * h
                    self.assertLess(area, (right - left) * (bottom - top) / 2,
                                    "more than the changes")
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
        """The client area has its size at the device pixel ratio in 120ths, rounded (1.33 is
        160/120), in the display's own pixels, and the screen shows the canvas pixel for
        pixel, zoomed out below 1 too; when the ratio changes the canvas is made anew at the
        new size and painted whole."""
        ratios = (1.5, 2, 1.33, 1.25, 0.5, 1)
        page = self.open(ratio=ratios[0])
        self.first_frame(page)
        for ratio in ratios:
            with self.subTest(ratio=ratio):
                if ratio != ratios[0]:
                    frame = self.first_frame_resized(page, lambda: page.resize(800, 600, ratio))
                    size = [device(c, in_120ths(ratio)) for c in CLIENT]
                    self.assertTrue(covers(frame, *size), "not painted whole")
                    page.advance(100)
                self.assertShownSharp(page, in_120ths(ratio), screenshot=ratio == ratios[0],
                                      exact=ratio != 1.33)
        self.assertEqual([], page.problems())

    def test_zoom_at_the_same_scale(self):
        """A ratio change that leaves the fitted scale as it was, a zoom on a page already
        shrunk to fit, still makes the canvas anew: its size on the page is its size in the
        display's pixels at the new ratio."""
        page = self.open(ratio=2, size=(300, 900))
        self.first_frame(page)
        self.assertShownSharp(page, 150, screenshot=False)  # 282 of 300 pixels across: 1.25
        # Zoomed to 125 %: 244 x 732 pixels at 2.5, the room 565 device pixels across, the
        # same scale, 150.
        self.first_frame_resized(page, lambda: page.resize(244, 732, 2.5))
        page.advance(100)
        self.assertShownSharp(page, 150, screenshot=False)

    def test_changes_between_waits(self):
        """A change of the page's ratio, size or visibility made while the program runs, with
        no wait to wake, takes effect when it next looks for events, in the same turn: the
        canvas is made anew and painted at once, or nothing more is painted nor any timer set
        while hidden; shown again, the page is painted at once; the ticks stay on their 20 ms
        grid."""
        cases = [  # what changes, and the canvas after it (None: hidden)
            ("the ratio", "Object.defineProperty(window, 'devicePixelRatio',"
                          " {get: () => 2, configurable: true});", [900, 724]),
            ("the size", "Object.defineProperty(document.documentElement, 'clientWidth',"
                         " {get: () => 320, configurable: true});"
                         " dispatchEvent(new Event('resize'));", [300, 241]),
            ("the visibility", "Object.defineProperty(document, 'hidden',"
                               " {get: () => true, configurable: true});"
                               " document.dispatchEvent(new Event('visibilitychange'));", None),
        ]
        for name, change, size in cases:
            with self.subTest(name):
                page = self.open()
                self.first_frame(page)
                page.advance(100)
                start = len(self.frames(page))
                page.evaluate("formatancWatch.during = () => { %s }" % change)
                page.advance(200)
                frames = self.frames(page, start)
                changed = next(i for i, frame in enumerate(frames) if frame.get("changed"))
                if size:
                    self.assertEqual(size, frames[changed]["last"], "the canvas after the turn")
                    self.assertGreater(len(frames) - changed, 8, "the ticks stopped")
                else:
                    self.assertEqual(changed + 1, len(frames), "frames while hidden")
                    self.assertEqual(0, page.evaluate("formatancWatch.hiddenTimers"),
                                     "timers while hidden")
                    shown = len(self.frames(page))
                    at = page.evaluate("delete document.hidden;"
                                       " document.dispatchEvent(new Event('visibilitychange'));"
                                       " performance.now()")
                    page.advance(200)
                    frames = self.frames(page, shown)
                    self.assertTrue(frames and frames[0]["time"] - at < 1 and covers(
                        frames[0], *CLIENT), "not painted at once when shown")
                    # The tick missed comes with that paint, the next on the grid as before.
                    frames = frames[1:]
                    self.assertGreater(len(frames), 8, "the ticks stopped")
                # To the millisecond: the waits are whole milliseconds, rounded up, so a timer set
                # anew once the page is shown may move the ticks' phase by less than one.
                grid = self.frames(page)[start - 1]["time"]
                self.assertEqual([], [f["time"] for f in frames
                                      if 1 < (f["time"] - grid) % 20 < 19],
                                 "off the 20 ms grid")
                self.assertEqual([], page.problems())

    def test_memory(self):
        """At most 4 MB of WebAssembly memory at ratio 3, on a phone's viewport too, and on a
        running page taken from 1.25 to 2, 3 and back to 1: what a smaller picture frees is
        there for the larger one after it."""
        cases = [  # viewport, as a phone, the ratios one after the other
            ((800, 600), False, (3,)),
            ((390, 844), True, (3,)),
            ((800, 600), False, (1.25, 2, 3, 1)),
        ]
        for size, mobile, ratios in cases:
            with self.subTest(size=size, ratios=ratios):
                page = self.open(ratio=ratios[0], size=size, mobile=mobile)
                self.first_frame(page)
                for ratio in ratios:
                    page.resize(*size, ratio, mobile)
                    page.advance(100)
                    memory = page.evaluate("Module.HEAPU8.buffer.byteLength")
                    self.assertLessEqual(memory, 4 * 1024 * 1024, "at ratio %s" % ratio)

    def test_fits_the_viewport(self):
        """On a viewport smaller than the window, phones among them, the whole window is shown
        shrunk to fit, sharp, with nothing to scroll; on a larger one at its design size. The
        room for the canvas is the viewport less the page's margin of 8 pixels around the
        window, its border of 1 and its caption bar of 30. Along the canvas's edges the screen
        has no pixel but the canvas's, the caption bar's and the border's: no hairline of the
        page, or of white, at any width or ratio."""
        cases = [  # viewport, ratio, as a phone, the scale in 120ths
            ((390, 844), 3, True, 297),  # 390 - 18 = 372 CSS, 1116 device pixels across
            ((360, 800), 3, True, 273),
            ((320, 700), 1, False, 80),  # 302 pixels: 0.67
            ((320, 568), 2, True, 161),  # 604 device pixels
            ((1280, 800), 1, False, 120),
            ((1280, 800), 1.25, False, 150),  # the canvas 2 device pixels beyond the window
            ((1280, 300), 2, False, 167),  # too short: 300 - 48 = 252 CSS, 504 device pixels
        ]
        for size, ratio, mobile, scale in cases:
            with self.subTest(size=size, ratio=ratio):
                page = self.open(ratio=ratio, size=size, mobile=mobile)
                self.first_frame(page)
                page.advance(1000)
                self.assertShownSharp(page, scale)
                # Laid out at the screen's width, the whole window on it (a phone lays a page
                # out 980 pixels wide unless the page says otherwise).
                self.assertEqual(list(size) + [size[0], True], page.evaluate(
                    """(r => [innerWidth, innerHeight, document.documentElement.clientWidth,
                              r.left >= 0 && r.top >= 0 && r.right <= innerWidth &&
                              r.bottom <= innerHeight])
                       (document.querySelector('.window').getBoundingClientRect())"""),
                    "the layout viewport, and the window on it")
                self.assertEqual([], page.problems())

    def test_turning_the_phone(self):
        """Turned from portrait to landscape and back, the page is fitted again at once: the
        first frame after it paints the whole client area at the new scale, with no trail of
        the figures after it."""
        page = self.open(ratio=3, size=(390, 844), mobile=True)
        self.first_frame(page)
        for size, scale in (((844, 390), 340), ((390, 844), 297)):
            with self.subTest(size=size):
                frame = self.first_frame_resized(page, lambda: page.resize(*size, 3, True))
                self.assertTrue(covers(frame, *(device(c, scale) for c in CLIENT)),
                                "not painted whole at once")
                page.advance(2000)
                self.assertShownSharp(page, scale, screenshot=False)
        self.assertEqual([], page.problems())

    def test_any_server(self):
        """A server that sends formatanc.wasm as application/octet-stream serves a working
        page: the program is compiled from its bytes."""
        server = self.serve(types={".wasm": "application/octet-stream"})
        page = self.open(server=server)
        self.first_frame(page)
        page.advance(1000)
        self.assertPicture(page)
        self.assertGreater(len(self.frames(page)), 45)
        self.assertEqual([], page.problems())

    def test_failures(self):
        """Without WebAssembly or a 2D canvas, with a canvas that refuses the picture, without
        one of the program's files, or opened as a file, the page shows one line, says it once
        on the console, and nothing else goes wrong but the missing file's request."""
        missing = os.path.join(PAGE, "missing")
        cases = [
            ("no WebAssembly", "delete window.WebAssembly;", {},
             "Formatanc: this browser cannot run WebAssembly"),
            ("no 2D canvas", "HTMLCanvasElement.prototype.getContext = () => null;", {},
             "Formatanc: the page has no canvas to draw on"),
            ("a canvas that refuses the picture",
             "CanvasRenderingContext2D.prototype.putImageData = () => { throw new Error('no'); };",
             {}, "Formatanc: the page's canvas refused the picture"),
            ("no formatanc.wasm", "", {"/formatanc.wasm": missing},
             "Formatanc: formatanc.wasm could not be started: Error: the server answered 404"),
            ("no formatanc.js", "", {"/formatanc.js": missing},
             "Formatanc: formatanc.js could not be loaded"),
        ]
        for name, before, extra, line in cases:
            with self.subTest(name):
                server = self.serve(extra=extra)
                self.assertFailsWith(line, self.open(before, server=server))
        with self.subTest("opened as a file"):
            page = self.browser.new_page()
            page.navigate("file://" + os.path.join(PAGE, "index.html"))
            self.assertFailsWith("Formatanc: opened as a file, the page cannot load its program."
                                 " Serve the folder it is in with a web server, for example with"
                                 " python3 -m http.server 8000 there, and open"
                                 " http://127.0.0.1:8000/", page)

    def assertFailsWith(self, line, page):
        shown = page.evaluate(
            "new Promise(done => { const look = () => document.querySelector('p') ?"
            " done(document.body.innerText.trim()) : setTimeout(look, 10); look(); })")
        # The window's caption bar and the line in place of its canvas.
        self.assertEqual(["Formatanc", line], [text for text in shown.split("\n") if text])
        self.assertIsNone(page.evaluate("document.querySelector('canvas')"))
        self.browser.pump(0.3)
        self.assertEqual(["console.error: " + line],
                         [p for p in page.problems() if not p.startswith(
                             ("HTTP 404", "log error: Failed to load resource",
                              "request failed"))])

    def test_site(self):
        """The site folder holds the site's files and nothing else, its archive the same; the
        first frame's files are at most 40 KB gzip'd."""
        self.assertEqual(sorted(SITE_FILES), sorted(os.listdir(PAGE)))
        with zipfile.ZipFile(os.path.join(PAGE, ARCHIVE)) as archive:
            self.assertEqual(sorted(SITE_FILES), sorted(archive.namelist()))
        packed = 0
        for name in FIRST_FRAME_FILES:
            with open(os.path.join(PAGE, name), "rb") as f:
                packed += len(gzip.compress(f.read(), 9))
        self.assertLessEqual(packed, 40 * 1024, "the first frame's files gzip'd")

    def test_maskable_icon(self):
        """The maskable icon is drawn once, its figures alone on white with no frame of their
        own, and fills the safe zone that a phone's mask never cuts, the circle of 80 % of
        its side: nothing but white beyond that circle, and a figure reaching its edge."""
        with open(os.path.join(PAGE, "icon-maskable-512.png"), "rb") as f:
            png = base64.b64encode(f.read()).decode()
        width, height, rows = self.browser.png_rows(png)
        self.assertEqual((512, 512), (width, height))
        safe = 0.4 * 512
        outside, grey, reach = 0, 0, 0
        for y, row in enumerate(rows):
            for x, pixel in enumerate(row):
                if pixel == WHITE:
                    continue
                distance = math.hypot(x + 0.5 - 256, y + 0.5 - 256)
                if distance > safe:
                    outside += 1
                if pixel[0] == pixel[1] == pixel[2]:
                    grey += 1  # a frame's grey: no figure's colour blends with white to it
                else:
                    reach = max(reach, distance)
        self.assertEqual([0, 0], [outside, grey], "pixels beyond the safe zone, and grey ones")
        self.assertGreaterEqual(reach, 0.95 * safe, "the figures do not fill the safe zone")

    def test_installable_and_offline(self):
        """The manifest has what installing needs and its icons are there at their sizes; the
        service worker takes the page over, and once the server is gone a reload shows the
        moving figures from its cache. The page runs on the machine's clock here: the worker
        comes once the first frame is on the screen, and runs apart from the page's clock."""
        page = self.open()
        self.assertTrue(page.evaluate(WHOLE_FIRST_FRAME, 30), "no frame was painted")
        found = page.send("Page.getAppManifest")
        self.assertEqual([], found["errors"])
        manifest = json.loads(found["data"])
        for key, value in (("name", "Formatanc"), ("short_name", "Formatanc"), ("id", "./"),
                           ("start_url", "./"), ("scope", "./"), ("display", "standalone")):
            self.assertEqual(value, manifest[key], key)
        for key in ("description", "theme_color", "background_color"):
            self.assertTrue(manifest[key], key)
        icons = {(icon["sizes"], icon.get("purpose", "any")): icon["src"]
                 for icon in manifest["icons"]}
        self.assertEqual({("192x192", "any"), ("512x512", "any"), ("512x512", "maskable")},
                         set(icons))
        apple = page.evaluate("document.querySelector('link[rel=apple-touch-icon]').href")
        for size, src in [(192, icons["192x192", "any"]), (512, icons["512x512", "any"]),
                          (512, icons["512x512", "maskable"]), (180, apple)]:
            self.assertEqual([size, size], page.evaluate(
                "fetch(%s).then(r => r.blob()).then(createImageBitmap)"
                ".then(b => [b.width, b.height])" % json.dumps(src)), src)
        self.assertTrue(page.evaluate("document.querySelector('meta[name=theme-color]').content"))
        self.assertEqual(self.server.url + "sw.js", page.evaluate(
            "new Promise(done => { const look = () => navigator.serviceWorker.controller ?"
            " done(navigator.serviceWorker.controller.scriptURL) : setTimeout(look, 10);"
            " look(); })", 60))

        self.server.close()
        # Offline, reloaded, and opened from a shared link, whose query the cache has not seen.
        for name, load in (("reloaded", self.reload),
                           ("with a query", lambda page: page.navigate(
                               self.server.url + "?ref=a-shared-link"))):
            with self.subTest(name):
                load(page)
                self.assertTrue(page.evaluate(WHOLE_FIRST_FRAME, 30), "no frame was painted")
                self.assertTrue(page.evaluate(FRAMES % (len(self.frames(page)) + 50), 60),
                                "the figures do not move")
                self.assertPicture(page)

    def reload(self, page):
        start = len(self.browser.events)
        page.send("Page.reload")
        self.assertIsNotNone(self.browser.wait_for(
            lambda e: e.get("sessionId") == page.session and e["method"] == "Page.loadEventFired",
            30, start), "no reload")

    def controller(self, page):
        """The script of the service worker that controls the page, once one does."""
        return page.evaluate(
            "new Promise(done => { const look = () => navigator.serviceWorker.controller ?"
            " done(navigator.serviceWorker.controller.scriptURL) : setTimeout(look, 10);"
            " look(); })", 60)

    def test_new_build_takes_over(self):
        """A returning visitor gets a new build without closing every tab of the site: two
        builds whose files differ in content but not in name have different workers; the
        visit with the first build's worker in control finds the second's, which takes the
        page over and deletes the first build's cache, and one reload shows the second build."""
        folder = tempfile.mkdtemp(prefix="formatanc-builds-")
        self.addCleanup(shutil.rmtree, folder)
        builds = []
        for build in ("1", "2"):
            site = os.path.join(folder, build)
            os.mkdir(site)
            for name in SITE_FILES:
                if name != "sw.js":
                    shutil.copy(os.path.join(PAGE, name), site)
            with open(os.path.join(site, "index.html"), "r+") as f:
                text = f.read().replace("<head>", '<head>\n<meta name="build" content="%s">'
                                        % build)
                f.seek(0)
                f.write(text)
            # The worker as the build writes it (platform/web/site.cmake).
            files = [name for name in SITE_FILES if name != "sw.js"]
            subprocess.run(["cmake", "-DSITE=" + site, "-DFILES=" + ";".join(files),
                            "-DWORKER=" + os.path.join(SOURCES, "sw.js.in"),
                            "-DARCHIVE=" + os.path.join(folder, build + ".zip"),
                            "-P", os.path.join(SOURCES, "site.cmake")], check=True)
            builds.append(site)
        with open(os.path.join(builds[0], "sw.js")) as one, \
                open(os.path.join(builds[1], "sw.js")) as two:
            self.assertTrue(one.read() != two.read(), "the two builds have the same worker")

        live = os.path.join(folder, "live")
        shutil.copytree(builds[0], live)
        server = self.serve_folder(live)
        page = self.open(server=server)
        self.assertTrue(page.evaluate(WHOLE_FIRST_FRAME, 30), "no frame was painted")
        self.assertEqual(server.url + "sw.js", self.controller(page))
        shutil.copytree(builds[1], live, dirs_exist_ok=True)
        # Deployed later than the first: the server's Last-Modified says so (within one second,
        # it answers the browser's look for a new worker with "not modified").
        later = os.stat(os.path.join(live, "index.html")).st_mtime + 3600
        for name in os.listdir(live):
            os.utime(os.path.join(live, name), (later, later))
        with open(os.path.join(builds[1], "sw.js")) as f:
            cache = re.search(r'PREFIX \+ "(\w+)"', f.read()).group(1)
        self.reload(page)
        self.assertTrue(page.evaluate(WHOLE_FIRST_FRAME, 30), "no frame was painted")
        # The second build's worker in control: its cache the only one left.
        self.assertEqual(["formatanc %s %s" % (server.url, cache)], page.evaluate(
            """new Promise(done => { const look = () => caches.keys().then(names =>
                names.length == 1 && names[0].endsWith(%s) && navigator.serviceWorker.controller
                ? done(names) : setTimeout(look, 10)); look(); })""" % json.dumps(cache), 60))
        self.reload(page)
        self.assertTrue(page.evaluate(WHOLE_FIRST_FRAME, 30), "no frame was painted")
        self.assertEqual("2", page.evaluate("document.querySelector('meta[name=build]').content"),
                         "the build shown after one reload")
        self.assertEqual("2", page.evaluate(
            "fetch('index.html').then(r => r.text()).then(t => /name=\"build\" content=\"(.)/"
            ".exec(t)[1])"), "the build the worker answers with")
        self.assertPicture(page)


class EngineTest(unittest.TestCase):
    """The page in Firefox's engine and in WebKit, Safari's, at device pixel ratios 1 and 2:
    the figures move, with only the five colours, and the screen shows the canvas pixel for
    pixel. No virtual clock there: looks are spaced by the program's ticks."""

    def check(self, engine):
        missing = engine.missing()
        if missing:
            self.skipTest(missing)
        server = browser.Server(PAGE)
        self.addCleanup(server.close)
        # Pictures are read in Chromium: the canvas as a PNG, which every engine makes quickly.
        self.chromium = browser.Browser()
        self.addCleanup(self.chromium.close)
        for ratio in (1, 2):
            with self.subTest(ratio=ratio):
                # WebKitGTK's web process crashes now and then under this page, the heap
                # corrupted inside the engine (docs/web.md): a crash is said on stderr and
                # the page tried once more in a new browser; a second crash fails.
                for attempt in (1, 2):
                    page = engine(ratio)
                    try:
                        self.check_page(page, server.url, in_120ths(ratio))
                        break
                    except engines.EngineCrashed as crash:
                        if attempt == 2:
                            raise
                        print("%s, ratio %s: %s; once more" % (engine.name, ratio, crash),
                              file=sys.stderr)
                    finally:
                        page.close()

    def check_page(self, page, url, scale):
        page.open(url, browser.FRAME_WATCH)
        self.assertTrue(engines.wait_for_frames(page, 1), "no frame was painted")
        if page.watches_from_start:
            # Sharp from the very first frame: the canvas already at the ratio (at 1 and 2 its
            # sides are the client area's), painted whole, its size on the page its size in
            # the display's pixels.
            first = page.evaluate("formatancWatch.frames[0]")
            size = [device(c, scale) for c in CLIENT]
            self.assertEqual(size + size, first["size"] + [round(c, 3) for c in first["shown"]],
                             "the first frame's canvas, and its size on the page")
            self.assertTrue(covers(first, *size), "the first frame not painted whole")
        width, height, before = self.chromium.png_rows(page.evaluate(browser.CANVAS_PNG))
        self.assertEqual([], picture_faults(width, height, before, scale))
        self.assertTrue(engines.wait_for_frames(
            page, page.evaluate("formatancWatch.frames.length") + 50), "the figures stopped")
        width, height, after = self.chromium.png_rows(page.evaluate(browser.CANVAS_PNG))
        self.assertEqual([], picture_faults(width, height, after, scale), "after 50 ticks")
        self.assertNotEqual(before, after, "the figures did not move")
        # The canvas held still, two animation frames let by for the screen to show what it
        # has, the screenshot read in Chromium.
        page.evaluate("(formatancWatch.frozen = true) && requestAnimationFrame(() =>"
                      " requestAnimationFrame(() => { formatancWatch.shown = true; }))")
        self.assertTrue(engines.wait_until(lambda: page.evaluate("!!formatancWatch.shown")),
                        "no animation frame")
        place = page.evaluate("(r => [r.left * devicePixelRatio, r.top * devicePixelRatio])"
                              "(document.querySelector('canvas').getBoundingClientRect())")
        shot = page.screenshot()
        self.assertEqual([], self.chromium.decode_faults(shot, page.evaluate(browser.CANVAS_PNG),
                                                         *place))

    def test_firefox(self):
        self.check(engines.Firefox)

    def test_webkit(self):
        self.check(engines.WebKit)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PAGE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
