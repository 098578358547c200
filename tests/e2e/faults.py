"""Faults on the road: the account service down at start, the services gone in
the middle of a download, a corrupt archive and a stalled one. Each fault gets
its own install directory and, where it needs one, its own content store."""

import re
import socket
import time

from launcher_world import wait_until
from devservices import DEMO_PASSWORD, make_sample_game, publish_sample_game
from player import version_of

# Slow enough that a patch download can be caught halfway, quick enough for a test.
SLOW_THROTTLE = "25000"
STALL_AFTER = "20000"
FAILED_TRANSFER = re.compile(r"^(request or response body error|error sending request) for url \((.+)\)$")


def closed_port_url():
    """An HTTPS URL on 127.0.0.1 where nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return f"https://127.0.0.1:{s.getsockname()[1]}"


def fault_steps(world, player):
    small = {}

    def small_game(name, *extra):
        """A small published store; with extra options (--corrupt), the fixture store."""
        if name not in small:
            make = make_sample_game if extra else publish_sample_game
            small[name] = make(world.root / f"content-{name}", "--pad-kib", "64", *extra)
        return small[name]

    def start_at(directory, **settings):
        """A restarted launcher, signed in, on a fresh install directory with
        automatic updates on. Restarted services have forgotten every session,
        so the stored one is refused and the player signs in again."""
        directory.mkdir(parents=True)
        world.start_launcher(**settings)
        if player.screens_until_settled()[-1] == "signin":
            player.sign_in(DEMO_PASSWORD)
            world.session.wait_for_element(".home")
        # The page's first check of the previous directory must be over before
        # the directory changes: an automatic update it starts reads the
        # directory when it starts, and would otherwise run in the new one.
        world.session.wait_for(player.checked, 30, what="the first check")
        seen = player.reload_with_settings(directory)
        assert seen[-1] == "home", seen
        player.wait_for_frames()

    def account_service_down_at_start_keeps_the_session():
        player.sign_in(DEMO_PASSWORD)
        stored = world.session.wait_for(lambda: world.invoke("load_token").get("ok"), 15, what="the stored session")
        world.start_launcher(ORLIX_ACCOUNT_URL=closed_port_url())
        seen = player.screens_until_settled()
        assert "signin" not in seen and seen[-1] == "home", seen
        player.wait_status("Up to date — v1.2.0")
        time.sleep(1)
        assert world.invoke("load_token") == {"ok": stored}
        status, _ = world.services.json("POST", world.services.account_url + "/auth/validate-session",
                                        headers={"Authorization": "Bearer " + stored["token"]})
        assert status == 200, status

    def services_stopped_mid_download_then_the_next_press_resumes():
        directory = world.root / "games" / "stopped"
        world.start_services("--throttle", SLOW_THROTTLE, content=small_game("plain"))
        start_at(directory)
        player.press()

        staged = directory / ".patch_tmp" / "1.2.0.zip"

        # The staged file is made when the archive's reply begins; at this pace
        # its body takes about two seconds more.
        wait_until(lambda: version_of(directory) == "1.1.0" and staged.exists(), "the 1.2.0 patch download",
                   interval=0.02)
        time.sleep(0.3)
        ports = world.service_ports()
        world.stop_services()
        world.session.wait_for(player.status_is_error, 30, what="the failure on the status line")
        failure = FAILED_TRANSFER.match(player.status_line())
        assert failure and failure.group(2).endswith("/windows/1.2.0.patch.zip"), player.status_line()
        assert version_of(directory) == "1.1.0"
        assert player.button() == "Update", player.button()
        world.shoot("services_stopped-the_failure")

        world.start_services("--throttle", SLOW_THROTTLE, content=small_game("plain"), ports=ports)
        player.press()
        player.wait_status("Up to date — v1.2.0", 60)
        assert version_of(directory) == "1.2.0"
        archives = [line for line in world.services.output().splitlines() if "GET /windows/" in line]
        assert archives == ["[content] GET /windows/1.2.0.patch.zip -> 200"], archives

    def corrupt_archive_shows_invalid_checksum():
        directory = world.root / "games" / "corrupt"
        world.start_services(content=small_game("corrupt", "--corrupt", "1.1.0"))
        start_at(directory)
        player.press()
        world.session.wait_for(player.status_is_error, 60, what="the failure on the status line")
        assert player.status_line() == "Invalid checksum", player.status_line()
        assert version_of(directory) == "1.0.0"
        assert player.button() == "Update", player.button()

    def stalled_download_times_out():
        directory = world.root / "games" / "stalled"
        world.start_services("--stall-after", STALL_AFTER, content=small_game("plain"))
        start_at(directory)
        started = time.monotonic()
        player.press()
        world.session.wait_for(player.status_is_error, 60, what="the time-out on the status line")
        waited = time.monotonic() - started
        failure = FAILED_TRANSFER.match(player.status_line())
        assert failure and failure.group(1) == "request or response body error", player.status_line()
        assert failure.group(2).endswith("/windows/1.0.0.base.zip"), player.status_line()
        stall_timeout = int(world.environment()["ORLIX_STALL_TIMEOUT"])
        assert waited >= stall_timeout - 0.5, waited
        assert version_of(directory) == "" and player.button() == "Download", player.button()

    return [
        account_service_down_at_start_keeps_the_session,
        services_stopped_mid_download_then_the_next_press_resumes,
        corrupt_archive_shows_invalid_checksum,
        stalled_download_times_out,
    ]
