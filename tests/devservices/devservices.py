"""Starts build/bin/orlix-devservices for a test and talks to it over HTTPS.

Every instance gets its own data directory (so its own CA) and free ports, so
tests never meet a developer's running services.
"""

import json
import os
import signal
import ssl
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BIN = REPO / "build" / "bin"
SAMPLE_GAME_TOOL = REPO / "tools" / "sample-game" / "make_sample_game.py"
PUBLISH_SAMPLE_GAME_TOOL = REPO / "tools" / "sample-game" / "publish_sample_game.py"

DEMO_EMAIL = "demo@orlix.dev"
DEMO_PASSWORD = "orlix-demo"


def make_sample_game(out_dir, *extra):
    """The fixture store: archives with every compression method, or a damaged one (--corrupt)."""
    subprocess.run(["python3", str(SAMPLE_GAME_TOOL), str(out_dir), *extra], check=True, stdout=subprocess.DEVNULL)
    return Path(out_dir)


def publish_sample_game(store_dir, *extra):
    """The sample game's build folders published into a store with build/bin/orlix-publish."""
    subprocess.run(["python3", str(PUBLISH_SAMPLE_GAME_TOOL), str(store_dir), *extra], check=True,
                   stdout=subprocess.DEVNULL)
    return Path(store_dir)


class DevServices:
    """One running orlix-devservices process; use as a context manager."""

    def __init__(self, content_dir=None, update_dir=None, extra_args=(), ports=(0, 0, 0), data_dir=None):
        self._owned = tempfile.TemporaryDirectory(prefix="orlix-devservices-")
        self.root = Path(self._owned.name)
        self.data_dir = Path(data_dir) if data_dir else self.root / "data"
        self.content_dir = Path(content_dir) if content_dir else self.root / "content"
        self.update_dir = Path(update_dir) if update_dir else self.root / "update"
        self.extra_args = list(extra_args)
        self.ports = ports
        self.process = None
        self.output_path = self.root / "output.log"
        self.env = {}

    def start(self, timeout=20):
        args = [str(BIN / "orlix-devservices"), "--data-dir", str(self.data_dir),
                "--content", str(self.content_dir), "--update", str(self.update_dir),
                "--account-port", str(self.ports[0]), "--content-port", str(self.ports[1]),
                "--update-port", str(self.ports[2]), *self.extra_args]
        self._output = open(self.output_path, "w")
        self.process = subprocess.Popen(args, stdout=self._output, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while "Press Ctrl-C to stop." not in self.output():
            if self.process.poll() is not None:
                raise RuntimeError("orlix-devservices ended at start:\n" + self.output())
            if time.monotonic() > deadline:
                raise RuntimeError("orlix-devservices did not come up:\n" + self.output())
            time.sleep(0.05)
        for line in self.output().splitlines():
            line = line.strip()
            if line.startswith("export "):
                name, _, value = line[len("export "):].partition("=")
                self.env[name] = value
        self.account_url = self.env["ORLIX_ACCOUNT_URL"]
        self.content_url = self.env["ORLIX_CONTENT_URL"]
        self.update_url = self.env["ORLIX_UPDATE_URL"]
        self.ca_file = self.env["ORLIX_CA_FILE"]
        self.ssl_context = ssl.create_default_context(cafile=self.ca_file)
        return self

    def output(self):
        return self.output_path.read_text() if self.output_path.exists() else ""

    def log_count(self, text):
        """How many request log lines so far contain `text` ("GET /windows/")."""
        return sum(text in line for line in self.output().splitlines() if line.startswith("["))

    def stop(self, timeout=15):
        """Sends Ctrl-C and returns the exit status."""
        if self.process is None or self.process.poll() is not None:
            return self.process.returncode if self.process else None
        self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        try:
            self.stop()
        finally:
            self._output.close()
            self._owned.cleanup()

    def request(self, method, url, body=None, headers=None):
        """Returns (status, headers, body bytes); never raises for an HTTP status."""
        data = None
        headers = dict(headers or {})
        if body is not None:
            data = body if isinstance(body, bytes) else json.dumps(body).encode()
            headers.setdefault("Content-Type", "application/json")
        req = urllib.request.Request(url, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(req, context=self.ssl_context, timeout=30) as response:
                return response.status, response.headers, response.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def json(self, method, url, body=None, headers=None):
        status, _, payload = self.request(method, url, body, headers)
        return status, (json.loads(payload) if payload else None)

    def sign_in(self, email=DEMO_EMAIL, password=DEMO_PASSWORD):
        return self.json("POST", self.account_url + "/auth/sign-in", {"email": email, "password": password})

    def invoke_env(self):
        """Environment for build/bin/orlix-invoke and the launcher, pointed at these services."""
        env = dict(os.environ)
        env.update(self.env)
        return env


def run_invoke(services, command, args=None, env=None, timeout=120):
    """Runs orlix-invoke; returns (exit status, list of parsed JSON lines)."""
    argv = [str(BIN / "orlix-invoke"), command]
    if args is not None:
        argv.append(json.dumps(args))
    done = subprocess.run(argv, env=env or services.invoke_env(), capture_output=True, text=True, timeout=timeout)
    lines = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    return done.returncode, lines
