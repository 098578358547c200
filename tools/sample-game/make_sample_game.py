#!/usr/bin/env python3
"""Builds a small Orlix game: the studio's build folders, or a fixture store.

  make_sample_game.py --build-folders OUT_DIR
writes one folder per version, OUT_DIR/1.0.0, 1.1.0 and 1.2.0, each holding
that version's game files as the studio's build leaves them (no manifest.txt,
no version.txt). The development services and the tests get their content
store by publishing these folders with orlix-publish
(tools/sample-game/publish_sample_game.py).

  make_sample_game.py OUT_DIR
writes a fixture store of the same game, for the tests of the launcher's
decoders and of a damaged archive:
  version-history.json        the catalogue: base 1.0.0, patches 1.1.0 and 1.2.0
  windows/1.0.0.base.zip      the whole game
  windows/1.1.0.patch.zip     adds, changes and removes files, with the new manifest.txt
  windows/1.2.0.patch.zip     the same again
Its entries use several compression methods (stored, deflate, bzip2, LZMA),
which orlix-publish never writes, so the launcher's decoders all get
exercised.

Both outputs are byte-for-byte the same on every run, and the store's
archives install exactly the files of the build folders. `Orlix.exe` is a
stand-in game for Linux: a shell script that records the launch token it read
and the time it started.

  --build-folders       write the build folders instead of a store
  --corrupt VERSION     (store only) damage the data of one stored entry of
                        that version's archive, so installing it fails its
                        CRC check
  --pad-kib N           size of the incompressible core pack of the game
                        (default 1024), to make downloads take a while
  --game-exe FILE       Orlix.exe is this program in every version instead of
                        the shell script (a Windows stand-in game for tests
                        under Wine); patches then leave it as it is
"""

import argparse
import json
import random
import zipfile
from pathlib import Path

FIXED_TIME = (2026, 6, 1, 12, 0, 0)

STORED = zipfile.ZIP_STORED
DEFLATE = zipfile.ZIP_DEFLATED
BZIP2 = zipfile.ZIP_BZIP2
LZMA = zipfile.ZIP_LZMA

GAME_SCRIPT = """#!/bin/sh
# Orlix {version}: a stand-in for the game on Linux. It records the launch
# token that the launcher left for it and the time it started, one JSON line per
# start, in $ORLIX_SAMPLE_GAME_LOG (default: orlix-sample-game/launches.log
# under $XDG_STATE_HOME or ~/.local/state).
token_file="${{TMPDIR:-/tmp}}/orlix_launch.token"
log="${{ORLIX_SAMPLE_GAME_LOG:-${{XDG_STATE_HOME:-$HOME/.local/state}}/orlix-sample-game/launches.log}}"
mkdir -p "$(dirname "$log")"
token=""
[ -r "$token_file" ] && token=$(cat "$token_file")
started=$(date -u +%Y-%m-%dT%H:%M:%S.%3NZ)
printf '{{"started_at":"%s","version":"{version}","token":"%s","dir":"%s"}}\\n' \\
  "$started" "$token" "$(cd "$(dirname "$0")" && pwd)" >> "$log"
echo "Orlix {version} started at $started"
"""


VERSIONS = ("1.0.0", "1.1.0", "1.2.0")


def noise(seed, size):
    """Incompressible bytes, the same for the same seed."""
    return random.Random(seed).randbytes(size)


def text_block(title, lines):
    return ("\n".join(f"{title} line {i}: the quick brown fox jumps over the lazy dog" for i in range(lines)) + "\n").encode()


def game_files(version, pad_kib, game_exe=None):
    """The complete file set of each version: path -> (bytes, method)."""
    game = game_exe if game_exe is not None else GAME_SCRIPT.format(version=version).encode()
    files = {
        "Orlix.exe": (game, DEFLATE),
        "data/core.pak": (noise(1, pad_kib * 1024), STORED),
        "data/textures.pak": (text_block("texture", 4000), DEFLATE),
        "data/audio.pak": (text_block("audio", 3000), BZIP2),
        "data/levels/level1.map": (text_block("level1", 800), LZMA),
        "data/intro.video": (noise(2, 64 * 1024), STORED),
        "config/default.cfg": (b"resolution=1280x720\nfullscreen=false\n", DEFLATE),
        "readme.txt": (b"Orlix 1.0.0\n", STORED),
    }
    if version >= "1.1.0":
        del files["data/intro.video"]                                   # removed
        files["config/default.cfg"] = (b"resolution=1920x1080\nfullscreen=true\nvsync=true\n", DEFLATE)  # changed
        files["data/levels/level2.map"] = (text_block("level2", 900), LZMA)  # added
        files["data/patch-1.1.0.bin"] = (noise(3, 32 * 1024), STORED)        # added
        files["readme.txt"] = (b"Orlix 1.1.0\n", STORED)
    if version >= "1.2.0":
        del files["data/levels/level1.map"]                              # removed
        del files["data/patch-1.1.0.bin"]                                # removed
        files["data/levels/level3.map"] = (text_block("level3", 700), BZIP2)  # added
        files["data/dlc/expansion.pak"] = (noise(4, 48 * 1024), STORED)       # added
        files["data/textures.pak"] = (text_block("texture-hd", 4200), DEFLATE)  # changed
        files["readme.txt"] = (b"Orlix 1.2.0\n", STORED)
    files["Orlix.exe"] = (game, DEFLATE)
    return files


def manifest(files):
    return ("".join(f"{path}\n" for path in sorted(files))).encode()


def patch_entries(old, new):
    """What a patch carries: new and changed files plus the new manifest."""
    return {path: entry for path, entry in new.items() if old.get(path, (None,))[0] != entry[0]}


def directories(paths):
    dirs = set()
    for path in paths:
        parts = path.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            dirs.add("/".join(parts[:i]) + "/")
    return sorted(dirs)


def write_archive(target, entries, manifest_bytes):
    with zipfile.ZipFile(target, "w") as archive:
        for directory in directories(entries):
            info = zipfile.ZipInfo(directory, FIXED_TIME)
            info.external_attr = 0o40755 << 16
            archive.writestr(info, b"")
        for path in sorted(entries):
            data, method = entries[path]
            info = zipfile.ZipInfo(path, FIXED_TIME)
            info.compress_type = method
            info.external_attr = (0o755 if path == "Orlix.exe" else 0o644) << 16
            archive.writestr(info, data)
        info = zipfile.ZipInfo("manifest.txt", FIXED_TIME)
        info.compress_type = DEFLATE
        archive.writestr(info, manifest_bytes)


def write_build_folder(target, files):
    """One version's game as the studio's build leaves it on disk."""
    target.mkdir(parents=True)
    for path in sorted(files):
        file = target / path
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(files[path][0])
        file.chmod(0o755 if path == "Orlix.exe" else 0o644)


def corrupt_stored_entry(target):
    """Flips one byte inside the data of the first non-empty stored entry."""
    with zipfile.ZipFile(target) as archive:
        victim = next(i for i in archive.infolist() if i.compress_type == STORED and i.file_size > 0)
    blob = bytearray(target.read_bytes())
    name_length = int.from_bytes(blob[victim.header_offset + 26:victim.header_offset + 28], "little")
    extra_length = int.from_bytes(blob[victim.header_offset + 28:victim.header_offset + 30], "little")
    data_start = victim.header_offset + 30 + name_length + extra_length
    blob[data_start + victim.file_size // 2] ^= 0xFF
    target.write_bytes(bytes(blob))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--build-folders", action="store_true")
    parser.add_argument("--corrupt", metavar="VERSION", choices=VERSIONS)
    parser.add_argument("--pad-kib", type=int, default=1024)
    parser.add_argument("--game-exe", type=Path)
    args = parser.parse_args()
    if args.build_folders and args.corrupt:
        parser.error("--corrupt damages a store's archive; build folders have none")
    game_exe = args.game_exe.read_bytes() if args.game_exe else None

    out = args.out_dir
    versions = {v: game_files(v, args.pad_kib, game_exe) for v in VERSIONS}
    if args.build_folders:
        # A folder left from an earlier run would mix two builds.
        for version in VERSIONS:
            if (out / version).exists():
                parser.error(f"{out / version} exists already")
        for version, files in versions.items():
            write_build_folder(out / version, files)
        print(f"sample game build folders written to {out}")
        return

    (out / "windows").mkdir(parents=True, exist_ok=True)

    archives = {
        "1.0.0.base.zip": (versions["1.0.0"], versions["1.0.0"]),
        "1.1.0.patch.zip": (patch_entries(versions["1.0.0"], versions["1.1.0"]), versions["1.1.0"]),
        "1.2.0.patch.zip": (patch_entries(versions["1.1.0"], versions["1.2.0"]), versions["1.2.0"]),
    }
    for name, (entries, full) in archives.items():
        target = out / "windows" / name
        write_archive(target, entries, manifest(full))
        if args.corrupt and name.startswith(args.corrupt + "."):
            corrupt_stored_entry(target)

    catalogue = {
        "latestVersion": "1.2.0",
        "currentBase": "1.0.0",
        "versions": [
            {"version": "1.0.0", "type": "base"},
            {"version": "1.1.0", "type": "patch", "previousVersion": "1.0.0"},
            {"version": "1.2.0", "type": "patch", "previousVersion": "1.1.0"},
        ],
    }
    (out / "version-history.json").write_text(json.dumps(catalogue, indent=2) + "\n")
    print(f"sample game written to {out}")


if __name__ == "__main__":
    main()
