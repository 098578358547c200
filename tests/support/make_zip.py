#!/usr/bin/env python3
"""Writes a ZIP archive for the updater's tests from a JSON description.

usage: make_zip.py OUT.zip JSON

JSON is a list of entries, each an object with
  name     the entry name as stored (a trailing "/" makes a directory entry)
  data     text content (UTF-8), or
  file     a file whose bytes are the content, or
  size     a number of pseudo-random bytes (seeded by the name), for large entries
  words    a number of pseudo-random words (seeded by the name): compressible text
  method   "stored" (default) or "deflate"
  raw_method  a method number written into both headers after the fact (e.g. 98)
  encrypted   true: the "encrypted" flag is set in both headers
  bad_crc     true: the stored CRC-32 is made wrong
  corrupt     true: a run of bytes in the middle of the compressed data is flipped
  truncate    true: the compressed size in both headers is halved, so the data
              ends in the middle of the stream
"""
import json
import random
import struct
import sys
import zipfile


WORDS = ["orlix", "map", "vertex", "door", "light", "spawn", "{", "}", "=", ";", "\n", "true", "false"]


def entry_bytes(entry):
    if "file" in entry:
        with open(entry["file"], "rb") as source:
            return source.read()
    if "size" in entry:
        rng = random.Random(entry["name"])
        return rng.randbytes(entry["size"])
    if "words" in entry:
        rng = random.Random(entry["name"])
        return " ".join(rng.choice(WORDS) + str(rng.randrange(100)) for _ in range(entry["words"])).encode("utf-8")
    return entry.get("data", "").encode("utf-8")


def patch_headers(path, patches):
    """Applies field changes to the local and central headers of named entries."""
    blob = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as archive:
        infos = {info.filename: info for info in archive.infolist()}
        cd_offset = archive.start_dir
    for name, change in patches.items():
        info = infos[name]
        local = info.header_offset
        assert blob[local:local + 4] == b"PK\x03\x04"
        # Find this entry's central record by walking the directory.
        position = cd_offset
        while True:
            assert blob[position:position + 4] == b"PK\x01\x02"
            name_length, extra_length, comment_length = struct.unpack_from("<HHH", blob, position + 28)
            if blob[position + 46:position + 46 + name_length].decode("utf-8") == name:
                central = position
                break
            position += 46 + name_length + extra_length + comment_length
        if "raw_method" in change:
            struct.pack_into("<H", blob, local + 8, change["raw_method"])
            struct.pack_into("<H", blob, central + 10, change["raw_method"])
        if change.get("encrypted"):
            for offset in (local + 6, central + 8):
                flags, = struct.unpack_from("<H", blob, offset)
                struct.pack_into("<H", blob, offset, flags | 1)
        if change.get("corrupt"):
            local_name_length, local_extra_length = struct.unpack_from("<HH", blob, local + 26)
            data = local + 30 + local_name_length + local_extra_length
            middle = data + info.compress_size // 2
            for offset in range(middle, min(middle + 16, data + info.compress_size)):
                blob[offset] ^= 0x5A
        if change.get("truncate"):
            for offset in (local + 18, central + 20):
                struct.pack_into("<I", blob, offset, info.compress_size // 2)
        if change.get("bad_crc"):
            for offset in (local + 14, central + 16):
                crc, = struct.unpack_from("<I", blob, offset)
                struct.pack_into("<I", blob, offset, crc ^ 0xFFFFFFFF)
    open(path, "wb").write(bytes(blob))


def main():
    out, description = sys.argv[1], json.loads(sys.argv[2])
    patches = {}
    with zipfile.ZipFile(out, "w") as archive:
        for entry in description:
            name = entry["name"]
            method = zipfile.ZIP_DEFLATED if entry.get("method") == "deflate" else zipfile.ZIP_STORED
            if name.endswith("/"):
                archive.writestr(zipfile.ZipInfo(name), b"")
            else:
                info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
                info.compress_type = method
                archive.writestr(info, entry_bytes(entry))
            change = {key: entry[key] for key in ("raw_method", "encrypted", "bad_crc", "corrupt", "truncate") if key in entry}
            if change:
                patches[name] = change
    if patches:
        patch_headers(out, patches)


if __name__ == "__main__":
    main()
