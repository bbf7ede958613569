#!/usr/bin/env python3
"""Writes a white RGB PNG of any size, with lines of text at given rows, without holding the
image: ImageMagick's policy refuses sides past 16,384 pixels.

    white_page_png.py OUT.png WIDTH HEIGHT [ROW TEXT...]

Each TEXT is rendered by ImageMagick (DejaVu Sans Mono, 24 px, black) into a strip WIDTH
pixels wide whose top lies at ROW.
"""
import subprocess
import struct
import sys
import zlib

STRIP_HEIGHT = 48


def strip(width, text):
    return subprocess.run(
        ["convert", "-size", f"{width}x{STRIP_HEIGHT}", "xc:white", "-font", "DejaVu-Sans-Mono", "-pointsize", "24",
         "-fill", "black", "-annotate", "+40+32", text, "-depth", "8", "gray:-"],
        check=True, capture_output=True).stdout


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    strips = {int(row): strip(width, text) for row, text in zip(sys.argv[4::2], sys.argv[5::2])}
    white = b"\xff" * (3 * width)
    packer = zlib.compressobj(9)
    idat = []
    for y in range(height):
        line = white
        for top, pixels in strips.items():
            if top <= y < top + STRIP_HEIGHT:
                line = bytes(value for value in pixels[(y - top) * width:(y - top + 1) * width] for _ in range(3))
        idat.append(packer.compress(b"\0" + line))
    idat.append(packer.flush())
    with open(out, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        file.write(chunk(b"IDAT", b"".join(idat)) + chunk(b"IEND", b""))


main()
