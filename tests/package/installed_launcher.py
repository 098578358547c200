"""Starts the INSTALLED launcher (/usr/bin/orlix-launcher, from the package)
in the end-to-end road's world (private Xvfb display, home, session bus and
keyring, the development services) through WebKitWebDriver, and checks that
it shows the sign-in screen. Leaves a screenshot in build/linux-package-signin.png.
Run: python3 tests/package/installed_launcher.py"""

import os
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from launcher_world import REPO  # noqa: E402
from package_road import run_in_world  # noqa: E402
from player import Player  # noqa: E402

INSTALLED = Path("/usr/bin/orlix-launcher")
DESKTOP_ENTRY = Path("/usr/share/applications/com.orlix.launcher.desktop")
SHOT = REPO / "build" / "linux-package-signin.png"


def processes_running(program):
    """Ids of the processes whose program is `program`."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and os.readlink(entry / "exe") == str(program):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def desktop_entry_key(path, key):
    for line in path.read_text().splitlines():
        name, _, value = line.partition("=")
        if name.strip() == key:
            return value.strip()
    raise AssertionError(f"{path} has no {key}")


def window_classes(display):
    """(instance, class) of every top-level window of `display` that has a WM_CLASS."""
    env = dict(os.environ, DISPLAY=display)
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, check=True, capture_output=True,
                          text=True).stdout
    classes = []
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, flags=re.M):
        answer = subprocess.run(["xprop", "-id", window, "WM_CLASS"], env=env, capture_output=True, text=True).stdout
        found = re.findall(r'"([^"]*)"', answer)
        if len(found) == 2:
            classes.append(tuple(found))
    return classes


def shows_sign_in(world):
    world.start_services()
    page = world.start_launcher(INSTALLED)
    page.wait_for_element("#email", 60)
    assert "Sign in to continue" in page.page_text(), page.page_text()
    # The page WebDriver drives is the installed program's, not a build's.
    assert processes_running(INSTALLED), f"no process runs {INSTALLED}"
    Player(world).wait_until_shown(".signin-submit")
    # A desktop files the window under the entry whose StartupWMClass is its class.
    wm_class = desktop_entry_key(DESKTOP_ENTRY, "StartupWMClass")
    classes = window_classes(world.xvfb.display)
    assert wm_class in [instance for instance, _ in classes], f"{wm_class} is not among {classes}"
    page.screenshot(SHOT)
    return f"the installed launcher shows sign-in ({SHOT})"


def main():
    if not INSTALLED.exists():
        print(f"FAILED: {INSTALLED} is not installed")
        return 1
    return run_in_world(shows_sign_in)


if __name__ == "__main__":
    sys.exit(main())
