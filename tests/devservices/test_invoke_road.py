"""The launcher's own commands (through build/bin/orlix-invoke) against the
development services. A command that has not been built yet skips its case."""

import json
import tempfile
import time
import unittest
from pathlib import Path

from devservices import DEMO_EMAIL, DEMO_PASSWORD, DevServices, make_sample_game, publish_sample_game, run_invoke


class InvokeRoadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.services = DevServices()
        publish_sample_game(cls.services.content_dir, "--pad-kib", "64")
        cls.services.start()

    @classmethod
    def tearDownClass(cls):
        cls.services.__exit__(None, None, None)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.install_dir = Path(self.tmp.name) / "client"

    def tearDown(self):
        self.tmp.cleanup()

    def invoke(self, command, args=None, env=None):
        status, lines = run_invoke(self.services, command, args, env)
        outcome = lines[-1]
        if "not implemented yet" in str(outcome.get("err", "")):
            self.skipTest(f"{command}: {outcome['err']}")
        return status, outcome, lines[:-1]

    def sign_in(self):
        status, outcome, _ = self.invoke("login", {"args": {"email": DEMO_EMAIL, "password": DEMO_PASSWORD}})
        self.assertEqual(status, 0, outcome)
        return outcome["ok"]["token"]

    def test_check_version_of_an_empty_directory(self):
        status, outcome, _ = self.invoke("check_version", {"installDir": str(self.install_dir)})
        self.assertEqual(status, 0, outcome)
        self.assertEqual(outcome["ok"], {"status": "not_installed", "local_version": "", "latest_version": "1.2.0"})

    def test_wrong_password_shows_the_services_error(self):
        status, outcome, _ = self.invoke("login", {"args": {"email": DEMO_EMAIL, "password": "nope"}})
        self.assertEqual((status, outcome), (1, {"err": "Invalid email or password."}))

    def test_session_from_sign_in_to_sign_out(self):
        status, outcome, _ = self.invoke("login", {"args": {"email": DEMO_EMAIL, "password": DEMO_PASSWORD}})
        self.assertEqual(status, 0, outcome)
        self.assertEqual(outcome["ok"]["username"], DEMO_EMAIL)
        token = outcome["ok"]["token"]
        self.assertEqual(self.invoke("validate_session", {"token": token})[1], {"ok": None})
        self.assertEqual(self.invoke("logout", {"token": token})[1], {"ok": None})
        self.assertEqual(self.invoke("validate_session", {"token": token})[1], {"err": "Session invalid or expired."})

    def test_download_installs_base_then_patches(self):
        args = {"installDir": str(self.install_dir)}
        status, outcome, events = self.invoke("download_update", args)
        self.assertEqual(status, 0, outcome)
        self.assertEqual((self.install_dir / "version.txt").read_text(), "1.0.0")
        phases = [e["payload"]["phase"] for e in events]
        self.assertIn("downloading", phases)
        self.assertIn("extracting", phases)
        self.assertEqual(events[-1]["payload"]["message"], "v1.2.0 ready")
        self.assertEqual(self.invoke("check_version", args)[1]["ok"]["status"], "update_available")

        status, outcome, _ = self.invoke("download_update", args)
        self.assertEqual(status, 0, outcome)
        self.assertEqual((self.install_dir / "version.txt").read_text(), "1.2.0")
        self.assertFalse((self.install_dir / "data" / "intro.video").exists())
        self.assertFalse((self.install_dir / "data" / "levels" / "level1.map").exists())
        self.assertTrue((self.install_dir / "data" / "dlc" / "expansion.pak").exists())
        self.assertFalse((self.install_dir / ".patch_tmp").exists())
        self.assertEqual(self.invoke("check_version", args)[1]["ok"]["status"], "up_to_date")

    def test_corrupt_archive_fails_with_invalid_checksum(self):
        with DevServices() as damaged:
            make_sample_game(damaged.content_dir, "--pad-kib", "64", "--corrupt", "1.0.0")
            status, lines = run_invoke(damaged, "download_update", {"installDir": str(self.install_dir)})
            if "not implemented yet" in str(lines[-1].get("err", "")):
                self.skipTest(lines[-1]["err"])
            self.assertEqual((status, lines[-1]), (1, {"err": "Invalid checksum"}))
            self.assertFalse((self.install_dir / "version.txt").exists())

    def test_play_hands_the_issued_launcher_token_to_the_game(self):
        token = self.sign_in()
        args = {"installDir": str(self.install_dir)}
        self.assertEqual(self.invoke("download_update", args)[0], 0)
        log = Path(self.tmp.name) / "launches.log"
        env = dict(self.services.invoke_env(), TMPDIR=self.tmp.name, ORLIX_SAMPLE_GAME_LOG=str(log))
        status, outcome, _ = self.invoke("launch_game", {"installDir": str(self.install_dir), "sessionToken": token}, env)
        self.assertEqual(status, 0, outcome)
        for _ in range(100):
            if log.exists() and log.read_text().strip():
                break
            time.sleep(0.1)
        record = json.loads(log.read_text().splitlines()[-1])
        self.assertRegex(record["token"], r"^[0-9a-f]{64}$")
        redeem = self.services.account_url + "/auth/redeem-launcher-token"
        self.assertEqual(self.services.json("POST", redeem, {"token": record["token"]})[0], 200)


if __name__ == "__main__":
    unittest.main()
