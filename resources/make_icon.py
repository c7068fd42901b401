#!/usr/bin/env python3
"""Draws korvane's 64 x 64 RGB icon: a red arrow pointing down that carries a white
rounded rectangle with a red play triangle in it. Writes icon.png beside this script."""
import os
import struct
import zlib

SIZE = 64
SS = 4  # supersampling per axis, for smooth edges
RED = (214, 38, 38)
WHITE = (255, 255, 255)
BACKGROUND = (250, 250, 250)


def in_arrow(x, y):
    # Shaft from the top, head below it, point near the bottom edge.
    if 22 <= x <= 42 and 4 <= y <= 40:
        return True
    if 36 <= y <= 60:
        half = (60 - y) * 28 / 24
        return abs(x - 32) <= half
    return False


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_triangle(x, y):
    # Pointing right, inside the white card.
    ax, ay, bx, by, cx, cy = 27.0, 18.0, 27.0, 34.0, 39.0, 26.0
    def side(px, py, qx, qy):
        return (x - qx) * (py - qy) - (px - qx) * (y - qy)
    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def colour_at(x, y):
    if in_rounded_rect(x, y, 17, 12, 47, 40, 5):
        return RED if in_triangle(x, y) else WHITE
    if in_arrow(x, y):
        return RED
    return BACKGROUND


def pixel(px, py):
    total = [0, 0, 0]
    for sy in range(SS):
        for sx in range(SS):
            c = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
            for i in range(3):
                total[i] += c[i]
    return bytes(round(t / (SS * SS)) for t in total)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icon.png")
    with open(out, "wb") as f:
        f.write(png)
    print(f"{out}: {len(png)} bytes")


if __name__ == "__main__":
    main()
