"""A small WebDriver client (W3C protocol over plain HTTP, standard library
only) for driving the real launcher through WebKitWebDriver."""

import base64
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request
from pathlib import Path

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    def __init__(self, error, message):
        super().__init__(f"{error}: {message}")
        self.error = error


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """A running WebKitWebDriver process."""

    def __init__(self, env, log_path):
        self.port = free_port()
        self.log = open(log_path, "ab")
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.url = f"http://127.0.0.1:{self.port}"
        deadline = time.monotonic() + 20
        while True:
            try:
                if self.call("GET", "/status").get("ready"):
                    return
            except (OSError, WebDriverError):
                pass
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("WebKitWebDriver did not start")
            time.sleep(0.1)

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
        value = payload.get("value")
        if isinstance(value, dict) and "error" in value:
            raise WebDriverError(value["error"], value.get("message", ""))
        return value

    def start_session(self, binary, args=()):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(binary), "args": list(args)}}}}
        value = self.call("POST", "/session", capabilities, timeout=90)
        return Session(self, value["sessionId"])

    def quit(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class Session:
    def __init__(self, driver, session_id):
        self.driver = driver
        self.base = f"/session/{session_id}"

    def call(self, method, path, body=None):
        return self.driver.call(method, self.base + path, body)

    def close(self):
        try:
            self.driver.call("DELETE", self.base)
        except (OSError, WebDriverError):
            pass

    # -- reading the page -------------------------------------------------

    def find_all(self, css):
        return [e[ELEMENT] for e in self.call("POST", "/elements", {"using": "css selector", "value": css})]

    def execute(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.call("POST", "/execute/async", {"script": script, "args": list(args)})

    def text(self, element):
        return self.call("GET", f"/element/{element}/text")

    def texts(self, css):
        """The text content of every match, as the page holds it (not as styled:
        a button drawn in capitals still reads "Download")."""
        return self.execute("return Array.from(document.querySelectorAll(arguments[0]), (e) => e.textContent);", css)

    def page_text(self):
        return self.execute("return document.body ? document.body.innerText : '';")

    def wait_for(self, predicate, timeout=30, interval=0.1, what="condition"):
        """Polls `predicate` until it returns a true value, which is returned."""
        deadline = time.monotonic() + timeout
        last_error = None
        while time.monotonic() < deadline:
            try:
                value = predicate()
                if value:
                    return value
            except WebDriverError as error:
                last_error = error
            time.sleep(interval)
        raise TimeoutError(f"timed out after {timeout}s waiting for {what}" + (f" ({last_error})" if last_error else ""))

    def wait_for_element(self, css, timeout=30):
        return self.wait_for(lambda: (self.find_all(css) or [None])[0], timeout, what=css)

    def wait_for_text(self, css, expected, timeout=30):
        def seen():
            return any(expected in t for t in self.texts(css))
        self.wait_for(seen, timeout, what=f"{css} showing {expected!r}")

    # -- acting on the page -----------------------------------------------

    def click(self, element):
        self.call("POST", f"/element/{element}/click", {})

    def click_css(self, css, timeout=30):
        self.click(self.wait_for_element(css, timeout))

    def clear(self, element):
        self.call("POST", f"/element/{element}/clear", {})

    def type(self, element, text):
        self.call("POST", f"/element/{element}/value", {"text": text})

    def window_rect(self):
        """The window's place on the display: {"x", "y", "width", "height"}."""
        return self.call("GET", "/window/rect")

    def screenshot(self, path):
        png = base64.b64decode(self.call("GET", "/screenshot"))
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        Path(path).write_bytes(png)
        return path


class Xvfb:
    """A private X display for the launcher's window."""

    def __init__(self, size="1280x800x24", framebuffer_dir=None):
        """With `framebuffer_dir`, the screen is also kept there as an XWD file."""
        read_end, write_end = os.pipe()
        extra = ["-fbdir", str(framebuffer_dir)] if framebuffer_dir else []
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp",
                                         *extra],
                                        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as reader:
            while not number.endswith(b"\n"):
                chunk = reader.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
