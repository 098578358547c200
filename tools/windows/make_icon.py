#!/usr/bin/env python3
"""Draws the launcher's Windows icon (a ring on a dark tile) into an .ico file
with 16, 32 and 48 pixel images: python3 tools/windows/make_icon.py OUT.ico"""
import struct
import sys


def image(size):
    pixels = bytearray()
    centre = (size - 1) / 2
    outer, inner = size * 0.40, size * 0.24
    for y in range(size - 1, -1, -1):  # bitmaps are stored bottom-up
        for x in range(size):
            distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if inner <= distance <= outer:
                pixels += bytes((0x2A, 0x8C, 0xF5, 0xFF))  # BGRA: warm orange ring
            else:
                pixels += bytes((0x2A, 0x1E, 0x18, 0xFF))  # dark tile
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    mask = bytes(((size + 31) // 32) * 4 * size)  # AND mask: all opaque
    return header + bytes(pixels) + mask


def main(path):
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
