"""Checks an exported redacted PNG against its source.

Usage: check_redacted_png.py OUTPUT SOURCE MASKS_JSON [COVERED_FROM COVERED_TO]

MASKS_JSON is a list of [x, y, width, height] pixel rectangles. The output must be the
source with exactly those rectangles opaque black, end at its IEND chunk, and carry no text
chunks. With COVERED_FROM and COVERED_TO (two renders that differ only in the secret), every
pixel where they differ must be inside a mask.
"""
import json
import struct
import sys
import zlib

import numpy
from PIL import Image

SIGNATURE = b"\x89PNG\r\n\x1a\n"
TEXT_CHUNKS = {b"tEXt", b"iTXt", b"zTXt"}


def fail(message):
    print(f"check_redacted_png: {message}", file=sys.stderr)
    sys.exit(1)


def chunk_types(data):
    if not data.startswith(SIGNATURE):
        fail("no PNG signature")
    offset, types = len(SIGNATURE), []
    while True:
        if offset + 8 > len(data):
            fail(f"the file ends inside a chunk header at byte {offset} without IEND")
        length, kind = struct.unpack(">I4s", data[offset : offset + 8])
        end = offset + 12 + length
        if end > len(data):
            fail(f"chunk {kind!r} runs past the end of the file")
        crc = struct.unpack(">I", data[end - 4 : end])[0]
        if zlib.crc32(data[offset + 4 : end - 4]) != crc:
            fail(f"chunk {kind!r} at byte {offset} has a wrong CRC")
        types.append(kind)
        offset = end
        if kind == b"IEND":
            if offset != len(data):
                fail(f"{len(data) - offset} bytes follow IEND (file {len(data)} bytes, PNG {offset})")
            return types


def rgba(path):
    return numpy.array(Image.open(path).convert("RGBA"))


def main():
    output, source, masks = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
    with open(output, "rb") as file:
        types = chunk_types(file.read())
    if TEXT_CHUNKS & set(types):
        fail(f"text chunks present: {[t.decode() for t in types if t in TEXT_CHUNKS]}")

    written, expected = rgba(output), rgba(source)
    if written.shape != expected.shape:
        fail(f"size {written.shape[1]}x{written.shape[0]}, source {expected.shape[1]}x{expected.shape[0]}")
    inside = numpy.zeros(expected.shape[:2], dtype=bool)
    for x, y, width, height in masks:
        inside[y : y + height, x : x + width] = True
    expected[inside] = (0, 0, 0, 255)
    wrong = numpy.argwhere(numpy.any(written != expected, axis=2))
    if len(wrong):
        y, x = wrong[0]
        where = "inside" if inside[y, x] else "outside"
        fail(f"{len(wrong)} pixels differ, first at {x},{y} ({where} the masks): {written[y, x]} for {expected[y, x]}")

    if len(sys.argv) > 5:
        secret = numpy.any(rgba(sys.argv[4]) != rgba(sys.argv[5]), axis=2)
        if not secret.any():
            fail("the two renders do not differ")
        exposed = secret & ~inside
        if exposed.any():
            y, x = numpy.argwhere(exposed)[0]
            fail(f"{int(exposed.sum())} pixels of the secret lie outside every mask, first at {x},{y}")
    print(f"ok: {' '.join(t.decode() for t in types)}; {int(inside.sum())} masked pixels")


main()
