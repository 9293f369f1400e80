#!/usr/bin/python3
"""Draws the application icons: a folded map with a quill across it.

Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.png (512x512) and icon.ico next to this
script, with the standard library only. Run it again after changing the drawing.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PANEL_DARK = (38, 122, 112)
PANEL_LIGHT = (64, 160, 146)
ROUTE = (246, 204, 96)
FEATHER = (247, 242, 228)
INK = (40, 48, 62)

# Three map panels, each a quad (clockwise), with the folds zig-zagging top and bottom.
PANELS = [
    ([(0.10, 0.24), (0.37, 0.30), (0.37, 0.84), (0.10, 0.78)], PANEL_DARK),
    ([(0.37, 0.30), (0.63, 0.24), (0.63, 0.78), (0.37, 0.84)], PANEL_LIGHT),
    ([(0.63, 0.24), (0.90, 0.30), (0.90, 0.84), (0.63, 0.78)], PANEL_DARK),
]

# The quill: a feather (an ellipse along the stroke direction) and a nib below it.
QUILL_CENTRE = (0.60, 0.40)
QUILL_ANGLE = math.radians(-50.0)
QUILL_HALF_LENGTH = 0.33
QUILL_HALF_WIDTH = 0.095
NIB = [(0.404, 0.668), (0.372, 0.640), (0.300, 0.758)]


def inside_quad(x, y, quad):
    sign = 0
    for i in range(4):
        x0, y0 = quad[i]
        x1, y1 = quad[(i + 1) % 4]
        cross = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)
        if cross != 0:
            s = 1 if cross > 0 else -1
            if sign and s != sign:
                return False
            sign = s
    return True


def inside_triangle(x, y, tri):
    (x0, y0), (x1, y1), (x2, y2) = tri
    d1 = (x - x1) * (y0 - y1) - (x0 - x1) * (y - y1)
    d2 = (x - x2) * (y1 - y2) - (x1 - x2) * (y - y2)
    d3 = (x - x0) * (y2 - y0) - (x2 - x0) * (y - y0)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def on_route(x, y):
    # A dashed route wandering across the map: a sine path, dashes by x.
    if not (0.14 < x < 0.86):
        return False
    path_y = 0.62 + 0.07 * math.sin((x - 0.14) * 9.0)
    return abs(y - path_y) < 0.022 and int((x - 0.14) / 0.06) % 2 == 0


def sample(x, y):
    """Colour and opacity of one point of the unit square, painted back to front."""
    colour = None
    for quad, fill in PANELS:
        if inside_quad(x, y, quad):
            colour = fill
    if colour is not None and on_route(x, y):
        colour = ROUTE
    cx, cy = QUILL_CENTRE
    dx, dy = x - cx, y - cy
    along = dx * math.cos(QUILL_ANGLE) + dy * math.sin(QUILL_ANGLE)
    across = -dx * math.sin(QUILL_ANGLE) + dy * math.cos(QUILL_ANGLE)
    if (along / QUILL_HALF_LENGTH) ** 2 + (across / QUILL_HALF_WIDTH) ** 2 <= 1.0:
        colour = INK if abs(across) < 0.011 else FEATHER
    elif inside_triangle(x, y, NIB):
        colour = INK
    return colour


def render(size):
    ss = 4 if size <= 128 else (3 if size <= 256 else 2)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(ss):
                for sx in range(ss):
                    c = sample((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = ss * ss
            if a:
                row += bytes((r // a, g // a, b // a, round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # Each entry wraps a PNG; a width or height of 256 is written as 0.
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return out + blobs


def main():
    made = {}
    for size in (32, 128, 256, 512):
        made[size] = png(render(size), size)
    outputs = {
        "32x32.png": made[32],
        "128x128.png": made[128],
        "128x128@2x.png": made[256],
        "icon.png": made[512],
        "icon.ico": ico([(32, made[32]), (128, made[128]), (256, made[256])]),
    }
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
