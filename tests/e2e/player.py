"""What a player does in the launcher's window and what they see there, in the
launcher's own words (texts as the page holds them), plus what lands on disk."""

import re
import time
from pathlib import Path

import framebuffer
from devservices import DEMO_EMAIL

SCREEN = ".home, .signin, .splash"


class Player:
    def __init__(self, world):
        self.world = world

    @property
    def page(self):
        return self.world.session

    # -- what is shown ----------------------------------------------------

    def first(self, css):
        texts = self.page.texts(css)
        return texts[0] if texts else ""

    def status_line(self):
        return self.first(".status-line")

    def status_is_error(self):
        return bool(self.page.find_all(".status-line.status-error"))

    def checked(self):
        """The home screen's first check is over: a status or a running download is shown."""
        if self.page.find_all(".progress"):
            return True
        return self.status_line() not in ("", "Checking for updates…")

    def button(self):
        return self.first(".play-button")

    def screen(self):
        """"home", "signin", "splash" or "" while the page has not drawn one."""
        names = self.page.execute(
            "const e = document.querySelector(arguments[0]); return e ? e.className : '';", SCREEN)
        return names.split()[0] if names else ""

    def wait_status(self, expected, timeout=60):
        self.page.wait_for(lambda: expected in self.status_line(), timeout,
                           what=f"status line {expected!r} (last {self.status_line()!r})")

    def wait_button(self, expected, timeout=60):
        self.page.wait_for(lambda: self.button() == expected, timeout, what=f"button {expected!r}")

    def wait_news(self, count=5, timeout=30):
        self.page.wait_for(lambda: len(self.page.find_all(".news-preview")) >= count, timeout, what="news previews")

    def screens_until_settled(self, timeout=60):
        """Every screen shown from now until sign-in or home appears, in order."""
        seen = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if screen and (not seen or seen[-1] != screen):
                seen.append(screen)
            if screen in ("home", "signin"):
                return seen
            time.sleep(0.02)
        raise TimeoutError(f"no sign-in or home screen after {timeout}s (saw {seen})")

    # -- what the player does ---------------------------------------------

    def sign_in(self, password, email=DEMO_EMAIL):
        for css, text in (("#email", email), ("#password", password)):
            field = self.page.wait_for_element(css)
            self.page.clear(field)
            self.page.type(field, text)
        self.page.click_css(".signin-submit")

    def press(self):
        self.page.click_css(".play-button")

    def reload_with_settings(self, install_dir, auto_update=True):
        """Stores the two settings as the settings panel would, reloads the
        page and waits for the new page's first screen (sign-in or home)."""
        self.page.execute("localStorage.setItem('installDir', arguments[0]);"
                          "localStorage.setItem('autoUpdate', arguments[1]);"
                          "window.__orlixOldPage = true; location.reload();",
                          str(install_dir), "true" if auto_update else "false")
        self.page.wait_for(lambda: self.page.execute("return window.__orlixOldPage === undefined;"), 30,
                           what="the reloaded page")
        return self.screens_until_settled()

    def watch_progress(self):
        """From now on the page itself records every percentage the progress
        display shows, so none is missed between two WebDriver calls."""
        self.page.execute("""
            const seen = window.__orlixPercents = [];
            const record = () => {
              const shown = document.querySelector('.progress-percent');
              if (!shown) return;
              const value = parseInt(shown.textContent, 10);
              if (seen[seen.length - 1] !== value) seen.push(value);
            };
            window.__orlixProgressWatch?.disconnect();
            window.__orlixProgressWatch = new MutationObserver(record);
            window.__orlixProgressWatch.observe(document.body, {subtree: true, childList: true, characterData: true});
        """)

    def wait_for_frames(self, timeout=30):
        """Waits until the page draws at a steady rate. Just after the window
        appears under Xvfb (no window manager), animation frames come about
        once a second for a few seconds, and a display that is drawn once per
        frame would skip most of a short download."""
        count_frames = """
            const done = arguments[0];
            let frames = 0;
            const started = performance.now();
            const tick = () => {
              frames++;
              if (performance.now() - started < 250) requestAnimationFrame(tick); else done(frames);
            };
            requestAnimationFrame(tick);"""
        self.page.wait_for(lambda: self.page.execute_async(count_frames) >= 5, timeout, interval=0,
                           what="steady animation frames")

    def wait_until_shown(self, css, timeout=30):
        """Waits until the window itself shows the element `css`: two animation
        frames after it is in the page, then until the display holds the
        element's background colour at its place. Just after the launcher
        starts, the page holds its elements seconds before the window shows
        them (the web view is still drawing its first frames), and a
        screenshot taken meanwhile shows only the empty background."""
        self.page.execute_async("const done = arguments[0];"
                                "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        window = self.page.window_rect()
        seen = {}

        def shown():
            found = self.page.execute("""
                const e = document.querySelector(arguments[0]);
                if (!e) return null;
                const box = e.getBoundingClientRect();
                // Inside the left padding, clear of the text and the rounded corners.
                return [box.left + 6, box.top + box.height / 2, getComputedStyle(e).backgroundColor];""", css)
            if not found:
                return False
            x, y, background = found
            expected = opaque_colour(background, css)
            place = (round(window["x"] + x), round(window["y"] + y))
            seen.update(place=place, expected=expected,
                        shown=framebuffer.Screen.read(self.world.framebuffer).pixel(*place))
            return all(abs(a - b) <= 2 for a, b in zip(seen["shown"], expected))

        try:
            self.page.wait_for(shown, timeout, interval=0.05, what=f"the window to show {css}")
        except TimeoutError as error:
            raise TimeoutError(f"{error}: the display holds {seen.get('shown')} at {seen.get('place')},"
                               f" the page's colour is {seen.get('expected')}") from None

    def percentages_seen(self):
        return self.page.execute("return window.__orlixPercents || [];")

    def open_settings(self):
        self.page.click_css("button[aria-label=Settings]")
        self.page.wait_for_element(".settings-panel")

    def settings_shown(self):
        """(install directory field, auto-update switch on, account) of the open panel."""
        return tuple(self.page.execute(
            "return [document.getElementById('install-dir').value,"
            " document.querySelector('.settings-panel [role=switch]').getAttribute('aria-checked') === 'true',"
            " document.querySelector('.settings-account').textContent];"))

    def settings_save(self):
        self.page.click_css(".settings-actions .btn-primary")
        self.page.wait_for(lambda: not self.page.find_all(".settings-panel"), 10, what="the panel to close")

    def settings_cancel(self):
        self.page.click_css(".settings-actions .btn-secondary")
        self.page.wait_for(lambda: not self.page.find_all(".settings-panel"), 10, what="the panel to close")

    def type_install_dir(self, directory):
        field = self.page.wait_for_element("#install-dir")
        self.page.clear(field)
        self.page.type(field, str(directory))

    def flip_auto_update(self):
        self.page.click_css(".settings-panel [role=switch]")


def opaque_colour(css_colour, element):
    """(red, green, blue) of a computed CSS colour without transparency."""
    match = re.fullmatch(r"rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)", css_colour)
    if not match or (match.group(4) is not None and float(match.group(4)) < 1):
        raise ValueError(f"{element} has no opaque background of its own ({css_colour})")
    return tuple(int(match.group(i)) for i in (1, 2, 3))


def version_of(directory):
    path = Path(directory) / "version.txt"
    return path.read_text() if path.exists() else ""
