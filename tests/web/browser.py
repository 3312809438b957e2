"""Headless Chromium driven over the DevTools protocol, and a server for the page.

The browser is Debian's chromium-headless-shell; the protocol goes over a WebSocket
(python3-websocket). Each test gets a browser, a page and a server of its own on 127.0.0.1.
"""

import base64
import functools
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import websocket

BROWSERS = ("chromium-headless-shell", "chromium")


def find_browser():
    for name in BROWSERS:
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no headless Chromium: run scripts/setup-deps web")


class Server:
    """Serves a folder on 127.0.0.1 at a free port and notes every request's path and status;
    `extra` maps further paths ("/plain.html") to files."""

    def __init__(self, folder, extra=None):
        self.requests = []
        server = self
        extra = extra or {}

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                return extra.get(path) or super().translate_path(path)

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
# Timers set while the page is hidden are counted, and the first frame's paint is timed.
FRAME_WATCH = """(() => {
    const frames = [];
    let open = null;
    window.formatancWatch = {frames: frames, hiddenTimers: 0, firstPaint: null};
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (data, x, y, ...dirty) {
        if (!open) {
            open = {time: performance.now(), rects: [], hidden: document.hidden};
            frames.push(open);
            queueMicrotask(() => { open = null; });
            if (frames.length == 1)
                requestAnimationFrame(() => { formatancWatch.firstPaint = performance.now(); });
        }
        open.rects.push(dirty.length ? [x + dirty[0], y + dirty[1], dirty[2], dirty[3]]
                                     : [x, y, data.width, data.height]);
        return put.apply(this, arguments);
    };
    const setTimeout = window.setTimeout;
    window.setTimeout = function () {
        if (document.hidden)
            ++formatancWatch.hiddenTimers;
        return setTimeout.apply(this, arguments);
    };
})();"""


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
        url = None
        deadline = time.monotonic() + 30
        while url is None and time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            found = re.search(r"DevTools listening on (ws://\S+)", line)
            if found:
                url = found.group(1)
        if url is None:
            self.close()
            raise RuntimeError("the browser did not start")
        # The rest of its stderr is drained so that it never blocks on a full pipe.
        threading.Thread(target=self.process.stderr.read, daemon=True).start()
        self.socket = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []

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
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[2]) == self.process.pid:  # the process group
                    found.append(int(entry))
        return found

    def send(self, method, params=None, session=None, timeout=30):
        """Sends a command and returns its result; events that arrive meanwhile are kept."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read(deadline)
            if reply is None:
                raise ProtocolError("no answer to %s" % method)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise ProtocolError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def _read(self, deadline):
        """The next message, kept in events when it is one; None at the deadline."""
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


class Page:
    """One tab, with its console, exceptions and network watched from its start."""

    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.send(domain + ".enable")

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def resize(self, width, height, ratio):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})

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
        found = self.evaluate("""(() => {
            // Read through a copy: reading the page's own canvas again and again makes the
            // browser warn on the console.
            const canvas = document.querySelector('canvas');
            const copy = document.createElement('canvas');
            copy.width = canvas.width;
            copy.height = canvas.height;
            const context = copy.getContext('2d');
            context.drawImage(canvas, 0, 0);
            const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
            let text = '';
            for (let i = 0; i < data.length; i += 0x8000)
                text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
            return [canvas.width, canvas.height, btoa(text)];
        })()""")
        width, height, data = found[0], found[1], base64.b64decode(found[2])
        rows = [[tuple(data[(y * width + x) * 4:(y * width + x) * 4 + 3]) for x in range(width)]
                for y in range(height)]
        return width, height, rows

