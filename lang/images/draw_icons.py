#!/usr/bin/env python3
"""Draws the language libraries' icons as pixel-art files (32 x 32, 16 colours).

Run it from anywhere; it rewrites the .txt files beside itself. The pictures of the list
icons stay within the top 15 rows so that they fit one row of the message list; the rest
of those icons is transparent. The program icon LIGHT is opaque on white."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    '.': 'transparent',
    'k': '000000', 'w': 'FFFFFF', 'g': '808080', 'l': 'C0C0C0',
    'b': '0000FF', 'n': '000080', 'r': 'FF0000', 'm': '800000',
    'y': 'FFFF00', 'o': '808000', 'c': '00FFFF', 't': '008080',
}


class Canvas:
    def __init__(self, w, h, fill='.'):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive, filled
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c); self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c); self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def blit(self, rows, x0, y0, colour, scale=1):
        """Sets the '#' cells of `rows` to `colour`, each cell scale x scale pixels."""
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == '#':
                    self.rect(x0 + dx * scale, y0 + dy * scale,
                              x0 + dx * scale + scale - 1, y0 + dy * scale + scale - 1, colour)

    def paint(self, rows, x0, y0):
        """Copies a small picture whose characters are palette keys ('.' leaves the pixel)."""
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch != '.':
                    self.set(x0 + dx, y0 + dy, ch)

    def text(self, word, x, y, colour, scale=1):
        for ch in word:
            self.blit(FONT[ch], x, y, colour, scale)
            x += 6 * scale

    def save_as(self, path, comment, script):
        used = sorted({c for row in self.px for c in row})
        with open(path, 'w') as f:
            f.write(f'# {comment}\n# Drawn by {script}; edit that script, not this file.\n')
            f.write('palette\n')
            for key in used:
                f.write(f'{key} {PALETTE[key]}\n')
            f.write('pixels\n')
            for row in self.px:
                f.write(''.join(row) + '\n')

    def save(self, name, comment):
        self.save_as(os.path.join(HERE, name), comment, 'draw_icons.py')


# 5 x 7 capitals for the wordmark.
FONT = {
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'N': ['#...#', '##..#', '##..#', '#.#.#', '#..##', '#..##', '#...#'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'I': ['###', '.#.', '.#.', '.#.', '.#.', '.#.', '###'],
    'S': ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
    ' ': ['.....'] * 7,
}


# The letter tray: a white letter lying in a grey tray with a dark front.
TRAY = [
    '...kkkkkkkkkk...',
    '...kwwwwwwwwk...',
    '...kwgwwwwgwk...',
    '...kwwggggwwk...',
    'kkkkkkkkkkkkkkkk',
    'kllllllllllllllk',
    'kwggggggggggggwk',
    'kwllllllllllllgk',
    'kggggggggggggggk',
    'kkkkkkkkkkkkkkkk',
]


def tray(c, x, y):
    c.paint(TRAY, x, y)


def light():
    c = Canvas(32, 32, 'w')
    c.text('TAVEN', 2, 1, 'b')
    c.text('NOTE', 5, 10, 'b')
    tray(c, 4, 20)
    # the red cross, two pixels thick, over the tray's right end
    for i in range(10):
        c.set(17 + i, 19 + i, 'r'); c.set(18 + i, 19 + i, 'r')
        c.set(26 - i, 19 + i, 'r'); c.set(27 - i, 19 + i, 'r')
    return c


def envelope(c):
    """The message: a blue rectangle with a black border and the flap drawn in."""
    c.rect(1, 2, 16, 12, 'b')
    c.frame(1, 2, 16, 12, 'k')
    c.line(2, 3, 8, 8, 'n'); c.line(15, 3, 9, 8, 'n')


ARROW = [  # pointing right; 'r' body, 'm' its darker edge
    '......r....',
    '......rr...',
    'rrrrrrrrr..',
    'rrrrrrrrrr.',
    'rrrrrrrrrrr',
    'rrrrrrrrrr.',
    'rrrrrrrrr..',
    '......rr...',
    '......r....',
]


def outgoing():
    c = Canvas(32, 32)
    envelope(c)
    c.paint(ARROW, 18, 3)
    return c


def incoming():
    c = Canvas(32, 32)
    envelope(c)
    c.paint([row[::-1] for row in ARROW], 18, 3)
    return c


def status_new():
    c = Canvas(32, 32)
    mark = [
        '.mmmm.',
        'mrrrrm',
        'mrrrrm',
        'mrrrrm',
        'mrrrrm',
        '.mrrm.',
        '.mrrm.',
        '.mrrm.',
        '..mm..',
        '......',
        '.mmmm.',
        'mrrrrm',
        'mrrrrm',
        '.mmmm.',
    ]
    c.paint(mark, 6, 0)
    return c


def status_read():
    c = Canvas(32, 32)
    # two yellow pages rising a little towards the spine, on a dark cover
    for x in range(1, 18):
        if x == 9:
            continue
        top = 3 if x in (1, 17) else 2
        c.rect(x, top, x, 12, 'y')
        c.set(x, top - 1 if x in (8, 10) else top, 'o')
    c.frame(1, 3, 8, 12, 'o'); c.frame(10, 3, 17, 12, 'o')
    c.rect(2, 3, 7, 11, 'y'); c.rect(11, 3, 16, 11, 'y')
    c.line(2, 2, 8, 1, 'o'); c.line(10, 1, 16, 2, 'o')
    c.rect(8, 2, 8, 11, 'y'); c.rect(10, 2, 10, 11, 'y')
    c.line(9, 1, 9, 13, 'k')
    for y in (4, 6, 8, 10):
        c.line(3, y, 7, y, 'o'); c.line(11, y, 15, y, 'o')
    c.line(0, 13, 18, 13, 'k'); c.set(0, 12, 'k'); c.set(18, 12, 'k')
    c.line(1, 12, 8, 12, 'o'); c.line(10, 12, 17, 12, 'o')
    return c


def status_sent():
    c = Canvas(32, 32)
    tray(c, 1, 3)
    return c


if __name__ == '__main__':
    light().save('light.txt', 'LIGHT: the product wordmark in blue above a letter tray with a red cross')
    outgoing().save('outgoing.txt', '5100: a message leaving')
    incoming().save('incoming.txt', '5101: a message arriving')
    status_new().save('status_new.txt', '5102: new')
    status_read().save('status_read.txt', '5103: read')
    status_sent().save('status_sent.txt', '5104: sent, not yet read')
