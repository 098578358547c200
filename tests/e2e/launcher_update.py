"""The launcher's own update on Linux: a copy of the built launcher, installed
in a directory of its own, finds a newer signed build on the update host,
shows the banner, and "Restart to apply" replaces its executable and brings
the newer launcher up in the same process."""

import os
import shutil
import subprocess
import time
from pathlib import Path

from launcher_world import LAUNCHER, wait_until
from devservices import REPO

NEWER_VERSION = "0.2.0"
# Appended to the built launcher so the newer build differs from the installed
# one byte for byte (an ELF file runs the same with bytes after its end).
NEWER_MARK = b"\0orlix-e2e newer launcher build\0"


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
        newer.write_bytes(LAUNCHER.read_bytes() + NEWER_MARK)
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

    return [update_banner_appears, restart_to_apply_brings_up_the_newer_launcher]
