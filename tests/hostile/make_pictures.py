#!/usr/bin/env python3
"""Writes the hostile pictures a peer could send into tests/hostile/pictures/.

Each is a few bytes to a few tens of KB and declares far more than it holds:
the decoders must refuse them or decode them small, never crash, freeze or
allocate gigabytes. Run it again after changing it and commit the files.

    python3 tests/hostile/make_pictures.py [folder]
"""
import os
import struct
import sys
import zlib


def png(width, height, bit_depth=8, colour_type=0, rows=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    if rows is None:
        bits = {0: 1, 2: 3, 6: 4}[colour_type] * bit_depth
        row = b"\0" + b"\0" * ((width * bits + 7) // 8)
        rows = row * height
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def progressive_jpeg(width, height, components=3):
    """A progressive JPEG frame of that size whose first scan stops at once:
    the decoder sets up the whole picture's coefficients before reading it."""
    seg = lambda marker, data: b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data
    out = b"\xff\xd8"
    out += seg(0xDB, b"\x00" + b"\x01" * 64)  # one quantisation table, all ones
    frame = struct.pack(">BHHB", 8, height, width, components)
    for c in range(components):
        frame += bytes([c + 1, 0x11, 0])
    out += seg(0xC2, frame)
    # A DC table with one code: category 0 (no difference).
    out += seg(0xC4, b"\x00" + b"\x01" + b"\x00" * 15 + b"\x00")
    scan = bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components)) + b"\x00\x00\x00"
    out += seg(0xDA, scan)
    out += b"\x00" * 32 + b"\xff\xd9"
    return out


def gif(width, height):
    """A GIF whose screen and only frame are that large, with one pixel of data."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0)
    out += b"\x00\x00\x00\xff\xff\xff"  # two colours
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out += b"\x02\x02\x44\x01\x00"  # LZW minimum 2, one sub-block
    return out + b"\x3b"


def bmp(width, height):
    """A 24-bit BMP header that declares that size, with one row of pixels."""
    pixels = b"\0" * 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def icns():
    """An icon container of 155 bytes whose one element claims far more."""
    body = b"ic10" + struct.pack(">I", 0x7FFFFFF0) + b"\x00\x00\x00\x0cjP  \r\n\x87\n" + b"\0" * 127
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


PICTURES = {
    # An SVG reported as a valid 0 x 100 picture: a division by zero once.
    "zero-width.svg": b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 100" width="0" height="100"/>',
    # The same in a format peers may send.
    "zero-width.bmp": bmp(0, 100),
    # 85 bytes that a 480-pixel bubble once enlarged to 480 x 960000.
    "tall-1x2000.png": png(1, 2000, bit_depth=1),
    # 32000 x 32000 progressive: 6 GB of coefficients whatever size is asked.
    "progressive-32000.jpg": progressive_jpeg(32000, 32000),
    # A 65535 x 767 screen in 58 bytes.
    "gif-65535x767.gif": gif(65535, 767),
    # 256 MB of pixels in a small PNG.
    "png-8000x8000.png": png(8000, 8000, bit_depth=1),
    # Not a format a chat reads.
    "plugin.icns": icns(),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")
    os.makedirs(folder, exist_ok=True)
    for name, data in PICTURES.items():
        assert len(data) < 100 * 1024, name
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
