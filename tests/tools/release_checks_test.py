#!/usr/bin/env python3
"""What the release tool refuses before it builds anything: the development
key pair without --development (however its public key file is written), the
version or a key among --cmake-define (with or without a :TYPE), a key pair
that does not belong together, and the development content key without
--development. Real key files, Debian's minisign as signer.

    python3 tests/tools/release_checks_test.py
"""

import argparse
import base64
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "release"))
import release  # noqa: E402

DEV_SECRET = ROOT / "tools" / "signing" / "dev-update-key.secret"
DEV_PUBLIC = ROOT / "tools" / "signing" / "dev-update-key.pub"
DEV_CONTENT_PUBLIC = ROOT / "tools" / "signing" / "dev-content-key.pub"
STUDIO_CONTENT = None  # the studio's own content key, made in setUpClass


def arguments(public_key, secret_key=DEV_SECRET, development=False, defines=(), content_key=None):
    return argparse.Namespace(version="1.0.0", base_url="https://127.0.0.1/packages", cmake_define=list(defines),
                              secret_key=pathlib.Path(secret_key), public_key=pathlib.Path(public_key),
                              development=development, content_key=pathlib.Path(content_key or STUDIO_CONTENT))


class ReleaseRefusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        work = pathlib.Path(cls.scratch.name)
        cls.own_public, cls.own_secret = work / "own.pub", work / "own.key"
        subprocess.run(["minisign", "-G", "-W", "-p", cls.own_public, "-s", cls.own_secret], check=True,
                       stdout=subprocess.DEVNULL)
        global STUDIO_CONTENT
        STUDIO_CONTENT = work / "content.pub"
        subprocess.run(["minisign", "-G", "-W", "-p", STUDIO_CONTENT, "-s", work / "content.key"], check=True,
                       stdout=subprocess.DEVNULL)
        content_comment, content_key = DEV_CONTENT_PUBLIC.read_text().splitlines()[:2]
        cls.dev_content_crlf = work / "dev-content-crlf.pub"
        cls.dev_content_crlf.write_bytes(f"untrusted comment: our content key\r\n{content_key}\r\n".encode())
        cls.not_a_key = work / "not-a-key.pub"
        cls.not_a_key.write_text("untrusted comment: x\nAAAA\n")
        comment, key = DEV_PUBLIC.read_text().splitlines()[:2]
        cls.dev_crlf = work / "dev-crlf.pub"
        cls.dev_crlf.write_bytes(f"{comment}\r\n{key}\r\n".encode())
        cls.dev_other_comment = work / "dev-comment.pub"
        cls.dev_other_comment.write_text(f"untrusted comment: the studio's release key\n{key}")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_table(self):
        dev_refusal = "the development key pair of tools/signing/ signs only local test releases"
        define_refusal = "not the version, the key or the signing (set by this tool)"
        content_refusal = "the development content key of tools/signing/ signs only local content stores"
        cases = [
            ("development pair", arguments(DEV_PUBLIC), dev_refusal),
            ("development pair with --development", arguments(DEV_PUBLIC, development=True), None),
            ("development key with CRLF line ends", arguments(self.dev_crlf), dev_refusal),
            ("development key with another comment", arguments(self.dev_other_comment), dev_refusal),
            ("publisher's pair", arguments(self.own_public, self.own_secret), None),
            ("key define with a type", arguments(self.own_public, self.own_secret,
                                                 defines=["ORLIX_UPDATE_PUBKEY:STRING=abc"]), define_refusal),
            ("key define", arguments(self.own_public, self.own_secret, defines=["ORLIX_UPDATE_PUBKEY=abc"]),
             define_refusal),
            ("version define with a type", arguments(self.own_public, self.own_secret,
                                                     defines=["ORLIX_VERSION:STRING=9.9.9"]), define_refusal),
            ("another define with a type", arguments(self.own_public, self.own_secret,
                                                     defines=["ORLIX_UPDATE_URL:STRING=https://u.invalid/u.json"]),
             None),
            ("pair that does not belong together", arguments(self.own_public, DEV_SECRET),
             "does not sign for the public key"),
            ("content key define", arguments(self.own_public, self.own_secret,
                                             defines=["ORLIX_CONTENT_PUBKEY:STRING=abc"]), define_refusal),
            ("development content key", arguments(self.own_public, self.own_secret, content_key=DEV_CONTENT_PUBLIC),
             content_refusal),
            ("development content key, CRLF and another comment",
             arguments(self.own_public, self.own_secret, content_key=self.dev_content_crlf), content_refusal),
            ("development content key with --development",
             arguments(self.own_public, self.own_secret, development=True, content_key=DEV_CONTENT_PUBLIC), None),
            ("content key that is none", arguments(self.own_public, self.own_secret, content_key=self.not_a_key),
             "is not a minisign public key file"),
            ("no content key file", arguments(self.own_public, self.own_secret,
                                              content_key=pathlib.Path(self.scratch.name) / "missing.pub"),
             "no content key file at"),
        ]
        for name, args, expected in cases:
            with self.subTest(name):
                why_not = release.refusal(args)
                if expected is None:
                    self.assertIsNone(why_not)
                else:
                    self.assertIsNotNone(why_not)
                    self.assertIn(expected, why_not)


if __name__ == "__main__":
    unittest.main()
