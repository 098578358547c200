#!/usr/bin/env python3
"""Writes a deterministic game-like archive for the extraction benchmark.

About 2,000 entries and 1 GB unpacked: many small scripts and configs, and
larger textures (incompressible), meshes and levels (text-like, compressible)
and sounds (partly compressible), under nested directories with explicit
directory entries, deflated at level 6. A second archive with about a quarter
of the data shows whether memory grows with archive size.

Usage: make_archive.py OUT_DIR   (writes game.zip and game-quarter.zip)
"""

import os
import random
import sys
import zipfile

SEED = 20240102
DATE_TIME = (2024, 1, 2, 3, 4, 6)


def text_pool(rng, size):
    words = [b"vertex", b"normal", b"uv", b"material", b"spawn", b"entity", b"door", b"light",
             b"{", b"}", b"=", b";", b"\n", b"  ", b"true", b"false", b"orlix"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
        out += b" %d.%03d " % (rng.randrange(1000), rng.randrange(1000))
    return bytes(out[:size])


LOW_ENTROPY = bytes((b & 0x1F) + 0x40 for b in range(256))


def make_file(rng, kind, size, pool):
    if kind == "texture":
        return rng.randbytes(size)
    if kind == "sound":
        return rng.randbytes(size).translate(LOW_ENTROPY)
    # meshes, levels, scripts: slices of the text pool far apart, so the
    # compressor sees realistic local structure but no cheap long repeats
    out = bytearray()
    while len(out) < size:
        start = rng.randrange(len(pool) - 65536)
        out += pool[start:start + rng.randint(256, 65536)]
        out += rng.randbytes(rng.randint(0, 32))
    return bytes(out[:size])


def plan(rng):
    """(name, kind, size) for every file: 1,200 small, 800 large."""
    files = []
    for i in range(1200):
        area = ["scripts", "config", "ui", "locale"][i % 4]
        files.append((f"data/{area}/{i % 37:02d}/file{i:04d}.txt", "script", rng.randint(512, 32768)))
    for i in range(800):
        kind = rng.choices(["texture", "mesh", "sound"], weights=[40, 35, 25])[0]
        folder = {"texture": "textures", "mesh": "levels", "sound": "sounds"}[kind]
        files.append((f"data/{folder}/{i % 23:02d}/{kind}{i:04d}.pak", kind, rng.randint(65536, 2_500_000)))
    files.append(("manifest.txt", "script", 0))
    files.append(("Orlix.exe", "texture", 3_000_000))
    return files


def write(path, files, pool, seed):
    rng = random.Random(seed)
    dirs_written = set()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        manifest = "\n".join(name for name, _, _ in files if name != "manifest.txt").encode()
        for name, kind, size in files:
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                directory = "/".join(parts[:depth]) + "/"
                if directory not in dirs_written:
                    dirs_written.add(directory)
                    archive.writestr(zipfile.ZipInfo(directory, DATE_TIME), b"")
            data = manifest if name == "manifest.txt" else make_file(rng, kind, size, pool)
            info = zipfile.ZipInfo(name, DATE_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=6)


def main():
    out_dir = sys.argv[1]
    rng = random.Random(SEED)
    pool = text_pool(rng, 4 << 20)
    files = plan(rng)
    write(os.path.join(out_dir, "game.zip"), files, pool, SEED + 1)
    quarter = [f for i, f in enumerate(files) if f[1] == "script" or i % 4 == 0]
    write(os.path.join(out_dir, "game-quarter.zip"), quarter, pool, SEED + 2)


if __name__ == "__main__":
    main()
