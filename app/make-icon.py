#!/usr/bin/env python3
"""Renders the application icon, the clock face drawn in uhr.svg.

    make-icon.py png SVG OUTDIR SIZE...   writes OUTDIR/uhr-SIZE.png for each size
    make-icon.py ico SVG ICO              writes the Windows icon (16, 24, 32, 48, 256)
    make-icon.py resource ICO PNG...      writes an icon file holding the PNG files
                                          as they are, ascending by size

Every pixel is the mean of 8 x 8 point samples of the drawing, taken at the
centres of a regular grid inside the pixel: rsvg-convert renders the drawing
without antialiasing at eight times the size, and this script averages each
block of 8 x 8. That is how the 32-pixel icon has always been made, so the
window, the tray and every installed size show one and the same artwork.
The PNGs are 8-bit RGBA (32 bits per pixel); the ICO holds the small sizes as
32-bit bitmaps with the usual 1-bit mask and the 256-pixel one as PNG.

The build runs the png form, and the resource form for the icon that the
program carries in its Qt resources (every size the trays ask for, each
image the very PNG that is installed); the ico form is run by hand after a
change of the drawing, since uhr.ico is kept in the repository for the
Windows resource script (a test checks that it is up to date).

rsvg-convert (librsvg2-bin) renders, ImageMagick's convert decodes its PNG;
both are found on the PATH unless --rsvg-convert and --convert name them.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SUPER = 8  # point samples per pixel and axis
ICO_SIZES = (16, 24, 32, 48, 256)


def samples(tools, svg, size):
    """The drawing rendered at SUPER times size without antialiasing, as RGBA
    bytes, top row first; fully transparent samples are black."""
    big = size * SUPER
    with tempfile.TemporaryDirectory() as tmp:
        css = os.path.join(tmp, "samples.css")
        with open(css, "w") as f:
            f.write("* { shape-rendering: crispEdges; }\n")
        png = subprocess.run([tools.rsvg_convert, "--stylesheet", css, "-w", str(big), "-h", str(big), svg],
                             check=True, stdout=subprocess.PIPE).stdout
    raw = subprocess.run([tools.convert, "png:-", "-background", "black", "-alpha", "background",
                          "-depth", "8", "RGBA:-"],
                         check=True, input=png, stdout=subprocess.PIPE).stdout
    if len(raw) != big * big * 4:
        sys.exit(f"make-icon.py: {svg} rendered as {len(raw)} bytes, not {big} x {big} x 4")
    return raw


def render(tools, svg, size):
    """Rows of (r, g, b, a), top row first: the colour is the mean of the
    covered samples, the alpha the share of samples covered."""
    raw = samples(tools, svg, size)
    big = size * SUPER
    stride = big * 4
    n = SUPER * SUPER
    rows = []
    for py in range(size):
        # Sums per pixel of this row and per channel, over its SUPER sample rows.
        sums = [[0] * size for _ in range(4)]
        for sy in range(SUPER):
            line = raw[(py * SUPER + sy) * stride:(py * SUPER + sy + 1) * stride]
            for channel in range(4):
                values = line[channel::4]
                acc = sums[channel]
                for px in range(size):
                    acc[px] += sum(values[px * SUPER:(px + 1) * SUPER])
        row = []
        for px in range(size):
            covered = sums[3][px] // 255
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(sums[c][px] / covered) for c in range(3)) + (round(255 * covered / n),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bitmap(rows):
    # A BITMAPINFOHEADER of twice the height (colour and mask), BGRA rows
    # bottom-up, then the 1-bit mask, each mask row padded to 32 bits.
    size = len(rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for (_, _, _, a) in row:
            bits = (bits << 1) | (1 if a == 0 else 0)
        bits <<= mask_stride * 8 - size
        mask += bits.to_bytes(mask_stride, "big")
    return info + colour + mask


def ico(images):
    """images: (size, encoded image) pairs; an encoded image is a PNG file or
    a bitmap as bitmap() makes it."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def png_size(path, data):
    """The side of a square PNG file."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"make-icon.py: {path} is no PNG file")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"make-icon.py: {path} is {width} x {height}, not a square of at most 256 pixels")
    return width


def write(path, data):
    """Writes the whole file or, on a failure, none of it."""
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser(description="Renders the application icon from its SVG drawing.")
    parser.add_argument("--rsvg-convert", default="rsvg-convert")
    parser.add_argument("--convert", default="convert")
    sub = parser.add_subparsers(dest="form", required=True)
    to_png = sub.add_parser("png")
    to_png.add_argument("svg")
    to_png.add_argument("outdir")
    to_png.add_argument("sizes", nargs="+", type=int)
    to_ico = sub.add_parser("ico")
    to_ico.add_argument("svg")
    to_ico.add_argument("ico")
    to_resource = sub.add_parser("resource")
    to_resource.add_argument("ico")
    to_resource.add_argument("pngs", nargs="+")
    tools = parser.parse_args()

    if tools.form == "png":
        os.makedirs(tools.outdir, exist_ok=True)
        for size in tools.sizes:
            if not 1 <= size <= 1024:
                sys.exit(f"make-icon.py: no icon of {size} pixels")
            write(os.path.join(tools.outdir, f"uhr-{size}.png"), png(render(tools, tools.svg, size)))
    elif tools.form == "resource":
        images = []
        for path in tools.pngs:
            with open(path, "rb") as f:
                data = f.read()
            images.append((png_size(path, data), data))
        images.sort(key=lambda image: image[0])
        sizes = [size for size, _ in images]
        if len(set(sizes)) != len(sizes):
            sys.exit(f"make-icon.py: two images of one size among {tools.pngs}")
        write(tools.ico, ico(images))
    else:
        images = []
        for size in ICO_SIZES:
            rows = render(tools, tools.svg, size)
            images.append((size, png(rows) if size >= 256 else bitmap(rows)))
        write(tools.ico, ico(images))


if __name__ == "__main__":
    main()
