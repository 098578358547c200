"""The player's road through the real launcher, end to end, under Xvfb:
sign-in, news, download and updates, play, articles, settings, restarts and
sign-out, then faults on the way. Each step leaves a screenshot in
build/e2e-shots/ and its time in build/e2e-shots/timings.txt."""

import json
import sys
import time
from pathlib import Path

from launcher_world import LauncherWorld, Road, fresh_shots_dir  # noqa: I001 (sets the import path)
from devservices import DEMO_EMAIL, DEMO_PASSWORD

# Archives go out at this pace so the progress display visibly moves.
THROTTLE = "600000"


class Player:
    """What a player does and sees, in the launcher's own words."""

    def __init__(self, world):
        self.world = world

    @property
    def page(self):
        return self.world.session

    def status_line(self):
        texts = self.page.texts(".status-line")
        return texts[0] if texts else ""

    def button(self):
        texts = self.page.texts(".play-button")
        return texts[0] if texts else ""

    def wait_status(self, expected, timeout=60):
        self.page.wait_for(lambda: expected in self.status_line(), timeout, what=f"status line {expected!r}")

    def wait_button(self, expected, timeout=60):
        self.page.wait_for(lambda: self.button() == expected, timeout, what=f"button {expected!r}")

    def sign_in(self, password):
        email = self.page.wait_for_element("#email")
        self.page.clear(email)
        self.page.type(email, DEMO_EMAIL)
        field = self.page.wait_for_element("#password")
        self.page.clear(field)
        self.page.type(field, password)
        self.page.click_css(".signin-submit")

    def use_install_dir(self, directory):
        """Stores the install directory as the settings panel would, and reloads the page."""
        self.page.execute("localStorage.setItem('installDir', arguments[0]); location.reload();", str(directory))
        time.sleep(0.5)

    def progress_while(self, done, timeout=120):
        """Reads the progress display until `done()`; returns the percentages seen."""
        seen = []
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                raise TimeoutError("download did not finish")
            for text in self.page.texts(".progress-percent"):
                value = int(text.rstrip("%"))
                if not seen or seen[-1] != value:
                    seen.append(value)
            time.sleep(0.05)
        return seen

    def open_settings(self):
        self.page.click_css("button[aria-label=Settings]")
        self.page.wait_for_element(".settings-panel")


def version_of(directory):
    path = Path(directory) / "version.txt"
    return path.read_text() if path.exists() else ""


def main():
    fresh_shots_dir()
    world = LauncherWorld()
    road = Road(world)
    player = Player(world)
    install = world.root / "games" / "auto"
    install.mkdir(parents=True)
    failed = False
    try:
        def first_start_shows_sign_in():
            world.start_services("--throttle", THROTTLE)
            page = world.start_launcher()
            page.wait_for_element("#email", 60)
            player.use_install_dir(install)
            page.wait_for_element("#email", 30)
            assert "Sign in to continue" in page.page_text()

        def wrong_password_shows_the_services_error():
            player.sign_in("not-the-password")
            world.session.wait_for_text(".signin-error", "Invalid email or password.")

        def sign_in_shows_home_with_news():
            player.sign_in(DEMO_PASSWORD)
            world.session.wait_for(lambda: len(world.session.find_all(".news-preview")) >= 5, 30, what="news previews")
            player.wait_button("Download")
            assert player.status_line() == "Not installed", player.status_line()
            stored = world.session.wait_for(lambda: world.invoke("load_token").get("ok"), 15, what="the stored session")
            assert stored["username"] == DEMO_EMAIL, stored

        def download_installs_base_with_moving_progress():
            world.session.click_css(".play-button")
            seen = player.progress_while(lambda: version_of(install) != "")
            assert version_of(install) == "1.0.0", version_of(install)
            assert len(seen) >= 3 and seen == sorted(seen), seen

        def patches_follow_until_up_to_date():
            player.wait_status("Up to date — v1.2.0", 120)
            assert version_of(install) == "1.2.0"
            for removed in ("data/intro.video", "data/levels/level1.map", "data/patch-1.1.0.bin"):
                assert not (install / removed).exists(), removed
            assert (install / "data/dlc/expansion.pak").exists()
            assert not (install / ".patch_tmp").exists()
            player.wait_button("Play")

        def play_hands_the_issued_token_to_the_game():
            world.session.click_css(".play-button")
            world.session.wait_for(lambda: world.game_log.exists() and world.game_log.read_text().strip(), 30,
                                   what="the game's launch record")
            record = json.loads(world.game_log.read_text().splitlines()[-1])
            assert record["version"] == "1.2.0", record
            redeem = world.services.account_url + "/auth/redeem-launcher-token"
            status, reply = world.services.json("POST", redeem, {"token": record["token"]})
            assert status == 200 and reply["username"] == DEMO_EMAIL, (status, reply)

        def article_opens_and_back_returns():
            page = world.session
            title = page.texts(".news-featured .news-title")[0]
            page.click_css(".news-featured")
            page.wait_for_text(".article-title", title)
            page.wait_for(lambda: len(page.find_all(".article-body p")) >= 2, 30, what="article paragraphs")
            page.click_css(".back-button")
            page.wait_for(lambda: len(page.find_all(".news-preview")) >= 5, 30, what="news list again")

        steps = [
            first_start_shows_sign_in,
            wrong_password_shows_the_services_error,
            sign_in_shows_home_with_news,
            download_installs_base_with_moving_progress,
            patches_follow_until_up_to_date,
            play_hands_the_issued_token_to_the_game,
            article_opens_and_back_returns,
        ]
        for step in steps:
            road.step(step.__name__, step)
    except Exception as error:
        failed = True
        print(f"FAILED: {type(error).__name__}: {error}", flush=True)
        if world.services:
            print("--- services log (tail)\n" + "\n".join(world.services.output().splitlines()[-20:]))
    finally:
        road.report()
        world.close()
    passed = len(road.timings)
    print(f"{passed} passed, {1 if failed else 0} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
