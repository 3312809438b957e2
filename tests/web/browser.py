"""Headless Chromium driven over the DevTools protocol, and a server for the page.

The browser is Debian's chromium-headless-shell; the protocol goes over a WebSocket
(python3-websocket). Each test gets a browser, a page and a server of its own on 127.0.0.1.
"""

import base64
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import websocket

import engines

BROWSERS = ("chromium-headless-shell", "chromium")


def find_browser():
    for name in BROWSERS:
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no headless Chromium: run scripts/setup-deps web")


class Server:
    """Serves a folder on 127.0.0.1 at a free port and notes every request's path and status;
    `extra` maps further paths ("/plain.html") to files, and `types` file endings to the
    content types sent for them in place of the usual ones."""

    def __init__(self, folder, extra=None, types=None):
        self.requests = []
        server = self
        extra = extra or {}

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".wasm": "application/wasm", **(types or {})}

            def translate_path(self, path):
                return extra.get(path.split("?", 1)[0]) or super().translate_path(path)

            def log_request(self, code="-", size="-"):
                server.requests.append((self.path, int(code)))

            def log_message(self, *args):
                pass

        handler = functools.partial(Handler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# Watches the page from outside the program: every putImageData on a 2D canvas is noted with
# the rectangle it puts, and the calls of one task (one tick's present) make one frame.
# Timers set while the page is hidden are counted, and the first frame's paint is timed, by
# the page's clock as it was when the watch began; the first frame notes the canvas's size on
# the page, and each frame the canvas's size at its last put. A function put in
# formatancWatch.during runs once, at the next put, in the middle of a tick.
FRAME_WATCH = """(() => {
    const frames = [];
    let open = null;
    window.formatancWatch = {frames: frames, hiddenTimers: 0, firstPaint: null,
                             firstPaintEpoch: null};
    const now = performance.now.bind(performance);
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (data, x, y, ...dirty) {
        if (formatancWatch.frozen)  // the canvas held still for a screenshot
            return;
        if (!open) {
            open = {time: now(), rects: [], hidden: document.hidden,
                    size: [this.canvas.width, this.canvas.height]};
            frames.push(open);
            queueMicrotask(() => { open = null; });
            if (frames.length == 1) {
                // The first frame's canvas as the page shows it, in the display's pixels.
                const shown = this.canvas.getBoundingClientRect();
                open.shown = [shown.width * devicePixelRatio, shown.height * devicePixelRatio];
                requestAnimationFrame(() => {
                    formatancWatch.firstPaint = now();
                    formatancWatch.firstPaintEpoch = performance.timeOrigin + now();
                });
            }
        }
        open.rects.push(dirty.length ? [x + dirty[0], y + dirty[1], dirty[2], dirty[3]]
                                     : [x, y, data.width, data.height]);
        open.last = [this.canvas.width, this.canvas.height];
        // A change to the page made while the program runs, between two of its waits.
        if (formatancWatch.during) {
            const change = formatancWatch.during;
            formatancWatch.during = null;
            open.changed = true;
            change();
        }
        return put.apply(this, arguments);
    };
    const setTimeout = window.setTimeout;
    window.setTimeout = function () {
        if (document.hidden)
            ++formatancWatch.hiddenTimers;
        return setTimeout.apply(this, arguments);
    };
})();"""


# The colours on the screen just outside the canvas, as page.css gives them: the caption bar
# above it, the window's border on its other three sides (top, right, bottom, left).
CAPTION, BORDER = [0xdc, 0xe6, 0xf0], [0x18, 0x30, 0x49]
WINDOW_SIDES = [CAPTION, BORDER, BORDER, BORDER]


class ProtocolError(RuntimeError):
    pass


class Browser:
    """A headless Chromium with one connection to it; pages are sessions on that connection."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="formatanc-browser-")
        args = [find_browser(), "--headless", "--remote-debugging-port=0",
                "--user-data-dir=" + self.profile, "--no-first-run", "--no-default-browser-check",
                "--disable-gpu", "--disable-extensions", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--mute-audio", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        # A process group of its own: Debian's command is a shell script that starts the
        # browser, which starts its helpers, and all of them end with the group.
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, start_new_session=True)
        url = engines.listening_url(self.process, r"DevTools listening on (ws://\S+)", 30)
        if url is None:
            self.close()
            raise RuntimeError("the browser did not start")
        self.socket = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.answers = {}
        self.methods = {}

    def close(self):
        if getattr(self, "socket", None):
            try:
                self.send("Browser.close", timeout=5)
            except (ProtocolError, OSError, websocket.WebSocketException):
                pass
            self.socket.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            pass
        # Whatever is left of the group (helpers of a browser that would not close).
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def processes(self):
        """The ids of the browser's processes: its process group."""
        return engines.group_processes(self.process.pid)

    def send(self, method, params=None, session=None, timeout=30):
        """Sends a command and returns its result; events that arrive meanwhile are kept."""
        result = self.answer(self.post(method, params, session), timeout)
        if result is None:
            raise ProtocolError("no answer to %s" % method)
        return result

    def post(self, method, params=None, session=None):
        """Sends a command and returns its id, for answer()."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        self.methods[self.next_id] = method
        return self.next_id

    def answer(self, command, timeout):
        """The result of a command posted, or None if it has not come within `timeout`."""
        deadline = time.monotonic() + timeout
        while command not in self.answers:
            if self._read(deadline) is None:
                return None
        reply = self.answers.pop(command)
        if "error" in reply:
            raise ProtocolError("%s: %s" % (self.methods[command], reply["error"]))
        return reply.get("result", {})

    def _read(self, deadline):
        """The next message, kept in events or answers; None at the deadline."""
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        self.socket.settimeout(left)
        try:
            message = json.loads(self.socket.recv())
        except websocket.WebSocketTimeoutException:
            return None
        if "method" in message:
            self.events.append(message)
        elif "id" in message:
            self.answers[message["id"]] = message
        return message

    def wait_for(self, predicate, timeout, start=0):
        """The first event from index `start` on that satisfies predicate, waiting for it up to
        `timeout` seconds; None if none comes."""
        deadline = time.monotonic() + timeout
        seen = start
        while True:
            for event in self.events[seen:]:
                if predicate(event):
                    return event
            seen = max(seen, len(self.events))
            if self._read(deadline) is None:
                return None

    def pump(self, seconds):
        """Keeps the events that arrive in the next `seconds`."""
        self.wait_for(lambda event: False, seconds)

    def new_page(self, width=800, height=600):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})
        page = Page(self, target, session["sessionId"])
        page.resize(width, height, 1)
        return page

    def decode_faults(self, shot, canvas, left, top):
        """SCREEN_FAULTS for a screenshot and a canvas, both PNGs' base64, the canvas in the
        window's frame (WINDOW_SIDES)."""
        return self.in_blank_tab("%s(%s, %s, %s, %s, %s)" % (
            SCREEN_FAULTS, json.dumps(shot), json.dumps(canvas), left, top,
            json.dumps(WINDOW_SIDES)))

    def png_rows(self, png):
        """A PNG's pixels, from its base64, as (width, height, rows of (red, green, blue))."""
        return rows_of(self.in_blank_tab("%s(%s)" % (PNG_PIXELS, json.dumps(png))))

    def in_blank_tab(self, expression):
        """The value of an expression in a blank tab opened for it and closed after: a tab
        left open can keep the next screenshot of another from coming while its clock is
        stopped."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        try:
            session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})
            return Page(self, target, session["sessionId"], watch=False).evaluate(expression, 120)
        finally:
            self.send("Target.closeTarget", {"targetId": target})


class Page:
    """One tab, with its console, exceptions and network watched from its start."""

    def __init__(self, browser, target, session, watch=True):
        self.browser = browser
        self.target = target
        self.session = session
        for domain in ("Page", "Runtime", "Network", "Log") if watch else ():
            self.send(domain + ".enable")

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def resize(self, width, height, ratio, mobile=False):
        """The viewport in CSS pixels at a device pixel ratio; `mobile` as a phone shows a
        page, its layout viewport growing to what the page's content needs."""
        metrics = {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile}
        if mobile:
            metrics["screenOrientation"] = ({"type": "portraitPrimary", "angle": 0}
                                            if height >= width else
                                            {"type": "landscapePrimary", "angle": 90})
        self.send("Emulation.setDeviceMetricsOverride", metrics)

    def before_scripts(self, source):
        """Runs `source` in every document this page loads, before the document's own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def navigate(self, url, timeout=30):
        start = len(self.browser.events)
        self.send("Page.navigate", {"url": url})
        loaded = self.browser.wait_for(
            lambda e: e.get("sessionId") == self.session and e["method"] == "Page.loadEventFired",
            timeout, start)
        if loaded is None:
            raise ProtocolError("the page did not load: " + url)

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression (awaited when it is a promise)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def events(self, *methods):
        return [e for e in self.browser.events
                if e.get("sessionId") == self.session and e["method"] in methods]

    def problems(self):
        """What went wrong on the page: console errors and warnings, exceptions, failed
        requests and answers of 400 or more, each as one line."""
        lines = []
        for event in self.events("Runtime.consoleAPICalled"):
            params = event["params"]
            if params["type"] in ("error", "warning", "assert"):
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
                lines.append("console.%s: %s" % (params["type"], text))
        for event in self.events("Runtime.exceptionThrown"):
            details = event["params"]["exceptionDetails"]
            lines.append("exception: %s" % details.get("exception", {}).get(
                "description", details.get("text")))
        for event in self.events("Log.entryAdded"):
            entry = event["params"]["entry"]
            if entry["level"] in ("error", "warning"):
                lines.append("log %s: %s %s" % (entry["level"], entry["text"], entry.get("url", "")))
        for event in self.events("Network.loadingFailed"):
            lines.append("request failed: %s" % event["params"].get("errorText"))
        for event in self.events("Network.responseReceived"):
            response = event["params"]["response"]
            if response["status"] >= 400:
                lines.append("HTTP %d: %s" % (response["status"], response["url"]))
        return lines

    def advance(self, milliseconds):
        """Lets the page's clock run `milliseconds` of virtual time, as fast as the page can go,
        and stops it there. Timers, performance.now() and Date follow that clock, so what
        happens on it does not depend on how busy the machine is."""
        start = len(self.browser.events)
        self.send("Emulation.setVirtualTimePolicy", {"policy": "advance", "budget": milliseconds})
        expired = self.browser.wait_for(
            lambda e: e.get("sessionId") == self.session
            and e["method"] == "Emulation.virtualTimeBudgetExpired", 120, start)
        if expired is None:
            raise ProtocolError("the virtual clock did not run out")

    def set_hidden(self, hidden):
        """Hides the page, as a minimised window or a background tab is, or shows it again."""
        window = self.browser.send("Browser.getWindowForTarget", {"targetId": self.target})
        self.browser.send("Browser.setWindowBounds", {
            "windowId": window["windowId"],
            "bounds": {"windowState": "minimized" if hidden else "normal"}})
        state = "hidden" if hidden else "visible"
        if self.evaluate("new Promise(r => document.visibilityState == '%s' ? r(1) :"
                         " document.addEventListener('visibilitychange', () => r(1)))" % state,
                         10) != 1:
            raise ProtocolError("the page was not " + state)

    def canvas(self):
        """The canvas's pixels as (width, height, rows of (red, green, blue) tuples)."""
        return rows_of(self.evaluate(CANVAS_PIXELS))

    def screenshot(self):
        """The viewport at the display's resolution, as a PNG's base64. On a page whose clock
        is stopped the browser may wait for a frame that only its clock brings: it is let on
        by 2 ms at a time then, too short for a tick most times (screen_faults)."""
        command = self.browser.post("Page.captureScreenshot", {"format": "png"}, self.session)
        for _ in range(50):
            shot = self.browser.answer(command, 0.2)
            if shot is not None:
                return shot["data"]
            self.advance(2)
        raise ProtocolError("no screenshot")

    def canvas_png(self):
        """The canvas's pixels as a PNG's base64."""
        return self.evaluate(CANVAS_PNG)

    def screen_faults(self):
        """How the screen differs from the canvas shown pixel for pixel at its place in the
        window's frame: a list of lines, empty when every pixel of the screenshot, taken at
        the display's resolution, where the canvas is, is the canvas's, and the pixels around
        it the caption bar's above and the border's on its other sides (SCREEN_FAULTS)."""
        place = self.evaluate("(r => [r.left * devicePixelRatio, r.top * devicePixelRatio])"
                              "(document.querySelector('canvas').getBoundingClientRect())")
        for _ in range(3):
            canvas = self.canvas_png()
            shot = self.screenshot()
            if self.canvas_png() == canvas:  # no tick came between
                break
        return self.browser.decode_faults(shot, canvas, *place)


# The canvas's pixels, read through a copy: reading the page's own canvas again and again
# makes Chromium warn on the console. As [width, height, base64 of the RGBA bytes].
PIXELS_OF = """(source => {
    const copy = document.createElement('canvas');
    copy.width = source.width;
    copy.height = source.height;
    const context = copy.getContext('2d');
    context.drawImage(source, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000)
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return [copy.width, copy.height, btoa(text)];
})"""
CANVAS_PIXELS = "%s(document.querySelector('canvas'))" % PIXELS_OF

CANVAS_PNG = """(() => {
    const canvas = document.querySelector('canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    copy.getContext('2d').drawImage(canvas, 0, 0);
    return copy.toDataURL('image/png').split(',')[1];
})()"""


# A PNG's pixels, from its base64, as [width, height, base64 of the RGBA bytes].
PNG_PIXELS = """(async png => %s(await createImageBitmap(
    new Blob([Uint8Array.from(atob(png), c => c.charCodeAt(0))], {type: 'image/png'}),
    {colorSpaceConversion: 'none'})))""" % PIXELS_OF


def rows_of(found):
    """[width, height, base64 of RGBA bytes] as (width, height, rows of (red, green, blue))."""
    width, height, data = found[0], found[1], base64.b64decode(found[2])
    rows = [[tuple(data[(y * width + x) * 4:(y * width + x) * 4 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


# Compares a screenshot with a canvas's pixels put at (left, top) of it, and looks at the ring of
# one device pixel around it: each side's pixels must all be that side's colour (`sides`, the
# top, right, bottom and left as [red, green, blue]), the window's caption bar and border, with
# no gap, seam or pixel of the canvas's beyond it. Both images come as PNGs' base64.
SCREEN_FAULTS = """(async (shot, canvas, left, top, sides) => {
    const read = async text => {
        const bytes = Uint8Array.from(atob(text), c => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                               {colorSpaceConversion: 'none'});
        const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const screen = await read(shot), picture = await read(canvas);
    if (Math.abs(left - Math.round(left)) > 0.02 || Math.abs(top - Math.round(top)) > 0.02)
        return ['the canvas is not on the pixel grid: at ' + left + ', ' + top];
    left = Math.round(left);
    top = Math.round(top);
    const right = left + picture.width, bottom = top + picture.height;
    if (left < 1 || top < 1 || right >= screen.width || bottom >= screen.height)
        return ['the canvas, ' + picture.width + ' x ' + picture.height + ' at ' + left + ', ' +
                top + ', and a pixel around it are not all on the screen, ' + screen.width +
                ' x ' + screen.height];
    const faults = [];
    let wrong = 0;
    const look = (x, y, expected, what) => {
        const at = 4 * (y * screen.width + x);
        for (let c = 0; c < 3; ++c)
            if (screen.data[at + c] != expected[c]) {
                if (++wrong <= 5)
                    faults.push('at ' + x + ', ' + y + ' the screen has ' +
                                Array.from(screen.data.subarray(at, at + 3)) + ', ' + what + ' ' +
                                Array.from(expected));
                return;
            }
    };
    for (let y = top; y < bottom; ++y)
        for (let x = left; x < right; ++x) {
            const from = 4 * ((y - top) * picture.width + x - left);
            look(x, y, picture.data.subarray(from, from + 3), 'the canvas');
        }
    for (let x = left; x < right; ++x) {
        look(x, top - 1, sides[0], 'above the canvas');
        look(x, bottom, sides[2], 'below the canvas');
    }
    for (let y = top; y < bottom; ++y) {
        look(right, y, sides[1], 'right of the canvas');
        look(left - 1, y, sides[3], 'left of the canvas');
    }
    if (wrong)
        faults.push(wrong + ' pixels differ');
    return faults;
})"""
