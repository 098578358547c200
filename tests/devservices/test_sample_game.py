"""The sample game: what its archives carry, its build folders and their
publication with orlix-publish, and the stand-in game's record."""

import hashlib
import json
import os
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

from devservices import SAMPLE_GAME_TOOL, make_sample_game, publish_sample_game

METHODS = {zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA}


def apply_archive(install_dir, archive_path):
    """Installs an archive the way the launcher does: extract over, then delete what manifest.txt lacks."""
    with zipfile.ZipFile(archive_path) as archive:
        archive.extractall(install_dir)
    listed = {line.strip() for line in (install_dir / "manifest.txt").read_text().splitlines() if line.strip()}
    for path in sorted(install_dir.rglob("*"), reverse=True):
        relative = path.relative_to(install_dir).as_posix()
        if path.is_file() and relative not in listed and relative != "manifest.txt":
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()


def tree(directory):
    return {p.relative_to(directory).as_posix(): p.read_bytes() for p in directory.rglob("*") if p.is_file()}


class SampleGameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)
        self.content = make_sample_game(self.root / "content", "--pad-kib", "16")
        self.windows = self.content / "windows"

    def tearDown(self):
        self.tmp.cleanup()

    def test_catalogue_names_base_and_two_patches(self):
        catalogue = json.loads((self.content / "version-history.json").read_text())
        self.assertEqual(catalogue["currentBase"], "1.0.0")
        self.assertEqual(catalogue["latestVersion"], "1.2.0")
        steps = [(v["version"], v["type"], v.get("previousVersion")) for v in catalogue["versions"]]
        self.assertEqual(steps, [("1.0.0", "base", None), ("1.1.0", "patch", "1.0.0"), ("1.2.0", "patch", "1.1.0")])
        for name in ("1.0.0.base.zip", "1.1.0.patch.zip", "1.2.0.patch.zip"):
            self.assertTrue((self.windows / name).is_file(), name)

    def test_archives_use_several_methods_and_carry_a_manifest(self):
        used = set()
        for archive_path in sorted(self.windows.glob("*.zip")):
            with zipfile.ZipFile(archive_path) as archive:
                self.assertIsNone(archive.testzip(), archive_path.name)
                self.assertIn("manifest.txt", archive.namelist())
                used |= {info.compress_type for info in archive.infolist() if info.file_size > 0}
        self.assertEqual(used, METHODS)

    def test_patches_add_change_and_remove_files(self):
        install = self.root / "install"
        install.mkdir()
        apply_archive(install, self.windows / "1.0.0.base.zip")
        base = tree(install)
        apply_archive(install, self.windows / "1.1.0.patch.zip")
        v110 = tree(install)
        apply_archive(install, self.windows / "1.2.0.patch.zip")
        v120 = tree(install)

        for old, new in ((base, v110), (v110, v120)):
            self.assertTrue(set(new) - set(old), "a patch adds files")
            self.assertTrue(set(old) - set(new), "a patch removes files")
            self.assertTrue({p for p in set(old) & set(new) if old[p] != new[p]} - {"manifest.txt"}, "a patch changes files")
        self.assertNotIn("data/intro.video", v120)
        self.assertNotIn("data/levels/level1.map", v120)
        self.assertIn("data/dlc/expansion.pak", v120)
        listed = set((install / "manifest.txt").read_text().split())
        self.assertEqual(listed, set(v120) - {"manifest.txt"})

    def test_game_exe_is_the_game_of_every_version_and_patches_leave_it(self):
        program = self.root / "game.exe"
        program.write_bytes(b"MZ a stand-in program")
        content = make_sample_game(self.root / "with-exe", "--pad-kib", "16", "--game-exe", str(program))
        install = self.root / "install"
        for name in ("1.0.0.base.zip", "1.1.0.patch.zip", "1.2.0.patch.zip"):
            with zipfile.ZipFile(content / "windows" / name) as archive:
                carries = "Orlix.exe" in archive.namelist()
            self.assertEqual(carries, name.endswith("base.zip"), name)
            apply_archive(install, content / "windows" / name)
            self.assertEqual((install / "Orlix.exe").read_bytes(), program.read_bytes(), name)

    def test_output_is_reproducible(self):
        again = make_sample_game(self.root / "again", "--pad-kib", "16")
        for name in ("1.0.0.base.zip", "1.1.0.patch.zip", "1.2.0.patch.zip"):
            self.assertEqual((self.windows / name).read_bytes(), (again / "windows" / name).read_bytes(), name)

    def test_corrupt_archive_fails_its_crc_only(self):
        damaged = make_sample_game(self.root / "damaged", "--pad-kib", "16", "--corrupt", "1.1.0")
        with zipfile.ZipFile(damaged / "windows" / "1.1.0.patch.zip") as archive:
            self.assertIsNotNone(archive.testzip())
        with zipfile.ZipFile(damaged / "windows" / "1.0.0.base.zip") as archive:
            self.assertIsNone(archive.testzip())

    def test_stand_in_game_records_token_and_start_time(self):
        install = self.root / "install"
        install.mkdir()
        apply_archive(install, self.windows / "1.0.0.base.zip")
        game = install / "Orlix.exe"
        game.chmod(0o755)
        tmpdir = self.root / "tmp"
        tmpdir.mkdir()
        (tmpdir / "orlix_launch.token").write_text("launch-token-123")
        log = self.root / "launches.log"
        env = dict(os.environ, TMPDIR=str(tmpdir), ORLIX_SAMPLE_GAME_LOG=str(log))
        for _ in range(2):
            subprocess.run([str(game)], env=env, check=True, capture_output=True)
        records = [json.loads(line) for line in log.read_text().splitlines()]
        self.assertEqual(len(records), 2)
        self.assertEqual(records[0]["token"], "launch-token-123")
        self.assertEqual(records[0]["version"], "1.0.0")
        self.assertEqual(records[0]["dir"], str(install))
        self.assertRegex(records[0]["started_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")


def make_build_folders(out_dir, *extra):
    subprocess.run(["python3", str(SAMPLE_GAME_TOOL), "--build-folders", str(out_dir), *extra], check=True,
                   stdout=subprocess.DEVNULL)
    return out_dir


class BuildFoldersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)
        self.builds = make_build_folders(self.root / "builds", "--pad-kib", "16")

    def tearDown(self):
        self.tmp.cleanup()

    def test_each_folder_holds_what_the_fixture_store_installs_for_its_version(self):
        store = make_sample_game(self.root / "store", "--pad-kib", "16")
        install = self.root / "install"
        install.mkdir()
        for version, archive in (("1.0.0", "1.0.0.base.zip"), ("1.1.0", "1.1.0.patch.zip"),
                                 ("1.2.0", "1.2.0.patch.zip")):
            apply_archive(install, store / "windows" / archive)
            installed = tree(install)
            del installed["manifest.txt"]
            self.assertEqual(tree(self.builds / version), installed, version)
            self.assertTrue(os.access(self.builds / version / "Orlix.exe", os.X_OK), version)
        self.assertEqual(sorted(p.name for p in self.builds.iterdir()), ["1.0.0", "1.1.0", "1.2.0"])

    def test_game_exe_is_the_game_of_every_folder(self):
        program = self.root / "game.exe"
        program.write_bytes(b"MZ a stand-in program")
        builds = make_build_folders(self.root / "with-exe", "--pad-kib", "16", "--game-exe", str(program))
        for version in ("1.0.0", "1.1.0", "1.2.0"):
            self.assertEqual((builds / version / "Orlix.exe").read_bytes(), program.read_bytes(), version)

    def test_refuses_to_mix_builds_or_damage_folders(self):
        cases = [
            ("folders left from an earlier run", [str(self.builds)]),
            ("a corrupt archive asked of build folders", [str(self.root / "other"), "--corrupt", "1.1.0"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                done = subprocess.run(["python3", str(SAMPLE_GAME_TOOL), "--build-folders", *args],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 2, done.stderr)
        self.assertFalse((self.root / "other").exists())

    def test_published_store_offers_base_and_two_patches_and_publishing_again_changes_nothing(self):
        store = publish_sample_game(self.root / "published", "--pad-kib", "16")
        catalogue = json.loads((store / "version-history.json").read_text())
        steps = [(v["version"], v["type"], v.get("previousVersion")) for v in catalogue["versions"]]
        self.assertEqual((catalogue["currentBase"], catalogue["latestVersion"]), ("1.0.0", "1.2.0"))
        self.assertEqual(steps, [("1.0.0", "base", None), ("1.1.0", "patch", "1.0.0"), ("1.2.0", "patch", "1.1.0")])
        before = tree(store)
        self.assertIn("windows/1.2.0.patch.zip", before)
        publish_sample_game(store, "--pad-kib", "16")
        self.assertEqual(tree(store), before)

    def test_published_store_is_signed_with_the_development_content_key(self):
        store = publish_sample_game(self.root / "published", "--pad-kib", "16")
        text = (store / "version-history.json").read_bytes()
        self.assertEqual(json.loads(text)["revision"], 3)
        signature = store / "signatures" / (hashlib.sha256(text).hexdigest() + ".minisig")
        key = SAMPLE_GAME_TOOL.parents[2] / "tools" / "signing" / "dev-content-key.pub"
        subprocess.run(["minisign", "-V", "-q", "-p", str(key), "-m", str(store / "version-history.json"),
                        "-x", str(signature)], check=True)
        self.assertEqual(len(list((store / "signatures").iterdir())), 3)
        unsigned = publish_sample_game(self.root / "unsigned", "--pad-kib", "16", "--unsigned")
        self.assertFalse((unsigned / "signatures").exists())


if __name__ == "__main__":
    unittest.main()
