"""Headless Chromium driven over the DevTools protocol, standard library only.

The browser talks over a pair of pipes (--remote-debugging-pipe): each message
is one JSON object ended by a NUL byte, read from our end of its fd 4 and
written to its fd 3. Also a static file server on 127.0.0.1 that can stand
in extra pages for the tests.
"""

import base64
import functools
import http.server
import json
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time


class BrowserError(Exception):
    pass


class Browser:
    """One headless Chromium with one page."""

    def __init__(self, width=800, height=600, log_path=os.devnull):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        # Out of the way of 3 and 4 before the child moves them there.
        high_read = os.dup2(to_browser_read, 100)
        high_write = os.dup2(from_browser_write, 101)
        for fd in (to_browser_read, from_browser_write):
            os.close(fd)

        def place_pipes():
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        self._log = open(log_path, "ab")
        # A profile of its own, which also serves when there is no home folder.
        self._profile = tempfile.mkdtemp(prefix="velmora-chromium-")
        self._process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--no-default-browser-check", "--mute-audio",
             f"--user-data-dir={self._profile}", "--remote-debugging-pipe",
             f"--window-size={width},{height}", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
            pass_fds=(3, 4), preexec_fn=place_pipes)
        os.close(high_read)
        os.close(high_write)
        self._buffer = b""
        self._next_id = 0
        self._session = None
        self._target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self._session = self.call("Target.attachToTarget", targetId=self._target,
                                  flatten=True)["sessionId"]

    def close(self):
        if self._process.poll() is None:
            try:
                self.call("Browser.close", timeout=5)
            except BrowserError:
                pass
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self._log.close()
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def call(self, method, timeout=30, **params):
        """Sends one command and returns its result."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if self._session and not method.startswith(("Target.", "Browser.", "SystemInfo.")):
            message["sessionId"] = self._session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise BrowserError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def _read(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("the browser did not answer in time")
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if ready:
                chunk = os.read(self._from_browser, 1 << 16)
                if not chunk:
                    raise BrowserError("the browser went away")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def viewport(self, width, height, scale=1):
        """Lays the page out at width x height CSS pixels, `scale` device
        pixels to each."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=False)

    def window_state(self, state):
        """Minimizes the page's window ("minimized"), which hides the page
        as a user's minimizing does, or shows it again ("normal")."""
        window = self.call("Browser.getWindowForTarget", targetId=self._target)["windowId"]
        self.call("Browser.setWindowBounds", windowId=window, bounds={"windowState": state})

    def open(self, url):
        self.call("Page.navigate", url=url)

    def evaluate(self, expression):
        """The value of a JavaScript expression (promises awaited)."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30):
        """Waits until the expression is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except BrowserError:
                value = None  # the page is between documents
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError(f"timed out waiting for {expression}")
            time.sleep(0.05)

    def screenshot(self):
        """What the page shows, as PNG bytes."""
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])


class _Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, extra, **kwargs):
        self._extra = extra
        super().__init__(*args, **kwargs)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path in self._extra:
            body = self._extra[path]
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *_):
        pass


class Server:
    """Serves `directory` on 127.0.0.1 at the first free port of `ports`;
    `extra` maps paths to bytes served instead (None: not found)."""

    def __init__(self, directory, ports, extra=None):
        handler = functools.partial(_Handler, directory=directory, extra=extra or {})
        for port in ports:
            try:
                self._server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
                break
            except OSError:
                continue
        else:
            raise OSError(f"no free port in {ports.start}-{ports.stop - 1}")
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
