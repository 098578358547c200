#!/usr/bin/env python3
"""Writes the delta benchmark's two builds of a game, once.

usage: make_game.py WORK_DIR [SCALE]

WORK_DIR/builds/1.0.0: three packs of 110-170 MB and a fourth of 150 MB, one
pack of 2 GB, a 25 MB executable and 400 files of 1 MB (about 3 GB in all,
SCALE times that). Packs hold what compressed assets look like: bytes with no
pattern, made by AES-128-CTR through openssl (fast and the same every run).
WORK_DIR/builds/1.1.0: the same files as hard links, but for the changed ones,
which are new files:
  data/paks/world.pak     60 KB replaced in place at five places (300 KB)
  data/paks/sounds.pak    200 KB inserted in the middle (the rest shifted)
  data/paks/big.pak       the 2 GB pack: 64 KB replaced at eight places and
                          1 MB inserted
  Orlix.exe               rebuilt: 4 KB to 16 KB runs changed every 200 KB or
                          so, about 1.6 MB in all, and 100 KB added at its end
"""
import os
import random
import subprocess
import sys

MB = 1000 * 1000


def noise(seed, size):
    key = "%032x" % seed
    result = subprocess.run(
        ["openssl", "enc", "-aes-128-ctr", "-K", key, "-iv", "0" * 32, "-nosalt"],
        input=b"\0" * size, capture_output=True, check=True)
    return result.stdout[:size]


def write_noise(path, seed, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    chunk = 64 * MB
    with open(path, "wb") as out:
        done = 0
        part = 0
        while done < size:
            n = min(chunk, size - done)
            out.write(noise(seed * 100000 + part, n))
            done += n
            part += 1


def copy_changed(old, new, edit):
    """new := old with edit(bytes) applied, streamed in place where possible."""
    with open(old, "rb") as f:
        data = bytearray(f.read())
    edit(data)
    with open(new, "wb") as f:
        f.write(data)


def main():
    work = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    old = os.path.join(work, "builds", "1.0.0")
    new = os.path.join(work, "builds", "1.1.0")
    size = lambda n: max(4096, int(n * scale))
    files = {
        "data/paks/world.pak": size(170 * MB),
        "data/paks/sounds.pak": size(130 * MB),
        "data/paks/textures.pak": size(110 * MB),
        "data/paks/music.pak": size(150 * MB),
        "data/paks/big.pak": size(2000 * MB),
        "Orlix.exe": size(25 * MB),
    }
    for i in range(400):
        files["data/levels/level%03d.dat" % i] = size(1 * MB)
    for seed, (path, n) in enumerate(sorted(files.items()), start=1):
        write_noise(os.path.join(old, path), seed, n)

    for root, _, names in os.walk(old):
        for name in names:
            source = os.path.join(root, name)
            target = os.path.join(new, os.path.relpath(source, old))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            os.link(source, target)

    rng = random.Random(35)

    def replace_ranges(count, length):
        def edit(data):
            for _ in range(count):
                at = rng.randrange(0, len(data) - length)
                data[at:at + length] = noise(rng.randrange(1 << 30), length)
        return edit

    def insert(length, then=None):
        def edit(data):
            if then:
                then(data)
            at = len(data) // 2 + rng.randrange(0, 4096)
            data[at:at] = noise(rng.randrange(1 << 30), length)
        return edit

    def rebuild(data):
        at = rng.randrange(0, 4096)
        while at < len(data):
            run = rng.randrange(4096, 16384)
            data[at:at + run] = noise(rng.randrange(1 << 30), min(run, len(data) - at))
            at += run + rng.randrange(150 * 1000, 250 * 1000)
        data.extend(noise(7, int(100 * 1000 * scale)))

    edits = {
        "data/paks/world.pak": replace_ranges(5, max(1, int(60 * 1000 * scale))),
        "data/paks/sounds.pak": insert(int(200 * 1000 * scale)),
        "data/paks/big.pak": insert(int(1 * MB * scale), replace_ranges(8, int(64 * 1000 * scale))),
        "Orlix.exe": rebuild,
    }
    for path, edit in edits.items():
        target = os.path.join(new, path)
        os.unlink(target)
        copy_changed(os.path.join(old, path), target, edit)
    with open(os.path.join(work, "builds", "ready"), "w") as f:
        f.write("%s\n" % scale)


if __name__ == "__main__":
    main()
