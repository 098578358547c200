#!/usr/bin/env python3
"""What the release tool refuses before it builds anything: the development
key pair without --development (however its public key file is written), the
version or the key among --cmake-define (with or without a :TYPE), a key pair
that does not belong together. Real key files, Debian's minisign as signer.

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


def arguments(public_key, secret_key=DEV_SECRET, development=False, defines=()):
    return argparse.Namespace(version="1.0.0", base_url="https://127.0.0.1/packages", cmake_define=list(defines),
                              secret_key=pathlib.Path(secret_key), public_key=pathlib.Path(public_key),
                              development=development)


class ReleaseRefusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        work = pathlib.Path(cls.scratch.name)
        cls.own_public, cls.own_secret = work / "own.pub", work / "own.key"
        subprocess.run(["minisign", "-G", "-W", "-p", cls.own_public, "-s", cls.own_secret], check=True,
                       stdout=subprocess.DEVNULL)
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
