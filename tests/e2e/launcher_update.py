"""The launcher's own update on Linux: a copy of the built launcher, installed
in a directory of its own, finds a newer signed build (the same sources built
with ORLIX_VERSION 0.2.0) on the update host, shows the banner, and "Restart to
apply" replaces its executable and brings the newer launcher up in the same
process; that launcher reports 0.2.0 and offers no update."""

import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

from launcher_world import LAUNCHER, wait_until
from devservices import DEMO_PASSWORD, REPO

NEWER_VERSION = "0.2.0"
# Built by scripts/test-stages/80-e2e.sh from the same sources with ORLIX_VERSION=0.2.0.
NEWER_LAUNCHER = REPO / "build" / "newer-launcher" / "bin" / "Launcher"


def processes_running(executable):
    """Ids of the processes whose program is `executable` as it is now on disk
    (a replaced file shows as "<path> (deleted)" and is not counted)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if os.readlink(entry / "exe") == str(executable):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def launcher_update_steps(world, player):
    installed = world.root / "installed" / "Launcher"
    newer = world.root / "newer" / "Launcher"

    def update_banner_appears():
        installed.parent.mkdir()
        shutil.copy2(LAUNCHER, installed)
        newer.parent.mkdir()
        shutil.copy2(NEWER_LAUNCHER, newer)
        world.start_services()
        base_url = world.services.update_url.rsplit("/", 1)[0]
        subprocess.run([str(REPO / "tools/devservices/publish_dev_update.sh"), str(world.services.update_dir),
                        base_url, NEWER_VERSION, str(newer)], check=True, stdout=subprocess.DEVNULL)
        world.start_launcher(binary=installed)
        player.screens_until_settled()
        world.session.wait_for_text(".update-banner", "A launcher update is ready —", 60)
        assert player.first(".update-banner button") == "Restart to apply"
        assert world.services.log_count(f"GET /packages/Launcher-{NEWER_VERSION} -> 200") == 1

    def restart_to_apply_brings_up_the_newer_launcher():
        checks = world.services.log_count("GET /update.json")
        world.session.click_css(".update-banner button")
        # The process replaces its own program, so WebDriver loses it here.
        world.let_go_of_launcher()
        wait_until(lambda: installed.read_bytes() == newer.read_bytes(), "the installed launcher replaced")
        wait_until(lambda: processes_running(installed), "the newer launcher running")
        # Its page came up and made the start-up update check of its own.
        wait_until(lambda: world.services.log_count("GET /update.json") > checks, "the newer page's update check")
        assert os.access(installed, os.X_OK)
        time.sleep(1.5)  # for the screenshot of its first screen

    def the_newer_launcher_reports_its_version_and_offers_no_update():
        # The restarted process is outside WebDriver's hands: end it and start
        # the installed program again, which is now the newer build.
        for pid in processes_running(installed):
            os.kill(pid, signal.SIGTERM)
        wait_until(lambda: not processes_running(installed), "the restarted launcher ended")
        checks = world.services.log_count("GET /update.json")
        downloads = world.services.log_count(f"GET /packages/Launcher-{NEWER_VERSION}")
        world.start_launcher(binary=installed)
        if player.screens_until_settled()[-1] == "signin":
            # The services restarted for the update and forgot the session;
            # the settings panel opens from the home screen.
            player.sign_in(DEMO_PASSWORD)
            world.session.wait_for_element(".home")
        wait_until(lambda: world.services.log_count("GET /update.json") > checks, "the page's update check")
        player.open_settings()
        world.session.wait_for_text(".version-badge", f"v{NEWER_VERSION}", 30)
        player.settings_cancel()
        time.sleep(2)  # long enough for a banner to show after the check answered
        assert not player.page.find_all(".update-banner"), "an update banner for the running version"
        assert world.services.log_count(f"GET /packages/Launcher-{NEWER_VERSION}") == downloads

    return [update_banner_appears, restart_to_apply_brings_up_the_newer_launcher,
            the_newer_launcher_reports_its_version_and_offers_no_update]
