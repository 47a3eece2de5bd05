#!/usr/bin/env python3
"""Screenshot of an X display (or one window) as a PNG, for runs under Xvfb.

    tools/xshot/xshot.py OUT.png [--window ID]     (DISPLAY must be set)

Reads `xwd` output (ZPixmap, 24 or 32 bits per pixel) and writes the PNG with
the standard library alone.
"""
import struct
import subprocess
import sys
import zlib


def mask_shift(mask):
    """How far a colour channel's bit mask lies from bit 0."""
    s = 0
    while mask and not mask & 1:
        mask >>= 1
        s += 1
    return s


def xwd_pixels(data):
    """The size of an xwd ZPixmap image and a reader of one pixel's (r, g, b)."""
    header_size, = struct.unpack(">I", data[:4])
    fields = struct.unpack(">25I", data[:100])
    (_, _, fmt, depth, width, height, _, byte_order, _, _, _, bpp, bytes_per_line,
     _, red_mask, green_mask, blue_mask, _, _, ncolors, _, _, _, _, _) = fields
    if fmt != 2 or bpp not in (24, 32):
        raise SystemExit("xshot: unsupported xwd image (format %d, %d bits per pixel)" % (fmt, bpp))
    offset = header_size + ncolors * 12
    step = bpp // 8
    order = "<" if byte_order == 0 else ">"

    rs, gs, bs = mask_shift(red_mask), mask_shift(green_mask), mask_shift(blue_mask)

    def pixel(x, y):
        at = offset + y * bytes_per_line + x * step
        chunk = data[at: at + step]
        if step == 3:
            chunk = chunk + b"\0"
        v, = struct.unpack(order + "I", chunk)
        return (v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs

    return width, height, pixel


def xwd_to_rgb(data):
    width, height, pixel = xwd_pixels(data)
    rows = []
    for y in range(height):
        out = bytearray(width * 3)
        for x in range(width):
            out[x * 3: x * 3 + 3] = bytes(pixel(x, y))
        rows.append(bytes(out))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--window"):
        raise SystemExit(__doc__)
    target = ["-id", argv[3]] if len(argv) == 4 else ["-root"]
    data = subprocess.run(["xwd", "-silent"] + target, check=True, capture_output=True).stdout
    write_png(argv[1], *xwd_to_rgb(data))


if __name__ == "__main__":
    main(sys.argv)
