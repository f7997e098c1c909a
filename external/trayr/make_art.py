#!/usr/bin/env python3
"""Draws the art of kmtray's resource module: icons (16x16 and 32x32, 32-bit
with alpha), bitmaps, the link cursor and the two animation clips (8-bit
uncompressed AVI, as the Animate control plays them).
usage: make_art.py OUT_DIR [--png]   (--png also writes previews, needs ImageMagick)

Shapes are functions of (u, v) in the unit square, so one design serves every
size: small sizes sample pixel centres only (crisp edges that stay legible at
16x16), larger ones several points per pixel (smooth edges)."""
import math
import os
import struct
import subprocess
import sys

# --- drawing -------------------------------------------------------------------


class Canvas:
    """RGBA pixels, rows top to bottom; channels 0..255, alpha 0..1."""

    def __init__(self, w, h, fill=(0, 0, 0, 0.0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def paint(self, shape, colour, ss=None, box=(0.0, 0.0, 1.0, 1.0)):
        """Covers shape(u, v) with colour (a tuple or a function of u, v)."""
        w, h = self.w, self.h
        if ss is None:
            ss = 1 if w <= 16 else 4
        x0, y0 = max(0, int(box[0] * w) - 1), max(0, int(box[1] * h) - 1)
        x1, y1 = min(w, int(box[2] * w) + 2), min(h, int(box[3] * h) + 2)
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for j in range(ss):
                    v = (y + (j + 0.5) / ss) / h
                    for i in range(ss):
                        if shape((x + (i + 0.5) / ss) / w, v):
                            hits += 1
                if not hits:
                    continue
                u, v = (x + 0.5) / w, (y + 0.5) / h
                c = colour(u, v) if callable(colour) else colour
                a = hits / (ss * ss) * (c[3] if len(c) > 3 else 1.0)
                p = self.px[y * w + x]
                out_a = a + p[3] * (1 - a)
                for k in range(3):
                    p[k] = (c[k] * a + p[k] * p[3] * (1 - a)) / out_a
                p[3] = out_a

    def rgb(self, x, y):
        p = self.px[y * self.w + x]
        return tuple(max(0, min(255, int(round(c)))) for c in p[:3])


def circle(cx, cy, r):
    return lambda u, v: (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda u, v: (r - width) ** 2 < (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda u, v: x0 <= u <= x1 and y0 <= v <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(u, v):
        if not (x0 <= u <= x1 and y0 <= v <= y1):
            return False
        cx = min(max(u, x0 + r), x1 - r)
        cy = min(max(v, y0 + r), y1 - r)
        return (u - cx) ** 2 + (v - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(u, v):
        n, hit = len(points), False
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > v) != (by > v) and u < ax + (v - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside


def stroke(points, width):
    """A thick polyline."""
    def inside(u, v):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
            if (u - ax - t * dx) ** 2 + (v - ay - t * dy) ** 2 <= (width / 2) ** 2:
                return True
        return False
    return inside


def minus(a, b):
    return lambda u, v: a(u, v) and not b(u, v)


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(c1[k] + (c2[k] - c1[k]) * t for k in range(3))


# --- the emblem: a shield with a disk ---------------------------------------------

SHIELD_STATES = {
    # light half, dark half, outline
    'normal': ((92, 156, 232), (34, 92, 186), (14, 36, 88)),
    'warning': ((92, 156, 232), (34, 92, 186), (14, 36, 88)),
    'attention': ((250, 110, 70), (205, 40, 30), (96, 10, 0)),
}


def shield(inset=0.0):
    def inside(u, v):
        d = abs(u - 0.5)
        top = 0.05 + 0.05 * (d / 0.42) ** 2 + inset
        bottom = 0.97 - inset * 1.6
        if v < top or v > bottom:
            return False
        mid = 0.5
        if v <= mid:
            half = 0.42 - inset
        else:
            t = (v - mid) / (0.97 - mid)
            half = 0.42 * (1 - t ** 1.7) - inset
        return d <= half
    return inside


def emblem(c, state, px, x0=0.0, y0=0.0, size=1.0, badge=True):
    """Draws the emblem into the square (x0, y0, size) of canvas c; px is
    the canvas pixel size of the square, which sets the line widths."""
    def at(shape):
        return lambda u, v: shape((u - x0) / size, (v - y0) / size)

    def col(f):
        return (lambda u, v: f((u - x0) / size, (v - y0) / size)) if callable(f) else f

    box = (x0, y0, x0 + size, y0 + size)
    line = max(1.0, px / 20.0) / px
    light, dark, edge = SHIELD_STATES[state]
    c.paint(at(shield()), edge, box=box)
    c.paint(at(shield(line)), col(lambda u, v: light if u < 0.5 else dark), box=box)
    # a soft sheen over the light half
    if px >= 32:
        c.paint(at(minus(shield(line * 2), lambda u, v: u > 0.5 or v > 0.45)), (255, 255, 255, 0.28), box=box)
    cx, cy, r = 0.5, 0.5 if px <= 16 else 0.47, 0.255
    c.paint(at(circle(cx, cy, r)), (52, 56, 66), box=box)
    c.paint(at(circle(cx, cy, r - line)),
            col(lambda u, v: mix((250, 250, 252), (158, 164, 176), (u - cx + v - cy) / (2 * r) + 0.5)), box=box)
    if px >= 32:
        # the platter's track rings and a glint
        c.paint(at(ring(cx, cy, r * 0.72, line * 0.8)), (176, 182, 194), box=box)
        c.paint(at(minus(ring(cx, cy, r * 0.88, line * 1.2), lambda u, v: not (u < cx and v < cy))),
                (255, 255, 255), box=box)
    c.paint(at(circle(cx, cy, max(0.07, 1.0 / px))), (40, 44, 54), box=box)
    if badge and px <= 16:
        stamp(c, SMALL_BADGES[state], c.w - 7, c.h - 7)
    elif badge:
        draw_badge(c, state, px, at, box, line)


# At 16x16 the badges are drawn pixel by pixel: 7x7 in the lower right corner.
SMALL_BADGES = {
    'normal': ['..ggg..',
               '.gGGGg.',
               'gGGGGWg',
               'gWGGWWg',
               'gWWWWGg',
               '.gGWGg.',
               '..ggg..'],
    'warning': ['...K...',
                '..KYK..',
                '..KkK..',
                '.KYkYK.',
                '.KYYYK.',
                'KYYkYYK',
                'KKKKKKK'],
    'attention': ['..OOO..',
                  '.OYRYO.',
                  'OYYRYYO',
                  'OYYRYYO',
                  'OYYYYYO',
                  '.OYRYO.',
                  '..OOO..'],
}
BADGE_INK = {'g': (20, 100, 30), 'G': (46, 170, 64), 'W': (255, 255, 255), 'K': (80, 50, 0),
             'Y': (255, 206, 40), 'k': (30, 20, 0), 'O': (170, 90, 0), 'R': (190, 0, 0)}


def stamp(c, rows, x0, y0):
    for j, row in enumerate(rows):
        for i, ch in enumerate(row):
            if ch != '.':
                c.px[(y0 + j) * c.w + x0 + i] = list(BADGE_INK[ch]) + [1.0]


def draw_badge(c, state, px, at, box, line):
    bx, by = 0.74, 0.74
    if state == 'normal':
        c.paint(at(circle(bx, by, 0.25)), (255, 255, 255), box=box)
        c.paint(at(circle(bx, by, 0.25 - line)), (40, 160, 60), box=box)
        c.paint(at(stroke([(bx - 0.13, by + 0.0), (bx - 0.04, by + 0.1), (bx + 0.13, by - 0.1)],
                          max(0.09, 1.6 / px))), (255, 255, 255), box=box)
        return
    if state == 'warning':
        tri = [(bx, 0.47), (0.999, 0.999), (0.48, 0.999)]
        c.paint(at(polygon(tri)), (70, 45, 0), box=box)
        inner = [(bx, 0.47 + 2.2 * line), (0.999 - 1.6 * line, 0.999 - line), (0.48 + 1.6 * line, 0.999 - line)]
        c.paint(at(polygon(inner)), (255, 206, 40), box=box)
        mark = (30, 20, 0)
        top, foot = 0.64, 0.92
    else:
        c.paint(at(circle(bx, by, 0.25)), (255, 255, 255), box=box)
        c.paint(at(circle(bx, by, 0.25 - line)), (255, 214, 0), box=box)
        mark = (150, 0, 0)
        top, foot = 0.58, 0.9
    w = max(0.07, 1.0 / px)
    c.paint(at(rect(bx - w / 2, top, bx + w / 2, foot - 2.2 * w)), mark, box=box)
    c.paint(at(rect(bx - w / 2, foot - w, bx + w / 2, foot)), mark, box=box)


# --- other icons -------------------------------------------------------------------


def icon_drive(c, px):
    line = 1.0 / px
    c.paint(rounded(0.06, 0.3, 0.94, 0.76, 0.08), (60, 64, 72))
    c.paint(rounded(0.06 + line, 0.3 + line, 0.94 - line, 0.76 - line, 0.07),
            lambda u, v: mix((232, 234, 238), (150, 156, 166), (v - 0.3) / 0.46))
    c.paint(rect(0.12, 0.58, 0.88, 0.58 + max(line, 0.04)), (110, 116, 126))
    c.paint(rect(0.7, 0.63, 0.82, 0.7), (40, 200, 60))


def icon_disc(c, px):
    line = 1.0 / px
    hole = circle(0.5, 0.5, 0.07)
    c.paint(minus(circle(0.5, 0.5, 0.46), hole), (90, 96, 110))
    c.paint(minus(circle(0.5, 0.5, 0.46 - line), hole),
            lambda u, v: mix((236, 240, 250), (170, 200, 235),
                             0.5 + 0.5 * math.sin(4 * math.atan2(v - 0.5, u - 0.5))))
    c.paint(minus(circle(0.5, 0.5, 0.17), hole), (120, 126, 140))
    c.paint(minus(circle(0.5, 0.5, 0.17 - line), hole), (225, 228, 236))


def icon_letter(c, px):
    line = 1.0 / px
    c.paint(rect(0.06, 0.22, 0.94, 0.8), (70, 80, 100))
    c.paint(rect(0.06 + line, 0.22 + line, 0.94 - line, 0.8 - line), (255, 255, 250))
    c.paint(stroke([(0.08, 0.24), (0.5, 0.55), (0.92, 0.24)], max(line, 0.06)), (70, 80, 100))
    c.paint(rect(0.66, 0.3, 0.86, 0.44), (210, 50, 50))


def icon_backup(c, px):
    line = 1.0 / px
    for i, y in enumerate((0.62, 0.44, 0.26)):
        c.paint(rounded(0.08, y, 0.72, y + 0.2, 0.05), (40, 60, 90))
        c.paint(rounded(0.08 + line, y + line, 0.72 - line, y + 0.2 - line, 0.04),
                mix((120, 170, 230), (60, 110, 190), i / 2))
    arrow = [(0.78, 0.14), (0.78, 0.6), (0.64, 0.6), (0.86, 0.92), (1.0, 0.6), (0.92, 0.6), (0.92, 0.14)]
    c.paint(polygon(arrow), (20, 110, 40))
    inner = [(0.78 + line, 0.14 + line), (0.78 + line, 0.6 + line), (0.66 + 2 * line, 0.6 + line),
             (0.86, 0.92 - 2 * line), (0.98 - 2 * line, 0.6 + line), (0.92 - line, 0.6 + line),
             (0.92 - line, 0.14 + line)]
    c.paint(polygon(inner), (60, 190, 80))


def icon_other(c, px):
    line = 1.0 / px
    c.paint(polygon([(0.1, 0.3), (0.5, 0.12), (0.9, 0.3), (0.9, 0.78), (0.5, 0.96), (0.1, 0.78)]), (90, 60, 20))
    c.paint(polygon([(0.1 + line, 0.3), (0.5, 0.48), (0.5, 0.96 - line), (0.1 + line, 0.78)]), (200, 150, 80))
    c.paint(polygon([(0.5, 0.48), (0.9 - line, 0.3), (0.9 - line, 0.78), (0.5, 0.96 - line)]), (170, 120, 55))
    c.paint(polygon([(0.1 + line, 0.3), (0.5, 0.12 + line), (0.9 - line, 0.3), (0.5, 0.48)]), (230, 190, 120))
    c.paint(polygon([(0.28, 0.22), (0.68, 0.39), (0.68, 0.47), (0.28, 0.3)]), (245, 235, 210))


# --- file formats -------------------------------------------------------------------


def dib32(c):
    """32-bit BGRA rows bottom-up and the 1-bit AND mask (1 = transparent)."""
    pixels, mask = b'', b''
    stride = ((c.w + 31) // 32) * 4
    for y in range(c.h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(c.w):
            p = c.px[y * c.w + x]
            r, g, b = c.rgb(x, y)
            a = int(round(p[3] * 255))
            pixels += struct.pack('<BBBB', b, g, r, a)
            if a < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    return pixels, mask


def icon_file(canvases, hotspot=None):
    """An .ico (or a .cur with hotspot) of 32-bit images."""
    kind = 2 if hotspot else 1
    head = struct.pack('<HHH', 0, kind, len(canvases))
    entries, blobs = b'', b''
    offset = 6 + 16 * len(canvases)
    for c in canvases:
        pixels, mask = dib32(c)
        info = struct.pack('<IiiHHIIiiII', 40, c.w, c.h * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        blob = info + pixels + mask
        a, b = (hotspot if hotspot else (1, 32))
        entries += struct.pack('<BBBBHHII', c.w % 256, c.h % 256, 0, 0, a, b, len(blob), offset + len(blobs))
        blobs += blob
    return head + entries + blobs


def bmp24(c):
    stride = (c.w * 3 + 3) & ~3
    rows = b''
    for y in range(c.h - 1, -1, -1):
        row = bytearray()
        for x in range(c.w):
            r, g, b = c.rgb(x, y)
            row += bytes((b, g, r))
        rows += bytes(row) + bytes(stride - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, c.w, c.h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + 40 + len(rows), 0, 0, 54) + info + rows


def quantise(frames):
    """One palette of at most 256 colours for all frames, fewest bits dropped."""
    for drop in range(0, 8):
        q = lambda rgb: tuple((v >> drop) << drop for v in rgb)
        colours = {}
        for f in frames:
            for y in range(f.h):
                for x in range(f.w):
                    colours.setdefault(q(f.rgb(x, y)), len(colours))
        if len(colours) <= 256:
            return q, colours
    raise ValueError('too many colours')


def avi(frames, fps):
    """Uncompressed 8-bit AVI, one video stream, every frame a key frame."""
    w, h = frames[0].w, frames[0].h
    q, colours = quantise(frames)
    palette = sorted(colours, key=colours.get)
    palette += [(0, 0, 0)] * (256 - len(palette))
    stride = (w + 3) & ~3
    images = []
    for f in frames:
        data = b''
        for y in range(h - 1, -1, -1):
            row = bytes(colours[q(f.rgb(x, y))] for x in range(w))
            data += row + bytes(stride - w)
        images.append(data)
    size = stride * h

    def chunk(tag, data):
        return tag + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')

    def lst(kind, data):
        return chunk(b'LIST', kind + data)

    avih = struct.pack('<14I', 1000000 // fps, size * fps, 0, 0x10, len(frames), 0, 1, size, w, h, 0, 0, 0, 0)
    strh = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'vids', b'DIB ', 0, 0, 0, 0, 1, fps, 0, len(frames), size,
                       0xFFFFFFFF, 0, 0, 0, w, h)
    strf = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, size, 0, 0, 256, 0)
    strf += b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf)))
    movi_body, index, offset = b'', b'', 4
    for data in images:
        index += struct.pack('<4sIII', b'00db', 0x10, offset, len(data))
        piece = chunk(b'00db', data)
        movi_body += piece
        offset += len(piece)
    body = b'AVI ' + hdrl + lst(b'movi', movi_body) + chunk(b'idx1', index)
    return b'RIFF' + struct.pack('<I', len(body)) + body


# --- pictures ----------------------------------------------------------------------

FONT = {
    'P': ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
    'O': ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
    'W': ['10001', '10001', '10001', '10101', '10101', '10101', '01010'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'D': ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
    'B': ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
    'Y': ['10001', '10001', '01010', '00100', '00100', '00100', '00100'],
    'K': ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
    'M': ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    ' ': ['00000'] * 7,
}


def text(c, s, x, y, colour, bold=False):
    for ch in s:
        for j, row in enumerate(FONT[ch]):
            for i, bit in enumerate(row):
                if bit == '1':
                    for dx in ((0, 1) if bold else (0,)):
                        c.px[(y + j) * c.w + x + i + dx] = list(colour) + [1.0]
        x += 7 if bold else 6


def powered(state):
    """The OEM logo: white is transparent; U up, D down, F focused, X disabled."""
    w, h = 96, 34
    # Edges blend into the grey panel the button stands on; what lies wholly
    # outside the shape is pure white, which the button leaves out.
    c = Canvas(w, h, (192, 192, 192, 1.0))
    shift = 1 if state == 'D' else 0
    edge = {'U': (107, 125, 156), 'D': (60, 80, 120), 'F': (0, 64, 128), 'X': (150, 150, 150)}[state]
    face = {'U': (236, 241, 248), 'D': (214, 224, 238), 'F': (244, 248, 255), 'X': (236, 236, 236)}[state]

    def card(inset, r):
        """A rounded rectangle inset pixels in, with corners of radius r pixels."""
        def inside(u, v):
            x, y = u * w, v * h
            if not (inset <= x <= w - inset and inset <= y <= h - inset):
                return False
            cx = min(max(x, inset + r), w - inset - r)
            cy = min(max(y, inset + r), h - inset - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        return inside
    outer = card(0, 7)
    c.paint(outer, edge, ss=4)
    c.paint(card(2, 5), face, ss=4)
    for y in range(h):
        for x in range(w):
            if not any(outer((x + (i + 0.5) / 4) / w, (y + (j + 0.5) / 4) / h) for i in range(4) for j in range(4)):
                c.px[y * w + x] = [255.0, 255.0, 255.0, 1.0]
    sx, sy, size = (4 + shift) / w, (4 + shift) / h, 26
    em = Canvas(size, size)
    emblem(em, 'normal', size, badge=False)
    for y in range(size):
        for x in range(size):
            p = em.px[y * size + x]
            if p[3] > 0:
                q = c.px[(4 + shift + y) * w + 4 + shift + x]
                for k in range(3):
                    q[k] = p[k] * p[3] + q[k] * (1 - p[3])
    del sx, sy
    ink = (150, 150, 150) if state == 'X' else (0, 64, 128)
    text(c, 'POWERED BY', 33 + shift, 7 + shift, (110, 110, 110) if state == 'X' else (90, 100, 120))
    text(c, 'KEEPMARK', 33 + shift, 19 + shift, ink, bold=True)
    if state == 'X':
        for p in c.px:
            g = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]
            p[0] = p[1] = p[2] = g if g < 250 else 255
    return c


def blend(c, src, ox, oy):
    """Composites canvas src onto c at (ox, oy)."""
    for y in range(src.h):
        for x in range(src.w):
            p = src.px[y * src.w + x]
            if p[3] > 0:
                q = c.px[(oy + y) * c.w + ox + x]
                for k in range(3):
                    q[k] = p[k] * p[3] + q[k] * (1 - p[3])


def launch_picture(w, h):
    """The launch dialog's side picture: a night-to-day gradient, the emblem
    in a halo, and a stack of three platters below (the backups)."""
    c = Canvas(w, h, (0, 0, 0, 1.0))
    aspect = h / w
    cy = 0.3 * aspect  # halo centre in units of the width
    c.paint(lambda u, v: True,
            lambda u, v: mix(mix((20, 44, 96), (120, 150, 196), v ** 0.9),
                             (190, 210, 240), max(0.0, 0.55 - math.hypot(u - 0.5, v * aspect - cy) * 1.4)),
            ss=1)
    size = int(w * 0.74)
    em = Canvas(size, size)
    emblem(em, 'normal', size, badge=False)
    blend(c, em, (w - size) // 2, int(cy * w - size / 2))
    for i in range(3):
        top = 0.64 + i * 0.075
        shape = lambda u, v, t=top: (((u - 0.5) / 0.36) ** 2 + ((v - t) * aspect / 0.09) ** 2) <= 1
        rim = lambda u, v, t=top: (((u - 0.5) / 0.36) ** 2 + ((v - t - 0.012) * aspect / 0.09) ** 2) <= 1
        c.paint(rim, (30, 40, 60), ss=2, box=(0.1, top - 0.05, 0.9, top + 0.07))
        c.paint(shape, lambda u, v: mix((236, 240, 248), (150, 160, 178), (u - 0.14) / 0.72),
                ss=2, box=(0.1, top - 0.05, 0.9, top + 0.07))
        hub = lambda u, v, t=top: (((u - 0.5) / 0.07) ** 2 + ((v - t) * aspect / 0.018) ** 2) <= 1
        c.paint(hub, (60, 66, 80), ss=2, box=(0.4, top - 0.02, 0.6, top + 0.02))
    return c


def panel(w, h, base, spread):
    """A quiet woven texture around the panel colour; it tiles seamlessly."""
    c = Canvas(w, h, (0, 0, 0, 1.0))
    for y in range(h):
        for x in range(w):
            d = spread * (math.sin(2 * math.pi * (x + y) / w) + 0.6 * math.sin(2 * math.pi * (x - y) * 2 / w)) / 1.6
            c.px[y * w + x] = [base[0] + d, base[1] + d, base[2] + d, 1.0]
    return c


def link_cursor():
    """A pointing hand, 32x32, hot spot on the finger tip (9, 1)."""
    c = Canvas(32, 32)
    hand = [(9, 1), (11, 1), (12, 3), (12, 11), (14, 10), (17, 11), (19, 12), (22, 13), (24, 15), (24, 22),
            (21, 27), (11, 27), (4, 19), (4, 16), (6, 15), (8, 17), (8, 3)]
    pts = [((x + 0.5) / 32, (y + 0.5) / 32) for x, y in hand]
    c.paint(polygon(pts), (0, 0, 0), ss=4)
    inner = [((x + 0.5) / 32, (y + 0.5) / 32) for x, y in
             [(9.6, 2.4), (10.6, 2.4), (11, 3.5), (11, 13.5), (14, 11.8), (17, 12.6), (19, 13.6), (22, 14.5),
              (23, 16), (23, 21.6), (20.4, 26), (11.6, 26), (5.4, 18.8), (5.6, 17.2), (6.4, 16.8), (9.5, 20),
              (9.3, 3.2)]]
    c.paint(polygon(inner), (255, 255, 255), ss=4)
    for x in (14.5, 17.5, 20.5):
        c.paint(rect(x / 32, 15.5 / 32, (x + 0.7) / 32, 21 / 32), (120, 120, 120), ss=4)
    return c


def scan_frames():
    """A magnifier sweeping over a disk platter: 8 frames of 40x30."""
    frames = []
    for k in range(8):
        c = Canvas(40, 30)
        c.paint(lambda u, v: ((u - 0.5) / 0.42) ** 2 + ((v - 0.62) / 0.3) ** 2 <= 1, (70, 76, 90))
        c.paint(lambda u, v: ((u - 0.5) / 0.4) ** 2 + ((v - 0.6) / 0.27) ** 2 <= 1,
                lambda u, v: mix((240, 242, 248), (160, 168, 184), u))
        c.paint(lambda u, v: ((u - 0.5) / 0.07) ** 2 + ((v - 0.6) / 0.05) ** 2 <= 1, (60, 66, 80))
        t = 0.5 - 0.5 * math.cos(2 * math.pi * k / 8)
        gx, gy = 0.24 + 0.4 * t, 0.42 + 0.12 * math.sin(2 * math.pi * k / 8)
        handle = stroke([(gx + 0.1, gy + 0.14), (gx + 0.22, gy + 0.34)], 0.09)
        c.paint(handle, (120, 70, 20))
        c.paint(lambda u, v: ((u - gx) / 0.15) ** 2 + ((v - gy) / 0.2) ** 2 <= 1, (30, 50, 90))
        c.paint(lambda u, v: ((u - gx) / 0.115) ** 2 + ((v - gy) / 0.155) ** 2 <= 1, (190, 225, 255, 0.75))
        c.paint(lambda u, v: ((u - gx + 0.04) / 0.04) ** 2 + ((v - gy + 0.06) / 0.05) ** 2 <= 1, (255, 255, 255))
        frames.append(keyed(c))
    return frames


def keyed(c, fringe=(230, 230, 230), key=(255, 0, 255)):
    """Opaque frame for the Animate control: empty pixels take the key colour
    (the top-left pixel, which the control makes transparent), partly
    covered ones blend towards a light neutral that suits both backgrounds."""
    out = Canvas(c.w, c.h)
    for i, p in enumerate(c.px):
        if p[3] < 0.05:
            out.px[i] = list(key) + [1.0]
        else:
            out.px[i] = [p[k] * p[3] + fringe[k] * (1 - p[3]) for k in range(3)] + [1.0]
    return out


def about_frames():
    """The emblem with a glint sweeping across its disk: 12 frames of 48x48."""
    frames = []
    for k in range(12):
        c = Canvas(48, 48)
        emblem(c, 'normal', 48, badge=False)
        a = 2 * math.pi * k / 12
        cx, cy, r = 0.5, 0.47, 0.255 * 0.86
        c.paint(lambda u, v: abs(((math.atan2(v - cy, u - cx) - a + math.pi) % (2 * math.pi)) - math.pi) < 0.35
                and 0.08 ** 2 < (u - cx) ** 2 + (v - cy) ** 2 <= r * r, (255, 255, 255))
        frames.append(keyed(c))
    return frames


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    previews = '--png' in sys.argv[2:]

    def write(name, data):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)

    icons = {
        'tray_normal': lambda c, px: emblem(c, 'normal', px),
        'tray_warning': lambda c, px: emblem(c, 'warning', px),
        'tray_attention': lambda c, px: emblem(c, 'attention', px),
        'drive': icon_drive,
        'product_disc': icon_disc,
        'product_letter': icon_letter,
        'product_backup': icon_backup,
        'product_other': icon_other,
    }
    for name, draw in icons.items():
        sizes = []
        for px in (16, 32):
            c = Canvas(px, px)
            draw(c, px)
            sizes.append(c)
        write(name + '.ico', icon_file(sizes))
    pictures = {
        'panel.bmp': panel(16, 16, (107, 125, 156), 5),
        'panel_low.bmp': panel(8, 8, (51, 102, 153), 0),
        'launch.bmp': launch_picture(120, 292),
        'launch_large.bmp': launch_picture(150, 365),
    }
    for state in 'UDFX':
        pictures['powered_%s.bmp' % state.lower()] = powered(state)
    for name, c in pictures.items():
        write(name, bmp24(c))
    write('link.cur', icon_file([link_cursor()], hotspot=(9, 1)))
    clips = {'scan': scan_frames(), 'about': about_frames()}
    write('scan.avi', avi(clips['scan'], 8))
    write('about.avi', avi(clips['about'], 10))
    if previews:
        for name in pictures:
            subprocess.run(['convert', os.path.join(out, name), os.path.join(out, name[:-4] + '.png')], check=True)
        for name, frames in clips.items():
            files = []
            for i, f in enumerate(frames):
                files.append(os.path.join(out, '%s_%02d.bmp' % (name, i)))
                write(os.path.basename(files[-1]), bmp24(f))
            subprocess.run(['montage'] + files + ['-tile', '%dx1' % len(files), '-geometry', '+2+2',
                                                  os.path.join(out, name + '_frames.png')], check=True)
            for f in files:
                os.remove(f)


if __name__ == '__main__':
    main()
