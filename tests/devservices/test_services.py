"""The development services speak what the launcher expects: the account
service, the news, the content store and the self-update host."""

import base64
import hashlib
import io
import re
import signal
import ssl
import subprocess
import time
import unittest
import urllib.request
import zipfile
from pathlib import Path

from devservices import DEMO_EMAIL, DEMO_PASSWORD, REPO, DevServices, publish_sample_game

PAGE_ORIGIN = "orlix://localhost"
CATEGORIES = {"announcement", "content", "patch", "patch_notes", "event"}


class ServicesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.services = DevServices()
        publish_sample_game(cls.services.content_dir, "--pad-kib", "64")
        cls.services.start()

    @classmethod
    def tearDownClass(cls):
        cls.services.__exit__(None, None, None)

    def bearer(self, token):
        return {"Authorization": "Bearer " + token}

    def post_bearer(self, path, token):
        return self.services.json("POST", self.services.account_url + path, headers=self.bearer(token))

    # -- account service ---------------------------------------------------

    def test_sign_in_failures_answer_with_json_error(self):
        cases = [
            ("wrong password", {"email": DEMO_EMAIL, "password": "wrong-pass-7731"}, 401),
            ("unknown account", {"email": "nobody@orlix.dev", "password": DEMO_PASSWORD}, 401),
            ("empty password", {"email": DEMO_EMAIL, "password": ""}, 400),
            ("missing email", {"password": DEMO_PASSWORD}, 400),
            ("not an object", ["x"], 400),
        ]
        for name, body, expected in cases:
            with self.subTest(name):
                status, reply = self.services.json("POST", self.services.account_url + "/auth/sign-in", body)
                self.assertEqual(status, expected)
                self.assertIsInstance(reply["error"], str)
                self.assertNotIn("token", reply)

    def test_passwords_never_reach_the_log(self):
        self.services.sign_in(password="wrong-pass-7731")
        self.services.sign_in(password="another-secret-5512")
        time.sleep(0.1)
        log = self.services.output()
        self.assertIn("/auth/sign-in", log)
        self.assertNotIn("wrong-pass-7731", log)
        self.assertNotIn("another-secret-5512", log)

    def test_session_lives_until_sign_out(self):
        status, reply = self.services.sign_in(email="Demo@Orlix.dev")
        self.assertEqual(status, 200)
        token = reply["token"]
        self.assertRegex(token, r"^[0-9a-f]{64}$")
        self.assertEqual(reply["username"], "Demo@Orlix.dev")

        self.assertEqual(self.post_bearer("/auth/validate-session", token), (200, {"valid": True, "username": "Demo@Orlix.dev"}))
        self.assertEqual(self.post_bearer("/auth/sign-out", token)[0], 200)
        self.assertEqual(self.post_bearer("/auth/validate-session", token), (401, {"valid": False}))
        status, reply = self.post_bearer("/auth/launcher-token", token)
        self.assertEqual(status, 401)
        self.assertEqual(reply["error"], "Session invalid or expired.")

    def test_every_sign_in_gets_its_own_token(self):
        first = self.services.sign_in()[1]["token"]
        second = self.services.sign_in()[1]["token"]
        self.assertNotEqual(first, second)
        self.post_bearer("/auth/sign-out", first)
        self.assertEqual(self.post_bearer("/auth/validate-session", second)[0], 200)

    def test_unknown_or_missing_bearer_is_invalid(self):
        self.assertEqual(self.post_bearer("/auth/validate-session", "0" * 64), (401, {"valid": False}))
        status, reply = self.services.json("POST", self.services.account_url + "/auth/validate-session")
        self.assertEqual((status, reply), (401, {"valid": False}))
        status, reply = self.services.json("POST", self.services.account_url + "/auth/launcher-token")
        self.assertEqual(status, 401)
        self.assertIn("error", reply)

    def test_launcher_tokens_are_one_time(self):
        session = self.services.sign_in()[1]["token"]
        status, reply = self.post_bearer("/auth/launcher-token", session)
        self.assertEqual(status, 200)
        launch = reply["token"]
        self.assertNotEqual(launch, session)
        redeem = self.services.account_url + "/auth/redeem-launcher-token"
        self.assertEqual(self.services.json("POST", redeem, {"token": launch}), (200, {"valid": True, "username": DEMO_EMAIL}))
        status, reply = self.services.json("POST", redeem, {"token": launch})
        self.assertEqual(status, 401)
        self.assertFalse(reply["valid"])

    def test_launcher_tokens_die_with_their_session(self):
        session = self.services.sign_in()[1]["token"]
        launch = self.post_bearer("/auth/launcher-token", session)[1]["token"]
        self.post_bearer("/auth/sign-out", session)
        status, _ = self.services.json("POST", self.services.account_url + "/auth/redeem-launcher-token", {"token": launch})
        self.assertEqual(status, 401)

    # -- news --------------------------------------------------------------

    def test_news_list_covers_every_category_with_reachable_pictures(self):
        status, items = self.services.json("GET", self.services.account_url + "/api/news")
        self.assertEqual(status, 200)
        self.assertGreaterEqual(len(items), 5)
        self.assertLessEqual(CATEGORIES, {item["category"] for item in items})
        self.assertEqual(len({item["id"] for item in items}), len(items))
        for item in items:
            with self.subTest(item["slug"]):
                for field in ("slug", "title", "excerpt", "category", "image_url", "published_at"):
                    self.assertIsInstance(item[field], str)
                self.assertNotIn("content", item)
                self.assertTrue(item["image_url"].startswith(self.services.account_url + "/"))
                status, headers, body = self.services.request("GET", item["image_url"])
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "image/svg+xml")
                self.assertTrue(body.startswith(b"<svg"))

    def test_article_has_paragraphs_and_unknown_slug_is_404(self):
        items = self.services.json("GET", self.services.account_url + "/api/news")[1]
        status, article = self.services.json("GET", self.services.account_url + "/api/news/" + items[0]["slug"])
        self.assertEqual(status, 200)
        self.assertEqual(article["title"], items[0]["title"])
        self.assertIn("\n\n", article["content"])
        status, reply = self.services.json("GET", self.services.account_url + "/api/news/no-such-article")
        self.assertEqual(status, 404)
        self.assertIn("error", reply)

    def test_cross_origin_headers_only_for_the_launcher_page(self):
        news = self.services.account_url + "/api/news"
        status, headers, _ = self.services.request("OPTIONS", news, headers={
            "Origin": PAGE_ORIGIN, "Access-Control-Request-Method": "GET"})
        self.assertEqual(status, 204)
        self.assertEqual(headers.get_all("Access-Control-Allow-Origin"), [PAGE_ORIGIN])
        self.assertIn("GET", headers["Access-Control-Allow-Methods"])

        status, headers, _ = self.services.request("GET", news, headers={"Origin": PAGE_ORIGIN})
        self.assertEqual(status, 200)
        self.assertEqual(headers.get_all("Access-Control-Allow-Origin"), [PAGE_ORIGIN])

        status, headers, _ = self.services.request("GET", news, headers={"Origin": "https://elsewhere.example"})
        self.assertEqual(status, 200)
        self.assertIsNone(headers["Access-Control-Allow-Origin"])

    # -- content store -----------------------------------------------------

    def test_catalogue_and_archives_are_served(self):
        status, catalogue = self.services.json("GET", self.services.content_url + "/version-history.json")
        self.assertEqual(status, 200)
        self.assertEqual((catalogue["currentBase"], catalogue["latestVersion"]), ("1.0.0", "1.2.0"))
        for entry in catalogue["versions"]:
            kind = "base" if entry["type"] == "base" else "patch"
            url = f"{self.services.content_url}/windows/{entry['version']}.{kind}.zip"
            with self.subTest(url):
                status, headers, body = self.services.request("GET", url)
                self.assertEqual(status, 200)
                self.assertEqual(int(headers["Content-Length"]), len(body))
                on_disk = (self.services.content_dir / "windows" / f"{entry['version']}.{kind}.zip").read_bytes()
                self.assertEqual(body, on_disk)
                self.assertIsNone(zipfile.ZipFile(io.BytesIO(body)).testzip())

    def test_signed_catalogue_is_served_with_its_signature_and_the_key_is_exported(self):
        status, _, catalogue = self.services.request("GET", self.services.content_url + "/version-history.json")
        self.assertEqual(status, 200)
        name = hashlib.sha256(catalogue).hexdigest() + ".minisig"
        status, _, signature = self.services.request("GET", self.services.content_url + "/signatures/" + name)
        self.assertEqual(status, 200)
        (self.services.root / "catalogue.json").write_bytes(catalogue)
        (self.services.root / "catalogue.minisig").write_bytes(signature)
        key = REPO / "tools/signing/dev-content-key.pub"
        subprocess.run(["minisign", "-V", "-q", "-p", str(key), "-m", str(self.services.root / "catalogue.json"),
                        "-x", str(self.services.root / "catalogue.minisig")], check=True)
        self.assertEqual(self.services.env["ORLIX_CONTENT_PUBKEY"], base64.b64encode(key.read_bytes()).decode())
        for path in ("/signatures/" + "0" * 64 + ".minisig", "/signatures/..%2Fversion-history.json",
                     "/signatures/" + name.upper()):
            with self.subTest(path):
                status, _, _ = self.services.request("GET", self.services.content_url + path)
                self.assertEqual(status, 404)

    def test_content_store_refuses_paths_outside_its_directory(self):
        for path in ("/windows/..%2Fversion-history.json", "/windows/../version-history.json",
                     "/windows/9.9.9.base.zip", "/other.zip"):
            with self.subTest(path):
                status, _, _ = self.services.request("GET", self.services.content_url + path)
                self.assertEqual(status, 404)

    # -- self-update host --------------------------------------------------

    def test_update_host_without_update_answers_204(self):
        status, _, body = self.services.request("GET", self.services.update_url)
        self.assertEqual((status, body), (204, b""))

    # -- start-up output ---------------------------------------------------

    def test_start_up_output_names_urls_account_and_ca(self):
        out = self.services.output()
        for text in (self.services.account_url, self.services.content_url, self.services.update_url,
                     DEMO_EMAIL, DEMO_PASSWORD, "ORLIX_CA_FILE=" + self.services.ca_file):
            self.assertIn(text, out)

    def test_trusted_file_holds_the_servers_own_certificate_and_its_ca(self):
        # The web view accepts only a certificate it was given for the host, not
        # one a given CA signed; the backend needs the chain to the CA.
        trusted = Path(self.services.ca_file).read_text()
        self.assertNotIn("PRIVATE KEY", trusted)
        pems = re.findall(r"-----BEGIN CERTIFICATE-----.+?-----END CERTIFICATE-----\n", trusted, re.S)
        self.assertEqual(len(pems), 2)
        for url in (self.services.account_url, self.services.content_url, self.services.update_url):
            port = int(url.split(":")[2].split("/")[0])
            served = ssl.get_server_certificate(("127.0.0.1", port))
            self.assertEqual(ssl.PEM_cert_to_DER_cert(served), ssl.PEM_cert_to_DER_cert(pems[0]), url)
        ca_only = ssl.create_default_context(cafile=str(self.services.data_dir / "ca.pem"))
        with urllib.request.urlopen(self.services.account_url + "/api/news", context=ca_only, timeout=30) as reply:
            self.assertEqual(reply.status, 200)


class UpdatePublishingTest(unittest.TestCase):
    def test_published_update_is_served_and_verifies_with_the_development_key(self):
        with DevServices() as services:
            package = services.root / "fake-launcher"
            package.write_bytes(b"\x7fELF not really a launcher")
            subprocess.run([str(REPO / "tools/devservices/publish_dev_update.sh"), str(services.update_dir),
                            services.update_url.rsplit("/", 1)[0], "0.2.0", str(package)],
                           check=True, stdout=subprocess.DEVNULL)
            status, manifest = services.json("GET", services.update_url)
            self.assertEqual(status, 200)
            self.assertEqual(manifest["version"], "0.2.0")
            entry = manifest["platforms"]["linux-x86_64"]
            status, _, body = services.request("GET", entry["url"])
            self.assertEqual((status, body), (200, package.read_bytes()))

            downloaded = services.root / "downloaded"
            downloaded.write_bytes(body)
            signature = services.root / "downloaded.minisig"
            signature.write_bytes(base64.b64decode(entry["signature"]))
            key = REPO / "tools/signing/dev-update-key.pub"
            subprocess.run(["minisign", "-V", "-q", "-p", str(key), "-m", str(downloaded), "-x", str(signature)],
                           check=True)
            downloaded.write_bytes(body + b"tampered")
            tampered = subprocess.run(["minisign", "-V", "-q", "-p", str(key), "-m", str(downloaded),
                                       "-x", str(signature)], capture_output=True)
            self.assertNotEqual(tampered.returncode, 0)


class UnsignedContentTest(unittest.TestCase):
    def test_an_unsigned_store_exports_no_content_key(self):
        services = DevServices()
        publish_sample_game(services.content_dir, "--pad-kib", "16", "--unsigned")
        services.start()
        try:
            self.assertNotIn("ORLIX_CONTENT_PUBKEY", services.env)
            self.assertFalse((services.content_dir / "signatures").exists())
        finally:
            services.__exit__(None, None, None)


class LifecycleTest(unittest.TestCase):
    def test_ctrl_c_stops_cleanly_even_during_a_stalled_download(self):
        with DevServices(extra_args=["--stall-after", "1000"]) as services:
            publish_sample_game(services.content_dir, "--pad-kib", "64")
            stalled = subprocess.Popen(["curl", "-sS", "--cacert", services.ca_file, "-o", "/dev/null",
                                        services.content_url + "/windows/1.0.0.base.zip"])
            time.sleep(0.5)
            started = time.monotonic()
            self.assertEqual(services.stop(), 0)
            self.assertLess(time.monotonic() - started, 10)
            self.assertIn("stopped", services.output())
            stalled.wait(10)

    def test_certificate_is_kept_between_starts(self):
        with DevServices() as first:
            ca = Path(first.ca_file).read_text()
            data_dir = first.data_dir
            self.assertIn("made now", first.output())
            with DevServices(data_dir=data_dir) as second:
                self.assertEqual(Path(second.ca_file).read_text(), ca)
                self.assertIn("kept from an earlier start", second.output())
                self.assertEqual(second.json("GET", second.account_url + "/api/news")[0], 200)

    def test_a_second_instance_on_the_same_port_fails(self):
        with DevServices() as first:
            port = int(first.account_url.rsplit(":", 1)[1])
            second = DevServices(ports=(port, 0, 0))
            with self.assertRaises(RuntimeError) as raised:
                second.start()
            self.assertIn("cannot listen on 127.0.0.1:%d" % port, str(raised.exception))
            second._output.close()
            second._owned.cleanup()


if __name__ == "__main__":
    unittest.main()
