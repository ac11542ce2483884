#!/usr/bin/python3
"""Draws the interface's images and writes the Qt resource collection that holds them.

    make_resources.py <PixmapEnum.h> <output folder> <folder of the interface fonts> <the fonts' licence, or ->

Every icon of PixmapEnum gets an image of its own under Images/, the grouping icons one for each icon set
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


MERGE_LABELS = {
    'ATOP': 'ATP', 'AVERAGE': 'AVG', 'COLOR': 'COL', 'COLOR_BURN': 'CB', 'COLOR_DODGE': 'CD',
    'CONJOINT_OVER': 'COV', 'COPY': 'CPY', 'DIFFERENCE': 'DIF', 'DISJOINT_OVER': 'DOV', 'DIVIDE': 'DIV',
    'EXCLUSION': 'EXC', 'FREEZE': 'FRZ', 'FROM': 'FRM', 'GEOMETRIC': 'GEO', 'GRAIN_EXTRACT': 'GE',
    'GRAIN_MERGE': 'GM', 'HARD_LIGHT': 'HL', 'HUE': 'HUE', 'HYPOT': 'HYP', 'IN': 'IN', 'LUMINOSITY': 'LUM',
    'MASK': 'MSK', 'MATTE': 'MAT', 'MAX': 'MAX', 'MIN': 'MIN', 'MINUS': '-', 'MULTIPLY': 'x', 'OUT': 'OUT',
    'OVER': 'OVR', 'OVERLAY': 'OVL', 'PINLIGHT': 'PL', 'PLUS': '+', 'REFLECT': 'REF', 'SATURATION': 'SAT',
    'SCREEN': 'SCR', 'SOFT_LIGHT': 'SL', 'STENCIL': 'STN', 'UNDER': 'UND', 'XOR': 'XOR',
}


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


def draw_merge(c, operator):
    c.circle(12, 12, 9, alpha(ORANGE, 0.85))
    c.circle(20, 12, 9, alpha(BLUE, 0.7))
    label = MERGE_LABELS.get(operator, operator[:3])
    c.rect(2, 21, 28, 10, alpha(DARK, 0.85), 2)
    c.text(label, 16, 26, 7, WHITE)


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


def draw_grouping(c, stem, colour_set):
    words = stem.strip('_').upper().split('_')
    label = {'IMAGE': 'IO', '3D': '3D', 'CHANNEL': 'CH', 'MERGE': 'MG', 'COLOR': 'CO', 'TRANSFORM': 'TR',
             'DEEP': 'DP', 'FILTER': 'FI', 'MULTIVIEW': 'MV', 'TOOLSETS': 'TS', 'MISC': 'MI', 'TIME': 'TI',
             'PAINT': 'PA', 'KEYER': 'KY', 'OTHER': 'OT'}.get(words[0], words[0][:2])
    if colour_set:
        c.rect(1.5, 1.5, 29, 29, hue_colour(stem, 0.65, 0.85), 6)
        c.text(label, 16, 16, 12, WHITE)
    else:
        c.rect(1.5, 1.5, 29, 29, (235, 235, 235, 1.0), 6)
        c.rect(3.5, 3.5, 25, 25, (30, 30, 30, 1.0), 4.5)
        c.text(label, 16, 16, 12, (235, 235, 235, 1.0))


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
    elif draw_pictogram(c, name):
        halo = True
    elif words[0] == 'MERGE' and name != 'MERGE_GROUPING':
        draw_merge(c, name[len('MERGE_'):])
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
        else:
            relative = 'Images/' + file_name(name)
            draw_fixed(name, os.path.join(out, relative))
            files.append(relative)
            rows.append('    {"%s", false},  // %s' % (file_name(name), name))
    for file, name in sorted(EXTRA_IMAGES.items()):
        draw_fixed(name, os.path.join(images, file))
        files.append('Images/' + file)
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
                     ''.join('    <file>%s</file>\n' % relative for relative in files) + '</qresource>\n</RCC>\n')


if __name__ == '__main__':
    main()
