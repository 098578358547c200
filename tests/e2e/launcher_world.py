"""The world the real launcher runs in for an end-to-end test: a private X
display, a private home (local storage, credential store), the development
services, and WebKitWebDriver starting the launcher with automation on."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "devservices"))

from devservices import BIN, REPO, DevServices, publish_sample_game  # noqa: E402
import framebuffer  # noqa: E402
from webdriver import Driver, Xvfb  # noqa: E402

SHOTS = REPO / "build" / "e2e-shots"
LAUNCHER = BIN / "Launcher"


class SessionBus:
    """A private D-Bus session bus with a Secret Service (gnome-keyring) whose
    login keyring is unlocked, kept under `home`: the launcher's session store
    lives here across its restarts, and the user's own keyring is never touched."""

    def __init__(self, home, runtime_dir):
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address, "XDG_RUNTIME_DIR": str(runtime_dir)}
        keyring_env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / ".local" / "share"), **self.env)
        self.keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                        env=keyring_env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.keyring.stdin.write(b"orlix-e2e-keyring")
        self.keyring.stdin.close()
        deadline = time.monotonic() + 20
        while not self.has_secret_service():
            if self.keyring.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("gnome-keyring-daemon did not take the Secret Service name")
            time.sleep(0.1)

    def has_secret_service(self):
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                 "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
                                env=dict(os.environ, **self.env), capture_output=True, text=True)
        return "boolean true" in answer.stdout

    def stop(self):
        for process in (self.keyring, self.bus):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.bus.stdout.close()


class LauncherWorld:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="orlix-e2e-")
        self.root = Path(self.tmp.name)
        self.home = self.root / "home"
        self.tmpdir = self.root / "tmp"
        self.game_log = self.root / "launches.log"
        self.runtime_dir = self.root / "run"
        self.framebuffer = self.root / "framebuffer"
        for d in (self.home, self.tmpdir, self.runtime_dir, self.framebuffer):
            d.mkdir(mode=0o700)
        self.content = publish_sample_game(self.root / "content", "--pad-kib", "1024")
        self.services = None
        self.xvfb = Xvfb(framebuffer_dir=self.framebuffer)
        self.bus = SessionBus(self.home, self.runtime_dir)
        self.driver = None
        self.session = None
        # A step may take extra screenshots of moments inside it; the road sets this.
        self.shoot = lambda name: None

    # -- services ---------------------------------------------------------

    def start_services(self, *extra_args, content=None, ports=(0, 0, 0)):
        self.stop_services()
        self.services = DevServices(content_dir=content or self.content, update_dir=self.root / "update",
                                    data_dir=self.root / "services-data", extra_args=extra_args, ports=ports)
        self.services.start()
        return self.services

    def stop_services(self):
        if self.services:
            self.services.__exit__(None, None, None)
            self.services = None

    def service_ports(self):
        return tuple(int(url.rsplit(":", 1)[1].split("/")[0]) for url in
                     (self.services.account_url, self.services.content_url, self.services.update_url))

    # -- launcher ---------------------------------------------------------

    def environment(self):
        env = dict(os.environ)
        env.update(self.services.env)
        env.update(self.bus.env)
        env.update({
            "DISPLAY": self.xvfb.display,
            "ORLIX_AUTOMATION": "1",
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local" / "state"),
            "TMPDIR": str(self.tmpdir),
            "ORLIX_SAMPLE_GAME_LOG": str(self.game_log),
            "ORLIX_STALL_TIMEOUT": os.environ.get("ORLIX_E2E_STALL_TIMEOUT", "5"),
        })
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def start_launcher(self, binary=LAUNCHER, **settings):
        """Starts the launcher (a new process) through a new WebDriver session;
        `settings` override its environment (ORLIX_ACCOUNT_URL=...)."""
        self.stop_launcher()
        env = self.environment()
        env.update(settings)
        self.driver = Driver(env, self.root / "webdriver.log")
        self.session = self.driver.start_session(binary)
        return self.session

    def let_go_of_launcher(self):
        """For a launcher that left WebDriver's hands (it restarted itself):
        screenshots come from the display from now on."""
        self.session = None

    def programs_running_from_root(self):
        """Ids of processes whose program lies in this world's directory (a
        launcher copy that restarted itself, outside WebDriver's hands)."""
        found = []
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.readlink(entry / "exe").startswith(str(self.root) + "/"):
                    found.append(int(entry.name))
            except OSError:
                continue
        return found

    def stop_launcher(self):
        if self.session:
            self.session.close()
            self.session = None
        if self.driver:
            self.driver.quit()
            self.driver = None

    def invoke(self, command, args=None):
        """Runs build/bin/orlix-invoke in the launcher's environment (same
        services, same keyring); returns its final line: {"ok": ...} or {"err": ...}."""
        argv = [str(BIN / "orlix-invoke"), command] + ([json.dumps(args)] if args is not None else [])
        done = subprocess.run(argv, env=self.environment(), capture_output=True, text=True, timeout=60)
        return json.loads(done.stdout.splitlines()[-1])

    def close(self):
        for pid in self.programs_running_from_root():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.stop_launcher()
        self.stop_services()
        self.bus.stop()
        self.xvfb.stop()
        self.tmp.cleanup()


def wait_until(predicate, what, timeout=60, interval=0.1):
    """Polls `predicate` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def fresh_shots_dir():
    if SHOTS.exists():
        shutil.rmtree(SHOTS)
    SHOTS.mkdir(parents=True)
    return SHOTS


class Road:
    """Runs named steps in order, timing each and saving a screenshot after it."""

    def __init__(self, world):
        self.world = world
        self.timings = []
        self.shots = []
        world.shoot = self.shoot

    def step(self, name, action):
        started = time.monotonic()
        try:
            action()
        except Exception:
            self.shoot(f"FAILED-{name}")
            raise
        finally:
            elapsed = time.monotonic() - started
        self.timings.append((name, elapsed))
        self.shoot(name)
        print(f"  ok  {elapsed:6.2f}s  {name}", flush=True)

    def shoot(self, name):
        path = SHOTS / f"{len(self.shots) + 1:02d}-{name}.png"
        try:
            if self.world.session:
                self.world.session.screenshot(path)
            else:
                framebuffer.capture(self.world.framebuffer, path)
            self.shots.append(path)
        except Exception as error:  # a screenshot must not hide the step's own outcome
            print(f"  (no screenshot for {name}: {error})", flush=True)

    def report(self):
        total = sum(t for _, t in self.timings)
        lines = [f"{t:7.2f}s  {name}" for name, t in self.timings] + [f"{total:7.2f}s  total"]
        (SHOTS / "timings.txt").write_text("\n".join(lines) + "\n")
        print("Road timings:\n  " + "\n  ".join(lines))
        print("Screenshots in " + str(SHOTS))
