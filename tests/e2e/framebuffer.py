"""A screenshot of the whole X display without a WebDriver session: Xvfb keeps
its screen as an XWD file (-fbdir), which this turns into a PNG. Used when the
launcher runs on its own, as after it restarted itself."""

import struct
import zlib
from pathlib import Path

HEADER_FIELDS = 25


def xwd_to_png(xwd):
    fields = struct.unpack(">%dI" % HEADER_FIELDS, xwd[:HEADER_FIELDS * 4])
    header_size, version = fields[0], fields[1]
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    colormap_entries = fields[19]
    if version != 7 or bits_per_pixel != 32:
        raise ValueError(f"unexpected XWD screen (version {version}, {bits_per_pixel} bits per pixel)")
    pixels = header_size + colormap_entries * 12
    rows = bytearray()
    for y in range(height):
        row = xwd[pixels + y * bytes_per_line: pixels + y * bytes_per_line + width * 4]
        # Least significant byte first holds blue, green, red, unused.
        blue, green, red = (row[0::4], row[1::4], row[2::4]) if byte_order == 0 else (row[3::4], row[2::4], row[1::4])
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = red, green, blue
        rows += b"\0" + rgb
    return png(width, height, bytes(rows))


def png(width, height, filtered_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(filtered_rows, 6)) + \
        chunk(b"IEND", b"")


def capture(framebuffer_dir, path):
    """Writes the display's current picture to `path` as a PNG."""
    screen = Path(framebuffer_dir) / "Xvfb_screen0"
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(xwd_to_png(screen.read_bytes()))
    return path
