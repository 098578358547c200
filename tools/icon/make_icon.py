#!/usr/bin/env python3
"""Draws the launcher's icon, a warm orange ring on a dark tile: the one
source of its artwork on every platform. Standard library only.

  make_icon.py ico OUT.ico            the Windows icon resource (16, 32 and 48 pixels);
                                      src/resources/windows/orlix.ico is its output
  make_icon.py check-ico FILE         fails when FILE differs from what `ico` draws (the
                                      build checks the committed Windows icon with it)
  make_icon.py hicolor DIR SIZE...    one PNG per size, DIR/hicolor/<N>x<N>/apps/orlix-launcher.png,
                                      laid out as the hicolor icon theme expects (the build
                                      writes them into build/icons and embeds them in the
                                      Linux launcher)"""
import struct
import sys
import zlib
from pathlib import Path

ICO_SIZES = (16, 32, 48)
ICON_NAME = "orlix-launcher"

RING = (0xF5, 0x8C, 0x2A, 0xFF)  # RGBA: warm orange
TILE = (0x18, 0x1E, 0x2A, 0xFF)  # RGBA: dark tile


def pixel(size, x, y):
    """The colour at column x, row y (from the top) of the size × size picture."""
    centre = (size - 1) / 2
    outer, inner = size * 0.40, size * 0.24
    distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
    return RING if inner <= distance <= outer else TILE


def rows(size):
    """The picture top-down, each row as RGBA bytes."""
    return [b"".join(bytes(pixel(size, x, y)) for x in range(size)) for y in range(size)]


# -- Windows icon resource ------------------------------------------------

def ico_image(size):
    pixels = bytearray()
    for row in reversed(rows(size)):  # bitmaps are stored bottom-up
        bgra = bytearray(row)
        bgra[0::4], bgra[2::4] = row[2::4], row[0::4]
        pixels += bgra
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    mask = bytes(((size + 31) // 32) * 4 * size)  # AND mask: all opaque
    return header + bytes(pixels) + mask


def ico(sizes=ICO_SIZES):
    images = [ico_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


# -- PNG --------------------------------------------------------------------

def png(size):
    """An 8-bit RGBA PNG of the picture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    filtered = b"".join(b"\0" + row for row in rows(size))  # filter type 0 on every row
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(filtered, 9)) + \
        chunk(b"IEND", b"")


def hicolor_path(root, size):
    return Path(root) / "hicolor" / f"{size}x{size}" / "apps" / f"{ICON_NAME}.png"


def main(argv):
    command, target, sizes = (argv[1], argv[2], argv[3:]) if len(argv) >= 3 else ("", "", [])
    if command == "ico" and not sizes:
        Path(target).write_bytes(ico())
    elif command == "check-ico" and not sizes:
        if Path(target).read_bytes() != ico():
            sys.exit(f"{target} is not the icon that make_icon.py draws; redraw it with: "
                     f"python3 tools/icon/make_icon.py ico {target}")
    elif command == "hicolor" and sizes and all(s.isdigit() and 0 < int(s) <= 1024 for s in sizes):
        for size in map(int, sizes):
            path = hicolor_path(target, size)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(png(size))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
