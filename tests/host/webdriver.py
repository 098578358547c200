"""A small WebDriver client over plain HTTP for driving the launcher through
WebKitWebDriver (Debian's webkit2gtk-driver). Standard library only."""

import base64
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """One WebKitWebDriver process; every session starts the launcher anew
    with the driver's environment."""

    def __init__(self, environment):
        self.port = free_port()
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                self.request("GET", "/status")
                return
            except (OSError, WebDriverError):
                time.sleep(0.1)
        raise WebDriverError("WebKitWebDriver did not start")

    def request(self, method, path, body=None, timeout=120):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            detail = error.read().decode(errors="replace")
            raise WebDriverError(f"{method} {path}: {error.code} {detail}") from None

    def session(self, binary):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
        value = self.request("POST", "/session", capabilities)
        return Session(self, value["sessionId"])

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=20)


class Session:
    def __init__(self, driver, session_id):
        self.driver = driver
        self.id = session_id

    def _call(self, method, path, body=None):
        return self.driver.request(method, f"/session/{self.id}{path}", body)

    def run(self, script, *args):
        """Runs a synchronous script; its `return` value comes back."""
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        """Runs a script whose last argument is the callback that finishes it."""
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """Calls a command through the page bridge: ["ok", value] or
        ["err", text, typeof text, text instanceof Error]."""
        return self.run_async(
            "const [cmd, args, done] = arguments;"
            "window.__ORLIX__.invoke(cmd, args).then("
            "  (v) => done(['ok', v]),"
            "  (e) => done(['err', e, typeof e, e instanceof Error]));",
            command, args if args is not None else {})

    def url(self):
        return self._call("GET", "/url")

    def title(self):
        return self._call("GET", "/title")

    def window_rect(self):
        """The window's place on the display: {"x", "y", "width", "height"}."""
        return self._call("GET", "/window/rect")

    def find(self, css):
        return self._call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT_KEY]

    def click(self, element):
        self._call("POST", f"/element/{element}/click", {})

    def screenshot_png(self):
        return base64.b64decode(self._call("GET", "/screenshot"))

    def wait_for_frame(self):
        """Resolves after two animation frames, so the page has been painted."""
        self.run_async("const done = arguments[0];"
                       "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")

    def set_timeouts(self, script_ms):
        self._call("POST", "/timeouts", {"script": script_ms})

    def close_window(self):
        """Closes window `main`; the launcher ends with it."""
        try:
            self._call("DELETE", "/window")
        except WebDriverError:
            pass
        try:
            self._call("DELETE", "")
        except WebDriverError:
            pass


def environment_with(**overrides):
    environment = dict(os.environ)
    environment.update({k: v for k, v in overrides.items() if v is not None})
    return environment
