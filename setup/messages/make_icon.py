#!/usr/bin/env python3
"""Draws setup's program icon (32x32 and 16x16, 32-bit with alpha): a blue disk with a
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


def image(size):
    """One image of the icon: the 32x32 drawing, each pixel of a smaller one
    the average of the pixels it covers."""
    step = SIZE // size
    rows = []
    for y in reversed(range(size)):  # bottom-up
        row = b""
        for x in range(size):
            covered = [pixel(x * step + dx, y * step + dy) for dx in range(step) for dy in range(step)]
            row += bytes(sum(p[i] for p in covered) // len(covered) for i in range(4))
        rows.append(row)
    mask = b"\0" * (size * size // 8)
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0) + b"".join(rows) + mask


def main(target):
    # 32x32 for the desktop and Alt+Tab, 16x16 for the title bar and taskbar.
    images = [(size, image(size)) for size in (SIZE, 16)]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        header += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    open(target, "wb").write(header + b"".join(data for _, data in images))


if __name__ == "__main__":
    main(sys.argv[1])
