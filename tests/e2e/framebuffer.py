"""The X display's picture without a WebDriver session: Xvfb keeps its screen
as an XWD file (-fbdir). Used for screenshots when the launcher runs on its
own, as after it restarted itself, and to see what the window really shows."""

import struct
import zlib
from pathlib import Path

HEADER_FIELDS = 25


class Screen:
    """One reading of the display: 32-bit pixels as Xvfb keeps them."""

    def __init__(self, xwd):
        fields = struct.unpack(">%dI" % HEADER_FIELDS, xwd[:HEADER_FIELDS * 4])
        header_size, version = fields[0], fields[1]
        self.width, self.height = fields[4], fields[5]
        byte_order, bits_per_pixel, self.bytes_per_line = fields[7], fields[11], fields[12]
        if version != 7 or bits_per_pixel != 32:
            raise ValueError(f"unexpected XWD screen (version {version}, {bits_per_pixel} bits per pixel)")
        self.xwd = xwd
        self.pixels = header_size + fields[19] * 12  # after the colour map
        # Least significant byte first holds blue, green, red, unused.
        self.rgb_offsets = (2, 1, 0) if byte_order == 0 else (1, 2, 3)

    @classmethod
    def read(cls, framebuffer_dir):
        return cls((Path(framebuffer_dir) / "Xvfb_screen0").read_bytes())

    def pixel(self, x, y):
        """(red, green, blue) at column x, row y of the display."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError(f"({x}, {y}) is off the {self.width}x{self.height} screen")
        at = self.pixels + y * self.bytes_per_line + x * 4
        return tuple(self.xwd[at + i] for i in self.rgb_offsets)

    def png(self):
        rows = bytearray()
        red, green, blue = self.rgb_offsets
        for y in range(self.height):
            start = self.pixels + y * self.bytes_per_line
            row = self.xwd[start: start + self.width * 4]
            rgb = bytearray(self.width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = row[red::4], row[green::4], row[blue::4]
            rows += b"\0" + rgb
        return png(self.width, self.height, bytes(rows))


def png(width, height, filtered_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(filtered_rows, 6)) + \
        chunk(b"IEND", b"")


def capture(framebuffer_dir, path):
    """Writes the display's current picture to `path` as a PNG."""
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(Screen.read(framebuffer_dir).png())
    return path
