#!/usr/bin/env python3
"""Draws the application icon, a clock face, and writes it as uhr.ico and uhr.png.

The icon is one image of 32 x 32 pixels with 32 bits per pixel: colour and an
alpha channel of many levels (the edge of the dial is smoothed), and in the
ICO the usual 1-bit mask beside it. Run it from anywhere; it writes next to
itself. Only the standard library is used, so the output is the same on every
machine, and the two files are kept in the repository.
"""

import math
import os
import struct
import zlib

SIZE = 32
SUPER = 8  # subsamples per pixel and axis

RIM = (0x1F, 0x3A, 0x7A)       # dark blue ring
FACE = (0xFB, 0xF8, 0xEE)      # warm white dial
TICK = (0x22, 0x2A, 0x3A)      # hour marks and hands
SECOND = (0xD0, 0x24, 0x1C)    # the red second hand


def segment_distance(px, py, ax, ay, bx, by):
    """Distance from point p to the segment a-b."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def hand(angle_deg, length, back):
    """A hand from slightly behind the centre to length, at a clock angle."""
    a = math.radians(angle_deg)
    sx, sy = math.sin(a), -math.cos(a)
    c = SIZE / 2
    return (c - back * sx, c - back * sy, c + length * sx, c + length * sy)


# The hands show ten past ten with the second hand at 35 seconds.
HOUR = hand(300 + 5, 7.0, 1.5)
MINUTE = hand(60, 10.5, 1.5)
SECOND_HAND = hand(210, 11.0, 3.0)


def sample(x, y):
    """Colour and coverage (0 or 1) of one subsample, layers painted in order."""
    c = SIZE / 2
    r = math.hypot(x - c, y - c)
    if r > 15.6:
        return None
    colour = RIM if r > 13.2 else FACE
    # Twelve hour marks, the four quarters longer.
    if 9.6 < r <= 12.6:
        angle = math.degrees(math.atan2(x - c, -(y - c))) % 360
        nearest = round(angle / 30) * 30
        offset = abs(angle - nearest) * math.pi / 180 * r
        quarter = nearest % 90 == 0
        if offset < (0.95 if quarter else 0.6) and (quarter or r > 10.8):
            colour = TICK
    if segment_distance(x, y, *HOUR) < 1.35 or segment_distance(x, y, *MINUTE) < 0.95:
        colour = TICK
    if segment_distance(x, y, *SECOND_HAND) < 0.45:
        colour = SECOND
    if r < 1.7:
        colour = SECOND
    return colour


def render():
    """Rows of (r, g, b, a), top row first."""
    rows = []
    n = SUPER * SUPER
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    colour = sample(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(v / covered) for v in acc) + (round(255 * covered / n),))
        rows.append(row)
    return rows


def png(rows):
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(rows):
    # The image: a BITMAPINFOHEADER of twice the height (colour and mask),
    # BGRA rows bottom-up, then the 1-bit mask, each mask row padded to 32 bits.
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask = b""
    for row in reversed(rows):
        bits = 0
        for (_, _, _, a) in row:
            bits = (bits << 1) | (1 if a == 0 else 0)
        mask += struct.pack(">I", bits)
    image = info + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    rows = render()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "uhr.png"), "wb") as f:
        f.write(png(rows))
    with open(os.path.join(here, "uhr.ico"), "wb") as f:
        f.write(ico(rows))


if __name__ == "__main__":
    main()
