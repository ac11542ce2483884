#!/usr/bin/python3
"""Draws the interface's images and writes the Qt resource collection that holds them.

    make_resources.py <PixmapEnum.h> <output folder> <folder of the interface fonts> <the fonts' licence, or ->

Every icon of PixmapEnum but the merge operators' (drawn at run time) gets an image of its own under Images/, the
grouping icons one for each icon set
(GroupingIcons/Set3 in colour, GroupingIcons/Set2 in black and white), and the fonts are copied beside them with
their licence, which travels with them.
Also written: GuiResources.qrc, and gui/resources/IconFiles.inc, the table from PixmapEnum value to file that
Icons.cpp compiles. Only the standard library is used: shapes are filled with 4x4 samples a pixel.
"""

import colorsys
import hashlib
import math
import os
import re
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------------------------
# Drawing.

SAMPLES = 4


class Canvas:
    def __init__(self, width, height, samples=SAMPLES):
        self.w, self.h, self.s = width, height, samples
        self.sw, self.sh = width * samples, height * samples
        self.px = [[None] * self.sw for _ in range(self.sh)]

    def _span(self, y, x0, x1, colour):
        row = self.px[y]
        x0, x1 = max(0, x0), min(self.sw, x1)
        for x in range(x0, x1):
            row[x] = blend(row[x], colour)

    def polygon(self, points, colour):
        """Fills the polygon (icon pixels), even-odd rule."""
        s = self.s
        pts = [(x * s, y * s) for x, y in points]
        ys = [p[1] for p in pts]
        y0, y1 = max(0, int(math.floor(min(ys)))), min(self.sh, int(math.ceil(max(ys))))
        n = len(pts)
        for y in range(y0, y1):
            cy = y + 0.5
            xs = []
            for i in range(n):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self._span(y, int(math.ceil(xs[i] - 0.5)), int(math.ceil(xs[i + 1] - 0.5)), colour)

    def rect(self, x, y, w, h, colour, radius=0.0):
        if radius <= 0:
            self.polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], colour)
            return
        pts = []
        for cx, cy, a0 in ((x + w - radius, y + radius, -90), (x + w - radius, y + h - radius, 0),
                           (x + radius, y + h - radius, 90), (x + radius, y + radius, 180)):
            for k in range(7):
                a = math.radians(a0 + k * 15)
                pts.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
        self.polygon(pts, colour)

    def circle(self, cx, cy, r, colour, inner=0.0):
        outer = [(cx + r * math.cos(t), cy + r * math.sin(t)) for t in [i * math.pi / 24 for i in range(48)]]
        if inner <= 0:
            self.polygon(outer, colour)
            return
        # A ring: the outer circle, then the inner one the other way round, as one even-odd polygon.
        hole = [(cx + inner * math.cos(t), cy + inner * math.sin(t)) for t in [i * math.pi / 24 for i in range(48)]]
        self.ring(outer, hole, colour)

    def ring(self, outer, hole, colour):
        s = self.s
        loops = [[(x * s, y * s) for x, y in outer], [(x * s, y * s) for x, y in hole]]
        ys = [p[1] for p in loops[0]]
        y0, y1 = max(0, int(math.floor(min(ys)))), min(self.sh, int(math.ceil(max(ys))))
        for y in range(y0, y1):
            cy = y + 0.5
            xs = []
            for pts in loops:
                n = len(pts)
                for i in range(n):
                    (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                    if (ay <= cy < by) or (by <= cy < ay):
                        xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self._span(y, int(math.ceil(xs[i] - 0.5)), int(math.ceil(xs[i + 1] - 0.5)), colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def polyline(self, points, width, colour):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            self.line(ax, ay, bx, by, width, colour)
        for x, y in points[1:-1]:
            self.circle(x, y, width / 2, colour)

    def text(self, string, cx, cy, height, colour):
        """Draws the string in the block font, centred on (cx, cy), `height` pixels tall."""
        cell = height / 7.0
        width = (len(string) * 6 - 1) * cell
        x = cx - width / 2
        top = cy - height / 2
        for ch in string:
            glyph = FONT.get(ch, FONT['?'])
            for row, bits in enumerate(glyph):
                for col in range(5):
                    if bits & (0x10 >> col):
                        self.rect(x + col * cell, top + row * cell, cell + 0.02, cell + 0.02, colour)
            x += 6 * cell

    def rgba(self):
        """Rows of 8-bit straight RGBA, each pixel the average of its samples."""
        s = self.s
        n = float(s * s)
        rows = []
        for y in range(self.h):
            out = bytearray()
            for x in range(self.w):
                r = g = b = a = 0.0
                for sy in range(y * s, y * s + s):
                    row = self.px[sy]
                    for sx in range(x * s, x * s + s):
                        p = row[sx]
                        if p:
                            r += p[0] * p[3]
                            g += p[1] * p[3]
                            b += p[2] * p[3]
                            a += p[3]
                if a > 0:
                    out += bytes((int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5), int(a / n * 255 + 0.5)))
                else:
                    out += b'\0\0\0\0'
            rows.append(bytes(out))
        return rows


def with_halo(rows, width, height, strength=0.7):
    """Puts a dark rim of one pixel under a light glyph, so that it reads on a light ground as on a dark one."""
    alpha = [[row[4 * x + 3] for x in range(width)] for row in rows]
    out = []
    for y in range(height):
        line = bytearray()
        for x in range(width):
            r, g, b, a = rows[y][4 * x:4 * x + 4]
            near = max(alpha[j][i] for j in range(max(0, y - 1), min(height, y + 2))
                       for i in range(max(0, x - 1), min(width, x + 2)))
            under = near * strength / 255.0
            top = a / 255.0
            total = top + under * (1 - top)
            if total <= 0:
                line += b'\0\0\0\0'
                continue
            mix = lambda v: int((v * top + 20 * under * (1 - top)) / total + 0.5)
            line += bytes((mix(r), mix(g), mix(b), int(total * 255 + 0.5)))
        out.append(bytes(line))
    return out


def blend(under, over):
    """`over` (r, g, b in 0-255, alpha 0-1) over `under`."""
    if under is None or over[3] >= 1.0:
        return over
    a = over[3] + under[3] * (1 - over[3])
    if a <= 0:
        return None
    mix = lambda i: (over[i] * over[3] + under[i] * under[3] * (1 - over[3])) / a
    return (mix(0), mix(1), mix(2), a)


def write_png(path, width, height, rows):
    raw = b''.join(b'\0' + row for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    write_if_changed(path, b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
                     chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write_if_changed(path, data):
    """Leaves a file that already holds `data` untouched, so that a new configuration rebuilds nothing."""
    if isinstance(data, str):
        data = data.encode()
    if os.path.exists(path):
        with open(path, 'rb') as f:
            if f.read() == data:
                return
    with open(path, 'wb') as f:
        f.write(data)


# A block font, 5 columns by 7 rows, one number a row.
FONT = {
    'A': (14, 17, 17, 31, 17, 17, 17), 'B': (30, 17, 17, 30, 17, 17, 30), 'C': (14, 17, 16, 16, 16, 17, 14),
    'D': (30, 17, 17, 17, 17, 17, 30), 'E': (31, 16, 16, 30, 16, 16, 31), 'F': (31, 16, 16, 30, 16, 16, 16),
    'G': (14, 17, 16, 23, 17, 17, 15), 'H': (17, 17, 17, 31, 17, 17, 17), 'I': (14, 4, 4, 4, 4, 4, 14),
    'J': (7, 2, 2, 2, 2, 18, 12), 'K': (17, 18, 20, 24, 20, 18, 17), 'L': (16, 16, 16, 16, 16, 16, 31),
    'M': (17, 27, 21, 21, 17, 17, 17), 'N': (17, 25, 21, 19, 17, 17, 17), 'O': (14, 17, 17, 17, 17, 17, 14),
    'P': (30, 17, 17, 30, 16, 16, 16), 'Q': (14, 17, 17, 17, 21, 18, 13), 'R': (30, 17, 17, 30, 20, 18, 17),
    'S': (15, 16, 16, 14, 1, 1, 30), 'T': (31, 4, 4, 4, 4, 4, 4), 'U': (17, 17, 17, 17, 17, 17, 14),
    'V': (17, 17, 17, 17, 17, 10, 4), 'W': (17, 17, 17, 21, 21, 21, 10), 'X': (17, 17, 10, 4, 10, 17, 17),
    'Y': (17, 17, 10, 4, 4, 4, 4), 'Z': (31, 1, 2, 4, 8, 16, 31),
    '0': (14, 17, 19, 21, 25, 17, 14), '1': (4, 12, 4, 4, 4, 4, 14), '2': (14, 17, 1, 2, 4, 8, 31),
    '3': (31, 2, 4, 2, 1, 17, 14), '4': (2, 6, 10, 18, 31, 2, 2), '5': (31, 16, 30, 1, 1, 17, 14),
    '6': (6, 8, 16, 30, 17, 17, 14), '7': (31, 1, 2, 4, 8, 8, 8), '8': (14, 17, 17, 14, 17, 17, 14),
    '9': (14, 17, 17, 15, 1, 2, 12), '+': (0, 4, 4, 31, 4, 4, 0), '-': (0, 0, 0, 31, 0, 0, 0),
    '/': (1, 1, 2, 4, 8, 16, 16), '.': (0, 0, 0, 0, 0, 12, 12), '?': (14, 17, 1, 2, 4, 0, 4),
    '%': (24, 25, 2, 4, 8, 19, 3), 'x': (0, 0, 17, 10, 4, 10, 17),
}

# ---------------------------------------------------------------------------------------------------------------
# Colours.

LIGHT = (222, 222, 222, 1.0)
DIM = (120, 120, 120, 1.0)
DARK = (40, 40, 40, 1.0)
ORANGE = (243, 149, 0, 1.0)
BLUE = (74, 144, 226, 1.0)
WHITE = (255, 255, 255, 1.0)


def hue_colour(name, saturation=0.55, value=0.78):
    h = int(hashlib.md5(name.encode()).hexdigest()[:4], 16) / 65535.0
    r, g, b = colorsys.hsv_to_rgb(h, saturation, value)
    return (int(r * 255), int(g * 255), int(b * 255), 1.0)


def alpha(colour, a):
    return (colour[0], colour[1], colour[2], a)


OFF_WORDS = ('DISABLED', 'OFF', 'UNCHECKED', 'UNVISIBLE', 'UNLOCKED', 'DEACTIVATED', 'UNINVERTED', 'GRAYSCALE')
STATE_WORDS = OFF_WORDS + ('ENABLED', 'ON', 'CHECKED', 'VISIBLE', 'LOCKED', 'ACTIVATED', 'INVERTED')
SKIP_WORDS = STATE_WORDS + ('WIDGET', 'VIEWER', 'PLAYER', 'ROTOPAINT', 'SCRIPT', 'TAB', 'THE', 'TO')


def is_off(words):
    return any(w in OFF_WORDS for w in words)


def abbreviation(words):
    kept = [w for w in words if w not in SKIP_WORDS] or words
    if len(kept) == 1:
        return kept[0][:3]
    return ''.join(w[0] for w in kept[:3])


# ---------------------------------------------------------------------------------------------------------------
# The icons.

def tri_right(c, x, y, w, h, col):
    c.polygon([(x, y), (x + w, y + h / 2), (x, y + h)], col)


def tri_left(c, x, y, w, h, col):
    c.polygon([(x + w, y), (x, y + h / 2), (x + w, y + h)], col)


def diamond(c, cx, cy, r, col):
    c.polygon([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], col)


def draw_player(c, words):
    col = DIM if is_off(words) else LIGHT
    name = '_'.join(w for w in words if w not in STATE_WORDS)
    if name == 'PREVIOUS':
        c.rect(7, 8, 3, 16, col); tri_left(c, 11, 8, 13, 16, col)
    elif name == 'FIRST_FRAME':
        c.rect(5, 8, 3, 16, col); tri_left(c, 8, 8, 10, 16, col); tri_left(c, 17, 8, 10, 16, col)
    elif name == 'NEXT':
        tri_right(c, 8, 8, 13, 16, col); c.rect(22, 8, 3, 16, col)
    elif name == 'LAST_FRAME':
        tri_right(c, 5, 8, 10, 16, col); tri_right(c, 14, 8, 10, 16, col); c.rect(24, 8, 3, 16, col)
    elif name == 'NEXT_INCR':
        tri_right(c, 4, 8, 12, 16, col); c.text('+', 23, 16, 12, ORANGE)
    elif name == 'PREVIOUS_INCR':
        c.text('-', 9, 16, 12, ORANGE); tri_left(c, 16, 8, 12, 16, col)
    elif name == 'NEXT_KEY':
        tri_right(c, 4, 8, 12, 16, col); diamond(c, 23, 16, 6, ORANGE)
    elif name == 'PREVIOUS_KEY':
        diamond(c, 9, 16, 6, ORANGE); tri_left(c, 16, 8, 12, 16, col)
    elif name == 'REWIND':
        tri_left(c, 8, 7, 16, 18, col)
    elif name == 'PLAY':
        tri_right(c, 9, 7, 16, 18, col)
    elif name == 'STOP':
        c.rect(9, 9, 14, 14, col, 1.5)
    elif name == 'PAUSE':
        c.rect(9, 8, 5, 16, col); c.rect(18, 8, 5, 16, col)
    elif name == 'LOOP_MODE':
        c.circle(16, 16, 10, col, 7); tri_right(c, 22, 4, 6, 8, col)
    elif name == 'BOUNCE':
        c.line(9, 16, 23, 16, 3, col); tri_left(c, 3, 10, 7, 12, col); tri_right(c, 22, 10, 7, 12, col)
    elif name == 'PLAY_ONCE':
        c.line(5, 16, 20, 16, 3, col); tri_right(c, 19, 10, 7, 12, col); c.rect(26, 8, 3, 16, col)
    elif name == 'TIMELINE_IN':
        c.rect(10, 6, 3, 20, col); c.rect(10, 6, 10, 3, col); c.rect(10, 23, 10, 3, col)
    elif name == 'TIMELINE_OUT':
        c.rect(19, 6, 3, 20, col); c.rect(12, 6, 10, 3, col); c.rect(12, 23, 10, 3, col)
    else:
        return False
    return True


def arc(cx, cy, r, a0, a1, steps=16):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def draw_pictogram(c, name):
    """The widgets' small buttons as pictures, which still read at 14 pixels. False for other names."""
    col = DIM if is_off(name.split('_')) else LIGHT
    if name in ('CLOSE_WIDGET', 'CLOSE_PANEL'):
        c.line(8, 8, 24, 24, 3.5, col); c.line(24, 8, 8, 24, 3.5, col)
    elif name == 'MAXIMIZE_WIDGET':
        c.rect(6, 6, 20, 20, col); c.rect(9, 11, 14, 12, DARK)
    elif name == 'MINIMIZE_WIDGET':
        c.rect(6, 21, 20, 4, col)
    elif name == 'HELP_WIDGET':
        c.circle(16, 16, 13, BLUE); c.text('?', 16, 16, 16, WHITE)
    elif name == 'TAB_WIDGET_LAYOUT_BUTTON':
        for y in (8, 15, 22):
            c.rect(6, y, 20, 3.5, col)
    elif name == 'TAB_WIDGET_LAYOUT_BUTTON_ANCHOR':
        for y in (8, 15, 22):
            c.rect(6, y, 20, 3.5, col)
        c.circle(24, 24, 6, ORANGE)
    elif name == 'TAB_WIDGET_SPLIT_HORIZONTALLY':
        c.rect(4, 6, 11, 20, col); c.rect(17, 6, 11, 20, col)
    elif name == 'TAB_WIDGET_SPLIT_VERTICALLY':
        c.rect(6, 4, 20, 11, col); c.rect(6, 17, 20, 11, col)
    elif name in ('UNDO', 'UNDO_GRAYSCALE', 'REDO', 'REDO_GRAYSCALE'):
        col = DIM if name.endswith('GRAYSCALE') else LIGHT
        flip = (lambda p: (32 - p[0], p[1])) if name.startswith('REDO') else (lambda p: p)
        c.polyline([flip(p) for p in arc(17, 18, 8, -90, 150)], 3.5, col)
        c.polygon([flip(p) for p in [(17, 4), (17, 16), (9, 10)]], col)
    elif name == 'GROUPBOX_FOLDED':
        tri_right(c, 10, 8, 12, 16, col)
    elif name == 'GROUPBOX_UNFOLDED':
        c.polygon([(8, 10), (24, 10), (16, 22)], col)
    elif name in ('ADD_KEYFRAME', 'REMOVE_KEYFRAME'):
        diamond(c, 13, 16, 9, ORANGE)
        c.text('+' if name.startswith('ADD') else '-', 25, 9, 10, col)
    elif name in ('VISIBLE', 'UNVISIBLE'):
        c.polygon(arc(16, 22.56, 14.56, -153.2, -26.8) + arc(16, 9.44, 14.56, 26.8, 153.2), col)
        c.circle(16, 16, 4.5, DARK)
        c.circle(16, 16, 2, col)
        if name == 'UNVISIBLE':
            c.line(5, 27, 27, 5, 3, (230, 60, 50, 1.0))
    elif name in ('LOCKED', 'UNLOCKED'):
        c.rect(7, 15, 18, 13, col, 2)
        shackle = arc(16, 13, 6, 180, 360) if name == 'LOCKED' else arc(22, 11, 6, 180, 360)
        c.polyline(shackle, 3, col)
        c.circle(16, 21, 2, DARK)
    elif name == 'OPEN_FILE':
        c.polygon([(4, 9), (12, 9), (14, 12), (28, 12), (28, 26), (4, 26)], ORANGE)
    elif name == 'SETTINGS':
        for k in range(8):
            a = math.radians(k * 45)
            c.line(16, 16, 16 + 13 * math.cos(a), 16 + 13 * math.sin(a), 5, col)
        c.circle(16, 16, 9, col, 4)
    elif name in ('VIEWER_REFRESH', 'VIEWER_REFRESH_ACTIVE'):
        col = ORANGE if name.endswith('ACTIVE') else LIGHT
        c.polyline(arc(16, 16, 9, -60, 240), 3.5, col)
        c.polygon([(20, 3), (27, 10), (18, 13)], col)
    elif name == 'ENTER_GROUP':
        c.rect(13, 5, 15, 22, col, 2); c.rect(16, 8, 9, 16, DARK)
        c.line(3, 16, 18, 16, 3.5, ORANGE); tri_right(c, 16, 10, 7, 12, ORANGE)
    elif name == 'VIEWER_CENTER':
        c.circle(16, 16, 11, col, 8.5); c.line(16, 2, 16, 30, 2.5, col); c.line(2, 16, 30, 16, 2.5, col)
    else:
        return False
    return True


# ---------------------------------------------------------------------------------------------------------------
# Tool bar and panel buttons: the viewer, the parameter panels, roto and paint, tracking, the script editor.

RED = (230, 60, 50, 1.0)
GREEN = (90, 190, 90, 1.0)


def frame(c, x, y, w, h, t, col):
    """The outline of a rectangle, `t` pixels thick, inside (x, y, w, h)."""
    c.rect(x, y, w, t, col); c.rect(x, y + h - t, w, t, col)
    c.rect(x, y + t, t, h - 2 * t, col); c.rect(x + w - t, y + t, t, h - 2 * t, col)


def dashed_frame(c, x, y, w, h, t, dash, col):
    for edge in ((x, y, x + w, y), (x, y + h - t, x + w, y + h - t)):
        k = edge[0]
        while k < edge[2]:
            c.rect(k, edge[1], min(dash, edge[2] - k), t, col); k += 2 * dash
    for edge in ((x, y), (x + w - t, y)):
        k = y + 2 * dash
        while k < y + h - t:
            c.rect(edge[0], k, t, min(dash, y + h - t - k), col); k += 2 * dash


def arrow(c, x0, y0, x1, y1, width, head, col):
    """A straight arrow from (x0, y0) to its tip at (x1, y1)."""
    length = math.hypot(x1 - x0, y1 - y0) or 1.0
    ux, uy = (x1 - x0) / length, (y1 - y0) / length
    bx, by = x1 - ux * head, y1 - uy * head
    c.line(x0, y0, bx + ux * 0.5, by + uy * 0.5, width, col)
    c.polygon([(x1, y1), (bx - uy * head * 0.7, by + ux * head * 0.7), (bx + uy * head * 0.7, by - ux * head * 0.7)], col)


def round_arrow(c, cx, cy, r, a0, a1, width, col):
    """An arc from angle a0 to a1 (degrees, clockwise on screen) with its head at a1."""
    pts = arc(cx, cy, r, a0, a1)
    c.polyline(pts[:-2], width, col)
    t = math.radians(a1)
    tx, ty = -math.sin(t), math.cos(t)
    if a1 < a0:
        tx, ty = -tx, -ty
    px, py = cx + r * math.cos(t), cy + r * math.sin(t)
    h = width * 1.5
    c.polygon([(px + tx * h * 1.2, py + ty * h * 1.2), (px - tx * h * 0.6 + math.cos(t) * h, py - ty * h * 0.6 + math.sin(t) * h),
               (px - tx * h * 0.6 - math.cos(t) * h, py - ty * h * 0.6 - math.sin(t) * h)], col)


def sign(c, cx, cy, plus, col):
    c.rect(cx - 4.5, cy - 1.25, 9, 2.5, col)
    if plus:
        c.rect(cx - 1.25, cy - 4.5, 2.5, 9, col)


def slash(c):
    c.line(5, 27, 27, 5, 3, RED)


def crosshair(c, cx, cy, r, col):
    c.circle(cx, cy, r, col, r - 2.2)
    c.rect(cx - 1, cy - r - 3, 2, 6, col); c.rect(cx - 1, cy + r - 3, 2, 6, col)
    c.rect(cx - r - 3, cy - 1, 6, 2, col); c.rect(cx + r - 3, cy - 1, 6, 2, col)


def trash(c, x, col):
    """A bin 14 pixels wide from x."""
    c.rect(x, 8, 14, 2.5, col); c.rect(x + 4.5, 5.5, 5, 2.5, col)
    c.polygon([(x + 1, 12), (x + 13, 12), (x + 12, 27), (x + 2, 27)], col)
    for k in (4.5, 8.5):
        c.rect(x + k, 14, 1.2, 10.5, DARK)


def folder(c, x, y, w, h, col):
    c.polygon([(x, y), (x + w * 0.35, y), (x + w * 0.45, y + 3), (x + w, y + 3), (x + w, y + h), (x, y + h)], col)


def pointer(c, x, y, col):
    """A small mouse pointer with its tip at (x, y)."""
    c.polygon([(x, y), (x, y + 14), (x + 3.5, y + 10.5), (x + 6, y + 15.5), (x + 8, y + 14.5), (x + 5.5, y + 9.5),
               (x + 10, y + 9.5)], col)


def bezier(p0, p1, p2, p3, steps=16):
    out = []
    for i in range(steps + 1):
        t = i / float(steps)
        u = 1 - t
        out.append(tuple(u ** 3 * a + 3 * u * u * t * b + 3 * u * t * t * d + t ** 3 * e
                         for a, b, d, e in zip(p0, p1, p2, p3)))
    return out


def point(c, x, y, col):
    c.rect(x - 2.5, y - 2.5, 5, 5, col)


def brush(c, col, tip):
    """A paint brush lying from the upper right to its tip at the lower left."""
    c.line(27, 5, 16, 16, 3, col)
    c.polygon([(14, 13), (19, 18), (12, 25), (5, 27), (7, 20)], tip)


def key(c, cx, cy, r, col):
    diamond(c, cx, cy, r, col)


def draw_tool(c, name):
    """The buttons of the viewer, panels, roto and paint, tracking and the script editor. False for other names."""
    words = name.split('_')
    off = is_off(words)
    col = DIM if off else LIGHT
    accent = DIM if off else ORANGE
    base = '_'.join(w for w in words if w not in STATE_WORDS)
    if base in ('HIDE_UNMODIFIED', 'UNHIDE_UNMODIFIED'):
        # A funnel: only the modified parameters pass.
        c.polygon([(4, 5), (28, 5), (19, 16), (19, 27), (13, 23), (13, 16)], col)
        if base == 'UNHIDE_UNMODIFIED':
            slash(c)
    elif base == 'RESTORE_DEFAULTS':
        round_arrow(c, 16, 17, 9, 300, -20, 3.5, col)
        c.circle(16, 17, 3, accent)
    elif base == 'VIEWER_CLIP_TO_PROJECT':
        frame(c, 8, 8, 16, 16, 2.5, accent)
        c.rect(3, 8, 5, 2.5, col); c.rect(8, 3, 2.5, 5, col)
        c.rect(24, 21.5, 5, 2.5, col); c.rect(21.5, 24, 2.5, 5, col)
    elif base == 'VIEWER_FULL_FRAME':
        for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
            x, y = 16 - sx * 12, 16 - sy * 12
            c.rect(min(x, x + sx * 8), min(y, y + sy * 2.5), 8, 2.5, col)
            c.rect(min(x, x + sx * 2.5), min(y, y + sy * 8), 2.5, 8, col)
        c.rect(11, 11, 10, 10, accent)
    elif base == 'VIEWER_ROI':
        dashed_frame(c, 4, 6, 24, 20, 2.5, 4, accent)
        c.rect(11, 12, 10, 8, col)
    elif base == 'VIEWER_RENDER_SCALE':
        frame(c, 3, 5, 26, 22, 2, col)
        c.rect(6, 8, 11, 9, ORANGE if 'CHECKED' in words else col)
    elif base == 'VIEWER_AUTOCONTRAST':
        c.circle(16, 16, 12, col, 9.5)
        c.polygon(arc(16, 16, 9.6, 90, 270), col)
        c.polygon([(26, 3), (29, 3), (29, 9), (26, 9)], accent); c.rect(24.5, 4.5, 6, 3, accent)
    elif base == 'COLORWHEEL':
        for k in range(12):
            r, g, b = colorsys.hsv_to_rgb(k / 12.0, 0.85, 0.95)
            c.polygon([(16, 16)] + arc(16, 16, 13, k * 30 - 90, k * 30 - 60, 4), (int(r * 255), int(g * 255), int(b * 255), 1.0))
        c.circle(16, 16, 4.5, WHITE)
    elif base == 'OVERLAY':
        # The colour the shape's outline is drawn with in the viewer.
        c.circle(16, 16, 11, col, 7.5)
        c.circle(16, 16, 5, ORANGE)
    elif base == 'ROTO_MERGE':
        c.circle(12, 16, 9, alpha(ORANGE, 0.85)); c.circle(20, 16, 9, alpha(BLUE, 0.75))
    elif base == 'OPEN_EFFECTS_GROUPING':
        hexagon = [(16 + 12 * math.cos(math.radians(30 + 60 * k)), 16 + 12 * math.sin(math.radians(30 + 60 * k)))
                   for k in range(6)]
        inner = [(16 + 6 * math.cos(math.radians(30 + 60 * k)), 16 + 6 * math.sin(math.radians(30 + 60 * k)))
                 for k in range(6)]
        c.ring(hexagon, inner, BLUE)
    elif base in ('READ_IMAGE', 'WRITE_IMAGE'):
        c.rect(3, 9, 22, 18, col, 1.5)
        c.polygon([(5, 25), (11, 16), (15, 21), (18, 18), (23, 25)], DARK)
        c.circle(19, 13, 2, DARK)
        if base == 'READ_IMAGE':
            arrow(c, 25, 2, 25, 14, 3, 4.5, ORANGE)
        else:
            arrow(c, 24, 14, 24, 1.5, 3, 4.5, ORANGE)
    elif base in ('COMBOBOX', 'COMBOBOX_PRESSED'):
        c.rect(3, 8, 26, 16, (90, 90, 90, 1.0) if 'PRESSED' in words else (60, 60, 60, 1.0), 3)
        c.polygon([(17, 13), (25, 13), (21, 19)], LIGHT)
        c.rect(6, 14.5, 8, 2.5, LIGHT)
    elif base in ('INVERTED', 'UNINVERTED') or name in ('INVERTED', 'UNINVERTED'):
        c.circle(16, 16, 12, col, 10)
        if name == 'INVERTED':
            c.polygon(arc(16, 16, 10.1, -90, 90), col)
        else:
            c.polygon(arc(16, 16, 10.1, 90, 270), col)
    elif base == 'LAYER':
        for k, shade in ((0, DIM), (5, col), (10, ORANGE)):
            c.polygon([(16, 4 + k), (28, 10 + k), (16, 16 + k), (4, 10 + k)], shade)
    elif base in ('BEZIER', 'BEZIER_32', 'ROTO_NODE_ICON'):
        c.polyline(bezier((4, 26), (6, 6), (26, 26), (28, 6)), 2.5, col)
        c.line(6, 6, 4, 26, 1.2, BLUE); c.line(26, 26, 28, 6, 1.2, BLUE)
        point(c, 4, 26, ORANGE); point(c, 28, 6, ORANGE)
        c.circle(6, 6, 2.2, BLUE); c.circle(26, 26, 2.2, BLUE)
    elif base == 'PENCIL':
        c.polygon([(24, 3), (29, 8), (11, 26), (6, 21)], col)
        c.polygon([(6, 21), (11, 26), (3, 29)], ORANGE)
        c.polygon([(24, 3), (29, 8), (27, 10), (22, 5)], (230, 120, 120, 1.0))
    elif base == 'CURVE':
        c.polyline(bezier((3, 24), (12, 2), (20, 30), (29, 8)), 3, col)
    elif base == 'ELLIPSE':
        outer = [(16 + 13 * math.cos(t), 16 + 9 * math.sin(t)) for t in [i * math.pi / 24 for i in range(48)]]
        hole = [(16 + 10.5 * math.cos(t), 16 + 6.5 * math.sin(t)) for t in [i * math.pi / 24 for i in range(48)]]
        c.ring(outer, hole, col)
    elif base == 'RECTANGLE':
        frame(c, 4, 7, 24, 18, 2.5, col)
    elif base in ('ADD_POINTS', 'REMOVE_POINTS'):
        c.polyline(bezier((3, 26), (8, 10), (16, 10), (22, 22)), 2.5, col)
        point(c, 3, 26, col); point(c, 22, 22, col); point(c, 11, 14, ORANGE)
        sign(c, 25, 7, base == 'ADD_POINTS', ORANGE if base == 'ADD_POINTS' else RED)
    elif base == 'CUSP_POINTS':
        c.polyline([(4, 25), (16, 8), (28, 25)], 2.5, col)
        point(c, 16, 8, ORANGE)
    elif base == 'SMOOTH_POINTS':
        c.polyline(arc(16, 24, 12, 180, 360), 2.5, col)
        c.line(4, 12, 28, 12, 1.2, BLUE); c.circle(4, 12, 2, BLUE); c.circle(28, 12, 2, BLUE)
        point(c, 16, 12, ORANGE)
    elif base == 'REMOVE_FEATHER':
        c.polyline(arc(16, 28, 12, 200, 340), 2.5, col)
        for k in range(5):
            c.polyline(arc(16, 28, 19, 200 + k * 30, 214 + k * 30, 3), 1.8, DIM)
        sign(c, 25, 25, False, RED)
    elif base == 'OPEN_CLOSE_CURVE':
        c.polyline(arc(16, 16, 10, 40, 320), 2.5, col)
        point(c, 16 + 10 * math.cos(math.radians(40)), 16 + 10 * math.sin(math.radians(40)), ORANGE)
        point(c, 16 + 10 * math.cos(math.radians(320)), 16 + 10 * math.sin(math.radians(320)), ORANGE)
    elif base in ('SELECT_ALL', 'SELECT_POINTS', 'SELECT_FEATHER', 'SELECT_CURVES'):
        if base == 'SELECT_ALL':
            dashed_frame(c, 3, 3, 26, 20, 2, 3, col)
        elif base == 'SELECT_POINTS':
            for x, y in ((6, 6), (26, 6), (26, 18), (6, 18)):
                point(c, x, y, col)
        elif base == 'SELECT_FEATHER':
            for k in range(5):
                c.polyline(arc(16, 26, 15, 200 + k * 30, 214 + k * 30, 3), 2, col)
        else:
            c.polyline(bezier((3, 20), (8, 0), (22, 26), (29, 6)), 2.5, col)
        pointer(c, 13, 12, ORANGE)
    elif base == 'AUTO_KEYING':
        key(c, 13, 18, 10, accent)
        c.circle(24, 8, 5, RED if not off else DIM)
    elif base == 'STICKY_SELECTION':
        # A pin.
        c.polygon([(11, 4), (21, 4), (19, 7), (19, 15), (23, 19), (9, 19), (13, 15), (13, 7)], accent)
        c.line(16, 19, 16, 29, 2, col)
    elif base == 'FEATHER_LINK':
        c.circle(11, 16, 7, col, 4.5); c.circle(21, 16, 7, accent, 4.5)
        if off:
            slash(c)
    elif base == 'FEATHER':
        c.polyline(arc(16, 30, 12, 200, 340), 2.5, col)
        for k in range(5):
            c.polyline(arc(16, 30, 20, 200 + k * 30, 214 + k * 30, 3), 2, ORANGE)
        if 'UNVISIBLE' in words:
            slash(c)
    elif base == 'RIPPLE_EDIT':
        c.circle(8, 16, 3.5, accent)
        for r in (8, 13, 18):
            c.polyline(arc(8, 16, r, -45, 45, 8), 2.5, col)
    elif base == 'ROTOPAINT_SOLID':
        brush(c, col, ORANGE)
    elif base == 'ROTOPAINT_ERASER':
        c.polygon([(18, 4), (28, 14), (15, 27), (5, 17)], col)
        c.polygon([(5, 17), (11, 11), (21, 21), (15, 27)], (230, 130, 140, 1.0))
        c.rect(14, 26, 14, 2, DIM)
    elif base == 'ROTOPAINT_CLONE':
        # A rubber stamp.
        c.circle(16, 8, 5, col); c.rect(13.5, 11, 5, 7, col)
        c.rect(5, 18, 22, 5, col, 1.5); c.rect(5, 25, 22, 3, ORANGE)
    elif base == 'ROTOPAINT_REVEAL':
        c.rect(4, 4, 24, 24, DIM, 2)
        c.polygon([(4, 28), (4, 16), (16, 4), (28, 4), (28, 8), (8, 28)], ORANGE)
        c.polygon([(12, 28), (28, 12), (28, 28)], col)
    elif base == 'ROTOPAINT_BLUR':
        # A drop.
        c.polygon(arc(16, 19, 9, -30, 210) + [(16, 3)], col)
        c.circle(13, 20, 2.5, alpha(DARK, 0.6))
    elif base == 'ROTOPAINT_SHARPEN':
        c.polygon([(16, 3), (27, 27), (5, 27)], col)
        c.polygon([(16, 9), (22, 23), (10, 23)], DARK)
        c.polygon([(16, 14), (19, 21), (13, 21)], col)
    elif base == 'ROTOPAINT_SMEAR':
        c.polygon([(4, 24), (20, 8), (27, 10), (28, 17), (12, 27)], alpha(col, 0.5))
        c.circle(23, 13, 5.5, col)
    elif base == 'ROTOPAINT_DODGE':
        c.circle(18, 11, 8, col); c.line(12, 17, 4, 28, 3, col)
    elif base == 'ROTOPAINT_BURN':
        c.polygon([(4, 4), (4, 20), (13, 20), (13, 28), (19, 28), (19, 20), (28, 20), (28, 4)], col)
        c.circle(16, 12, 3.5, DARK)
    elif base == 'ROTOPAINT_BUILDUP':
        for k, r in enumerate((2.5, 3.5, 4.5, 5.5)):
            c.circle(5 + k * 7.5, 24 - k * 5, r, accent if k == 3 else col)
    elif base == 'ROTOPAINT_PRESSURE':
        # A stroke that widens as the pen is pressed harder.
        centre = [(4 + 21 * t / 20.0, 21 - 9 * math.sin(math.pi * t / 20.0)) for t in range(21)]
        half = [0.6 + 4.4 * t / 20.0 for t in range(21)]
        c.polygon([(x, y - w) for (x, y), w in zip(centre, half)] +
                  [(x, y + w) for (x, y), w in reversed(list(zip(centre, half)))], col)
        c.circle(centre[-1][0], centre[-1][1], half[-1], col)
        c.rect(22, 4, 7, 2.5, accent); c.rect(22, 8, 5, 2.5, accent)
    elif base in ('BOLD', 'ITALIC'):
        colour = LIGHT if 'CHECKED' in words else DIM
        if base == 'BOLD':
            c.text('B', 15, 16, 21, colour); c.text('B', 17, 16, 21, colour)
        else:
            c.polygon([(14, 5), (24, 5), (23.3, 8), (20.6, 8), (16.6, 24), (19.3, 24), (18.6, 27), (8.6, 27),
                       (9.3, 24), (12, 24), (16, 8), (13.3, 8)], colour)
    elif base in ('CLEAR_ALL_ANIMATION', 'CLEAR_BACKWARD_ANIMATION', 'CLEAR_FORWARD_ANIMATION', 'SCRIPT_CLEAR_OUTPUT'):
        if base == 'SCRIPT_CLEAR_OUTPUT':
            # The output area, cleared.
            frame(c, 2, 3, 20, 19, 2, col)
            for y in (7, 11, 15):
                c.rect(5, y, 12, 2, DIM)
            c.rect(15, 8, 16, 22, DARK, 2)
            c.rect(16, 11, 14, 2.2, col); c.rect(20, 9, 6, 2.2, col)
            c.polygon([(17, 14.5), (29, 14.5), (28, 28), (18, 28)], col)
        elif base == 'CLEAR_BACKWARD_ANIMATION':
            trash(c, 16, col); tri_left(c, 2, 10, 10, 14, ORANGE)
        elif base == 'CLEAR_FORWARD_ANIMATION':
            trash(c, 2, col); tri_right(c, 20, 10, 10, 14, ORANGE)
        else:
            trash(c, 9, col)
    elif base == 'UPDATE_VIEWER':
        c.rect(3, 6, 26, 18, col, 2); c.rect(5.5, 8.5, 21, 13, DARK)
        c.rect(12, 24, 8, 4, col)
        if off:
            c.rect(12, 11, 3, 8, col); c.rect(17, 11, 3, 8, col)
        else:
            tri_right(c, 13, 10, 8, 10, ORANGE)
    elif base in ('ADD_TRACK', 'TRACKER'):
        crosshair(c, 14, 16 if base == 'TRACKER' else 18, 8, col)
        if base == 'ADD_TRACK':
            sign(c, 25, 6, True, ORANGE)
        else:
            c.circle(14, 16, 2, ORANGE)
    elif base in ('ADD_USER_KEY', 'REMOVE_USER_KEY'):
        key(c, 13, 17, 9, BLUE)
        sign(c, 25, 7, base.startswith('ADD'), ORANGE if base.startswith('ADD') else RED)
    elif base in ('SHOW_TRACK_ERROR', 'HIDE_TRACK_ERROR'):
        for k, h in enumerate((8, 16, 11, 20)):
            c.rect(4 + k * 6.5, 27 - h, 4.5, h, (GREEN, ORANGE, GREEN, RED)[k] if base.startswith('SHOW') else DIM)
        if base.startswith('HIDE'):
            slash(c)
    elif base == 'RESET_TRACK_OFFSET':
        crosshair(c, 18, 18, 7, col)
        arrow(c, 12, 12, 3, 3, 2.5, 5, ORANGE)
    elif base == 'CREATE_USER_KEY_MOVE':
        key(c, 11, 20, 8, BLUE if not off else DIM)
        for dx, dy in ((1, 0), (0, -1)):
            arrow(c, 22, 10, 22 + dx * 8, 10 + dy * 8, 2, 3.5, col)
        arrow(c, 22, 10, 14, 10, 2, 3.5, col); arrow(c, 22, 10, 22, 18, 2, 3.5, col)
    elif base == 'RESET_USER_KEYS':
        key(c, 16, 17, 7, BLUE)
        round_arrow(c, 16, 17, 12, 300, 20, 2.5, col)
    elif base == 'CENTER_VIEWER_TRACK':
        frame(c, 2, 4, 28, 24, 2, col)
        crosshair(c, 16, 16, 5, ORANGE)
    elif base in ('TRACK_BACKWARD', 'TRACK_FORWARD', 'TRACK_PREVIOUS', 'TRACK_NEXT'):
        forward = base in ('TRACK_FORWARD', 'TRACK_NEXT')
        shape = tri_right if forward else tri_left
        if base in ('TRACK_PREVIOUS', 'TRACK_NEXT'):
            shape(c, 11 if forward else 8, 8, 13, 16, col)
            c.rect(25 if forward else 4, 8, 3, 16, col)
        else:
            shape(c, 13 if forward else 6, 6, 13, 20, col)
        crosshair(c, 7 if forward else 25, 7, 3.5, ORANGE if not off else DIM)
    elif base == 'TRACK_RANGE':
        c.rect(3, 7, 2.5, 18, col); c.rect(26.5, 7, 2.5, 18, col)
        arrow(c, 7, 16, 25, 16, 2.5, 5, ORANGE)
    elif base in ('TRACK_ALL_KEYS', 'TRACK_CURRENT_KEY'):
        keys = (7, 16, 25) if base == 'TRACK_ALL_KEYS' else (16,)
        for x in keys:
            key(c, x, 21, 4.5 if len(keys) > 1 else 6, BLUE)
        arrow(c, 4, 8, 28, 8, 2.5, 5, col)
    elif base in ('NEXT_USER_KEY', 'PREV_USER_KEY'):
        if base == 'NEXT_USER_KEY':
            tri_right(c, 4, 8, 12, 16, col); key(c, 23, 16, 6, BLUE)
        else:
            key(c, 9, 16, 6, BLUE); tri_left(c, 16, 8, 12, 16, col)
    elif base == 'FREEZE':
        colour = (140, 200, 255, 1.0) if not off else DIM
        for k in range(3):
            a = math.radians(90 + k * 60)
            dx, dy = 12 * math.cos(a), 12 * math.sin(a)
            c.line(16 - dx, 16 - dy, 16 + dx, 16 + dy, 2.5, colour)
            for s in (1, -1):
                ex, ey = 16 + s * dx * 0.6, 16 + s * dy * 0.6
                for turn in (40, -40):
                    b = math.atan2(s * dy, s * dx) + math.radians(180 + turn)
                    c.line(ex, ey, ex - 4.5 * math.cos(b), ey - 4.5 * math.sin(b), 2, colour)
    elif base == 'VIEWER_ICON':
        c.rect(3, 5, 26, 18, col, 2); c.rect(5.5, 7.5, 21, 13, BLUE)
        c.rect(13, 23, 6, 3, col); c.rect(9, 26, 14, 2.5, col)
    elif base == 'VIEWER_CHECKERBOARD':
        for j in range(4):
            for i in range(4):
                c.rect(4 + i * 6, 4 + j * 6, 6, 6, col if (i + j) % 2 == 0 else (80, 80, 80, 1.0))
    elif base == 'VIEWER_ZEBRA':
        c.rect(4, 4, 24, 24, (60, 60, 60, 1.0))
        for k in range(-4, 5):
            x = 4 + k * 6
            c.polygon([(x, 28), (x + 3, 28), (x + 27, 4), (x + 24, 4)], accent)
    elif base == 'VIEWER_GAMMA':
        frame(c, 3, 3, 26, 26, 2, col)
        c.polyline([(5 + 22 * t / 12.0, 27 - 22 * (t / 12.0) ** 0.45) for t in range(13)], 2.5, accent)
    elif base == 'VIEWER_GAIN':
        c.circle(16, 16, 6, accent)
        for k in range(8):
            a = math.radians(k * 45)
            c.line(16 + 9 * math.cos(a), 16 + 9 * math.sin(a), 16 + 13 * math.cos(a), 16 + 13 * math.sin(a), 2.5, col)
    elif base == 'SCRIPT_EXEC_SCRIPT':
        tri_right(c, 8, 6, 18, 20, GREEN)
    elif base in ('SCRIPT_LOAD_SCRIPT', 'SCRIPT_LOAD_EXEC_SCRIPT'):
        folder(c, 3, 7, 22, 18, ORANGE)
        if base == 'SCRIPT_LOAD_EXEC_SCRIPT':
            tri_right(c, 19, 14, 10, 14, GREEN)
    elif base in ('SCRIPT_NEXT_SCRIPT', 'SCRIPT_PREVIOUS_SCRIPT'):
        # The history of scripts: a page and a large arrow across it.
        c.rect(8, 2, 16, 20, DIM, 1.5)
        for y in (6, 10, 14):
            c.rect(11, y, 10, 2, DARK)
        if base == 'SCRIPT_NEXT_SCRIPT':
            arrow(c, 2, 24, 30, 24, 4.5, 8, col)
        else:
            arrow(c, 30, 24, 2, 24, 4.5, 8, col)
    elif base == 'SCRIPT_OUTPUT_PANE':
        frame(c, 3, 4, 26, 24, 2, col)
        c.rect(5, 17, 22, 9, ORANGE if not off else DIM)
        for y in (8, 12):
            c.rect(6, y, 14, 2, col)
    elif base == 'SCRIPT_SAVE_SCRIPT':
        c.polygon([(4, 4), (24, 4), (28, 8), (28, 28), (4, 28)], BLUE)
        c.rect(9, 4, 13, 8, LIGHT); c.rect(17, 5.5, 3, 5, BLUE)
        c.rect(8, 17, 16, 11, WHITE)
    elif base == 'BACKDROP':
        c.rect(3, 5, 26, 22, alpha(hue_colour('BACKDROP'), 0.8), 2)
        c.rect(3, 5, 26, 6, col, 2)
    elif base == 'DISK_CACHE':
        c.rect(6, 8, 20, 17, col)
        outer = [(16 + 10 * math.cos(t), 25 + 4 * math.sin(t)) for t in [i * math.pi / 24 for i in range(48)]]
        c.polygon(outer, col)
        c.polygon([(16 + 10 * math.cos(t), 8 + 4 * math.sin(t)) for t in [i * math.pi / 24 for i in range(48)]], DIM)
        c.polyline([(6 + 20 * i / 12.0, 15 + 4 * math.sin(math.pi * i / 12.0)) for i in range(13)], 1.2, DIM)
    elif base in ('INPUT', 'OUTPUT'):
        c.rect(15, 5, 14, 22, col, 2); c.rect(17.5, 7.5, 9, 17, DARK)
        if base == 'INPUT':
            arrow(c, 2, 16, 22, 16, 3.5, 6, ORANGE)
        else:
            arrow(c, 20, 16, 2, 16, 3.5, 6, ORANGE)
    elif base == 'JOIN_VIEWS':
        c.polyline([(4, 6), (14, 16), (28, 16)], 3, col)
        c.line(4, 26, 14, 16, 3, col)
        c.circle(4, 6, 3.5, (230, 80, 80, 1.0)); c.circle(4, 26, 3.5, (80, 200, 230, 1.0))
    elif base == 'ONE_VIEW':
        c.line(4, 16, 28, 16, 3, col)
        c.polyline([(20, 6), (14, 16)], 3, DIM); c.polyline([(20, 26), (14, 16)], 3, DIM)
        c.circle(28, 16, 3.5, (230, 80, 80, 1.0))
    elif base == 'TRANSFORM_OVERLAY':
        colour = LIGHT if 'ON' in words else DIM
        c.circle(16, 16, 10, colour, 8)
        c.line(16, 16, 29, 16, 2, colour); point(c, 28, 16, ORANGE if 'ON' in words else DIM)
        c.circle(16, 16, 2.5, colour)
        if 'OFF' in words:
            slash(c)
    elif base in ('PATTERN_SIZE', 'SEARCH_SIZE'):
        if base == 'PATTERN_SIZE':
            dashed_frame(c, 3, 3, 26, 26, 2, 3, DIM); frame(c, 10, 10, 12, 12, 2.5, ORANGE)
        else:
            frame(c, 3, 3, 26, 26, 2.5, ORANGE); dashed_frame(c, 10, 10, 12, 12, 2, 2, DIM)
        c.circle(16, 16, 2, col)
    else:
        return False
    return True


def draw_interp(c, kind):
    c.rect(1, 1, 30, 30, (60, 60, 60, 1.0), 4)
    pts = {
        'LINEAR': [(5, 25), (27, 7)],
        'CONSTANT': [(5, 22), (16, 22), (16, 10), (27, 10)],
        'BREAK': [(5, 24), (16, 12), (27, 22)],
    }.get(kind)
    if pts is None:
        pts = [(5 + 22 * t / 12.0, 16 + 9 * math.cos(math.pi * t / 12.0)) for t in range(13)]
    c.polyline(pts, 2.2, ORANGE)
    for x, y in (pts[0], pts[-1]):
        c.circle(x, y, 2.2, WHITE)
    if len(kind) > 6 and kind.startswith('CURVE_'):
        c.text(kind[-1], 25, 8, 7, WHITE)


def draw_generic(c, words, size):
    off = is_off(words)
    base = hue_colour('_'.join(w for w in words if w not in STATE_WORDS))
    if off:
        grey = int(sum(base[:3]) / 3 * 0.6)
        base = (grey, grey, grey, 1.0)
    m = size / 32.0
    c.rect(1.5 * m, 1.5 * m, 29 * m, 29 * m, base, 5 * m)
    label = abbreviation(words)
    height = (11 if len(label) < 3 else 8) * m
    c.text(label, 16 * m, 16 * m, height, (250, 250, 250, 1.0) if not off else (200, 200, 200, 1.0))
    if off:
        c.line(5 * m, 27 * m, 27 * m, 5 * m, 2.2 * m, (230, 60, 50, 1.0))


def draw_link(c, multiply):
    c.circle(11, 16, 7, DARK, 3.5)
    c.circle(21, 16, 7, DARK, 3.5)
    c.circle(11, 16, 6, WHITE, 4.5)
    c.circle(21, 16, 6, WHITE, 4.5)
    if multiply:
        c.text('x', 26, 6, 8, ORANGE)


def draw_color_picker(c):
    # The tip is at the lower-left corner, where the cursor's hot spot lies.
    c.line(3, 29, 17, 15, 3.5, DARK)
    c.line(3.5, 28.5, 16, 16, 1.8, (200, 230, 255, 1.0))
    c.line(14, 12, 20, 18, 4, DARK)
    c.circle(23, 9, 6, DARK)
    c.circle(23, 9, 4.5, (70, 70, 70, 1.0))


def draw_app_icon(c, size):
    m = size / 32.0
    c.circle(16 * m, 16 * m, 15 * m, (28, 28, 32, 1.0))
    c.circle(16 * m, 16 * m, 12 * m, ORANGE)
    c.circle(19.5 * m, 13.5 * m, 10.5 * m, (28, 28, 32, 1.0))  # the shadow that names the program


def draw_group_picture(c, group, fg, bg):
    """The picture of a tool bar group, in `fg` on a tile of `bg`, within (6, 6)-(26, 26)."""
    if group == 'IMAGE':
        c.rect(6, 8, 20, 16, fg, 1.5)
        c.polygon([(8, 22), (13, 14), (17, 19), (20, 16), (24, 22)], bg)
        c.circle(20, 12, 2, bg)
    elif group == '3D':
        c.polygon([(16, 5), (26, 10), (26, 22), (16, 27), (6, 22), (6, 10)], fg)
        c.polyline([(7.5, 11), (16, 15.5), (24.5, 11)], 1.6, bg)
        c.line(16, 15.5, 16, 26, 1.6, bg)
    elif group == 'CHANNEL':
        for x, y in ((16, 11), (11.5, 19), (20.5, 19)):
            c.circle(x, y, 6, fg, 4.2)
    elif group == 'MERGE':
        c.circle(12.5, 16, 7.5, fg)
        c.circle(19.5, 16, 7.5, fg, 5.7)
    elif group == 'COLOR':
        # A palette.
        c.circle(16, 16, 10, fg)
        for x, y, r in ((12, 11.5, 2.2), (18.5, 10.5, 2.2), (11, 18, 2.2), (20, 21, 3)):
            c.circle(x, y, r, bg)
    elif group == 'TRANSFORM':
        for tip, back in (((16, 4.5), (16, 16)), ((16, 27.5), (16, 16)), ((4.5, 16), (16, 16)), ((27.5, 16), (16, 16))):
            arrow(c, back[0], back[1], tip[0], tip[1], 2.5, 5, fg)
    elif group == 'DEEP':
        for k in (0, 5, 10):
            c.polygon([(16, 5 + k), (26, 10 + k), (16, 15 + k), (6, 10 + k)], fg)
            c.polyline([(6.5, 10.3 + k), (16, 15 + k), (25.5, 10.3 + k)], 1.2, bg)
    elif group == 'FILTER':
        c.circle(16, 16, 11, alpha(fg, 0.35))
        c.circle(16, 16, 8, alpha(fg, 0.6))
        c.circle(16, 16, 5, fg)
    elif group == 'MULTIVIEW':
        c.circle(10.5, 17, 5.5, fg, 3.5); c.circle(21.5, 17, 5.5, fg, 3.5)
        c.polyline(arc(16, 17, 2.5, 180, 360, 6), 2, fg)
        c.line(5, 16, 4, 10, 2, fg); c.line(27, 16, 28, 10, 2, fg)
    elif group == 'TOOLSETS':
        c.rect(5, 12, 22, 14, fg, 2)
        frame(c, 12, 7, 8, 6, 2, fg)
        c.rect(5, 17, 22, 1.6, bg); c.rect(14.5, 15.5, 3, 4.5, fg)
    elif group == 'MISC':
        for x in (8, 16, 24):
            c.circle(x, 16, 3, fg)
    elif group == 'TIME':
        c.circle(16, 16, 11, fg, 8.8)
        c.line(16, 16, 16, 9, 2.2, fg); c.line(16, 16, 21, 19, 2.2, fg)
    elif group == 'PAINT':
        c.line(26, 6, 16.5, 15.5, 3, fg)
        c.polygon([(14, 13), (19, 18), (12, 25), (6, 26.5), (7.5, 20)], fg)
    elif group == 'KEYER':
        c.circle(11, 16, 6, fg, 3)
        c.rect(16.5, 14.5, 11, 3, fg); c.rect(22, 17, 2.5, 5, fg); c.rect(25.5, 17, 2.5, 4, fg)
    else:
        for x, y in ((7, 7), (17, 7), (7, 17), (17, 17)):
            c.rect(x, y, 8, 8, fg, 1.5)


def draw_grouping(c, stem, colour_set):
    group = stem.strip('_').upper().split('_')[0]
    if colour_set:
        bg = hue_colour(stem, 0.65, 0.85)
        c.rect(1.5, 1.5, 29, 29, bg, 6)
        draw_group_picture(c, group, WHITE, bg)
    else:
        bg = (30, 30, 30, 1.0)
        c.rect(1.5, 1.5, 29, 29, (235, 235, 235, 1.0), 6)
        c.rect(3.5, 3.5, 25, 25, bg, 4.5)
        draw_group_picture(c, group, (235, 235, 235, 1.0), bg)


def draw_splash(path_png):
    # The splash screen writes its status line from (120, 100) and the version from (20, 450): both on bare ground.
    w, h = 600, 480
    c = Canvas(w, h, 1)
    c.rect(0, 0, w, h, (30, 30, 34, 1.0))
    c.circle(140, 270, 80, ORANGE)
    c.circle(163, 254, 70, (30, 30, 34, 1.0))
    c.text('OMBRIX', 390, 270, 56, LIGHT)
    c.rect(260, 320, 260, 3, ORANGE)
    write_png(path_png, w, h, c.rgba())


def draw_load_project_splash(path_png):
    # The project's name goes from (300, 150) and the status line from (250, 250), right of the picture.
    w, h = 600, 320
    c = Canvas(w, h, 1)
    c.rect(0, 0, w, h, (30, 30, 34, 1.0))
    c.circle(130, 170, 70, ORANGE)
    c.circle(150, 156, 61, (30, 30, 34, 1.0))
    c.rect(250, 180, 300, 2, ORANGE)
    write_png(path_png, w, h, c.rgba())


# ---------------------------------------------------------------------------------------------------------------
# The table.

# Files named for their role where the name is not the enumerator's in lower case; the rest of the program opens
# several of these by name too.
SPECIAL_FILES = {
    'PLAYER_PREVIOUS': 'back1.png', 'PLAYER_NEXT': 'forward1.png', 'PLAYER_REWIND_ENABLED': 'rewind.png',
    'PLAYER_PLAY_ENABLED': 'play.png', 'PLAYER_PAUSE_DISABLED': 'pauseDisabled.png', 'MAXIMIZE_WIDGET': 'maximize.png',
    'MINIMIZE_WIDGET': 'minimize.png', 'HELP_WIDGET': 'help.png', 'CLOSE_PANEL': 'close.png',
    'RESTORE_DEFAULTS_ENABLED': 'restoreDefaultEnabled.png', 'RESTORE_DEFAULTS_DISABLED': 'restoreDefaultDisabled.png',
    'VIEWER_CENTER': 'centerViewer.png', 'VIEWER_REFRESH': 'refresh.png', 'VIEWER_REFRESH_ACTIVE': 'refreshActive.png',
    'VIEWER_ROI_ENABLED': 'viewer_roiEnabled.png', 'VIEWER_ROI_DISABLED': 'viewer_roiDisabled.png',
    'COLOR_PICKER': 'color_picker.png', 'OPEN_EFFECTS_GROUPING': 'openeffects.png',
    'ADD_KEYFRAME': 'addKF.png', 'REMOVE_KEYFRAME': 'removeKF.png', 'PENCIL': 'rotoToolPencil.png',
    'BEZIER_32': 'bezier32.png', 'ADD_POINTS': 'addPoints.png', 'REMOVE_POINTS': 'removePoints.png',
    'CUSP_POINTS': 'cuspPoints.png', 'SMOOTH_POINTS': 'smoothPoints.png', 'REMOVE_FEATHER': 'removeFeather.png',
    'OPEN_CLOSE_CURVE': 'openCloseCurve.png', 'SELECT_ALL': 'selectAll.png', 'SELECT_POINTS': 'selectPoints.png',
    'SELECT_FEATHER': 'selectFeather.png', 'SELECT_CURVES': 'selectCurves.png',
    'AUTO_KEYING_ENABLED': 'autoKeyingEnabled.png', 'AUTO_KEYING_DISABLED': 'autoKeyingDisabled.png',
    'STICKY_SELECTION_ENABLED': 'stickySelectionEnabled.png', 'STICKY_SELECTION_DISABLED': 'stickySelectionDisabled.png',
    'FEATHER_LINK_ENABLED': 'featherLinkEnabled.png', 'FEATHER_LINK_DISABLED': 'featherLinkDisabled.png',
    'FEATHER_VISIBLE': 'featherEnabled.png', 'FEATHER_UNVISIBLE': 'featherDisabled.png',
    'RIPPLE_EDIT_ENABLED': 'rippleEditEnabled.png', 'RIPPLE_EDIT_DISABLED': 'rippleEditDisabled.png',
    'ROTOPAINT_BUILDUP_ENABLED': 'rotopaint_buildup_on.png', 'ROTOPAINT_BUILDUP_DISABLED': 'rotopaint_buildup_off.png',
    'ROTOPAINT_PRESSURE_ENABLED': 'rotopaint_pressure_on.png',
    'ROTOPAINT_PRESSURE_DISABLED': 'rotopaint_pressure_off.png',
    'CLEAR_ALL_ANIMATION': 'clearAnimation.png', 'CLEAR_BACKWARD_ANIMATION': 'clearAnimationBw.png',
    'CLEAR_FORWARD_ANIMATION': 'clearAnimationFw.png', 'ADD_TRACK': 'addTrack.png', 'ADD_USER_KEY': 'addUserKey.png',
    'REMOVE_USER_KEY': 'removeUserKey.png', 'SHOW_TRACK_ERROR': 'showTrackError.png',
    'HIDE_TRACK_ERROR': 'hideTrackError.png', 'RESET_TRACK_OFFSET': 'resetTrackOffset.png',
    'CREATE_USER_KEY_ON_MOVE_ON': 'createKeyOnMoveOn.png', 'CREATE_USER_KEY_ON_MOVE_OFF': 'createKeyOnMoveOff.png',
    'RESET_USER_KEYS': 'resetUserKeys.png', 'CENTER_VIEWER_ON_TRACK': 'centerOnTrack.png',
    'TRACK_BACKWARD_ON': 'trackBackwardOn.png', 'TRACK_BACKWARD_OFF': 'trackBackwardOff.png',
    'TRACK_FORWARD_ON': 'trackForwardOn.png', 'TRACK_FORWARD_OFF': 'trackForwardOff.png',
    'TRACK_PREVIOUS': 'trackPrev.png', 'TRACK_NEXT': 'trackNext.png', 'TRACK_RANGE': 'trackRange.png',
    'TRACK_ALL_KEYS': 'trackAllKeyframes.png', 'TRACK_CURRENT_KEY': 'trackCurrentKeyframe.png',
    'ROTO_NODE_ICON': 'rotoNodeIcon.png', 'LINK_CURSOR': 'linkCursor.png', 'LINK_MULT_CURSOR': 'linkMultCursor.png',
    'APP_ICON': 'ombrixIcon256_linux.png', 'TAB_WIDGET_LAYOUT_BUTTON': 'layout.png',
    'TAB_WIDGET_LAYOUT_BUTTON_ANCHOR': 'layout_anchor.png', 'TAB_WIDGET_SPLIT_HORIZONTALLY': 'splitHorizontally.png',
    'TAB_WIDGET_SPLIT_VERTICALLY': 'splitVertically.png',
}
# Images that no icon value names, opened by name: built-in nodes' icons and a few tool buttons. The words give
# the drawing (see draw_fixed).
EXTRA_IMAGES = {
    'backdrop_icon.png': 'BACKDROP', 'diskcache_icon.png': 'DISK_CACHE', 'dot_icon.png': 'DOT_NODE',
    'input_icon.png': 'INPUT', 'output_icon.png': 'OUTPUT', 'joinViewsNode.png': 'JOIN_VIEWS',
    'oneViewNode.png': 'ONE_VIEW', 'trackerNodeIcon.png': 'TRACKER', 'cursor.png': 'CURSOR',
    'rotoShowTransformOverlay.png': 'TRANSFORM_OVERLAY_ON', 'rotoHideTransformOverlay.png': 'TRANSFORM_OVERLAY_OFF',
    'patternSize.png': 'PATTERN_SIZE', 'searchSize.png': 'SEARCH_SIZE',
}
GROUPING_STEMS = {
    'IO_GROUPING': 'image_grouping_', '3D_GROUPING': '3D_grouping_', 'CHANNEL_GROUPING': 'channel_grouping_',
    'MERGE_GROUPING': 'merge_grouping_', 'COLOR_GROUPING': 'color_grouping_',
    'TRANSFORM_GROUPING': 'transform_grouping_', 'DEEP_GROUPING': 'deep_grouping_',
    'FILTER_GROUPING': 'filter_grouping_', 'MULTIVIEW_GROUPING': 'multiview_grouping_',
    'TOOLSETS_GROUPING': 'toolsets_grouping_', 'MISC_GROUPING': 'misc_grouping_', 'TIME_GROUPING': 'time_grouping_',
    'PAINT_GROUPING': 'paint_grouping_', 'KEYER_GROUPING': 'keyer_grouping_', 'OTHER_PLUGINS': 'other_grouping_',
}


# The pictures of the menu commands, by the names of the desktop's icon themes: a desktop without a theme that has
# them shows these (the Qt resource ":icons/<name>").
MENU_ICONS = ('document-new', 'document-open', 'document-close', 'document-save', 'document-save-as',
              'application-exit', 'document-properties', 'view-fullscreen')


def page(c, col):
    """A sheet with its top right corner folded."""
    c.polygon([(7, 3), (19, 3), (25, 9), (25, 29), (7, 29)], col)
    c.polygon([(19, 3), (19, 9), (25, 9)], DIM)


def floppy(c, col):
    c.polygon([(4, 4), (24, 4), (28, 8), (28, 28), (4, 28)], col)
    c.rect(9, 4, 13, 8, DARK)
    c.rect(17, 5.5, 3, 5, col)
    c.rect(8, 17, 16, 11, DARK)
    c.rect(10, 19, 12, 1.5, col); c.rect(10, 22.5, 12, 1.5, col)


def draw_menu_icon(c, name):
    if name == 'document-new':
        page(c, LIGHT)
        c.circle(22, 23, 6.5, DARK)
        sign(c, 22, 23, True, ORANGE)
    elif name == 'document-open':
        folder(c, 3, 6, 26, 21, DIM)
        c.polygon([(8, 13), (30, 13), (26, 27), (3, 27)], LIGHT)
    elif name == 'document-close':
        page(c, LIGHT)
        c.circle(22, 23, 6.5, DARK)
        c.line(19, 20, 25, 26, 2.5, ORANGE); c.line(25, 20, 19, 26, 2.5, ORANGE)
    elif name == 'document-save':
        floppy(c, LIGHT)
    elif name == 'document-save-as':
        floppy(c, LIGHT)
        c.line(17, 27, 29, 15, 5.5, DARK)
        c.line(18, 26, 28, 16, 3, ORANGE)
    elif name == 'application-exit':
        frame(c, 4, 4, 15, 24, 2.5, LIGHT)
        arrow(c, 11, 16, 29, 16, 3, 6, ORANGE)
    elif name == 'document-properties':
        page(c, LIGHT)
        for y in (12, 17, 22):
            c.rect(10, y, 12, 2, DARK)
    elif name == 'view-fullscreen':
        for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
            x, y = 16 - sx * 13, 16 - sy * 13
            c.rect(min(x, x + sx * 9), min(y, y + sy * 3), 9, 3, LIGHT)
            c.rect(min(x, x + sx * 3), min(y, y + sy * 9), 3, 9, LIGHT)
        c.rect(11, 11, 10, 10, ORANGE)


def file_name(name):
    if name in SPECIAL_FILES:
        return SPECIAL_FILES[name]
    return name.lower() + '.png'


def draw_fixed(name, path):
    words = name.split('_')
    size = 256 if name == 'APP_ICON' else 32
    c = Canvas(size, size, 2 if size > 64 else SAMPLES)
    halo = False
    if name == 'APP_ICON':
        draw_app_icon(c, size)
    elif name in ('LINK_CURSOR', 'LINK_MULT_CURSOR'):
        draw_link(c, name == 'LINK_MULT_CURSOR')
    elif name == 'COLOR_PICKER':
        draw_color_picker(c)
    elif name == 'DOT_NODE':
        c.circle(16, 16, 9, (200, 200, 200, 1.0))
    elif name == 'CURSOR':
        c.polygon([(6, 3), (6, 26), (12, 20), (16, 29), (20, 27), (16, 19), (24, 19)], DARK)
        c.polygon([(8, 7), (8, 21), (12.5, 17), (16.5, 25.5), (17.5, 25), (13.5, 17), (19.5, 17)], WHITE)
    elif draw_pictogram(c, name) or draw_tool(c, name):
        halo = True
    elif words[0] == 'INTERP':
        draw_interp(c, name[len('INTERP_'):])
    elif words[0] == 'PLAYER' and draw_player(c, words[1:]):
        halo = True
    else:
        draw_generic(c, words, size)
    rows = c.rgba()
    write_png(path, size, size, with_halo(rows, size, size) if halo else rows)


def main():
    header, out, fonts, licence = sys.argv[1:5]
    names = re.findall(r'\bOMBRIX_PIXMAP_([A-Z0-9_]+)', open(header).read())
    if len(names) != 229:
        sys.exit('expected 229 icons in %s, found %d' % (header, len(names)))
    images = os.path.join(out, 'Images')
    os.makedirs(os.path.join(images, 'GroupingIcons', 'Set2'), exist_ok=True)
    os.makedirs(os.path.join(images, 'GroupingIcons', 'Set3'), exist_ok=True)
    os.makedirs(os.path.join(out, 'Fonts'), exist_ok=True)
    os.makedirs(os.path.join(out, 'gui', 'resources'), exist_ok=True)

    files, rows = [], []
    for name in names:
        if name in GROUPING_STEMS:
            stem = GROUPING_STEMS[name]
            for number in (2, 3):
                relative = 'Images/GroupingIcons/Set%d/%s%d.png' % (number, stem, number)
                c = Canvas(32, 32)
                draw_grouping(c, stem, number == 3)
                write_png(os.path.join(out, relative), 32, 32, c.rgba())
                files.append(relative)
            rows.append('    {"%s", true},  // %s' % (stem, name))
        elif name.startswith('MERGE_') and name != 'MERGE_GROUPING':
            # Drawn at run time through the operator itself (Icons.cpp).
            rows.append('    {"", false},  // %s' % name)
        else:
            relative = 'Images/' + file_name(name)
            draw_fixed(name, os.path.join(out, relative))
            files.append(relative)
            rows.append('    {"%s", false},  // %s' % (file_name(name), name))
    for file, name in sorted(EXTRA_IMAGES.items()):
        draw_fixed(name, os.path.join(images, file))
        files.append('Images/' + file)
    os.makedirs(os.path.join(images, 'MenuIcons'), exist_ok=True)
    menu_files = []
    for name in MENU_ICONS:
        relative = 'Images/MenuIcons/%s.png' % name
        c = Canvas(32, 32)
        draw_menu_icon(c, name)
        write_png(os.path.join(out, relative), 32, 32, with_halo(c.rgba(), 32, 32))
        menu_files.append((name, relative))
    draw_splash(os.path.join(images, 'splashscreen.png'))
    files.append('Images/splashscreen.png')
    draw_load_project_splash(os.path.join(images, 'loadProjectSplashscreen.png'))
    files.append('Images/loadProjectSplashscreen.png')
    for font in ('DejaVuSans.ttf', 'DejaVuSans-Bold.ttf'):
        with open(os.path.join(fonts, font), 'rb') as f:
            write_if_changed(os.path.join(out, 'Fonts', font), f.read())
        files.append('Fonts/' + font)
    if licence != '-':
        with open(licence, 'rb') as f:
            write_if_changed(os.path.join(out, 'Fonts', 'LICENSE-DejaVu.txt'), f.read())
        files.append('Fonts/LICENSE-DejaVu.txt')

    write_if_changed(os.path.join(out, 'gui', 'resources', 'IconFiles.inc'),
                     '// Written by make_resources.py: the image of each PixmapEnum value, in order.\n' +
                     '\n'.join(rows) + '\n')
    write_if_changed(os.path.join(out, 'GuiResources.qrc'),
                     '<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/Resources">\n' +
                     ''.join('    <file>%s</file>\n' % relative for relative in files) + '</qresource>\n' +
                     '<qresource prefix="/icons">\n' +
                     ''.join('    <file alias="%s">%s</file>\n' % entry for entry in menu_files) +
                     '</qresource>\n</RCC>\n')


if __name__ == '__main__':
    main()
