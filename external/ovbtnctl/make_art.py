#!/usr/bin/env python3
"""Writes the button control's toolbox bitmap: 16 x 15, a small flat button
with a caption line, drawn with the resource module's canvas.
usage: make_art.py OUT_DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'trayr'))
from make_art import Canvas, bmp24, rect, rounded  # noqa: E402


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    c = Canvas(16, 15, (192, 192, 192, 1.0))
    c.paint(rounded(0.5 / 16, 2.5 / 15, 15.5 / 16, 12.5 / 15, 0.12), (0, 64, 128))
    c.paint(rounded(1.5 / 16, 3.5 / 15, 14.5 / 16, 11.5 / 15, 0.08), (236, 241, 248))
    c.paint(rect(4 / 16, 7 / 15, 12 / 16, 8 / 15), (0, 64, 128))
    with open(os.path.join(out, 'btnenh_toolbox.bmp'), 'wb') as f:
        f.write(bmp24(c))


main()
