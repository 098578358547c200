"""The player's road through the real launcher, end to end, under Xvfb:
sign-in, news, download and updates, play, articles, settings, restarts,
sign-out and the launcher's own update, then faults on the way. Each step
leaves a screenshot in build/e2e-shots/ and its time in
build/e2e-shots/timings.txt. Run from anywhere: python3 tests/e2e/road.py"""

import json
import sys
import time

from launcher_world import LauncherWorld, Road, fresh_shots_dir  # noqa: I001 (sets the import path)
from devservices import DEMO_EMAIL, DEMO_PASSWORD
from faults import fault_steps
from launcher_update import launcher_update_steps
from player import Player, version_of

# Archives go out at this pace so the progress display visibly moves.
THROTTLE = "600000"
# How long a road that must stay put is watched for a download it must not start.
HOLD_SECONDS = 3


def road_steps(world, player):
    auto = world.root / "games" / "auto"
    manual = world.root / "games" / "manual"
    auto.mkdir(parents=True)

    def first_start_shows_sign_in():
        world.start_services("--throttle", THROTTLE)
        page = world.start_launcher()
        page.wait_for_element("#email", 60)
        seen = player.reload_with_settings(auto)
        assert seen[-1] == "signin", seen
        assert "Sign in to continue" in page.page_text()
        assert world.invoke("load_token") == {"ok": None}
        # The page holds the sign-in screen well before the window shows it.
        player.wait_until_shown(".signin-submit")

    def wrong_password_shows_the_services_error():
        player.sign_in("not-the-password")
        world.session.wait_for_text(".signin-error", "Invalid email or password.")
        assert player.screen() == "signin"

    def sign_in_shows_home_with_news():
        player.sign_in(DEMO_PASSWORD)
        player.wait_news()
        player.wait_button("Download")
        assert player.status_line() == "Not installed", player.status_line()
        stored = world.session.wait_for(lambda: world.invoke("load_token").get("ok"), 15, what="the stored session")
        assert stored["username"] == DEMO_EMAIL, stored

    def download_installs_base_with_moving_progress():
        player.wait_for_frames()
        player.watch_progress()
        player.press()
        world.session.wait_for(lambda: version_of(auto) != "", 120, what="version.txt")
        assert version_of(auto) == "1.0.0", version_of(auto)
        # The display moved up through the download, drawn at several points
        # on the way (then starts again for the extraction).
        seen = player.percentages_seen()
        restart = next((i for i in range(1, len(seen)) if seen[i] < seen[i - 1]), len(seen))
        assert len([p for p in seen[:restart] if 0 < p < 100]) >= 3, seen

    def patches_follow_until_up_to_date():
        # The base run's "done" already reads "Up to date — v1.2.0" until its
        # recheck answers, so the status alone can be the base's.
        world.session.wait_for(lambda: version_of(auto) == "1.2.0", 120, what="version.txt 1.2.0")
        player.wait_status("Up to date — v1.2.0", 60)
        for removed in ("data/intro.video", "data/levels/level1.map", "data/patch-1.1.0.bin"):
            assert not (auto / removed).exists(), removed
        assert (auto / "data/dlc/expansion.pak").exists(), "data/dlc/expansion.pak"
        assert not (auto / ".patch_tmp").exists(), ".patch_tmp"
        player.wait_button("Play")

    def play_hands_the_issued_token_to_the_game():
        player.press()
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
        player.wait_news()

    def settings_save_persists_across_a_restart():
        player.open_settings()
        assert player.settings_shown() == (str(auto), True, DEMO_EMAIL), player.settings_shown()
        player.type_install_dir(manual)
        player.flip_auto_update()
        player.settings_save()
        world.start_launcher()
        player.screens_until_settled()
        player.open_settings()
        assert player.settings_shown() == (str(manual), False, DEMO_EMAIL), player.settings_shown()
        player.settings_cancel()

    def restart_with_stored_session_skips_sign_in():
        validations = world.services.log_count("POST /auth/validate-session -> 200")
        world.start_launcher()
        seen = player.screens_until_settled()
        assert "signin" not in seen and seen[-1] == "home", seen
        assert world.services.log_count("POST /auth/validate-session -> 200") == validations + 1
        player.wait_news()

    def auto_updates_off_stops_at_update_available():
        player.wait_status("Not installed")
        player.press()
        player.wait_status("Update available — v1.2.0", 60)
        assert version_of(manual) == "1.0.0", version_of(manual)
        player.wait_button("Update")
        archives = world.services.log_count("GET /windows/")
        time.sleep(HOLD_SECONDS)
        assert player.status_line() == "Update available — v1.2.0", player.status_line()
        assert version_of(manual) == "1.0.0" and world.services.log_count("GET /windows/") == archives
        player.press()
        player.wait_status("Up to date — v1.2.0", 60)
        assert version_of(manual) == "1.2.0", version_of(manual)
        player.wait_button("Play")

    def sign_out_returns_to_sign_in_and_forgets_the_session():
        token = world.invoke("load_token")["ok"]["token"]
        world.session.click_css(".signout-button")
        world.session.wait_for_element("#email", 10)
        world.session.wait_for(lambda: world.invoke("load_token") == {"ok": None}, 15, what="the stored session gone")
        status, _ = world.services.json("POST", world.services.account_url + "/auth/validate-session",
                                        headers={"Authorization": "Bearer " + token})
        assert status == 401, status

    return [
        first_start_shows_sign_in,
        wrong_password_shows_the_services_error,
        sign_in_shows_home_with_news,
        download_installs_base_with_moving_progress,
        patches_follow_until_up_to_date,
        play_hands_the_issued_token_to_the_game,
        article_opens_and_back_returns,
        settings_save_persists_across_a_restart,
        restart_with_stored_session_skips_sign_in,
        auto_updates_off_stops_at_update_available,
        sign_out_returns_to_sign_in_and_forgets_the_session,
    ]


def main():
    fresh_shots_dir()
    world = LauncherWorld()
    road = Road(world)
    player = Player(world)
    failed = None
    try:
        for step in road_steps(world, player) + fault_steps(world, player) + launcher_update_steps(world, player):
            road.step(step.__name__, step)
    except Exception as error:
        failed = error
        print(f"FAILED: {type(error).__name__}: {error}", flush=True)
        if world.services:
            print("--- services log (tail)\n" + "\n".join(world.services.output().splitlines()[-20:]))
    finally:
        road.report()
        world.close()
    print(f"{len(road.timings)} passed, {1 if failed else 0} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
