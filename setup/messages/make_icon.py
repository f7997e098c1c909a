#!/usr/bin/env python3
"""Draws setup's program icon (32x32, 32-bit with alpha): a blue disk with a
white downward arrow over a tray, and writes it as an .ico file."""
import struct
import sys

SIZE = 32


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    if (x - cx) ** 2 + (y - cy) ** 2 > 15.2 ** 2:
        return (0, 0, 0, 0)
    white = (255, 255, 255, 255)
    if 14 <= x <= 17 and 6 <= y <= 17:
        return white  # the arrow's shaft
    if 18 <= y <= 22 and abs(x - 15.5) <= 22 - y + 0.5:
        return white  # its head
    if y == 25 and 8 <= x <= 23 or (x in (8, 23) and 21 <= y <= 25):
        return white  # the tray
    shade = int(40 * y / SIZE)
    return (200 - shade, 110 - shade, 30, 255)  # blue, as B, G, R, A


def main(target):
    rows = []
    for y in reversed(range(SIZE)):  # bottom-up
        rows.append(b"".join(bytes(pixel(x, y)) for x in range(SIZE)))
    mask = b"\0" * (SIZE * SIZE // 8)
    image = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0) + b"".join(rows) + mask
    header = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    open(target, "wb").write(header + image)


if __name__ == "__main__":
    main(sys.argv[1])
