"""Firefox and WebKitGTK, Safari's engine, driven from outside the page as browser.py drives
Chromium, for the tests that every engine must pass.

Firefox ESR runs headless and is driven over WebDriver BiDi through its own remote agent (no
geckodriver); WebKitGTK's MiniBrowser is driven by WebKitWebDriver over classic WebDriver, on
an X server of its own (Xvfb), where GDK_SCALE=2 gives its pages a device pixel ratio of 2.
"""

import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import websocket

FIREFOX = "firefox-esr"
WEBKIT_DRIVER = "WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class EngineError(RuntimeError):
    pass


class EngineCrashed(EngineError):
    """The engine's page process died under the page (docs/web.md)."""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening_url(process, pattern, seconds):
    """The address a browser says on stderr that its remote protocol listens on (the first
    group of `pattern`), or None if it has not within `seconds`; the rest of its stderr is
    drained so that it never blocks on a full pipe."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = process.stderr.readline()
        if not line:
            return None
        found = re.search(pattern, line)
        if found:
            threading.Thread(target=process.stderr.read, daemon=True).start()
            return found.group(1)
    return None


def group_processes(group):
    """The ids of the processes in a process group."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == group:
                found.append(int(entry))
    return found


def end_group(process):
    """Ends a process started in a session of its own, with everything it started."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(5)
    except ProcessLookupError:
        pass
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


class Firefox:
    """Headless Firefox with one page, over WebDriver BiDi."""

    name = "Firefox"
    # The watch is a preload script: it sees the page's very first frame.
    watches_from_start = True

    @staticmethod
    def missing():
        return None if shutil.which(FIREFOX) else "no %s: run scripts/setup-deps tests" % FIREFOX

    def __init__(self, ratio):
        self.profile = tempfile.mkdtemp(prefix="formatanc-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for key, value in (("browser.shell.checkDefaultBrowser", False),
                               ("datareporting.policy.dataSubmissionEnabled", False),
                               ("browser.aboutwelcome.enabled", False),
                               ("app.update.disabledForTesting", True)):
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        self.process = subprocess.Popen(
            [shutil.which(FIREFOX), "--headless", "--no-remote", "--profile", self.profile,
             "--remote-debugging-port=0", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            text=True, start_new_session=True, env=dict(os.environ, MOZ_HEADLESS="1"))
        url = listening_url(self.process, r"WebDriver BiDi listening on (ws://\S+)", 60)
        if url is None:
            self.close()
            raise EngineError("Firefox did not start its remote agent")
        self.socket = websocket.create_connection(url + "/session", timeout=60,
                                                  suppress_origin=True)
        self.next_id = 0
        self.send("session.new", {"capabilities": {}})
        self.context = self.send("browsingContext.getTree", {})["contexts"][0]["context"]
        self.send("browsingContext.setViewport", {"context": self.context,
                                                  "viewport": {"width": 800, "height": 600},
                                                  "devicePixelRatio": ratio})

    def send(self, method, params, timeout=60):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        self.socket.settimeout(timeout)
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if reply.get("type") == "error":
                    raise EngineError("%s: %s %s" % (method, reply["error"], reply.get("message")))
                return reply["result"]

    def open(self, url, watch):
        self.send("script.addPreloadScript", {"functionDeclaration": "() => { %s }" % watch})
        self.send("browsingContext.navigate", {"context": self.context, "url": url,
                                               "wait": "complete"})

    def evaluate(self, expression, timeout=60):
        """The value of an expression, as JSON."""
        reply = self.send("script.evaluate", {
            "expression": "JSON.stringify(%s)" % expression,
            "target": {"context": self.context}, "awaitPromise": True}, timeout)
        if reply["type"] != "success":
            raise EngineError("%s: %s" % (expression, reply.get("exceptionDetails")))
        return json.loads(reply["result"]["value"])

    def screenshot(self):
        return self.send("browsingContext.captureScreenshot", {"context": self.context})["data"]

    def processes(self):
        return group_processes(self.process.pid)

    def close(self):
        if getattr(self, "socket", None):
            try:
                self.send("browser.close", {}, 10)
            except (EngineError, OSError, websocket.WebSocketException):
                pass
            self.socket.close()
        end_group(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)


class WebKit:
    """WebKitGTK's MiniBrowser on an Xvfb of its own, over classic WebDriver."""

    name = "WebKit"
    watches_from_start = False

    @staticmethod
    def missing():
        for tool in (WEBKIT_DRIVER, "Xvfb"):
            if not shutil.which(tool):
                return "no %s: run scripts/setup-deps tests" % tool
        if not os.access(MINIBROWSER, os.X_OK):
            return "no %s: run scripts/setup-deps tests" % MINIBROWSER
        return None

    def __init__(self, ratio):
        if ratio not in (1, 2):
            raise EngineError("WebKitGTK here has whole ratios from GDK_SCALE only")
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1300x24",
                                      "-nolisten", "tcp"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        display = self.xvfb.stdout.readline().strip().decode()
        if not display:
            end_group(self.xvfb)
            raise EngineError("Xvfb did not start")
        self.port = free_port()
        env = dict(os.environ, DISPLAY=":" + display, GDK_SCALE=str(ratio),
                   GDK_BACKEND="x11")
        env.pop("WAYLAND_DISPLAY", None)
        # MiniBrowser's stderr says when its web process crashed.
        self.log = tempfile.TemporaryFile(mode="w+")
        self.driver = subprocess.Popen([shutil.which(WEBKIT_DRIVER), "--port=%d" % self.port],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=self.log, env=env,
                                       start_new_session=True)
        self.session = None
        deadline = time.monotonic() + 30
        while True:
            try:
                created = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
                    "webkitgtk:browserOptions": {"binary": MINIBROWSER,
                                                 "args": ["--automation"]}}}})
                break
            except OSError:
                if time.monotonic() > deadline:
                    self.close()
                    raise EngineError("WebKitWebDriver did not answer")
                time.sleep(0.1)
        self.session = created["sessionId"]
        self.request("POST", "/session/%s/window/rect" % self.session,
                     {"width": 800, "height": 600})

    def request(self, method, path, body=None, timeout=60):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path, json.dumps(body) if body is not None else None,
                               {"Content-Type": "application/json"})
            answer = json.loads(connection.getresponse().read() or b"{}")
        finally:
            connection.close()
        value = answer.get("value")
        if isinstance(value, dict) and "error" in value:
            self.log.seek(0)
            if "WebProcess CRASHED" in self.log.read():
                raise EngineCrashed("WebKit's web process crashed: %s" % value.get("message"))
            raise EngineError("%s %s: %s %s" % (method, path, value["error"],
                                                value.get("message")))
        return value

    def open(self, url, watch):
        self.watch = watch
        self.request("POST", "/session/%s/url" % self.session, {"url": url})
        # Classic WebDriver puts nothing in a page before its scripts: the watch comes once it
        # has loaded, and sees the frames from then on.
        self.request("POST", "/session/%s/execute/sync" % self.session,
                     {"script": watch, "args": []})

    def evaluate(self, expression, timeout=60):
        """The value of an expression, as JSON; a promise is not awaited (wait_for_frames)."""
        return json.loads(self.request("POST", "/session/%s/execute/sync" % self.session, {
            "script": "return JSON.stringify(%s);" % expression, "args": []}, timeout))

    def screenshot(self):
        return self.request("GET", "/session/%s/screenshot" % self.session)

    def processes(self):
        """The driver's process group: MiniBrowser and its web and network processes."""
        return group_processes(self.driver.pid)

    def close(self):
        if self.session:
            try:
                self.request("DELETE", "/session/%s" % self.session, timeout=10)
            except (EngineError, OSError):
                pass
        end_group(self.driver)
        end_group(self.xvfb)
        self.log.close()


def wait_until(done, timeout=60):
    """Waits until done() is true, looking every 20 ms; False if it is not by the timeout,
    which only a page that stopped reaches."""
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def wait_for_frames(page, count, timeout=60):
    """Waits until the page has painted `count` frames (FRAME_WATCH)."""
    return wait_until(lambda: page.evaluate("formatancWatch.frames.length") >= count, timeout)
ENGINES = (Firefox, WebKit)
