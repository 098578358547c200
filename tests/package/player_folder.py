"""The INSTALLED launcher (/usr/bin/orlix-launcher) run by a player, a user
who may not write /usr/bin: its default game directory is "client" in the
player's own data folder ($XDG_DATA_HOME/orlix-launcher), not beside the
launcher, and Download installs the sample game there. Runs in the
end-to-end road's world, all of it as that user (test stage 65 starts it
through setpriv; root may write anywhere and would show nothing).
Run: python3 tests/package/player_folder.py"""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "devservices"))

from devservices import DEMO_PASSWORD  # noqa: E402
from package_road import run_in_world  # noqa: E402
from player import Player, version_of  # noqa: E402

INSTALLED = Path("/usr/bin/orlix-launcher")
BESIDE = INSTALLED.parent / "client"

ASK_DEFAULT = """
const done = arguments[0];
window.__ORLIX__.invoke('get_default_install_dir', {}).then(done, (error) => done('failed: ' + error));"""


def installs_into_the_players_folder(world):
    expected = world.home / ".local" / "share" / "orlix-launcher" / "client"
    world.start_services()
    page = world.start_launcher(INSTALLED)
    page.wait_for_element("#email", 60)
    player = Player(world)
    default = page.execute_async(ASK_DEFAULT)
    assert default == str(expected), f"default install directory {default!r}, expected {str(expected)!r}"
    # Answered without creating anything.
    assert not expected.parent.exists(), f"{expected.parent} was created by asking"
    player.sign_in(DEMO_PASSWORD)
    player.wait_button("Download", 60)
    player.press()
    # The base run's "done" already reads "Up to date — v1.2.0" until its
    # recheck answers, so the status alone can be the base's.
    page.wait_for(lambda: version_of(expected) == "1.2.0", 180, what=f"{expected}/version.txt 1.2.0")
    player.wait_status("Up to date — v1.2.0", 60)
    assert version_of(expected) == "1.2.0", f"{expected}/version.txt holds {version_of(expected)!r}"
    assert (expected / "Orlix.exe").exists(), f"no game in {expected}"
    assert not BESIDE.exists(), f"{BESIDE} exists"
    return f"the player's launcher installs the game into {expected}"


def main():
    if os.geteuid() == 0 or os.access(INSTALLED.parent, os.W_OK):
        print(f"FAILED: run this as a user who may not write {INSTALLED.parent}")
        return 1
    return run_in_world(installs_into_the_players_folder)

if __name__ == "__main__":
    sys.exit(main())
