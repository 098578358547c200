"""The window host end to end: the real launcher (carrying the test page, and
the real front end) driven through WebKitWebDriver under Xvfb.

Run from the repository root:
  xvfb-run -a python3 tests/host/test_host.py
Binaries: ORLIX_TEST_LAUNCHER (default build/bin/orlix-test-launcher) and
ORLIX_LAUNCHER (default build/bin/Launcher)."""

import http.server
import json
import os
import shutil
import ssl
import subprocess
import threading
import struct
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Driver, environment_with  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEST_LAUNCHER = os.path.abspath(os.environ.get("ORLIX_TEST_LAUNCHER", os.path.join(ROOT, "build/bin/orlix-test-launcher")))
LAUNCHER = os.path.abspath(os.environ.get("ORLIX_LAUNCHER", os.path.join(ROOT, "build/bin/Launcher")))
START_PAGE = "orlix://localhost/index.html"
BLANK_LINK = "https://orlix.example/news?from=launcher"
SAME_WINDOW_LINK = "https://orlix.example/elsewhere"


class Desktop:
    """A private desktop: data, cache and config directories, and a stand-in
    default handler for http(s) links that records what it was asked to open."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="orlix-host-")
        self.data = os.path.join(self.root, "data")
        self.opened = os.path.join(self.root, "opened.txt")
        applications = os.path.join(self.data, "applications")
        os.makedirs(applications)
        os.makedirs(os.path.join(self.root, "config"))
        recorder = os.path.join(self.root, "record-url")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\n')
        os.chmod(recorder, 0o755)
        with open(os.path.join(applications, "orlix-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Orlix test browser\n"
                    f"Exec={recorder} %u\nNoDisplay=true\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(applications, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    "x-scheme-handler/http=orlix-test-browser.desktop\n"
                    "x-scheme-handler/https=orlix-test-browser.desktop\n")

    def environment(self):
        return environment_with(
            ORLIX_AUTOMATION="1",
            XDG_DATA_HOME=self.data,
            XDG_CACHE_HOME=os.path.join(self.root, "cache"),
            XDG_CONFIG_HOME=os.path.join(self.root, "config"),
            # A trailing slash the page must not see; a content store that refuses at once.
            ORLIX_ACCOUNT_URL="https://127.0.0.1:9443/",
            ORLIX_CONTENT_URL="https://127.0.0.1:9")

    def opened_links(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return f.read().splitlines()

    def wait_for_opened(self, count, seconds=15):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and len(self.opened_links()) < count:
            time.sleep(0.1)
        return self.opened_links()

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def png_size_and_colours(png):
    """Width, height and the number of distinct pixel byte runs sampled from
    the first rows: enough to tell a painted page from a blank one."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", png[16:24])
    offset, idat = 8, b""
    while offset < len(png):
        length = struct.unpack(">I", png[offset:offset + 4])[0]
        kind = png[offset + 4:offset + 8]
        if kind == b"IDAT":
            idat += png[offset + 8:offset + 8 + length]
        offset += length + 12
    raw = zlib.decompress(idat)
    return width, height, len(set(raw[i:i + 4] for i in range(0, min(len(raw), 400000), 4)))


class OneLauncherForTheClass(unittest.TestCase):
    """One launcher, the program PROGRAM, for the whole class."""

    PROGRAM = TEST_LAUNCHER

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.driver = Driver(cls.desktop.environment())
        cls.page = cls.driver.session(cls.PROGRAM)
        cls.page.set_timeouts(60000)

    @classmethod
    def tearDownClass(cls):
        cls.page.close_window()
        cls.driver.close()
        cls.desktop.remove()


class Launcher(OneLauncherForTheClass):
    """One launcher with the test page for the whole class."""

    def test_window_shows_the_embedded_page(self):
        state = self.page.run("return [document.getElementById('status').textContent, innerWidth, innerHeight,"
                              " window.__ORLIX__.config.accountUrl]")
        self.assertEqual(state, ["ready", 900, 560, "https://127.0.0.1:9443"])
        self.assertEqual(self.page.title(), "Orlix")
        self.assertEqual(self.page.url(), START_PAGE)

    def test_calls_resolve_with_the_json_result(self):
        self.assertEqual(self.page.invoke("plugin:app|version"), ["ok", "0.1.9"])
        kind, directory = self.page.invoke("get_default_install_dir")
        self.assertEqual(kind, "ok")
        self.assertIsInstance(directory, str)
        kind, event_id = self.page.invoke("plugin:event|listen",
                                          {"event": "update_progress", "target": {"kind": "Any"}, "handler": 1})
        self.assertEqual(kind, "ok")
        self.assertIsInstance(event_id, int)
        self.assertEqual(self.page.invoke("plugin:event|unlisten", {"event": "update_progress", "eventId": event_id}),
                         ["ok", None])

    def test_failures_reject_with_the_plain_string(self):
        cases = [
            ("check_version", {},
             "invalid args `installDir` for command `check_version`: command check_version missing required key installDir"),
            ("launch_game", {"sessionToken": 5},
             "invalid args `installDir` for command `launch_game`: command launch_game missing required key installDir"),
            ("check_version", {"installDir": None},
             "invalid args `installDir` for command `check_version`: invalid type: null, expected a string"),
            ("Login", {}, "Command Login not found"),
            ("plugin:window|inner_size", {}, "Command plugin:window|inner_size not found"),
            ("plugin:process|exit", {}, "Command plugin:process|exit not allowed by ACL"),
            ("plugin:updater|download_and_install", {}, "Command plugin:updater|download_and_install not allowed by ACL"),
            ("plugin:window|close", {}, "Command plugin:window|close not allowed by ACL"),
            ("plugin:resources|close", {"rid": 99}, "resource id 99 is invalid"),
            ("plugin:shell|open", {"path": "file:///etc/passwd"}, "Not allowed to open file:///etc/passwd"),
        ]
        for command, args, text in cases:
            with self.subTest(command=command, args=args):
                self.assertEqual(self.page.invoke(command, args), ["err", text, "string", False])

    def test_a_command_body_failure_reaches_the_page(self):
        outcome = self.page.invoke("check_version", {"installDir": "/nonexistent/orlix"})
        self.assertEqual(outcome[0], "err")
        self.assertEqual(outcome[2:], ["string", False])
        self.assertTrue(outcome[1].startswith("error sending request for url (https://127.0.0.1:9/"), outcome[1])

    def test_emitted_events_reach_listeners_until_unlisten(self):
        received = self.page.run_async("""
            const done = arguments[0];
            const bridge = window.__ORLIX__;
            const seen = [];
            const handler = bridge.transformCallback((m) => seen.push(m));
            (async () => {
              const eventId = await bridge.invoke('plugin:event|listen',
                  {event: 'update_progress', target: {kind: 'Any'}, handler});
              for (let i = 0; i < 50; i++) {
                await bridge.invoke('plugin:event|emit', {event: 'update_progress',
                    payload: {phase: 'downloading', progress: i, total: 50, message: ''}});
              }
              await bridge.invoke('plugin:event|unlisten', {event: 'update_progress', eventId});
              await bridge.invoke('plugin:event|emit', {event: 'update_progress', payload: {phase: 'late'}});
              await new Promise((r) => setTimeout(r, 200));
              done([eventId, seen]);
            })().catch((e) => done(String(e)));
        """)
        event_id, seen = received
        self.assertEqual(len(seen), 50)
        self.assertEqual([m["payload"]["progress"] for m in seen], list(range(50)))
        self.assertEqual(seen[0], {"event": "update_progress", "id": event_id,
                                   "payload": {"phase": "downloading", "progress": 0, "total": 50, "message": ""}})

    def test_assets_are_served_and_unknown_paths_are_not_found(self):
        answers = self.page.run_async("""
            const done = arguments[0];
            const probe = async (path) => {
              const r = await fetch(path);
              return [r.status, r.headers.get('content-type'), r.headers.get('access-control-allow-origin')];
            };
            Promise.all(['/index.html', '/assets/page.js', '/assets/page.css', '/nope.js', '/assets/', '/'].map(probe))
              .then(done, (e) => done(String(e)));
        """)
        self.assertEqual(answers[0][:2], [200, "text/html"])
        # No CORS opening: the module script and the style sheet load as the
        # page's own (the page says "ready" only once its module has run).
        self.assertEqual(answers[1], [200, "text/javascript", None])
        self.assertEqual(answers[2], [200, "text/css", None])
        for not_found in answers[3:]:
            self.assertEqual(not_found[0], 404)

    def test_the_window_does_not_navigate_away(self):
        self.page.click(self.page.find("#same-window"))
        self.page.run("location.href = 'https://orlix.example/'; return null;")
        time.sleep(0.5)
        self.assertEqual(self.page.url(), START_PAGE)
        self.assertEqual(self.page.run("return document.getElementById('status').textContent"), "ready")

    def test_frames_show_only_the_page_origin(self):
        server = RecordingServer(lambda path: (200, [("Content-Type", "text/html")], b"<p>another origin</p>"))
        try:
            foreign = f"http://127.0.0.1:{server.port}/framed"
            # Each frame gets a second to load; what it shows is read from its
            # document where the page may read it.
            shown = self.page.run_async("""
                const [foreign, done] = arguments;
                const frame = (src) => new Promise((resolve) => {
                  const f = document.createElement('iframe');
                  f.src = src;
                  document.body.appendChild(f);
                  setTimeout(() => {
                    let where;
                    try { where = f.contentDocument ? f.contentDocument.location.href : 'unreadable'; }
                    catch (e) { where = 'unreadable'; }
                    f.remove();
                    resolve(where);
                  }, 1000);
                });
                (async () => done([await frame('/index.html?framed'), await frame(foreign)]))()
                  .catch((e) => done(String(e)));
            """, foreign)
        finally:
            server.stop()
        self.assertEqual(shown[0], START_PAGE + "?framed")
        self.assertNotEqual(shown[1], foreign)
        self.assertEqual(server.paths, [], "a frame of another origin reached its server")
        self.assertEqual(self.page.url(), START_PAGE)

    def test_links_open_in_the_default_handler(self):
        before = len(self.desktop.opened_links())
        # A real click on the text inside a target="_blank" link.
        self.page.click(self.page.find("#external-text"))
        opened = self.desktop.wait_for_opened(before + 1)
        self.assertEqual(opened[before:], [BLANK_LINK])
        self.assertEqual(self.page.url(), START_PAGE)
        # A Ctrl-click on a same-window link goes through the opener.
        self.page.run("document.getElementById('same-window').dispatchEvent("
                      "new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true, button: 0}));"
                      "return null;")
        opened = self.desktop.wait_for_opened(before + 2)
        self.assertEqual(opened[before + 1:], [SAME_WINDOW_LINK])
        # Neither link was opened twice.
        time.sleep(0.5)
        self.assertEqual(len(self.desktop.opened_links()), before + 2)
        self.assertEqual(self.page.url(), START_PAGE)

    def test_screenshot_after_a_rendered_frame(self):
        self.page.wait_for_frame()
        png = self.page.screenshot_png()
        width, height, colours = png_size_and_colours(png)
        self.assertEqual((width, height), (900, 560))
        self.assertGreater(colours, 2, "the page was not painted")


class Restarts(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.driver = Driver(self.desktop.environment())

    def tearDown(self):
        self.driver.close()
        self.desktop.remove()

    def test_local_storage_survives_a_restart(self):
        first = self.driver.session(TEST_LAUNCHER)
        first.run("localStorage.setItem('installDir', '/games/orlix'); localStorage.setItem('autoUpdate', 'false');"
                  "return null;")
        first.close_window()
        second = self.driver.session(TEST_LAUNCHER)
        try:
            stored = second.run("return [localStorage.getItem('installDir'), localStorage.getItem('autoUpdate')]")
            self.assertEqual(stored, ["/games/orlix", "false"])
        finally:
            second.close_window()

    def test_a_second_launcher_opens_its_own_window(self):
        # One session per driver: a second driver starts the second launcher.
        other_driver = Driver(self.desktop.environment())
        first = self.driver.session(TEST_LAUNCHER)
        try:
            second = other_driver.session(TEST_LAUNCHER)
            self.assertEqual(first.invoke("plugin:app|version"), ["ok", "0.1.9"])
            self.assertEqual(second.invoke("plugin:app|version"), ["ok", "0.1.9"])
            second.close_window()
            self.assertEqual(first.run("return document.getElementById('status').textContent"), "ready")
        finally:
            first.close_window()
            other_driver.close()

    def test_the_launcher_carries_its_front_end(self):
        session = self.driver.session(LAUNCHER)
        try:
            state = session.run("return [document.title, innerWidth, innerHeight, typeof window.__ORLIX__.invoke,"
                                " document.getElementById('root') !== null]")
            self.assertEqual(state, ["Orlix", 900, 560, "function", True])
            self.assertEqual(session.url(), START_PAGE)
            # The front end's module script ran: it has drawn into the root.
            drawn = session.run_async("""
                const done = arguments[0];
                const started = Date.now();
                const look = () => {
                  if (document.getElementById('root').childElementCount > 0) return done(true);
                  if (Date.now() - started > 20000) return done(false);
                  setTimeout(look, 50);
                };
                look();""")
            self.assertTrue(drawn, "the front end's module script did not run")
            session.wait_for_frame()
            with open(os.path.join(os.path.dirname(LAUNCHER), "launcher-screenshot.png"), "wb") as f:
                f.write(session.screenshot_png())
        finally:
            session.close_window()


class Keyboard(OneLauncherForTheClass):
    """The real front end under real X input (xdotool): what a player types
    at once reaches the page, and WebKitGTK's own keys do not act as a
    browser's. Xvfb has no window manager; the launcher focuses its own window."""

    PROGRAM = LAUNCHER

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.page.run_async("""
            const done = arguments[0];
            const wait = () => document.getElementById('email') ? done(true) : setTimeout(wait, 50);
            wait();""")
        cls.page.wait_for_frame()

    @staticmethod
    def xdotool(*args):
        subprocess.run(["xdotool", *args], check=True, timeout=30)

    def field(self):
        return self.page.run("return document.getElementById('email').value")

    def test_1_typing_at_once_reaches_the_email_field(self):
        # No click first: the window and the e-mail field have the focus from the start.
        self.xdotool("type", "--delay", "30", "player@example.com")
        deadline = time.monotonic() + 10
        while self.field() != "player@example.com" and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.field(), "player@example.com")

    def test_2_reload_keys_leave_the_page_as_it_is(self):
        self.page.run("window.__orlixMarker = 'kept'; return null;")
        for key in ("ctrl+r", "F5", "ctrl+shift+r", "alt+Left"):
            with self.subTest(key=key):
                self.xdotool("key", key)
                time.sleep(1)
                self.assertEqual(self.page.run("return window.__orlixMarker || 'reloaded'"), "kept")
                self.assertEqual(self.page.url(), START_PAGE)


class FirstFrame(unittest.TestCase):
    """Before the page has drawn (its assets held back by the test switch
    ORLIX_TEST_HOLD_PAGE=1), the window shows the page's background, not
    white: read from the screen of an Xvfb of its own (-fbdir)."""

    def test_the_window_shows_the_page_background_before_the_page(self):
        import importlib.util
        sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
        import framebuffer  # noqa: E402
        # The end-to-end road's Xvfb keeps its screen in a file; its module
        # shares a name with this directory's WebDriver client.
        module_spec = importlib.util.spec_from_file_location("e2e_webdriver", os.path.join(ROOT, "tests", "e2e", "webdriver.py"))
        e2e_webdriver = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(e2e_webdriver)
        FramebufferXvfb = e2e_webdriver.Xvfb

        desktop = Desktop()
        screen_dir = tempfile.mkdtemp(prefix="orlix-first-frame-")
        xvfb = FramebufferXvfb(framebuffer_dir=screen_dir)
        env = dict(desktop.environment(), DISPLAY=xvfb.display, ORLIX_TEST_HOLD_PAGE="1")
        env.pop("ORLIX_AUTOMATION", None)
        launcher = subprocess.Popen([LAUNCHER], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "com.orlix.launcher"],
                                   env=env, capture_output=True, text=True, timeout=60).stdout.split()
            self.assertTrue(found, "no launcher window")
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[-1]], env=env,
                                      capture_output=True, text=True, check=True).stdout
            box = dict(line.split("=", 1) for line in geometry.split())
            x, y, width, height = (int(box[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            self.assertEqual((width, height), (900, 560))
            time.sleep(2)  # the first frames are drawn by now
            screen = framebuffer.Screen.read(screen_dir)
            colours = {}
            for row in range(y, y + height, 7):
                for column in range(x, x + width, 7):
                    colour = screen.pixel(column, row)
                    colours[colour] = colours.get(colour, 0) + 1
            white = sum(n for colour, n in colours.items() if min(colour) >= 0xf0)
            self.assertEqual(white, 0, f"white pixels in the window: {sorted(colours.items(), key=lambda c: -c[1])[:5]}")
            self.assertEqual(max(colours, key=colours.get), (0x0e, 0x0f, 0x11))
            self.assertIsNone(launcher.poll())
        finally:
            launcher.terminate()
            launcher.wait(10)
            xvfb.stop()
            shutil.rmtree(screen_dir, ignore_errors=True)
            desktop.remove()


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
            if int(text[text.rindex(")") + 2:].split()[1]) == pid:
                found.append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def web_process_of(launcher_pid, other_than=None, seconds=30):
    """The pid of the launcher's web process (WebKitWebProcess), waiting for
    one other than `other_than`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for child in children_of(launcher_pid):
            if process_name(child).startswith("WebKitWebProces") and child != other_than:
                return child
        time.sleep(0.1)
    raise AssertionError(f"no new web process under {launcher_pid}")


class PageRecovery(unittest.TestCase):
    """A web process that dies or hangs is replaced: the page loads again and
    answers (each load of the test page that got an answer from the launcher
    reports itself to the account service). A second failure within ten
    seconds ends the launcher with status 1 and the player's text. WebDriver
    ends its session when the page crashes or hangs, so the launcher's
    processes and the service's log are watched instead."""

    STOPPED = "The launcher's page stopped working. Please start Orlix Launcher again."
    LOADED = "/page-loaded?version=0.1.9"

    def setUp(self):
        self.desktop = Desktop()
        self.service_dir = tempfile.mkdtemp(prefix="orlix-recovery-")
        self.service = NewsService(self.service_dir)
        self.environment = dict(self.desktop.environment(), ORLIX_ACCOUNT_URL=self.service.url,
                                ORLIX_CA_FILE=self.service.certificate, ORLIX_TEST_NO_MESSAGE_BOX="1")

    def tearDown(self):
        self.service.stop()
        shutil.rmtree(self.service_dir, ignore_errors=True)
        self.desktop.remove()

    def wait_for_loads(self, count, nudge=None, seconds=45):
        deadline = time.monotonic() + seconds
        while self.service.paths.count(self.LOADED) < count and time.monotonic() < deadline:
            if nudge:
                nudge()
            time.sleep(0.3)
        self.assertEqual(self.service.paths.count(self.LOADED), count, f"requests: {self.service.paths}")

    def test_a_killed_web_process_is_replaced_and_a_second_failure_ends_the_launcher(self):
        environment = dict(self.environment)
        environment.pop("ORLIX_AUTOMATION", None)
        launcher = subprocess.Popen([TEST_LAUNCHER], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True)
        try:
            self.wait_for_loads(1)
            first = web_process_of(launcher.pid)
            os.kill(first, 9)
            # A new web process, and the page in it answered.
            second = web_process_of(launcher.pid, other_than=first)
            self.wait_for_loads(2)
            self.assertIsNone(launcher.poll())
            os.kill(second, 9)
            _, stderr = launcher.communicate(timeout=30)
            self.assertEqual(launcher.returncode, 1)
            self.assertIn(self.STOPPED, stderr)
        finally:
            if launcher.poll() is None:
                launcher.kill()
                launcher.wait(10)

    def test_a_web_process_that_hangs_is_replaced(self):
        driver = Driver(self.environment)
        page = driver.session(TEST_LAUNCHER)
        launcher = [pid for pid in children_of(driver.process.pid) if process_name(pid) == "orlix-test-laun"][0]
        try:
            self.wait_for_loads(1)
            hung = web_process_of(launcher)
            page.run("setTimeout(() => { for (;;) {} }, 1000); return null;")
            # WebKit finds a web process unresponsive when it leaves input
            # unanswered, as a player's key press would be.
            self.wait_for_loads(2, nudge=lambda: subprocess.run(["xdotool", "key", "shift"], timeout=30))
            self.assertNotEqual(web_process_of(launcher), hung)
        finally:
            page.close_window()
            driver.close()
            if process_name(launcher) == "orlix-test-laun":
                os.kill(launcher, 15)  # left behind by the session WebDriver ended


class RecordingServer:
    """A server on 127.0.0.1, over TLS when given a `context`, that lists in
    `paths` each path asked for and answers it with `answer(path)`: the
    status, the headers but the length, and the body."""

    def __init__(self, answer, context=None):
        self.paths = []
        paths = self.paths

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                paths.append(self.path)
                status, headers, body = answer(self.path)
                self.send_response(status)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        if context:
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class NewsService(RecordingServer):
    """An HTTPS server on 127.0.0.1 with a self-signed certificate, answering
    /api/news with a JSON list the page may read (CORS open); `paths` lists
    the paths asked for."""

    def __init__(self, directory):
        self.certificate = os.path.join(directory, "service.pem")
        key = os.path.join(directory, "service.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", self.certificate], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certificate, key)
        body = json.dumps([{"slug": "hello", "title": "Hello"}]).encode()
        headers = [("Content-Type", "application/json"), ("Access-Control-Allow-Origin", "*")]
        super().__init__(lambda path: (200 if path == "/api/news" else 404, headers, body), context)
        self.url = f"https://127.0.0.1:{self.port}"


class TrustForLocalServices(unittest.TestCase):
    FETCH_NEWS = """
        const done = arguments[0];
        fetch(window.__ORLIX__.config.accountUrl + '/api/news')
          .then((r) => r.json().then((body) => done([r.status, body])), (e) => done(['failed', String(e)]));"""

    def setUp(self):
        self.desktop = Desktop()
        self.service = NewsService(self.desktop.root)

    def tearDown(self):
        self.service.stop()
        self.desktop.remove()

    def news_through_page(self, ca_file, script=None):
        environment = self.desktop.environment()
        environment["ORLIX_ACCOUNT_URL"] = self.service.url
        if ca_file:
            environment["ORLIX_CA_FILE"] = ca_file
        else:
            environment.pop("ORLIX_CA_FILE", None)
        driver = Driver(environment)
        try:
            session = driver.session(TEST_LAUNCHER)
            try:
                return session.run_async(script or self.FETCH_NEWS)
            finally:
                session.close_window()
        finally:
            driver.close()

    def test_the_page_reaches_a_service_with_the_trusted_certificate(self):
        self.assertEqual(self.news_through_page(self.service.certificate), [200, [{"slug": "hello", "title": "Hello"}]])

    def test_an_unknown_certificate_is_refused(self):
        self.assertEqual(self.news_through_page(None)[0], "failed")

    def test_a_frame_of_a_reachable_service_is_refused(self):
        # The service's certificate is trusted and the page reaches it (the
        # fetch after the frame): only the window's own check of frame
        # navigations keeps the frame from loading it.
        shown = self.news_through_page(self.service.certificate, """
            const done = arguments[0];
            const service = window.__ORLIX__.config.accountUrl;
            const f = document.createElement('iframe');
            f.src = service + '/framed';
            document.body.appendChild(f);
            setTimeout(() => fetch(service + '/api/news').then((r) => done(r.status), (e) => done(String(e))), 1500);""")
        self.assertEqual(shown, 200)
        # The test page's own load report (GET /page-loaded) is no frame.
        requests = [path for path in self.service.paths if not path.startswith("/page-loaded")]
        self.assertEqual(requests, ["/api/news"], "the frame reached the service")


if __name__ == "__main__":
    unittest.main(verbosity=2)
